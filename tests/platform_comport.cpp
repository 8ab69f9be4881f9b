/*
 * Runs the serial port component against pseudo terminals, where the test speaks through the
 * master and the port opens the slave, and checks how COM names map to devices. Input takes two
 * steps: the port gathers bytes while the GUI thread is busy, and OnRxChar hands them over on the
 * GUI thread. PumpUntil lets the handlers run, while WaitUntil holds them back so that input piles
 * up in the port; many tests depend on which of the two they call. Write tests fill the line
 * first, so that the port meets a far end that takes nothing or reads slowly.
 */
#include "ComMap.h"
#include "ComPort.h"
#include "Exceptions.h"
#include "ExtCtrls.h"
#include "PseudoTerminal.h"
#include "SysUtils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kPatienceMs = PseudoTerminal::kPatienceMs;

class TempDir {
public:
  TempDir() {
    // mkdtemp writes the final name over the X letters, so the pattern must be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/comport-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path &Path() const { return path_; }

private:
  fs::path path_;
};

// Runs the GUI thread's events until done holds or patience runs out.
bool PumpUntil(const std::function<bool()> &done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.hasExpired(kPatienceMs))
      return false;
    // Each round runs events for about 10 ms and then looks at the condition again, so an idle
    // line cannot block the wait for good.
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// Waits without running the GUI thread's events.
bool WaitUntil(const std::function<bool()> &done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.hasExpired(kPatienceMs))
      return false;
    // Only sleeps, so no handler can run on this thread and bytes that arrive meanwhile stay
    // counted in InputCount.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The port names its monitoring thread "com-monitor".
int MonitorThreads() {
  int count = 0;
  // Linux lists each thread of the process as a directory here, with the thread's name in its comm
  // file. A thread that ends during the listing leaves name empty and is not counted.
  for (const fs::directory_entry &task : fs::directory_iterator("/proc/self/task")) {
    std::string name;
    std::ifstream(task.path() / "comm") >> name;
    count += name == "com-monitor";
  }
  return count;
}

// The full range holds the bytes a terminal would treat specially, such as carriage return,
// Ctrl-C, XON and XOFF, so a line that is not fully raw changes or loses some.
std::string AllByteValues() {
  std::string bytes;
  for (int value = 0; value < 256; ++value)
    bytes += static_cast<char>(value);
  return bytes;
}

// Reads every reported byte in the handler and counts the reports.
struct TReceiver {
  // The handlers keep the address of this object, so it must not be copied or moved once built.
  explicit TReceiver(TComPort &port) {
    port.OnRxChar = [this, &port](TObject *, int count) {
      ++reports;
      EXPECT_GE(count, 1);
      EXPECT_EQ(std::this_thread::get_id(), guiThread) << "events run on the GUI thread";
      received += port.Read(count);
    };
    port.OnAfterClose = [this](TObject *) { ++closes; };
  }
  // Taken from the thread that builds the receiver, which is the test's own and the one that runs
  // the events.
  std::thread::id guiThread = std::this_thread::get_id();
  std::string received;
  int reports = 0;
  int closes = 0;
};

TEST(ComPort, CarriesEveryByteValueBothWays) {
  PseudoTerminal pty;
  TComPort port;
  TReceiver receiver(port);
  port.SetPort(pty.SlavePath());
  port.Open();
  ASSERT_TRUE(port.Connected());

  const std::string bytes = AllByteValues();
  EXPECT_EQ(port.Write(bytes), 256);
  EXPECT_EQ(pty.Receive(256), bytes);

  pty.Send(bytes);
  ASSERT_TRUE(PumpUntil([&] { return receiver.received.size() >= 256; }));
  EXPECT_EQ(receiver.received, bytes);
  EXPECT_EQ(port.Write(""), 0);
}

TEST(ComPort, InputLeftUnreadIsReportedAgain) {
  PseudoTerminal pty;
  TComPort port;
  std::string received;
  int reports = 0;
  port.OnRxChar = [&](TObject *, int count) {
    // The first report leaves both bytes where they are. Nothing more is sent, so only a repeated
    // report can bring them in.
    if (++reports > 1)
      received += port.Read(count);
  };
  port.SetPort(pty.SlavePath());
  port.Open();
  pty.Send("ab");
  ASSERT_TRUE(PumpUntil([&] { return received.size() >= 2; }));
  EXPECT_EQ(received, "ab");
}

// A line that never pauses is reported once per gathering, not once per
// chunk, and yet a timer tick sees every byte that came before it.
TEST(ComPort, InputIsGatheredBetweenReportsButATickSeesAllThatCameBeforeIt) {
  PseudoTerminal pty;
  TComPort port;
  TReceiver receiver(port);
  port.SetPort(pty.SlavePath());
  port.Open();
  TTimer timer(nullptr);
  // Switched off so that the only ticks are the ones the loop makes by hand, at moments when the
  // number of bytes sent is known.
  timer.SetEnabled(false);
  std::string sent;
  std::vector<size_t> missedAtTicks;
  // Bytes sent but not yet handed to the receiver when the tick's handler runs; 0 means the port
  // delivered its waiting input first.
  timer.OnTimer = [&](TObject *) { missedAtTicks.push_back(sent.size() - receiver.received.size()); };

  // A chunk every 5 ms for a second, as a driver passes a flood on, and a
  // tick after every tenth, once the port has it.
  const int chunks = 200;
  for (int i = 0; i < chunks; ++i) {
    // Gives "1000" to "1199", each different, so a lost or swapped chunk shows when the whole text
    // is compared.
    const std::string chunk = std::to_string(1000 + i);
    pty.Send(chunk);
    sent += chunk;
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
    if (i % 10 == 9) {
      // The kernel passes bytes on a moment after they were sent.
      ASSERT_TRUE(WaitUntil([&] { return receiver.received.size() + port.InputCount() >= sent.size(); }));
      // The wait above ran no events, so what it found in the port is still undelivered and this
      // tick has to bring it in.
      timer.Tick();
    }
  }
  EXPECT_EQ(missedAtTicks, std::vector<size_t>(chunks / 10, 0));
  ASSERT_TRUE(PumpUntil([&] { return receiver.received.size() >= sent.size(); }));
  EXPECT_EQ(receiver.received, sent);
  // A second of input gives about 25 reports at one per 40 ms, and the 20 ticks may add one each:
  // about 45, under the limit of 50. One report per chunk would make 200.
  EXPECT_LT(receiver.reports, chunks / 4) << "gathered: one report per 40 ms or per tick";
}

TEST(ComPort, AppliesLineSettingsAtOnceAndRefusesRatesTermiosLacks) {
  PseudoTerminal pty;
  TComPort port;
  port.SetPort(pty.SlavePath());
  port.SetBaudRate(br9600);
  port.SetFlowControl(fcNone);
  port.Open();

  // Root may open the slave beside the port; TIOCEXCL stops anyone else.
  int fd = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0)
    GTEST_SKIP() << "the slave cannot be opened beside the port: " << std::strerror(errno);
  // Line settings belong to the device and not to a descriptor, so this second descriptor sees
  // what the port has set.
  auto lineSettings = [fd] {
    termios t{};
    EXPECT_EQ(tcgetattr(fd, &t), 0);
    return t;
  };
  termios t = lineSettings();
  EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
  // The mask takes in bits that must be off, so equality also proves no parity, one stop bit and
  // no hardware flow control.
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS | CLOCAL | CREAD), tcflag_t(CS8 | CLOCAL | CREAD));
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw mode";
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON | IXOFF), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);

  // The port is open here, and both changes must reach the device without a reopening.
  port.SetBaudRate(br38400);
  port.SetFlowControl(fcHardware);
  t = lineSettings();
  EXPECT_EQ(cfgetospeed(&t), speed_t(B38400));
  EXPECT_TRUE(t.c_cflag & CRTSCTS);
  EXPECT_EQ(port.FlowControl().ControlDTR, dtrDisable);

  // termios has no constant for 14400. The setter raises but keeps the value, and the open port
  // stays open.
  EXPECT_THROW(port.SetBaudRate(br14400), EComPort);
  EXPECT_EQ(port.BaudRate(), br14400);
  EXPECT_TRUE(port.Connected());
  close(fd);

  port.Close();
  // The refused rate is still stored, so opening fails on it until another rate is set.
  EXPECT_THROW(port.Open(), EComPort);
  EXPECT_FALSE(port.Connected());
}

