/*
 * Checks the main window as it stands right after StartTool, before a port is opened. Each test
 * starts the tool itself and reads the global form F_ZQ_16R, so the expected values are those of
 * the initial layout and settings. Two tests go further: one changes a label caption to show that
 * its hint survives, the other feeds typed text to the edit boxes.
 */
#include "MainWindowFixture.h"

#include <set>

namespace {

using MainLayoutTest = MainWindowTest;

TEST_F(MainLayoutTest, RequestControlsStartDisabledAndPicturesHidden) {
  StartTool();
  TF_ZQ_16R &w = *F_ZQ_16R;
  for (TControl *c : std::initializer_list<TControl *>{w.btn2, w.btn3, w.btn6, w.btn_Sand, w.chk_Auto, w.chk_PowerSave})
    EXPECT_FALSE(c->Enabled()) << c->Name();
  for (TControl *c : std::initializer_list<TControl *>{w.btn_OpenPort, w.btn4, w.btn7, w.btn5})
    EXPECT_TRUE(c->Enabled()) << c->Name();
  EXPECT_TRUE(w.chk_PowerSave->Checked());
  EXPECT_FALSE(w.chk_Auto->Checked());
  for (TControl *c : std::initializer_list<TControl *>{w.lb_Quest, w.img_ZQ_16R, w.img_Velkan})
    EXPECT_FALSE(c->Visible()) << c->Name();
  EXPECT_EQ(w.lb_Quest->Left(), 192);
}

TEST_F(MainLayoutTest, SettingsStartAtTheirDefaults) {
  StartTool();
  TF_ZQ_16R &w = *F_ZQ_16R;
  EXPECT_EQ(w.edt_NodeID->Text(), "0000");
  EXPECT_EQ(w.edt_NetID->Text(), "0000");
  EXPECT_EQ(w.edt_XD->Text(), "60");
  EXPECT_EQ(w.edt_UserDef->Text(), "0000");
  // Items stand in the order of the power index, so item 10 must be the one a settings reply names
  // as 10(-15dbm).
  EXPECT_EQ(w.cbb_Power->Items()->Count(), 15);
  EXPECT_EQ(w.cbb_Power->Text(), "0:  12dbm(默认)");
  EXPECT_EQ(w.cbb_Power->Items()->Get(10), "10: -15dbm");
  EXPECT_EQ(w.cbb_BaudRate->Text(), "9600bps");
  EXPECT_EQ(w.rg_Port->SelectedText(), "9600");
  EXPECT_EQ(w.rg_FlowMode->SelectedText(), "模式A");
  EXPECT_EQ(w.eCmd_1->Text(), "");
  EXPECT_EQ(w.cmPort1->Port(), "COM5");
  EXPECT_EQ(w.cmPort1->BaudRate(), br9600);
  EXPECT_EQ(w.cmPort1->FlowControl().ControlDTR, dtrDisable);
  // The port still has its handshake setting although 模式A is selected; a click on the open button
  // is what applies the selection.
  EXPECT_EQ(w.cmPort1->FlowControl().ControlRTS, rtsHandshake);
  EXPECT_TRUE(w.cmPort1->FlowControl().OutCTSFlow);
}

TEST_F(MainLayoutTest, WindowIsFixedAndStatusPanelFiveFillsTheBar) {
  StartTool();
  TF_ZQ_16R &w = *F_ZQ_16R;
  EXPECT_EQ(w.Width(), 882);
  EXPECT_EQ(w.Height(), 651);
  ASSERT_EQ(w.stat1->PanelCount(), 6);
  // Panel 5 takes what is left of the bar: 300 + 582 = 882, the window width.
  EXPECT_EQ(w.stat1->PanelLeft(5), 300);
  EXPECT_EQ(w.stat1->PanelLeft(5) + w.stat1->PanelWidth(5), 882);
  EXPECT_EQ(w.stat1->PanelWidth(1), 100);
  EXPECT_TRUE(w.KeyPreview());
}

TEST_F(MainLayoutTest, ValueLabelsKeepTheirBareCaptionAsHint) {
  StartTool();
  TF_ZQ_16R &w = *F_ZQ_16R;
  struct Case {
    TLabel *label;
    const char *caption;
  } cases[] = {{w.lb_A, "模块ID:"}, {w.lb_B, "组网ID:"}, {w.lb_C, "RF Power:"},
               {w.lb_D, "波特率:"}, {w.lb_E, "RF信道:"}, {w.lb_F, "模块版本号："}};
  for (const Case &c : cases) {
    EXPECT_EQ(c.label->Caption(), c.caption);
    EXPECT_EQ(c.label->Hint(), c.caption);
  }
  // The hint supplies the bare caption to which a value is appended; if it followed the caption, a
  // second value would be appended to the first.
  w.lb_C->SetCaption(w.lb_C->Hint() + "10(-15dbm)");
  EXPECT_EQ(w.lb_C->Hint(), "RF Power:") << "a shown value leaves the hint bare";
}

TEST_F(MainLayoutTest, HandCursorStandsOnExactlyTheClickableControls) {
  StartTool();
  const std::set<AnsiString> hand = {"btn_OpenPort", "lst1",      "rg_Port",   "rg_FlowMode",  "img_Velkan",
                                     "btn2",         "btn3",      "btn6",      "lb_Quest",     "chk_PowerSave",
                                     "edt_NodeID",   "edt_NetID", "cbb_Power", "cbb_BaudRate", "edt_XD",
                                     "edt_UserDef",  "btn4",      "btn7",      "img3",         "lb_httpToSite",
                                     "eCmd_1",       "eCmd_2",    "btn_Sand",  "btn5",         "mmo1"};
  int controls = 0;
  for (TComponent *c : F_ZQ_16R->Components())
    if (auto *control = dynamic_cast<TControl *>(c)) {
      ++controls;
      // Compares both ways: a listed control without the hand fails, and so does an unlisted one
      // that has it.
      EXPECT_EQ(control->Cursor() == crHandPoint, hand.count(control->Name()) == 1) << control->Name();
    }
  // 52 controls plus the timer and the port, which the cast skips, make 54.
  EXPECT_EQ(controls + 2, 54) << "every component but the timer and the port is a control";
}

TEST_F(MainLayoutTest, EditsUpperCaseAndLimitTypedTextInBytes) {
  StartTool();
  TF_ZQ_16R &w = *F_ZQ_16R;
  // Limits count bytes, with two for a Chinese character: 中文 takes 4 and is accepted, 中文a takes 5
  // and is refused. The frame box accepts 19 pairs, 56 characters, which is one pair more than a
  // frame has.
  struct Case {
    TEdit *edit;
    const char *typed;
    const char *accepted; // nullptr: refused
  } cases[] = {{w.edt_XD, "7f", "7F"},
               {w.edt_XD, "7f1", nullptr},
               {w.edt_NodeID, "ab12", "AB12"},
               {w.edt_NodeID, "ab123", nullptr},
               {w.edt_UserDef, "中文", "中文"},
               {w.edt_NetID, "中文a", nullptr},
               {w.eCmd_1, "aa 5c 00 00 00 00 00 00 00 00 00 00 00 00 00 12 00 18 aa",
                "AA 5C 00 00 00 00 00 00 00 00 00 00 00 00 00 12 00 18 AA"}};
  for (const Case &c : cases) {
    std::optional<AnsiString> result = c.edit->AcceptTyped(c.typed);
    if (c.accepted) {
      // Stops the test here on a refusal, since the next line dereferences the result.
      ASSERT_TRUE(result.has_value()) << c.typed;
      EXPECT_EQ(*result, c.accepted);
    } else {
      EXPECT_FALSE(result.has_value()) << c.typed;
    }
  }
}

} // namespace
