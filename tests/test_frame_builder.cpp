/*
 * Tests the main window's work on command frames: building a set frame from the fields, computing
 * checksums, checking fields as the user leaves them, and preparing the controls for the chosen
 * model at showing. Input goes in through the controls, and results are read from the command
 * boxes eCmd_1 and eCmd_2, the traffic lines and the status panel. The fixture starts the tool
 * before each test. pub_ModeType must be set before the window is shown or a channel is checked,
 * since both depend on it.
 */
#include "FrameText.h"
#include "MainWindowFixture.h"
#include "WhileModal.h"

namespace {

class FrameBuilderTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    StartTool();
  }
  // Reads the global pointer at each call, so it reaches the new window after Restart.
  TF_ZQ_16R &w() const { return *F_ZQ_16R; }
  std::vector<AnsiString> LastTrafficLines(size_t count) const {
    std::vector<AnsiString> lines = TrafficLines();
    // Limited to the number of lines present, so that the start iterator does not fall before the
    // beginning.
    return {lines.end() - static_cast<long>(std::min(count, lines.size())), lines.end()};
  }
  // Tests put a known text here first, so that an untouched status can be told from a rewritten
  // one.
  void SetStatus(const AnsiString &text) { w().stat1->Panel(5)->SetText(text); }
  // A fresh start, for cases that begin from the layout's defaults.
  void Restart() {
    // Releasing the old application first matters: assigning directly would build the new one
    // while the old still existed.
    app.reset();
    ResetSharedState();
    app = std::make_unique<TApplication>();
    StartTool();
  }
};

// ---- Set-frame builder ----

struct BuildCase {
  const char *name;
  std::function<void(TF_ZQ_16R &)> change; // from the layout's defaults
  AnsiString frame;
};

// The last byte is the low byte of the sum of the others. The defaults give AA + 5A + 04 + 60 + 12
// = 17A, so 7A. Power 12 is written as the decimal digits "12" but summed as hex 12, giving 8C.
// Short fields are cut into pairs from the left, so user data "ABC" becomes AB and C, which add B7
// and give 31. The non-hex element G0 lowers 7A to 79.
TEST_F(FrameBuilderTest, BuildsTheSetFrameFromTheFieldsAsTheyStand) {
  const BuildCase cases[] = {
      {"defaults", [](TF_ZQ_16R &) {}, "AA 5A 00 00 00 00 00 00 00 04 00 60 00 00 00 12 00 7A"},
      {"power 12", [](TF_ZQ_16R &f) { f.cbb_Power->SetItemIndex(12); },
       "AA 5A 00 00 00 00 00 12 00 04 00 60 00 00 00 12 00 8C"},
      {"power 14, baud 6",
       [](TF_ZQ_16R &f) {
         f.cbb_Power->SetItemIndex(14);
         f.cbb_BaudRate->SetItemIndex(6);
       },
       "AA 5A 00 00 00 00 00 14 00 06 00 60 00 00 00 12 00 90"},
      {"kept until power-off", [](TF_ZQ_16R &f) { f.chk_PowerSave->SetChecked(false); },
       "AA 5E 00 00 00 00 00 00 00 04 00 60 00 00 00 12 00 7E"},
      {"all fields",
       [](TF_ZQ_16R &f) {
         f.edt_NodeID->SetText("1A2B");
         f.edt_NetID->SetText("3C4D");
         f.edt_XD->SetText("7F");
         f.edt_UserDef->SetText("5E6F");
       },
       "AA 5A 1A 2B 3C 4D 00 00 00 04 00 7F 00 5E 6F 12 00 34"},
      // Short fields stay short and an empty element leaves two blanks.
      {"module ID of two characters", [](TF_ZQ_16R &f) { f.edt_NodeID->SetText("12"); },
       "AA 5A 12  00 00 00 00 00 04 00 60 00 00 00 12 00 8C"},
      {"channel of one character", [](TF_ZQ_16R &f) { f.edt_XD->SetText("5"); },
       "AA 5A 00 00 00 00 00 00 00 04 00 5 00 00 00 12 00 1F"},
      {"user data of three characters", [](TF_ZQ_16R &f) { f.edt_UserDef->SetText("ABC"); },
       "AA 5A 00 00 00 00 00 00 00 04 00 60 00 AB C 12 00 31"},
      {"empty network ID", [](TF_ZQ_16R &f) { f.edt_NetID->SetText(""); },
       "AA 5A 00 00   00 00 00 04 00 60 00 00 00 12 00 7A"},
      // An element with a non-hex character adds -1 to the sum.
      {"module ID G000", [](TF_ZQ_16R &f) { f.edt_NodeID->SetText("G000"); },
       "AA 5A G0 00 00 00 00 00 00 04 00 60 00 00 00 12 00 79"},
  };
  for (const BuildCase &c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    c.change(w());
    // A leftover reply, which the build has to clear along with writing the new frame.
    w().eCmd_2->SetText("AA 5B");
    w().btn4->Click();
    EXPECT_EQ(w().eCmd_1->Text(), c.frame);
    EXPECT_EQ(w().eCmd_2->Text(), "");
  }
  EXPECT_TRUE(TrafficLines().empty()) << "the builder adds no traffic line";
  EXPECT_EQ(Status(), "");
}

