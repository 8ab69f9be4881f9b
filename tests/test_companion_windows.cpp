/*
 * Tests the tool's secondary windows: the frame explainer, the wiring help, the splash and the
 * module-type selector. The explainer is covered twice, first as a plain function from text and
 * model name to captions, boxes and meanings, then through the window that shows its result.
 * Window tests call StartTool first, because the forms are reached through global pointers, and
 * several of them share pub_ModeType, which the selector writes and the explainer window reads.
 * Modal windows are driven through WhileModal, whose second argument acts while the window is
 * open.
 */
#include "FrameExplanation.h"
#include "FrameText.h"
#include "MainWindowFixture.h"
#include "WhileModal.h"

namespace {

// ---- Frame explainer: decoding ----

const std::array<AnsiString, 15> PowerNames15 = {"12dbm",  "10dbm",  "9dbm",   "8dbm",   "6dbm",
                                                 "3dbm",   "0dbm",   "-2dbm",  "-5dbm",  "-10dbm",
                                                 "-15dbm", "-20dbm", "-25dbm", "-30dbm", "-35dbm"};
// Used for the second model, so 4 is the highest valid power index there, against 14 in the longer
// table.
const std::array<AnsiString, 5> PowerNames5 = {"6dbm", "3dbm", "1dbm", "-2dbm", "-8dbm"};
// Index 4 is 9600bps, the rate the factory frame carries and the second model is fixed to.
const std::array<AnsiString, 7> BaudNames = {"600bps",  "1200bps",  "2400bps", "4800bps",
                                             "9600bps", "19200bps", "38400bps"};

// Passes the same three tables for both models; the model name decides which of them count.
TFrameExplanation Explain(const AnsiString &text, const AnsiString &modeType = "ZQ_16R") {
  return ExplainFrame(text, modeType, PowerNames15, PowerNames5, BaudNames);
}

// The factory frame with its command, power and baud bytes replaced.
AnsiString Frame(const AnsiString &command, const AnsiString &power, const AnsiString &baud) {
  // Counting from 0, the command is byte 1, power byte 7 and baud byte 9. The last byte stays 7E
  // whatever is put in, so the checksum is usually wrong for the new values; the decoder does not
  // mind.
  return "AA " + command + " 00 00 00 00 00 " + power + " 00 " + baud + " 00 64 00 00 00 12 00 7E";
}

struct MeaningCase {
  const char *name;
  AnsiString text;
  AnsiString modeType;
  // In order: command, module ID, network ID, power, baud, channel, user data. A row that gives a
  // single text leaves the other six empty, and the comparison then requires them to be empty.
  std::array<AnsiString, 7> meanings;
};

// Blanks are dropped first, then 36 characters decode as a frame, 6 give the version reply's
// single text and the other lengths tried give the length error. IDs, channel and user data are
// copied as typed, even G2 or ZZ. Power and baud are looked up by number: "14" and "$E" both give
// index 14, -35dbm, while "15" is past the table. For the second model, a baud byte other than 04
// gives the fixed-rate text.
TEST(ExplainFrame, DecodesAnEighteenByteFrameIntoItsMeanings) {
  // Expected texts for the bytes that most rows leave alone; the query and version rows spell out
  // their own channel, which is 00.
  const AnsiString ids = "模块ID:0x0000", net = "网络ID:0x0000", channel = "通信信道:0x64", user = "自定义数据:0x0000";
  const AnsiString badPower = "发射功率:设置错误.", badBaud = "波特率:设置错误.";
  const MeaningCase cases[] = {
      {"factory frame",
       FactoryFrameText,
       "ZQ_16R",
       {"设置", ids, net, "发射功率:12dbm", "波特率:9600bps", channel, user}},
      {"query frame",
       QueryFrameText,
       "ZQ_16R",
       {"查询", ids, net, "发射功率:12dbm", "波特率:600bps", "通信信道:0x00", user}},
      {"version frame",
       VersionFrameText,
       "ZQ_16R",
       {"-", ids, net, "发射功率:12dbm", "波特率:600bps", "通信信道:0x00", user}},
      {"kept until power-off",
       Frame("5E", "00", "04"),
       "ZQ_16R",
       {"-", ids, net, "发射功率:12dbm", "波特率:9600bps", channel, user}},
      {"set confirmation",
       Frame("5B", "00", "04"),
       "ZQ_16R",
       {"设置确认(返回)", ids, net, "发射功率:12dbm", "波特率:9600bps", channel, user}},
      {"lower-case command",
       Frame("5a", "00", "04"),
       "ZQ_16R",
       {"-", ids, net, "发射功率:12dbm", "波特率:9600bps", channel, user}},
      {"IDs, channel and user data as typed",
       "AA 5A 1a G2 3C 4D 00 00 00 04 00 ZZ 00 5E 6F 12 00 00",
       "ZQ_16R",
       {"设置", "模块ID:0x1aG2", "网络ID:0x3C4D", "发射功率:12dbm", "波特率:9600bps", "通信信道:0xZZ",
        "自定义数据:0x5E6F"}},
      {"highest power and baud",
       Frame("5A", "14", "06"),
       "ZQ_16R",
       {"设置", ids, net, "发射功率:-35dbm", "波特率:38400bps", channel, user}},
      {"power and baud past their tables",
       Frame("5A", "15", "07"),
       "ZQ_16R",
       {"设置", ids, net, badPower, badBaud, channel, user}},
      // A power or baud byte is a decimal index; a hex letter makes it no number.
      {"hex-looking power and baud",
       Frame("5A", "0E", "0A"),
       "ZQ_16R",
       {"设置", ids, net, badPower, badBaud, channel, user}},
      {"hex prefix and sign",
       Frame("5A", "$E", "-1"),
       "ZQ_16R",
       {"设置", ids, net, "发射功率:-35dbm", badBaud, channel, user}},
      {"signed digits",
       Frame("5A", "+3", "x6"),
       "ZQ_16R",
       {"设置", ids, net, "发射功率:8dbm", "波特率:38400bps", channel, user}},
      {"second model",
       Frame("5A", "04", "04"),
       "Velkan",
       {"设置", ids, net, "发射功率:-8dbm", "波特率:9600bps", channel, user}},
      {"second model past its tables",
       Frame("5A", "05", "03"),
       "Velkan",
       {"设置", ids, net, badPower, "波特率固定9600bps)", channel, user}},
      {"second model, no number",
       Frame("5A", "0E", "0E"),
       "Velkan",
       {"设置", ids, net, badPower, "波特率固定9600bps)", channel, user}},
      // Any type but the first model's exact name decodes as the second model.
      {"type in other case",
       Frame("5A", "14", "06"),
       "zq_16r",
       {"设置", ids, net, badPower, "波特率固定9600bps)", channel, user}},
      // Where the blanks stand does not matter.
      {"36 digits",
       RemoveBlanks(FactoryFrameText),
       "ZQ_16R",
       {"设置", ids, net, "发射功率:12dbm", "波特率:9600bps", channel, user}},
      {"blanks inside pairs",
       " A A5A 0 0 00 00 00 00 00 00 04 00 64 00 00 00 12 00 7 E ",
       "ZQ_16R",
       {"设置", ids, net, "发射功率:12dbm", "波特率:9600bps", channel, user}},
      // Only the length counts: no complaint about a bad first byte, length byte or checksum.
      {"bad frame",
       "00 5A 00 00 00 00 00 00 00 04 00 64 00 00 00 13 00 FF",
       "ZQ_16R",
       {"设置", ids, net, "发射功率:12dbm", "波特率:9600bps", channel, user}},
      {"three-byte reply", "01 02 03 ", "ZQ_16R", {"模块版本参数"}},
      {"empty text", "", "ZQ_16R", {"设置参数长度错误"}},
      {"35 characters", RemoveBlanks(FactoryFrameText).substr(0, 35), "ZQ_16R", {"设置参数长度错误"}},
      {"38 characters", RemoveBlanks(FactoryFrameText) + "00", "ZQ_16R", {"设置参数长度错误"}},
      // Only the blank is removed; a tab counts.
      {"tab in the text", FactoryFrameText + "\t", "ZQ_16R", {"设置参数长度错误"}},
  };
  for (const MeaningCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Explain(c.text, c.modeType).meanings, c.meanings);
  }
}

