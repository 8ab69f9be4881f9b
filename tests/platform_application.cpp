/*
 * Drives the application object, its forms, timers and queued work, with message loops that really
 * run through Run, ShowModal, ProcessMessages or a QEventLoop. Forms note their names in one
 * shared list as they are destroyed, so a test that compares the list clears it first. Error tests
 * put in a presenter that records each message box request and may keep the box open in a loop of
 * its own. Presenters and tick sources capture locals by reference, so each such test puts the
 * default back with an empty function.
 */
#include "Application.h"
#include "Dialogs.h"
#include "Dispatch.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "SysUtils.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

// Lives outside the forms because their handlers still write to it while they are being destroyed.
std::vector<std::string> destroyed;

class NamedForm : public TForm {
public:
  NamedForm() {
    // The name is read when the form is destroyed, not here, so tests can call SetName after
    // CreateForm.
    OnDestroy = [this](TObject *) { destroyed.push_back(Name()); };
  }
};

class FirstForm : public NamedForm {};
class SecondForm : public NamedForm {};
class ThirdForm : public NamedForm {};

TEST(Application, FirstFormIsMainAndFormsGoLastCreatedFirst) {
  destroyed.clear();
  {
    TApplication app;
    FirstForm *first;
    SecondForm *second;
    ThirdForm *third;
    app.CreateForm(first);
    first->SetName("first");
    app.CreateForm(second);
    second->SetName("second");
    app.CreateForm(third);
    third->SetName("third");
    EXPECT_EQ(app.MainForm(), first);
    // The list must hold each name just once, so the end of the application after this call must
    // not report a form a second time.
    app.DestroyForms();
  }
  EXPECT_EQ(destroyed, (std::vector<std::string>{"third", "second", "first"}));
}

TEST(Application, ClosingTheMainFormEndsTheMessageLoop) {
  destroyed.clear();
  TApplication app;
  FirstForm *main;
  SecondForm *splash;
  app.CreateForm(main);
  main->SetName("main");
  app.CreateForm(splash);
  splash->SetName("splash");
  splash->Show(); // a window still on screen does not hold the end up
  // Queued with no delay, so the close happens inside the loop that Run starts and not before it.
  QTimer::singleShot(0, [main] { main->Close(); });
  app.Run();
  EXPECT_TRUE(app.Terminated());
  // The application is still alive at this point, so Run itself must have destroyed the forms
  // before it returned.
  EXPECT_EQ(destroyed, (std::vector<std::string>{"splash", "main"}));
}

TEST(Application, ModalShowRunsTimersUntilTheFormCloses) {
  TApplication app;
  FirstForm *main;
  SecondForm *dialog;
  app.CreateForm(main);
  app.CreateForm(dialog);
  TTimer timer(nullptr);
  timer.SetInterval(5);
  int ticks = 0;
  timer.OnTimer = [&](TObject *) {
    if (++ticks == 3)
      dialog->Close();
  };
  dialog->ShowModal();
  // The timer is still enabled, so exactly three ticks also shows that ShowModal returned without
  // running a further one after the close.
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(dialog->Showing());
  EXPECT_FALSE(app.Terminated()) << "closing a dialog does not end the application";
}

TEST(Application, AnErrorWhileAReportsBoxIsOpenGoesToStandardErrorAndItsHandlerNotToASecondBox) {
  TApplication app;
  app.SetTitle("title");
  std::vector<TMessageBoxRequest> shown;
  std::vector<std::string> unshown;
  app.SetOnUnshownException([&](TObject *sender, const Exception &error) {
    EXPECT_EQ(sender, &app);
    unshown.push_back(error.Message());
  });
  // Runs inside the report of the outer error. Both errors dispatched here find that report open,
  // so they must go to standard error and the handler instead of calling the presenter again.
  SetMessageBoxPresenter([&](const TMessageBoxRequest &request) {
    shown.push_back(request);
    // While the box is open the timer goes on and fails again.
    Dispatch([] { throw Exception("again"); });
    Dispatch([] { throw std::runtime_error("\xD3\xD6\xB4\xED"); }); // GBK text
  });
  testing::internal::CaptureStderr();
  Dispatch([] { throw Exception("first"); });
  // Shows that a closed box ends the unshown state: this error gets a box of its own, and the two
  // nested errors repeat. Two boxes with two errors each give the four entries in unshown.
  Dispatch([] { throw Exception("after the box"); });
  const std::string standardError = testing::internal::GetCapturedStderr();
  SetMessageBoxPresenter({});
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "first");
  EXPECT_EQ(shown[0].caption, "title");
  EXPECT_EQ(shown[0].icon, TMsgIcon::Error);
  EXPECT_EQ(shown[1].text, "after the box");
  EXPECT_EQ(unshown, (std::vector<std::string>{"again", "\xD3\xD6\xB4\xED", "again", "\xD3\xD6\xB4\xED"}));
  const std::string again = "Error not shown, another error report is open: again\n"
                            "Error not shown, another error report is open: 又错\n";
  EXPECT_EQ(standardError, again + again) << "in the locale's encoding, UTF-8";
}

