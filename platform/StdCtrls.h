#pragma once

#include "Controls.h"
#include "Strings.h"

#include <memory>

class QPushButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QComboBox;
class QCheckBox;
class QGroupBox;
class QListWidget;
class QValidator;

class TButton : public TControl {
public:
  explicit TButton(TComponent *owner);
  bool TakesEnter() const override { return true; }

protected:
  void ApplyCaption(const AnsiString &caption) override;

private:
  QPushButton *button_;
};

class TLabel : public TControl {
public:
  explicit TLabel(TComponent *owner);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);
  // The layout may set the font after the caption.
  void Loaded() override { SetAutoSize(autoSize_); }

protected:
  void ApplyCaption(const AnsiString &caption) override;

private:
  QLabel *label_;
  bool autoSize_ = true;
};

enum TEditCharCase { ecNormal, ecUpperCase };

class TEdit : public TControl {
public:
  explicit TEdit(TComponent *owner);
  AnsiString Text() const;
  // The whole text, upper-cased in an upper-case box; the limit is for input.
  void SetText(const AnsiString &text);
  // A limit in bytes of GBK text; 0 means none.
  void SetMaxLength(int length);
  void SetCharCase(TEditCharCase charCase);
  // What the box takes of a typed or pasted text in place of its selection,
  // when the rest of its text is kept bytes long: the first line, upper-cased
  // in an upper-case box, as many whole characters as fit the limit. The box
  // holds ANSI text, so what GBK cannot hold is put in as "?".
  AnsiString AcceptInput(const AnsiString &text, size_t kept = 0) const;

private:
  // The text's characters, cased, as long as they fit room bytes.
  AnsiString Take(const AnsiString &text, size_t room) const;

  QLineEdit *edit_;
  QValidator *validator_;
  int maxLength_ = 0;
  TEditCharCase charCase_ = ecNormal;
};

class TMemo : public TControl {
public:
  explicit TMemo(TComponent *owner);
  ~TMemo() override;
  TStrings *Lines() const { return lines_.get(); }
  void SetWordWrap(bool on);
  void SetScrollBars(bool on);

private:
  std::unique_ptr<TStrings> lines_;
};

class TCheckBox : public TControl {
public:
  explicit TCheckBox(TComponent *owner);
  bool Checked() const;
  // Every change of the check state runs OnClick, as a click does.
  void SetChecked(bool checked);

protected:
  void ApplyCaption(const AnsiString &caption) override;

private:
  QCheckBox *box_;
};

class TGroupBox : public TControl {
public:
  explicit TGroupBox(TComponent *owner);

protected:
  void ApplyCaption(const AnsiString &caption) override;
};

// Items with an index; -1 means none selected.
class TItemsControl : public TControl {
public:
  using TControl::TControl;
  ~TItemsControl() override;
  TStrings *Items() const { return items_.get(); }
  virtual int ItemIndex() const = 0;
  virtual void SetItemIndex(int index) = 0;
  // The text of the selected item; EStringListError when none is selected.
  AnsiString SelectedText() const { return items_->Get(ItemIndex()); }

protected:
  std::unique_ptr<TStrings> items_;
};

class TComboBox : public TItemsControl {
public:
  explicit TComboBox(TComponent *owner);
  int ItemIndex() const override;
  void SetItemIndex(int index) override;
  AnsiString Text() const;
  void SetItemHeight(int height);

private:
  QComboBox *combo_;
};

class TListBox : public TItemsControl {
public:
  explicit TListBox(TComponent *owner);
  int ItemIndex() const override;
  void SetItemIndex(int index) override;
  void SetItemHeight(int height);

private:
  QListWidget *list_;
};

// Every change of the choice runs OnClick, as a click on an item does.
class TRadioGroup : public TItemsControl {
public:
  explicit TRadioGroup(TComponent *owner);
  int ItemIndex() const override { return itemIndex_; }
  void SetItemIndex(int index) override;
  // Lays the items' buttons out again after a change of items or size.
  void ArrangeButtons();
  void Loaded() override { ArrangeButtons(); }

protected:
  void ApplyCaption(const AnsiString &caption) override;

private:
  QGroupBox *group_;
  int itemIndex_ = -1;
};
