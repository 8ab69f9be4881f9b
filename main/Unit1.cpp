/*
 * Runs the main window of a tool that sets up a wireless module over a COM port: it opens the
 * port, sends command frames and shows the replies. Received bytes gather as hex text in
 * pub_RecBuffer, and the timer M1 takes the text as a whole reply once a tick finds it unchanged.
 * A sender records its request in pub_CmdState and pub_CmdTick, and a later tick ends it, on a
 * reply or when the time runs out. The handlers share the pub_ globals, so the order of steps in
 * M1Timer matters. FormCreate must fill the paths and names before the other handlers use them.
 */
#include "Unit1.h"

#include "Application.h"
#include "Dialogs.h"
#include "FrameText.h"
#include "IniFile.h"
#include "ReplyDecoder.h"
#include "Shell.h"
#include "SysUtils.h"
#include "U_Cmd_Memo.h"
#include "U_Help.h"
#include "U_Lib.h"
#include "U_ModeTypeSelect.h"

#include <vector>

TF_ZQ_16R *F_ZQ_16R = nullptr;

AnsiString pub_ModeType;
std::array<AnsiString, 15> pub_PowerNames15;
std::array<AnsiString, 5> pub_PowerNames5;
std::array<AnsiString, 7> pub_BaudNames;
std::array<AnsiString, 18> pub_CmdBytes;
// The request in progress: "VerBegin", "QueryBegin", "DefultBegin" or "SendCmdBegin", and empty
// when none is. Send sets it and AdvanceRequest compares these spellings, so they must match.
AnsiString pub_CmdState;
int64_t pub_CmdTick = 0;
int64_t pub_AutoSendTick = 0;
// Reply text on its way: pub_RecBuffer holds the bytes not yet handed on, pub_RecPrevious what the
// last tick saw of them, and pub_RecSuccess a completed reply that waits to be decoded.
AnsiString pub_RecBuffer;
AnsiString pub_RecPrevious;
AnsiString pub_RecSuccess;
int32_t pub_RecCount = 0;
AnsiString pub_LastStatus;
int32_t pub_StatusTicks = 0;
AnsiString pub_AppPath;
AnsiString pub_CfgPort;
AnsiString pub_HardwareMode;
bool pub_DebugOn = false;
std::unique_ptr<TDebugLog> pub_DebugLog;

namespace {

const AnsiString ConfigFileName = "ZorvicRF.ini";
const AnsiString ConfigSection = "ROZAdado";
const int StatusPanel = 5;
const int64_t ReplyTimeoutMs = 500;
const int64_t AutoSendIntervalMs = 1000;
const AnsiString LinkQuery = "/?WelComeSource=Dalvor";

AnsiString timeOfDay() {
  return FormatDateTime("hh:nn:ss", Now());
}

// An error that came while an error box was open, so that a log shows it.
void logUnshownError(TObject *, const Exception &error) {
  AddDebugLog("★未显示的错误：" + error.Message());
}

} // namespace

void AddDebugLog(const AnsiString &text) {
  if (DebugLogOn())
    pub_DebugLog->Add(FormatDateTime("hh:mm:ss", Now()) + " " + text);
}

bool DebugLogOn() {
  // The pointer is empty before FormCreate and after FormDestroy has taken the log, so lines from
  // those times are dropped.
  return pub_DebugOn && pub_DebugLog;
}

TBaudRate BaudNameToBaudRate(const AnsiString &name) {
  // No item of the baud choice names a rate outside the table.
  return BaudRateByName(name).value_or(br9600);
}

AnsiString MainWindowCaption(const AnsiString &layoutCaption, const AnsiString &modeType, const AnsiString &version) {
  return layoutCaption + " (" + modeType + ") 模块设置工具 Ver" + version;
}

AnsiString LogFileName(std::time_t when) {
  return "Log" + FormatDateTime("yyyymmdd-hhnnss", when) + ".log";
}

struct TF_ZQ_16R::SendPlan {
  AnsiString frame;
  bool showFrame;
  AnsiString state;
  std::vector<TLabel *> labelsToReset;
  AnsiString debugText;
};

