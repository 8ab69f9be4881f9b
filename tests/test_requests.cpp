/*
 * Drives the tool's main window through its own controls against a simulated serial module and
 * checks what the user sees and what goes over the line. A click puts a frame in eCmd_1, a Send
 * line in the traffic list and a name in pub_CmdState; bytes coming back gather in pub_RecBuffer
 * as text, three characters a byte. A tick that finds that text unchanged moves it to a Rec line
 * and eCmd_2, and decodes it if a query or version request is waiting. Tests fire the ticks and
 * move the millisecond clock by hand, apart from the wall clock that stamps the lines. The port
 * has to be opened, and bytes waited for, before the ticks that are to see them.
 */
#include "FrameText.h"
#include "MainWindowFixture.h"
#include "ModuleSimulator.h"
#include "PseudoTerminal.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

using namespace std::chrono_literals;
using modsim::FaultMode;

namespace {

// The wall clock of the fixture as "hh:nn:ss".
const AnsiString Time = "10:30:45";

// One label that shows a module value. The letter is the key by which SenderCase::resetLabels
// names it, and bareCaption is the caption with no value behind it.
struct ValueLabel {
  char letter;
  // A pointer to member, so the table can exist before there is a window; Label() binds it to
  // F_ZQ_16R.
  TLabel *TF_ZQ_16R::*label;
  const char *bareCaption;
};
const ValueLabel ValueLabels[] = {
    {'A', &TF_ZQ_16R::lb_A, "模块ID:"}, {'B', &TF_ZQ_16R::lb_B, "组网ID:"}, {'C', &TF_ZQ_16R::lb_C, "RF Power:"},
    {'D', &TF_ZQ_16R::lb_D, "波特率:"}, {'E', &TF_ZQ_16R::lb_E, "RF信道:"}, {'F', &TF_ZQ_16R::lb_F, "模块版本号："},
};

// "01 0A" to its raw bytes.
std::string Raw(const std::string &hex) {
  std::string bytes;
  // Steps over two digits and one blank at a time, so a trailing blank or an empty string adds no
  // byte. "01 0A" has 5 characters: i = 0 and 3 are read, i = 6 ends the loop. Writing i + 1 <
  // size rather than i < size - 1 keeps an empty string from wrapping the unsigned size.
  for (size_t i = 0; i + 1 < hex.size(); i += 3)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// Raw bytes as the receive handler writes them: a blank after every byte.
AnsiString ReplyText(const std::string &bytes) {
  // The last blank makes each byte exactly three characters long, which BytesIn and the checks of
  // pub_RecBuffer rely on when they divide or multiply by 3.
  return modsim::FrameText(bytes) + " ";
}

// The bytes a "█Rec:" line shows.
int BytesIn(const AnsiString &recLine) {
  // The line must hold the mark, as those from RecLines() do. The mark's length is taken from the
  // same literal because "█" is more than one char. A text of "01 02 03 " then gives 9 / 3 = 3
  // bytes.
  size_t text = recLine.find("█Rec:") + AnsiString("█Rec:").size();
  return static_cast<int>((recLine.size() - text) / 3);
}

// On the labels these read 1A2B, 3C4D, 12(-25dbm), 04(9600bps) and 7F: the power index is shown in
// decimal, the channel in hex.
modsim::ModuleSettings SampleSettings() {
  modsim::ModuleSettings settings;
  settings.moduleId = {0x1A, 0x2B};
  settings.networkId = {0x3C, 0x4D};
  settings.powerIndex = 12;
  settings.baudIndex = 4;
  settings.channel = 0x7F;
  return settings;
}

// The 18-byte answer to a query, 54 characters once in pub_RecBuffer.
std::string SampleSettingsReply() {
  return modsim::SettingsFrame(modsim::Query, SampleSettings());
}

class RequestTest : public MainWindowTest {
protected:
  // The tool started with one module on COM3, found and opened by the open button.
  bool OpenPort(FaultMode mode = FaultMode::Normal) {
    // The mode is set before the simulator starts, and the link stands before the click, since the
    // button can only open a port it finds. The result tells whether the port is connected, so
    // callers assert it before going on.
    std::filesystem::create_directory(dir + "/ports");
    sim.SetMode(mode);
    sim.Start();
    sim.LinkAs(dir + "/ports/com3");
    StartTool();
    F_ZQ_16R->btn_OpenPort->Click();
    return F_ZQ_16R->cmPort1->Connected();
  }

  // Bytes from the module, through the receive handler.
  bool Receive(const std::string &bytes) {
    // The target is taken before sending, because the bytes may arrive at any time afterwards.
    // pub_RecCount suits the wait better than pub_RecBuffer, which is emptied when a reply
    // completes. On return the bytes have been through the handler, so the next Tick sees them.
    int64_t total = pub_RecCount + static_cast<int64_t>(bytes.size());
    sim.Send(bytes);
    return PumpUntil([&] { return pub_RecCount >= total; });
  }
  // Waits for an answer the simulator sends by itself, by the length of the pending text: 18 bytes
  // are 54 characters. Call it before the ticks that complete the reply, as they empty the buffer
  // and the wait would then run out.
  bool ReceiveReplyTo(size_t bytes) {
    return PumpUntil([&] { return pub_RecBuffer.size() >= 3 * bytes; });
  }

  // Keeps the order of the traffic list, so back() on the result is the newest such line.
  std::vector<AnsiString> LinesWith(const AnsiString &mark) const {
    std::vector<AnsiString> found;
    for (const AnsiString &line : TrafficLines())
      if (line.find(mark) != AnsiString::npos)
        found.push_back(line);
    return found;
  }
  std::vector<AnsiString> RecLines() const { return LinesWith("█Rec:"); }
  std::vector<AnsiString> SendLines() const { return LinesWith(" Send:"); }

  TLabel *Label(const ValueLabel &value) const { return F_ZQ_16R->*value.label; }
  // Every value label shows a value of its own, so that a reset shows.
  void FillValueLabels() {
    for (const ValueLabel &value : ValueLabels)
      Label(value)->SetCaption(value.bareCaption + AnsiString("v"));
  }
  // Writes the panel that Status() reads, so a test can place a text without running a request.
  void SetStatus(const AnsiString &text) { F_ZQ_16R->stat1->Panel(5)->SetText(text); }

  modsim::ModuleSimulator sim;
};

// ---- Senders ----

struct SenderCase {
  const char *name;
  TButton *TF_ZQ_16R::*button;
  AnsiString frameBox; // eCmd_1 before the click
  AnsiString frame;    // sent, shown in eCmd_1 and in the traffic line
  // Kept apart from frame because the typed text is shown as it stands while its blanks do not go
  // over the line.
  AnsiString wire;     // the bytes the module gets, as frame text
  AnsiString state;
  // Letters from ValueLabels whose labels the click returns to their bare caption; an empty string
  // means that none changes.
  const char *resetLabels;
  AnsiString endStatus; // at the next tick; empty while the request waits for its reply
};

TEST_F(RequestTest, EachSenderWritesItsFrameAndStartsItsRequest) {
  // Blanks in odd places: leading, missing between two bytes, doubled and trailing. The box and
  // the Send line must keep them, while the module gets the plain bytes of the version frame.
  const AnsiString typed = " AA 5D00 00  00 00 00 00 00 00 00 00 00 00 00 00 00 07 ";
  const SenderCase cases[] = {
      {"query", &TF_ZQ_16R::btn2, "11 22", QueryFrameText, QueryFrameText, "QueryBegin", "ABCDE", ""},
      {"version", &TF_ZQ_16R::btn3, "11 22", VersionFrameText, VersionFrameText, "VerBegin", "F", ""},
      {"factory", &TF_ZQ_16R::btn6, "11 22", FactoryFrameText, FactoryFrameText, "DefultBegin", "ABCDEF",
       "恢复出厂设置发出，请查看返回信息"},
      {"typed", &TF_ZQ_16R::btn_Sand, typed, typed, VersionFrameText, "SendCmdBegin", "",
       "自定义设置发出，请查看返回信息"},
      {"empty box", &TF_ZQ_16R::btn_Sand, "", "", "", "SendCmdBegin", "", "自定义设置发出，请查看返回信息"},
  };
  sim.SetSettings(SampleSettings());
  // With a silent module no reply can end a request, so the state after the tick depends on the
  // sender alone. The module still acts on the frames, as the last check of its settings shows.
  ASSERT_TRUE(OpenPort(FaultMode::Silent));
  // Grows over all the cases and is compared once at the end, so extra, missing or reordered bytes
  // between two sends show as well.
  std::string wire;
  for (const SenderCase &c : cases) {
    SCOPED_TRACE(c.name);
    F_ZQ_16R->eCmd_1->SetText(c.frameBox);
    F_ZQ_16R->eCmd_2->SetText("01 02 ");
    FillValueLabels();
    size_t lines = TrafficLines().size();
    // Gives each case a clock value of its own; otherwise pub_CmdTick could match with a value
    // left by the case before.
    clock += 7;

    (F_ZQ_16R->*c.button)->Click();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(F_ZQ_16R->eCmd_1->Text(), c.frame);
    EXPECT_EQ(F_ZQ_16R->eCmd_2->Text(), "");
    ASSERT_EQ(TrafficLines().size(), lines + 1);
    EXPECT_EQ(TrafficLines().back(), Time + " Send:" + c.frame);
    EXPECT_EQ(pub_CmdState, c.state);
    EXPECT_EQ(pub_CmdTick, clock);
    for (const ValueLabel &value : ValueLabels) {
      bool reset = std::strchr(c.resetLabels, value.letter) != nullptr;
      EXPECT_EQ(Label(value)->Caption(), value.bareCaption + AnsiString(reset ? "" : "v")) << value.letter;
    }
    wire += Raw(c.wire);

    // One tick without a reply ends a factory or typed send and puts up its status text, but
    // leaves a query or version request waiting. The click of the next case simply replaces a
    // request that still waits.
    Tick();
    if (c.endStatus.empty()) {
      EXPECT_EQ(pub_CmdState, c.state);
    } else {
      EXPECT_EQ(pub_CmdState, "");
      EXPECT_EQ(Status(), c.endStatus);
    }
  }
  // The simulator receives in its own time, so the bytes are awaited before they are compared.
  ASSERT_TRUE(PumpUntil([&] { return sim.ReceivedBytes().size() >= wire.size(); }));
  EXPECT_EQ(modsim::FrameText(sim.ReceivedBytes()), modsim::FrameText(wire));
  EXPECT_EQ(sim.Settings(), modsim::ModuleSettings{}) << "the factory frame restored the factory settings";
}

TEST_F(RequestTest, QueryRoadShowsTheDecodedSettingsTwoTicksAfterTheReply) {
  sim.SetSettings(SampleSettings());
  ASSERT_TRUE(OpenPort());
  // Old values to tell the labels apart: the click must clear the module ID but leave the version,
  // which a query does not read. The question mark is shown so that its hiding on success can be
  // seen.
  F_ZQ_16R->lb_A->SetCaption("模块ID:9999");
  F_ZQ_16R->lb_F->SetCaption("模块版本号：1.23");
  F_ZQ_16R->lb_Quest->SetVisible(true);
  F_ZQ_16R->btn2->Click();

  EXPECT_EQ(F_ZQ_16R->eCmd_1->Text(), QueryFrameText);
  EXPECT_EQ(F_ZQ_16R->eCmd_2->Text(), "");
  EXPECT_EQ(TrafficLines(),
            std::vector<AnsiString>{"10:30:45 Send:AA 5C 00 00 00 00 00 00 00 00 00 00 00 00 00 12 00 18"});
  EXPECT_EQ(F_ZQ_16R->lb_A->Caption(), "模块ID:");
  EXPECT_EQ(F_ZQ_16R->lb_E->Caption(), "RF信道:");
  EXPECT_EQ(F_ZQ_16R->lb_F->Caption(), "模块版本号：1.23");
  EXPECT_EQ(pub_CmdState, "QueryBegin");
  ASSERT_TRUE(sim.WaitForFrames(1, 3s));
  EXPECT_EQ(modsim::FrameText(sim.ReceivedBytes()), QueryFrameText);

  // All 18 bytes must be in before the first tick. If a tick saw only part of them, the text would
  // change again and the reply would complete a tick later than checked here.
  ASSERT_TRUE(ReceiveReplyTo(18));
  Tick();
  EXPECT_EQ(pub_CmdState, "QueryBegin") << "a text that just changed is only remembered";
  EXPECT_TRUE(RecLines().empty());
  // The second tick finds the same text, and in that one tick shows the line, decodes the labels,
  // sets the status and ends the request.
  Tick();
  EXPECT_EQ(F_ZQ_16R->lb_A->Caption(), "模块ID:1A2B");
  EXPECT_EQ(F_ZQ_16R->lb_B->Caption(), "组网ID:3C4D");
  EXPECT_EQ(F_ZQ_16R->lb_C->Caption(), "RF Power:12(-25dbm)");
  EXPECT_EQ(F_ZQ_16R->lb_D->Caption(), "波特率:04(9600bps)");
  EXPECT_EQ(F_ZQ_16R->lb_E->Caption(), "RF信道:7F");
  EXPECT_EQ(F_ZQ_16R->lb_F->Caption(), "模块版本号：1.23");
  EXPECT_EQ(Status(), "查询完成.");
  EXPECT_FALSE(F_ZQ_16R->lb_Quest->Visible());
  EXPECT_EQ(pub_CmdState, "");
  EXPECT_EQ(F_ZQ_16R->LB_1->Caption(), "COM3 已经打开");
  const AnsiString reply = ReplyText(SampleSettingsReply());
  ASSERT_EQ(TrafficLines().size(), 2u);
  EXPECT_EQ(TrafficLines()[1], "10:30:45█Rec:" + reply);
  // 18 bytes at three characters each, the last blank included.
  EXPECT_EQ(reply.size(), 54u);
  EXPECT_EQ(F_ZQ_16R->eCmd_2->Text(), reply);
}

TEST_F(RequestTest, VersionRoadShowsTheVersionAndKeepsTheSettings) {
  ASSERT_TRUE(OpenPort());
  F_ZQ_16R->lb_A->SetCaption("模块ID:1A2B");
  F_ZQ_16R->btn3->Click();
  ASSERT_TRUE(ReceiveReplyTo(3));
  Tick(2);
  // The first byte stands before the point and the other two after it: 01 02 03 reads 1.23.
  EXPECT_EQ(F_ZQ_16R->lb_F->Caption(), "模块版本号：1.23");
  EXPECT_EQ(F_ZQ_16R->lb_A->Caption(), "模块ID:1A2B");
  EXPECT_EQ(Status(), "读取模块版本完成.");
  EXPECT_EQ(RecLines(), std::vector<AnsiString>{Time + "█Rec:01 02 03 "});
}

TEST_F(RequestTest, TheAnswerToAFactoryRestoreIsShownNotDecoded) {
  sim.SetSettings(SampleSettings());
  ASSERT_TRUE(OpenPort());
  F_ZQ_16R->btn6->Click();
  ASSERT_TRUE(ReceiveReplyTo(18));
  // The first tick ends the factory request, so the reply that completes on the second finds none
  // waiting. It goes to the list as it came, and the labels stay bare although the frame carries
  // settings.
  Tick(2);
  const std::string confirmation = modsim::SettingsFrame(modsim::SetConfirmation, modsim::ModuleSettings{});
  EXPECT_EQ(RecLines(), std::vector<AnsiString>{Time + "█Rec:" + ReplyText(confirmation)});
  EXPECT_EQ(Status(), "恢复出厂设置发出，请查看返回信息");
  for (const ValueLabel &value : ValueLabels)
    EXPECT_EQ(Label(value)->Caption(), value.bareCaption);
}

TEST_F(RequestTest, WithThePortClosedEverySenderReportsAndChangesNothing) {
  const AnsiString frame = "AA 5E 12 34 56 78 00 10 00 04 00 7F 00 00 00 12 00 00";
  StartTool();
  // A mark no click may overwrite. The clock moves before each click, so a sender that stored its
  // start time in spite of the failure would be noticed.
  pub_CmdTick = 42;
  F_ZQ_16R->eCmd_1->SetText(frame);
  F_ZQ_16R->eCmd_2->SetText("01 02 ");
  FillValueLabels();
  for (TButton *TF_ZQ_16R::*button : {&TF_ZQ_16R::btn2, &TF_ZQ_16R::btn3, &TF_ZQ_16R::btn6, &TF_ZQ_16R::btn_Sand}) {
    size_t shown = boxes.size();
    clock += 10;
    (F_ZQ_16R->*button)->Click();
    ASSERT_EQ(boxes.size(), shown + 1);
    EXPECT_EQ(boxes.back().text, "Port Not Open");
    EXPECT_EQ(boxes.back().caption, "Zorvic无线");
    EXPECT_EQ(boxes.back().icon, TMsgIcon::Error);
  }
  EXPECT_EQ(F_ZQ_16R->eCmd_1->Text(), frame);
  EXPECT_EQ(F_ZQ_16R->eCmd_2->Text(), "01 02 ");
  EXPECT_TRUE(TrafficLines().empty());
  EXPECT_EQ(pub_CmdState, "");
  EXPECT_EQ(pub_CmdTick, 42);
  for (const ValueLabel &value : ValueLabels)
    EXPECT_EQ(Label(value)->Caption(), value.bareCaption + AnsiString("v"));
}

TEST_F(RequestTest, WithThePortClosedAnEmptyFrameBoxWritesNothingAndTheSendGoesOn) {
  StartTool();
  // With no bytes to write the closed port is not noticed: no box opens, the Send line has nothing
  // behind its colon and the request starts as usual.
  F_ZQ_16R->eCmd_1->SetText("");
  F_ZQ_16R->btn_Sand->Click();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(TrafficLines(), std::vector<AnsiString>{Time + " Send:"});
  EXPECT_EQ(pub_CmdState, "SendCmdBegin");
}

// USB mode B with a module that never raises CTS: the line takes no frame.
// A send it does not take reports that, within about the query's 2.8 s
// whatever the frame's size, and changes nothing.
TEST_F(RequestTest, AFrameTheLineDoesNotTakeReportsItsTimeOutAndChangesNothing) {
  AnsiString longFrame;
  for (int i = 0; i < 2000; ++i)
    longFrame += "55 ";
  // 18 and 2000 bytes share the same time bounds below, which shows that the time-out does not
  // grow with the frame.
  const struct {
    const char *sender;
    AnsiString frameBox;
    size_t bytes;
  } cases[] = {{"query", "11 22", 18}, {"free frame", longFrame, 2000}};
  std::filesystem::create_directory(dir + "/ports");
  StartTool();
  // Set before the port is opened, so that it opens with CTS flow control; the assertion on
  // OutCTSFlow confirms this before anything is timed.
  F_ZQ_16R->rg_FlowMode->SetItemIndex(1);
  PseudoTerminal lines[std::size(cases)]; // a line each: a stalled one fails the next write at once
  for (const auto &c : cases) {
    SCOPED_TRACE(c.sender);
    // The loop variable is a reference into cases, so the pointer difference is the index of the
    // case. With a copy it would be meaningless.
    PseudoTerminal &line = lines[&c - cases];
    // create_symlink throws if the name is taken, so the link of the case before goes first;
    // removing a missing one does no harm.
    std::filesystem::remove(dir + "/ports/com3");
    std::filesystem::create_symlink(line.SlavePath(), dir + "/ports/com3");
    // The same button closes an open port and opens a closed one. The port from the first case has
    // to be closed, or the next click would close it instead of opening the new line.
    if (F_ZQ_16R->cmPort1->Connected())
      F_ZQ_16R->btn_OpenPort->Click();
    F_ZQ_16R->btn_OpenPort->Click();
    ASSERT_TRUE(F_ZQ_16R->cmPort1->Connected());
    ASSERT_TRUE(F_ZQ_16R->cmPort1->FlowControl().OutCTSFlow);
    // Filled up beforehand, so that the write cannot hand over a single byte and the box reports 0
    // of 18 or 0 of 2000.
    ASSERT_GT(line.FillLine(), 0u);
    pub_CmdTick = 42;
    F_ZQ_16R->eCmd_1->SetText(c.frameBox);
    F_ZQ_16R->eCmd_2->SetText("01 02 ");
    FillValueLabels();
    boxes.clear();

    // Measured in real time, since the write waits for real; the fixture's clock stands still
    // meanwhile.
    const auto start = std::chrono::steady_clock::now();
    (c.bytes == 18 ? F_ZQ_16R->btn2 : F_ZQ_16R->btn_Sand)->Click();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 2700ms);
    EXPECT_LT(took, 3500ms);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Write to COM3 (" + dir + "/ports/com3) timed out: 0 of " + std::to_string(c.bytes) + " bytes written");
    EXPECT_EQ(boxes[0].icon, TMsgIcon::Error);
    EXPECT_TRUE(TrafficLines().empty());
    EXPECT_EQ(pub_CmdState, "");
    EXPECT_EQ(pub_CmdTick, 42);
    EXPECT_EQ(F_ZQ_16R->eCmd_1->Text(), c.frameBox);
    EXPECT_EQ(F_ZQ_16R->eCmd_2->Text(), "01 02 ");
    for (const ValueLabel &value : ValueLabels)
      EXPECT_EQ(Label(value)->Caption(), value.bareCaption + AnsiString("v"));
  }
}

// ---- Reply framing ----

struct FramingCase {
  const char *name;
  // Hex bytes that arrive, or "|n": a tick after which n replies stand.
  std::vector<const char *> script;
  std::vector<AnsiString> replies;
};

TEST_F(RequestTest, AReplyCompletesAtTheFirstTickThatFindsItsTextUnchanged) {
  // In the first case, 01 02 03 is remembered by one tick, 04 05 changes the text, the second tick
  // remembers all five bytes and the third completes them. Bytes that arrive between two ticks
  // become one reply, however they were sent. In the third case the repeated 01 02 completes after
  // one tick, as it equals the text still remembered from the reply before; after a quiet tick a
  // new reply needs two again.
  const FramingCase cases[] = {
      {"split across a tick", {"01 02 03", "|0", "04 05", "|0", "|1"}, {"01 02 03 04 05 "}},
      {"two replies within a tick", {"01 02", "03", "|0", "|1"}, {"01 02 03 "}},
      {"the same reply again before the next tick", {"01 02", "|0", "|1", "01 02", "|2"}, {"01 02 ", "01 02 "}},
      {"a new reply after a quiet tick", {"01", "|0", "|1", "|1", "02", "|1", "|2"}, {"01 ", "02 "}},
  };
  ASSERT_TRUE(OpenPort(FaultMode::Silent));
  for (const FramingCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The reply counts in the script begin at zero for each case, so the lines of the case before
    // must go.
    F_ZQ_16R->mmo1->Lines()->Clear();
    Tick(2); // leaves nothing pending
    for (const char *step : c.script) {
      if (step[0] == '|') {
        Tick();
        EXPECT_EQ(RecLines().size(), size_t(step[1] - '0')) << "after a tick of step " << step;
      } else {
        ASSERT_TRUE(Receive(Raw(step)));
      }
    }
    std::vector<AnsiString> expected;
    for (const AnsiString &reply : c.replies)
      expected.push_back(Time + "█Rec:" + reply);
    EXPECT_EQ(RecLines(), expected);
    EXPECT_EQ(F_ZQ_16R->eCmd_2->Text(), c.replies.back());
    EXPECT_EQ(pub_RecBuffer, "");
  }
}

// Fires the main window's tick every 100 ms of real time, on time, as its
// timer does in the running tool, and handles window and serial events in
// between; the fixture's clock moves 100 ms a tick.
class RealTimeTicks {
public:
  using Clock = std::chrono::steady_clock;
  // The first tick falls one interval after construction, so the object is made only when the port
  // is open and the test is ready.
  explicit RealTimeTicks(const std::function<void()> &tick) : tick_(tick), last_(Clock::now()) {}

