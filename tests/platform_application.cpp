#include "Application.h"
#include "Dialogs.h"
#include "Dispatch.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "SysUtils.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

namespace {

std::vector<std::string> destroyed;

class NamedForm : public TForm {
public:
  NamedForm() {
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
  QTimer::singleShot(0, [main] { main->Close(); });
  app.Run();
  EXPECT_TRUE(app.Terminated());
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
  SetMessageBoxPresenter([&](const TMessageBoxRequest &request) {
    shown.push_back(request);
    // While the box is open the timer goes on and fails again.
    Dispatch([] { throw Exception("again"); });
    Dispatch([] { throw std::runtime_error("\xD3\xD6\xB4\xED"); }); // GBK text
  });
  testing::internal::CaptureStderr();
  Dispatch([] { throw Exception("first"); });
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
    PostToGuiThread([&] { ++runs; });
  });
  int passes = 0;
  for (; runs == 0; ++passes)
    app.ProcessMessagesOrWait(farTick);
  poster.join();
  EXPECT_EQ(runs, 1);
  EXPECT_LT(GetTickCount64(), farTick);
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
  SetTickSource([&] { return clock; });
  int runs = 0;
  PostToGuiThread([&] { ++runs; });
  app.ProcessMessagesOrWait(3'600'000);
  app.ProcessMessagesOrWait(3'600'000); // nothing waiting: returns at once
  SetTickSource({});
  EXPECT_EQ(runs, 1);
}

} // namespace
