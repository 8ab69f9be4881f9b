#include "MainWindowFixture.h"
#include "U_Lib.h"

#include <chrono>
#include <ctime>

namespace {

using StartUpTest = MainWindowTest;

TEST_F(StartUpTest, CreatesTheFiveWindowsInOrderAndWaitsHalfASecondOnTheTick) {
  int64_t waitStart = -1;
  int64_t lastRead = 0;
  // Each read advances the clock by one, so reads stand in for milliseconds and the wait does not
  // depend on real time. F_Help is the last window in the expected order, so the first read that
  // finds it non-null is taken as the start of the wait.
  SetTickSource([&] {
    lastRead = ++clock;
    if (F_Help && waitStart < 0)
      waitStart = lastRead;
    return lastRead;
  });
  StartUp();

  std::vector<TForm *> expected = {F_ZQ_16R, F_ModeTypeSelect, F_splash, F_CMD_Memo, F_Help};
  EXPECT_EQ(Application->Forms(), expected);
  EXPECT_EQ(Application->MainForm(), F_ZQ_16R);
  EXPECT_EQ(Application->Title(), "Zorvic无线");
  // The wait polls until 500 ms have passed and not a read longer; the main
  // window's timer runs meanwhile and reads the clock too.
  EXPECT_GE(lastRead - waitStart, 500);
  // A wait starting at read 40 must see its last read between 540 and 560; the spare 20 are for
  // the timer's reads.
  EXPECT_LE(lastRead - waitStart, 520);
  EXPECT_FALSE(F_ZQ_16R->Showing());
  EXPECT_TRUE(F_splash->Showing());
  EXPECT_TRUE(F_splash->M1->Enabled());
  EXPECT_TRUE(F_ZQ_16R->M1->Enabled());
  EXPECT_EQ(F_ZQ_16R->M1->Interval(), 100);
  for (TForm *form : std::initializer_list<TForm *>{F_ModeTypeSelect, F_CMD_Memo, F_Help})
    EXPECT_FALSE(form->Showing());
}

std::chrono::nanoseconds ThreadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// On the real clock the half-second wait sleeps: it costs the GUI thread next
// to no CPU time, where polling would cost it the whole wait.
TEST_F(StartUpTest, TheWaitSleepsOnTheRealClock) {
  SetTickSource({});
  const auto cpuStart = ThreadCpuTime();
  const auto start = std::chrono::steady_clock::now();
  StartUp();
  const auto wall = std::chrono::steady_clock::now() - start;
  const auto cpu = ThreadCpuTime() - cpuStart;
  EXPECT_GE(wall, std::chrono::milliseconds(500));
  EXPECT_GT(wall - cpu, std::chrono::milliseconds(300)) << "the GUI thread slept through most of the wait";
}

TEST_F(StartUpTest, CreationSetsTheStateTheOtherWindowsShare) {
  StartTool();
  EXPECT_EQ(pub_ModeType, "ZQ_16R");
  EXPECT_EQ(pub_PowerNames15[0], "12dbm");
  EXPECT_EQ(pub_PowerNames15[14], "-35dbm");
  EXPECT_EQ(pub_PowerNames5[4], "-8dbm");
  EXPECT_EQ(pub_BaudNames[6], "38400bps");
  EXPECT_EQ(pub_AppPath, dir + "/");
  EXPECT_EQ(F_ZQ_16R->mmo1->Lines()->Count(), 0);
  ASSERT_NE(pub_DebugLog, nullptr);
  EXPECT_EQ(F_ZQ_16R->Caption(), "Zorvic无线 (ZQ_16R) 模块设置工具 Ver" + GetExeFileVersion());
  // Showing the main window for the first model opens no selector.
  F_ZQ_16R->Show();
  EXPECT_FALSE(F_ModeTypeSelect->Showing());
  EXPECT_TRUE(F_ZQ_16R->img_ZQ_16R->Visible());
  EXPECT_FALSE(F_ZQ_16R->img_Velkan->Visible());
  EXPECT_EQ(F_ZQ_16R->SM_ModeType->Caption(), "ZQ_16R");
}

TEST(MainWindowCaption, AppendsTypeAndVersionWithNothingAfterVer) {
  EXPECT_EQ(MainWindowCaption("Zorvic无线", "ZQ_16R", "2.1.19.668"), "Zorvic无线 (ZQ_16R) 模块设置工具 Ver2.1.19.668");
  EXPECT_EQ(MainWindowCaption("Zorvic无线", "ZQ_16R", ""), "Zorvic无线 (ZQ_16R) 模块设置工具 Ver");
  EXPECT_EQ(MainWindowCaption("Zorvic无线", "ZQ_16R", "NoVer."), "Zorvic无线 (ZQ_16R) 模块设置工具 VerNoVer.");
}

TEST_F(StartUpTest, ErrorsBeforeTheCloseShowTheirOwnTextAndAfterItTheHardwareBox) {
  StartTool();
  F_ZQ_16R->Show();
  // A double-click on the empty port list is not guarded.
  Dispatch([] { F_ZQ_16R->lst1DblClick(F_ZQ_16R->lst1); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Zorvic无线");
  EXPECT_EQ(boxes[0].text, "List index out of bounds (-1)");
  EXPECT_EQ(boxes[0].icon, TMsgIcon::Error);
  EXPECT_TRUE(F_ZQ_16R->Showing()) << "the program goes on";

  F_ZQ_16R->Close();
  // The same call as before the close, so the different box comes from the closed state alone.
  Dispatch([] { F_ZQ_16R->lst1DblClick(F_ZQ_16R->lst1); });
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].caption, "错误");
  EXPECT_EQ(boxes[1].text, "系统硬件错误，关闭退出");
  EXPECT_EQ(boxes[1].icon, TMsgIcon::None);
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(StartUpTest, TheHardwareBoxStillReportsOnceTheMainWindowIsDestroyed) {
  StartTool();
  F_ZQ_16R->Show();
  F_ZQ_16R->Close();
  Application->DestroyForms();
  // An error while the box is open is still kept, with the debug log gone.
  onBox = [](const TMessageBoxRequest &) { Dispatch([] { throw Exception("inside the box"); }); };
  testing::internal::CaptureStderr();
  Dispatch([] { throw Exception("after the windows"); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error not shown, another error report is open: inside the box\n");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "错误");
  EXPECT_EQ(boxes[0].text, "系统硬件错误，关闭退出");
  EXPECT_EQ(boxes[0].icon, TMsgIcon::None);
}

TEST_F(StartUpTest, LiteralsAreGbkBytes) {
  // Hex escapes keep their bytes whatever the literals' character set, so this compares the
  // compiler's encoding with fixed GBK.
  EXPECT_EQ(AnsiString("█"), "\xA8\x80");
  EXPECT_EQ(AnsiString("端口未打开"), "\xB6\xCB\xBF\xDA\xCE\xB4\xB4\xF2\xBF\xAA");
  StartTool();
  Tick();
  EXPECT_EQ(F_ZQ_16R->LB_1->Caption(), "端口未打开");
}

} // namespace