// The second ID is shorter on purpose. Its second byte must become empty, not keep "34" from the
// first click, because the frame is assembled from pub_CmdBytes.
TEST_F(FrameBuilderTest, BuildsWithoutAnOpenPortAndAgainFromScratchAtEachClick) {
  ASSERT_FALSE(w().cmPort1->Connected());
  w().edt_NodeID->SetText("1234");
  w().btn4->Click();
  w().edt_NodeID->SetText("12");
  w().btn4->Click();
  EXPECT_EQ(w().eCmd_1->Text(), "AA 5A 12  00 00 00 00 00 04 00 60 00 00 00 12 00 8C");
  EXPECT_EQ(pub_CmdBytes[3], "");
}

// ---- Checksum tool ----

struct ChecksumCase {
  const char *name;
  AnsiString box;
  // The whole sum before it is reduced to a byte; 280 leaves remainder 24, which is checksum 18.
  int sum;
  AnsiString boxAfter; // empty: unchanged
};

// The query frame's 17 bytes before the checksum sum to 280, so 00 at the end is replaced by 18.
// With 36 digits, the added 01 makes 281 and the closing 18 is left out; with 17 bytes the closing
// 01 is itself the last pair and is left out, giving 280 again. Unlike the builder, this tool
// counts G0 as F0, so the same frame ends in 6A here and in 79 there.
TEST_F(FrameBuilderTest, ChecksumToolSumsAllPairsButTheLastAndReplacesTheLastInAFullFrameText) {
  // The query frame up to its length byte, then 01 for byte 17.
  AnsiString upToLength = QueryFrameText.substr(0, 48);
  const ChecksumCase cases[] = {
      {"query frame with 00 for its checksum", QueryFrameText.substr(0, 51) + "00", 280, QueryFrameText},
      // Pairs are read as bytes, so G0 counts as F0 here.
      {"frame with a non-hex module ID", "AA 5A G0 00 00 00 00 00 00 04 00 60 00 00 00 12 00 79", 618,
       "AA 5A G0 00 00 00 00 00 00 04 00 60 00 00 00 12 00 6A"},
      {"empty box", "", 0, ""},
      {"36 digits without blanks", RemoveBlanks(upToLength + "01 18"), 281, ""},
      {"17 bytes without checksum", upToLength + "01", 280, ""},
      // Odd lengths: 2k + 1 characters read k pairs when k is even, k - 1 when odd.
      {"three characters", "AA5", 0, ""},
      {"five characters", "AA5C5", 0xAA + 0x5C, ""},
      {"seven characters", "AA5C5D1", 0xAA + 0x5C, ""},
      // Only the length decides the replacement.
      {"53 characters of another layout", AnsiString(53, 'A'), 26 * 0xAA, AnsiString(51, 'A') + "44"},
  };
  for (const ChecksumCase &c : cases) {
    SCOPED_TRACE(c.name);
    w().eCmd_1->SetText(c.box);
    w().eCmd_2->SetText("AA 5B");
    SetStatus("earlier");
    w().btn7->Click();
    int remainder = c.sum % 256;
    std::vector<AnsiString> expected = {"总和" + IntToStr(c.sum), "余数" + IntToStr(remainder),
                                        "校验码:" + ByteToHex(remainder)};
    // Earlier rows leave their own lines behind, so just the three newest belong to this click.
    EXPECT_EQ(LastTrafficLines(3), expected);
    // 53 is the length of 18 pairs with 17 blanks between them. At another length the checksum is
    // reported but the box is left alone.
    bool replaced = c.box.size() == 53;
    EXPECT_EQ(w().eCmd_1->Text(), replaced ? c.boxAfter : c.box);
    EXPECT_EQ(Status(), replaced ? "校验码已经生成,已经替换入发出命令字." : "校验码已经生成");
    EXPECT_EQ(w().eCmd_2->Text(), "");
  }
}