TF_ZQ_16R::TF_ZQ_16R() {
  // Handlers are registered by name, then the layout is loaded, then the members are bound by
  // name; a new control used here needs its Bind line as well as its member.
  Handler("btn_OpenPortClick", &TF_ZQ_16R::btn_OpenPortClick);
  Handler("M1Timer", &TF_ZQ_16R::M1Timer);
  Handler("btn2Click", &TF_ZQ_16R::btn2Click);
  Handler("cmPort1RxChar", &TF_ZQ_16R::cmPort1RxChar);
  Handler("lst1DblClick", &TF_ZQ_16R::lst1DblClick);
  Handler("btn3Click", &TF_ZQ_16R::btn3Click);
  Handler("cmPort1Ring", &TF_ZQ_16R::cmPort1Ring);
  Handler("cmPort1AfterClose", &TF_ZQ_16R::cmPort1AfterClose);
  Handler("FormClose", &TF_ZQ_16R::FormClose);
  Handler("FormCreate", &TF_ZQ_16R::FormCreate);
  Handler("FormDestroy", &TF_ZQ_16R::FormDestroy);
  Handler("btn5Click", &TF_ZQ_16R::btn5Click);
  Handler("cmPort1Error", &TF_ZQ_16R::cmPort1Error);
  Handler("eCmd_1DblClick", &TF_ZQ_16R::eCmd_1DblClick);
  Handler("lb_QuestClick", &TF_ZQ_16R::lb_QuestClick);
  Handler("eCmd_2DblClick", &TF_ZQ_16R::eCmd_2DblClick);
  Handler("btn4Click", &TF_ZQ_16R::btn4Click);
  Handler("btn6Click", &TF_ZQ_16R::btn6Click);
  Handler("btn_SandClick", &TF_ZQ_16R::btn_SandClick);
  Handler("btn7Click", &TF_ZQ_16R::btn7Click);
  Handler("lb_httpToSiteClick", &TF_ZQ_16R::lb_httpToSiteClick);
  Handler("img3Click", &TF_ZQ_16R::img3Click);
  Handler("edt_NodeIDExit", &TF_ZQ_16R::edt_NodeIDExit);
  Handler("edt_NetIDClick", &TF_ZQ_16R::edt_NetIDClick);
  Handler("edt_XDExit", &TF_ZQ_16R::edt_XDExit);
  Handler("FormKeyPress", &TF_ZQ_16R::FormKeyPress);
  Handler("edt_UserDefExit", &TF_ZQ_16R::edt_UserDefExit);
  Handler("FormShow", &TF_ZQ_16R::FormShow);
  Handler("chk_AutoClick", &TF_ZQ_16R::chk_AutoClick);
  LoadLayout("Unit1.layout");

  Bind(cmPort1, "cmPort1");
  Bind(btn_OpenPort, "btn_OpenPort");
  Bind(M1, "M1");
  Bind(LB_1, "LB_1");
  Bind(mmo1, "mmo1");
  Bind(btn2, "btn2");
  Bind(lst1, "lst1");
  Bind(btn3, "btn3");
  Bind(btn5, "btn5");
  Bind(stat1, "stat1");
  Bind(rg_Port, "rg_Port");
  Bind(grp_tab01_Port, "grp_tab01_Port");
  Bind(grp_Read, "grp_Read");
  Bind(grp_Setup, "grp_Setup");
  Bind(grp_MMO, "grp_MMO");
  Bind(lb_A, "lb_A");
  Bind(lb_B, "lb_B");
  Bind(lb_C, "lb_C");
  Bind(lb_D, "lb_D");
  Bind(lb_E, "lb_E");
  Bind(eCmd_1, "eCmd_1");
  Bind(lb_Quest, "lb_Quest");
  Bind(lb_7, "lb_7");
  Bind(lb_8, "lb_8");
  Bind(eCmd_2, "eCmd_2");
  Bind(btn_Sand, "btn_Sand");
  Bind(lb_9, "lb_9");
  Bind(lb_10, "lb_10");
  Bind(lb_11, "lb_11");
  Bind(lb_13, "lb_13");
  Bind(chk_PowerSave, "chk_PowerSave");
  Bind(cbb_Power, "cbb_Power");
  Bind(cbb_BaudRate, "cbb_BaudRate");
  Bind(lb_12, "lb_12");
  Bind(lb_14, "lb_14");
  Bind(lb_15, "lb_15");
  Bind(lb_16, "lb_16");
  Bind(btn4, "btn4");
  Bind(lb_F, "lb_F");
  Bind(img1, "img1");
  Bind(img_ZQ_16R, "img_ZQ_16R");
  Bind(edt_NodeID, "edt_NodeID");
  Bind(edt_NetID, "edt_NetID");
  Bind(btn6, "btn6");
  Bind(btn7, "btn7");
  Bind(rg_FlowMode, "rg_FlowMode");
  Bind(img3, "img3");
  Bind(lb_httpToSite, "lb_httpToSite");
  Bind(edt_XD, "edt_XD");
  Bind(SM_1, "SM_1");
  Bind(edt_UserDef, "edt_UserDef");
  Bind(img_Velkan, "img_Velkan");
  Bind(SM_ModeType, "SM_ModeType");
  Bind(chk_Auto, "chk_Auto");
}

