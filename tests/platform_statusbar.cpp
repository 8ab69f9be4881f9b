#include "Application.h"
#include "ExtCtrls.h"
#include "Forms.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <string>

namespace {

constexpr int FrameMs = 16;

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
  explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
  int paints = 0;

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    paints += event->type() == QEvent::Paint;
    return false;
  }
};

// A shown window with the main window's status bar: six panels, the last
// one reaching to the right end.
class StatusBarTest : public testing::Test {
protected:
  void SetUp() override {
    form.SetClientSize(882, 40);
    bar = new TStatusBar(&form);
    bar->SetParent(&form);
    bar->SetBounds(0, 21, 882, 19);
    bar->SetPanelWidths({50, 100, 50, 50, 50, 50});
    form.Show();
    RunFor(2 * FrameMs);
  }

  static void RunFor(int ms) {
    QElapsedTimer running;
    running.start();
    while (running.elapsed() < ms)
      QApplication::processEvents();
  }

  QWidget *PanelWidget(int index) const {
    return bar->Widget()->childAt(bar->PanelLeft(index) + bar->PanelWidth(index) / 2, bar->Height() / 2);
  }

  // The panel as the screen shows it: what the window last painted.
  QImage OnScreen(int index) const {
    QWidget *panel = PanelWidget(index);
    QPoint at = panel->mapTo(form.Widget(), QPoint(0, 0));
    QWindow *window = form.Widget()->windowHandle();
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), panel->width(), panel->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }

  // A framed label of the panel's size and font showing text: the look the
  // panel keeps.
  QImage FramedLabel(int index, const QString &text) const {
    QLabel label(bar->Widget());
    label.hide();
    label.setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label.resize(PanelWidget(index)->size());
    label.setText(text);
    return label.grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  TApplication app;
  TForm form;
  TStatusBar *bar = nullptr;
};

TEST_F(StatusBarTest, ABurstOfSetsReadsBackAtOnceAndRepaintsThePanelAtTheScreensPace) {
  PaintCounter counter(PanelWidget(4));
  QElapsedTimer burst;
  burst.start();
  for (int count = 1; count <= 1000; ++count) {
    bar->Panel(4)->SetText(std::to_string(count));
    ASSERT_EQ(bar->Panel(4)->Text(), std::to_string(count));
    // Each set arrives in a pass of the message loop of its own, as receive events do.
    QApplication::processEvents();
  }
  const qint64 burstMs = burst.elapsed();
  RunFor(2 * FrameMs);

  EXPECT_LE(counter.paints, 2 + burstMs / FrameMs) << "in a burst of " << burstMs << " ms";
  EXPECT_EQ(OnScreen(4), FramedLabel(4, "1000")) << "the screen shows the last text a frame later";
  EXPECT_NE(OnScreen(4), FramedLabel(4, "999"));
}

TEST_F(StatusBarTest, APanelLooksAsAFramedLabelWithItsText) {
  const struct {
    int panel;
    QString text;
  } cases[] = {
      {4, "-2147483647"},                             // wider than the panel: cut off at its frame
      {5, "数据已经保存在：/home/user/DataSave.txt"}, // Chinese and Latin in the wide panel
      {1, "COM3"},
  };
  for (const auto &[panel, text] : cases) {
    bar->Panel(panel)->SetText(QStringToGbk(text));
    RunFor(2 * FrameMs);
    EXPECT_EQ(OnScreen(panel), FramedLabel(panel, text)) << text.toStdString();
  }
  bar->Panel(4)->SetText("");
  RunFor(2 * FrameMs);
  EXPECT_EQ(OnScreen(4), FramedLabel(4, "")) << "an emptied panel shows its frame only";
}

} // namespace
