#include "ExtCtrls.h"

#include "ComPort.h"
#include "Dispatch.h"
#include "Exceptions.h"
#include "JpegImage.h"

#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOption>
#include <QTextLayout>
#include <QTimer>

namespace {
QString cssColor(TColor color) {
  // Red is the lowest byte, so 0x0000FF becomes "#ff0000".
  return QString("#%1%2%3")
      .arg(color & 0xFF, 2, 16, QChar('0'))
      .arg((color >> 8) & 0xFF, 2, 16, QChar('0'))
      .arg((color >> 16) & 0xFF, 2, 16, QChar('0'));
}

QByteArray readResource(const AnsiString &name) {
  QFile file(":/" + GbkToQString(name));
  if (!file.open(QIODevice::ReadOnly))
    throw Exception("picture \"" + name + "\" is not among the resources");
  return file.readAll();
}

QImage decodePicture(const AnsiString &resourceName) {
  QByteArray bytes = readResource(resourceName);
  QImage image;
  if (resourceName.ends_with(".jpg") || resourceName.ends_with(".jpeg")) {
    TJPEGImage jpeg;
    jpeg.LoadFromBytes(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
    image = jpeg.ToQImage();
  } else if (!image.loadFromData(bytes)) {
    throw Exception("picture \"" + resourceName + "\" cannot be read");
  }
  return image;
}

// Holds its decoded picture only while it is on screen, and a stretched one
// only at the size it is shown at: the pictures of a window that is hidden,
// or not shown yet, take no memory.
class PictureLabel : public QLabel {
public:
  void SetPicture(const AnsiString &resourceName, const QImage &decoded) {
    resourceName_ = resourceName;
    if (isVisible())
      Present(decoded);
    else
      clear();
  }
  // Fits the picture on screen to the label's size and stretch again.
  void Refit() {
    // Loading has read and checked it once: this read gives the same.
    if (isVisible() && !resourceName_.empty())
      Present(decodePicture(resourceName_));
  }

protected:
  void showEvent(QShowEvent *event) override {
    if (pixmap().isNull())
      Refit();
    QLabel::showEvent(event);
  }
  void resizeEvent(QResizeEvent *event) override {
    QLabel::resizeEvent(event);
    if (hasScaledContents())
      Refit();
  }
  void hideEvent(QHideEvent *event) override {
    QLabel::hideEvent(event);
    if (!resourceName_.empty())
      clear();
  }

private:
  void Present(const QImage &picture) {
    bool fit = hasScaledContents() && !size().isEmpty() && picture.size() != size();
    setPixmap(
        QPixmap::fromImage(fit ? picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : picture));
  }

  AnsiString resourceName_;
};
} // namespace

TImage::TImage(TComponent *owner) : TControl(owner, new PictureLabel) {
  label_ = static_cast<QLabel *>(Widget());
  SetClicksOnRelease(true);
}

void TImage::LoadPicture(const AnsiString &resourceName) {
  QImage image = decodePicture(resourceName);
  pictureWidth_ = image.width();
  pictureHeight_ = image.height();
  static_cast<PictureLabel *>(label_)->SetPicture(resourceName, image);
  Apply();
}

void TImage::SetStretch(bool on) {
  stretch_ = on;
  Apply();
  static_cast<PictureLabel *>(label_)->Refit();
}

void TImage::SetAutoSize(bool on) {
  autoSize_ = on;
  Apply();
}

void TImage::Apply() {
  label_->setScaledContents(stretch_);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The width is 0 until a picture is loaded; the label then keeps the size it was given.
  if (autoSize_ && pictureWidth_ > 0)
    label_->resize(pictureWidth_, pictureHeight_);
}

TShape::TShape(TComponent *owner) : TControl(owner, new QLabel) {
  Apply();
}

void TShape::SetPenColor(TColor color) {
  pen_ = color;
  Apply();
}

void TShape::SetBrushColor(TColor color) {
  brush_ = color;
  Apply();
}

void TShape::Apply() {
  Widget()->setStyleSheet(
      QString("QLabel { border: 1px solid %1; background: %2; }").arg(cssColor(pen_), cssColor(brush_)));
}

// A framed label that takes a new text on at the next frame and keeps its
// text's layout between paints: however often the text changes, it is shaped
// and painted at most once a frame, and only this label is.
class StatusPanelLabel : public QLabel {
public:
  explicit StatusPanelLabel(QWidget *parent) : QLabel(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setTextFormat(Qt::PlainText);
    setAutoFillBackground(true);
    layout_.setCacheEnabled(true);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::ManualWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout_.setTextOption(option);
    frame_.setSingleShot(true);
    frame_.setInterval(FrameMs);
    QObject::connect(&frame_, &QTimer::timeout, this, [this] { setText(next_); });
  }