// The component takes all the device has in one read; the rest of it waits
// in the port, in order, for the next reads, through a close and a lost device.
TEST(ComPort, BytesTakenAheadOfTheirReadsKeepTheirOrderAndAreCounted) {
  PseudoTerminal pty;
  TComPort port;
  std::string received;
  // Reads byte by byte, so the reported count must hold for a series of small reads and not just
  // for one large one.
  port.OnRxChar = [&](TObject *, int count) {
    for (int i = 0; i < count; ++i)
      received += port.Read(1);
  };
  port.SetPort(pty.SlavePath());
  port.Open();
  // Waits without events until the port has everything, then takes the first byte before the
  // handler can. That byte never shows up in received.
  auto readAheadOfHandler = [&](const std::string &bytes) {
    pty.Send(bytes);
    ASSERT_TRUE(WaitUntil([&] { return port.InputCount() == int(bytes.size()); }));
    EXPECT_EQ(port.Read(1), bytes.substr(0, 1));
    EXPECT_EQ(port.InputCount(), int(bytes.size()) - 1);
  };

  readAheadOfHandler("abcdef");
  pty.Send("gh");
  // Five bytes are left of "abcdef" and two come with "gh", hence 7.
  ASSERT_TRUE(PumpUntil([&] { return received.size() >= 7; }));
  EXPECT_EQ(received, "bcdefgh");

  readAheadOfHandler("ijk");
  port.Close();
  // The close delivers "jk", what was left of "ijk", before it returns; no events were run in
  // between.
  EXPECT_EQ(received, "bcdefghjk");
  EXPECT_EQ(port.InputCount(), 0);

  port.Open();
  readAheadOfHandler("lmn");
  pty.CloseMaster();
  ASSERT_TRUE(PumpUntil([&] { return !port.Connected(); }));
  // The loss of the device must not drop "mn", which the port had already taken from it.
  EXPECT_EQ(received, "bcdefghjkmn");
}

