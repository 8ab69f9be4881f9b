#include "ComPort.h"

#include "ComMap.h"
#include "Dispatch.h"
#include "Exceptions.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <iterator>
#include <linux/serial.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>

// What the monitor noticed. Ring and Lost carry no value.
struct TComEvent {
  enum Kind { RxChar, LineError, Ring, Lost } kind;
  unsigned value = 0; // bytes waiting, or error bits
};

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Drivers that keep line counters (a pty does not) are asked this often.
constexpr int kCounterIntervalMs = 100;
// Input a handler left unread is reported again after this pause.
constexpr int kUnreadPauseMs = 50;
// How long input that follows a report is gathered (see HandOverGatheredInput).
constexpr int kGatherMs = 40;
// A write gives up once the port has taken no byte for this long: the whole
// time-out of an 18-byte frame.
constexpr int kWriteStallMs = 2800;
// Not every driver signals room as it comes (a pty's slave hears of it only
// once the far end has read nearly all it held), so a waiting write also
// tries again at this pace.
constexpr int kWriteRetryMs = 20;

// Reads errno when called, so it must come straight after the failed call, before anything else
// can change errno.
EComPort SystemError(const AnsiString &what) {
  return EComPort(what + ": " + std::strerror(errno));
}

// "custom" is left out, so BaudRateByName does not find it.
const std::pair<const char *, TBaudRate> BaudRateNames[] = {
    {"br110", br110},     {"br300", br300},     {"br600", br600},       {"br1200", br1200},     {"br2400", br2400},
    {"br4800", br4800},   {"br9600", br9600},   {"br14400", br14400},   {"br19200", br19200},   {"br38400", br38400},
    {"br56000", br56000}, {"br57600", br57600}, {"br115200", br115200}, {"br128000", br128000}, {"br256000", br256000}};

// Owns a descriptor and closes it once; -1 means none. Thanks to it, an exception halfway through
// opening leaves no device open or locked.
class UniqueFd {
public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  // The swap leaves the old descriptor in the other object, whose destructor closes it.
  UniqueFd &operator=(UniqueFd &&other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~UniqueFd() {
    if (fd_ >= 0)
      close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

private:
  int fd_;
};

// --- Line settings -------------------------------------------------------

struct TBaudRow {
  const char *name;
  speed_t speed; // B0: termios has no such rate
};
// Indexed by TBaudRate, so the rows must keep the order of the enum. The assertion below catches a
// missing row but not two swapped ones.
constexpr TBaudRow kBaudRows[] = {{"custom", B0},    {"110", B110},       {"300", B300},     {"600", B600},
                                  {"1200", B1200},   {"2400", B2400},     {"4800", B4800},   {"9600", B9600},
                                  {"14400", B0},     {"19200", B19200},   {"38400", B38400}, {"56000", B0},
                                  {"57600", B57600}, {"115200", B115200}, {"128000", B0},    {"256000", B0}};
static_assert(std::size(kBaudRows) == br256000 + 1);

// Indexed by the data bits and parity enums, like the baud table.
constexpr tcflag_t kDataBitsFlags[] = {CS5, CS6, CS7, CS8};
// Mark and space are stick parity.
constexpr tcflag_t kParityFlags[] = {0, PARENB | PARODD, PARENB, PARENB | PARODD | CMSPAR, PARENB | CMSPAR};

// One table serves both directions: SetFlowControl copies a preset into the fields, and
// FlowControl recognises the fields as a preset.
struct TFlowPreset {
  TFlowControl mode;
  TRTSFlowControl rts;
  bool ctsFlow;
  bool xonXoff;
};
constexpr TFlowPreset kFlowPresets[] = {
    {fcHardware, rtsHandshake, true, false}, {fcSoftware, rtsDisable, false, true}, {fcNone, rtsDisable, false, false}};

// CRTSCTS switches both directions together in termios, so asking for either half turns on both.
bool UsesHardwareFlow(const TComFlowControl &flow) {
  return flow.OutCTSFlow || flow.ControlRTS == rtsHandshake;
}

// Refuses what the line cannot be set to, before the device is touched. A rate marked B0, such as
// 14400, must not get through: termios takes B0 as a request to hang up.
void CheckSupported(const TComSettings &settings) {
  if (kBaudRows[settings.baudRate].speed == B0)
    throw EComPort(AnsiString("Baud rate ") + kBaudRows[settings.baudRate].name + " is not supported");
  if (settings.stopBits == sbOne5StopBits && settings.dataBits != dbFive)
    throw EComPort("1.5 stop bits need five data bits");
  if (settings.flow.OutDSRFlow || settings.flow.ControlDTR == dtrHandshake)
    throw EComPort("DTR/DSR flow control is not supported");
  if (settings.flow.ControlRTS == rtsToggle)
    throw EComPort("RTS toggling is not supported");
}

// Starts from the device's present settings, which may come from an earlier user of the port, so
// every flag that is set conditionally here is cleared first.
termios LineSettings(termios t, const TComSettings &settings) {
  cfmakeraw(&t);
  // cfmakeraw leaves INPCK, IXOFF and IXANY as they were.
  t.c_iflag &= ~(INPCK | IXON | IXOFF | IXANY);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  // CLOCAL ignores the carrier line, so a device that does not drive it still works; CREAD turns
  // the receiver on.
  t.c_cflag |= CLOCAL | CREAD | kDataBitsFlags[settings.dataBits] | kParityFlags[settings.parity.Bits];
  // PARENB alone adds the parity bit; INPCK is what has incoming bytes checked against it.
  if (settings.parity.Bits != prNone && settings.parity.Check)
    t.c_iflag |= INPCK;
  // Covers two stop bits and 1.5 alike, since termios has one flag for both; CheckSupported lets
  // 1.5 through only with five data bits.
  if (settings.stopBits != sbOneStopBit)
    t.c_cflag |= CSTOPB;
  if (UsesHardwareFlow(settings.flow))
    t.c_cflag |= CRTSCTS;
  if (settings.flow.XonXoffOut)
    t.c_iflag |= IXON;
  if (settings.flow.XonXoffIn)
    t.c_iflag |= IXOFF;
  cfsetispeed(&t, kBaudRows[settings.baudRate].speed);
  cfsetospeed(&t, kBaudRows[settings.baudRate].speed);
  return t;
}

// A device without modem lines (a pty) has nothing to set.
void SetModemLine(int fd, int line, bool on) {
  if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) != 0 && errno != ENOTTY && errno != EINVAL)
    throw SystemError("Cannot set the modem lines");
}

