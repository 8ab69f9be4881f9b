#pragma once

#include "ComPort.h"
#include "DebugLog.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>

// The main window: port opening, requests, reply framing and the traffic list.
class TF_ZQ_16R : public TForm {
public:
  TF_ZQ_16R();

  TComPort *cmPort1;
  TButton *btn_OpenPort;
  TTimer *M1;
  TLabel *LB_1;
  TMemo *mmo1;
  TButton *btn2;
  TListBox *lst1;
  TButton *btn3;
  TButton *btn5;
  TStatusBar *stat1;
  TRadioGroup *rg_Port;
  TGroupBox *grp_tab01_Port;
  TGroupBox *grp_Read;
  TGroupBox *grp_Setup;
  TGroupBox *grp_MMO;
  TLabel *lb_A;
  TLabel *lb_B;
  TLabel *lb_C;
  TLabel *lb_D;
  TLabel *lb_E;
  TEdit *eCmd_1;
  TLabel *lb_Quest;
  TLabel *lb_7;
  TLabel *lb_8;
  TEdit *eCmd_2;
  TButton *btn_Sand;
  TLabel *lb_9;
  TLabel *lb_10;
  TLabel *lb_11;
  TLabel *lb_13;
  TCheckBox *chk_PowerSave;
  TComboBox *cbb_Power;
  TComboBox *cbb_BaudRate;
  TLabel *lb_12;
  TLabel *lb_14;
  TLabel *lb_15;
  TLabel *lb_16;
  TButton *btn4;
  TLabel *lb_F;
  TImage *img1;
  TImage *img_ZQ_16R;
  TEdit *edt_NodeID;
  TEdit *edt_NetID;
  TButton *btn6;
  TButton *btn7;
  TRadioGroup *rg_FlowMode;
  TImage *img3;
  TLabel *lb_httpToSite;
  TEdit *edt_XD;
  TLabel *SM_1;
  TEdit *edt_UserDef;
  TImage *img_Velkan;
  TLabel *SM_ModeType;
  TCheckBox *chk_Auto;

  void btn_OpenPortClick(TObject *sender);
  void M1Timer(TObject *sender);
  void btn2Click(TObject *sender);
  void cmPort1RxChar(TObject *sender, int count);
  void lst1DblClick(TObject *sender);
  void btn3Click(TObject *sender);
  void cmPort1Ring(TObject *sender);
  void cmPort1AfterClose(TObject *sender);
  void FormClose(TObject *sender, TCloseAction &action);
  void FormCreate(TObject *sender);
  void FormDestroy(TObject *sender);
  void btn5Click(TObject *sender);
  void cmPort1Error(TObject *sender, unsigned errors);
  void eCmd_1DblClick(TObject *sender);
  void lb_QuestClick(TObject *sender);
  void eCmd_2DblClick(TObject *sender);
  void btn4Click(TObject *sender);
  void btn6Click(TObject *sender);
  void btn_SandClick(TObject *sender);
  void btn7Click(TObject *sender);
  void lb_httpToSiteClick(TObject *sender);
  void img3Click(TObject *sender);
  void edt_NodeIDExit(TObject *sender);
  void edt_NetIDClick(TObject *sender);
  void edt_XDExit(TObject *sender);
  void FormKeyPress(TObject *sender, char &key);
  void edt_UserDefExit(TObject *sender);
  // Outlives the window: the application calls it after the window is gone.
  static void popAppException(TObject *sender, const Exception &error);
  void FormShow(TObject *sender);
  void chk_AutoClick(TObject *sender);

private:
  void ReadConfiguration();
  // The send sequence every sender runs.
  struct SendPlan;
  void Send(const SendPlan &plan);
  void ResetValueLabel(TLabel *label);
  void ShowValue(TLabel *label, const AnsiString &value);
  void SetStatus(const AnsiString &text);
  AnsiString Status() const;
  void AddTrafficLine(const AnsiString &line);
  // Hands the pending reply text on as one complete reply.
  void CompleteReply();
  void AdvanceRequest();
  // The version or query request got no answer in time.
  void TimeOutRequest(const AnsiString &message);
  // Factory settings and free sends wait for nothing; their answer is only shown.
  void EndUnansweredRequest(const AnsiString &message);
  void EnableRequestControls();
  void CheckFourDigits(TEdit *field, const AnsiString &lengthMessage, const AnsiString &badMessage);
};

extern TF_ZQ_16R *F_ZQ_16R;

// Shared state of the main window's unit.
extern AnsiString pub_ModeType;
extern std::array<AnsiString, 15> pub_PowerNames15;
extern std::array<AnsiString, 5> pub_PowerNames5;
extern std::array<AnsiString, 7> pub_BaudNames;
extern std::array<AnsiString, 18> pub_CmdBytes;
extern AnsiString pub_CmdState;
extern int64_t pub_CmdTick;
extern int64_t pub_AutoSendTick;
extern AnsiString pub_RecBuffer;
extern AnsiString pub_RecPrevious;
extern AnsiString pub_RecSuccess;
extern int32_t pub_RecCount;
extern AnsiString pub_LastStatus;
extern int32_t pub_StatusTicks;
extern AnsiString pub_AppPath;
extern AnsiString pub_CfgPort;
extern AnsiString pub_HardwareMode;
extern bool pub_DebugOn;
extern std::unique_ptr<TDebugLog> pub_DebugLog;

// A time-stamped line in the debug log while the log is on.
void AddDebugLog(const AnsiString &text);
// Whether the debug log is on: a line that costs to build is built only then.
bool DebugLogOn();

// "br" + a rate's digits to the port's rate, as the baud choice names it.
TBaudRate BaudNameToBaudRate(const AnsiString &name);

// The caption: the layout's, the module type and the program version.
AnsiString MainWindowCaption(const AnsiString &layoutCaption, const AnsiString &modeType, const AnsiString &version);

// The debug log's file name for a moment: "Log" + "yyyymmdd-hhnnss" + ".log".
AnsiString LogFileName(std::time_t when);

// The longest pending reply text: at this many received bytes the reply is
// handed on at once, so a module that never pauses costs the same per byte.
constexpr int MaxPendingReplyBytes = 256;
