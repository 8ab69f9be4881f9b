#pragma once

#include "ModuleProtocol.h"
#include "SerialLine.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace modsim {

// Plays the radio module on its own thread, on the far end of a serial line.
// Every member may be called from any thread; waits are bounded.
//
//   ModuleSimulator sim;
//   sim.Start();                      // new pseudo-terminal
//   sim.LinkAs(dir + "/ports/com3");  // optional
//   open(sim.SlavePath()) ... the tool talks to it ...
//   sim.WaitForFrames(1, 1s); sim.ReceivedFrames(); sim.Settings();
class ModuleSimulator {
public:
  using Clock = std::chrono::steady_clock;
  // Gets "<- AA 5C ..." for each frame taken and "-> ..." for each piece sent.
  // Runs on the simulator's thread and must not call back into it.
  using Trace = std::function<void(const std::string &line)>;

  ModuleSimulator();
  ~ModuleSimulator();
  ModuleSimulator(const ModuleSimulator &) = delete;
  ModuleSimulator &operator=(const ModuleSimulator &) = delete;

  // Plugs the module in: on a new pseudo-terminal, or on a serial device.
  // A link set by LinkAs is pointed at the new line. Raise std::system_error.
  void Start();
  void StartOnDevice(const std::string &path, int baud = 9600);
  // Pulls the adapter: the line closes, the tool's end hangs up, replies not
  // yet sent are dropped. The link stays, dangling, as a real one would.
  void Unplug();
  // Unplug, and remove the link.
  void Stop();
  // False once stopped or unplugged, or when a device line went away.
  bool Running() const;

  // The path the tool opens; empty while unplugged.
  std::string SlavePath() const;
  // A symbolic link at path to the line, e.g. <program dir>/ports/com3.
  // Replaces an older link there; refuses to replace anything else.
  void LinkAs(const std::string &path);

  void SetMode(FaultMode mode);
  FaultMode Mode() const;
  void SetLateDelay(std::chrono::milliseconds delay);
  void SetVersion(const VersionBytes &version);
  ModuleSettings Settings() const;
  void SetSettings(const ModuleSettings &settings);
  void SetTrace(Trace trace);

  // Writes bytes of our own to the line at once, whatever the mode.
  void Send(const std::string &bytes);

  // Every byte that arrived, and the valid frames among them, in order.
  std::string ReceivedBytes() const;
  std::vector<std::string> ReceivedFrames() const;
  // Replies (and Send()s) written out in full.
  size_t RepliesSent() const;
  bool WaitForFrames(size_t count, std::chrono::milliseconds timeout) const;
  bool WaitForReplies(size_t count, std::chrono::milliseconds timeout) const;

private:
  struct Outgoing {
    std::string bytes;
    size_t written = 0;
    bool endsReply = false;
  };

  void Plug(SerialLine line);
  void Disconnect();
  void Run();
  int PollTimeoutMs(Clock::time_point now) const;
  bool ReadLine(Clock::time_point now);
  void Schedule(Clock::time_point due, std::string bytes, bool endsReply);
  bool WriteDue(Clock::time_point now);
  void Flood(Clock::time_point now);
  static void PointLink(const std::string &link, const std::string &target);
  void TraceLine(const char *direction, const std::string &bytes) const;
  void Wake() const;

  std::mutex lifecycle_; // Start, Unplug and Stop, one at a time
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::thread thread_;
  int wakeRead_ = -1, wakeWrite_ = -1;
  bool stopping_ = false;
  bool running_ = false;

  std::optional<SerialLine> line_;
  std::string linkPath_;
  Trace trace_;

  Module module_;
  FaultMode mode_ = FaultMode::Normal;
  std::chrono::milliseconds lateDelay_ = DefaultLateDelay;
  FrameCollector collector_;
  std::string receivedBytes_;
  std::vector<std::string> receivedFrames_;
  size_t repliesSent_ = 0;

  // Pieces by due time; equal times keep their order.
  std::multimap<Clock::time_point, Outgoing> outbox_;

  std::optional<Clock::time_point> floodStart_;
  long long floodSent_ = 0;
  std::minstd_rand random_;
};

} // namespace modsim
