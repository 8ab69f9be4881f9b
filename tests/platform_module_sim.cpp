/*
 * Tests the simulated radio module in two layers. The ModuleProtocol tests work on byte strings
 * alone: laying out and reading frames, collecting them from a stream, choosing an answer and
 * planning its delays. The fixture tests start a ModuleSimulator and talk to it over its terminal
 * line through ToolEnd, which writes command frames and polls for the reply. The fault mode shapes
 * the reply, so a test sets it before writing the frame it should apply to, and takes in the whole
 * reply before changing it.
 */
#include "FrameText.h"
#include "ModuleSimulator.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <unistd.h>

using namespace modsim;
using namespace std::chrono_literals;

namespace {

// Taking a list and not a literal lets zero bytes through, and each value becomes one byte even
// above 0x7F.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values)
    bytes += static_cast<char>(value);
  return bytes;
}

// Takes the first 17 bytes of a frame and adds the 18th. With a right checksum, a refused frame
// can be refused only for what its fields hold.
std::string WithChecksum(std::string frame17) {
  return frame17 + static_cast<char>(Checksum(frame17));
}

// The bytes within each pair differ, so a swap of the two would show up when a frame is compared.
ModuleSettings SampleSettings() {
  ModuleSettings settings;
  settings.moduleId = {0x12, 0x34};
  settings.networkId = {0xAB, 0xCD};
  settings.powerIndex = 12;
  settings.baudIndex = 6;
  settings.channel = 0x7F;
  settings.userData = {0x00, 0xFF};
  return settings;
}

// The tool's end of the line, opened without touching its line settings, so
// that what it sees is what the simulator set up.
class ToolEnd {
public:
  // O_NOCTTY keeps the line from becoming the test's controlling terminal. O_NONBLOCK makes a read
  // with no data return EAGAIN at once, so all waiting is done in poll under a time limit.
  explicit ToolEnd(const std::string &path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
  ~ToolEnd() { Close(); }
  bool IsOpen() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0)
      close(fd_);
    // Marks the descriptor as gone, so that the destructor does not close the same number again
    // after something else has taken it.
    fd_ = -1;
  }
  // The assertion also fails on a partial write, so a test never goes on with half a frame sent.
  void Write(const std::string &bytes) { ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

  // Reads until count bytes are in, or the deadline passes.
  std::string Read(size_t count, std::chrono::milliseconds deadline = 3s) {
    // May return more than count, since one read takes whatever is there, and fewer when the
    // deadline passes or the line hangs up.
    return ReadWhile([&](const std::string &got) { return got.size() < count; }, deadline);
  }
  // Reads until nothing has come for the quiet time, or the deadline passes.
  std::string ReadUntilQuiet(std::chrono::milliseconds quiet = 400ms, std::chrono::milliseconds deadline = 5s) {
    std::string got;
    auto end = std::chrono::steady_clock::now() + deadline;
    // The deadline ends the loop even when bytes never stop coming. Append runs only after poll
    // has reported data.
    while (std::chrono::steady_clock::now() < end && WaitReadable(quiet) && Append(got)) {
    }
    return got;
  }
  // True when the line hung up within the deadline.
  bool HungUp(std::chrono::milliseconds deadline = 3s) {
    // poll reports POLLHUP without being asked for it. A return of 0 or less means that nothing
    // happened in time.
    pollfd fd{fd_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(deadline.count())) <= 0)
      return false;
    char byte;
    // End of file or a read error also counts as a hang-up. If data is waiting instead, this takes
    // one byte of it and returns false.
    return (fd.revents & POLLHUP) || read(fd_, &byte, 1) <= 0;
  }

private:
  template <typename More> std::string ReadWhile(More more, std::chrono::milliseconds deadline) {
    std::string got;
    auto end = std::chrono::steady_clock::now() + deadline;
    while (more(got) && std::chrono::steady_clock::now() < end) {
      // The result is not needed: the wait only paces the loop, so that the deadline is looked at
      // about every 50 ms while the line is quiet.
      WaitReadable(50ms);
      if (!Append(got))
        break;
    }
    return got;
  }
  bool WaitReadable(std::chrono::milliseconds timeout) {
    pollfd fd{fd_, POLLIN, 0};
    return poll(&fd, 1, static_cast<int>(timeout.count())) > 0 && (fd.revents & POLLIN);
  }
  // False on hang-up or error; EAGAIN reads nothing and goes on.
  bool Append(std::string &got) {
    char buffer[512];
    ssize_t count = read(fd_, buffer, sizeof buffer);
    if (count > 0)
      got.append(buffer, static_cast<size_t>(count));
    // errno is looked at only after a failed read, the one case in which it is set. A count of 0
    // is the end of the line.
    return count > 0 || (count < 0 && errno == EAGAIN);
  }

  // Holds -1 after a failed open or a Close.
  int fd_;
};

