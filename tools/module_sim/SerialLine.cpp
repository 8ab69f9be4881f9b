/*
 * Opens the module's end of a line, as a new pseudo-terminal or an existing device, and puts it in
 * raw mode. Guards hold the descriptors while a setup step can still throw, then hand them to the
 * SerialLine, which owns them from there. The value -1 marks a descriptor as absent or given away,
 * so moves and repeated closes do not close one twice.
 */
#include "SerialLine.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <system_error>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace modsim {

namespace {

[[noreturn]] void ThrowErrno(const std::string &what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Termios takes B constants, not plain numbers; a rate outside this list raises
// std::invalid_argument.
speed_t SpeedOf(int baud) {
  switch (baud) {
  case 600:
    return B600;
  case 1200:
    return B1200;
  case 2400:
    return B2400;
  case 4800:
    return B4800;
  case 9600:
    return B9600;
  case 19200:
    return B19200;
  case 38400:
    return B38400;
  default:
    throw std::invalid_argument("unsupported baud rate " + std::to_string(baud));
  }
}

// Raw 8N1 without flow control; a no-op speed on a pseudo-terminal.
void MakeRaw(int fd, speed_t speed, const std::string &path) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0)
    ThrowErrno("tcgetattr " + path);
  cfmakeraw(&tio);
  // CLOCAL ignores the modem control lines, so an adapter without carrier detect still works;
  // CREAD enables the receiver.
  tio.c_cflag |= CLOCAL | CREAD;
  // cfmakeraw sets eight data bits and no parity but leaves these two bits as they were.
  tio.c_cflag &= ~(CSTOPB | CRTSCTS);
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
  if (tcsetattr(fd, TCSANOW, &tio) != 0)
    ThrowErrno("tcsetattr " + path);
}

class FdGuard {
public:
  explicit FdGuard(int fd) : fd_(fd) {}
  ~FdGuard() {
    if (fd_ >= 0)
      close(fd_);
  }
  FdGuard(const FdGuard &) = delete;
  FdGuard &operator=(const FdGuard &) = delete;
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

private:
  int fd_;
};

} // namespace

SerialLine SerialLine::OpenPty() {
  // Non-blocking because the simulator reads and writes with its mutex held; O_NOCTTY keeps the
  // terminal from becoming the process's controlling one.
  FdGuard master(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (master.Get() < 0)
    ThrowErrno("posix_openpt");
  // The slave cannot be opened until it is unlocked, so this precedes the open below.
  if (grantpt(master.Get()) != 0 || unlockpt(master.Get()) != 0)
    ThrowErrno("grantpt/unlockpt");
  char name[128];
  if (ptsname_r(master.Get(), name, sizeof name) != 0)
    ThrowErrno("ptsname_r");
  std::string path = name;
  // Termios requests on the master act on the slave's line.
  MakeRaw(master.Get(), B9600, path);
  FdGuard keepAlive(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (keepAlive.Get() < 0)
    ThrowErrno("open " + path);
  return SerialLine(master.Release(), keepAlive.Release(), std::move(path));
}

SerialLine SerialLine::OpenDevice(const std::string &path, int baud) {
  // Checked before the open, so an unsupported rate leaves the device untouched.
  speed_t speed = SpeedOf(baud);
  FdGuard fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (fd.Get() < 0)
    ThrowErrno("open " + path);
  MakeRaw(fd.Get(), speed, path);
  return SerialLine(fd.Release(), -1, path);
}

SerialLine::SerialLine(int fd, int keepAlive, std::string path)
    : fd_(fd), keepAlive_(keepAlive), path_(std::move(path)) {}

SerialLine::SerialLine(SerialLine &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), keepAlive_(std::exchange(other.keepAlive_, -1)),
      path_(std::move(other.path_)) {}

SerialLine::~SerialLine() {
  Close();
}

void SerialLine::Close() {
  // The master goes first, so the tool's end sees the hang-up at once.
  for (int *fd : {&fd_, &keepAlive_})
    if (*fd >= 0)
      close(std::exchange(*fd, -1));
}

} // namespace modsim
