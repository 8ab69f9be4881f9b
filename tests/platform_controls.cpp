/*
 * Sends hand-built Qt mouse and key events to form controls and checks which handlers run, how
 * often, and where the focus ends. The tests share a fixture with one application and one form:
 * they add controls, hook handlers that bump local counters, show the form and then send events.
 * QApplication::sendEvent returns after the event is handled, so the counters can be compared on
 * the next line. Where a handler blocks in a modal window, a zero-delay timer queued beforehand
 * plays the user inside that window's event loop.
 */
#include "Application.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A shown form of hand-made controls, and the mouse and keys as Qt delivers them.
class ControlsTest : public testing::Test {
protected:
  // Wide enough for the rightmost control placed below: left 200 plus width 80 ends at 280.
  void SetUp() override { form.SetClientSize(300, 200); }

  // Controls added with the same left lie on top of each other, so tests that use several at once
  // pass different values.
  template <class Control> Control *Add(int left = 10) {
    auto *control = new Control(&form);
    control->SetParent(&form);
    control->SetBounds(left, 10, 80, 25);
    return control;
  }

  // The event goes straight to the control's widget, so Qt does not pair presses into
  // double-clicks here; the caller must name the type.
  static void Mouse(TControl *control, QEvent::Type type) {
    QPointF inside(6, control->Height() / 2.0); // on a check box's box
    // The second button argument is the state after the event, so a release reports no button
    // held.
    QMouseEvent event(type, inside, control->Widget()->mapToGlobal(inside), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(control->Widget(), &event);
  }
  static void Click(TControl *control) {
    Mouse(control, QEvent::MouseButtonPress);
    Mouse(control, QEvent::MouseButtonRelease);
  }
  // What X delivers for a double-click: Qt turns its second press into the double-click.
  static void DoubleClick(TControl *control) {
    Click(control);
    Mouse(control, QEvent::MouseButtonDblClick);
    Mouse(control, QEvent::MouseButtonRelease);
  }

  // Declared before the form so that it is built first and destroyed last; Qt widgets need a
  // living application object.
  TApplication app;
  TForm form;
};

// Both tallies are compared at once, so expecting {2, 0} also fails on an unwanted double-click.
struct Counts {
  int clicks = 0;
  int doubleClicks = 0;
  bool operator==(const Counts &) const = default;
};

// The handlers hold a reference, so counts must outlive the last event sent to the control.
// Calling this again with new counts redirects the control to them.
void Count(TControl *control, Counts &counts) {
  control->OnClick = [&counts](TObject *) { ++counts.clicks; };
  control->OnDblClick = [&counts](TObject *) { ++counts.doubleClicks; };
}

TEST_F(ControlsTest, ADoubleClickIsOneClickAndOneDoubleClick) {
  struct Case {
    const char *name;
    std::function<TControl *()> make;
  } cases[] = {
      {"label", [&] { return Add<TLabel>(); }},        {"image", [&] { return Add<TImage>(); }},
      {"edit", [&] { return Add<TEdit>(); }},          {"button", [&] { return Add<TButton>(); }},
      {"check box", [&] { return Add<TCheckBox>(); }},
  };
  form.Show();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TControl *control = c.make();
    Counts counts;
    Count(control, counts);
    Click(control);
    EXPECT_EQ(counts, (Counts{1, 0})) << "one click";
    Click(control);
    EXPECT_EQ(counts, (Counts{2, 0})) << "two separate clicks";
    DoubleClick(control);
    EXPECT_EQ(counts, (Counts{3, 1})) << "a double-click";
    // Each round adds one click and one double-click, so {3, 1} becomes {8, 6}.
    for (int i = 0; i < 5; ++i)
      DoubleClick(control);
    EXPECT_EQ(counts, (Counts{8, 6})) << "a storm of double-clicks acts once for each";
    Click(control);
    EXPECT_EQ(counts, (Counts{9, 6})) << "a click after them";
    // Null for the other controls. Nine toggles, an odd number, turn an unchecked box into a
    // checked one.
    if (auto *box = dynamic_cast<TCheckBox *>(control)) {
      EXPECT_TRUE(box->Checked()) << "toggled once per click, nine times";
    }
    control->SetVisible(false);
  }
}

