#pragma once

#include "AnsiString.h"

#include <string>
#include <sys/stat.h>

// A file that is sure to be a regular one, named as the system spells it
// (FileNameToSystem). The type is checked before the open, so a FIFO, a
// device or a socket under the name is never opened (an opening could block,
// feed bytes without end or raise a port's modem lines); a directory is
// refused with EISDIR. The open never waits and never takes a controlling
// terminal, and what it opened must be the file that was checked.
class RegularFile {
public:
  // Flags as for open(2). With O_CREAT the file is made anew (O_EXCL,
  // O_NOFOLLOW): a name already taken fails with EEXIST.
  RegularFile(const std::string &systemPath, int flags, mode_t mode = 0644);
  ~RegularFile();
  RegularFile(const RegularFile &) = delete;
  RegularFile &operator=(const RegularFile &) = delete;

  static constexpr int NotRegular = -1;
  bool IsOpen() const { return fd_ >= 0; }
  // What the last step that failed met: an errno value, or NotRegular.
  int Error() const { return error_; }
  // The file as it was when it was opened: permission bits, owner.
  const struct stat &Status() const { return status_; }

  bool ReadAll(AnsiString &bytes);
  // The whole content becomes bytes: written from the start, then cut to their size.
  bool Overwrite(const AnsiString &bytes);
  bool SetMode(mode_t mode);
  bool SetOwner(uid_t owner, gid_t group);
  bool Sync();
  bool Close();

private:
  bool Failed(int error);
  void OpenChecked(const std::string &systemPath, int flags);

  int fd_ = -1;
  int error_ = 0;
  struct stat status_ {};
};

// The reason an error report gives: errno's text, or that of RegularFile::NotRegular.
AnsiString FileErrorText(int error);
// Raises EInOutError "Cannot <action> file "<path>". <reason>", path in the tool's text.
[[noreturn]] void ThrowFileError(const char *action, const AnsiString &path, int error);
