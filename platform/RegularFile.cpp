#include "RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFile::RegularFile(const AnsiString &path, int flags, mode_t mode) {
  int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) {
    // A FIFO without a reader, a socket or a device without its device.
    Failed(errno == ENXIO ? NotRegular : errno);
    return;
  }
  struct stat status;
  if (fstat(fd, &status) != 0)
    Failed(errno);
  else if (S_ISDIR(status.st_mode))
    Failed(EISDIR);
  else if (!S_ISREG(status.st_mode))
    Failed(NotRegular);
  else {
    fd_ = fd;
    mode_ = status.st_mode & 07777;
    return;
  }
  close(fd);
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