class TempDir {
public:
  TempDir() {
    // mkdtemp writes the final name into this string, so it must be a variable that can be
    // changed.
    std::string pattern = (std::filesystem::temp_directory_path() / "module_sim_XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string operator/(const std::string &name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

// The last byte is the low byte of the sum of the 17 before it: AA + 5C + 04 + 64 + 12 = 180 in
// hex, which leaves 80.
const std::string FactoryQueryAnswer = "AA 5C 00 00 00 00 00 00 00 04 00 64 00 00 00 12 00 80";

} // namespace

TEST(ModuleProtocol, FactoryDefaultsLaidOutAsSetFrameGiveTheToolsFactoryFrame) {
  EXPECT_EQ(SettingsFrame(SetAndKeep, ModuleSettings{}), FrameTextToBytes(FactoryFrameText));
  EXPECT_EQ(FrameText(SettingsFrame(Query, ModuleSettings{})), FactoryQueryAnswer);
}

TEST(ModuleProtocol, PowerAndBaudTravelAsTwoDecimalDigits) {
  // The decimal digits of the index become the two hex digits of the byte, so index 12 travels as
  // 0x12 and not as 0x0C.
  for (auto [index, byte] : {std::pair{0, 0x00}, {9, 0x09}, {10, 0x10}, {12, 0x12}, {14, 0x14}}) {
    EXPECT_EQ(IndexToDecimalByte(index), byte) << index;
    EXPECT_EQ(DecimalByteToIndex(static_cast<uint8_t>(byte)), index) << index;
  }
  // A half above 9 is no decimal digit: 0x1F fails on its low half, 0xA0 on its high one.
  for (int byte : {0x0A, 0x1F, 0xA0, 0xFF})
    EXPECT_EQ(DecimalByteToIndex(static_cast<uint8_t>(byte)), std::nullopt) << byte;
}

TEST(ModuleProtocol, SettingsSurviveTheirFrame) {
  EXPECT_EQ(SettingsFromFrame(SettingsFrame(SetUntilPowerOff, SampleSettings())), SampleSettings());
}

TEST(ModuleProtocol, CollectorFindsValidFramesWhateverTheChunksAndTheGarbage) {
  const std::string query = FrameTextToBytes(QueryFrameText);
  const std::string version = FrameTextToBytes(VersionFrameText);
  std::string badChecksum = query;
  // Flipping one bit of the last byte leaves the 17 others right, so only the checksum is wrong.
  badChecksum.back() ^= 0x01;
  struct Case {
    const char *name;
    std::string stream;
    std::vector<std::string> frames;
  } cases[] = {
      {"one frame", query, {query}},
      {"two frames back to back", query + version, {query, version}},
      {"garbage with zero, 7F, FF and a stray marker before", Bytes({0x00, 0x7F, 0xFF, 0xAA, 0x12}) + query, {query}},
      {"bad checksum, then a good frame", badChecksum + version, {version}},
      {"a half frame, then a good frame", query.substr(0, 7) + version, {version}},
      {"bad checksum only", badChecksum, {}},
  };
  for (const Case &c : cases) {
    // Chunks of 17 are one byte short of a frame, so a frame is always split between two calls;
    // the last size feeds the whole stream at once.
    for (size_t chunk : {size_t(1), size_t(5), size_t(17), c.stream.size()}) {
      // A collector holds unfinished bytes between calls, so each run needs a new one.
      FrameCollector collector;
      std::vector<std::string> frames;
      for (size_t at = 0; at < c.stream.size(); at += chunk)
        for (std::string &frame : collector.Feed(std::string_view(c.stream).substr(at, chunk)))
          frames.push_back(frame);
      EXPECT_EQ(frames, c.frames) << c.name << ", chunks of " << chunk;
    }
  }
}

TEST(ModuleProtocol, ModuleAnswersEachCommand) {
  const std::string setFrame = SettingsFrame(SetUntilPowerOff, SampleSettings());
  struct Case {
    const char *name;
    std::string frame;
    FaultMode mode;
    std::string answer;
    // The settings the module must hold afterwards. An empty {} stands for the factory defaults,
    // so for a refused set frame it proves that nothing was changed.
    ModuleSettings after;
  } cases[] = {
      {"query", FrameTextToBytes(QueryFrameText), FaultMode::Normal, FrameTextToBytes(FactoryQueryAnswer), {}},
      {"version", FrameTextToBytes(VersionFrameText), FaultMode::Normal, Bytes({0x01, 0x02, 0x03}), {}},
      {"version with a hex letter",
       FrameTextToBytes(VersionFrameText),
       FaultMode::BadVersion,
       Bytes({0x0A, 0x01, 0x02}),
       {}},
      {"version too short", FrameTextToBytes(VersionFrameText), FaultMode::ShortVersion, Bytes({0x01, 0x02}), {}},
      {"set until power-off", setFrame, FaultMode::Normal, SettingsFrame(SetConfirmation, SampleSettings()),
       SampleSettings()},
      {"set and keep: the factory frame",
       FrameTextToBytes(FactoryFrameText),
       FaultMode::Normal,
       FrameTextToBytes("AA 5B 00 00 00 00 00 00 00 04 00 64 00 00 00 12 00 7F"),
       {}},
      {"set with power 15",
       WithChecksum(FrameTextToBytes("AA 5A 00 00 00 00 00 15 00 04 00 64 00 00 00 12 00")),
       FaultMode::Normal,
       "",
       {}},
      {"set with baud 0A",
       WithChecksum(FrameTextToBytes("AA 5A 00 00 00 00 00 00 00 0A 00 64 00 00 00 12 00")),
       FaultMode::Normal,
       "",
       {}},
      {"a confirmation sent to the module",
       SettingsFrame(SetConfirmation, SampleSettings()),
       FaultMode::Normal,
       "",
       {}},
  };
  for (const Case &c : cases) {
    Module module;
    // Compared as hex text, so a failure prints readable bytes.
    EXPECT_EQ(FrameText(module.Answer(c.frame, c.mode)), FrameText(c.answer)) << c.name;
    EXPECT_EQ(module.settings, c.after) << c.name;
  }
}

TEST(ModuleProtocol, ReplyPlanGivesEachModeItsShape) {
  const std::string reply = FrameTextToBytes(FactoryQueryAnswer);
  auto joined = [](const std::vector<ReplyPiece> &pieces) {
    std::string all;
    for (const ReplyPiece &piece : pieces)
      all += piece.bytes;
    return all;
  };
  auto normal = PlanReply(FaultMode::Normal, reply, DefaultLateDelay);
  ASSERT_EQ(normal.size(), 1u);
  EXPECT_EQ(normal[0].delay, 0ms);
  EXPECT_EQ(normal[0].bytes, reply);

  auto late = PlanReply(FaultMode::Late, reply, 900ms);
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0].delay, 900ms);
  EXPECT_EQ(late[0].bytes, reply);