// The boxes are filled even for text that the meanings reject for its length. 35 characters make
// 17 pairs and a single character in box 18; of 38 characters the last two find no box and are
// dropped.
TEST(ExplainFrame, FillsTheBoxesTwoCharactersAtATimeWhateverTheLength) {
  struct Case {
    const char *name;
    AnsiString text;
    std::vector<AnsiString> boxes; // the rest are empty
  } cases[] = {
      {"frame text",
       "AA 5A 00 00 00 00 00 00 00 04 00 64 00 00 00 12 00 7E",
       {"AA", "5A", "00", "00", "00", "00", "00", "00", "00", "04", "00", "64", "00", "00", "00", "12", "00", "7E"}},
      {"three-byte reply", "01 02 03 ", {"01", "02", "03"}},
      {"odd length", "AA5", {"AA", "5"}},
      {"35 characters",
       AnsiString(34, '1') + "2",
       {"11", "11", "11", "11", "11", "11", "11", "11", "11", "11", "11", "11", "11", "11", "11", "11", "11", "2"}},
      {"38 characters",
       AnsiString(36, '1') + "99",
       {"11", "11", "11", "11", "11", "11", "11", "11", "11", "11", "11", "11", "11", "11", "11", "11", "11", "11"}},
      {"empty", "", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with 18 empty strings, so boxes beyond the listed ones are required to be empty.
    std::array<AnsiString, 18> expected;
    std::copy(c.boxes.begin(), c.boxes.end(), expected.begin());
    EXPECT_EQ(Explain(c.text).bytes, expected);
  }
}

// The text is empty here, which shows that the captions depend on the model name alone and appear
// even when there is nothing to decode.
TEST(ExplainFrame, CaptionsFollowTheModuleType) {
  TFrameExplanation first = Explain("", "ZQ_16R");
  EXPECT_EQ(first.windowCaption, "（ZQ_16R）模块 命令字解析");
  EXPECT_EQ(first.powerCaption, "RF Power 1Byte(0~14)");
  EXPECT_EQ(first.baudCaption, "Baud 1Byte(0~6)波特率");
  TFrameExplanation second = Explain("", "Velkan");
  EXPECT_EQ(second.windowCaption, "（Velkan）模块 命令字解析");
  // The blank at the end belongs to the caption; the first model's caption has none.
  EXPECT_EQ(second.powerCaption, "RF Power 1Byte(0~4) ");
  EXPECT_EQ(second.baudCaption, "Baud 1Byte(4)波特率");
}

// ---- Frame explainer: the window ----

using CompanionWindowTest = MainWindowTest;

TEST_F(CompanionWindowTest, ExplainerRewritesEverythingAtEachShowing) {
  StartTool();
  TF_CMD_Memo &memo = *F_CMD_Memo;
  pub_ModeType = "Velkan";
  // Both the text and the model name are set before Show, since the explanation is worked out at
  // showing.
  memo.edt_CMD->SetText(Frame("5A", "04", "03"));
  memo.Show();
  EXPECT_EQ(memo.Caption(), "（Velkan）模块 命令字解析");
  EXPECT_EQ(memo.SM_ModeType->Caption(), "Velkan");
  EXPECT_EQ(memo.SM_Row8->Caption(), "RF Power 1Byte(0~4) ");
  // The hints keep the first model's ranges although the captions have switched to the second
  // model.
  EXPECT_EQ(memo.SM_Row8->Hint(), "RF Power 1Byte(0~14) ");
  EXPECT_EQ(memo.SM_Row10->Caption(), "Baud 1Byte(4)波特率");
  EXPECT_EQ(memo.SM_Row10->Hint(), "Baud 1Byte(0~6)波特率");
  // Box 7 is the frame's power byte and label 3 its meaning: index 4 of the five-entry table is
  // -8dbm. Baud byte 03 gives the fixed-rate text.
  EXPECT_EQ(memo.byteBoxes[7]->Text(), "04");
  EXPECT_EQ(memo.meaningLabels[3]->Caption(), "发射功率:-8dbm");
  EXPECT_EQ(memo.meaningLabels[4]->Caption(), "波特率固定9600bps)");
  // Hidden so that the next Show is a second showing with new input.
  memo.Hide();

  // Nothing of the earlier showing survives.
  pub_ModeType = "ZQ_16R";
  memo.edt_CMD->SetText("01 02 03 ");
  memo.Show();
  EXPECT_EQ(memo.Caption(), "（ZQ_16R）模块 命令字解析");
  EXPECT_EQ(memo.SM_ModeType->Caption(), "ZQ_16R");
  EXPECT_EQ(memo.SM_Row8->Caption(), "RF Power 1Byte(0~14)");
  EXPECT_EQ(memo.SM_Row10->Caption(), "Baud 1Byte(0~6)波特率");
  EXPECT_EQ(memo.byteBoxes[2]->Text(), "03");
  // Held "04" at the first showing; the three-byte reply reaches box 2 only, so this one must have
  // been cleared.
  EXPECT_EQ(memo.byteBoxes[7]->Text(), "");
  EXPECT_EQ(memo.meaningLabels[0]->Caption(), "模块版本参数");
  // A reply has one meaning, in label 0, so the labels after it must have lost their frame texts.
  for (int i = 1; i < 7; ++i)
    EXPECT_EQ(memo.meaningLabels[static_cast<size_t>(i)]->Caption(), "") << "SM_" << i;
  EXPECT_EQ(memo.edt_CMD->Text(), "01 02 03 ");
}

TEST_F(CompanionWindowTest, ExplainerStripStandsBetweenBoxesAndCaptions) {
  StartTool();
  auto *strip = dynamic_cast<TImage *>(F_CMD_Memo->FindComponent("img1"));
  // The lookup goes by name, and the cast gives null if the component is missing or of another
  // class. Stopping here keeps the lines below from using a null pointer.
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->PictureWidth(), 33);
  EXPECT_EQ(strip->PictureHeight(), 431);
  EXPECT_EQ(strip->Left(), 96);
  EXPECT_EQ(strip->Top(), 77);
}

