/*
 * Implements the parts of TStrings that need only Count and Get, so they work on widget-backed
 * lists and in-memory ones alike. SaveToFile joins the lines with Text() and passes the bytes
 * unchanged to WriteFileBytes.
 */
#include "Strings.h"

#include "Exceptions.h"
#include "SysUtils.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

AnsiString TStrings::Text() const {
  AnsiString text;
  for (int i = 0; i < Count(); ++i)
    text += Get(i) + "\r\n";
  return text;
}

void TStrings::SaveToFile(const AnsiString &path) const {
  WriteFileBytes(path, Text());
}

void TStrings::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
}

AnsiString TStringList::Get(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)];
}

void WriteFileBytes(const AnsiString &path, const AnsiString &bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    throw EInOutError("Cannot create file \"" + path + "\". " + strerror(errno));
  size_t done = 0;
  // write may accept only part of the bytes, so the loop resumes at done; an interrupted call is
  // repeated from the same offset.
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      // Saved first because close may overwrite errno.
      int error = errno;
      close(fd);
      throw EInOutError("Cannot write file \"" + path + "\". " + strerror(error));
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only on close.
  if (close(fd) != 0)
    throw EInOutError("Cannot write file \"" + path + "\". " + strerror(errno));
}
