/*
 * Holds a table of the main window's controls and compares it in both directions with a TF_ZQ_16R
 * built directly, so a moved, changed, added or missing control fails. The other tests call
 * StartTool first and look at F_ZQ_16R as the start leaves it: states, defaults, hints, cursors
 * and focus order. Keys and pastes are sent as Qt events, which are handled before sendEvent
 * returns, so a result can be read at once without running the message loop. Texts are held in GBK
 * and converted where Qt needs a QString.
 */
#include "MainWindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <iomanip>
#include <set>
#include <typeinfo>

// Failures name the font by its parts (its name is GBK).
void PrintTo(const TFont &font, std::ostream *out) {
  *out << font.height << " px" << (font.bold ? " bold" : "") << " colour 0x" << std::hex << std::setw(6)
       << std::setfill('0') << font.color << std::dec;
}

namespace {

using MainLayoutTest = MainWindowTest;

// ---- Every control as the layout places it ----

const TFont WindowFont = {"宋体", 16, clWindowText, false};
const TFont SmallFont = {"宋体", 14, clWindowText, false};
const TFont RedFont = {"宋体", 16, clRed, false};
const TFont GreyFont = {"宋体", 16, clGray, false};
const TFont ModeTypeFont = {"宋体", 19, clRed, true};
const TFont QuestionFont = {"宋体", 29, clRed, true};

// One string of four lines, with CR LF between them but none at the end; it is compared as a whole
// with the hint of lst1.
const char *const PortListHint = "自动搜索模式：本机可用COM口列表；\r\n"
                                 "配置指定模式：可在程序目录配置文件中通过以下配置指定端口\r\n"
                                 "   [ROZAdado]\r\n"
                                 "   Port=com3";

enum Size { Fixed, Auto }; // an auto-size label takes the size of its caption
// Short names for the enabled and visible columns, in that order: On, Off is an enabled control
// that is hidden, such as img_Velkan, and Off, On a disabled one that is seen, such as btn2.
const bool On = true, Off = false;

// What one control should look like. Rows are looked up by name, so their order does not matter to
// the test. Width and height are compared only in a Fixed row; in an Auto row they merely inform
// the reader.
struct ControlRow {
  const char *name;
  // Compared with the type of the object itself, so a class derived from the expected one fails
  // too.
  const std::type_info &kind;
  const char *parent; // nullptr: the window
  // left and top count from the parent, not from the window: lb_A has 24 although its box grp_Read
  // starts at 168.
  int left, top, width, height;
  Size size;
  const char *text; // the caption; of an edit or a drop-down list its text, of the memo its lines
  const char *hint;
  // Counted anew within each parent, so btn_OpenPort, btn2 and mmo1 all have 0.
  int tabOrder; // -1: takes no focus
  bool enabled, visible;
  TFont font;
};

// clang-format off
const ControlRow MainWindowControls[] = {
  {"grp_tab01_Port", typeid(TGroupBox),   nullptr,          3,   6, 161, 624, Fixed, "端口操作", "", 0, On, On, WindowFont},
  {"grp_Read",       typeid(TGroupBox),   nullptr,        168,   8, 233, 281, Fixed, "模块数据读取", "", 1, On, On, WindowFont},
  {"grp_Setup",      typeid(TGroupBox),   nullptr,        408,   8, 465, 281, Fixed, "模块参数设置", "", 3, On, On, WindowFont},
  {"grp_MMO",        typeid(TGroupBox),   nullptr,        168, 295, 705, 337, Fixed, "数据列表", "", 4, On, On, WindowFont},
  {"stat1",          typeid(TStatusBar),  nullptr,          0, 632, 882,  19, Fixed, "", "", -1, On, On, WindowFont},

  {"btn_OpenPort",   typeid(TButton),     "grp_tab01_Port", 40,  24,  75,  41, Fixed, "打开端口", "", 0, On, On, WindowFont},
  {"LB_1",           typeid(TLabel),      "grp_tab01_Port", 16,  80,  32,  16, Auto,  "LB_1", "", -1, On, On, WindowFont},
  {"lst1",           typeid(TListBox),    "grp_tab01_Port", 16, 104, 121, 105, Fixed, "", PortListHint, 1, On, On, WindowFont},
  {"rg_Port",        typeid(TRadioGroup), "grp_tab01_Port", 16, 216, 113, 169, Fixed, "波特率选择", "模块设置时，串口波特率必须9600bps", 2, On, On, WindowFont},
  {"rg_FlowMode",    typeid(TRadioGroup), "grp_tab01_Port", 16, 392, 113,  65, Fixed, "USB模式", "若USB-TTL模块不同造成接收数据不正常可以切换尝试", 3, On, On, WindowFont},
  {"SM_ModeType",    typeid(TLabel),      "grp_tab01_Port", 40, 464,  73,  19, Fixed, "SM_ModeType", "", -1, On, On, ModeTypeFont},
  {"img_Velkan",     typeid(TImage),      "grp_tab01_Port", 32, 486,  81, 124, Fixed, "", "", -1, On, Off, WindowFont},
  {"img_ZQ_16R",     typeid(TImage),      "grp_tab01_Port", 32, 488,  81, 124, Fixed, "", "", -1, On, Off, WindowFont},

  {"btn2",           typeid(TButton),     "grp_Read",       14,  32,  75,  33, Fixed, "查询设置", "模块详细信息(当前设置值)读取", 0, Off, On, WindowFont},
  {"btn3",           typeid(TButton),     "grp_Read",      102,  32,  75,  33, Fixed, "版本读取", "模块固件版本读取", 1, Off, On, WindowFont},
  {"lb_Quest",       typeid(TLabel),      "grp_Read",      192,  32,  30,  29, Auto,  "？", "点击查看问题提示", -1, On, Off, QuestionFont},
  {"lb_A",           typeid(TLabel),      "grp_Read",       24,  80,  56,  16, Auto,  "模块ID:", "模块ID:", -1, On, On, WindowFont},
  {"lb_B",           typeid(TLabel),      "grp_Read",       24, 104,  56,  16, Auto,  "组网ID:", "组网ID:", -1, On, On, WindowFont},
  {"lb_C",           typeid(TLabel),      "grp_Read",       24, 128,  72,  16, Auto,  "RF Power:", "RF Power:", -1, On, On, WindowFont},
  {"lb_D",           typeid(TLabel),      "grp_Read",       24, 152,  56,  16, Auto,  "波特率:", "波特率:", -1, On, On, WindowFont},
  {"lb_E",           typeid(TLabel),      "grp_Read",       24, 176,  56,  16, Auto,  "RF信道:", "RF信道:", -1, On, On, WindowFont},
  {"lb_F",           typeid(TLabel),      "grp_Read",       24, 208,  96,  16, Auto,  "模块版本号：", "模块版本号：", -1, On, On, WindowFont},
  {"btn6",           typeid(TButton),     "grp_Read",       16, 240, 169,  33, Fixed, "恢复出厂设置", "", 2, Off, On, WindowFont},

  {"lb_httpToSite",  typeid(TLabel),      "grp_Setup",     120,   0, 328,  16, Auto,  "官网:www.zorvic.example  咨询:0755-88886666", "点击直达Zorvic无线官网", -1, On, On, RedFont},
  {"chk_PowerSave",  typeid(TCheckBox),   "grp_Setup",      16,  32,  97,  17, Fixed, "断电后保存", "", 0, Off, On, WindowFont},
  {"lb_9",           typeid(TLabel),      "grp_Setup",      16,  64,  56,  16, Auto,  "模块ID:", "", -1, On, On, WindowFont},
  {"edt_NodeID",     typeid(TEdit),       "grp_Setup",      96,  56,  65,  24, Fixed, "0000", "模块ID仅在部分版本中有效", 1, On, On, WindowFont},
  {"lb_15",          typeid(TLabel),      "grp_Setup",     169,  62, 112,  16, Auto,  "(16进制双字节)", "", -1, On, On, GreyFont},
  {"lb_10",          typeid(TLabel),      "grp_Setup",      16,  96,  56,  16, Auto,  "组网ID:", "", -1, On, On, WindowFont},
  {"edt_NetID",      typeid(TEdit),       "grp_Setup",      96,  90,  65,  24, Fixed, "0000", "", 2, On, On, WindowFont},
  {"lb_16",          typeid(TLabel),      "grp_Setup",     169,  90, 112,  16, Auto,  "(16进制双字节)", "", -1, On, On, GreyFont},
  {"lb_11",          typeid(TLabel),      "grp_Setup",      16, 128,  72,  16, Auto,  "RF Power:", "", -1, On, On, WindowFont},
  {"cbb_Power",      typeid(TComboBox),   "grp_Setup",      96, 124, 145,  24, Fixed, "0:  12dbm(默认)", "", 3, On, On, WindowFont},
  {"lb_12",          typeid(TLabel),      "grp_Setup",      16, 160,  64,  16, Auto,  "波特率：", "", -1, On, On, WindowFont},
  {"cbb_BaudRate",   typeid(TComboBox),   "grp_Setup",      96, 158, 145,  24, Fixed, "9600bps", "", 4, On, On, WindowFont},
  {"lb_13",          typeid(TLabel),      "grp_Setup",      16, 194,  56,  16, Auto,  "RF信道:", "", -1, On, On, WindowFont},
  {"edt_XD",         typeid(TEdit),       "grp_Setup",      96, 192,  49,  24, Fixed, "60", "", 5, On, On, WindowFont},
  {"lb_14",          typeid(TLabel),      "grp_Setup",     150, 194, 144,  16, Auto,  "(16进制单字节0~80)", "", -1, On, On, GreyFont},
  {"SM_1",           typeid(TLabel),      "grp_Setup",      16, 234,  88,  16, Auto,  "自定义数据:", "", -1, On, On, WindowFont},
  {"edt_UserDef",    typeid(TEdit),       "grp_Setup",     112, 229,  57,  24, Fixed, "0000", "(16进制双字节)", 8, On, On, WindowFont},
  {"btn7",           typeid(TButton),     "grp_Setup",     200, 232,  97,  33, Fixed, "校验码生成", "按照\"发出命令\"文本框前17字节生成对应的第18位校验字节", 7, On, On, WindowFont},
  {"btn4",           typeid(TButton),     "grp_Setup",     328, 232, 113,  33, Fixed, "生成命令字", "按照各项参数设置生成命令字", 6, On, On, WindowFont},
  {"img3",           typeid(TImage),      "grp_Setup",     328,  72, 105, 105, Fixed, "", "点击直达官方天猫旗舰店https://zorvic.shop.example", -1, On, On, WindowFont},

  {"img1",           typeid(TImage),      "grp_MMO",        96,   9, 425,  16, Fixed, "", "", -1, On, On, WindowFont},
  {"lb_7",           typeid(TLabel),      "grp_MMO",        16,  33,  72,  16, Auto,  "发出命令:", "", -1, On, On, WindowFont},
  {"eCmd_1",         typeid(TEdit),       "grp_MMO",        96,  25, 473,  24, Fixed, "", "双击查看命令字解析说明", 1, On, On, WindowFont},
  {"lb_8",           typeid(TLabel),      "grp_MMO",        16,  65,  72,  16, Auto,  "返回消息:", "", -1, On, On, WindowFont},
  {"eCmd_2",         typeid(TEdit),       "grp_MMO",        96,  57, 473,  24, Fixed, "", "双击查看命令字解析说明", 2, On, On, WindowFont},
  {"chk_Auto",       typeid(TCheckBox),   "grp_MMO",       581,  24,  51,  17, Fixed, "自动", "启动定时发送每秒重复发一次设置指令", 5, Off, On, SmallFont},
  {"btn_Sand",       typeid(TButton),     "grp_MMO",       640,  16,  49,  33, Fixed, "发送", "向模块发送左侧命令字", 4, Off, On, WindowFont},
  {"btn5",           typeid(TButton),     "grp_MMO",       640,  56,  49,  33, Fixed, "保存", "收发信息保存到文本文件", 3, On, On, WindowFont},
  {"mmo1",           typeid(TMemo),       "grp_MMO",         8, 104, 689, 225, Fixed, "mmo1\r\n", "", 0, On, On, SmallFont},
};
// clang-format on

AnsiString ShownText(const TControl &control) {
  // The three kinds with a text of their own are asked for it; for the others the caption counts,
  // which is empty for lst1, the images and the status bar.
  if (auto *edit = dynamic_cast<const TEdit *>(&control))
    return edit->Text();
  if (auto *combo = dynamic_cast<const TComboBox *>(&control))
    return combo->Text();
  // Text ends each line with CR LF, which is why the table gives mmo1 a line end.
  if (auto *memo = dynamic_cast<const TMemo *>(&control))
    return memo->Lines()->Text();
  return control.Caption();
}

// The window as its layout makes it, before any handler has run; a slipped
// line in the layout file shows here.
TEST_F(MainLayoutTest, EveryControlStandsAsTheLayoutTableSays) {
  TF_ZQ_16R window;
  EXPECT_EQ(window.Caption(), "Zorvic无线");
  EXPECT_EQ(window.Width(), 882);
  EXPECT_EQ(window.Height(), 651);
  EXPECT_EQ(window.Color(), clBtnFace);
  EXPECT_EQ(window.Font(), WindowFont);

  // Filled from the table in the first loop and read in the second, which goes from the window
  // back to the table to find controls without a row.
  std::set<AnsiString> listed;
  for (const ControlRow &row : MainWindowControls) {
    SCOPED_TRACE(row.name);
    listed.insert(row.name);
    auto *control = dynamic_cast<TControl *>(window.FindComponent(row.name));
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(typeid(*control) == row.kind) << typeid(*control).name();
    EXPECT_EQ(control->Parent(), row.parent ? window.FindComponent(row.parent) : &window);
    EXPECT_EQ(control->Left(), row.left);
    EXPECT_EQ(control->Top(), row.top);
    auto *label = dynamic_cast<TLabel *>(control);
    // For anything but a label the pointer is null and the left side false, so such a row must say
    // Fixed. A label may be either: SM_ModeType is one of fixed size.
    EXPECT_EQ(label && label->AutoSize(), row.size == Auto);
    // An auto-size label is measured with the font at hand, so its size may differ between
    // machines and is left out.
    if (row.size == Fixed) {
      EXPECT_EQ(control->Width(), row.width);
      EXPECT_EQ(control->Height(), row.height);
    }
    EXPECT_EQ(ShownText(*control), row.text);
    EXPECT_EQ(control->Hint(), row.hint);
    EXPECT_EQ(control->TabOrder(), row.tabOrder);
    EXPECT_EQ(control->Enabled(), row.enabled);
    EXPECT_EQ(control->Visible(), row.visible);
    EXPECT_EQ(control->Font(), row.font);
    EXPECT_EQ(control->Color(), std::nullopt) << "only the window has a colour of its own";
  }
  for (TComponent *component : window.Components()) {
    if (!dynamic_cast<TControl *>(component))
      continue;
    EXPECT_EQ(listed.count(component->Name()), 1u) << component->Name() << " is missing from the table";
  }
}

TEST_F(MainLayoutTest, RequestControlsStartDisabledAndPicturesHidden) {
  StartTool();
  TF_ZQ_16R &w = *F_ZQ_16R;
  // The type is spelled out because the members are pointers to different classes, from which the
  // loop could not deduce one element type.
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
  EXPECT_EQ(w.cbb_Power->Items()->Count(), 15);
  EXPECT_EQ(w.cbb_Power->Text(), "0:  12dbm(默认)");
  EXPECT_EQ(w.cbb_Power->Items()->Get(10), "10: -15dbm");
  EXPECT_EQ(w.cbb_BaudRate->Text(), "9600bps");
  EXPECT_EQ(w.rg_Port->SelectedText(), "9600");
  EXPECT_EQ(w.rg_FlowMode->SelectedText(), "模式A");
  EXPECT_EQ(w.eCmd_1->Text(), "");
  // The port component still has its preset here; the port named in the configuration is a value
  // of its own, pub_CfgPort, which is - after a first start.
  EXPECT_EQ(w.cmPort1->Port(), "COM5");
  EXPECT_EQ(w.cmPort1->BaudRate(), br9600);
  EXPECT_EQ(w.cmPort1->FlowControl().ControlDTR, dtrDisable);
  EXPECT_EQ(w.cmPort1->FlowControl().ControlRTS, rtsHandshake);
  EXPECT_TRUE(w.cmPort1->FlowControl().OutCTSFlow);
}

TEST_F(MainLayoutTest, WindowIsFixedAndStatusPanelFiveFillsTheBar) {
  StartTool();
  TF_ZQ_16R &w = *F_ZQ_16R;
  EXPECT_EQ(w.Width(), 882);
  EXPECT_EQ(w.Height(), 651);
  ASSERT_EQ(w.stat1->PanelCount(), 6);
  // Panels 0 to 4 take 300 pixels, 100 of them panel 1, and the last reaches from there to 882,
  // the window's width, which makes it 582 wide.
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
  // The caption is rebuilt from the hint and not from itself, so a value shown before would not
  // stay in front of the new one.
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
      // Comparing two truth values catches both errors: a listed control without the hand and an
      // unlisted one with it.
      EXPECT_EQ(control->Cursor() == crHandPoint, hand.count(control->Name()) == 1) << control->Name();
    }
  // The 52 controls, as many as the table above has rows, and the two other components make 54.
  EXPECT_EQ(controls + 2, 54) << "every component but the timer and the port is a control";
}

