/*
 * Exercises the ways the main window gets a port: a name from ZorvicRF.ini, the entry selected in
 * the port list, or a search through the `ports` directory when there is neither. Tests write the
 * ini file and plug in simulators before StartTool, click the open button, and then read status
 * text, port label, enabled controls and port state from the global form. Later tests cover the
 * flow-control and baud choices that the click passes on, and the double click on the list, which
 * opens a port without the rest of that work.
 */
#include "IniFile.h"
#include "MainWindowFixture.h"
#include "ModuleSimulator.h"

namespace {

// Both lists follow the order in which EnabledControls walks the controls, because the tests
// compare the joined string as a whole.
const AnsiString AllRequestControls = "btn_Sand btn2 btn3 btn4 btn5 btn6 btn7 chk_Auto";
const AnsiString ControlsEnabledAtStart = "btn4 btn5 btn7";
const AnsiString SeveralPortsStatus = "当前机器上有多个可用的COM口，请选择需要打开的端口后重新【打开端口】";
const AnsiString SeveralPortsHint = "已找到多个COM口，请先进行COM口选择然后再次【打开端口】";

// The main window over a `ports` directory of its own, with modules plugged
// in as the tests need.
class PortOpeningTest : public MainWindowTest {
protected:
  // The directory starts empty, which the tool takes as a machine with no port.
  void SetUp() override {
    MainWindowTest::SetUp();
    std::filesystem::create_directory(dir + "/ports");
  }

  // Holds the simulator by unique_ptr so that the returned reference stays valid when later calls
  // make the vector grow.
  modsim::ModuleSimulator &PlugModule(int comNumber) {
    auto &module = modules.emplace_back(std::make_unique<modsim::ModuleSimulator>());
    module->Start();
    module->LinkAs(dir + "/ports/com" + std::to_string(comNumber));
    return *module;
  }

  void Configure(const std::string &keys) { WriteFile("ZorvicRF.ini", "[ROZAdado]\r\n" + keys); }
  // The default `missing` tells an absent key from a stored 0.
  AnsiString ConfiguredMode() const {
    return TIniFile(dir + "/ZorvicRF.ini").ReadString("ROZAdado", "HardwareMode", "missing");
  }

  static void ClickOpen() { F_ZQ_16R->btn_OpenPort->Click(); }
  // The handler can raise, and the test without a selection expects that error as a box, so the
  // call goes through Dispatch.
  static void DoubleClickList() {
    Dispatch([] { F_ZQ_16R->lst1->OnDblClick(F_ZQ_16R->lst1); });
  }
  static TComPort &Port() { return *F_ZQ_16R->cmPort1; }
  static AnsiString PortLabel() { return F_ZQ_16R->stat1->Panel(1)->Text(); }

  static std::vector<AnsiString> Listed() {
    std::vector<AnsiString> names;
    for (int i = 0; i < F_ZQ_16R->lst1->Items()->Count(); ++i)
      names.push_back(F_ZQ_16R->lst1->Items()->Get(i));
    return names;
  }

  // Names of the enabled request and frame controls.
  static AnsiString EnabledControls() {
    TF_ZQ_16R &f = *F_ZQ_16R;
    AnsiString names;
    for (TControl *control :
         std::initializer_list<TControl *>{f.btn_Sand, f.btn2, f.btn3, f.btn4, f.btn5, f.btn6, f.btn7, f.chk_Auto})
      if (control->Enabled())
        names += (names.empty() ? "" : " ") + control->Name();
    return names;
  }

  // The debug log's texts without their "hh:mm:ss " stamps.
  static std::vector<AnsiString> DebugTexts() {
    std::vector<AnsiString> texts;
    for (int i = 0; i < pub_DebugLog->Count(); ++i)
      texts.push_back(pub_DebugLog->Get(i).substr(9));
    return texts;
  }

