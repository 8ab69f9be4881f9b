/*
 * Reads and writes single values in an INI file by working on its raw bytes. A read loads the file
 * and lets Locate find the value's byte range. A write puts the new value or new lines into a copy
 * of the text and hands it to ReplacementFile, which fills a temporary file and renames it over
 * the target. No text is kept between calls, and a failed write raises EInOutError with the reason
 * taken from errno.
 */
#include "IniFile.h"

#include "Exceptions.h"
#include "SysUtils.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

char FoldCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameName(const AnsiString &text, size_t begin, size_t end, const AnsiString &name) {
  if (end - begin != name.size())
    return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (FoldCase(text[begin + i]) != FoldCase(name[i]))
      return false;
  return true;
}

// One line: [begin, end) without its ending, next is where the following line starts.
struct Line {
  size_t begin, end, next;
};

Line LineAt(const AnsiString &text, size_t pos) {
  size_t lf = text.find('\n', pos);
  if (lf == AnsiString::npos)
    return {pos, text.size(), text.size()};
  // For "ab\r\n" read from 0 this gives begin 0, end 2 and next 4. The lf > pos test keeps an
  // empty line from looking at a byte before its own start.
  return {pos, lf > pos && text[lf - 1] == '\r' ? lf - 1 : lf, lf + 1};
}

void Trim(const AnsiString &text, size_t &begin, size_t &end) {
  while (begin < end && IsBlank(text[begin]))
    ++begin;
  while (end > begin && IsBlank(text[end - 1]))
    --end;
}

// Where a key's value lies, or where the key would go into its section.
struct KeyPlace {
  bool keyFound = false;
  size_t valueBegin = 0, valueEnd = 0;
  std::optional<size_t> insertAt; // set when the section exists
};

// Scans line by line until the key is found or the section ends. For section A and key y in
// "[A]\r\nx=1\r\n", insertAt is 5 after the header and 10 after the x line, so y would go to the
// end.
KeyPlace Locate(const AnsiString &text, const AnsiString &section, const AnsiString &key) {
  KeyPlace place;
  for (size_t pos = 0; pos < text.size();) {
    Line line = LineAt(text, pos);
    pos = line.next;
    size_t b = line.begin, e = line.end;
    Trim(text, b, e);
    if (b == e)
      continue;
    std::string_view content(text.data() + b, e - b); // searches stay inside the line
    // The last bracket closes the name, so text after it is ignored and a name may itself contain
    // one.
    size_t close = content.rfind(']');
    if (content[0] == '[' && close != std::string_view::npos && close > 0) {
      if (place.insertAt)
        break; // only the first section of that name counts
      size_t nameBegin = b + 1, nameEnd = b + close;
      Trim(text, nameBegin, nameEnd);
      if (SameName(text, nameBegin, nameEnd, section))
        place.insertAt = line.next;
      continue;
    }
    if (!place.insertAt || content[0] == ';')
      continue;
    // The first equals sign divides the line, so a value may contain more of them.
    size_t equals = content.find('=');
    if (equals == std::string_view::npos)
      continue;
    equals += b;
    // Moves past each key line, so a new key lands behind the section's last one and before any
    // blank or comment lines that follow.
    place.insertAt = line.next;
    size_t keyBegin = b, keyEnd = equals;
    Trim(text, keyBegin, keyEnd);
    if (SameName(text, keyBegin, keyEnd, key)) {
      place.keyFound = true;
      place.valueBegin = equals + 1;
      place.valueEnd = e;
      Trim(text, place.valueBegin, place.valueEnd);
      break;
    }
  }
  return place;
}

AnsiString InsertLines(AnsiString text, size_t at, const AnsiString &lines) {
  bool afterUnendedLine = at > 0 && text[at - 1] != '\n';
  text.insert(at, afterUnendedLine ? "\r\n" + lines : lines);
  return text;
}

AnsiString Reason(int error) {
  return strerror(error);
}

[[noreturn]] void Fail(const char *action, const AnsiString &path, int error) {
  throw EInOutError(AnsiString("Cannot ") + action + " file \"" + path + "\". " + Reason(error));
}

// The file's bytes; false with errno set when it cannot be read.
bool ReadFileBytes(const AnsiString &path, AnsiString &bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  bytes.clear();
  char chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      // close may change errno, which the caller reads for the reason.
      int error = errno;
      close(fd);
      errno = error;
      return n == 0;
    }
    bytes.append(chunk, static_cast<size_t>(n));
  }
}