// Used on opening and again for each change on an open port, so it sets the whole state and not
// just the difference.
void Configure(int fd, const TComSettings &settings) {
  CheckSupported(settings);
  termios t;
  if (tcgetattr(fd, &t) != 0)
    throw SystemError("Cannot read the line settings");
  t = LineSettings(t, settings);
  if (tcsetattr(fd, TCSANOW, &t) != 0)
    throw SystemError("Cannot set the line settings");
  SetModemLine(fd, TIOCM_DTR, settings.flow.ControlDTR == dtrEnable);
  // Under hardware flow control the driver moves RTS itself, and setting it here would interfere.
  if (!UsesHardwareFlow(settings.flow))
    SetModemLine(fd, TIOCM_RTS, settings.flow.ControlRTS == rtsEnable);
}

// The device for exclusive use. TIOCEXCL does not stop root from opening it
// again; the lock does. Only character devices are opened at all, so nothing
// happens to a file given by mistake.
UniqueFd OpenTerminal(const AnsiString &label, const AnsiString &device) {
  struct stat status;
  if (stat(device.c_str(), &status) != 0)
    throw SystemError("Cannot open " + label);
  if (!S_ISCHR(status.st_mode))
    throw EComPort("Cannot open " + label + ": not a serial device");
  // O_NOCTTY keeps the port from becoming the program's controlling terminal. O_NONBLOCK keeps
  // open from waiting for a carrier and makes read and write return EAGAIN, which Read and Write
  // below count on.
  UniqueFd fd(open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd)
    throw SystemError("Cannot open " + label);
  if (!isatty(fd.get()))
    throw EComPort("Cannot open " + label + ": not a serial device");
  // The lock belongs to the open descriptor and goes when that is closed, so a crash does not
  // leave the port locked.
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
    throw errno == EWOULDBLOCK ? EComPort("Cannot open " + label + ": the port is in use")
                               : SystemError("Cannot lock " + label);
  if (ioctl(fd.get(), TIOCEXCL) != 0)
    throw SystemError("Cannot open " + label + " for exclusive use");
  return fd;
}