// ---- Wiring help ----

TEST_F(CompanionWindowTest, HelpSwapsItsPicturesInPlaceAndKeepsItsSize) {
  StartTool();
  TF_Help &help = *F_Help;
  EXPECT_TRUE(help.img1->Visible());
  EXPECT_FALSE(help.img2->Visible());
  // Both pictures start at the same corner, so swapping their visibility is enough to exchange
  // them.
  for (TImage *picture : {help.img1, help.img2}) {
    EXPECT_EQ(picture->Left(), 0) << picture->Name();
    EXPECT_EQ(picture->Top(), 0) << picture->Name();
  }
  // Repeated after each swap, because showing the other picture must not resize the window.
  auto expectSize = [&] {
    EXPECT_EQ(help.OuterWidth(), 529);
    EXPECT_EQ(help.OuterHeight(), 499);
  };
  expectSize();

  // Closed while the photograph shows, it opens on the photograph again.
  auto open = [&] { help.ShowModal(); };
  ASSERT_TRUE(WhileModal(open, [&] {
    help.img1->Click();
    EXPECT_TRUE(help.img2->Visible());
    EXPECT_FALSE(help.img1->Visible());
    expectSize();
    help.Close();
  }));
  // Read before the click that swaps the pictures back, and checked after the window has closed.
  bool photoShown = false;
  ASSERT_TRUE(WhileModal(open, [&] {
    photoShown = help.img2->Visible();
    help.img2->Click();
    help.Close();
  }));
  EXPECT_TRUE(photoShown);
  EXPECT_TRUE(help.img1->Visible());
  EXPECT_FALSE(help.img2->Visible());
  expectSize();
  // Neither picture has a double-click handler, so swapping is left to the single click.
  EXPECT_FALSE(help.img1->OnDblClick || help.img2->OnDblClick);
}

