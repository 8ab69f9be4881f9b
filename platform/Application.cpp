#include "Application.h"

#include "Dialogs.h"
#include "Dispatch.h"
#include "Fonts.h"
#include "Forms.h"
#include "StandardError.h"
#include "SysUtils.h"

#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QIcon>
#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <malloc.h>

TApplication *Application = nullptr;

namespace {
int qtArgc = 1;
char qtProgramName[] = "ZorvicRF_setup";
char *qtArgv[] = {qtProgramName, nullptr};
} // namespace

TApplication::TApplication() {
  Application = this;
}

TApplication::~TApplication() {
  DestroyForms();
  if (Application == this)
    Application = nullptr;
}

void TApplication::Initialize() {
  // Large blocks (decoded pictures and their converted and scaled copies)
  // go back to the system when freed; by default the first such free raises
  // the threshold and later ones stay in the heap for good.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  if (!QApplication::instance())
    ownedQApp_ = std::make_unique<QApplication>(qtArgc, qtArgv);
  SubstituteWindowsFonts();
  // Qt splits converting and scaling a picture among pooled threads that then
  // idle on; one does the same work for pictures of this size.
  QThreadPool::globalInstance()->setMaxThreadCount(1);
  // One style everywhere, so that texts stand where the layouts' pictures
  // expect them (the byte ruler over a frame text).
  QApplication::setStyle("Fusion");
  // The tool's texts (hex digits, Latin, Chinese) need no shaping. Without
  // it they lose only kerning and ligatures, and a traffic list or status
  // text that changes many times a second costs far less to lay out.
  QFont font = QApplication::font();
  font.setStyleStrategy(QFont::PreferNoShaping);
  QApplication::setFont(font);
}

void TApplication::SetIcon(const AnsiString &resourceName) {
  QApplication::setWindowIcon(QIcon(":/" + GbkToQString(resourceName)));
}

void TApplication::AdoptForm(TForm *form) {
  forms_.push_back(form);
  form->DoCreate();
}

void TApplication::ProcessMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::ProcessMessagesOrWait(int64_t untilTick) {
  int64_t left = RealMillisecondsUntilTick(untilTick);
  if (left == 0) {
    ProcessMessages();
    return;
  }
  // Its expiry is an event, and so wakes the wait at the tick.
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  deadline.start(std::chrono::milliseconds(left));
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TApplication::Run() {
  if (TForm *main = MainForm(); main && !terminated_) {
    main->Show();
    if (!terminated_) {
      looping_ = true;
      QApplication::exec();
      looping_ = false;
    }
  }
  DestroyForms();
}

void TApplication::Terminate() {
  terminated_ = true;
  // Not quit(): it asks every window to close first, and a window that only
  // hides itself (the splash) would cancel the end. Outside the loop there is
  // nothing to end, and an exit then would cut every later modal loop short.
  if (looping_)
    QCoreApplication::exit(0);
}

void TApplication::DestroyForms() {
  while (!forms_.empty()) {
    TForm *last = forms_.back();
    last->DoDestroy();
    forms_.pop_back();
    delete last;
  }
}

void TApplication::ShowException(const Exception &error) {
  ShowMessageBox({error.Message(), title_, TMsgIcon::Error});
}

void TApplication::HandleException(const Exception &error) {
  if (reporting_) {
    KeepUnshown(error);
    return;
  }
  reporting_ = true;
  try {
    if (onException_)
      onException_(this, error);
    else
      ShowException(error);
  } catch (...) {
    // The report itself must not fail the program.
  }
  reporting_ = false;
}

void TApplication::KeepUnshown(const Exception &error) {
  WriteStandardError("Error not shown, another error report is open: " + error.Message());
  try {
    if (onUnshownException_)
      onUnshownException_(this, error);
  } catch (...) {
    // Nor may keeping it.
  }
}

void Dispatch(const std::function<void()> &handler) {
  try {
    handler();
  } catch (const Exception &error) {
    if (Application)
      Application->HandleException(error);
  } catch (const std::exception &error) {
    if (Application)
      Application->HandleException(Exception(error.what()));
  } catch (...) {
    if (Application)
      Application->HandleException(Exception("Unknown error"));
  }
}

void PostToGuiThread(std::function<void()> work) {
  QObject *target = QCoreApplication::instance();
  if (!target)
    return;
  QMetaObject::invokeMethod(target, std::move(work), Qt::QueuedConnection);
}