// No value means that the device did not answer, which the monitor takes as its loss; 0 means that
// nothing waits.
std::optional<int> WaitingBytes(int fd) {
  int count = 0;
  if (ioctl(fd, FIONREAD, &count) != 0)
    return std::nullopt;
  return count;
}

// --- Handing events to the GUI thread -------------------------------------

// One event at a time: the monitor waits until its handler has run on the
// GUI thread, or until the port is closing.
class TComChannel : public std::enable_shared_from_this<TComChannel> {
public:
  using Sink = std::function<void(const TComEvent &)>;
  explicit TComChannel(Sink sink) : sink_(std::move(sink)) {}

  // Monitor side. False when the port is closing.
  bool Hand(const TComEvent &event) {
    std::unique_lock lock(mutex_);
    if (stopping_)
      return false;
    uint64_t ticket = Queue(event);
    lock.unlock();
    PostDelivery();
    lock.lock();
    changed_.wait(lock, [&] { return stopping_ || delivered_ >= ticket; });
    return !stopping_;
  }
  // The last event, not waited for.
  void HandLast(const TComEvent &event) {
    {
      std::lock_guard lock(mutex_);
      Queue(event);
    }
    PostDelivery();
  }
  void Finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
  }
  uint64_t BytesRead() const { return bytesRead_; }
  // Received bytes the session holds and has not handed out yet.
  size_t BytesHeld() const { return bytesHeld_; }

  // The last hand-over asked for that the monitor has seen; it hands over
  // what has come and then answers with AnswerHandOver.
  uint64_t HandOverAsked() {
    std::lock_guard lock(mutex_);
    return handOverAsked_;
  }
  void AnswerHandOver(uint64_t asked) {
    std::lock_guard lock(mutex_);
    if (asked > handOverDone_) {
      handOverDone_ = asked;
      changed_.notify_all();
    }
  }

  // GUI side.
  // Has the monitor hand over at once what it is gathering, through wake, and
  // runs what it hands over here, before returning. Not from inside one of the
  // port's handlers: the monitor waits for that one to end.
  void HandOverNow(const std::function<void()> &wake) {
    uint64_t asked;
    {
      std::lock_guard lock(mutex_);
      if (stopping_ || finished_ || running_ > 0)
        return;
      asked = ++handOverAsked_;
    }
    wake();
    while (auto event = Next([&] { return handOverDone_ >= asked || stopping_ || finished_; }))
      Deliver(*event);
  }
  void CountRead(size_t bytes, size_t held) {
    bytesRead_ += bytes;
    bytesHeld_ = held;
  }
  void Stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  bool Stopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
  }
  void Detach() { sink_ = nullptr; }
  // True while one of the port's handlers runs.
  bool Delivering() const { return running_ > 0; }
  // Runs the events still queued until the monitor has finished.
  void DrainUntilFinished() {
    while (auto event = Next([this] { return finished_; }))
      Deliver(*event);
  }
  void Deliver(const TComEvent &event) {
    // A copy: the handler may close the port, which drops the sink.
    if (Sink sink = sink_) {
      ++running_;
      sink(event);
      --running_;
    }
    std::lock_guard lock(mutex_);
    ++delivered_;
    changed_.notify_all();
  }

private:
  uint64_t Queue(const TComEvent &event) {
    queue_.push_back(event);
    changed_.notify_all(); // for a GUI thread that waits in HandOverNow
    return ++queued_;
  }
  void PostDelivery() {
    PostToGuiThread([self = shared_from_this()] {
      while (auto event = self->Next())
        self->Deliver(*event);
    });
  }
  // The next event queued; with done, it waits for one until done holds
  // (under the lock).
  std::optional<TComEvent> Next(const std::function<bool()> &done = nullptr) {
    std::unique_lock lock(mutex_);
    if (done)
      changed_.wait(lock, [&] { return !queue_.empty() || done(); });
    if (queue_.empty())
      return std::nullopt;
    TComEvent event = queue_.front();
    queue_.pop_front();
    return event;
  }

  Sink sink_; // GUI thread only, as is running_
  int running_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<TComEvent> queue_;
  uint64_t queued_ = 0;
  uint64_t delivered_ = 0;
  uint64_t handOverAsked_ = 0;
  uint64_t handOverDone_ = 0;
  bool stopping_ = false;
  bool finished_ = false;
  std::atomic<uint64_t> bytesRead_ = 0;
  std::atomic<size_t> bytesHeld_ = 0;
};