  // The pause must outlast two 100 ms ticks, so the tool sees two replies.
  auto split = PlanReply(FaultMode::Split, reply, DefaultLateDelay);
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(split[0].delay, 0ms);
  // Delays count from a common start, so the pause between two pieces is the difference of their
  // delays.
  EXPECT_GT(split[1].delay - split[0].delay, 200ms);
  EXPECT_FALSE(split[0].bytes.empty());
  EXPECT_EQ(joined(split), reply);

  // Parts within a tick, then the whole reply again after more than two ticks.
  auto twice = PlanReply(FaultMode::Twice, reply, DefaultLateDelay);
  ASSERT_EQ(twice.size(), 3u);
  EXPECT_LT(twice[1].delay - twice[0].delay, 100ms);
  EXPECT_GT(twice[2].delay - twice[1].delay, 200ms);
  EXPECT_EQ(twice[0].bytes + twice[1].bytes, reply);
  EXPECT_EQ(twice[2].bytes, reply);

  // Silent has nothing to send, and the bytes of Flood are not a reply to a frame, so neither gets
  // a plan.
  for (FaultMode quiet : {FaultMode::Silent, FaultMode::Flood})
    EXPECT_TRUE(PlanReply(quiet, reply, DefaultLateDelay).empty());
  // An empty answer, as for a refused frame, must not turn into an empty piece in any mode.
  for (FaultMode any : {FaultMode::Normal, FaultMode::Late, FaultMode::Split, FaultMode::Twice})
    EXPECT_TRUE(PlanReply(any, "", DefaultLateDelay).empty());
}

