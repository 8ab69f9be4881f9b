#include "Controls.h"

#include "Dispatch.h"

#include <QEvent>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QWidget>

class TControlEventFilter : public QObject {
public:
  explicit TControlEventFilter(TControl *control) : control_(control) {}
  bool eventFilter(QObject *, QEvent *event) override { return control_->FilterEvent(event); }

private:
  TControl *control_;
};

namespace {
QColor qtColor(TColor color) {
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}
} // namespace

TControl::TControl(TComponent *owner, QWidget *widget)
    : TComponent(owner), widget_(widget), filter_(new TControlEventFilter(this)) {
  widget_->installEventFilter(filter_);
  QObject::connect(widget_, &QObject::destroyed, filter_, [this] { widget_ = nullptr; });
}

TControl::~TControl() {
  delete filter_;
  delete widget_;
}

void TControl::SetParent(TControl *parent) {
  parent_ = parent;
  widget_->setParent(parent ? parent->ClientWidget() : nullptr);
  widget_->setVisible(visible_ && parent);
}

void TControl::SetCaption(const AnsiString &caption) {
  caption_ = caption;
  ApplyCaption(caption);
}

void TControl::ApplyCaption(const AnsiString &caption) {
  widget_->setWindowTitle(GbkToQString(caption));
}

void TControl::SetHint(const AnsiString &hint) {
  hint_ = hint;
  QString text = GbkToQString(hint);
  text.replace("\r\n", "\n");
  widget_->setToolTip(text);
}

void TControl::SetVisible(bool visible) {
  visible_ = visible;
  if (parent_)
    widget_->setVisible(visible);
}

void TControl::SetEnabled(bool enabled) {
  enabled_ = enabled;
  widget_->setEnabled(enabled);
}

int TControl::Left() const {
  return widget_->x();
}
int TControl::Top() const {
  return widget_->y();
}
int TControl::Width() const {
  return widget_->width();
}
int TControl::Height() const {
  return widget_->height();
}
void TControl::SetLeft(int left) {
  widget_->move(left, widget_->y());
}
void TControl::SetTop(int top) {
  widget_->move(widget_->x(), top);
}
void TControl::SetBounds(int left, int top, int width, int height) {
  widget_->setGeometry(left, top, width, height);
}

const TFont &TControl::Font() const {
  if (font_)
    return *font_;
  if (parent_)
    return parent_->Font();
  static const TFont none;
  return none;
}

void TControl::SetFont(const TFont &font) {
  font_ = font;
  QFont qfont = widget_->font();
  if (!font.name.empty())
    qfont.setFamily(GbkToQString(font.name));
  if (font.height > 0)
    qfont.setPixelSize(font.height);
  qfont.setBold(font.bold);
  widget_->setFont(qfont);
  // The colour of an enabled control; a disabled one keeps the style's grey.
  QPalette palette = widget_->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
      palette.setColor(group, role, qtColor(font.color));
  widget_->setPalette(palette);
}

void TControl::SetFontBold(bool bold) {
  TFont font = Font();
  font.bold = bold;
  SetFont(font);
}

void TControl::SetColor(TColor color) {
  color_ = color;
  QPalette palette = widget_->palette();
  palette.setColor(QPalette::Window, qtColor(color));
  widget_->setPalette(palette);
  widget_->setAutoFillBackground(true);
}

void TControl::SetCursor(TCursor cursor) {
  cursor_ = cursor;
  widget_->setCursor(cursor == crHandPoint ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TControl::Click() {
  Fire(OnClick);
}

void TControl::Fire(const TNotifyEvent &event) {
  if (!event)
    return;
  TNotifyEvent handler = event; // the handler may replace the event it runs from
  Dispatch([&] { handler(this); });
}

void TControl::WatchWidget(QObject *widget) {
  widget->installEventFilter(filter_);
}

bool TControl::FilterEvent(QEvent *event) {
  switch (event->type()) {
  case QEvent::MouseButtonRelease:
    if (clicksOnRelease_ && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && widget_->isEnabled())
      Click();
    break;
  case QEvent::MouseButtonDblClick:
    if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
      Fire(OnDblClick);
    break;
  case QEvent::FocusOut: {
    // Leaving the window or opening a popup is not leaving the control.
    Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
      Fire(OnExit);
    break;
  }
  default:
    break;
  }
  return false;
}