  void RunTicks(int count) {
    for (int i = 0; i < count; ++i) {
      RunUntil(last_ + Interval);
      // Moves on by the interval and not to the present moment, so a tick that ran late does not
      // push back those after it.
      last_ += Interval;
      tick_();
    }
  }
  // Handles events until this long after the last tick, shorter than a tick.
  void RunPastLastTick(Clock::duration offset) { RunUntil(last_ + offset); }

private:
  static constexpr auto Interval = 100ms;
  static void RunUntil(Clock::time_point moment) {
    while (Clock::now() < moment) {
      Application->ProcessMessages();
      // Sleeps at most 1 ms so that events are handled promptly. If the moment passes between the
      // two clock readings the duration is negative, and sleep_for returns at once.
      std::this_thread::sleep_for(std::min<Clock::duration>(1ms, moment - Clock::now()));
    }
    // Handles what came in during the last sleep, so the tick that follows sees it. It also gives
    // one round of events when the moment had already passed on entry.
    Application->ProcessMessages();
  }

  std::function<void()> tick_;
  Clock::time_point last_;
};

// A tick sees every byte that came before it: a reply whose parts come 5 ms
// apart completes one to two ticks after its last byte, before a second reply
// 215 ms later, whatever the queries' moment within a tick.
TEST_F(RequestTest, RepliesMoreThanTwoTicksApartGiveALineEachAtTheTimersRealPace) {
  sim.SetSettings(SampleSettings());
  ASSERT_TRUE(OpenPort(FaultMode::Twice));
  RealTimeTicks ticks([this] {
    clock += 100;
    Tick();
  });
  const int queries = 30;
  for (int i = 0; i < queries; ++i) {
    // Spreads the queries over the whole interval: i * 100 / 30 gives 0, 3, 6 and so on up to 96
    // ms after a tick.
    ticks.RunPastLastTick(std::chrono::milliseconds(i * 100 / queries));
    F_ZQ_16R->btn2->Click();
    ticks.RunTicks(5);
  }
  std::vector<int> replies;
  for (const AnsiString &line : RecLines())
    replies.push_back(BytesIn(line));
  // Two lines for each of the 30 queries, 60 in all. Two replies run together would show as 36
  // bytes, and a reply cut by a tick as two shorter lines.
  EXPECT_EQ(replies, std::vector<int>(2 * queries, 18));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(RequestTest, AReplyWithNoRequestIsShownAndServesOnlyTheTickThatCompletedIt) {
  ASSERT_TRUE(OpenPort(FaultMode::Silent));
  ASSERT_TRUE(Receive(SampleSettingsReply()));
  Tick(2);
  const AnsiString reply = ReplyText(SampleSettingsReply());
  EXPECT_EQ(RecLines(), std::vector<AnsiString>{Time + "█Rec:" + reply});
  EXPECT_EQ(F_ZQ_16R->eCmd_2->Text(), reply);
  EXPECT_EQ(pub_CmdState, "");
  // The completed text stays here until the next tick, which empties it before it could answer a
  // later request.
  EXPECT_EQ(pub_RecSuccess, reply);
  EXPECT_EQ(F_ZQ_16R->lb_A->Caption(), "模块ID:");

  // A query sent now is not answered by the reply that came before it.
  F_ZQ_16R->btn2->Click();
  Tick();
  EXPECT_EQ(pub_RecSuccess, "");
  EXPECT_EQ(pub_CmdState, "QueryBegin");
  EXPECT_EQ(F_ZQ_16R->lb_A->Caption(), "模块ID:");
}

TEST_F(RequestTest, LineErrorsAndRingsGoToTheTrafficListAtOnce) {
  ASSERT_TRUE(OpenPort(FaultMode::Silent));
  ASSERT_TRUE(Receive(Raw("01 02")));
  // The handlers are called directly while two bytes are still pending. Their lines need no tick,
  // so they stand ahead of the Rec line although the bytes came first.
  F_ZQ_16R->cmPort1Error(nullptr, ceFrame);
  F_ZQ_16R->cmPort1Ring(nullptr);
  Tick(2);
  EXPECT_EQ(TrafficLines(), (std::vector<AnsiString>{"Error:" + DateTimeToStr(Now()), "Ring", Time + "█Rec:01 02 "}));
  EXPECT_EQ(pub_CmdState, "");
}

// The total is the original's 32-bit integer; past 2^31 - 1 it wraps round.
TEST_F(RequestTest, TheByteTotalWrapsRoundAtTwoToThe31) {
  ASSERT_TRUE(OpenPort(FaultMode::Silent));
  pub_RecCount = INT32_MAX - 1;
  // Receive() cannot be used here: its 64-bit target would be 2147483649, which the wrapped count
  // does not reach. The wait is on the buffer, 9 characters for 3 bytes. From 2147483646 the count
  // goes to 2147483649 - 4294967296 = -2147483647.
  sim.Send(Raw("01 02 03"));
  ASSERT_TRUE(PumpUntil([] { return pub_RecBuffer.size() == 9; }));
  EXPECT_EQ(pub_RecCount, INT32_MIN + 1);
  EXPECT_EQ(F_ZQ_16R->stat1->Panel(4)->Text(), "-2147483647");
}

// ---- Time-outs and unreadable replies ----

struct RequestCase {
  const char *name;
  TButton *TF_ZQ_16R::*button;
  std::string reply;
  AnsiString failure;
  AnsiString success;
  TLabel *TF_ZQ_16R::*valueLabel;
  // The caption the reply would give if it were decoded; it must appear when the reply is in time
  // and must not when it is late.
  AnsiString decoded;
};

const RequestCase RequestCases[] = {
    {"version", &TF_ZQ_16R::btn3, Raw("01 02 03"), "版本读取失败，模块没有响应(点击红色问号查看硬件连接示意图)",
     "读取模块版本完成.", &TF_ZQ_16R::lb_F, "模块版本号：1.23"},
    {"query", &TF_ZQ_16R::btn2, SampleSettingsReply(), "查询失败，模块没有响应(点击红色问号查看硬件连接示意图)",
     "查询完成.", &TF_ZQ_16R::lb_A, "模块ID:1A2B"},
};

TEST_F(RequestTest, ARequestTimesOutAfterMoreThan500MsAndALateReplyIsOnlyShown) {
  ASSERT_TRUE(OpenPort(FaultMode::Silent));
  for (const RequestCase &c : RequestCases) {
    SCOPED_TRACE(c.name);
    F_ZQ_16R->lb_Quest->SetVisible(false);
    F_ZQ_16R->lb_Quest->SetLeft(192);
    // A query's click leaves the version label alone, so in the query case it is the time-out that
    // clears this text.
    F_ZQ_16R->lb_F->SetCaption("模块版本号：9.99");
    (F_ZQ_16R->*c.button)->Click();
    // The limit is exclusive: at exactly 500 ms the request still waits, and at 501 ms it has
    // failed.
    clock += 500;
    Tick();
    EXPECT_NE(pub_CmdState, "");
    EXPECT_FALSE(F_ZQ_16R->lb_Quest->Visible());

    clock += 1;
    Tick();
    EXPECT_EQ(pub_CmdState, "");
    EXPECT_EQ(Status(), c.failure);
    EXPECT_EQ(F_ZQ_16R->lb_F->Caption(), "模块版本号：");
    EXPECT_TRUE(F_ZQ_16R->lb_Quest->Visible());
    // While it is visible the question mark moves 2 to the right on each tick and returns to 192
    // after 196, a cycle of three ticks.
    for (int left : {192, 194, 196, 192}) {
      EXPECT_EQ(F_ZQ_16R->lb_Quest->Left(), left);
      Tick();
    }

    // Counted before the late reply because the list still holds lines from the case before.
    size_t shown = RecLines().size();
    ASSERT_TRUE(Receive(c.reply));
    Tick(2);
    EXPECT_EQ(RecLines().size(), shown + 1);
    EXPECT_NE((F_ZQ_16R->*c.valueLabel)->Caption(), c.decoded);
    EXPECT_EQ(Status(), c.failure);
    EXPECT_TRUE(F_ZQ_16R->lb_Quest->Visible());
  }
}

TEST_F(RequestTest, AReplyThatCompletesInTheTickOfTheTimeOutIsDecoded) {
  ASSERT_TRUE(OpenPort(FaultMode::Silent));
  for (const RequestCase &c : RequestCases) {
    SCOPED_TRACE(c.name);
    (F_ZQ_16R->*c.button)->Click();
    ASSERT_TRUE(Receive(c.reply));
    // This tick only remembers the text. The next one finds the reply complete and the request 501
    // ms old at once, and the reply has to win.
    Tick();
    clock += 501;
    Tick();
    EXPECT_EQ((F_ZQ_16R->*c.valueLabel)->Caption(), c.decoded);
    EXPECT_EQ(Status(), c.success);
    EXPECT_FALSE(F_ZQ_16R->lb_Quest->Visible());
    EXPECT_EQ(pub_CmdState, "");
  }
}

TEST_F(RequestTest, AnUnreadableVersionReportsAndTheRequestThenTimesOut) {
  const struct {
    FaultMode mode;
    AnsiString reply;
    AnsiString error;
  } cases[] = {
      {FaultMode::BadVersion, "0A 01 02 ", "'0A' is not a valid integer value"},
      {FaultMode::ShortVersion, "01 02 ", "'' is not a valid integer value"},
  };
  ASSERT_TRUE(OpenPort());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.error);
    sim.SetMode(c.mode);
    boxes.clear();
    F_ZQ_16R->lb_Quest->SetVisible(true);
    SetStatus("before");
    F_ZQ_16R->btn3->Click();
    // The time-out counts from the click, not from the failed decoding, so the clock is later set
    // from this value.
    int64_t sent = clock;
    ASSERT_TRUE(ReceiveReplyTo(c.reply.size() / 3));
    Tick(2);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.error);
    EXPECT_EQ(F_ZQ_16R->lb_F->Caption(), "模块版本号：");
    EXPECT_TRUE(F_ZQ_16R->lb_Quest->Visible());
    EXPECT_EQ(Status(), "before");
    // The failed decoding opens one box but does not end the request or touch the status. The
    // time-out ends it later, without a second box.
    EXPECT_EQ(pub_CmdState, "VerBegin");
    EXPECT_EQ(RecLines().back(), Time + "█Rec:" + c.reply);

