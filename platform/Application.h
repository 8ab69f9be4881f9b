#pragma once

#include "AnsiString.h"
#include "Component.h"
#include "Exceptions.h"

#include <functional>
#include <memory>
#include <vector>

class TForm;

using TExceptionEvent = std::function<void(TObject *sender, const Exception &error)>;

// The application object: title, forms in creation order, message loop and
// the error report.
class TApplication : public TComponent {
public:
  TApplication();
  ~TApplication() override;

  // Creates the Qt application unless one exists (tests make their own).
  void Initialize();

  // The program's icon, from the embedded resources; every window shows it.
  void SetIcon(const AnsiString &resourceName);

  const AnsiString &Title() const { return title_; }
  void SetTitle(const AnsiString &title) { title_ = title; }

  // Creates a form; the first one created becomes the main form.
  template <class T> void CreateForm(T *&instance) {
    instance = new T();
    AdoptForm(instance);
  }
  TForm *MainForm() const { return forms_.empty() ? nullptr : forms_.front(); }
  const std::vector<TForm *> &Forms() const { return forms_; }

  // Handles what is waiting and returns; never waits for more.
  void ProcessMessages();
  // Handles what is waiting; when nothing is, sleeps until a message comes
  // or the tick reaches untilTick, and handles that.
  void ProcessMessagesOrWait(int64_t untilTick);
  // Shows the main form and dispatches messages until Terminate, then
  // destroys the forms, last created first.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  void DestroyForms();

  // The application-wide error handler; empty restores the standard report.
  void SetOnException(TExceptionEvent handler) { onException_ = std::move(handler); }
  // The standard report: a box titled with the title, showing the error's text.
  void ShowException(const Exception &error);
  // Reports an error caught at the dispatch point. While one report's box is
  // open, a further error is not shown in a second box: it goes to standard
  // error and to the handler below instead.
  void HandleException(const Exception &error);
  void SetOnUnshownException(TExceptionEvent handler) { onUnshownException_ = std::move(handler); }

private:
  void AdoptForm(TForm *form);
  void KeepUnshown(const Exception &error);

  AnsiString title_;
  std::vector<TForm *> forms_;
  TExceptionEvent onException_;
  TExceptionEvent onUnshownException_;
  bool terminated_ = false;
  bool looping_ = false;
  bool reporting_ = false;
  std::unique_ptr<class QApplication> ownedQApp_;
};

extern TApplication *Application;