  std::vector<std::unique_ptr<modsim::ModuleSimulator>> modules;
};

TEST_F(PortOpeningTest, SearchWithoutAnyPortOpensNothing) {
  StartTool();
  ClickOpen();
  EXPECT_EQ(Status(), "当前机器无端口可用.");
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(F_ZQ_16R->btn_OpenPort->Hint(), "-");
  EXPECT_FALSE(Port().Connected());
  EXPECT_EQ(EnabledControls(), ControlsEnabledAtStart);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(PortOpeningTest, SearchFindingOnePortOpensItAndSearchesAgainAtTheNextClick) {
  // A port of - counts as none configured, so the click searches.
  Configure("Port=-\r\nDebug=TRUE\r\n");
  PlugModule(3);
  StartTool();
  // The port from the first click is still open when the second search begins, and the trial must
  // succeed again.
  for (int click = 1; click <= 2; ++click) {
    SCOPED_TRACE(click);
    ClickOpen();
    EXPECT_EQ(Listed(), std::vector<AnsiString>{"COM3"});
    EXPECT_EQ(F_ZQ_16R->lst1->ItemIndex(), -1);
    EXPECT_TRUE(Port().Connected());
    EXPECT_EQ(Port().Port(), "COM3");
    EXPECT_EQ(PortLabel(), "COM3");
    EXPECT_EQ(Status(), "当前机器只有一个端口COM3可用，已经成功打开端口");
    EXPECT_EQ(EnabledControls(), AllRequestControls);
  }
  // A click leaves two entries: the search opens the port as a trial, logged as com3, then the
  // real opening is logged under the listed name COM3.
  EXPECT_EQ(DebugTexts(), (std::vector<AnsiString>{"★-----------------系统启动.", "端口测试打开成功com3",
                                                   "只有一个端口，打开成功COM3", "端口测试打开成功com3",
                                                   "只有一个端口，打开成功COM3"}));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(PortOpeningTest, SingleFoundPortThatFailsToOpenEndsTheClickAtTheErrorReport) {
  modsim::ModuleSimulator &module = PlugModule(3);
  StartTool();
  // The module goes away right after the search's trial has closed its port.
  Port().OnAfterClose = [&](TObject *) { module.Stop(); };
  Unwritten("ZorvicRF.ini");
  ClickOpen();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Zorvic无线");
  EXPECT_EQ(Listed(), std::vector<AnsiString>{"COM3"});
  EXPECT_EQ(F_ZQ_16R->lst1->ItemIndex(), -1);
  EXPECT_EQ(Status(), ".");
  EXPECT_EQ(PortLabel(), "");
  EXPECT_FALSE(Port().Connected());
  EXPECT_FALSE(Written("ZorvicRF.ini")) << "no write-back, though no mode key was read";
  EXPECT_EQ(EnabledControls(), ControlsEnabledAtStart);
}

TEST_F(PortOpeningTest, SeveralPortsAreListedAndTheSelectedOneIsOpened) {
  // Plugged in as 5, then 2, to show that the list does not follow the order of plugging.
  PlugModule(5);
  modsim::ModuleSimulator &com2 = PlugModule(2);
  StartTool();
  ClickOpen();
  EXPECT_EQ(Listed(), (std::vector<AnsiString>{"COM2", "COM5"}));
  EXPECT_EQ(F_ZQ_16R->lst1->ItemIndex(), -1);
  EXPECT_EQ(Status(), SeveralPortsStatus);
  EXPECT_EQ(F_ZQ_16R->btn_OpenPort->Hint(), SeveralPortsHint);
  EXPECT_TRUE(F_ZQ_16R->btn_OpenPort->Font().bold);
  EXPECT_FALSE(Port().Connected());
  EXPECT_EQ(EnabledControls(), ControlsEnabledAtStart);

  com2.Stop();
  // A selected entry is opened directly. COM2 is gone by now, and the unchanged list at the end
  // shows that no new search ran.
  F_ZQ_16R->lst1->SetItemIndex(0);
  ClickOpen();
  EXPECT_EQ(Status(), "选中的端口COM2无法打开，请重新选择");
  EXPECT_TRUE(F_ZQ_16R->btn_OpenPort->Font().bold);
  EXPECT_FALSE(Port().Connected());

  F_ZQ_16R->lst1->SetItemIndex(1);
  ClickOpen();
  EXPECT_EQ(Status(), "选中的端口COM5已经成功打开");
  EXPECT_EQ(PortLabel(), "COM5");
  EXPECT_EQ(F_ZQ_16R->btn_OpenPort->Hint(), "-");
  EXPECT_FALSE(F_ZQ_16R->btn_OpenPort->Font().bold);
  EXPECT_TRUE(Port().Connected());
  EXPECT_EQ(Listed(), (std::vector<AnsiString>{"COM2", "COM5"}));
  EXPECT_EQ(EnabledControls(), AllRequestControls);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(PortOpeningTest, ConfiguredPortIsOpenedWithoutSearchAndItsLossKeepsTheControls) {
  Configure("Port=com3\r\n");
  modsim::ModuleSimulator &module = PlugModule(3);
  PlugModule(5);
  StartTool();
  F_ZQ_16R->lst1->Items()->Add("COM5");
  // The configured name wins over the list: com3 opens although COM5 is selected.
  F_ZQ_16R->lst1->SetItemIndex(0);
  ClickOpen();
  EXPECT_EQ(Status(), "配置文件中保存的端口com3已经成功打开");
  EXPECT_EQ(PortLabel(), "com3");
  EXPECT_EQ(Port().Port(), "com3");
  EXPECT_TRUE(Port().Connected());
  EXPECT_EQ(Listed(), std::vector<AnsiString>{"COM5"}) << "no search";
  EXPECT_EQ(EnabledControls(), AllRequestControls);

  module.Stop();
  // The loss is noticed while events are pumped, so the test waits before it clicks again. The
  // failed click then leaves label and controls as the last success set them.
  ASSERT_TRUE(PumpUntil([] { return !Port().Connected(); })) << "the lost port closes";
  ClickOpen();
  EXPECT_EQ(Status(), "配置文件中指定的端口com3无法打开，请删除配置文件中端口设置重新打开");
  EXPECT_FALSE(Port().Connected());
  EXPECT_EQ(PortLabel(), "com3");
  EXPECT_EQ(EnabledControls(), AllRequestControls);
  for (const auto &box : boxes)
    ADD_FAILURE() << box.caption << ": " << box.text;
}

// Port names that open nothing; "DIR" stands for the program directory.
class UnopenableConfiguredPortTest : public PortOpeningTest, public testing::WithParamInterface<const char *> {
protected:
  // Parameters are fixed before the test directory is known, so DIR is replaced here: DIR/ports
  // becomes dir plus /ports.
  std::string PortName() const {
    std::string name = GetParam();
    return name.starts_with("DIR") ? dir + name.substr(3) : name;
  }
};

TEST_P(UnopenableConfiguredPortTest, FailsAtEveryClickAndLeavesFilesAlone) {
  // A port that a search would find is present, so the empty list proves that the failure does not
  // fall back to searching.
  PlugModule(3);
  WriteFile("plain.txt", "not a port\r\n");
  Configure("Port=" + PortName() + "\r\n");
  StartTool();
  for (int click = 1; click <= 2; ++click) {
    SCOPED_TRACE(click);
    ClickOpen();
    EXPECT_EQ(Status(), "配置文件中指定的端口" + PortName() + "无法打开，请删除配置文件中端口设置重新打开");
    EXPECT_FALSE(Port().Connected());
    EXPECT_EQ(PortLabel(), "");
    EXPECT_TRUE(Listed().empty()) << "no search";
    EXPECT_EQ(EnabledControls(), ControlsEnabledAtStart);
  }
  EXPECT_EQ(ReadFile("plain.txt"), "not a port\r\n");
  EXPECT_TRUE(boxes.empty());
}

// In order: a port not plugged in, a regular file, a directory, a device that is no terminal, and
// a path that does not exist.
INSTANTIATE_TEST_SUITE_P(Names, UnopenableConfiguredPortTest,
                         testing::Values("com9", "DIR/plain.txt", "DIR/ports", "/dev/null", "DIR/missing"));

TEST_F(PortOpeningTest, ModeChoiceSetsTheFlowControlAndIsWrittenWhileItDiffersFromTheFile) {
  Configure("Port=com3\r\nHardwareMode=0\r\n");
  PlugModule(3);
  StartTool();
  Unwritten("ZorvicRF.ini");
  ClickOpen();
  EXPECT_FALSE(Written("ZorvicRF.ini")) << "mode A matches the file";
  // Bound by reference, so the checks after later clicks see the port's current settings.
  const TComFlowControl &flow = Port().FlowControl();
  EXPECT_EQ(flow.ControlRTS, rtsDisable);
  EXPECT_FALSE(flow.OutCTSFlow);

  F_ZQ_16R->rg_FlowMode->SetItemIndex(1);
  // The first click already stores 1, yet the second writes again, so the comparison does not use
  // the file's present content.
  for (int click = 1; click <= 2; ++click) {
    SCOPED_TRACE(click);
    Unwritten("ZorvicRF.ini");
    ClickOpen();
    EXPECT_TRUE(Written("ZorvicRF.ini")) << "written again";
    EXPECT_EQ(ConfiguredMode(), "1");
    EXPECT_EQ(flow.ControlRTS, rtsHandshake);
    EXPECT_TRUE(flow.OutCTSFlow);
    EXPECT_TRUE(Port().Connected());
  }
  EXPECT_EQ(flow.ControlDTR, dtrDisable);
  EXPECT_FALSE(flow.XonXoffIn || flow.XonXoffOut || flow.OutDSRFlow);
}

TEST_F(PortOpeningTest, WithoutAModeKeyEveryClickWritesTheChoice) {
  StartTool();
  // The repeated 0 shows that an unchanged choice is still written. No port is plugged in, so the
  // write does not depend on an opened port.
  for (int mode : {0, 0, 1}) {
    SCOPED_TRACE(mode);
    F_ZQ_16R->rg_FlowMode->SetItemIndex(mode);
    Unwritten("ZorvicRF.ini");
    ClickOpen();
    EXPECT_TRUE(Written("ZorvicRF.ini"));
    EXPECT_EQ(ConfiguredMode(), IntToStr(mode));
  }
}

TEST_F(PortOpeningTest, EveryBaudChoiceReachesThePort) {
  Configure("Port=com3\r\n");
  PlugModule(3);
  StartTool();
  const TBaudRate expected[] = {br600, br1200, br2400, br4800, br9600, br19200, br38400};
  TRadioGroup &bauds = *F_ZQ_16R->rg_Port;
  ASSERT_EQ(bauds.Items()->Count(), 7);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(bauds.Items()->Get(i));
    bauds.SetItemIndex(i);
    ClickOpen();
    EXPECT_TRUE(Port().Connected());
    EXPECT_EQ(Port().BaudRate(), expected[i]);
  }
}

TEST(BaudNameToBaudRate, MapsEveryRateName) {
  const char *names[] = {"br110",   "br300",   "br600",   "br1200",  "br2400",   "br4800",   "br9600",  "br14400",
                         "br19200", "br38400", "br56000", "br57600", "br115200", "br128000", "br256000"};
  // Needs the names in the order of the TBaudRate enumerators, which must run without gaps from
  // br110: br9600 is at 6, so it equals br110 + 6.
  for (int i = 0; i < 15; ++i)
    EXPECT_EQ(BaudNameToBaudRate(names[i]), static_cast<TBaudRate>(br110 + i)) << names[i];
}

TEST_F(PortOpeningTest, DoubleClickWithoutASelectionClosesThePortAndReportsTheIndex) {
  PlugModule(3);
  StartTool();
  ClickOpen();
  ASSERT_TRUE(Port().Connected());
  // The search left the list without a selection (-1). The port is closed before the list is
  // indexed, so the error leaves it closed, while label and controls stay as the opening set them.
  DoubleClickList();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Zorvic无线");
  EXPECT_EQ(boxes[0].text, "List index out of bounds (-1)");
  EXPECT_FALSE(Port().Connected());
  EXPECT_EQ(PortLabel(), "COM3");
  EXPECT_EQ(EnabledControls(), AllRequestControls);
}

TEST_F(PortOpeningTest, DoubleClickOnAnEntryOnlyOpensIt) {
  PlugModule(2);
  PlugModule(5);
  StartTool();
  // The search click hands this rate to the port, and the double click later opens COM2 with it.
  F_ZQ_16R->rg_Port->SetItemIndex(6);
  ClickOpen();
  F_ZQ_16R->lst1->SetItemIndex(0);
  DoubleClickList();
  EXPECT_TRUE(Port().Connected());
  EXPECT_EQ(Port().Port(), "COM2");
  EXPECT_EQ(Port().BaudRate(), br38400) << "the rate of the search";
  EXPECT_EQ(Status(), SeveralPortsStatus);
  EXPECT_EQ(PortLabel(), "");
  EXPECT_EQ(F_ZQ_16R->btn_OpenPort->Hint(), SeveralPortsHint);
  EXPECT_TRUE(F_ZQ_16R->btn_OpenPort->Font().bold);
  EXPECT_EQ(EnabledControls(), ControlsEnabledAtStart);
  EXPECT_TRUE(boxes.empty());
}

} // namespace