    clock = sent + 500;
    Tick();
    EXPECT_EQ(pub_CmdState, "VerBegin");
    clock = sent + 501;
    Tick();
    EXPECT_EQ(pub_CmdState, "");
    EXPECT_EQ(Status(), "版本读取失败，模块没有响应(点击红色问号查看硬件连接示意图)");
    EXPECT_EQ(boxes.size(), 1u);
  }
}

// ---- Status panel ----

TEST_F(RequestTest, AStatusTextStandsUntilTheTwentiethTickAfterTheFirstThatSawIt) {
  StartTool();
  Tick();
  SetStatus("查询完成.");
  Tick(); // sees it first
  Tick(9);
  SetStatus("查询完成."); // the same text again does not restart the count
  // The text has now been seen by 1 + 9 + 10 = 20 ticks, nineteen after the first, so it still
  // stands; the next tick clears it.
  Tick(10);
  EXPECT_EQ(Status(), "查询完成.");
  Tick();
  EXPECT_EQ(Status(), "");

  Tick(50);
  EXPECT_EQ(pub_StatusTicks, 1) << "an empty panel never counts";

  SetStatus("A");
  Tick(10);
  SetStatus("B"); // a different text does restart it
  // Ten ticks went to the first text. Had the count run on, the second would be gone long before
  // these twenty are over.
  Tick(20);
  EXPECT_EQ(Status(), "B");
  Tick();
  EXPECT_EQ(Status(), "");
}