// --- The monitoring thread ------------------------------------------------

unsigned LineErrors(const serial_icounter_struct &was, const serial_icounter_struct &now) {
  unsigned errors = 0;
  if (now.frame != was.frame)
    errors |= ceFrame;
  if (now.overrun != was.overrun)
    errors |= ceOverrun;
  if (now.parity != was.parity)
    errors |= ceRxParity;
  if (now.brk != was.brk)
    errors |= ceBreak;
  if (now.buf_overrun != was.buf_overrun)
    errors |= ceRxOver;
  return errors;
}

class TComMonitor {
public:
  TComMonitor(int device, int wake, TComChannel &channel) : device_(device), wake_(wake), channel_(channel) {
    // The first reading is the baseline, so errors from before the opening are not reported. Where
    // the driver has no counters, counters_ stays empty and they are never polled.
    serial_icounter_struct counters{};
    if (ioctl(device_, TIOCGICOUNT, &counters) == 0)
      counters_ = counters;
  }

  void Run() {
    while (WatchOnce()) {
    }
    channel_.Finish();
  }

private:
  // False when the monitor is done: the port is closing or the device went.
  bool WatchOnce() {
    // Bytes the session already holds are reported without waiting for more.
    bool held = channel_.BytesHeld() > 0;
    auto gathering = std::chrono::ceil<milliseconds>(gatherUntil_ - Clock::now()).count();
    bool pausing = unreadLeft_ || gathering > 0;
    pollfd fds[] = {{device_, static_cast<short>(pausing ? 0 : POLLIN), 0}, {wake_, POLLIN, 0}};
    int timeout = unreadLeft_ ? kUnreadPauseMs
                  : pausing   ? static_cast<int>(gathering)
                  : held      ? 0
                  : counters_ ? kCounterIntervalMs
                              : -1;
    int ready = poll(fds, std::size(fds), timeout);
    if (ready < 0 && errno == EINTR)
      return true;
    if (fds[1].revents) {
      uint64_t wakes;
      [[maybe_unused]] ssize_t got = read(wake_, &wakes, sizeof wakes);
      if (channel_.Stopping())
        return false;
    }
    // Read before the count, so that what came before a hand-over was asked
    // for is in what this pass hands over.
    uint64_t handOverAsked = channel_.HandOverAsked();
    if (counters_ && !HandCounterEvents())
      return false;
    std::optional<int> waiting = WaitingBytes(device_);
    bool gone = ready < 0 || !waiting || (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL));
    unreadLeft_ = false;
    if (size_t count = waiting.value_or(0) + channel_.BytesHeld(); count > 0) {
      uint64_t readBefore = channel_.BytesRead();
      if (!channel_.Hand({TComEvent::RxChar, static_cast<unsigned>(count)}))
        return false;
      unreadLeft_ = channel_.BytesRead() == readBefore;
      gatherUntil_ = Clock::now() + milliseconds(kGatherMs);
    }
    channel_.AnswerHandOver(handOverAsked);
    if (gone)
      channel_.HandLast({TComEvent::Lost});
    return !gone;
  }

  bool HandCounterEvents() {
    serial_icounter_struct now{};
    if (ioctl(device_, TIOCGICOUNT, &now) != 0)
      return true;
    unsigned errors = LineErrors(*counters_, now);
    bool ring = now.rng != counters_->rng;
    // Stored before the handlers run, so that what happens meanwhile is found in the next round.
    counters_ = now;
    if (errors && !channel_.Hand({TComEvent::LineError, errors}))
      return false;
    return !ring || channel_.Hand({TComEvent::Ring});
  }

  int device_;
  int wake_;
  TComChannel &channel_;
  std::optional<serial_icounter_struct> counters_;
  bool unreadLeft_ = false;
  Clock::time_point gatherUntil_;
};

