#include "StdCtrls.h"

#include "Exceptions.h"
#include "SysUtils.h"

#include <QAbstractItemView>
#include <QApplication>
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
#include <functional>
#include <limits>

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
    // Qt makes the first item added to an empty box current; restoring the saved -1 undoes that.
    // In a filled box the index is unchanged, as the new item goes last.
    combo_->setCurrentIndex(index);
  }
  void Clear() override { combo_->clear(); }

private:
  QComboBox *combo_;
};

// An item of a radio group; the arrow keys move the group's choice.
class RadioItemButton : public QRadioButton {
public:
  RadioItemButton(const QString &text, QWidget *parent, std::function<void(int)> step)
      : QRadioButton(text, parent), step_(std::move(step)) {}

protected:
  void keyPressEvent(QKeyEvent *event) override {
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
      step_(-1);
      break;
    case Qt::Key_Down:
    case Qt::Key_Right:
      step_(1);
      break;
    default:
      QRadioButton::keyPressEvent(event);
    }
  }

private:
  std::function<void(int)> step_;
};

// The radio group's items; each change lays its buttons out again. The group
// is one stop of the focus order, on its checked item (the first while none
// is checked), and the arrow keys choose the next or previous item, round the
// end, as a click on it does.
class RadioItems : public TStrings {
public:
  RadioItems(TRadioGroup *group, QGroupBox *box) : group_(group), box_(box) {
    QObject::connect(&buttons_, &QButtonGroup::idToggled, box_, [this] { PlaceTabStop(); });
  }
  int Count() const override { return static_cast<int>(texts_.size()); }
  AnsiString Get(int index) const override {
    CheckIndex(index);
    return texts_[static_cast<size_t>(index)];
  }
  void Add(const AnsiString &text) override {
    texts_.push_back(text);
    auto *button = new RadioItemButton(qt(text), box_, [this](int step) { Step(step); });
    button->setVisible(true);
    buttons_.addButton(button, Count() - 1);
    PlaceTabStop();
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
  void PlaceTabStop() {
    QList<QAbstractButton *> buttons = buttons_.buttons();
    QAbstractButton *stop = buttons_.checkedButton() ? buttons_.checkedButton() : buttons.value(0);
    for (QAbstractButton *button : buttons)
      button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
  }

  void Step(int step) {
    QList<QAbstractButton *> buttons = buttons_.buttons();
    qsizetype from = buttons.indexOf(static_cast<QAbstractButton *>(QApplication::focusWidget()));
    for (qsizetype i = 1; from >= 0 && i < buttons.size(); ++i) {
      QAbstractButton *next = buttons[((from + step * i) % buttons.size() + buttons.size()) % buttons.size()];
      if (next->isEnabled() && next->isVisible()) {
        next->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        next->click();
        return;
      }
    }
  }

  TRadioGroup *group_;
  QGroupBox *box_;
  std::vector<AnsiString> texts_;
  QButtonGroup buttons_;
};

// Takes what typing, a paste or a drop puts into the box by the box's rule.
// Qt hands over the whole new text with the cursor at the end of what was put
// in; what the box showed before tells that apart from the rest.
class EditValidator : public QValidator {
public:
  EditValidator(const TEdit *edit, QLineEdit *line) : QValidator(line), edit_(edit), shown_(line->text()) {
    connect(line, &QLineEdit::textChanged, this, [this](const QString &text) { shown_ = text; });
  }