TEST(ModuleProtocol, ModeNames) {
  EXPECT_EQ(FaultModeFromName("split"), FaultMode::Split);
  EXPECT_EQ(FaultModeFromName("bad"), FaultMode::BadVersion);
  EXPECT_EQ(FaultModeFromName("short"), FaultMode::ShortVersion);
  EXPECT_EQ(FaultModeFromName("twice"), FaultMode::Twice);
  // Names match in lower case only.
  EXPECT_EQ(FaultModeFromName("Split"), std::nullopt);
}

class ModuleSimulatorTest : public testing::Test {
protected:
  void SetUp() override {
    // The path of the line is asked for only after the start, which is why tool is a pointer
    // filled in here and not a plain member.
    sim.Start();
    tool = std::make_unique<ToolEnd>(sim.SlavePath());
    ASSERT_TRUE(tool->IsOpen());
  }

  // Members are destroyed in reverse order, so the tool's end closes before the simulator goes.
  ModuleSimulator sim;
  std::unique_ptr<ToolEnd> tool;
};

TEST_F(ModuleSimulatorTest, AnswersTheQueryInEveryModeThatAnswers) {
  for (FaultMode mode : {FaultMode::Normal, FaultMode::Late, FaultMode::Split}) {
    sim.SetMode(mode);
    tool->Write(FrameTextToBytes(QueryFrameText));
    // Reads the full 18 bytes before the mode changes, so replies of two modes cannot mix. Late
    // and split replies must be complete within the 3 seconds Read allows.
    EXPECT_EQ(FrameText(tool->Read(FrameSize)), FactoryQueryAnswer) << static_cast<int>(mode);
  }
  EXPECT_EQ(sim.ReceivedFrames().size(), 3u);
}

TEST_F(ModuleSimulatorTest, SetFrameChangesSettingsAndIsConfirmedOverARawLine) {
  // Bytes a cooked line would turn, eat or echo: CR, LF, ^C, XON, XOFF, DEL.
  ModuleSettings settings;
  settings.moduleId = {0x0D, 0x0A};
  settings.networkId = {0x03, 0x11};
  settings.powerIndex = 14;
  settings.baudIndex = 0;
  settings.channel = 0x13;
  settings.userData = {0x7F, 0xFF};
  const std::string frame = SettingsFrame(SetAndKeep, settings);

  tool->Write(frame);
  EXPECT_EQ(FrameText(tool->Read(FrameSize)), FrameText(SettingsFrame(SetConfirmation, settings)));
  EXPECT_EQ(sim.Settings(), settings);
  // If the line echoed, the simulator would get its own confirmation back and this would hold more
  // than the one frame.
  EXPECT_EQ(sim.ReceivedBytes(), frame);

  tool->Write(FrameTextToBytes(QueryFrameText));
  EXPECT_EQ(FrameText(tool->Read(FrameSize)), FrameText(SettingsFrame(Query, settings)));
}

TEST_F(ModuleSimulatorTest, VersionAnswers) {
  struct Case {
    FaultMode mode;
    const char *answer;
  } cases[] = {
      {FaultMode::Normal, "09 10 00"},
      {FaultMode::BadVersion, "0A 09 10"},
      {FaultMode::ShortVersion, "09 10"},
  };
  sim.SetVersion({0x09, 0x10, 0x00});
  for (const Case &c : cases) {
    sim.SetMode(c.mode);
    tool->Write(FrameTextToBytes(VersionFrameText));
    // The answers differ in length, so it reads until the line is quiet: a fixed count would wait
    // out its deadline on the short one and leave surplus bytes unseen.
    EXPECT_EQ(FrameText(tool->ReadUntilQuiet()), c.answer) << static_cast<int>(c.mode);
  }
}

