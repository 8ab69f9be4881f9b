/*
 * Plays a module on a serial line with one worker thread that polls the line and a self-pipe.
 * Bytes read pass through the frame collector to the module, whose planned reply pieces enter a
 * queue ordered by due time; the same thread writes them out when due. Public calls share this
 * state under mutex_, and those that change what poll should wait for put a byte in the pipe.
 * Starting and stopping also take lifecycle_, before mutex_, so that the worker can be joined with
 * mutex_ free.
 */
#include "ModuleSimulator.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace modsim {

namespace {

using std::chrono::milliseconds;

// 38400 bit/s at 10 bits a byte, in chunks of about 10 ms.
constexpr long long FloodBytesPerSecond = 3840;
constexpr milliseconds FloodChunkInterval{10};
// Caps one write after a stall: 256 bytes are about 67 ms of flood.
constexpr size_t FloodChunkLimit = 256;

long long MillisecondsBetween(ModuleSimulator::Clock::time_point from, ModuleSimulator::Clock::time_point to) {
  return std::chrono::duration_cast<milliseconds>(to - from).count();
}

} // namespace

ModuleSimulator::ModuleSimulator() : random_(std::random_device{}()) {
  int fds[2];
  // Both ends are non-blocking: Wake writes with mutex_ held and must not stall on a full pipe,
  // and the drain loop in Run ends when the pipe is empty.
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "pipe2");
  wakeRead_ = fds[0];
  wakeWrite_ = fds[1];
}

ModuleSimulator::~ModuleSimulator() {
  // The worker polls wakeRead_, so it has to be joined before the pipe closes.
  Stop();
  close(wakeRead_);
  close(wakeWrite_);
}

void ModuleSimulator::Start() {
  Plug(SerialLine::OpenPty());
}

void ModuleSimulator::StartOnDevice(const std::string &path, int baud) {
  Plug(SerialLine::OpenDevice(path, baud));
}

void ModuleSimulator::Plug(SerialLine line) {
  std::lock_guard lifecycle(lifecycle_);
  std::lock_guard lock(mutex_);
  // A worker that ended by itself stays joinable, so after a lost line Unplug or Stop must come
  // before the next start.
  if (thread_.joinable())
    throw std::logic_error("module simulator already started");
  // Done before any member changes: if this throws, the simulator stays unplugged and the new line
  // closes with its parameter.
  if (!linkPath_.empty())
    PointLink(linkPath_, line.Path());
  line_.emplace(std::move(line));
  collector_ = FrameCollector{};
  stopping_ = false;
  running_ = true;
  thread_ = std::thread(&ModuleSimulator::Run, this);
}

void ModuleSimulator::Unplug() {
  std::lock_guard lifecycle(lifecycle_);
  Disconnect();
}

// Needs lifecycle_ held and mutex_ free, because Run must take mutex_ to see stopping_ and finish.
// Harmless when nothing is plugged in.
void ModuleSimulator::Disconnect() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    Wake();
  }
  if (thread_.joinable())
    thread_.join();
  std::lock_guard lock(mutex_);
  // Run polls the descriptor with mutex_ released, so the line may close only after the join.
  line_.reset();
  outbox_.clear();
  floodStart_.reset();
  running_ = false;
  changed_.notify_all();
}