// ---- Splash ----

TEST_F(CompanionWindowTest, SplashHidesOnTheFirstTickPastEightHundred) {
  StartTool();
  TF_splash &splash = *F_splash;
  // Ticked by hand from the layout's place; no events are handled meanwhile.
  splash.M1->SetEnabled(true);
  // The picture moves 10 to the right per tick: 16 + 78 * 10 = 796 is still within the limit, and
  // tick 79 reaches 806 and ends the splash.
  splash.img1->SetLeft(16);
  for (int tick = 1; tick <= 78; ++tick)
    splash.M1->Tick();
  EXPECT_EQ(splash.img1->Left(), 796);
  EXPECT_TRUE(splash.Showing());
  EXPECT_TRUE(splash.M1->Enabled());
  splash.M1->Tick();
  EXPECT_EQ(splash.img1->Left(), 806);
  EXPECT_FALSE(splash.Showing());
  // The timer has to stop together with the window, or it would go on moving a hidden picture.
  EXPECT_FALSE(splash.M1->Enabled());
}

TEST_F(CompanionWindowTest, SplashAtExactlyEightHundredGoesOn) {
  StartTool();
  TF_splash &splash = *F_splash;
  splash.M1->SetEnabled(true);
  // One step from here lands on exactly 800. The splash must go on, which fixes the comparison as
  // "greater than 800"; the next tick, at 810, ends it.
  splash.img1->SetLeft(790);
  splash.M1->Tick();
  EXPECT_EQ(splash.img1->Left(), 800);
  EXPECT_TRUE(splash.Showing());
  EXPECT_TRUE(splash.M1->Enabled());
  splash.M1->Tick();
  EXPECT_FALSE(splash.Showing());
}

