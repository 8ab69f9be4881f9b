#include "RegularFile.h"

#include "Exceptions.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int AlwaysFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// Each round sees the name given another file between its check and its open.
constexpr int OpenRounds = 16;
} // namespace

RegularFile::RegularFile(const std::string &systemPath, int flags, mode_t mode) {
  if (!(flags & O_CREAT)) {
    OpenChecked(systemPath, flags | AlwaysFlags);
    return;
  }
  int fd = open(systemPath.c_str(), flags | O_EXCL | O_NOFOLLOW | AlwaysFlags, mode);
  if (fd < 0 || fstat(fd, &status_) != 0) {
    Failed(errno);
    if (fd >= 0)
      close(fd);
    return;
  }
  fd_ = fd;
}

void RegularFile::OpenChecked(const std::string &systemPath, int flags) {
  for (int round = 0; round < OpenRounds; ++round) {
    struct stat named;
    if (stat(systemPath.c_str(), &named) != 0)
      return static_cast<void>(Failed(errno));
    if (!S_ISREG(named.st_mode))
      return static_cast<void>(Failed(S_ISDIR(named.st_mode) ? EISDIR : NotRegular));
    int fd = open(systemPath.c_str(), flags);
    if (fd < 0 && errno == ENXIO) // a FIFO or a device took the name after the check
      continue;
    if (fd < 0)
      return static_cast<void>(Failed(errno));
    if (fstat(fd, &status_) == 0 && status_.st_dev == named.st_dev && status_.st_ino == named.st_ino) {
      fd_ = fd;
      return;
    }
    close(fd);
  }
  Failed(EAGAIN);
}

RegularFile::~RegularFile() {
  if (fd_ >= 0)
    close(fd_);
}

bool RegularFile::Failed(int error) {
  error_ = error;
  return false;
}

bool RegularFile::ReadAll(AnsiString &bytes) {
  bytes.clear();
  char chunk[65536];
  for (;;) {
    ssize_t n = read(fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return Failed(errno);
    if (n == 0)
      return true;
    bytes.append(chunk, static_cast<size_t>(n));
  }
}

bool RegularFile::Overwrite(const AnsiString &bytes) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return Failed(errno);
    done += static_cast<size_t>(n);
  }
  return ftruncate(fd_, static_cast<off_t>(bytes.size())) == 0 || Failed(errno);
}

bool RegularFile::SetMode(mode_t mode) {
  return fchmod(fd_, mode) == 0 || Failed(errno);
}

bool RegularFile::SetOwner(uid_t owner, gid_t group) {
  return fchown(fd_, owner, group) == 0 || Failed(errno);
}

bool RegularFile::Sync() {
  return fsync(fd_) == 0 || Failed(errno);
}

bool RegularFile::Close() {
  int fd = fd_;
  fd_ = -1;
  return close(fd) == 0 || Failed(errno);
}

AnsiString FileErrorText(int error) {
  return error == RegularFile::NotRegular ? "Not a regular file" : strerror(error);
}

void ThrowFileError(const char *action, const AnsiString &path, int error) {
  throw EInOutError(AnsiString("Cannot ") + action + " file \"" + path + "\". " + FileErrorText(error));
}