void ModuleSimulator::Stop() {
  std::lock_guard lifecycle(lifecycle_);
  Disconnect();
  std::lock_guard lock(mutex_);
  if (!linkPath_.empty()) {
    struct stat st {};
    // lstat examines the link itself, so a dangling link is still found, and a regular file at
    // that path is left alone.
    if (lstat(linkPath_.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      unlink(linkPath_.c_str());
    linkPath_.clear();
  }
}

bool ModuleSimulator::Running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

std::string ModuleSimulator::SlavePath() const {
  std::lock_guard lock(mutex_);
  return line_ ? line_->Path() : std::string();
}

void ModuleSimulator::LinkAs(const std::string &path) {
  std::lock_guard lock(mutex_);
  if (line_)
    PointLink(path, line_->Path());
  // Stored only once PointLink has succeeded; while unplugged, it is merely remembered for Plug.
  linkPath_ = path;
}

void ModuleSimulator::PointLink(const std::string &link, const std::string &target) {
  struct stat st {};
  if (lstat(link.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode))
      throw std::runtime_error(link + " exists and is not a symbolic link");
    unlink(link.c_str());
  }
  if (symlink(target.c_str(), link.c_str()) != 0)
    throw std::system_error(errno, std::generic_category(), "symlink " + link);
}

void ModuleSimulator::SetMode(FaultMode mode) {
  std::lock_guard lock(mutex_);
  mode_ = mode;
  // Without this, a poll with no time limit would not notice a switch to Flood.
  Wake();
}

FaultMode ModuleSimulator::Mode() const {
  std::lock_guard lock(mutex_);
  return mode_;
}

void ModuleSimulator::SetLateDelay(milliseconds delay) {
  std::lock_guard lock(mutex_);
  lateDelay_ = delay;
}

void ModuleSimulator::SetVersion(const VersionBytes &version) {
  std::lock_guard lock(mutex_);
  module_.version = version;
}

ModuleSettings ModuleSimulator::Settings() const {
  std::lock_guard lock(mutex_);
  return module_.settings;
}

void ModuleSimulator::SetSettings(const ModuleSettings &settings) {
  std::lock_guard lock(mutex_);
  module_.settings = settings;
}

void ModuleSimulator::SetTrace(Trace trace) {
  std::lock_guard lock(mutex_);
  trace_ = std::move(trace);
}

// Only queues the bytes; the worker writes them, and they count as one reply in RepliesSent.
void ModuleSimulator::Send(const std::string &bytes) {
  std::lock_guard lock(mutex_);
  Schedule(Clock::now(), bytes, true);
  Wake();
}

std::string ModuleSimulator::ReceivedBytes() const {
  std::lock_guard lock(mutex_);
  return receivedBytes_;
}

std::vector<std::string> ModuleSimulator::ReceivedFrames() const {
  std::lock_guard lock(mutex_);
  return receivedFrames_;
}

size_t ModuleSimulator::RepliesSent() const {
  std::lock_guard lock(mutex_);
  return repliesSent_;
}

bool ModuleSimulator::WaitForFrames(size_t count, milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Counts run from construction and survive a replug, so frames that came before the call satisfy
  // it too. The result is false on timeout.
  return changed_.wait_for(lock, timeout, [&] { return receivedFrames_.size() >= count; });
}

bool ModuleSimulator::WaitForReplies(size_t count, milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return repliesSent_ >= count; });
}

void ModuleSimulator::Wake() const {
  char byte = 1;
  // A full pipe already holds a wake-up.
  [[maybe_unused]] ssize_t ignored = write(wakeWrite_, &byte, 1);
}

void ModuleSimulator::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    auto now = Clock::now();
    // POLLOUT is requested only for a due piece; an idle line is nearly always writable and would
    // make the loop spin.
    bool dueOut = !outbox_.empty() && outbox_.begin()->first <= now;
    std::array<pollfd, 2> fds{
        {{line_->Fd(), static_cast<short>(POLLIN | (dueOut ? POLLOUT : 0)), 0}, {wakeRead_, POLLIN, 0}}};
    int timeout = PollTimeoutMs(now);
    // A change made between here and poll leaves its byte in the pipe, so poll returns at once.
    lock.unlock();
    int ready = poll(fds.data(), fds.size(), timeout);
    lock.lock();
    if (ready < 0 && errno != EINTR)
      break;
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (read(wakeRead_, drain, sizeof drain) > 0) {
      }
    }
    now = Clock::now();
    // Input is checked before hang-up, so bytes that arrived before the line closed are still
    // read.
    if (fds[0].revents & POLLIN) {
      if (!ReadLine(now))
        break;
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      break;
    }
    if (!WriteDue(now))
      break;
    Flood(now);
  }
  running_ = false;
  changed_.notify_all();
}

