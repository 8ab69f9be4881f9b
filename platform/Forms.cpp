/*
 * Carries a form from its layout resource to a framed, perhaps modal window and back to hidden.
 * Loading a layout builds the controls, then links Qt's focus chain. Showing applies size and
 * place without a frame, and FitToFrame repeats both once the window manager has added one. The
 * close box and Close() share one request, which OnClose may refuse; hiding ends a modal loop. Two
 * filters on the application see events before the widgets do, for key preview and for the
 * window's mask.
 */
#include "Forms.h"

#include "Application.h"
#include "Dispatch.h"
#include "Layout.h"

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <set>

namespace {

class FormWidget : public QWidget {
public:
  explicit FormWidget(TForm *form) : form_(form) {}

protected:
  void closeEvent(QCloseEvent *event) override {
    // Qt would hide the window itself on an accepted event; ignoring it leaves that to the form,
    // whose Hide() also ends a modal loop.
    event->ignore();
    form_->HandleCloseRequest();
  }

private:
  TForm *form_;
};

} // namespace

class TKeyPreviewFilter : public QObject {
public:
  explicit TKeyPreviewFilter(TForm *form) : form_(form) {}
  bool eventFilter(QObject *target, QEvent *event) override {
    // The application's filter meets one key several times, at the native window and at each
    // parent an unhandled key climbs to; only the meeting at the focus widget counts, so the
    // handler runs once.
    if (event->type() != QEvent::KeyPress || !form_->KeyPreview() || target != QApplication::focusWidget())
      return false;
    auto *widget = static_cast<QWidget *>(target);
    if (widget->window() != form_->Widget())
      return false;
    AnsiString typed = QStringToGbk(static_cast<QKeyEvent *>(event)->text());
    // Keys without text, such as the arrows, give no byte and a Chinese character gives two; both
    // go straight to the control.
    if (typed.size() != 1)
      return false;
    char key = typed[0];
    TControl *control = TControl::OfWidget(widget);
    if (key == '\r' && control && control->TakesEnter())
      return false;
    return form_->PreviewKey(key);
  }

private:
  TForm *form_;
};

// Keeps the window's shape to the pixels that are not of its transparent
// colour, as its contents move (the splash's sliding emblem).
class TTransparencyFilter : public QObject {
public:
  TTransparencyFilter(QWidget *window, TColor key) : window_(window), key_(key) {}
  bool eventFilter(QObject *target, QEvent *event) override {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
      if (target->isWidgetType() && static_cast<QWidget *>(target)->window() == window_)
        Schedule();
      break;
    default:
      break;
    }
    return false;
  }

private:
  void Schedule() {
    if (scheduled_)
      return;
    // A burst of moves costs one grab: the flag holds until the zero timer fires, after the events
    // at hand, when the widgets stand in their new places.
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
      scheduled_ = false;
      if (!window_->isVisible())
        return;
      QImage picture = window_->grab().toImage();
      // TColor has red in its low byte: 0x00FF8000 becomes red 0, green 128, blue 255.
      QRgb key = qRgb(key_ & 0xFF, (key_ >> 8) & 0xFF, (key_ >> 16) & 0xFF);
      // The mask keeps what is not of the key colour; Qt's "in colour" mask
      // turns into a bitmap whose set bits are the other pixels.
      window_->setMask(QBitmap::fromImage(picture.createMaskFromColor(key, Qt::MaskInColor)));
    });
  }

  QWidget *window_;
  TColor key_;
  bool scheduled_ = false;
};

TForm::TForm() : TControl(nullptr, new FormWidget(this)), keyFilter_(new TKeyPreviewFilter(this)) {
  Widget()->setAttribute(Qt::WA_DontShowOnScreen, false);
  Widget()->hide();
  qApp->installEventFilter(keyFilter_);
}

// The filters leave the application before the components go, so that events sent during the
// teardown do not reach a form half gone. OnDestroy is not run here; that is DoDestroy's part.
TForm::~TForm() {
  if (transparency_)
    qApp->removeEventFilter(transparency_.get());
  qApp->removeEventFilter(keyFilter_);
  delete keyFilter_;
  DestroyComponents();
}

void TForm::DoCreate() {
  if (OnCreate)
    Dispatch([this] { OnCreate(this); });
}

