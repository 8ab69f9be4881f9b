// The main window's receive path with the real windows offscreen, the real
// 100 ms tick, the real message loop and a simulated module on com3:
//
//  1. receive cost: the module floods at 38400 bit/s, with the debug log off
//     and on; CPU time per received byte in the first and the last 10 s, the
//     ticks that ran, and memory against the text the window keeps;
//  2. reply delay: replies of 18 bytes at irregular moments, and the time
//     from sending each until the traffic list shows it.
//
//   bench_receive [flood seconds, default 60] [replies, default 200]
//
// Each run is a child process of its own, so its CPU time and peak memory
// are its own.

#include "Application.h"
#include "Dialogs.h"
#include "ModuleSimulator.h"
#include "Startup.h"
#include "SysUtils.h"
#include "U_splash.h"
#include "Unit1.h"

#include <QCoreApplication>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double FloodBytesPerSecond = 3840; // 38400 bit/s, 10 bits a byte
constexpr int WindowSeconds = 10;
constexpr int TicksPerSecond = 10;

double SecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval &t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A field of /proc/self/status in kB, e.g. "VmRSS" or "VmHWM" (the peak).
long StatusKb(const std::string &field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field + ":"))
      return std::atol(line.c_str() + field.size() + 1);
  return -1;
}

// Sum of the line lengths of a list, and its line count.
struct TextSize {
  long long lines = 0;
  long long bytes = 0;
};

TextSize TrafficListSize() {
  TextSize size;
  const TStrings *lines = F_ZQ_16R->mmo1->Lines();
  size.lines = lines->Count();
  for (int i = 0; i < lines->Count(); ++i)
    size.bytes += lines->Get(i).size();
  return size;
}

TextSize DebugLogSize() {
  TextSize size;
  if (!pub_DebugLog)
    return size;
  size.lines = pub_DebugLog->Count();
  for (int i = 0; i < pub_DebugLog->Count(); ++i)
    size.bytes += pub_DebugLog->Get(i).size();
  return size;
}

// Runs work once, after ms milliseconds of the message loop.
void After(int ms, std::function<void()> work) {
  QTimer::singleShot(ms, Qt::PreciseTimer, QCoreApplication::instance(), std::move(work));
}

// The tool as a user starts it, in a program directory of its own with a
// simulated module on com3. The main window's tick is counted on its way to
// the window's own handler.
class ToolUnderTest {
public:
  explicit ToolUnderTest(bool debugLog) {
    char pattern[] = "/tmp/bench-receive-XXXXXX";
    dir_ = mkdtemp(pattern);
    fs::create_directory(dir_ / "ports");
    std::ofstream(dir_ / "ZorvicRF.ini") << "[ROZAdado]\nDebug=" << (debugLog ? "TRUE" : "False") << "\n";
    SetProgramDirectory(dir_.string() + "/");
    SetMessageBoxPresenter([](const TMessageBoxRequest &box) {
      std::fprintf(stderr, "message box: %s\n", GbkToQString(box.text).toUtf8().constData());
    });

    sim.SetMode(modsim::FaultMode::Silent);
    sim.Start();
    sim.LinkAs((dir_ / "ports" / "com3").string());

    StartUp();
    TNotifyEvent tick = F_ZQ_16R->M1->OnTimer;
    F_ZQ_16R->M1->OnTimer = [this, tick](TObject *sender) {
      ++ticks_;
      tick(sender);
    };
  }

  ~ToolUnderTest() {
    sim.Stop();
    SetMessageBoxPresenter({});
    SetProgramDirectory("");
    fs::remove_all(dir_);
  }

  // The message loop until Quit; the windows are destroyed when it ends.
  // Once the splash has slid away the open button is clicked, and with the
  // port open on com3 the measurement starts. False when it did not open.
  bool Run(std::function<void()> measurement) {
    measurement_ = std::move(measurement);
    After(0, [this] { OpenPortAfterSplash(); });
    RunMessageLoop();
    return opened_;
  }
  void Quit() { Application->Terminate(); }

