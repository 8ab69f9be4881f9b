/*
 * Creates the windows in a fixed order, shows the splash among them and handles messages for a
 * short wait before the main loop takes over.
 */
#include "Startup.h"

#include "Application.h"
#include "SysUtils.h"
#include "U_Cmd_Memo.h"
#include "U_Help.h"
#include "U_ModeTypeSelect.h"
#include "U_splash.h"
#include "Unit1.h"

namespace {
const int64_t StartUpWaitMs = 500;
}

void StartUp() {
  Application->Initialize();
  Application->SetIcon("icon.png");
  Application->SetTitle("Zorvic无线");
  Application->CreateForm(F_ZQ_16R);
  Application->CreateForm(F_ModeTypeSelect);
  Application->ProcessMessages();
  Application->CreateForm(F_splash);
  F_splash->M1->SetEnabled(true);
  F_splash->Show();
  F_splash->Repaint();
  Application->ProcessMessages();
  Application->CreateForm(F_CMD_Memo);
  Application->CreateForm(F_Help);
  int64_t waitStart = GetTickCount64();
  // The deadline counts from waitStart, so time spent on messages does not lengthen the wait.
  while (GetTickCount64() - waitStart < StartUpWaitMs)
    Application->ProcessMessagesOrWait(waitStart + StartUpWaitMs);
}

void RunMessageLoop() {
  Application->Run();
}