// A new file beside the target that takes the target's place only on Commit;
// otherwise it is removed again.
class ReplacementFile {
public:
  // The temporary file lies in the target's directory, so the rename stays within one file system
  // and swaps the file in one step. mkostemp writes the final name into path_ itself.
  explicit ReplacementFile(const AnsiString &target) : target_(target), path_(target + ".XXXXXX") {
    fd_ = mkostemp(path_.data(), O_CLOEXEC);
    if (fd_ < 0)
      Fail("write", target_, errno);
    struct stat original;
    // mkostemp creates the file for its owner alone, so the target's permission bits are copied; a
    // new file gets 0644.
    mode_t mode = stat(target_.c_str(), &original) == 0 ? original.st_mode & 07777 : 0644;
    if (fchmod(fd_, mode) != 0) {
      // A constructor that throws gets no destructor call, so the file is closed and removed here.
      int error = errno;
      close(fd_);
      unlink(path_.c_str());
      Fail("write", target_, error);
    }
  }
  ~ReplacementFile() {
    if (fd_ >= 0)
      close(fd_);
    if (!committed_)
      unlink(path_.c_str());
  }
  ReplacementFile(const ReplacementFile &) = delete;
  ReplacementFile &operator=(const ReplacementFile &) = delete;

  void Write(const AnsiString &bytes) {
    for (size_t done = 0; done < bytes.size();) {
      // write may take fewer bytes than asked; the next round goes on from done.
      ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
        Fail("write", target_, errno);
      done += static_cast<size_t>(n);
    }
  }

  void Commit() {
    // The data must be on disk before the rename, or a crash could leave the target's name on an
    // incomplete file.
    if (fsync(fd_) != 0)
      Fail("write", target_, errno);
    int fd = fd_;
    // Given up before close, so that the destructor cannot close the same number again even when
    // close fails.
    fd_ = -1;
    if (close(fd) != 0)
      Fail("write", target_, errno);
    if (rename(path_.c_str(), target_.c_str()) != 0)
      Fail("write", target_, errno);
    committed_ = true;
    SyncDirectory();
  }

private:
  // Makes the rename itself durable; the new file is in place whether or not this works.
  void SyncDirectory() const {
    AnsiString directory = ExtractFilePath(target_);
    int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      fsync(fd);
      close(fd);
    }
  }

  AnsiString target_;
  AnsiString path_;
  int fd_ = -1;
  bool committed_ = false;
};

} // namespace

std::optional<AnsiString> IniText::Find(const AnsiString &text, const AnsiString &section, const AnsiString &key) {
  KeyPlace place = Locate(text, section, key);
  if (!place.keyFound)
    return std::nullopt;
  return text.substr(place.valueBegin, place.valueEnd - place.valueBegin);
}

AnsiString IniText::WithValue(const AnsiString &text, const AnsiString &section, const AnsiString &key,
                              const AnsiString &value) {
  KeyPlace place = Locate(text, section, key);
  if (place.keyFound)
    return AnsiString(text).replace(place.valueBegin, place.valueEnd - place.valueBegin, value);
  AnsiString keyLine = key + "=" + value + "\r\n";
  if (place.insertAt)
    return InsertLines(text, *place.insertAt, keyLine);
  return InsertLines(text, text.size(), "[" + section + "]\r\n" + keyLine);
}

AnsiString TIniFile::ReadString(const AnsiString &section, const AnsiString &key,
                                const AnsiString &defaultValue) const {
  AnsiString text;
  if (!ReadFileBytes(path_, text))
    return defaultValue;
  return IniText::Find(text, section, key).value_or(defaultValue);
}

void TIniFile::WriteString(const AnsiString &section, const AnsiString &key, const AnsiString &value) {
  AnsiString text;
  if (!ReadFileBytes(path_, text)) {
    // Only a missing file counts as empty; going on after another read error would replace
    // contents that were never seen.
    if (errno != ENOENT)
      Fail("read", path_, errno);
    text.clear();
  }
  ReplacementFile replacement(path_);
  replacement.Write(IniText::WithValue(text, section, key, value));
  replacement.Commit();
}

void TIniFile::WriteInteger(const AnsiString &section, const AnsiString &key, int value) {
  WriteString(section, key, IntToStr(value));
}