// With two hex digits in each element both methods agree: 17A + 1A + 2B + 09 = 1C8, so the builder
// writes C8 and the tool puts the same value back.
TEST_F(FrameBuilderTest, ChecksumOfABuiltFrameMatchesTheBuilders) {
  w().edt_NodeID->SetText("1A2B");
  w().cbb_Power->SetItemIndex(9);
  w().btn4->Click();
  AnsiString built = w().eCmd_1->Text();
  w().btn7->Click();
  EXPECT_EQ(w().eCmd_1->Text(), built);
}

// ---- Field checks ----

TEST_F(FrameBuilderTest, FieldChecksReportTheLastFaultAndLeaveAPassingFieldsStatusAlone) {
  struct Case {
    // A pointer to member, because the table names a field without holding on to a particular
    // window; it is resolved through w() in the loop.
    TEdit *TF_ZQ_16R::*field;
    const char *modeType;
    AnsiString text;
    AnsiString status; // "earlier" when the check passes
  };
  const AnsiString nodeLength = "输入错误，【模块ID项】必须是四位的16进制";
  const AnsiString nodeBad = "输入错误，【模块ID项】包含非法字符";
  const AnsiString netLength = "输入错误，【网络ID项】必须是四位的16进制";
  const AnsiString netBad = "输入错误，【网络ID项】包含非法字符";
  const AnsiString userLength = "输入错误，【自定义数据】必须是四位的16进制";
  const AnsiString userBad = "输入错误，【自定义数据】包含非法字符";
  const AnsiString xdLength = "输入错误，【通讯信道】必须是两位的16进制";
  const AnsiString xdBad = "输入错误，【通讯信道】包含非法字符";
  const AnsiString zqRange = "输入错误，(ZQ_16R)模块【通讯信道】范围应该是0~127之间";
  const AnsiString velkanRange = "输入错误，(Velkan)(VelkanL)模块【通讯信道】范围应该是0~100之间";
  // "12G" breaks both rules, length and characters, and the later message stays. Two Chinese
  // characters are four bytes, so they pass the length check and fail on the characters. For the
  // channel, 7F is 127 and passes while 80 is 128 and fails; for the second model, 64 is 100 and
  // passes while 65 fails. "100" is too long and also out of range, and the range message wins.
  const Case cases[] = {
      {&TF_ZQ_16R::edt_NodeID, "ZQ_16R", "12", nodeLength},   {&TF_ZQ_16R::edt_NodeID, "ZQ_16R", "12G", nodeBad},
      {&TF_ZQ_16R::edt_NodeID, "ZQ_16R", "ABCD", "earlier"},  {&TF_ZQ_16R::edt_NodeID, "ZQ_16R", "0000", "earlier"},
      {&TF_ZQ_16R::edt_NodeID, "ZQ_16R", "中文", nodeBad}, // four GBK bytes
      {&TF_ZQ_16R::edt_NetID, "ZQ_16R", "", netLength},       {&TF_ZQ_16R::edt_NetID, "ZQ_16R", "12345", netLength},
      {&TF_ZQ_16R::edt_NetID, "ZQ_16R", "00G0", netBad},      {&TF_ZQ_16R::edt_NetID, "ZQ_16R", "FFFF", "earlier"},
      {&TF_ZQ_16R::edt_UserDef, "ZQ_16R", "1", userLength},   {&TF_ZQ_16R::edt_UserDef, "ZQ_16R", "12G", userBad},
      {&TF_ZQ_16R::edt_UserDef, "ZQ_16R", "AB12", "earlier"}, {&TF_ZQ_16R::edt_XD, "ZQ_16R", "7F", "earlier"},
      {&TF_ZQ_16R::edt_XD, "ZQ_16R", "00", "earlier"},        {&TF_ZQ_16R::edt_XD, "ZQ_16R", "80", zqRange},
      {&TF_ZQ_16R::edt_XD, "ZQ_16R", "FF", zqRange},          {&TF_ZQ_16R::edt_XD, "ZQ_16R", "G0", xdBad},
      {&TF_ZQ_16R::edt_XD, "ZQ_16R", "", xdLength},           {&TF_ZQ_16R::edt_XD, "ZQ_16R", "5", xdLength},
      {&TF_ZQ_16R::edt_XD, "ZQ_16R", "100", zqRange}, // the range message replaces the length one
      {&TF_ZQ_16R::edt_XD, "Velkan", "64", "earlier"},        {&TF_ZQ_16R::edt_XD, "Velkan", "65", velkanRange},
      {&TF_ZQ_16R::edt_XD, "Velkan", "7F", velkanRange},      {&TF_ZQ_16R::edt_XD, "Velkan", "G0", xdBad},
  };
  for (const Case &c : cases) {
    TEdit *field = w().*c.field;
    SCOPED_TRACE(field->Name() + " " + c.modeType + " \"" + c.text + "\"");
    pub_ModeType = c.modeType;
    field->SetText(c.text);
    // A passing check must leave this text standing and not clear it.
    SetStatus("earlier");
    // Each check runs on the event the layout binds it to.
    if (field == w().edt_NetID)
      field->Click();
    else
      Dispatch([field] { field->OnExit(field); });
    EXPECT_EQ(Status(), c.status);
    // The checks report but do not correct: the text stays as entered.
    EXPECT_EQ(field->Text(), c.text);
  }
}