// ---- Automatic sending ----

TEST_F(RequestTest, AutomaticSendingSendsTheFrameBoxEveryMoreThan1000Ms) {
  ASSERT_TRUE(OpenPort(FaultMode::Silent));
  F_ZQ_16R->eCmd_1->SetText(VersionFrameText);
  F_ZQ_16R->chk_Auto->SetChecked(true);
  // Checking the box only starts the wait. Nothing is sent until more than 1000 ms have passed, so
  // exactly 1000 is still too early.
  EXPECT_EQ(pub_AutoSendTick, clock);
  EXPECT_FALSE(F_ZQ_16R->btn_Sand->Enabled());
  EXPECT_TRUE(SendLines().empty());
  EXPECT_EQ(pub_CmdState, "");

  clock += 1000;
  Tick();
  EXPECT_TRUE(SendLines().empty());
  clock += 1;
  Tick();
  EXPECT_EQ(SendLines(), std::vector<AnsiString>{Time + " Send:" + VersionFrameText});
  EXPECT_EQ(pub_CmdState, "SendCmdBegin");
  EXPECT_EQ(pub_AutoSendTick, clock);
  Tick();
  EXPECT_EQ(pub_CmdState, "");
  EXPECT_EQ(Status(), "自定义设置发出，请查看返回信息");

  // The box is read anew at each automatic send, so a text changed in between goes out next.
  F_ZQ_16R->eCmd_1->SetText(FactoryFrameText);
  clock += 1001;
  Tick();
  EXPECT_EQ(SendLines().back(), Time + " Send:" + FactoryFrameText);
  Tick();

  // A pending request, then the question mark of its time-out, hold it back.
  clock += 600;
  F_ZQ_16R->btn2->Click();
  size_t sends = SendLines().size();
  // 600 + 500 = 1100 ms since the last automatic send, so only the waiting query holds the next
  // one back.
  clock += 500;
  Tick();
  EXPECT_EQ(pub_CmdState, "QueryBegin");
  clock += 1;
  Tick();
  ASSERT_TRUE(F_ZQ_16R->lb_Quest->Visible());
  clock += 5000;
  Tick();
  EXPECT_EQ(SendLines().size(), sends);
  F_ZQ_16R->lb_Quest->SetVisible(false);
  // The wait ran out long ago, so the first tick after the question mark is gone sends at once.
  Tick();
  EXPECT_EQ(SendLines().back(), Time + " Send:" + QueryFrameText) << "the query left its frame in the box";
  EXPECT_EQ(SendLines().size(), sends + 1);
  Tick();

  F_ZQ_16R->chk_Auto->SetChecked(false);
  EXPECT_TRUE(F_ZQ_16R->btn_Sand->Enabled());
  clock += 5000;
  Tick();
  EXPECT_EQ(SendLines().size(), sends + 1);

  F_ZQ_16R->chk_Auto->SetChecked(true);
  EXPECT_EQ(pub_AutoSendTick, clock) << "checking again restarts the wait";

  // Four frames: the version and factory frames sent automatically, the query from its button, and
  // the same query sent again from the box.
  std::string wire = Raw(VersionFrameText) + Raw(FactoryFrameText) + Raw(QueryFrameText) + Raw(QueryFrameText);
  ASSERT_TRUE(PumpUntil([&] { return sim.ReceivedBytes().size() >= wire.size(); }));
  EXPECT_EQ(modsim::FrameText(sim.ReceivedBytes()), modsim::FrameText(wire));
}

