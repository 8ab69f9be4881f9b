// The main window's receive handler and timer under bytes from a module,
// ticks and requests in any order: every byte reaches the traffic list, and
// a reply is decoded only in the tick that completed it, for the request
// that was waiting then.

#include "ComPort.h"
#include "FrameText.h"
#include "ReplyDecoder.h"
#include "ToolWindows.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <thread>
#include <unistd.h>

using namespace ToolWindows;

namespace {

const AnsiString ReplyMark = TimeOfDay + "█Rec:";
const AnsiString VersionDone = "读取模块版本完成.";
const AnsiString QueryDone = "查询完成.";
// Bounds the waits in ModuleLine and PumpUntil, so a stuck line fails a check instead of hanging
// the run.
const auto Patience = std::chrono::seconds(10);

// The module's end of a pseudo-terminal; the tool opens the other end.
class ModuleLine {
public:
  // O_NONBLOCK makes read and write return at once, which leaves the waiting to poll with its time
  // limit; O_NOCTTY keeps the terminal from becoming the process's controlling one. grantpt and
  // unlockpt must succeed before the other end can be opened.
  ModuleLine() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)) {
    Require(master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0, "a pseudo-terminal can be made");
  }
  std::string DevicePath() const { return ptsname(master_); }

  void Send(const AnsiString &bytes) {
    // write may take part of the bytes when the line's buffer is full, so the loop goes on from
    // the first byte not taken.
    for (size_t done = 0; done < bytes.size();) {
      ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0)
        done += static_cast<size_t>(n);
      else
        Require(Wait(POLLOUT), "the line takes the module's bytes");
    }
  }

  // What the tool wrote, waiting for count bytes.
  AnsiString Take(size_t count) {
    // Returns short when the wait runs out; the caller's comparison then fails. The read asks for
    // no more than is missing, so surplus bytes stay on the line for Quiet to find.
    AnsiString bytes;
    char chunk[256];
    while (bytes.size() < count) {
      ssize_t n = read(master_, chunk, std::min(sizeof chunk, count - bytes.size()));
      if (n > 0)
        bytes.append(chunk, static_cast<size_t>(n));
      else if (!Wait(POLLIN))
        break;
    }
    return bytes;
  }

  bool Quiet() const {
    // A poll with no waiting time: 0 means that nothing is there to read now.
    pollfd fd{master_, POLLIN, 0};
    return poll(&fd, 1, 0) == 0;
  }

private:
  bool Wait(short events) const {
    pollfd fd{master_, events, 0};
    return poll(&fd, 1, static_cast<int>(std::chrono::milliseconds(Patience).count())) == 1;
  }

  int master_;
};

// Made in LLVMFuzzerInitialize and kept for the whole process.
ModuleLine *module = nullptr;

bool PumpUntil(const std::function<bool()> &condition) {
  auto deadline = std::chrono::steady_clock::now() + Patience;
  // The condition is tested before the clock, so one already met returns true without a pump.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    // Ticks run on the target's own clock; handing over here, as a running
    // timer's tick would, spares each receive the wait of the port's gathering.
    HandOverGatheredInput();
    Application->ProcessMessages();
    std::this_thread::yield();
  }
  return true;
}

// What the window shows that a decode changes.
struct Screen {
  // Indexed as ValueLabels(): 0 to 4 are the settings, 5 the version.
  std::array<AnsiString, 6> labels;
  AnsiString status;
  size_t reports;

  static Screen Now() {
    Screen screen;
    for (size_t i = 0; i < 6; ++i)
      screen.labels[i] = ValueLabels()[i]->Caption();
    screen.status = Status();
    screen.reports = boxes.size();
    return screen;
  }
  // A label that shows a value it did not show before.
  bool Gained(const Screen &before, size_t label) const {
    // A caption equal to its hint is a label just reset, not a value.
    return labels[label] != before.labels[label] && labels[label] != ValueLabels()[label]->Hint();
  }
  bool Says(const Screen &before, const AnsiString &text) const { return status == text && before.status != text; }
};

// One input's run.
class Session {
public:
  Session() {
    ResetWindows();
    Require(module->Quiet(), "the module got nothing unasked");
  }