// Does nothing for an unset event. Dispatch reports whatever the handler throws, so no exception
// gets back into the channel or into Close.
template <class Event, class... Args> void Fire(const Event &event, Args... args) {
  // A copy: the handler may replace or destroy the event.
  if (Event handler = event)
    Dispatch([&] { handler(args...); });
}

} // namespace

// --- One opening of the port ----------------------------------------------

class TComSession {
public:
  TComSession(const AnsiString &name, const TComSettings &settings, TComChannel::Sink sink) {
    AnsiString device = ResolvePortName(name);
    AnsiString shown = FileNameToGbk(device);
    label_ = shown == name ? name : name + " (" + shown + ")";
    device_ = OpenTerminal(label_, device);
    Configure(device_.get(), settings);
    wake_ = UniqueFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake_)
      throw SystemError("Cannot watch " + label_);
    channel_ = std::make_shared<TComChannel>(std::move(sink));
    monitor_ = std::thread([this] { TComMonitor(device_.get(), wake_.get(), *channel_).Run(); });
    pthread_setname_np(monitor_.native_handle(), "com-monitor");
  }

  // Detaching comes first, so that no handler runs while the component is being destroyed. After a
  // normal Close the monitor has already ended and Stop returns at once.
  ~TComSession() {
    channel_->Detach();
    Stop();
    // A pty keeps its exclusive flag while the other end stays open; without
    // this a user who is not root could not open the port again.
    ioctl(device_.get(), TIOCNXCL);
  }

  void Reconfigure(const TComSettings &settings) { Configure(device_.get(), settings); }

  // Ends the monitor. The events it had waiting and the input it had not
  // reported yet go through the sink first; not the input, though, when a
  // handler closes the port: it has been told and would run inside itself.
  void Stop() {
    if (!monitor_.joinable())
      return;
    channel_->Stop();
    WakeMonitor();
    channel_->DrainUntilFinished();
    monitor_.join();
    if (int waiting = InputCount(); waiting > 0 && !channel_->Delivering())
      channel_->Deliver({TComEvent::RxChar, static_cast<unsigned>(waiting)});
  }

  // Served from the bytes the session holds; the device is read, all that
  // it has at once, only when they fall short.
  AnsiString Read(int count) {
    if (count <= 0)
      return {};
    if (HeldBytes() < static_cast<size_t>(count))
      FillFromDevice();
    size_t take = std::min(HeldBytes(), static_cast<size_t>(count));
    AnsiString bytes = received_.substr(receivedStart_, take);
    receivedStart_ += take;
    if (receivedStart_ == received_.size()) {
      received_.clear();
      receivedStart_ = 0;
    }
    channel_->CountRead(bytes.size(), HeldBytes());
    // Outside a handler the monitor may be asleep with the device drained.
    if (HeldBytes() > 0 && !channel_->Delivering())
      WakeMonitor();
    return bytes;
  }

  // Every byte or an error: the port has 1000 ms + 100 ms per byte while it
  // goes on taking them, but never kWriteStallMs with none taken. After a
  // write has timed out, one that finds the port still taking nothing raises
  // at once instead of waiting again.
  int Write(const AnsiString &bytes) {
    const Clock::time_point deadline = Clock::now() + milliseconds(1000 + 100 * static_cast<int64_t>(bytes.size()));
    Clock::time_point lastTaken = Clock::now();
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t put = write(device_.get(), bytes.data() + done, bytes.size() - done);
      if (put > 0) {
        done += put;
        lastTaken = Clock::now();
        stalled_ = false;
        continue;
      }
      if (put < 0 && errno != EINTR && errno != EAGAIN)
        throw SystemError("Write to " + label_ + " failed");
      const Clock::time_point now = Clock::now();
      const Clock::time_point giveUp = stalled_ ? now : std::min(deadline, lastTaken + milliseconds(kWriteStallMs));
      if (now >= giveUp) {
        stalled_ = true;
        throw EComPort("Write to " + label_ + " timed out: " + std::to_string(done) + " of " +
                       std::to_string(bytes.size()) + " bytes written");
      }
      WaitWritable(std::min(std::chrono::ceil<milliseconds>(giveUp - now), milliseconds(kWriteRetryMs)));
    }
    return static_cast<int>(done);
  }

  int InputCount() const { return static_cast<int>(HeldBytes()) + WaitingBytes(device_.get()).value_or(0); }

  // What the monitor is gathering goes through the port's handlers now.
  void HandOverNow() {
    // A handler may close the port, which ends this session but not the channel.
    std::shared_ptr<TComChannel> channel = channel_;
    channel->HandOverNow([this] { WakeMonitor(); });
  }

