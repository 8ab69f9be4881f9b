#pragma once

#include "Controls.h"
#include "Exceptions.h"

#include <map>
#include <memory>
#include <optional>
#include <variant>

class QWidget;

enum TBorderStyle { bsSingle, bsDialog, bsNone, bsSizeable };
enum TPosition { poDesigned, poDesktopCenter, poScreenCenter };

using THandler = std::variant<TNotifyEvent, TKeyPressEvent, TCloseEvent, TCountEvent, TErrorsEvent>;

// Raised when a form's layout cannot be loaded; names the layout and the fault.
class ELayoutError : public Exception {
  using Exception::Exception;
};

// A window whose controls come from a layout resource and whose events are
// bound to the handlers it registers by name.
class TForm : public TControl {
public:
  TForm();
  ~TForm() override;

  // Runs the create and destroy events; the application calls them.
  void DoCreate();
  void DoDestroy();

  void Show();
  void Hide();
  // Shows the form modally: a nested loop runs until the form is closed.
  int ShowModal();
  // Asks the form to close, as its close box does.
  void Close();
  bool Showing() const;
  void Repaint();

  void SetClientSize(int width, int height);
  void SetBorderStyle(TBorderStyle style);
  void SetBorderIcons(bool systemMenu);
  void SetPosition(TPosition position) { position_ = position; }
  void SetKeyPreview(bool on) { keyPreview_ = on; }
  bool KeyPreview() const { return keyPreview_; }
  void SetTransparentColor(TColor color);
  void SetOuterSize(int width, int height);
  int OuterWidth() const;
  int OuterHeight() const;

  // The next-control request: the focus moves on as Tab would move it.
  void SelectNextControl();
  // Builds Qt's focus chain from the controls' tab orders.
  void ApplyTabOrder();

  const THandler *FindHandler(const AnsiString &name) const;

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;
  TNotifyEvent OnDestroy;
  TCloseEvent OnClose;
  TKeyPressEvent OnKeyPress;

  // Key preview: a typed character reaches OnKeyPress before the control.
  // Returns true when the handler swallowed it.
  bool PreviewKey(char &key);
  // The close box or Close(): runs OnClose, then hides; closing the main
  // form ends the application.
  bool HandleCloseRequest();

protected:
  void ApplyCaption(const AnsiString &caption) override;
  bool FilterEvent(QEvent *event) override;

  // Loads the layout resource; the form's handlers must be registered first.
  void LoadLayout(const AnsiString &resourceName);

  template <class Form, class... Args> void Handler(const AnsiString &name, void (Form::*method)(Args...)) {
    Form *self = static_cast<Form *>(this);
    handlers_[name] =
        std::function<void(Args...)>([self, method](Args... args) { (self->*method)(std::forward<Args>(args)...); });
  }

  // Binds a field to the layout's component of that name and class.
  template <class T> void Bind(T *&field, const AnsiString &name) {
    field = dynamic_cast<T *>(FindComponent(name));
    if (!field)
      throw ELayoutError("layout " + layoutName_ + ": no component " + name + " of the expected class");
  }

private:
  void Center();
  // Makes the window a dialog transient for the window it is opened from.
  void StayWithOwner(QWidget *owner);
  void ApplyOuterSize();
  // Once the window manager has framed the shown window: its outer size and
  // place again, now with the frame; later moves are the user's.
  void FitToFrame();

  std::map<AnsiString, THandler> handlers_;
  AnsiString layoutName_;
  TPosition position_ = poDesigned;
  bool keyPreview_ = false;
  bool awaitingFrame_ = false;
  std::optional<std::pair<int, int>> outerSize_;
  bool destroyed_ = false;
  class QEventLoop *modalLoop_ = nullptr;
  int modalResult_ = 0;
  class TKeyPreviewFilter *keyFilter_;
  std::unique_ptr<class TTransparencyFilter> transparency_;
};