TEST(ComPort, CloseRunsTheHandlersOfInputStillWaiting) {
  PseudoTerminal pty;
  TComPort port;
  TReceiver receiver(port);
  std::string receivedAtClose;
  // Replaces the receiver's own handler and keeps a copy of what had been received at that moment,
  // which fixes the order of the two events.
  port.OnAfterClose = [&](TObject *) { receivedAtClose = receiver.received; };
  port.SetPort(pty.SlavePath());
  port.Open();

  pty.Send("abc");
  ASSERT_TRUE(WaitUntil([&] { return port.InputCount() == 3; }));
  port.Close();
  EXPECT_FALSE(port.Connected());
  EXPECT_EQ(receivedAtClose, "abc") << "delivered inside the close, before OnAfterClose";

  int reports = receiver.reports;
  // Gives a report that was still queued the chance to run, so the unchanged count means
  // something.
  QCoreApplication::processEvents();
  EXPECT_EQ(receiver.reports, reports) << "nothing is delivered after the close";
}

TEST(ComPort, HandlerMayCloseThePort) {
  const std::pair<const char *, std::function<void(TComPort &)>> closers[] = {
      {"directly", [](TComPort &port) { port.Close(); }},
      {"from a nested event loop",
       [](TComPort &port) {
         QEventLoop loop;
         // Here the close comes from another handler while OnRxChar is still waiting further up
         // the stack, so the port must stand being closed under its own running report.
         QTimer::singleShot(0, &loop, [&] {
           port.Close();
           loop.quit();
         });
         // Ends the nested loop if the close never comes, so the test fails instead of hanging.
         QTimer::singleShot(kPatienceMs, &loop, &QEventLoop::quit);
         loop.exec();
       }},
  };
  for (const auto &[how, closer] : closers) {
    SCOPED_TRACE(how);
    PseudoTerminal pty;
    TComPort port;
    int reports = 0;
    int closes = 0;
    port.OnRxChar = [&](TObject *, int) {
      ++reports;
      closer(port);
    };
    port.OnAfterClose = [&](TObject *) { ++closes; };
    port.SetPort(pty.SlavePath());
    port.Open();
    pty.Send("x");
    ASSERT_TRUE(PumpUntil([&] { return closes == 1; }));
    EXPECT_FALSE(port.Connected());
    // No handler reads the "x". On an open port it would be reported again, so a single report
    // shows that the close ended the repeats.
    EXPECT_EQ(reports, 1);
  }
}