// ---- Start-up and shutdown ----

void TF_ZQ_16R::FormCreate(TObject *) {
  // The log exists before the settings are read, but DebugLogOn stays false until
  // ReadConfiguration sets pub_DebugOn. The start line is therefore added after that call; earlier
  // it would be lost.
  pub_DebugLog = std::make_unique<TDebugLog>();
  Application->SetOnUnshownException(logUnshownError);
  pub_ModeType = "ZQ_16R";
  SetCaption(MainWindowCaption(Caption(), pub_ModeType, GetExeFileVersion()));
  pub_RecBuffer.clear();
  pub_RecPrevious.clear();
  pub_AppPath = ProgramDirectory();
  ReadConfiguration();
  AddDebugLog("★-----------------系统启动.");
  mmo1->Lines()->Clear();
  pub_PowerNames5 = {"6dbm", "3dbm", "1dbm", "-2dbm", "-8dbm"};
  pub_PowerNames15 = {"12dbm", "10dbm",  "9dbm",   "8dbm",   "6dbm",   "3dbm",   "0dbm",  "-2dbm",
                      "-5dbm", "-10dbm", "-15dbm", "-20dbm", "-25dbm", "-30dbm", "-35dbm"};
  pub_BaudNames = {"600bps", "1200bps", "2400bps", "4800bps", "9600bps", "19200bps", "38400bps"};
}

void TF_ZQ_16R::ReadConfiguration() {
  TIniFile ini(pub_AppPath + ConfigFileName);
  // A directory that cannot be written is reported once; start-up goes on
  // with the values read, so the window opens and works.
  bool writeFailed = false;
  // Writes one entry unless an earlier write failed; the flag is set before the error is shown, so
  // a read-only directory gives one error box rather than up to three.
  auto writeBack = [&](const AnsiString &key, const AnsiString &value) {
    if (writeFailed)
      return;
    try {
      ini.WriteString(ConfigSection, key, value);
    } catch (const Exception &error) {
      writeFailed = true;
      Application->HandleException(error);
    }
  };

  AnsiString port = ini.ReadString(ConfigSection, "Port", "-");
  if (port.empty())
    port = "-";
  if (port == "-") {
    writeBack("Port", "-");
    btn_OpenPort->SetHint("自动搜索模式打开COM口");
  } else {
    btn_OpenPort->SetHint("配置指定方式打开COM口");
  }
  pub_CfgPort = port;

  AnsiString debug = UpperCase(ini.ReadString(ConfigSection, "Debug", "False"));
  if (debug != "TRUE")
    writeBack("Debug", "False");
  pub_DebugOn = debug == "TRUE";

  AnsiString hardwareMode = ini.ReadString(ConfigSection, "HardwareMode", "-");
  if (hardwareMode != "1")
    writeBack("HardwareMode", "0");
  // Keeps the text as read, not the 0 written back: a missing entry stays "-", which the open
  // button later reads as -1.
  pub_HardwareMode = hardwareMode;
  if (hardwareMode == "1")
    rg_FlowMode->SetItemIndex(1);
}

void TF_ZQ_16R::FormClose(TObject *, TCloseAction &) {
  Application->SetOnException(popAppException);
  try {
    cmPort1->SetConnected(false);
  } catch (...) {
    // Nothing may stop the window from closing.
  }
}

void TF_ZQ_16R::popAppException(TObject *, const Exception &) {
  ShowMessageBox({"系统硬件错误，关闭退出", "错误", TMsgIcon::None});
}

void TF_ZQ_16R::FormDestroy(TObject *) {
  AddDebugLog("★系统关闭.");
  AnsiString path = pub_AppPath + LogFileName(Now());
  // Moving the log out empties pub_DebugLog, so the closing line has to be added before this; the
  // local frees the log even when saving throws.
  std::unique_ptr<TDebugLog> log = std::move(pub_DebugLog); // released on every path
  if (pub_DebugOn)
    log->SaveToFile(path);
}

// ---- Port discovery and opening ----

