#pragma once

#include "AnsiString.h"

#include <sys/types.h>

// A file that is sure to be a regular one. The open never waits (O_NONBLOCK)
// and what it opened is checked, so a FIFO, a device or a socket under the
// name is refused at once instead of blocking the caller or feeding it bytes
// without end; a directory is refused with EISDIR.
class RegularFile {
public:
  // Flags as for open(2); O_NONBLOCK and O_CLOEXEC are added.
  RegularFile(const AnsiString &path, int flags, mode_t mode = 0644);
  ~RegularFile();
  RegularFile(const RegularFile &) = delete;
  RegularFile &operator=(const RegularFile &) = delete;

  static constexpr int NotRegular = -1;
  bool IsOpen() const { return fd_ >= 0; }
  // What the last step that failed met: an errno value, or NotRegular.
  int Error() const { return error_; }
  // The permission bits the file had when it was opened.
  mode_t Mode() const { return mode_; }

  bool ReadAll(AnsiString &bytes);
  // The whole content becomes bytes: written from the start, then cut to their size.
  bool Overwrite(const AnsiString &bytes);
  bool SetMode(mode_t mode);
  bool Sync();
  bool Close();

private:
  bool Failed(int error);

  int fd_ = -1;
  int error_ = 0;
  mode_t mode_ = 0;
};

// The reason an error report gives: errno's text, or that of RegularFile::NotRegular.
AnsiString FileErrorText(int error);
