#include "StdCtrls.h"

#include "Exceptions.h"
#include "SysUtils.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QValidator>

namespace {

QString qt(const AnsiString &text) {
  return GbkToQString(text);
}
AnsiString gbk(const QString &text) {
  return QStringToGbk(text);
}

// The memo's lines. An empty last block, after a last line break or in an
// empty memo, is no line yet ("a\n" holds one line); the next added line fills it.
class MemoLines : public TStrings {
public:
  explicit MemoLines(QPlainTextEdit *edit) : edit_(edit) {}
  int Count() const override { return edit_->document()->blockCount() - (EndsInEmptyBlock() ? 1 : 0); }
  AnsiString Get(int index) const override {
    CheckIndex(index);
    return gbk(edit_->document()->findBlockByNumber(index).text());
  }
  void Add(const AnsiString &text) override {
    if (EndsInEmptyBlock())
      QTextCursor(edit_->document()->lastBlock()).insertText(qt(text));
    else
      edit_->appendPlainText(qt(text));
  }
  void Clear() override { edit_->clear(); }

private:
  bool EndsInEmptyBlock() const { return edit_->document()->lastBlock().length() == 1; }

  QPlainTextEdit *edit_;
};

class ListWidgetItems : public TStrings {
public:
  explicit ListWidgetItems(QListWidget *list) : list_(list) {}
  int Count() const override { return list_->count(); }
  AnsiString Get(int index) const override {
    CheckIndex(index);
    return gbk(list_->item(index)->text());
  }
  void Add(const AnsiString &text) override { list_->addItem(qt(text)); }
  void Clear() override { list_->clear(); }

private:
  QListWidget *list_;
};

class ComboItems : public TStrings {
public:
  explicit ComboItems(QComboBox *combo) : combo_(combo) {}
  int Count() const override { return combo_->count(); }
  AnsiString Get(int index) const override {
    CheckIndex(index);
    return gbk(combo_->itemText(index));
  }
  // Adding to an empty list selects nothing, as a list that only picks does.
  void Add(const AnsiString &text) override {
    int index = combo_->currentIndex();
    combo_->addItem(qt(text));
    combo_->setCurrentIndex(index);
  }
  void Clear() override { combo_->clear(); }

private:
  QComboBox *combo_;
};

// The radio group's items; each change lays its buttons out again.
class RadioItems : public TStrings {
public:
  RadioItems(TRadioGroup *group, QGroupBox *box) : group_(group), box_(box) {}
  int Count() const override { return static_cast<int>(texts_.size()); }
  AnsiString Get(int index) const override {
    CheckIndex(index);
    return texts_[static_cast<size_t>(index)];
  }
  void Add(const AnsiString &text) override {
    texts_.push_back(text);
    auto *button = new QRadioButton(qt(text), box_);
    button->setVisible(true);
    buttons_.addButton(button, Count() - 1);
    group_->ArrangeButtons();
  }
  void Clear() override {
    texts_.clear();
    for (QAbstractButton *button : buttons_.buttons()) {
      buttons_.removeButton(button);
      delete button;
    }
  }
  QButtonGroup &Buttons() { return buttons_; }

private:
  TRadioGroup *group_;
  QGroupBox *box_;
  std::vector<AnsiString> texts_;
  QButtonGroup buttons_;
};

class EditValidator : public QValidator {
public:
  EditValidator(const TEdit *edit, QObject *parent) : QValidator(parent), edit_(edit) {}
  State validate(QString &input, int &) const override {
    std::optional<AnsiString> accepted = edit_->AcceptTyped(gbk(input));
    if (!accepted)
      return Invalid;
    input = qt(*accepted);
    return Acceptable;
  }

private:
  const TEdit *edit_;
};

// A push button that Enter presses, as Space does, wherever it stands.
class EnterPushButton : public QPushButton {
protected:
  void keyPressEvent(QKeyEvent *event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
      click();
    else
      QPushButton::keyPressEvent(event);
  }
};

} // namespace

TButton::TButton(TComponent *owner) : TControl(owner, new EnterPushButton) {
  button_ = static_cast<QPushButton *>(Widget());
  QObject::connect(button_, &QPushButton::clicked, button_, [this] { Click(); });
  SetKeepsDoubleClickPress(true);
}

void TButton::ApplyCaption(const AnsiString &caption) {
  button_->setText(qt(caption));
}

TLabel::TLabel(TComponent *owner) : TControl(owner, new QLabel) {
  label_ = static_cast<QLabel *>(Widget());
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SetClicksOnRelease(true);
}

void TLabel::SetAutoSize(bool on) {
  autoSize_ = on;
  if (on)
    label_->adjustSize();
}

void TLabel::ApplyCaption(const AnsiString &caption) {
  label_->setText(qt(caption));
  if (autoSize_)
    label_->adjustSize();
}

TEdit::TEdit(TComponent *owner) : TControl(owner, new QLineEdit) {
  edit_ = static_cast<QLineEdit *>(Widget());
  edit_->setValidator(new EditValidator(this, edit_));
  SetClicksOnRelease(true);
}