// ---- Module-type selector ----

TEST_F(CompanionWindowTest, ClickOnAModelPictureStoresItsNameAndClosesTheSelector) {
  StartTool();
  TF_ModeTypeSelect &selector = *F_ModeTypeSelect;
  struct Case {
    const char *name;
    std::function<void()> act;
    AnsiString type;
  } cases[] = {
      {"first model clicked", [&] { selector.img2->Click(); }, "ZQ_16R"},
      {"first model double-clicked", [&] { Dispatch([&] { selector.img2->OnDblClick(selector.img2); }); }, "ZQ_16R"},
      {"second model clicked", [&] { selector.img1->Click(); }, "Velkan"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each row, so that a name left by the row before cannot pass for this row's result.
    pub_ModeType = "-";
    // The actions do not call Close themselves, so the selector must close through the click it
    // received.
    EXPECT_TRUE(WhileModal([&] { selector.ShowModal(); }, c.act));
    EXPECT_EQ(pub_ModeType, c.type);
    EXPECT_FALSE(selector.Showing());
  }
  EXPECT_FALSE(selector.img1->OnDblClick);
}

TEST_F(CompanionWindowTest, SelectorNamesAndCardDoNothingAndEveryShowingHasTheCardsSize) {
  StartTool();
  TF_ModeTypeSelect &selector = *F_ModeTypeSelect;
  // Size and card position are put wrong on purpose, so the values below can only come from the
  // showing itself.
  selector.SetOuterSize(600, 400);
  selector.shp1->SetLeft(7);
  pub_ModeType = "-";
  selector.Show();
  EXPECT_EQ(selector.shp1->Left(), 0);
  EXPECT_EQ(selector.shp1->Top(), 0);
  EXPECT_EQ(selector.OuterWidth(), 425);
  EXPECT_EQ(selector.OuterHeight(), 185);
  // Naming the base type lets controls of different classes share one list.
  for (TControl *control :
       std::initializer_list<TControl *>{selector.SM_1, selector.SM_2, selector.shp1, selector.img3})
    control->Click();
  // Still unset and still showing: a click on the names, the card or the third picture neither
  // chooses a model nor closes the window.
  EXPECT_EQ(pub_ModeType, "-");
  EXPECT_TRUE(selector.Showing());
}

} // namespace