TEST_F(ModuleSimulatorTest, FrameWithBadChecksumIsIgnored) {
  std::string set = SettingsFrame(SetAndKeep, SampleSettings());
  // One flipped bit is enough for the checksum not to match.
  set.back() ^= 0x40;
  tool->Write(set + FrameTextToBytes(VersionFrameText));
  // Only the version frame is answered; a taken set frame would add 18 bytes.
  EXPECT_EQ(FrameText(tool->ReadUntilQuiet()), "01 02 03");
  EXPECT_EQ(sim.ReceivedFrames(), std::vector<std::string>{FrameTextToBytes(VersionFrameText)});
  EXPECT_EQ(sim.Settings(), ModuleSettings{});
}

TEST_F(ModuleSimulatorTest, SilentTakesFramesAndQueuesNoAnswer) {
  sim.SetMode(FaultMode::Silent);
  tool->Write(FrameTextToBytes(QueryFrameText));
  // The frame must have been taken while still in silent mode. Without this wait the mode could
  // change first and the query would be answered.
  ASSERT_TRUE(sim.WaitForFrames(1, 3s));
  sim.SetMode(FaultMode::Normal);
  tool->Write(FrameTextToBytes(VersionFrameText));
  EXPECT_EQ(FrameText(tool->ReadUntilQuiet()), "01 02 03");
  // The one reply is the version, so the query's answer was dropped and not held back for later.
  EXPECT_EQ(sim.RepliesSent(), 1u);
}

TEST_F(ModuleSimulatorTest, FloodSendsUntilTheModeChanges) {
  sim.SetMode(FaultMode::Flood);
  EXPECT_GE(tool->Read(1000).size(), 1000u);
  sim.SetMode(FaultMode::Normal);
  // Takes out flood bytes still on their way, so that the answer to the query below stands alone.
  tool->ReadUntilQuiet();
  tool->Write(FrameTextToBytes(QueryFrameText));
  EXPECT_EQ(FrameText(tool->ReadUntilQuiet()), FactoryQueryAnswer);
}

TEST_F(ModuleSimulatorTest, SendWritesBytesOfItsOwn) {
  // On a line with output processing the 0A would arrive as 0D 0A, so this also checks that the
  // line is raw towards the tool.
  const std::string bytes = Bytes({0x00, 0xAA, 0xFF, 0x0A});
  sim.Send(bytes);
  EXPECT_EQ(tool->Read(bytes.size()), bytes);
  // Bytes sent without a command count as a reply too.
  EXPECT_TRUE(sim.WaitForReplies(1, 3s));
}

TEST_F(ModuleSimulatorTest, ToolMayCloseAndReopenItsEnd) {
  // This closes the only tool end, and the simulator has to outlast that and serve the next one to
  // open the same path.
  tool->Close();
  ToolEnd reopened(sim.SlavePath());
  ASSERT_TRUE(reopened.IsOpen());
  reopened.Write(FrameTextToBytes(QueryFrameText));
  EXPECT_EQ(FrameText(reopened.Read(FrameSize)), FactoryQueryAnswer);
  EXPECT_TRUE(sim.Running());
}

TEST_F(ModuleSimulatorTest, UnplugHangsUpAndReplugPointsTheLinkAnew) {
  TempDir dir;
  const std::string link = dir / "com3";
  sim.LinkAs(link);
  EXPECT_EQ(std::filesystem::read_symlink(link), sim.SlavePath());

  sim.Unplug();
  EXPECT_TRUE(tool->HungUp());
  EXPECT_FALSE(sim.Running());
  // The link stays although its target is gone, so the name survives until the next start points
  // it at the new line.
  EXPECT_TRUE(std::filesystem::is_symlink(link));

  sim.Start();
  EXPECT_EQ(std::filesystem::read_symlink(link), sim.SlavePath());
  ToolEnd replugged(link);
  replugged.Write(FrameTextToBytes(QueryFrameText));
  EXPECT_EQ(FrameText(replugged.Read(FrameSize)), FactoryQueryAnswer);

  // Stop takes the link away, where Unplug left it.
  sim.Stop();
  EXPECT_FALSE(std::filesystem::is_symlink(link));
}

TEST(ModuleSimulator, RefusesToReplaceAFileWithItsLink) {
  TempDir dir;
  const std::string path = dir / "com1";
  { std::ofstream(path) << "keep"; }
  ModuleSimulator sim;
  sim.Start();
  // A path that holds a regular file is refused, not overwritten.
  EXPECT_THROW(sim.LinkAs(path), std::runtime_error);
  // Stop must remove only a link the simulator made itself, so the file has to be there
  // afterwards.
  sim.Stop();
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
}
