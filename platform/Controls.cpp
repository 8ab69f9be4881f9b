#include "Controls.h"

#include "Dispatch.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <unordered_map>
#include <utility>

class TControlEventFilter : public QObject {
public:
  explicit TControlEventFilter(TControl *control) : control_(control) {}
  bool eventFilter(QObject *, QEvent *event) override { return control_->FilterEvent(event); }

private:
  TControl *control_;
};

namespace {
std::unordered_map<const QObject *, TControl *> &controlsByWidget() {
  static std::unordered_map<const QObject *, TControl *> controls;
  return controls;
}

bool isLeftButton(QEvent *event) {
  return static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
}

// Qt makes two quick presses a double-click wherever they land. This sees the
// left presses of every window of the application, message boxes and drop-down
// lists too, so that a double-click whose first press went to another window
// counts as the press it is. It sees an event before the control's own filter.
class PressWatcher : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject *target, QEvent *event) override {
    if (!target->isWidgetType() ||
        (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) ||
        !isLeftButton(event))
      return false;
    const QWidget *window = static_cast<QWidget *>(target)->window();
    if (event->type() == QEvent::MouseButtonDblClick)
      doubleClickInOneWindow = lastPressWindow == window;
    lastPressWindow = window;
    return false;
  }

  // Whether the double-click being delivered follows a press in its own window.
  static inline bool doubleClickInOneWindow = false;

private:
  // Only compared, never followed.
  static inline const QWidget *lastPressWindow = nullptr;
};

void watchPressesOfEveryWindow() {
  static QPointer<PressWatcher> watcher; // goes with the Qt application that owns it
  if (!watcher && qApp) {
    watcher = new PressWatcher(qApp);
    qApp->installEventFilter(watcher);
  }
}

QColor qtColor(TColor color) {
  // The lowest byte is red: 0xFF8000 gives red 0, green 128, blue 255.
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}
} // namespace

TControl::TControl(TComponent *owner, QWidget *widget)
    : TComponent(owner), widget_(widget), filter_(new TControlEventFilter(this)) {
  watchPressesOfEveryWindow();
  widget_->installEventFilter(filter_);
  controlsByWidget()[widget_] = this;
  QObject::connect(widget_, &QObject::destroyed, filter_, [this] {
    controlsByWidget().erase(widget_);
    widget_ = nullptr;
  });
}

TControl::~TControl() {
  delete filter_;
  controlsByWidget().erase(widget_);
  delete widget_;
}

TControl *TControl::OfWidget(const QObject *widget) {
  auto found = controlsByWidget().find(widget);
  return found == controlsByWidget().end() ? nullptr : found->second;
}

void TControl::SetParent(TControl *parent) {
  parent_ = parent;
  widget_->setParent(parent ? parent->ClientWidget() : nullptr);
  // A widget without a parent would show as a window of its own, so it stays hidden until it gets
  // one.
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
  // Own font first, then that of the nearest ancestor that has one, else the defaults.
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
  // An empty name or a height of 0 or less keeps what the widget already has.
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
  // The starting font may be inherited. SetFont stores the result here, so later changes to the
  // parent's font no longer show through Font().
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
  case QEvent::MouseButtonPress:
    // Every press starts afresh, also after a double-click whose release went
    // to a modal window that it opened.
    if (isLeftButton(event))
      releaseEndsDoubleClick_ = false;
    break;
  case QEvent::MouseButtonRelease:
    if (isLeftButton(event) && !std::exchange(releaseEndsDoubleClick_, false) && clicksOnRelease_ &&
        widget_->isEnabled())
      Click();
    break;
  case QEvent::MouseButtonDblClick:
    if (isLeftButton(event)) {
      // When the first press went to another window (one that its click
      // opened or closed), this one is an ordinary press.
      if (!PressWatcher::doubleClickInOneWindow)
        return false;
      releaseEndsDoubleClick_ = true;
      bool keep = keepsDoubleClickPress_; // the handler may end the control
      Fire(OnDblClick);
      return keep;
    }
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