void TF_ZQ_16R::btn_OpenPortClick(TObject *) {
  btn_OpenPort->SetHint("-");
  SetStatus(".");
  TBaudRate baud = BaudNameToBaudRate("br" + rg_Port->SelectedText());
  cmPort1->SetFlowControl(rg_FlowMode->ItemIndex() == 0 ? fcNone : fcHardware);

  // Three ways to a port: the one named in the configuration, else the one selected in the list,
  // else a search. An error in the first two becomes a status text, and the code goes on to save
  // the flow mode.
  if (pub_CfgPort != "-") {
    try {
      cmPort1->SetConnected(false);
      cmPort1->SetPort(pub_CfgPort);
      cmPort1->SetBaudRate(baud);
      cmPort1->Open();
      SetStatus("配置文件中保存的端口" + pub_CfgPort + "已经成功打开");
      stat1->Panel(1)->SetText(pub_CfgPort);
      AddDebugLog("配置文件中保存的端口打开成功" + cmPort1->Port());
    } catch (...) {
      SetStatus("配置文件中指定的端口" + cmPort1->Port() + "无法打开，请删除配置文件中端口设置重新打开");
      AddDebugLog("配置文件中保存的端口打开失败" + cmPort1->Port());
    }
  } else if (lst1->ItemIndex() != -1) {
    try {
      cmPort1->SetConnected(false);
      cmPort1->SetPort(lst1->SelectedText());
      cmPort1->SetBaudRate(baud);
      cmPort1->Open();
      SetStatus("选中的端口" + cmPort1->Port() + "已经成功打开");
      stat1->Panel(1)->SetText(cmPort1->Port());
      btn_OpenPort->SetFontBold(false);
      AddDebugLog("选中的端口打开成功" + cmPort1->Port());
    } catch (...) {
      SetStatus("选中的端口" + cmPort1->Port() + "无法打开，请重新选择");
      AddDebugLog("选中的端口打开失败" + cmPort1->Port());
    }
  } else {
    lst1->Items()->Clear();
    std::vector<AnsiString> found;
    // Tries com1 to com20 by opening and closing each. With several found, the list is filled and
    // the user selects one; the next click then takes the selected-port branch above. With one
    // found, it is opened at once.
    for (int n = 1; n <= 20; ++n) {
      try {
        cmPort1->SetPort("com" + IntToStr(n));
        cmPort1->Open();
        cmPort1->SetBaudRate(baud);
        if (cmPort1->Connected()) {
          found.push_back("COM" + IntToStr(n));
          cmPort1->Close();
          AddDebugLog("端口测试打开成功com" + IntToStr(n));
        }
      } catch (...) {
        // A number without a usable port is simply not listed.
      }
    }
    if (found.empty()) {
      SetStatus("当前机器无端口可用.");
    } else if (found.size() > 1) {
      SetStatus("当前机器上有多个可用的COM口，请选择需要打开的端口后重新【打开端口】");
      btn_OpenPort->SetHint("已找到多个COM口，请先进行COM口选择然后再次【打开端口】");
      btn_OpenPort->SetFontBold(true);
      for (const AnsiString &name : found)
        lst1->Items()->Add(name);
    } else {
      const AnsiString &name = found.front();
      lst1->Items()->Add(name);
      cmPort1->SetConnected(false);
      cmPort1->SetPort(name);
      cmPort1->SetBaudRate(baud);
      cmPort1->Open(); // unguarded: its error goes to the error report
      SetStatus("当前机器只有一个端口" + name + "可用，已经成功打开端口");
      stat1->Panel(1)->SetText(name);
      AddDebugLog("只有一个端口，打开成功" + cmPort1->Port());
    }
  }

  int flowMode = rg_FlowMode->ItemIndex();
  // A text that is no number gives -1, which differs from mode 0 and 1 alike, so the entry is then
  // written.
  if (StrToIntDef(pub_HardwareMode, -1) != flowMode) {
    TIniFile ini(pub_AppPath + ConfigFileName);
    ini.WriteInteger(ConfigSection, "HardwareMode", flowMode);
  }

  if (cmPort1->Connected())
    EnableRequestControls();
}

void TF_ZQ_16R::EnableRequestControls() {
  for (TControl *control : std::initializer_list<TControl *>{btn_Sand, btn2, btn3, btn4, btn5, btn6, btn7, chk_Auto})
    control->SetEnabled(true);
}

void TF_ZQ_16R::lst1DblClick(TObject *) {
  cmPort1->Close();
  AnsiString name = lst1->SelectedText();
  cmPort1->SetPort(name);
  cmPort1->Open();
}

