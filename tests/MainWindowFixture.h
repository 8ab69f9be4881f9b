#pragma once

// Form tests: the real windows offscreen, a clock of their own, message boxes
// answered at once and recorded, and a program directory of their own.

#include "Application.h"
#include "Dialogs.h"
#include "Dispatch.h"
#include "Startup.h"
#include "SysUtils.h"
#include "U_Cmd_Memo.h"
#include "U_Help.h"
#include "U_ModeTypeSelect.h"
#include "U_splash.h"
#include "Unit1.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

class MainWindowTest : public testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/zorvic-test-XXXXXX";
    dir = mkdtemp(pattern);
    SetProgramDirectory(dir + "/");
    SetTickSource([this] { return clock; });
    SetClockSource([] { return std::time_t(1766313045); }); // 2025-12-21 10:30:45 UTC
    setenv("TZ", "UTC", 1);
    tzset();
    SetMessageBoxPresenter([this](const TMessageBoxRequest &request) {
      boxes.push_back(request);
      if (onBox)
        onBox(request);
    });
    ResetSharedState();
    app = std::make_unique<TApplication>();
  }

  void TearDown() override {
    app.reset();
    SetTickSource({});
    SetClockSource({});
    SetMessageBoxPresenter({});
    SetProgramDirectory("");
    std::filesystem::remove_all(dir);
  }

  // The whole start-up; the start-up wait runs on a clock that moves a
  // millisecond at each read. The windows' own timers are stopped so that
  // tests tick them by hand.
  void StartTool() {
    SetTickSource([this] { return ++clock; });
    StartUp();
    SetTickSource([this] { return clock; });
    F_ZQ_16R->M1->SetEnabled(false);
    F_splash->M1->SetEnabled(false);
  }

  void Tick(int count = 1) {
    for (int i = 0; i < count; ++i)
      F_ZQ_16R->M1->Tick();
  }

  // Handles window and serial events until the condition holds (at most a few seconds).
  bool PumpUntil(const std::function<bool()> &condition, int milliseconds = 5000) {
    for (int waited = 0; waited < milliseconds; ++waited) {
      Application->ProcessMessages();
      if (condition())
        return true;
      usleep(1000);
    }
    return condition();
  }

  void WriteFile(const std::string &name, const std::string &bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }
  std::string ReadFile(const std::string &name) const {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Whether a file is written between two moments: Unwritten() dates it
  // back, Written() tells whether something wrote it since.
  void Unwritten(const std::string &name) const {
    struct timeval old[2] = {{946684800, 0}, {946684800, 0}};
    utimes((dir + "/" + name).c_str(), old);
  }
  bool Written(const std::string &name) const {
    struct stat st {};
    return stat((dir + "/" + name).c_str(), &st) == 0 && st.st_mtime != 946684800;
  }

  AnsiString Status() const { return F_ZQ_16R->stat1->Panel(5)->Text(); }
  std::vector<AnsiString> TrafficLines() const {
    std::vector<AnsiString> lines;
    for (int i = 0; i < F_ZQ_16R->mmo1->Lines()->Count(); ++i)
      lines.push_back(F_ZQ_16R->mmo1->Lines()->Get(i));
    return lines;
  }

  static void ResetSharedState() {
    pub_ModeType.clear();
    pub_PowerNames15 = {};
    pub_PowerNames5 = {};
    pub_BaudNames = {};
    pub_CmdBytes = {};
    pub_CmdState.clear();
    pub_CmdTick = 0;
    pub_AutoSendTick = 0;
    pub_RecBuffer.clear();
    pub_RecPrevious.clear();
    pub_RecSuccess.clear();
    pub_RecCount = 0;
    pub_LastStatus.clear();
    pub_StatusTicks = 0;
    pub_AppPath.clear();
    pub_CfgPort.clear();
    pub_HardwareMode.clear();
    pub_DebugOn = false;
    pub_DebugLog.reset();
  }

  std::string dir;
  int64_t clock = 1000000;
  std::vector<TMessageBoxRequest> boxes;
  std::function<void(const TMessageBoxRequest &)> onBox;
  std::unique_ptr<TApplication> app;
};