TEST(ComPort, VanishedDeviceEndsWithThePortClosed) {
  PseudoTerminal pty;
  TComPort port;
  TReceiver receiver(port);
  port.SetPort(pty.SlavePath());
  port.Open();
  EXPECT_EQ(MonitorThreads(), 1);

  // Closing the master hangs up the slave, after which writes to it fail with EIO.
  pty.CloseMaster();
  // Until the loss is handled the port is open, and the system refuses the write.
  try {
    port.Write("x");
    ADD_FAILURE() << "written";
  } catch (const EComPort &error) {
    EXPECT_NE(error.Message().find(std::strerror(EIO)), std::string::npos) << error.Message();
  }
  ASSERT_TRUE(PumpUntil([&] { return !port.Connected(); }));
  // Exactly one close event, although both the failed write and the monitoring thread met the
  // loss.
  EXPECT_EQ(receiver.closes, 1);
  // A joined thread leaves /proc a moment after the join.
  EXPECT_TRUE(WaitUntil([] { return MonitorThreads() == 0; })) << "the monitoring thread has ended";
  EXPECT_THROW(port.Write("x"), EComPort);
}

TEST(ComPort, RefusesWhatIsNotATerminal) {
  TempDir dir;
  const fs::path file = dir.Path() / "data.bin";
  // The content is compared at the end, since an open that truncated or wrote to the file before
  // refusing it would change it.
  std::ofstream(file) << "keep";
  fs::create_directory(dir.Path() / "folder");
  const std::pair<std::string, std::string> cases[] = {
      {file.string(), "not a serial device"},
      {(dir.Path() / "folder").string(), "not a serial device"},
      {"/dev/null", "not a serial device"},
      {(dir.Path() / "missing").string(), std::strerror(ENOENT)},
  };
  for (const auto &[name, reason] : cases) {
    SCOPED_TRACE(name);
    TComPort port;
    port.SetPort(name);
    try {
      port.Open();
      ADD_FAILURE() << "opened";
    } catch (const EComPort &error) {
      EXPECT_NE(error.Message().find(reason), std::string::npos) << error.Message();
    }
    EXPECT_FALSE(port.Connected());
  }
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
  EXPECT_FALSE(fs::exists(dir.Path() / "missing"));
}

TEST(ComPort, SecondOpeningIsRefusedWhileTheFirstHoldsThePort) {
  PseudoTerminal pty;
  TempDir dir;
  const fs::path link = dir.Path() / "link";
  // A second name for the same device, so the refusal must go by the device and not by the
  // spelling of its path.
  fs::create_symlink(pty.SlavePath(), link);
  for (const std::string &secondName : {pty.SlavePath(), link.string()}) {
    SCOPED_TRACE(secondName);
    TComPort first, second;
    first.SetPort(pty.SlavePath());
    second.SetPort(secondName);
    first.Open();
    EXPECT_THROW(second.Open(), EComPort);
    EXPECT_FALSE(second.Connected());
    EXPECT_TRUE(first.Connected());
    first.Close();
    // The same object that was refused now opens, so a failed opening leaves nothing behind that
    // blocks a later one.
    second.Open();
    EXPECT_TRUE(second.Connected());
  }
}

TEST(ComPort, ReadAndWriteOnAClosedPortRaisePortNotOpenButAnEmptyWriteIsNothing) {
  TComPort port;
  // An empty write returns 0 before the port's state matters, while any other use of a closed port
  // raises.
  EXPECT_EQ(port.Write(""), 0);
  for (const auto &use :
       {std::function<void()>([&] { port.Write("AA"); }), std::function<void()>([&] { port.Read(1); })}) {
    try {
      use();
      ADD_FAILURE() << "no error";
    } catch (const EComPort &error) {
      EXPECT_EQ(error.Message(), "Port Not Open");
    }
  }
}

using Milliseconds = std::chrono::milliseconds;

Milliseconds TimeOf(const std::function<void()> &step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration_cast<Milliseconds>(std::chrono::steady_clock::now() - start);
}

// The message of the EComPort that write raises, or "" when it raises none.
std::string WriteError(TComPort &port, const std::string &bytes) {
  try {
    port.Write(bytes);
  } catch (const EComPort &error) {
    return error.Message();
  }
  return "";
}