void TF_ZQ_16R::cmPort1AfterClose(TObject *) {}

// ---- Requests and sending ----

void TF_ZQ_16R::Send(const SendPlan &plan) {
  // The write comes first: if it throws, no traffic line appears and the earlier request's state
  // and time stay as they were.
  cmPort1->Write(FrameTextToBytes(plan.frame));
  if (plan.showFrame)
    eCmd_1->SetText(plan.frame);
  eCmd_2->SetText("");
  AddTrafficLine(timeOfDay() + " Send:" + plan.frame);
  pub_CmdState = plan.state;
  pub_CmdTick = GetTickCount64();
  for (TLabel *label : plan.labelsToReset)
    ResetValueLabel(label);
  AddDebugLog(plan.debugText + plan.frame);
}

void TF_ZQ_16R::btn2Click(TObject *) {
  Send({QueryFrameText, true, "QueryBegin", {lb_A, lb_B, lb_C, lb_D, lb_E}, "★查询当前设置"});
}

void TF_ZQ_16R::btn3Click(TObject *) {
  Send({VersionFrameText, true, "VerBegin", {lb_F}, "★读取版本"});
}

void TF_ZQ_16R::btn6Click(TObject *) {
  Send({FactoryFrameText, true, "DefultBegin", {lb_A, lb_B, lb_C, lb_D, lb_E, lb_F}, "★恢复出厂设置"});
}

void TF_ZQ_16R::btn_SandClick(TObject *) {
  Send({eCmd_1->Text(), false, "SendCmdBegin", {}, "★手动发送命令："});
}

void TF_ZQ_16R::chk_AutoClick(TObject *) {
  if (chk_Auto->Checked()) {
    pub_AutoSendTick = GetTickCount64();
    btn_Sand->SetEnabled(false);
  } else {
    btn_Sand->SetEnabled(true);
  }
}

void TF_ZQ_16R::ResetValueLabel(TLabel *label) {
  // The hint holds a label's fixed text; a caption is that text alone or with a value after it, so
  // changing a hint in the layout changes what is shown.
  label->SetCaption(label->Hint());
}

void TF_ZQ_16R::ShowValue(TLabel *label, const AnsiString &value) {
  label->SetCaption(label->Hint() + value);
}

void TF_ZQ_16R::SetStatus(const AnsiString &text) {
  stat1->Panel(StatusPanel)->SetText(text);
}

AnsiString TF_ZQ_16R::Status() const {
  return stat1->Panel(StatusPanel)->Text();
}

void TF_ZQ_16R::AddTrafficLine(const AnsiString &line) {
  mmo1->Lines()->Add(line);
}

// ---- Reply framing and the request engine ----

void TF_ZQ_16R::cmPort1RxChar(TObject *, int count) {
  // A 32-bit total that wraps round past 2^31 - 1, as two's complement does.
  pub_RecCount = static_cast<int32_t>(static_cast<uint32_t>(pub_RecCount) + static_cast<uint32_t>(count));
  const bool logging = DebugLogOn();
  if (logging)
    AddDebugLog("接收到数据量达到：(" + IntToStr(pub_RecCount) + ")个");
  for (int i = 0; i < count; ++i) {
    AnsiString byteText = BytesToHexText(cmPort1->Read(1));
    pub_RecBuffer += byteText;
    // Built only for the log: it copies the whole pending text for every byte.
    if (logging)
      AddDebugLog("    收到" + byteText + ",形成接收命令行:" + pub_RecBuffer);
    // Three characters stand for one byte, hence the factor; the test sits inside the loop, so one
    // large receive can be split into several lines.
    if (pub_RecBuffer.size() >= MaxPendingReplyBytes * 3) {
      // A module that never pauses: hand the text on now; it is shown, not decoded.
      AddTrafficLine(timeOfDay() + "█Rec:" + pub_RecBuffer);
      eCmd_2->SetText(pub_RecBuffer);
      pub_RecBuffer.clear();
      pub_RecPrevious.clear();
      // The next tick finds nothing changed, so a reply completed before
      // would still stand and answer a request sent since.
      pub_RecSuccess.clear();
    }
  }
  stat1->Panel(4)->SetText(IntToStr(pub_RecCount));
}

void TF_ZQ_16R::cmPort1Error(TObject *, unsigned) {
  AddTrafficLine("Error:" + DateTimeToStr(Now()));
}

void TF_ZQ_16R::cmPort1Ring(TObject *) {
  AddTrafficLine("Ring");
}