TEST_F(ControlsTest, AModalWindowOpenedByADoubleClickDoesNotSwallowTheNextClick) {
  TLabel *label = Add<TLabel>();
  TForm modal;
  Counts counts;
  Count(label, counts);
  // Replaces the handler that Count set, so it must do the counting itself. The timer has to be
  // queued before ShowModal, which returns only once the window is closed; queued after it, the
  // timer could not close the window.
  label->OnDblClick = [&](TObject *) {
    ++counts.doubleClicks;
    // The release of the double-click goes to the modal window, not to the label.
    QTimer::singleShot(0, [&] {
      QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
      QApplication::sendEvent(modal.Widget(), &release);
      modal.Close();
    });
    modal.ShowModal();
  };
  form.Show();
  Click(label);
  // No release follows on the label, which is left with a press that never ended. The call returns
  // after the handler, and so after the modal window has closed.
  Mouse(label, QEvent::MouseButtonDblClick);
  EXPECT_EQ(counts, (Counts{1, 1}));
  EXPECT_FALSE(modal.Showing());
  Click(label);
  EXPECT_EQ(counts, (Counts{2, 1})) << "the click after the modal window";
}

TEST_F(ControlsTest, ASecondPressOnTheWindowThatTheFirstClickOpenedIsAPressThere) {
  TLabel *mark = Add<TLabel>();
  TForm opened;
  opened.SetClientSize(200, 100);
  struct Case {
    const char *name;
    std::function<TControl *()> make;
  } cases[] = {{"label", [&] { return new TLabel(&opened); }}, {"button", [&] { return new TButton(&opened); }}};
  form.Show();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TControl *target = c.make();
    target->SetParent(&opened);
    target->SetBounds(10, 10, 80, 25);
    Counts counts;
    Count(target, counts);
    // Set anew in each round, because it captures that round's target by reference.
    mark->OnClick = [&](TObject *) {
      QTimer::singleShot(0, [&] {
        // The target has had no press before this one; the first went to mark. It must therefore
        // count as a plain click, {1, 0}.
        Mouse(target, QEvent::MouseButtonDblClick);
        Mouse(target, QEvent::MouseButtonRelease);
        opened.Close();
      });
      opened.ShowModal();
    };
    Click(mark);
    EXPECT_EQ(counts, (Counts{1, 0}));
    target->SetVisible(false);
  }
}

TEST_F(ControlsTest, APressInAnotherWindowMakesTheNextDoubleClickAPress) {
  TLabel *label = Add<TLabel>(10);
  auto *list = Add<TComboBox>(100);
  for (const char *item : {"one", "two"})
    list->Items()->Add(item);
  QMessageBox box(QMessageBox::Information, "box", "text", QMessageBox::Ok);
  struct Case {
    const char *name;
    std::function<QWidget *()> open; // the widget to press in the other window
    std::function<void()> close;
  } cases[] = {
      {"a message box",
       [&] {
         box.show();
         return box.button(QMessageBox::Ok);
       },
       [&] { box.hide(); }},
      {"a drop-down list",
       [&] {
         static_cast<QComboBox *>(list->Widget())->showPopup();
         // An item view receives its mouse events on the viewport, not on the view itself.
         return static_cast<QComboBox *>(list->Widget())->view()->viewport();
       },
       [&] { static_cast<QComboBox *>(list->Widget())->hidePopup(); }},
  };
  form.Show();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Counts counts;
    Count(label, counts);
    Click(label);
    QWidget *other = c.open();
    // If the widget belonged to the form, the press would not be in another window and the case
    // would prove nothing.
    ASSERT_NE(other->window(), form.Widget());
    QPointF inside(3, 3);
    QMouseEvent press(QEvent::MouseButtonPress, inside, other->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(other, &press);
    c.close();
    // Qt takes the next quick press, back on the label, for the second of a double-click.
    Mouse(label, QEvent::MouseButtonDblClick);
    Mouse(label, QEvent::MouseButtonRelease);
    // The first click gives {1, 0} and the double-click event adds a second click. Without the
    // press in between, the same events would give {1, 1}, as in DoubleClick.
    EXPECT_EQ(counts, (Counts{2, 0})) << "the press on the label is a click of its own";
  }
}

// Keys as Qt hands them to the focused widget.
void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // Looked up once, so the release goes to the widget that had the press even when the key moves
  // the focus. A failed assertion here leaves this function, not the calling test.
  QWidget *focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(focused, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(focused, &release);
}

