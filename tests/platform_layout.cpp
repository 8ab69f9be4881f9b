/*
 * Loads small layout texts into a form and drives single controls, then checks the result through
 * the controls and the Qt widgets beneath them. ProbeForm registers its handlers when it is
 * constructed, because loading binds event lines to them by name. Other tests create a button, an
 * edit box or a memo with no owner and work on it directly. Captions and edit input are GBK bytes
 * while this source is UTF-8, so expected Chinese text goes through QStringToGbk first.
 */
#include "Application.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Layout.h"
#include "StdCtrls.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRegion>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class ProbeForm : public TForm {
public:
  ProbeForm() {
    Handler("okClick", &ProbeForm::okClick);
    Handler("keyPress", &ProbeForm::keyPress);
  }
  void Load(const std::string &text) { LoadFormLayout(*this, "probe.layout", text); }
  void okClick(TObject *) { ++clicks; }
  // Its extra char parameter does not match a click event, which gives the refusal test a handler
  // that is found by name but does not fit.
  void keyPress(TObject *, char &) {}
  int clicks = 0;
};

std::string layoutWith(const std::string &inner) {
  return "form\n  Caption \"探针\"\n  object TButton ok\n    Bounds 8 8 75 25\n" + inner + "  end\nend\n";
}

TEST(Layout, BuildsControlsAndBindsHandlersByName) {
  ProbeForm form;
  form.Load(layoutWith("    Caption \"确定\"\n    Hint \"a \\\"quoted\\\" hint\"\n    OnClick okClick\n"));
  auto *ok = dynamic_cast<TButton *>(form.FindComponent("ok"));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(form.Caption(), QStringToGbk(QString::fromUtf8("探针")));
  EXPECT_EQ(ok->Caption(), QStringToGbk(QString::fromUtf8("确定")));
  EXPECT_EQ(ok->Hint(), "a \"quoted\" hint");
  EXPECT_EQ(ok->Left(), 8);
  EXPECT_EQ(ok->Width(), 75);
  ok->Click();
  EXPECT_EQ(form.clicks, 1);
}

TEST(Layout, RefusesWhatItDoesNotKnowNamingLayoutLineAndFault) {
  struct Case {
    std::string text;
    // A part of the message, searched for anywhere in it.
    std::string fault;
  } cases[] = {
      {"form\n  object TWidget w\n  end\nend\n", "layout probe.layout: line 2: unknown class TWidget"},
      {layoutWith("    Colour clRed\n"), "line 5: unknown setting Colour"},
      {layoutWith("    OnClick missingClick\n"), "line 5: no handler named missingClick"},
      {layoutWith("    OnClick keyPress\n"), "line 5: handler keyPress does not fit this event"},
      {layoutWith("    Bounds 1 2 3\n"), "line 5: Bounds takes 4 value(s)"},
      {layoutWith("    Caption \"open\n"), "line 5: a text has no closing quote"},
      {"form\n  object TImage i\n    Picture \"none.bmp\"\n  end\nend\n",
       "picture \"none.bmp\" is not among the resources"},
      {"form\n  object TButton b\n", "the layout ends before its last end"},
      {"object TButton b\nend\n", "a layout begins with the line form"},
      {"form\n  object TButton b\n  end\n  object TButton b\n  end\nend\n", "a second component named b"},
  };
  for (const Case &c : cases) {
    // A new form for each case, as a failed load may leave components behind and names must be
    // unique within a form.
    ProbeForm form;
    try {
      form.Load(c.text);
      ADD_FAILURE() << "loaded: " << c.text;
    } catch (const ELayoutError &error) {
      EXPECT_NE(error.Message().find(c.fault), std::string::npos) << error.Message();
      // rfind with position 0 can match only at the start, so each message must open with the
      // layout's name and a line number, whatever the fault.
      EXPECT_EQ(error.Message().rfind("layout probe.layout: line ", 0), 0u) << error.Message();
    }
  }
}

TEST(Layout, ErrorsInHandlersGoToTheErrorReportAndTheProgramGoesOn) {
  TApplication app;
  app.SetTitle("probe");
  std::vector<AnsiString> reports;
  app.SetOnException([&](TObject *, const Exception &error) { reports.push_back(error.Message()); });
  TButton button(nullptr);
  button.OnClick = [](TObject *) { throw Exception("first"); };
  button.Click();
  // An error from the standard library must arrive at the callback as an Exception too, with its
  // text kept. Both clicks return normally.
  button.OnClick = [](TObject *) { throw std::runtime_error("second"); };
  button.Click();
  EXPECT_EQ(reports, (std::vector<AnsiString>{"first", "second"}));
}