void TF_ZQ_16R::M1Timer(TObject *) {
  if (lb_Quest->Visible()) {
    int left = lb_Quest->Left();
    if (left == 192 || left == 194)
      lb_Quest->SetLeft(left + 2);
    else if (left == 196)
      lb_Quest->SetLeft(192);
  }

  AnsiString status = Status();
  // A new text starts at 1 and a standing one gains 1 a tick, so it is cleared on the twentieth
  // tick after the one that first saw it, when the count reaches 21. An empty text is not counted.
  if (status != pub_LastStatus) {
    pub_LastStatus = status;
    pub_StatusTicks = 1;
  } else {
    if (!status.empty())
      ++pub_StatusTicks;
    if (pub_StatusTicks > 20) {
      pub_StatusTicks = 1;
      SetStatus("");
    }
  }

  LB_1->SetCaption(cmPort1->Connected() ? cmPort1->Port() + " 已经打开" : AnsiString("端口未打开"));

  // A pause of one tick marks the end of a reply. "AA " seen at one tick and "AA 5C " at the next
  // is still growing; if the third tick finds "AA 5C " again, it is complete. If nothing new
  // comes, the tick after that finds the buffer emptied, which differs from pub_RecPrevious, and
  // so clears pub_RecSuccess: the reply was on offer for one tick.
  if (pub_RecBuffer != pub_RecPrevious) {
    pub_RecPrevious = pub_RecBuffer;
    pub_RecSuccess.clear();
    AddDebugLog("pub_RecSuccess置空");
  } else if (!pub_RecBuffer.empty()) {
    CompleteReply();
  }

  // Runs after CompleteReply so that a reply is decoded in the tick that completed it; the next
  // tick would clear it first.
  AdvanceRequest();

  // An automatic send waits until no request is open, the question mark of a timeout is gone and
  // more than 1000 ms have passed since the last one.
  if (pub_CmdState.empty() && !lb_Quest->Visible() && chk_Auto->Checked() &&
      GetTickCount64() - pub_AutoSendTick > AutoSendIntervalMs) {
    pub_AutoSendTick = GetTickCount64();
    btn_Sand->Click();
  }
}

void TF_ZQ_16R::CompleteReply() {
  AddTrafficLine(timeOfDay() + "█Rec:" + pub_RecBuffer);
  eCmd_2->SetText(pub_RecBuffer);
  pub_RecSuccess = pub_RecBuffer;
  pub_RecBuffer.clear();
  AddDebugLog("pub_RecSuccess获值" + pub_RecSuccess);
}

void TF_ZQ_16R::AdvanceRequest() {
  // The limit is exclusive: at 500 ms the request still waits. A version or query reply completed
  // in the very tick that times out is still decoded, as the reply test does not look at the state
  // again; its status then replaces the timeout message and the question mark is hidden.
  bool timedOut = GetTickCount64() - pub_CmdTick > ReplyTimeoutMs;
  if (pub_CmdState == "VerBegin") {
    if (timedOut)
      TimeOutRequest("版本读取失败，模块没有响应(点击红色问号查看硬件连接示意图)");
    if (!pub_RecSuccess.empty()) {
      pub_RecSuccess = RemoveBlanks(pub_RecSuccess);
      // DecodeVersion may raise EConvertError; the lines after it are then skipped, and a request
      // that has not just timed out goes on waiting for another reply or the timeout.
      ShowValue(lb_F, DecodeVersion(pub_RecSuccess));
      SetStatus("读取模块版本完成.");
      pub_RecSuccess.clear();
      pub_CmdState.clear();
      lb_Quest->SetVisible(false);
    }
  } else if (pub_CmdState == "QueryBegin") {
    if (timedOut)
      TimeOutRequest("查询失败，模块没有响应(点击红色问号查看硬件连接示意图)");
    if (!pub_RecSuccess.empty()) {
      pub_RecSuccess = RemoveBlanks(pub_RecSuccess);
      TSettingsTexts settings = DecodeSettings(pub_RecSuccess, pub_PowerNames15, pub_BaudNames);
      ShowValue(lb_A, settings.moduleId);
      ShowValue(lb_B, settings.networkId);
      ShowValue(lb_C, settings.power);
      ShowValue(lb_D, settings.baud);
      ShowValue(lb_E, settings.channel);
      SetStatus("查询完成.");
      pub_RecSuccess.clear();
      lb_Quest->SetVisible(false);
      pub_CmdState.clear();
    }
  } else if (pub_CmdState == "DefultBegin") {
    // These two requests await no answer: the first tick after the send ends them, and a reply is
    // shown in the traffic list without being decoded.
    EndUnansweredRequest("恢复出厂设置发出，请查看返回信息");
  } else if (pub_CmdState == "SendCmdBegin") {
    EndUnansweredRequest("自定义设置发出，请查看返回信息");
  }
}