  void ShowAtNextFrame(const QString &text) {
    next_ = text;
    if (!frame_.isActive())
      frame_.start();
  }

protected:
  void paintEvent(QPaintEvent *event) override {
    QPainter painter(this);
    // A new text repaints the inside only.
    if (!contentsRect().contains(event->rect()))
      drawFrame(&painter);
    if (text().isEmpty())
      return;
    QStyleOption option;
    option.initFrom(this);
    painter.setPen(option.palette.color(foregroundRole()));
    // Where a framed label puts its text: half an "x" in from the frame,
    // centred upright, cut off at the frame.
    QRect box = contentsRect();
    box.setLeft(box.left() + fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2);
    QTextLine line = Line(box.width());
    if (line.naturalTextWidth() > box.width() || line.height() > box.height())
      painter.setClipRect(box, Qt::IntersectClip);
    layout_.draw(&painter, QPointF(box.left(), box.top() + (box.height() - line.height()) / 2));
  }

private:
  static constexpr int FrameMs = 16; // a 60 Hz screen's frame

  // The text laid out on one line; made again only when text, font or width change.
  QTextLine Line(int width) {
    if (layout_.text() != text() || layout_.font() != font() || layoutWidth_ != width) {
      layout_.setText(text());
      layout_.setFont(font());
      layout_.beginLayout();
      layout_.createLine().setLineWidth(width);
      layout_.endLayout();
      layoutWidth_ = width;
    }
    return layout_.lineAt(0);
  }

  QTimer frame_;
  QString next_;
  QTextLayout layout_;
  int layoutWidth_ = -1;
};

void TStatusPanel::SetText(const AnsiString &text) {
  if (text == text_)
    return;
  text_ = text;
  label_->ShowAtNextFrame(GbkToQString(text));
}

TStatusBar::TStatusBar(TComponent *owner) : TControl(owner, new QWidget) {}

TStatusBar::~TStatusBar() {
  // The labels are children of the widget and go with it; only the panel objects need deleting
  // here.
  for (TStatusPanel *panel : panels_)
    delete panel;
}

void TStatusBar::SetPanelWidths(const std::vector<int> &widths) {
  for (TStatusPanel *panel : panels_)
    delete panel;
  for (StatusPanelLabel *label : labels_)
    delete label;
  panels_.clear();
  labels_.clear();
  widths_ = widths;
  for (size_t i = 0; i < widths.size(); ++i) {
    auto *label = new StatusPanelLabel(Widget());
    label->setVisible(true);
    labels_.push_back(label);
    panels_.push_back(new TStatusPanel(label));
  }
  Arrange();
}

TStatusPanel *TStatusBar::Panel(int index) const {
  if (index < 0 || index >= PanelCount())
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  return panels_[static_cast<size_t>(index)];
}

int TStatusBar::PanelLeft(int index) const {
  // A bad index raises std::out_of_range here, not EStringListError as in Panel; a negative one
  // turns into a huge size_t and fails too.
  return labels_.at(static_cast<size_t>(index))->x();
}
int TStatusBar::PanelWidth(int index) const {
  return labels_.at(static_cast<size_t>(index))->width();
}

void TStatusBar::Arrange() {
  int left = 0;
  for (size_t i = 0; i < labels_.size(); ++i) {
    bool last = i + 1 == labels_.size();
    // The last panel takes the space that is left, whatever its own width: widths 100, 50, 80 in a
    // bar 400 wide give 100, 50, 250.
    int width = last ? std::max(0, Width() - left) : widths_[i];
    labels_[i]->setGeometry(left, 0, width, Height());
    left += width;
  }
}

TTimer::TTimer(TComponent *owner) : TComponent(owner), timer_(new QTimer) {
  // The tick runs as a queued call, after Qt's timer event has returned: Qt
  // fires no timer again while its own timer event runs, so a modal loop in
  // the tick (an error box) would stop the timer until the loop ends. So the
  // timer fires again inside its own handler's modal loops, as timer messages
  // do. A tick still queued when the timer is stopped does not run.
  QObject::connect(
      timer_, &QTimer::timeout, timer_,
      [this] {
        if (timer_->isActive())
          Tick();
      },
      Qt::QueuedConnection);
  Apply();
}

TTimer::~TTimer() {
  delete timer_;
}

void TTimer::SetInterval(int milliseconds) {
  interval_ = milliseconds;
  Apply();
}

void TTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Apply();
}

void TTimer::Tick() {
  if (!OnTimer)
    return;
  HandOverGatheredInput();
  TNotifyEvent handler = OnTimer;
  Dispatch([&] { handler(this); });
}

void TTimer::Apply() {
  timer_->setInterval(interval_);
  // An interval of 0 would make Qt fire on every pass of the event loop, so it counts as off.
  // Starting a running timer begins its interval anew.
  if (enabled_ && interval_ > 0)
    timer_->start();
  else
    timer_->stop();
}