// What a write that the line took none of raises.
std::string NothingTaken(const PseudoTerminal &pty, size_t size) {
  // For 18 bytes the message ends in "timed out: 0 of 18 bytes written".
  return "Write to " + pty.SlavePath() + " timed out: 0 of " + std::to_string(size) + " bytes written";
}

// A far end that reads a few bytes every 50 ms for as long as it lives.
class SlowReader {
public:
  SlowReader(PseudoTerminal &pty, size_t bytesPer50Ms)
      : thread_([this, &pty, bytesPer50Ms] {
          while (!done_) {
            std::this_thread::sleep_for(Milliseconds(50));
            // Receive returns once it has the bytes or after its own patience of 5 seconds, so on
            // an empty line the destructor may wait that long for the thread.
            pty.Receive(bytesPer50Ms);
          }
        }) {}
  ~SlowReader() {
    done_ = true;
    thread_.join();
  }

private:
  // Declared before thread_ because members are built in order, and the thread reads the flag as
  // soon as it starts.
  std::atomic<bool> done_ = false;
  std::thread thread_;
};

// A port whose far end has stopped reading, as a module holding CTS low.
// Returns the bytes that fill the line.
size_t OpenOnAFullLine(TComPort &port, PseudoTerminal &pty) {
  port.SetPort(pty.SlavePath());
  port.SetFlowControl(fcHardware);
  port.Open();
  size_t filled = pty.FillLine();
  EXPECT_GT(filled, 0u);
  return filled;
}

TEST(ComPort, AWriteToALineThatTakesNothingRaisesAfter2800MsAndTheNextOnesAtOnceUntilItMovesAgain) {
  for (size_t size : {size_t(18), size_t(2000)}) {
    SCOPED_TRACE(size);
    PseudoTerminal pty;
    TComPort port;
    size_t filled = OpenOnAFullLine(port, pty);
    const std::string frame(size, '\x55');

    std::string error;
    Milliseconds took = TimeOf([&] { error = WriteError(port, frame); });
    EXPECT_EQ(error, NothingTaken(pty, size));
    // Allows 100 ms below the 2800 ms limit; the upper bound leaves room for a busy machine.
    EXPECT_GE(took, Milliseconds(2700));
    EXPECT_LT(took, Milliseconds(4000));

    // The port remembers that the line was stuck, so this write gives up at once instead of
    // spending another 2800 ms.
    took = TimeOf([&] { error = WriteError(port, frame.substr(0, 18)); });
    EXPECT_EQ(error, NothingTaken(pty, 18));
    EXPECT_LT(took, Milliseconds(500)) << "the line still takes nothing";
    EXPECT_TRUE(port.Connected());

    // Once the line moves again, a write waits for room again.
    EXPECT_EQ(pty.Receive(filled).size(), filled);
    SlowReader reader(pty, 200);
    // Writes 4000 bytes more than filled the line before, so it cannot end on free room alone. At
    // 200 bytes per 50 ms the reader needs about a second for the excess, and the write has to
    // wait for it.
    EXPECT_EQ(WriteError(port, std::string(filled + 4000, '\x55')), "");
  }
}

// The kernel makes room on a pty in steps of 1 to 2.6 kB as the far end reads,
// and does not wake the writer for them.
TEST(ComPort, AFarEndThatReadsSlowlyTakesAWholeWriteEvenOneLastingPast2800Ms) {
  const struct {
    size_t bytesPer50Ms;
    size_t size;
    int withinMs;
  } cases[] = {{10, 400, 1500}, {200, 20000, 8000}};
  // In the second case 20000 bytes at 200 per 50 ms take about 100 rounds, or 5 seconds. The 2800
  // ms limit must therefore count time without progress, not the length of the whole write.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    PseudoTerminal pty;
    TComPort port;
    OpenOnAFullLine(port, pty);
    SlowReader reader(pty, c.bytesPer50Ms);
    int taken = 0;
    Milliseconds took = TimeOf([&] { EXPECT_NO_THROW(taken = port.Write(std::string(c.size, '\x55'))); });
    EXPECT_EQ(taken, static_cast<int>(c.size));
    EXPECT_LT(took, Milliseconds(c.withinMs)) << "it ends once the line has taken the last byte";
  }
}