TEST_F(ControlsTest, ARadioGroupIsOneStopOnItsCheckedItemAndTheArrowsChoose) {
  TEdit *before = Add<TEdit>(10);
  auto *group = new TRadioGroup(&form);
  group->SetParent(&form);
  group->SetBounds(100, 10, 90, 90);
  for (const char *item : {"a", "b", "c"})
    group->Items()->Add(item);
  group->SetItemIndex(1);
  TButton *after = Add<TButton>(200);
  form.ApplyTabOrder();
  // Counting starts after SetItemIndex, so the initial choice cannot add to it.
  int clicks = 0;
  group->OnClick = [&](TObject *) { ++clicks; };
  form.Show();
  form.Widget()->activateWindow();
  // QApplication::focusWidget reports a widget only within the active window, and the focus checks
  // depend on it.
  QApplication::setActiveWindow(form.Widget());
  // The checks below take the buttons to be in item order, so that items[i] is the button of item
  // i.
  QList<QRadioButton *> items = group->Widget()->findChildren<QRadioButton *>();
  ASSERT_EQ(items.size(), 3);
  auto chosen = [&](int index) {
    EXPECT_EQ(group->ItemIndex(), index);
    EXPECT_TRUE(items[index]->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), items[index]) << "the focus ring stands on the choice";
  };

  before->Widget()->setFocus(Qt::OtherFocusReason);
  Key(Qt::Key_Tab);
  chosen(1);
  EXPECT_EQ(clicks, 0) << "entering chooses nothing new";
  // Starting at 1, Down goes to 2 and then wraps to 0, Up wraps back to 2, Left gives 1 and Right
  // 2. All five steps change the choice, hence five clicks.
  struct Step {
    Qt::Key key;
    int index;
  } steps[] = {{Qt::Key_Down, 2}, {Qt::Key_Down, 0}, {Qt::Key_Up, 2}, {Qt::Key_Left, 1}, {Qt::Key_Right, 2}};
  for (const Step &step : steps) {
    Key(step.key);
    chosen(step.index);
  }
  EXPECT_EQ(clicks, 5) << "every choice by key runs the group's click, as a click on an item does";
  Key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), after->Widget()) << "one Tab leaves the group";
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  chosen(2);
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), before->Widget());

  // Moves the choice from 2 to 0, a real change, so the count goes from 5 to 6.
  items[0]->click();
  EXPECT_EQ(group->ItemIndex(), 0);
  EXPECT_EQ(clicks, 6);
  items[0]->click();
  EXPECT_EQ(clicks, 6) << "a click on the checked item changes nothing";
}

TEST_F(ControlsTest, EnterPressesAFocusedButtonAndMovesOnFromOtherControls) {
  TEdit *edit = Add<TEdit>(10);
  TButton *button = Add<TButton>(100);
  TCheckBox *box = Add<TCheckBox>(190);
  form.ApplyTabOrder();
  int clicks = 0, previewed = 0;
  button->OnClick = [&](TObject *) { ++clicks; };
  form.SetKeyPreview(true);
  form.OnKeyPress = [&](TObject *, char &key) {
    ++previewed;
    if (key == '\r')
      form.SelectNextControl();
  };
  form.Show();
  form.Widget()->activateWindow();
  QApplication::setActiveWindow(form.Widget());

  // Unlike Key, this gives the event the text "\r" and addresses the control directly, so the
  // release reaches it even after the focus has moved on.
  auto enterIn = [](TControl *control) {
    control->Widget()->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), control->Widget());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(control->Widget(), &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(control->Widget(), &release);
  };

  enterIn(button);
  EXPECT_EQ(clicks, 1) << "Enter presses the button";
  EXPECT_EQ(previewed, 0) << "the form does not see the key";
  EXPECT_EQ(QApplication::focusWidget(), button->Widget()) << "the focus stays";

  // The focus lands on the button between press and release; the last check of clicks shows that
  // this does not press it.
  enterIn(edit);
  EXPECT_EQ(previewed, 1);
  EXPECT_EQ(QApplication::focusWidget(), button->Widget()) << "the focus moves on as Tab would";

  // The box is last in the tab order, so moving on wraps round to the edit.
  enterIn(box);
  EXPECT_EQ(previewed, 2);
  EXPECT_FALSE(box->Checked()) << "Enter does not toggle a check box";
  EXPECT_EQ(QApplication::focusWidget(), edit->Widget());
  EXPECT_EQ(clicks, 1);
}

} // namespace