// A timer whose tick raises, directly or through a handler it calls, while
// the report's box stays open in its modal loop.
TEST(Application, ATimerGoesOnTickingUnderTheErrorReportOfItsOwnTick) {
  const struct {
    const char *name;
    bool nested; // raised in a handler the tick calls, which dispatches it
  } cases[] = {{"raised by the tick", false}, {"raised by a handler the tick calls", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TApplication app;
    std::vector<std::string> unshown;
    app.SetOnUnshownException([&](TObject *, const Exception &error) { unshown.push_back(error.Message()); });
    QEventLoop running; // stands for the application's message loop
    QEventLoop *openBox = nullptr;
    int ticks = 0;
    int ticksAtOpen = 0;
    TTimer timer(nullptr);
    timer.SetInterval(5);
    timer.OnTimer = [&](TObject *) {
      ++ticks;
      // Traced: tick 1 raises and opens the box with ticksAtOpen 1, tick 2 raises the unshown
      // error, and tick 4 closes the box, as 4 - 1 is 3.
      if (openBox && ticks - ticksAtOpen == 3)
        openBox->quit();
      // Later ticks raise nothing, so exactly one error falls into the time the box is open.
      if (ticks > 2)
        return;
      const std::string text = ticks == 1 ? "first" : "second";
      if (c.nested)
        Dispatch([&] { throw Exception(text); });
      else
        throw Exception(text);
    };
    std::vector<std::string> shown;
    int ticksWhileOpen = 0;
    SetMessageBoxPresenter([&](const TMessageBoxRequest &request) {
      shown.push_back(request.text);
      QEventLoop box;
      openBox = &box;
      ticksAtOpen = ticks;
      // A timer that stood still would otherwise hang the test; this way the box closes with fewer
      // than three ticks counted and the check below fails.
      QTimer::singleShot(2000, &box, &QEventLoop::quit); // closed by hand should the timer stand
      box.exec();
      openBox = nullptr;
      ticksWhileOpen = ticks - ticksAtOpen;
      // Stops the timer before the outer loop ends, so no tick comes between this report and the
      // checks.
      timer.SetEnabled(false);
      running.quit();
    });
    testing::internal::CaptureStderr();
    running.exec();
    const std::string standardError = testing::internal::GetCapturedStderr();
    SetMessageBoxPresenter({});
    EXPECT_EQ(shown, std::vector<std::string>{"first"});
    EXPECT_GE(ticksWhileOpen, 3);
    EXPECT_EQ(unshown, std::vector<std::string>{"second"});
    EXPECT_EQ(standardError, "Error not shown, another error report is open: second\n");
  }
}

TEST(Application, AStoppedTimerTicksNoMoreEvenWhenItFiredJustBefore) {
  TApplication app;
  TTimer timer(nullptr);
  timer.SetInterval(1);
  int ticks = 0;
  timer.OnTimer = [&](TObject *) { ++ticks; };
  // Sleeps without handling events, so the 1 ms timer is overdue when messages are next processed.
  usleep(5000);
  app.ProcessMessages(); // the timer fires; its tick comes with the next messages
  timer.SetEnabled(false);
  const int stoppedAt = ticks;
  usleep(5000);
  // Two passes, because the first may only fire the timer and leave its tick for the second.
  app.ProcessMessages();
  app.ProcessMessages();
  EXPECT_EQ(ticks, stoppedAt);
}

TEST(Application, ProcessMessagesNeverWaits) {
  TApplication app;
  int runs = 0;
  PostToGuiThread([&] { ++runs; });
  app.ProcessMessages();
  EXPECT_EQ(runs, 1);
  app.ProcessMessages(); // nothing waiting: returns at once
  EXPECT_EQ(runs, 1);
}

// Each wait that sleeps is a pass or two of the loop; one that polled would
// make thousands.
TEST(Application, ProcessMessagesOrWaitSleepsUntilAMessageComesOrTheTick) {
  TApplication app;
  int runs = 0;
  // A message from another thread ends the sleep long before its tick.
  const int64_t farTick = GetTickCount64() + 3'600'000;
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The posted work runs on the GUI thread, the one that reads runs, so a plain int needs no
    // lock.
    PostToGuiThread([&] { ++runs; });
  });
  int passes = 0;
  for (; runs == 0; ++passes)
    app.ProcessMessagesOrWait(farTick);
  poster.join();
  EXPECT_EQ(runs, 1);
  EXPECT_LT(GetTickCount64(), farTick);
  // Leaves room for a few unrelated wake-ups while still ruling out a loop that polls.
  EXPECT_LT(passes, 10);

  // With nothing coming, the tick ends it.
  const int64_t nearTick = GetTickCount64() + 30;
  for (passes = 0; GetTickCount64() < nearTick; ++passes)
    app.ProcessMessagesOrWait(nearTick);
  EXPECT_EQ(runs, 1);
  EXPECT_LT(passes, 10);
}

TEST(Application, ProcessMessagesOrWaitNeverSleepsOnATestClock) {
  TApplication app;
  int64_t clock = 0;
  // This clock stands at 0, so a tick of 3600000 never comes; a wait that slept for the difference
  // would hold the suite up for an hour.
  SetTickSource([&] { return clock; });
  int runs = 0;
  PostToGuiThread([&] { ++runs; });
  app.ProcessMessagesOrWait(3'600'000);
  app.ProcessMessagesOrWait(3'600'000); // nothing waiting: returns at once
  SetTickSource({});
  EXPECT_EQ(runs, 1);
}

} // namespace