TEST(ComPort, RenamingAnOpenPortReopensItUnderTheNewName) {
  PseudoTerminal a, b;
  TComPort port;
  TReceiver receiver(port);
  port.SetPort(a.SlavePath());
  port.Open();

  port.SetPort(a.SlavePath());
  EXPECT_EQ(receiver.closes, 0) << "the same name keeps the port open";

  // A new name on an open port closes it, with one OnAfterClose, and opens the new device within
  // the same call.
  port.SetPort(b.SlavePath());
  EXPECT_EQ(receiver.closes, 1);
  ASSERT_TRUE(port.Connected());
  port.Write("to b");
  EXPECT_EQ(b.Receive(4), "to b");

  EXPECT_THROW(port.SetPort("/dev/no-such-port"), EComPort);
  // The old device is closed before the new one is tried, so a failure leaves the port closed,
  // with the new name kept.
  EXPECT_FALSE(port.Connected());
  EXPECT_EQ(port.Port(), "/dev/no-such-port");
}

class ComMapTest : public testing::Test {
protected:
  void SetUp() override {
    fs::create_directory(dir_.Path() / "ports");
    // The map is looked up in "ports" under the program directory, so each test gets a map of its
    // own; TearDown restores the real directory.
    SetProgramDirectory(dir_.Path().string() + "/");
  }
  void TearDown() override { SetProgramDirectory(""); }
  fs::path Ports() const { return dir_.Path() / "ports"; }

private:
  TempDir dir_;
};

TEST_F(ComMapTest, PortsDirectoryIsTheWholeMap) {
  PseudoTerminal pty;
  fs::create_symlink(pty.SlavePath(), Ports() / "com3");
  // Leads to a real terminal but is not named com and a number, so it must not be listed.
  fs::create_symlink(pty.SlavePath(), Ports() / "notes");

  auto map = ComPortMap();
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map[0].number, 3);
  // Both sides are resolved, so the check holds whether the map gives the link or its target.
  EXPECT_EQ(fs::canonical(map[0].device), fs::canonical(pty.SlavePath()));

  TComPort port;
  TReceiver receiver(port);
  port.SetPort("COM3");
  port.Open();
  // Both spellings lead to number 3, yet the changed text counts as a new name, so the port closes
  // and opens again on the same device.
  port.SetPort("com3");
  EXPECT_EQ(receiver.closes, 1) << "names are compared with case";
  ASSERT_TRUE(port.Connected());
  port.Write("hi");
  EXPECT_EQ(pty.Receive(2), "hi");

  try {
    // The directory has only com3, and a number it lacks is an error that names the port asked
    // for.
    port.SetPort("COM4");
    ADD_FAILURE() << "COM4 opened";
  } catch (const EComPort &error) {
    EXPECT_NE(error.Message().find("COM4"), std::string::npos) << error.Message();
  }
  EXPECT_FALSE(port.Connected());
}

TEST(ComMap, ComNumberTakesComInAnyCaseAndANumberFromOne) {
  // 0 stands for "not a COM name". A leading zero, a sign or trailing text rules a name out, so
  // each port has one spelling of its number.
  const std::pair<const char *, int> cases[] = {{"COM1", 1}, {"com12", 12}, {"Com3", 3}, {"COM0", 0},  {"COM01", 0},
                                                {"COM", 0},  {"COM1x", 0},  {"LPT1", 0}, {"COM-1", 0}, {"", 0}};
  for (const auto &[name, number] : cases)
    EXPECT_EQ(ComNumber(name), number) << name;
}

TEST(ComMap, SystemDevicesAreNumberedByGroupThenByNumber) {
  // Traced: USB devices come first, then ACM, then ttyS, with numbers compared as numbers so that
  // 2 precedes 10. "ttyS", "ttyUSBx" and "ttyS01" lack a plain number, "tty1" and "null" belong to
  // no group, and ttyS2 drops out because hasUart denies it.
  const std::vector<AnsiString> dev = {"ttyS10", "ttyUSB10", "tty1", "ttyS2", "ttyACM0", "ttyUSB2",
                                       "ttyS3",  "ttyUSB0",  "ttyS", "null",  "ttyUSBx", "ttyS01"};
  auto hasUart = [](const AnsiString &name) { return name != "ttyS2"; };
  EXPECT_EQ(OrderSerialDevices(dev, hasUart),
            (std::vector<AnsiString>{"ttyUSB0", "ttyUSB2", "ttyUSB10", "ttyACM0", "ttyS3", "ttyS10"}));
}

} // namespace