int ModuleSimulator::PollTimeoutMs(Clock::time_point now) const {
  int timeout = -1;
  // The division drops fractions, so 1 ms is added: a piece due in 9.4 ms gives 9 + 1 = 10, not an
  // early wake-up. A piece already due relies on POLLOUT instead.
  if (!outbox_.empty() && outbox_.begin()->first > now)
    timeout = static_cast<int>(std::max(1LL, MillisecondsBetween(now, outbox_.begin()->first) + 1));
  if (mode_ == FaultMode::Flood) {
    int chunk = static_cast<int>(FloodChunkInterval.count());
    timeout = timeout < 0 ? chunk : std::min(timeout, chunk);
  }
  return timeout;
}

// Returns false when the line is gone, which ends Run. Input beyond 512 bytes waits for the next
// poll.
bool ModuleSimulator::ReadLine(Clock::time_point now) {
  char buffer[512];
  ssize_t count = read(line_->Fd(), buffer, sizeof buffer);
  if (count < 0)
    return errno == EAGAIN || errno == EINTR;
  if (count == 0)
    return false;
  std::string_view bytes(buffer, static_cast<size_t>(count));
  receivedBytes_.append(bytes);
  for (std::string &frame : collector_.Feed(bytes)) {
    TraceLine("<-", frame);
    std::string reply = module_.Answer(frame, mode_);
    auto pieces = PlanReply(mode_, reply, lateDelay_);
    // Delays all count from the same now, not from the previous piece. Only the last piece ends
    // the reply, so one split in two counts once; an empty plan sends nothing.
    for (size_t i = 0; i < pieces.size(); ++i)
      Schedule(now + pieces[i].delay, std::move(pieces[i].bytes), i + 1 == pieces.size());
    receivedFrames_.push_back(std::move(frame));
  }
  changed_.notify_all();
  return true;
}

void ModuleSimulator::Schedule(Clock::time_point due, std::string bytes, bool endsReply) {
  outbox_.emplace(due, Outgoing{std::move(bytes), 0, endsReply});
}

bool ModuleSimulator::WriteDue(Clock::time_point now) {
  while (!outbox_.empty() && outbox_.begin()->first <= now) {
    Outgoing &piece = outbox_.begin()->second;
    ssize_t count = write(line_->Fd(), piece.bytes.data() + piece.written, piece.bytes.size() - piece.written);
    if (count < 0)
      return errno == EAGAIN || errno == EINTR;
    piece.written += static_cast<size_t>(count);
    // After a partial write the piece stays first in the queue: if 6 of 10 bytes went out, the
    // next write starts at offset 6 with 4 left.
    if (piece.written < piece.bytes.size())
      return true;
    TraceLine("->", piece.bytes);
    if (piece.endsReply) {
      ++repliesSent_;
      changed_.notify_all();
    }
    outbox_.erase(outbox_.begin());
  }
  return true;
}

void ModuleSimulator::Flood(Clock::time_point now) {
  if (mode_ != FaultMode::Flood) {
    floodStart_.reset();
    return;
  }
  if (!floodStart_) {
    floodStart_ = now;
    floodSent_ = 0;
  }
  // Computed from the flood's start so that rounding does not add up: 38 bytes are due after 10
  // ms, 76 after 20 and 115 after 30.
  long long owed = MillisecondsBetween(*floodStart_, now) * FloodBytesPerSecond / 1000 - floodSent_;
  if (owed <= 0)
    return;
  std::string chunk(std::min(static_cast<size_t>(owed), FloodChunkLimit), '\0');
  for (char &c : chunk)
    c = static_cast<char>(random_() & 0xFF);
  // Noise that does not fit is lost, as on a line nobody reads.
  [[maybe_unused]] ssize_t ignored = write(line_->Fd(), chunk.data(), chunk.size());
  // Adds the full debt, not the chunk size: after 100 ms without a write 384 bytes are owed, 256
  // are tried and 128 are skipped rather than sent in a burst.
  floodSent_ += owed;
}

void ModuleSimulator::TraceLine(const char *direction, const std::string &bytes) const {
  // The callback runs with mutex_ held, so calling the simulator from it would deadlock.
  if (trace_)
    trace_(std::string(direction) + " " + FrameText(bytes));
}

} // namespace modsim