TEST_F(RequestTest, AnErrorWhileTheErrorBoxIsOpenShowsNoSecondBoxButStandsInTheDebugLog) {
  WriteFile("ZorvicRF.ini", "[ROZAdado]\r\nPort=-\r\nDebug=True\r\nHardwareMode=0\r\n");
  StartTool();
  F_ZQ_16R->eCmd_1->SetText(QueryFrameText);
  // No port is open in this test, so the check box is enabled by hand; each automatic send then
  // fails with "Port Not Open".
  F_ZQ_16R->chk_Auto->SetEnabled(true);
  F_ZQ_16R->chk_Auto->SetChecked(true);
  int64_t lastTryInsideTheBox = 0;
  // Runs while the error box is open, as the timer would go on ticking behind it. Once a second
  // box is recorded, no more ticks are fired from here.
  onBox = [&](const TMessageBoxRequest &) {
    if (boxes.size() > 1)
      return;
    for (int i = 0; i < 2; ++i) {
      // Far enough each time for another automatic send, so there are two more failures and two
      // reports held back.
      clock += 1001;
      Tick();
    }
    lastTryInsideTheBox = pub_AutoSendTick;
  };

  // Standard error is captured around this one tick only, so the comparison can demand exactly the
  // two lines.
  testing::internal::CaptureStderr();
  clock += 1001;
  Tick();
  const std::string standardError = testing::internal::GetCapturedStderr();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Port Not Open");
  // The time of the last try moves on even when the send fails, so the next try waits its full
  // time again.
  EXPECT_EQ(lastTryInsideTheBox, clock) << "the ticks inside the box tried to send";
  EXPECT_EQ(standardError, "Error not shown, another error report is open: Port Not Open\n"
                           "Error not shown, another error report is open: Port Not Open\n");
  std::vector<AnsiString> logged;
  for (int i = 0; i < pub_DebugLog->Count(); ++i)
    if (AnsiString line = pub_DebugLog->Get(i); line.find("★未显示的错误：") != AnsiString::npos)
      logged.push_back(line);
  EXPECT_EQ(logged, std::vector<AnsiString>(2, "10:30:45 ★未显示的错误：Port Not Open"));

  // With the first box closed, the next failure may open one again.
  clock += 1001;
  Tick();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "Port Not Open");
}