void TF_ZQ_16R::TimeOutRequest(const AnsiString &message) {
  pub_CmdState.clear();
  SetStatus(message);
  ResetValueLabel(lb_F);
  lb_Quest->SetVisible(true);
}

void TF_ZQ_16R::EndUnansweredRequest(const AnsiString &message) {
  pub_CmdState.clear();
  SetStatus(message);
  // A reply completed in this tick is dropped here, so it cannot answer a later request.
  pub_RecSuccess.clear();
}

// ---- Model set-up and keys ----

void TF_ZQ_16R::FormShow(TObject *) {
  if (pub_ModeType == "-")
    F_ModeTypeSelect->ShowModal();
  if (pub_ModeType == "-")
    pub_ModeType = "ZQ_16R";
  if (pub_ModeType == "ZQ_16R") {
    img_ZQ_16R->SetVisible(true);
    lb_14->SetCaption("(16进制单字节0x00~0x80)");
  }
  if (pub_ModeType == "Velkan") {
    img_Velkan->SetVisible(true);
    lb_14->SetCaption("(16进制单字节0x00~0x64)");
    cbb_BaudRate->SetEnabled(false);
    cbb_BaudRate->SetHint("波特率9600bps不可调整");
    // btn4Click puts the index of the item into the frame, not its text, so the order of these
    // items matters; the numbers in front of them match that index.
    cbb_Power->Items()->Clear();
    for (const char *item : {"0: 6dBm(默认)", "1: 3dBm", "2: 1dBm", "3:-2dBm", "4:-8dBm"})
      cbb_Power->Items()->Add(item);
    cbb_Power->SetItemIndex(0);
  }
  SM_ModeType->SetCaption(pub_ModeType);
  SM_ModeType->SetHint("当前要设置的模块类型为：【" + pub_ModeType + "】");
}

void TF_ZQ_16R::FormKeyPress(TObject *, char &key) {
  if (key == 13)
    SelectNextControl();
}

// ---- Traffic list saving ----

void TF_ZQ_16R::btn5Click(TObject *) {
  AnsiString path = pub_AppPath + "DataSave.txt";
  mmo1->Lines()->SaveToFile(path);
  SetStatus("数据已经保存在：" + path);
}

void TF_ZQ_16R::eCmd_1DblClick(TObject *) {
  F_CMD_Memo->edt_CMD->SetText(eCmd_1->Text());
  F_CMD_Memo->ShowModal();
}

void TF_ZQ_16R::eCmd_2DblClick(TObject *) {
  F_CMD_Memo->edt_CMD->SetText(eCmd_2->Text());
  F_CMD_Memo->ShowModal();
}

void TF_ZQ_16R::lb_QuestClick(TObject *) {
  F_Help->ShowModal();
}

void TF_ZQ_16R::lb_httpToSiteClick(TObject *) {
  ShellOpen(AnsiString(ZORVIC_SITE_ADDRESS) + LinkQuery);
}

void TF_ZQ_16R::img3Click(TObject *) {
  ShellOpen(AnsiString(ZORVIC_SHOP_ADDRESS) + LinkQuery);
}

// ---- Set-frame builder and checksum tool ----