  long long Ticks() const { return ticks_; }

  modsim::ModuleSimulator sim;

private:
  void OpenPortAfterSplash() {
    if (F_splash->Showing())
      return After(100, [this] { OpenPortAfterSplash(); });
    F_ZQ_16R->btn_OpenPort->Click();
    opened_ = F_ZQ_16R->cmPort1->Connected();
    if (!opened_)
      return Quit();
    measurement_();
  }

  TApplication application_;
  fs::path dir_;
  long long ticks_ = 0;
  std::function<void()> measurement_;
  bool opened_ = false;
};

// ---- 1. Receive cost ----

struct Sample {
  Clock::time_point wall;
  double cpu;
  long long received;
  long long ticks;
  long rssKb;
  long peakKb;
};

Sample TakeSample(const ToolUnderTest &tool) {
  return {Clock::now(), CpuSeconds(), pub_RecCount, tool.Ticks(), StatusKb("VmRSS"), StatusKb("VmHWM")};
}

void PrintWindow(const char *name, const Sample &from, const Sample &to) {
  const long long bytes = to.received - from.received;
  const double seconds = SecondsBetween(from.wall, to.wall);
  std::printf("  %-11s %7.1f s  %8lld bytes  %6.2f us CPU per byte  %4lld ticks of %.0f\n", name, seconds, bytes,
              bytes ? (to.cpu - from.cpu) * 1e6 / bytes : 0.0, to.ticks - from.ticks, seconds * TicksPerSecond);
}

int MeasureReceiveCost(int seconds, bool debugLog) {
  ToolUnderTest tool(debugLog);
  std::vector<Sample> samples; // flood start, end of the first window, start of the last, flood end
  TextSize traffic, debug;

  const bool opened = tool.Run([&] {
    // A second of quiet first, so that opening costs nothing to the figures.
    After(1000, [&] {
      samples.push_back(TakeSample(tool));
      tool.sim.SetMode(modsim::FaultMode::Flood);
      for (int end : {WindowSeconds, seconds - WindowSeconds, seconds})
        After(end * 1000, [&] { samples.push_back(TakeSample(tool)); });
      After(seconds * 1000 + 1, [&] {
        tool.sim.SetMode(modsim::FaultMode::Silent);
        traffic = TrafficListSize();
        debug = DebugLogSize();
        tool.Quit();
      });
    });
  });
  if (!opened || samples.size() != 4) {
    std::fprintf(stderr, "receive cost: the port on com3 did not open\n");
    return 1;
  }
  const Sample &start = samples[0], &end = samples[3];
  std::printf("receive cost, debug log %s, %d s flood at 38400 bit/s (%.0f bytes/s)\n", debugLog ? "on" : "off",
              seconds, FloodBytesPerSecond);
  PrintWindow("first 10 s", samples[0], samples[1]);
  PrintWindow("last 10 s", samples[2], samples[3]);
  PrintWindow("whole", start, end);
  std::printf("  received    %lld bytes in all (pub_RecCount at the end)\n", static_cast<long long>(pub_RecCount));
  std::printf("  memory      RSS %ld kB at start, %ld kB at end; peak %ld kB at start, %ld kB at end\n", start.rssKb,
              end.rssKb, start.peakKb, end.peakKb);
  std::printf("  kept text   traffic list %lld lines, %lld bytes; debug log %lld lines, %lld bytes\n", traffic.lines,
              traffic.bytes, debug.lines, debug.bytes);
  return 0;
}

// ---- 2. Reply delay ----

// A settings reply as the module sends it: 18 bytes, checksum last.
std::string ReplyFrame() {
  std::string frame("\xAA\x5E\x12\x34\x56\x78\x00\x10\x00\x04\x00\x20\x00\x00\x00\x12\x00", 17);
  return frame + static_cast<char>(modsim::Checksum(frame));
}

