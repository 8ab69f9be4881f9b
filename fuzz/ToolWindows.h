#pragma once

// The tool's real windows for a fuzz target, started once per run: offscreen,
// on a tick and a wall clock of their own, with the program directory in a
// scratch directory and message boxes recorded instead of shown. The windows'
// timers are stopped; targets tick the main window by hand.

#include "Application.h"
#include "Dialogs.h"
#include "Require.h"
#include "ScratchDirectory.h"
#include "Startup.h"
#include "SysUtils.h"
#include "U_splash.h"
#include "Unit1.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <vector>

// Qt keeps caches (fonts, styles, the platform plugin) for the life of the
// process and never frees them; the tool's own allocations stay checked.
extern "C" const char *__lsan_default_suppressions() {
  return "leak:libQt6\nleak:libfontconfig\nleak:libfreetype\nleak:libglib\nleak:libgobject\nleak:libdbus\n";
}
extern "C" const char *__lsan_default_options() {
  return "print_suppressions=0";
}

namespace ToolWindows {

// The wall clock as the traffic lines show it.
inline const AnsiString TimeOfDay = "10:30:45";

inline int64_t ticks = 1000000;
inline std::vector<TMessageBoxRequest> boxes;
inline std::string directory;

inline void Start() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("TZ", "UTC", 1);
  tzset();
  directory = ScratchDirectory("zorvic-fuzz-windows");
  SetProgramDirectory(directory + "/");
  SetClockSource([] { return std::time_t(1766313045); }); // 2025-12-21 10:30:45 UTC
  SetMessageBoxPresenter([](const TMessageBoxRequest &request) { boxes.push_back(request); });
  new TApplication; // for the whole run, as the program's own
  // The start-up wait runs on a clock that moves a millisecond at each read.
  SetTickSource([] { return ++ticks; });
  StartUp();
  SetTickSource([] { return ticks; });
  F_ZQ_16R->M1->SetEnabled(false);
  F_splash->M1->SetEnabled(false);
}

inline AnsiString Status() {
  return F_ZQ_16R->stat1->Panel(5)->Text();
}

inline std::vector<AnsiString> TrafficLines() {
  std::vector<AnsiString> lines;
  TStrings *list = F_ZQ_16R->mmo1->Lines();
  for (int i = 0; i < list->Count(); ++i)
    lines.push_back(list->Get(i));
  return lines;
}

// What typing the text over the box's whole text leaves there: the keys past
// the limit are refused. Enter moves the focus, so a line break never gets in.
inline void Type(TEdit *edit, AnsiString text) {
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  edit->SetText(edit->AcceptInput(text));
}

// Module ID, network ID, power, baud, channel, version.
inline std::array<TLabel *, 6> ValueLabels() {
  return {F_ZQ_16R->lb_A, F_ZQ_16R->lb_B, F_ZQ_16R->lb_C, F_ZQ_16R->lb_D, F_ZQ_16R->lb_E, F_ZQ_16R->lb_F};
}

// The windows as a fresh start leaves them, for the next input.
inline void ResetWindows() {
  pub_CmdState.clear();
  pub_CmdTick = ticks;
  pub_RecBuffer.clear();
  pub_RecPrevious.clear();
  pub_RecSuccess.clear();
  pub_LastStatus.clear();
  pub_StatusTicks = 0;
  F_ZQ_16R->mmo1->Lines()->Clear();
  F_ZQ_16R->eCmd_1->SetText("");
  F_ZQ_16R->eCmd_2->SetText("");
  F_ZQ_16R->stat1->Panel(5)->SetText("");
  F_ZQ_16R->lb_Quest->SetVisible(false);
  F_ZQ_16R->lb_Quest->SetLeft(192);
  for (TLabel *label : ValueLabels())
    label->SetCaption(label->Hint());
  boxes.clear();
}

} // namespace ToolWindows