  State validate(QString &input, int &cursor) const override {
    if (input == shown_)
      return Acceptable;
    qsizetype tail = 0, most = std::min(shown_.size(), input.size() - cursor);
    while (tail < most && shown_[shown_.size() - 1 - tail] == input[input.size() - 1 - tail])
      ++tail;
    qsizetype head = 0;
    most = std::min(shown_.size(), input.size()) - tail;
    while (head < most && shown_[head] == input[head])
      ++head;
    QString before = shown_.left(head), after = shown_.right(tail);
    QString put = input.mid(head, input.size() - head - tail);
    QString taken = qt(edit_->AcceptInput(gbk(put), gbk(before + after).size()));
    QString result = before + taken + after;
    if (result == shown_)
      return Invalid; // nothing of it got in: refused, as a key past the limit is
    input = result;
    cursor = static_cast<int>(head + taken.size());
    return Acceptable;
  }

private:
  const TEdit *edit_;
  QString shown_;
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
  // The validator limits what goes in; Qt's own limit would cut at 32,767 characters.
  edit_->setMaxLength(std::numeric_limits<int>::max());
  validator_ = new EditValidator(this, edit_);
  edit_->setValidator(validator_);
  // Opaque, so that a new text repaints the box and not the group box under
  // it; what shows round its rounded frame is the window's colour, as before.
  edit_->setBackgroundRole(QPalette::Window);
  edit_->setAutoFillBackground(true);
  SetClicksOnRelease(true);
}

AnsiString TEdit::Text() const {
  return gbk(edit_->text());
}
void TEdit::SetText(const AnsiString &text) {
  edit_->setValidator(nullptr); // the tool's own text is taken whole
  edit_->setText(qt(Take(text, AnsiString::npos)));
  edit_->setValidator(validator_);
}
void TEdit::SetMaxLength(int length) {
  maxLength_ = length;
}
void TEdit::SetCharCase(TEditCharCase charCase) {
  charCase_ = charCase;
}

AnsiString TEdit::AcceptInput(const AnsiString &text, size_t kept) const {
  AnsiString line = text.substr(0, text.find_first_of("\r\n"));
  size_t limit = static_cast<size_t>(maxLength_);
  return Take(line, maxLength_ <= 0 ? AnsiString::npos : limit > kept ? limit - kept : 0);
}

AnsiString TEdit::Take(const AnsiString &text, size_t room) const {
  AnsiString taken;
  for (size_t at = 0, length; at < text.size(); at += length) {
    length = GbkCharLength(text.data() + at, text.size() - at);
    if (taken.size() + length > room)
      break;
    AnsiString character = text.substr(at, length);
    // A byte of a double-byte character is no letter.
    taken += charCase_ == ecUpperCase && length == 1 ? UpperCase(character) : character;
  }
  return taken;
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
  // In a Qt scroll area the viewport receives the mouse events, not the list widget itself.
  WatchWidget(list_->viewport());
}

// Goes by the selection, because Qt can keep a current row while nothing is selected.
int TListBox::ItemIndex() const {
  QList<QListWidgetItem *> selected = list_->selectedItems();
  return selected.isEmpty() ? -1 : list_->row(selected.front());
}

void TListBox::SetItemIndex(int index) {
  // Clearing first means that -1 or an index past the end leaves nothing selected.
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
    if (checked) {
      itemIndex_ = id;
      Click();
    }
  });
  items_ = std::move(items);
}

void TRadioGroup::SetItemIndex(int index) {
  QButtonGroup &buttons = static_cast<RadioItems *>(items_.get())->Buttons();
  itemIndex_ = index >= 0 && index < items_->Count() ? index : -1;
  if (QAbstractButton *button = buttons.button(itemIndex_)) {
    button->setChecked(true);
  } else if (QAbstractButton *checked = buttons.checkedButton()) {
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for that
    // one step. This path serves -1 and out-of-range indexes, for which no button is found.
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
  // The height below the title is shared equally: with a height of 98 and three items, (98 - 18 -
  // 4) / 3 gives rows of 25 at 18, 43 and 68. The minimum of 1 keeps a very low box from producing
  // zero or negative heights.
  int row = std::max(1, (Height() - top - 4) / static_cast<int>(buttons.size()));
  for (int i = 0; i < buttons.size(); ++i)
    buttons[i]->setGeometry(8, top + i * row, Width() - 12, row);
}

void TRadioGroup::ApplyCaption(const AnsiString &caption) {
  group_->setTitle(qt(caption));
}