TEST_F(RequestTest, PullingTheAdapterDuringAutomaticSendingClosesThePortAndTheListCanStillBeSaved) {
  ASSERT_TRUE(OpenPort());
  F_ZQ_16R->eCmd_1->SetText(QueryFrameText);
  F_ZQ_16R->chk_Auto->SetChecked(true);
  clock += 1001;
  Tick();
  ASSERT_TRUE(ReceiveReplyTo(18));
  Tick(2);
  ASSERT_EQ(TrafficLines().size(), 2u);
  EXPECT_EQ(F_ZQ_16R->LB_1->Caption(), "COM3 已经打开");

  sim.Unplug();
  // The port closes by itself while events are handled. The label follows at the next tick, and no
  // box is shown for the loss.
  ASSERT_TRUE(PumpUntil([] { return !F_ZQ_16R->cmPort1->Connected(); }));
  Tick();
  EXPECT_EQ(F_ZQ_16R->LB_1->Caption(), "端口未打开");
  EXPECT_TRUE(boxes.empty());
  // Automatic sending is still checked, so the next try reports the closed port. The failed try
  // adds no line, which is why the saved file holds only two.
  clock += 1001;
  Tick();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Port Not Open");

  F_ZQ_16R->btn5->Click();
  const AnsiString reply = ReplyText(modsim::SettingsFrame(modsim::Query, modsim::ModuleSettings{}));
  // GBK, as the list holds it, with CR LF after every line.
  EXPECT_EQ(ReadFile("DataSave.txt"),
            Time + " Send:" + QueryFrameText + "\r\n" + Time + "\xA8\x80Rec:" + reply + "\r\n");
  EXPECT_EQ(Status(), "数据已经保存在：" + dir + "/DataSave.txt");
}

