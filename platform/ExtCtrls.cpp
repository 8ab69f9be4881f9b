#include "ExtCtrls.h"

#include "Dispatch.h"
#include "Exceptions.h"
#include "JpegImage.h"

#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTimer>

namespace {
QString cssColor(TColor color) {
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

void TStatusPanel::SetText(const AnsiString &text) {
  text_ = text;
  label_->setText(GbkToQString(text));
}

TStatusBar::TStatusBar(TComponent *owner) : TControl(owner, new QWidget) {}

TStatusBar::~TStatusBar() {
  for (TStatusPanel *panel : panels_)
    delete panel;
}

void TStatusBar::SetPanelWidths(const std::vector<int> &widths) {
  for (TStatusPanel *panel : panels_)
    delete panel;
  for (QLabel *label : labels_)
    delete label;
  panels_.clear();
  labels_.clear();
  widths_ = widths;
  for (size_t i = 0; i < widths.size(); ++i) {
    auto *label = new QLabel(Widget());
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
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
  return labels_.at(static_cast<size_t>(index))->x();
}
int TStatusBar::PanelWidth(int index) const {
  return labels_.at(static_cast<size_t>(index))->width();
}

void TStatusBar::Arrange() {
  int left = 0;
  for (size_t i = 0; i < labels_.size(); ++i) {
    bool last = i + 1 == labels_.size();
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
  TNotifyEvent handler = OnTimer;
  Dispatch([&] { handler(this); });
}

void TTimer::Apply() {
  timer_->setInterval(interval_);
  if (enabled_ && interval_ > 0)
    timer_->start();
  else
    timer_->stop();
}