  void Receive(const AnsiString &bytes) {
    Screen before = Screen::Now();
    AnsiString state = pub_CmdState;
    // Taken as unsigned so that the difference stays right when the 32-bit total wraps past 2^31 -
    // 1.
    uint32_t countBefore = static_cast<uint32_t>(pub_RecCount);
    auto receivedNow = [&] { return static_cast<uint32_t>(pub_RecCount) - countBefore; };
    module->Send(bytes);
    // Waits for at least the sent count, then demands equality, so a byte counted twice fails with
    // its own message.
    Require(PumpUntil([&] { return receivedNow() >= bytes.size(); }), "every byte from the module is received");
    Require(receivedNow() == bytes.size(), "the byte total counts each byte once");
    Require(F_ZQ_16R->stat1->Panel(4)->Text() == IntToStr(pub_RecCount), "panel 4 shows the byte total");
    received_ += bytes;
    for (const AnsiString &line : NewLines())
      Require(line.starts_with(ReplyMark), "receiving adds only reply lines");
    Screen after = Screen::Now();
    Require(after.labels == before.labels && after.status == before.status && after.reports == before.reports &&
                pub_CmdState == state,
            "receiving decodes nothing");
    CheckEveryByteShown();
  }

  void Tick(int64_t milliseconds) {
    // The clock moves before the handler runs, so the tick sees the request as this much older.
    ticks += milliseconds;
    Screen before = Screen::Now();
    // The state before the tick, as a decode clears pub_CmdState within it.
    AnsiString state = pub_CmdState;
    F_ZQ_16R->M1->Tick();
    std::vector<AnsiString> lines = NewLines();
    Require(lines.size() <= 1, "a tick adds at most one line");
    std::optional<AnsiString> reply;
    if (!lines.empty()) {
      Require(lines[0].starts_with(ReplyMark), "a tick adds only a reply line");
      reply = lines[0].substr(ReplyMark.size());
      Require(F_ZQ_16R->eCmd_2->Text() == *reply, "the received-frame box shows the completed reply");
    }
    Screen after = Screen::Now();
    // Either sign is enough: the label may already show the same value, or the status the same
    // text.
    bool version = after.Gained(before, 5) || after.Says(before, VersionDone);
    bool settings = after.Says(before, QueryDone);
    for (size_t label = 0; label < 5; ++label)
      settings = settings || after.Gained(before, label);
    bool reported = after.reports > before.reports;

    if (version || settings || reported)
      Require(reply.has_value(), "a reply is decoded only in the tick that completed it");
    if (version) {
      Require(state == "VerBegin", "a reply is read as a version only while a version request waits");
      Require(after.labels[5] == ValueLabels()[5]->Hint() + DecodeVersion(RemoveBlanks(*reply)) &&
                  after.status == VersionDone,
              "the version shown is the completed reply's");
    }
    if (settings) {
      Require(state == "QueryBegin", "a reply is read as settings only while a query waits");
      TSettingsTexts texts = DecodeSettings(RemoveBlanks(*reply), pub_PowerNames15, pub_BaudNames);
      const AnsiString values[] = {texts.moduleId, texts.networkId, texts.power, texts.baud, texts.channel};
      for (size_t label = 0; label < 5; ++label)
        Require(after.labels[label] == ValueLabels()[label]->Hint() + values[label],
                "the settings shown are the completed reply's");
      Require(after.status == QueryDone, "a decoded query says so");
    }
    // DecodeVersion raises an error on a pair that is not decimal; that shows up as a report, and
    // no version is shown.
    if (reported)
      Require(state == "VerBegin" && !version, "only an unreadable version reply is reported");
    if (reply && state == "VerBegin")
      Require(version != reported, "a reply completed while a version request waits is shown or reported");
    if (reply && state == "QueryBegin")
      Require(settings, "a reply completed while a query waits is decoded");
    if (version || settings)
      Require(pub_CmdState.empty() && !F_ZQ_16R->lb_Quest->Visible(), "a decoded reply ends its request");
    CheckEveryByteShown();
  }