TEST_F(FrameBuilderTest, EnterMovesOnInTabOrderAndLeavingAFieldRunsItsCheck) {
  w().Show();
  Application->ProcessMessages();
  w().edt_NodeID->SetText("12");
  w().edt_XD->SetText("G0");
  // A result of false with the key still 13 means that moving the focus does not swallow the key.
  auto enter = [this] {
    char key = 13;
    EXPECT_FALSE(w().PreviewKey(key)) << "Enter goes on to the control";
    EXPECT_EQ(key, 13);
  };
  // From the window's first control on until the focus leaves the module-ID field.
  int presses = 0;
  // The number of controls before the module-ID field is left open. The first status text shows
  // that the focus has left it, and 40 presses bound the loop if that does not happen.
  while (Status().empty() && presses < 40) {
    enter();
    ++presses;
  }
  ASSERT_EQ(Status(), "输入错误，【模块ID项】必须是四位的16进制") << "the focus never left the module-ID field";
  EXPECT_EQ(w().edt_NodeID->Text(), "12");

  // Network ID, power, baud: nothing is judged on the way to the channel field.
  SetStatus("");
  // The focus now stands in the network-ID field. Three presses leave that field, power and baud;
  // the fourth leaves the channel field, whose "G0" is then reported.
  for (int i = 0; i < 3; ++i)
    enter();
  EXPECT_EQ(Status(), "") << "leaving the network ID, power or baud field judges nothing";
  enter();
  EXPECT_EQ(Status(), "输入错误，【通讯信道】包含非法字符");
}

// ---- Show handler: model set-up ----