private:
  size_t HeldBytes() const { return received_.size() - receivedStart_; }

  void WaitWritable(milliseconds timeout) {
    pollfd writable{device_.get(), POLLOUT, 0};
    if (poll(&writable, 1, static_cast<int>(timeout.count())) < 0 && errno != EINTR)
      throw SystemError("Write to " + label_ + " failed");
    if (writable.revents & (POLLERR | POLLHUP | POLLNVAL)) {
      errno = EIO;
      throw SystemError("Write to " + label_ + " failed");
    }
  }

  // It looks at the line again, and ends when the channel is stopping.
  void WakeMonitor() {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(wake_.get(), &one, sizeof one);
  }

  // A failed read raises only when nothing is held: the bytes received before
  // the failure are handed out first, and the next read meets it again.
  void FillFromDevice() {
    char chunk[4096];
    ssize_t got;
    do
      got = read(device_.get(), chunk, sizeof chunk);
    while (got < 0 && errno == EINTR);
    if (got > 0)
      received_.append(chunk, static_cast<size_t>(got));
    else if (got < 0 && errno != EAGAIN && HeldBytes() == 0)
      throw SystemError("Read from " + label_ + " failed");
  }

  AnsiString label_;
  UniqueFd device_;
  UniqueFd wake_;
  std::shared_ptr<TComChannel> channel_;
  std::thread monitor_;
  AnsiString received_; // GUI thread only; handed out from receivedStart_ on
  size_t receivedStart_ = 0;
  bool stalled_ = false; // the last write timed out and no byte went since
};

// --- The component --------------------------------------------------------

void TComFlowControl::SetFlowControl(TFlowControl mode) {
  for (const TFlowPreset &preset : kFlowPresets)
    if (preset.mode == mode) {
      ControlRTS = preset.rts;
      OutCTSFlow = preset.ctsFlow;
      XonXoffOut = XonXoffIn = preset.xonXoff;
    }
}

// All four fields must match a preset; XON/XOFF in one direction only, for example, is fcCustom.
TFlowControl TComFlowControl::FlowControl() const {
  for (const TFlowPreset &preset : kFlowPresets)
    if (ControlRTS == preset.rts && OutCTSFlow == preset.ctsFlow && XonXoffOut == preset.xonXoff &&
        XonXoffIn == preset.xonXoff)
      return preset.mode;
  return fcCustom;
}

namespace {

// Every port there is, for the hand-over before a timer tick; GUI thread only.
std::vector<TComPort *> &AllPorts() {
  static std::vector<TComPort *> ports;
  return ports;
}

} // namespace

TComPort::TComPort(TComponent *owner) : TComponent(owner) {
  AllPorts().push_back(this);
}

TComPort::~TComPort() {
  std::erase(AllPorts(), this);
}

void HandOverGatheredInput() {
  // A copy: a handler may open, close or destroy ports.
  std::vector<TComPort *> ports = AllPorts();
  for (TComPort *port : ports)
    if (std::find(AllPorts().begin(), AllPorts().end(), port) != AllPorts().end())
      port->HandOverGathered();
}

void TComPort::HandOverGathered() {
  if (session_)
    session_->HandOverNow();
}

void TComPort::SetPort(const AnsiString &name) {
  if (name == port_)
    return;
  port_ = name;
  if (Connected()) {
    // OnAfterClose fires before the new port is opened. If that opening fails, the exception
    // leaves the port closed under the new name.
    Close();
    Open();
  }
}

// On a closed port the value is only stored, and an unsupported one is refused at Open. On an open
// port Reconfigure raises the error here.
template <class Change> void TComPort::ChangeSettings(Change change) {
  change(settings_);
  if (session_)
    session_->Reconfigure(settings_);
}