  // A sender: its frame goes out whole, and it starts its request.
  void Send(TButton *button, const AnsiString &state, std::initializer_list<size_t> resetLabels) {
    Screen before = Screen::Now();
    AnsiString frameBox = F_ZQ_16R->eCmd_1->Text();
    button->Click();
    // The free send takes its frame from this box; the other senders put their own frame there,
    // which is why the box is read after the click.
    AnsiString frame = F_ZQ_16R->eCmd_1->Text();
    if (button == F_ZQ_16R->btn_Sand)
      Require(frame == frameBox, "the free send leaves the frame box as it was");
    AnsiString wire = FrameTextToBytes(frame);
    // Takes exactly the frame's length and then looks for silence, so both a short and a long
    // write fail.
    Require(module->Take(wire.size()) == wire && module->Quiet(), "the module gets the frame's bytes");
    std::vector<AnsiString> lines = NewLines();
    Require(lines.size() == 1 && lines[0] == TimeOfDay + " Send:" + frame, "a send adds its traffic line");
    Require(pub_CmdState == state && pub_CmdTick == ticks, "a send starts its request");
    Require(F_ZQ_16R->eCmd_2->Text().empty(), "a send empties the received-frame box");
    Screen after = Screen::Now();
    Require(after.status == before.status && after.reports == before.reports, "a send to an open port reports nothing");
    for (size_t label = 0; label < 6; ++label) {
      bool reset = std::find(resetLabels.begin(), resetLabels.end(), label) != resetLabels.end();
      Require(after.labels[label] == (reset ? ValueLabels()[label]->Hint() : before.labels[label]),
              "a send resets its value labels and no other");
    }
    CheckEveryByteShown();
  }

private:
  // The traffic lines added since the last look; the replies among them are
  // taken as shown.
  std::vector<AnsiString> NewLines() {
    std::vector<AnsiString> lines = TrafficLines();
    // Relies on lines being added at the end of the list and not removed during a session.
    std::vector<AnsiString> added(lines.begin() + static_cast<std::ptrdiff_t>(linesSeen_), lines.end());
    linesSeen_ = lines.size();
    for (const AnsiString &line : added)
      if (line.starts_with(ReplyMark))
        shown_ += line.substr(ReplyMark.size());
    return added;
  }

  void CheckEveryByteShown() const {
    // After "AA 5C " has moved to a reply line and "01 " has come in, shown_ is "AA 5C " and the
    // pending text "01 ", which together spell AA 5C 01. A byte lost, doubled or out of order
    // breaks the equality.
    Require(shown_ + pub_RecBuffer == BytesToHexText(received_),
            "the reply lines and the pending text spell every byte received, in order");
  }

  AnsiString received_;
  AnsiString shown_;
  size_t linesSeen_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Runs once before the inputs. The link com3 must exist before the open button is clicked, as
  // the button's port search tries the names com1 to com20. The module and the open port then
  // serve every input, and each Session resets the windows around them.
  Start();
  module = new ModuleLine;
  std::filesystem::create_directory(directory + "/ports");
  std::filesystem::create_symlink(module->DevicePath(), directory + "/ports/com3");
  F_ZQ_16R->btn_OpenPort->Click();
  Require(F_ZQ_16R->cmPort1->Connected(), "the open button opens the module's port");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider input(data, size);
  Session session;
  for (int step = 0; step < 64 && input.remaining_bytes() > 0; ++step) {
    switch (input.ConsumeIntegralInRange(0, 5)) {
    case 0:
      // The bytes may run short of the chosen length, down to none, and an empty send would test
      // nothing.
      if (AnsiString bytes = input.ConsumeBytesAsString(input.ConsumeIntegralInRange<size_t>(1, 300)); !bytes.empty())
        session.Receive(bytes);
      break;
    case 1:
      // Steps of 4 ms from 0 to 1020 reach both sides of the 500 ms reply limit: 500 still waits,
      // 504 times out.
      session.Tick(4 * input.ConsumeIntegral<uint8_t>());
      break;
    case 2:
      session.Send(F_ZQ_16R->btn2, "QueryBegin", {0, 1, 2, 3, 4});
      break;
    case 3:
      session.Send(F_ZQ_16R->btn3, "VerBegin", {5});
      break;
    case 4:
      session.Send(F_ZQ_16R->btn6, "DefultBegin", {0, 1, 2, 3, 4, 5});
      break;
    case 5:
      Type(F_ZQ_16R->eCmd_1, input.ConsumeRandomLengthString(96));
      session.Send(F_ZQ_16R->btn_Sand, "SendCmdBegin", {});
      break;
    }
  }
  return 0;
}