void TForm::DoDestroy() {
  if (destroyed_)
    return;
  // Set before the handler runs, so a handler that leads back here does not start it twice.
  destroyed_ = true;
  if (OnDestroy)
    Dispatch([this] { OnDestroy(this); });
}

void TForm::ApplyCaption(const AnsiString &caption) {
  Widget()->setWindowTitle(GbkToQString(caption));
}

void TForm::Show() {
  if (OnShow)
    Dispatch([this] { OnShow(this); });
  if (position_ != poDesigned)
    Center();
  // Set before show(), whose events may already bring the frame; FitToFrame ignores them without
  // the flag.
  awaitingFrame_ = true;
  Widget()->show();
  ApplyOuterSize();
  SetVisible(true);
}

bool TForm::FilterEvent(QEvent *event) {
  // A window manager may frame a window where it stands (openbox a dialog):
  // then its activation is the first sign of the frame.
  if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::WindowActivate)
    FitToFrame();
  return TControl::FilterEvent(event);
}

void TForm::FitToFrame() {
  // A window manager frames the window only after it is shown; with none,
  // or for a borderless window, the frame never differs from the client.
  if (!awaitingFrame_ || Widget()->frameGeometry().size() == Widget()->size())
    return;
  // Cleared first, because the resize and move below come back here as events.
  awaitingFrame_ = false;
  ApplyOuterSize();
  if (position_ != poDesigned)
    Center();
}

void TForm::Hide() {
  awaitingFrame_ = false;
  Widget()->hide();
  SetVisible(false);
  if (modalLoop_)
    modalLoop_->quit();
}

int TForm::ShowModal() {
  StayWithOwner(QApplication::activeWindow());
  Widget()->setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  modalLoop_ = &loop;
  modalResult_ = 0;
  Show();
  // A quit() before exec() is lost, so a form hidden while being shown must not enter the loop:
  // nothing would end it.
  if (Widget()->isVisible())
    loop.exec();
  modalLoop_ = nullptr;
  Widget()->setWindowModality(Qt::NonModal);
  return modalResult_;
}