TEST_F(MainLayoutTest, TabAndEnterWalkTheEnabledControlsAndEachRadioGroupIsOneStop) {
  StartTool();
  TF_ZQ_16R &w = *F_ZQ_16R;
  w.Show();
  // QApplication::focusWidget gives a widget only while a window of the program is active.
  QApplication::setActiveWindow(w.Widget());
  // Disabled controls are skipped: grp_Read has none enabled and drops out whole, and
  // chk_PowerSave, btn_Sand and chk_Auto are missing too. Groups follow by their tab order, then
  // the controls within: edt_UserDef has 8 and comes after btn7 with 7, though it stands to its
  // left. btn_OpenPort closes the list because the walk wraps round; as it also opens the list,
  // the reversed order fits the walk backwards.
  const std::vector<AnsiString> order = {"btn_OpenPort", "lst1",      "rg_Port 9600", "rg_FlowMode 模式A",
                                         "edt_NodeID",   "edt_NetID", "cbb_Power",    "cbb_BaudRate",
                                         "edt_XD",       "btn4",      "btn7",         "edt_UserDef",
                                         "mmo1",         "eCmd_1",    "eCmd_2",       "btn5",
                                         "btn_OpenPort"};
  auto walk = [&](const std::function<void()> &step) {
    w.btn_OpenPort->Widget()->setFocus(Qt::OtherFocusReason);
    std::vector<AnsiString> walked;
    for (size_t i = 0; i < order.size(); ++i) {
      QWidget *focused = QApplication::focusWidget();
      TControl *control = focused ? TControl::OfWidget(focused) : nullptr;
      // In a radio group the focus lies on a button and not on the group, so the group is found
      // through the button's parent. The button's text is added, which gives rg_Port 9600. The
      // cast of a null widget gives null and leads to the other branch.
      if (auto *item = qobject_cast<QRadioButton *>(focused)) // a radio group's own widget
        walked.push_back(TControl::OfWidget(item->parentWidget())->Name() + " " + QStringToGbk(item->text()));
      else
        walked.push_back(control ? control->Name() : "?");
      step();
    }
    return walked;
  };
  auto key = [](Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // Captured by value, as key and modifiers are gone when the returned function runs.
    return [=] {
      QKeyEvent press(QEvent::KeyPress, key, modifiers);
      QApplication::sendEvent(QApplication::focusWidget(), &press);
    };
  };
  EXPECT_EQ(walk(key(Qt::Key_Tab, Qt::NoModifier)), order);
  EXPECT_EQ(walk([&] { w.SelectNextControl(); }), order) << "Enter";
  EXPECT_EQ(walk(key(Qt::Key_Backtab, Qt::ShiftModifier)), std::vector<AnsiString>(order.rbegin(), order.rend()));
}