// ---- A module that never pauses ----

TEST_F(RequestTest, AFloodReachesTheTrafficListInPiecesOfAtMost256Bytes) {
  ASSERT_TRUE(OpenPort(FaultMode::Flood));
  size_t longestPending = 0;
  int ticks = 0;
  auto deadline = std::chrono::steady_clock::now() + 20s;
  // Runs until eight full pieces, 2048 bytes, have arrived and ten ticks have passed; the deadline
  // keeps a stalled line from holding the test for ever.
  while ((pub_RecCount < 8 * MaxPendingReplyBytes || ticks < 10) && std::chrono::steady_clock::now() < deadline) {
    PumpUntil(
        [&] {
          // The condition is never met, so PumpUntil uses its full time and this only samples the
          // buffer at each round.
          longestPending = std::max(longestPending, pub_RecBuffer.size());
          return false;
        },
        50);
    clock += 100;
    Tick();
    ++ticks;
  }
  ASSERT_GE(pub_RecCount, 8 * MaxPendingReplyBytes);
  // Three characters a byte: the pending text stays below 768, because it is shown and emptied as
  // soon as it holds 256 bytes.
  EXPECT_LT(longestPending, 3u * MaxPendingReplyBytes);
  int shown = 0;
  for (const AnsiString &line : RecLines()) {
    EXPECT_LE(BytesIn(line), MaxPendingReplyBytes);
    shown += BytesIn(line);
  }
  // Nothing may be lost or shown twice: the bytes in the lines and those still pending add up to
  // the bytes received.
  EXPECT_EQ(shown + static_cast<int>(pub_RecBuffer.size() / 3), pub_RecCount);
  EXPECT_EQ(F_ZQ_16R->LB_1->Caption(), "COM3 已经打开");
}