// Sends the replies one by one and times each until its traffic line shows;
// the traffic list is polled every millisecond from the message loop.
class ReplyDelayProbe {
public:
  ReplyDelayProbe(ToolUnderTest &tool, int replies) : tool_(tool), replies_(replies) {
    poll_.setTimerType(Qt::PreciseTimer);
    poll_.setInterval(1);
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
  }

  void Start() {
    After(Gap(), [this] { SendReply(); });
  }
  const std::vector<double> &DelaysMs() const { return delaysMs_; }
  int Missed() const { return missed_; }

private:
  static constexpr int MinGapMs = 350, MaxGapMs = 450, GiveUpMs = 1000;

  int Gap() { return std::uniform_int_distribution<int>(MinGapMs, MaxGapMs)(random_); }

  void SendReply() {
    linesBefore_ = F_ZQ_16R->mmo1->Lines()->Count();
    tool_.sim.Send(frame_);
    sent_ = Clock::now();
    nextSend_ = sent_ + std::chrono::milliseconds(Gap());
    poll_.start();
  }

  void Poll() {
    const Clock::time_point now = Clock::now();
    const TStrings *lines = F_ZQ_16R->mmo1->Lines();
    if (lines->Count() > linesBefore_ && lines->Get(lines->Count() - 1).find("█Rec:") != std::string::npos)
      delaysMs_.push_back(SecondsBetween(sent_, now) * 1e3);
    else if (now - sent_ < std::chrono::milliseconds(GiveUpMs))
      return;
    else
      ++missed_;

    poll_.stop();
    if (static_cast<int>(delaysMs_.size()) + missed_ == replies_)
      return tool_.Quit();
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextSend_ - Clock::now());
    After(std::max(0, static_cast<int>(wait.count())), [this] { SendReply(); });
  }

  ToolUnderTest &tool_;
  const int replies_;
  const std::string frame_ = ReplyFrame();
  QTimer poll_;
  std::minstd_rand random_{20251221};
  int linesBefore_ = 0;
  Clock::time_point sent_, nextSend_;
  std::vector<double> delaysMs_;
  int missed_ = 0;
};

int MeasureReplyDelay(int replies) {
  ToolUnderTest tool(false);
  ReplyDelayProbe probe(tool, replies);
  if (!tool.Run([&] { probe.Start(); })) {
    std::fprintf(stderr, "reply delay: the port on com3 did not open\n");
    return 1;
  }
  std::vector<double> delays = probe.DelaysMs();
  std::sort(delays.begin(), delays.end());
  const auto withinTicks =
      std::count_if(delays.begin(), delays.end(), [](double ms) { return ms >= 100 && ms <= 200; });
  std::printf("reply delay, %d replies of 18 bytes, 350-450 ms apart, from Send() returning to the traffic line\n",
              replies);
  if (!delays.empty())
    std::printf("  min %.1f ms  median %.1f ms  max %.1f ms\n", delays.front(), delays[delays.size() / 2],
                delays.back());
  std::printf("  %ld of %zu within 100-200 ms (one to two ticks); %d not shown within 1 s\n",
              static_cast<long>(withinTicks), delays.size(), probe.Missed());
  std::printf("  (includes the simulator thread's write, the pty and the port thread's hand-over)\n");
  return 0;
}

// Runs one measurement in a child process; its result code, or 1.
int InChild(const std::function<int()> &measurement) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 1;
  }
  if (child == 0) {
    const int code = measurement();
    std::fflush(stdout);
    std::_Exit(code);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char **argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const int replies = argc > 2 ? std::atoi(argv[2]) : 200;
  if (seconds < 2 * WindowSeconds || replies < 1) {
    std::fprintf(stderr, "usage: bench_receive [flood seconds >= %d, default 60] [replies, default 200]\n",
                 2 * WindowSeconds);
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);

  int failures = 0;
  failures += InChild([&] { return MeasureReceiveCost(seconds, false); });
  failures += InChild([&] { return MeasureReceiveCost(seconds, true); });
  failures += InChild([&] { return MeasureReplyDelay(replies); });
  return failures ? 1 : 0;
}