void TF_ZQ_16R::btn4Click(TObject *) {
  AddDebugLog("★准备生成命令字");
  auto twoDecimalDigits = [](int index) {
    // Adding 100 makes the last two digits zero-padded: 3 gives 103 and "03", 12 gives 112 and
    // "12". The digits enter the frame as a hex pair, so 12 goes out as byte 0x12, not 0x0C.
    AnsiString text = IntToStr(index + 100);
    return Copy(text, static_cast<int>(text.size()) - 1, 2);
  };
  AnsiString nodeId = edt_NodeID->Text();
  AnsiString netId = edt_NetID->Text();
  AnsiString userData = edt_UserDef->Text();
  // Eighteen byte texts in frame order. The last is empty until the sum over the other seventeen
  // is known; Copy counts from 1, so an ID "1234" is split into "12" and "34".
  pub_CmdBytes = {"AA",
                  chk_PowerSave->Checked() ? "5A" : "5E",
                  Copy(nodeId, 1, 2),
                  Copy(nodeId, 3, 2),
                  Copy(netId, 1, 2),
                  Copy(netId, 3, 2),
                  "00",
                  twoDecimalDigits(cbb_Power->ItemIndex()),
                  "00",
                  twoDecimalDigits(cbb_BaudRate->ItemIndex()),
                  "00",
                  edt_XD->Text(),
                  "00",
                  Copy(userData, 1, 2),
                  Copy(userData, 3, 2),
                  "12",
                  "00",
                  ""};
  int sum = 0;
  // The checksum is the low byte of the sum: AA and 5E alone give 170 + 94 = 264, which leaves 8
  // and the text "08". An empty field adds 0.
  for (size_t i = 0; i < 17; ++i)
    sum += HexToInt(pub_CmdBytes[i]);
  pub_CmdBytes[17] = ByteToHex(sum % 256);
  AnsiString frame = pub_CmdBytes[0];
  for (size_t i = 1; i < pub_CmdBytes.size(); ++i)
    frame += " " + pub_CmdBytes[i];
  eCmd_1->SetText(frame);
  eCmd_2->SetText("");
  AddDebugLog("★生成命令字：" + frame);
}

void TF_ZQ_16R::btn7Click(TObject *) {
  AnsiString text = eCmd_1->Text();
  // A full frame has 36 digits, so 34 of them, 17 pairs, are summed; below two digits the count is
  // 0 instead of a negative one.
  AnsiString digits = RemoveBlanks(text);
  // All pairs but the last, which is the checksum's place.
  int pairs = digits.size() >= 2 ? PairCount(static_cast<int>(digits.size()) - 2) : 0;
  int sum = 0;
  for (int i = 1; i <= pairs; ++i)
    sum += HexPairToByte(Copy(digits, 2 * i - 1, 2));
  int remainder = sum % 256;
  AddTrafficLine("总和" + IntToStr(sum));
  AddTrafficLine("余数" + IntToStr(remainder));
  eCmd_2->SetText("");
  AddTrafficLine("校验码:" + ByteToHex(remainder));
  SetStatus("校验码已经生成");
  // 53 characters is a full frame with its blanks: the first 51 are 17 pairs with a blank after
  // each, and the new checksum takes the last two places.
  if (text.size() == 53) {
    eCmd_1->SetText(Copy(text, 1, 51) + ByteToHex(remainder));
    SetStatus(Status() + ",已经替换入发出命令字.");
  }
  AddDebugLog("★生成校验码");
}

// ---- Settings field checks ----

void TF_ZQ_16R::CheckFourDigits(TEdit *field, const AnsiString &lengthMessage, const AnsiString &badMessage) {
  // Reports without changing the field. Both tests run, and the later message replaces the
  // earlier: "12G" ends with the one about illegal characters. Four hex digits give 0 to 65535, so
  // -1 cannot come from a good text.
  AnsiString text = field->Text();
  if (text.size() != 4)
    SetStatus(lengthMessage);
  if (HexToInt(text) == -1)
    SetStatus(badMessage);
}

void TF_ZQ_16R::edt_NodeIDExit(TObject *) {
  CheckFourDigits(edt_NodeID, "输入错误，【模块ID项】必须是四位的16进制", "输入错误，【模块ID项】包含非法字符");
}

void TF_ZQ_16R::edt_NetIDClick(TObject *) {
  CheckFourDigits(edt_NetID, "输入错误，【网络ID项】必须是四位的16进制", "输入错误，【网络ID项】包含非法字符");
}

void TF_ZQ_16R::edt_UserDefExit(TObject *) {
  CheckFourDigits(edt_UserDef, "输入错误，【自定义数据】必须是四位的16进制", "输入错误，【自定义数据】包含非法字符");
}

void TF_ZQ_16R::edt_XDExit(TObject *) {
  AnsiString text = edt_XD->Text();
  int value = HexToInt(text);
  if (text.size() != 2)
    SetStatus("输入错误，【通讯信道】必须是两位的16进制");
  if (value == -1)
    SetStatus("输入错误，【通讯信道】包含非法字符");
  // "7F" is 127 and passes for ZQ_16R; "65" is 101 and is reported for the other models. An
  // illegal character gives -1, below both limits, so its message stands.
  if (pub_ModeType == "ZQ_16R") {
    if (value > 127)
      SetStatus("输入错误，(ZQ_16R)模块【通讯信道】范围应该是0~127之间");
  } else if (value > 100) {
    SetStatus("输入错误，(Velkan)(VelkanL)模块【通讯信道】范围应该是0~100之间");
  }
}