void TComPort::SetBaudRate(TBaudRate rate) {
  ChangeSettings([&](TComSettings &s) { s.baudRate = rate; });
}
void TComPort::SetDataBits(TDataBits bits) {
  ChangeSettings([&](TComSettings &s) { s.dataBits = bits; });
}
void TComPort::SetParityBits(TParityBits bits) {
  ChangeSettings([&](TComSettings &s) { s.parity.Bits = bits; });
}
void TComPort::SetParityCheck(bool check) {
  ChangeSettings([&](TComSettings &s) { s.parity.Check = check; });
}
void TComPort::SetStopBits(TStopBits bits) {
  ChangeSettings([&](TComSettings &s) { s.stopBits = bits; });
}
void TComPort::SetFlowControl(TFlowControl mode) {
  ChangeSettings([&](TComSettings &s) { s.flow.SetFlowControl(mode); });
}
void TComPort::SetFlowControl(const TComFlowControl &flow) {
  ChangeSettings([&](TComSettings &s) { s.flow = flow; });
}
void TComPort::SetOutCTSFlow(bool on) {
  ChangeSettings([&](TComSettings &s) { s.flow.OutCTSFlow = on; });
}
void TComPort::SetOutDSRFlow(bool on) {
  ChangeSettings([&](TComSettings &s) { s.flow.OutDSRFlow = on; });
}
void TComPort::SetControlDTR(TDTRFlowControl control) {
  ChangeSettings([&](TComSettings &s) { s.flow.ControlDTR = control; });
}
void TComPort::SetControlRTS(TRTSFlowControl control) {
  ChangeSettings([&](TComSettings &s) { s.flow.ControlRTS = control; });
}
void TComPort::SetXonXoffOut(bool on) {
  ChangeSettings([&](TComSettings &s) { s.flow.XonXoffOut = on; });
}
void TComPort::SetXonXoffIn(bool on) {
  ChangeSettings([&](TComSettings &s) { s.flow.XonXoffIn = on; });
}

void TComPort::Open() {
  // session_ is set only when the whole opening has succeeded, so a failed Open leaves the port
  // closed. The sink holds a bare pointer to this component, hence the detaching in the session's
  // destructor.
  if (!session_)
    session_ = std::make_unique<TComSession>(port_, settings_, [this](const TComEvent &event) { Deliver(event); });
}

void TComPort::Close() {
  // Stop runs handlers, and one of them, or a queued Lost, may call Close again; that inner call
  // returns and the outer one finishes the work.
  if (!session_ || closing_)
    return;
  closing_ = true;
  // session_ stays set meanwhile, so handlers can still read the last input.
  session_->Stop();
  session_.reset();
  closing_ = false;
  // Fired when the port is fully closed and closing_ is cleared, so the handler may open it again.
  Fire(OnAfterClose, this);
}

void TComPort::SetConnected(bool connected) {
  if (connected)
    Open();
  else
    Close();
}

TComSession &TComPort::OpenSession() const {
  if (!session_)
    throw EComPort("Port Not Open");
  return *session_;
}

AnsiString TComPort::Read(int count) {
  return OpenSession().Read(count);
}

int TComPort::Write(const AnsiString &bytes) {
  return bytes.empty() ? 0 : OpenSession().Write(bytes);
}

// Gives 0 on a closed port, where Read and Write raise an error.
int TComPort::InputCount() const {
  return session_ ? session_->InputCount() : 0;
}

void TComPort::Deliver(const TComEvent &event) {
  switch (event.kind) {
  case TComEvent::RxChar:
    Fire(OnRxChar, this, static_cast<int>(event.value));
    break;
  case TComEvent::LineError:
    Fire(OnError, this, event.value);
    break;
  case TComEvent::Ring:
    Fire(OnRing, this);
    break;
  case TComEvent::Lost:
    // A vanished device ends like an ordinary Close, so OnAfterClose tells the owner in both
    // cases.
    Close();
    break;
  }
}

// The match is exact, prefix and letter case included: "br9600" is found, "9600" and "BR9600" are
// not.
std::optional<TBaudRate> BaudRateByName(const AnsiString &name) {
  for (const auto &[text, rate] : BaudRateNames)
    if (name == text)
      return rate;
  return std::nullopt;
}