TEST_F(FrameBuilderTest, OrdinaryStartSetsUpTheFirstModel) {
  // No type is set by the test, so the selector staying closed shows that start-up supplied the
  // first model itself.
  w().Show();
  EXPECT_FALSE(F_ModeTypeSelect->Showing());
  EXPECT_EQ(pub_ModeType, "ZQ_16R");
  EXPECT_TRUE(w().img_ZQ_16R->Visible());
  EXPECT_FALSE(w().img_Velkan->Visible());
  EXPECT_EQ(w().lb_14->Caption(), "(16进制单字节0x00~0x80)");
  EXPECT_TRUE(w().cbb_BaudRate->Enabled());
  EXPECT_EQ(w().cbb_BaudRate->Items()->Count(), 7);
  EXPECT_EQ(w().cbb_BaudRate->Text(), "9600bps");
  EXPECT_EQ(w().cbb_Power->Items()->Count(), 15);
  EXPECT_EQ(w().cbb_Power->ItemIndex(), 0);
  EXPECT_EQ(w().SM_ModeType->Caption(), "ZQ_16R");
  EXPECT_EQ(w().SM_ModeType->Hint(), "当前要设置的模块类型为：【ZQ_16R】");
}

TEST_F(FrameBuilderTest, SecondModelHasFivePowerLevelsAndAFixedBaudRate) {
  // Set before Show, because the show handler reads the type to fill the lists and labels.
  pub_ModeType = "Velkan";
  w().Show();
  EXPECT_FALSE(F_ModeTypeSelect->Showing());
  EXPECT_TRUE(w().img_Velkan->Visible());
  EXPECT_FALSE(w().img_ZQ_16R->Visible());
  EXPECT_EQ(w().lb_14->Caption(), "(16进制单字节0x00~0x64)");
  EXPECT_FALSE(w().cbb_BaudRate->Enabled());
  EXPECT_EQ(w().cbb_BaudRate->Hint(), "波特率9600bps不可调整");
  EXPECT_EQ(w().cbb_BaudRate->Text(), "9600bps");
  const std::vector<AnsiString> levels = {"0: 6dBm(默认)", "1: 3dBm", "2: 1dBm", "3:-2dBm", "4:-8dBm"};
  std::vector<AnsiString> shown;
  for (int i = 0; i < w().cbb_Power->Items()->Count(); ++i)
    shown.push_back(w().cbb_Power->Items()->Get(i));
  EXPECT_EQ(shown, levels);
  EXPECT_EQ(w().cbb_Power->ItemIndex(), 0);
  EXPECT_EQ(w().SM_ModeType->Caption(), "Velkan");
  EXPECT_EQ(w().SM_ModeType->Hint(), "当前要设置的模块类型为：【Velkan】");

  // The highest of the five levels goes into the frame as 04, which raises the default checksum 7A
  // to 7E.
  w().cbb_Power->SetItemIndex(4);
  w().btn4->Click();
  EXPECT_EQ(w().eCmd_1->Text(), "AA 5A 00 00 00 00 00 04 00 04 00 60 00 00 00 12 00 7E");
}

TEST_F(FrameBuilderTest, UnsetTypeOpensTheSelectorAndFallsBackToTheFirstModel) {
  struct Case {
    const char *name;
    std::function<void()> inSelector;
    AnsiString type;
  } cases[] = {
      {"closed without a choice", [] { F_ModeTypeSelect->Close(); }, "ZQ_16R"},
      {"second model picked", [] { F_ModeTypeSelect->img1->Click(); }, "Velkan"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    // "-" stands for no type chosen, which makes the show handler open the selector.
    pub_ModeType = "-";
    bool selectorShown = false;
    bool waited = WhileModal([this] { w().Show(); },
                             [&] {
                               // Recorded before the action runs, since the action closes the
                               // selector.
                               selectorShown = F_ModeTypeSelect->Showing();
                               c.inSelector();
                             });
    EXPECT_TRUE(waited) << "the selector is shown modally";
    EXPECT_TRUE(selectorShown);
    EXPECT_FALSE(F_ModeTypeSelect->Showing());
    // Closing without a choice must not leave "-" behind: the first model is taken, and caption
    // and picture follow the type that was settled.
    EXPECT_EQ(pub_ModeType, c.type);
    EXPECT_EQ(w().SM_ModeType->Caption(), c.type);
    EXPECT_EQ(w().img_Velkan->Visible(), c.type == "Velkan");
    EXPECT_EQ(w().img_ZQ_16R->Visible(), c.type == "ZQ_16R");
  }
}

} // namespace