TEST_F(RequestTest, AtThe256thPendingByteTheTextIsShownAndNeverTakenAsAReply) {
  ASSERT_TRUE(OpenPort(FaultMode::Silent));
  ASSERT_TRUE(Receive(Raw("01 02 03")));
  Tick(2); // completes with no request pending
  F_ZQ_16R->btn3->Click();

  const std::string noise(MaxPendingReplyBytes, '\x11');
  // All but one of the 256 bytes. They stay pending as 765 characters, and the one byte that
  // follows brings out the line without a tick.
  ASSERT_TRUE(Receive(noise.substr(1)));
  EXPECT_EQ(RecLines().size(), 1u);
  EXPECT_EQ(pub_RecBuffer.size(), 3u * (MaxPendingReplyBytes - 1));
  ASSERT_TRUE(Receive(noise.substr(0, 1)));
  ASSERT_EQ(RecLines().size(), 2u);
  EXPECT_EQ(RecLines()[1], Time + "█Rec:" + ReplyText(noise));
  EXPECT_EQ(F_ZQ_16R->eCmd_2->Text(), ReplyText(noise));
  EXPECT_EQ(pub_RecBuffer, "");

  // The version request is waiting, so if the noise or the earlier 01 02 03 were taken for its
  // answer, this tick would change the state, the label or the boxes.
  Tick();
  EXPECT_EQ(pub_CmdState, "VerBegin") << "neither the earlier reply nor the noise answers the request";
  EXPECT_EQ(F_ZQ_16R->lb_F->Caption(), "模块版本号：");
  EXPECT_TRUE(boxes.empty());
}

} // namespace