AnsiString TEdit::Text() const {
  return gbk(edit_->text());
}
void TEdit::SetText(const AnsiString &text) {
  edit_->setText(qt(text));
}
void TEdit::SetMaxLength(int length) {
  maxLength_ = length;
}
void TEdit::SetCharCase(TEditCharCase charCase) {
  charCase_ = charCase;
}

std::optional<AnsiString> TEdit::AcceptTyped(const AnsiString &text) const {
  AnsiString result = charCase_ == ecUpperCase ? UpperCase(text) : text;
  if (maxLength_ > 0 && static_cast<int>(result.size()) > maxLength_)
    return std::nullopt;
  return result;
}

TMemo::TMemo(TComponent *owner) : TControl(owner, new QPlainTextEdit) {
  auto *edit = static_cast<QPlainTextEdit *>(Widget());
  edit->setTabChangesFocus(true);
  lines_ = std::make_unique<MemoLines>(edit);
}

TMemo::~TMemo() = default;

void TMemo::SetWordWrap(bool on) {
  static_cast<QPlainTextEdit *>(Widget())->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemo::SetScrollBars(bool on) {
  auto *edit = static_cast<QPlainTextEdit *>(Widget());
  Qt::ScrollBarPolicy policy = on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  edit->setVerticalScrollBarPolicy(policy);
  edit->setHorizontalScrollBarPolicy(policy);
}

TCheckBox::TCheckBox(TComponent *owner) : TControl(owner, new QCheckBox) {
  box_ = static_cast<QCheckBox *>(Widget());
  QObject::connect(box_, &QCheckBox::toggled, box_, [this] { Click(); });
  SetKeepsDoubleClickPress(true);
}

bool TCheckBox::Checked() const {
  return box_->isChecked();
}
void TCheckBox::SetChecked(bool checked) {
  box_->setChecked(checked);
}
void TCheckBox::ApplyCaption(const AnsiString &caption) {
  box_->setText(qt(caption));
}

TGroupBox::TGroupBox(TComponent *owner) : TControl(owner, new QGroupBox) {}

void TGroupBox::ApplyCaption(const AnsiString &caption) {
  static_cast<QGroupBox *>(Widget())->setTitle(qt(caption));
}

TItemsControl::~TItemsControl() = default;

TComboBox::TComboBox(TComponent *owner) : TItemsControl(owner, new QComboBox) {
  combo_ = static_cast<QComboBox *>(Widget());
  combo_->setEditable(false);
  items_ = std::make_unique<ComboItems>(combo_);
}

int TComboBox::ItemIndex() const {
  return combo_->currentIndex();
}
void TComboBox::SetItemIndex(int index) {
  combo_->setCurrentIndex(index);
}
void TComboBox::SetItemHeight(int height) {
  combo_->view()->setStyleSheet(QString("QAbstractItemView::item { height: %1px; }").arg(height));
}

AnsiString TComboBox::Text() const {
  return gbk(combo_->currentText());
}

TListBox::TListBox(TComponent *owner) : TItemsControl(owner, new QListWidget) {
  list_ = static_cast<QListWidget *>(Widget());
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  items_ = std::make_unique<ListWidgetItems>(list_);
  WatchWidget(list_->viewport());
}

int TListBox::ItemIndex() const {
  QList<QListWidgetItem *> selected = list_->selectedItems();
  return selected.isEmpty() ? -1 : list_->row(selected.front());
}

void TListBox::SetItemIndex(int index) {
  list_->clearSelection();
  if (index >= 0 && index < list_->count()) {
    list_->setCurrentRow(index);
    list_->item(index)->setSelected(true);
  }
}

void TListBox::SetItemHeight(int height) {
  list_->setStyleSheet(QString("QListWidget::item { height: %1px; }").arg(height));
}

TRadioGroup::TRadioGroup(TComponent *owner) : TItemsControl(owner, new QGroupBox) {
  group_ = static_cast<QGroupBox *>(Widget());
  auto items = std::make_unique<RadioItems>(this, group_);
  QObject::connect(&items->Buttons(), &QButtonGroup::idToggled, group_, [this](int id, bool checked) {
    if (checked)
      itemIndex_ = id;
  });
  items_ = std::move(items);
}

void TRadioGroup::SetItemIndex(int index) {
  QButtonGroup &buttons = static_cast<RadioItems *>(items_.get())->Buttons();
  itemIndex_ = index >= 0 && index < items_->Count() ? index : -1;
  if (QAbstractButton *button = buttons.button(itemIndex_)) {
    button->setChecked(true);
  } else if (QAbstractButton *checked = buttons.checkedButton()) {
    buttons.setExclusive(false);
    checked->setChecked(false);
    buttons.setExclusive(true);
  }
}

void TRadioGroup::ArrangeButtons() {
  QList<QAbstractButton *> buttons = static_cast<RadioItems *>(items_.get())->Buttons().buttons();
  if (buttons.isEmpty())
    return;
  const int top = 18;
  int row = std::max(1, (Height() - top - 4) / static_cast<int>(buttons.size()));
  for (int i = 0; i < buttons.size(); ++i)
    buttons[i]->setGeometry(8, top + i * row, Width() - 12, row);
}

void TRadioGroup::ApplyCaption(const AnsiString &caption) {
  group_->setTitle(qt(caption));
}