// Keys and pastes as Qt hands them to a focused box: a key with its text, and
// Ctrl+V with the text on the clipboard.
enum Input { Typed, Pasted };

void Give(TEdit *edit, Input how, const AnsiString &text) {
  QWidget *box = edit->Widget();
  if (how == Pasted) {
    // The text must be on the clipboard before the key event, which makes the box read it at once.
    QApplication::clipboard()->setText(GbkToQString(text));
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(box, &paste);
    return;
  }
  // Converted first so that each step below is a whole character: a Chinese one is two bytes in
  // GBK but one QChar here.
  QString keys = GbkToQString(text);
  for (QChar key : keys) {
    // Qt's key codes for letters are those of the capitals, so the code is upper-cased while the
    // text keeps the letter as typed: a goes in as Key_A with the text a. The capitals in the
    // expected results are thus the box's own work.
    QKeyEvent press(QEvent::KeyPress, key.toUpper().unicode(), Qt::NoModifier, QString(key));
    QApplication::sendEvent(box, &press);
  }
}

TEST_F(MainLayoutTest, EditsTakeTypedAndPastedTextAsFarAsItFitsInBytes) {
  StartTool();
  TF_ZQ_16R &w = *F_ZQ_16R;
  const AnsiString longFrame = "aa 5c 00 00 00 00 00 00 00 00 00 00 00 00 00 12 00 18 aa";
  const AnsiString longText(40000, 'a');
  // Room is counted in GBK bytes: edt_NodeID, edt_NetID and edt_UserDef take 4, edt_XD 2. 中文 fills
  // four, so a further a is refused; a中文 would need five and ends as A中, as no character is cut in
  // half. A paste fills the room the selection frees: abc over the last two zeros gives 00AB, and
  // abcd after the 1 of 12 gives 1AB2. It ends at the first line break, so a text starting with
  // one leaves the selection deleted and the box empty.
  struct Case {
    TEdit *edit;
    const char *start;
    int selectFrom, selectLength; // the cursor stands at the end of the selection
    Input how;
    AnsiString given;
    AnsiString shown;
  } cases[] = {
      {w.edt_XD, "", 0, 0, Typed, "7f", "7F"},
      {w.edt_XD, "", 0, 0, Typed, "7f1", "7F"},
      {w.edt_NodeID, "", 0, 0, Typed, "ab123", "AB12"},
      {w.edt_UserDef, "", 0, 0, Typed, "中文", "中文"},
      {w.edt_NetID, "", 0, 0, Typed, "中文a", "中文"},
      {w.eCmd_1, "", 0, 0, Typed, longFrame, UpperCase(longFrame)},
      {w.edt_NodeID, "0000", 0, 4, Pasted, "abcd1234", "ABCD"},
      {w.edt_NodeID, "0000", 0, 4, Pasted, "1234 ", "1234"},
      {w.edt_NodeID, "0000", 0, 4, Pasted, "1234\r\n", "1234"},
      {w.edt_NodeID, "0000", 0, 4, Pasted, "12\n34", "12"},
      {w.edt_NodeID, "0000", 2, 2, Pasted, "abc", "00AB"},
      {w.edt_NodeID, "12", 1, 0, Pasted, "abcd", "1AB2"},
      {w.edt_NetID, "0000", 0, 4, Pasted, "中文a", "中文"},
      {w.edt_NetID, "0000", 0, 4, Pasted, "a中文", "A中"},
      {w.edt_XD, "60", 0, 2, Pasted, "7f0", "7F"},
      {w.edt_XD, "60", 2, 0, Pasted, "7", "60"},
      {w.edt_UserDef, "0000", 0, 4, Pasted, "\r\n12", ""},
      {w.eCmd_1, "", 0, 0, Pasted, "AA 5C\r\nBB 12", "AA 5C"},
      {w.eCmd_2, "", 0, 0, Pasted, "aa 5c\nbb 12", "AA 5C"},
      {w.eCmd_1, "", 0, 0, Pasted, longText, UpperCase(longText)},
  };
  for (const Case &c : cases) {
    // The given text is cut to 20 bytes here, or the case with 40000 characters would fill the
    // output.
    SCOPED_TRACE(testing::Message() << c.edit->Name() << " " << (c.how == Typed ? "typed " : "pasted ")
                                    << c.given.substr(0, 20));
    c.edit->SetText(c.start);
    // Length 0 selects nothing and only places the cursor: position 2 in 60 is the end of a full
    // box, where the pasted 7 finds no room.
    static_cast<QLineEdit *>(c.edit->Widget())->setSelection(c.selectFrom, c.selectLength);
    Give(c.edit, c.how, c.given);
    EXPECT_EQ(c.edit->Text(), c.shown);
  }
}

} // namespace