void TForm::StayWithOwner(QWidget *owner) {
  // A window manager keeps a dialog with the window it is transient for: above
  // it, and minimised with it rather than on its own.
  QWidget *w = Widget();
  // Only the type bits are exchanged, the hints stay. setWindowFlags hides a visible window, so
  // this belongs before Show().
  if (w->windowType() != Qt::Dialog)
    w->setWindowFlags((w->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
  w->winId(); // the native window, which names its owner
  w->windowHandle()->setTransientParent(owner && owner != w ? owner->windowHandle() : nullptr);
}

void TForm::Close() {
  HandleCloseRequest();
}

bool TForm::Showing() const {
  return Widget()->isVisible();
}

void TForm::Repaint() {
  Widget()->repaint();
}

bool TForm::HandleCloseRequest() {
  TCloseAction action = caHide;
  if (OnClose)
    Dispatch([&] { OnClose(this, action); });
  if (action == caNone)
    return false;
  Hide();
  if (Application && Application->MainForm() == this)
    Application->Terminate();
  return true;
}

bool TForm::PreviewKey(char &key) {
  if (OnKeyPress)
    Dispatch([&] { OnKeyPress(this, key); });
  return key == 0;
}

void TForm::SetClientSize(int width, int height) {
  Widget()->resize(width, height);
}

void TForm::SetBorderStyle(TBorderStyle style) {
  QWidget *w = Widget();
  Qt::WindowFlags flags = w->windowFlags();
  if (style == bsNone) {
    flags = Qt::Window | Qt::FramelessWindowHint;
  } else if (style != bsSizeable) {
    flags |= Qt::MSWindowsFixedSizeDialogHint;
  }
  w->setWindowFlags(flags);
  // Pins the present size as minimum and maximum, so SetClientSize has to come first: a later
  // resize() is held to it.
  if (style != bsSizeable)
    w->setFixedSize(w->size());
}

void TForm::SetBorderIcons(bool systemMenu) {
  QWidget *w = Widget();
  // Built anew: CustomizeWindowHint turns off the default decorations, leaving those listed. The
  // hints SetBorderStyle may have set are carried over.
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (systemMenu)
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  flags |= w->windowFlags() & (Qt::FramelessWindowHint | Qt::MSWindowsFixedSizeDialogHint);
  w->setWindowFlags(flags);
}

void TForm::SetTransparentColor(TColor color) {
  // A second call destroys the former filter, and Qt drops a destroyed filter by itself.
  transparency_ = std::make_unique<TTransparencyFilter>(Widget(), color);
  qApp->installEventFilter(transparency_.get());
}

void TForm::SetOuterSize(int width, int height) {
  // The frame is known only once the window is shown and framed; it is applied again then.
  outerSize_ = {width, height};
  ApplyOuterSize();
}

void TForm::ApplyOuterSize() {
  if (!outerSize_)
    return;
  QRect frame = Widget()->frameGeometry();
  QRect client = Widget()->geometry();
  // For an outer size of 400 by 300 and a frame adding 10 and 34, the client gets 390 by 266.
  // Before framing both extras are 0 and it gets the full 400 by 300.
  int extraWidth = frame.width() - client.width();
  int extraHeight = frame.height() - client.height();
  Widget()->setFixedSize(std::max(0, outerSize_->first - extraWidth), std::max(0, outerSize_->second - extraHeight));
}

int TForm::OuterWidth() const {
  return Widget()->frameGeometry().width();
}
int TForm::OuterHeight() const {
  return Widget()->frameGeometry().height();
}

void TForm::Center() {
  QScreen *screen = Widget()->screen() ? Widget()->screen() : QGuiApplication::primaryScreen();
  if (!screen)
    return;
  // On a screen 1280 wide that starts at x 1920, a window 400 wide goes to 1920 + 440 = 2360.
  QRect area = screen->geometry();
  QSize size = Widget()->frameGeometry().size();
  Widget()->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

void TForm::SelectNextControl() {
  QWidget *from = QApplication::focusWidget();
  if (!from || from->window() != Widget())
    from = Widget();
  // The chain is a ring: coming back to the start means no other control qualifies, and the focus
  // stays.
  for (QWidget *next = from->nextInFocusChain(); next && next != from; next = next->nextInFocusChain()) {
    if (next->window() == Widget() && next->isEnabled() && next->isVisible() && (next->focusPolicy() & Qt::TabFocus)) {
      next->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

void TForm::ApplyTabOrder() {
  std::vector<QWidget *> chain;
  std::set<QWidget *> controlWidgets;
  for (TComponent *c : Components())
    if (auto *control = dynamic_cast<TControl *>(c))
      controlWidgets.insert(control->Widget());
  std::function<void(TControl *)> walk = [&](TControl *parent) {
    std::vector<TControl *> children;
    for (TComponent *c : Components())
      if (auto *control = dynamic_cast<TControl *>(c); control && control->Parent() == parent)
        children.push_back(control);
    std::stable_sort(children.begin(), children.end(),
                     [](TControl *a, TControl *b) { return a->TabOrder() < b->TabOrder(); });
    for (TControl *child : children) {
      QWidget *w = child->Widget();
      if (w->focusPolicy() & Qt::TabFocus) {
        chain.push_back(w);
      } else {
        // A radio group's buttons are its own, not controls of the form; each
        // has its place in the chain, the one that is the group's stop takes Tab.
        for (QWidget *inner : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
          if (!controlWidgets.count(inner) && inner->focusPolicy() != Qt::NoFocus)
            chain.push_back(inner);
      }
      // Depth first: everything inside a panel comes right after it, before its next sibling.
      walk(child);
    }
  };
  walk(this);
  // Each call puts the second widget after the first, so the pairs go front to back: a-b, then
  // b-c.
  for (size_t i = 1; i < chain.size(); ++i)
    QWidget::setTabOrder(chain[i - 1], chain[i]);
}

const THandler *TForm::FindHandler(const AnsiString &name) const {
  auto it = handlers_.find(name);
  return it == handlers_.end() ? nullptr : &it->second;
}

void TForm::LoadLayout(const AnsiString &resourceName) {
  // Kept first, because Bind names the layout in its errors.
  layoutName_ = resourceName;
  QFile file(":/" + GbkToQString(resourceName));
  if (!file.open(QIODevice::ReadOnly))
    throw ELayoutError("layout " + resourceName + ": not among the resources");
  QByteArray text = file.readAll();
  LoadFormLayout(*this, resourceName, std::string(text.constData(), static_cast<size_t>(text.size())));
  ApplyTabOrder();
}