TEST(Layout, EditBoxUpperCasesInputAndKeepsWhatFitsItsLimitInGbkBytes) {
  TEdit edit(nullptr);
  edit.SetCharCase(ecUpperCase);
  edit.SetMaxLength(4);
  auto gbk = [](const char *utf8) { return QStringToGbk(QString::fromUtf8(utf8)); };
  // kept is the number of bytes already in the box, and they use up the limit: with 4 allowed and
  // 2 kept, "abc" becomes "AB".
  auto input = [&](const char *utf8, size_t kept = 0) { return edit.AcceptInput(gbk(utf8), kept); };
  EXPECT_EQ(input("ab1f"), "AB1F");
  EXPECT_EQ(input("abcde"), "ABCD");
  EXPECT_EQ(input("中文"), gbk("中文")) << "two Chinese characters fill four bytes";
  EXPECT_EQ(input("中文a"), gbk("中文"));
  // The input is 1 + 2 + 2 = 5 bytes. Cutting at 4 would split the last character, so it is
  // dropped whole and 3 bytes remain.
  EXPECT_EQ(input("a中文"), gbk("A中")) << "no half of a character";
  EXPECT_EQ(input("abc", 2), "AB") << "beside two kept bytes";
  EXPECT_EQ(input("abc", 4), "");
  EXPECT_EQ(input("ab\r\ncd"), "AB") << "the first line";
  EXPECT_EQ(input("\nab"), "");
  // Upper-casing has to go by characters, since a byte by byte pass would change the second half
  // of this one.
  EXPECT_EQ(input("乤"), gbk("乤")) << "a trail byte that reads as a letter stays";
  // A limit of 0 means no limit: all 40000 letters come through.
  edit.SetMaxLength(0);
  EXPECT_EQ(edit.AcceptInput(AnsiString(40000, 'a')), AnsiString(40000, 'A'));
}

// Types into a widget key by key, "\n" as Enter.
void Type(QWidget *widget, const std::string &text) {
  for (char c : text) {
    // Qt's key codes for letters are those of the capitals, so the key is upper-cased while the
    // event's text keeps the character as typed. This holds for ASCII only, as each byte is sent
    // as one key.
    QKeyEvent press(QEvent::KeyPress, c == '\n' ? Qt::Key_Return : Qt::Key(QChar(c).toUpper().unicode()),
                    Qt::NoModifier, c == '\n' ? QString("\r") : QString(QChar(c)));
    QCoreApplication::sendEvent(widget, &press);
  }
}

// The memo's lines are what the box shows: the empty line after a last line
// break is no line yet (so each line saves with one CR LF), and the next line
// added fills it.
TEST(Memo, LinesAreWhatTheBoxHoldsAndALineAddedAfterALastBreakFillsIt) {
  struct Case {
    std::string typed;
    std::vector<std::string> lines;
    std::string text;
    std::string afterAdd;
  } cases[] = {
      {"", {}, "", "b"},
      {"a", {"a"}, "a\r\n", "a\nb"},
      {"a\nb", {"a", "b"}, "a\r\nb\r\n", "a\nb\nb"},
      {"a\n", {"a"}, "a\r\n", "a\nb"},
      {"\n", {""}, "\r\n", "\nb"},
      {"a\n\n", {"a", ""}, "a\r\n\r\n", "a\n\nb"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.typed));
    TMemo memo(nullptr);
    auto *edit = static_cast<QPlainTextEdit *>(memo.Widget());
    Type(edit, c.typed);
    // Makes sure the keys arrived as meant before the lines are counted.
    ASSERT_EQ(edit->toPlainText().toStdString(), c.typed);
    std::vector<std::string> lines;
    for (int i = 0; i < memo.Lines()->Count(); ++i)
      lines.push_back(memo.Lines()->Get(i));
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(memo.Lines()->Text(), c.text);
    memo.Lines()->Add("b");
    EXPECT_EQ(edit->toPlainText().toStdString(), c.afterAdd);
  }
}

TEST(Layout, ATransparentColourIsNotDrawn) {
  ProbeForm form;
  form.Load("form\n  ClientSize 100 40\n  Color clWhite\n  TransparentColor clWhite\n"
            "  object TShape line\n    Bounds 10 20 80 1\n    PenColor clBlack\n  end\nend\n");
  form.Show();
  // The mask may be set only after some events have run, so up to 20 rounds are given. If it stays
  // empty, the first check below fails.
  for (int i = 0; i < 20 && form.Widget()->mask().isEmpty(); ++i)
    QCoreApplication::processEvents();
  QRegion shown = form.Widget()->mask();
  // The shape covers x 10 to 89 in row 20, so this point lies on it, and the one in row 5 lies on
  // the background.
  EXPECT_TRUE(shown.contains(QPoint(50, 20))) << "the black line is drawn";
  EXPECT_FALSE(shown.contains(QPoint(50, 5))) << "the white background is not";
}

TEST(Layout, APictureIsHeldOnlyWhileShownAndAtTheSizeItIsShownAt) {
  ProbeForm form;
  form.Load("form\n  ClientSize 200 200\n  object TImage pic\n    Bounds 0 0 81 124\n"
            "    Picture \"img_ZQ_16R.bmp\"\n    Stretch true\n  end\nend\n");
  auto *pic = dynamic_cast<TImage *>(form.FindComponent("pic"));
  ASSERT_NE(pic, nullptr);
  auto *label = static_cast<QLabel *>(pic->Widget());
  // The picture's own size must be known while no pixmap is held yet.
  EXPECT_EQ(pic->PictureWidth(), 163);
  EXPECT_EQ(pic->PictureHeight(), 276);
  EXPECT_TRUE(label->pixmap().isNull()) << "not decoded before its window is shown";

  form.Show();
  EXPECT_EQ(label->pixmap().size(), QSize(81, 124)) << "stretched: kept at its box's size";
  // Changing the setting while the form is visible must swap the pixmap at once for one of the
  // picture's own size.
  pic->SetStretch(false);
  EXPECT_EQ(label->pixmap().size(), QSize(163, 276));
  form.Hide();
  EXPECT_TRUE(label->pixmap().isNull());
  form.Show();
  EXPECT_EQ(label->pixmap().size(), QSize(163, 276));
}

} // namespace
