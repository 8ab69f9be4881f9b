#include "IniFile.h"

#include "Exceptions.h"
#include "RegularFile.h"
#include "SysUtils.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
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

// A CR before the LF, or at the very end of the text, belongs to the ending.
Line LineAt(const AnsiString &text, size_t pos) {
  size_t lf = text.find('\n', pos);
  size_t end = lf == AnsiString::npos ? text.size() : lf;
  size_t next = lf == AnsiString::npos ? text.size() : lf + 1;
  return {pos, end > pos && text[end - 1] == '\r' ? end - 1 : end, next};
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
  size_t valueBegin = 0, valueEnd = 0; // the value as read, without blanks
  size_t fieldBegin = 0, fieldEnd = 0; // all after "=" to the line's ending, which a write replaces
  std::optional<size_t> insertAt;      // set when the section exists
};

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
    size_t equals = content.find('=');
    if (equals == std::string_view::npos)
      continue;
    equals += b;
    place.insertAt = line.next;
    size_t keyBegin = b, keyEnd = equals;
    Trim(text, keyBegin, keyEnd);
    if (SameName(text, keyBegin, keyEnd, key)) {
      place.keyFound = true;
      place.fieldBegin = place.valueBegin = equals + 1;
      place.fieldEnd = line.end;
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

[[noreturn]] void Fail(const char *action, const AnsiString &path, int error) {
  throw EInOutError(AnsiString("Cannot ") + action + " file \"" + path + "\". " + FileErrorText(error));
}

// The file a chain of symbolic links ends at, so that a write replaces the
// target and the link stays a link; the path itself when it is no link.
AnsiString LinkTarget(const AnsiString &path) {
  std::filesystem::path target(path);
  for (int hop = 0; hop < 40; ++hop) { // past that the open fails with ELOOP
    std::error_code error;
    std::filesystem::path link = std::filesystem::read_symlink(target, error);
    if (error)
      break;
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  return target.string();
}

// Makes a rename in the directory durable; the new file is in place whether or not this works.
void SyncDirectory(const AnsiString &path) {
  AnsiString directory = ExtractFilePath(path);
  int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

bool DirectoryTakesNoNewFile(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

void WriteInPlace(const AnsiString &target, const AnsiString &bytes, const AnsiString &shownPath) {
  RegularFile file(target, O_WRONLY);
  if (!file.IsOpen() || !file.Overwrite(bytes) || !file.Sync() || !file.Close())
    Fail("write", shownPath, file.Error());
}

// Gives the target its new bytes through a new file beside it that is renamed
// over it, so that the target holds the old or the new text whatever happens.
// The new file has one fixed name: an interrupted write leaves one stale file,
// which the next write removes first. Where the directory takes no new file,
// a target already there (mode set) is written in place instead.
void ReplaceContent(const AnsiString &target, const AnsiString &bytes, std::optional<mode_t> mode,
                    const AnsiString &shownPath) {
  AnsiString temporary = target + ".tmp";
  int staleError = unlink(temporary.c_str()) == 0 || errno == ENOENT ? 0 : errno;
  RegularFile file(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (!file.IsOpen()) {
    int error = staleError ? staleError : file.Error();
    if (mode && DirectoryTakesNoNewFile(error))
      return WriteInPlace(target, bytes, shownPath);
    Fail("write", shownPath, error);
  }
  if (!file.SetMode(mode.value_or(0644)) || !file.Overwrite(bytes) || !file.Sync() || !file.Close()) {
    unlink(temporary.c_str());
    Fail("write", shownPath, file.Error());
  }
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    int error = errno;
    unlink(temporary.c_str());
    Fail("write", shownPath, error);
  }
  SyncDirectory(target);
}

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
    return AnsiString(text).replace(place.fieldBegin, place.fieldEnd - place.fieldBegin, value);
  AnsiString keyLine = key + "=" + value + "\r\n";
  if (place.insertAt)
    return InsertLines(text, *place.insertAt, keyLine);
  return InsertLines(text, text.size(), "[" + section + "]\r\n" + keyLine);
}

AnsiString TIniFile::ReadString(const AnsiString &section, const AnsiString &key,
                                const AnsiString &defaultValue) const {
  AnsiString text;
  RegularFile file(path_, O_RDONLY);
  if (!file.IsOpen() || !file.ReadAll(text))
    return defaultValue;
  return IniText::Find(text, section, key).value_or(defaultValue);
}

void TIniFile::WriteString(const AnsiString &section, const AnsiString &key, const AnsiString &value) {
  AnsiString target = LinkTarget(path_);
  AnsiString text;
  std::optional<mode_t> mode; // of the file that is there
  {
    RegularFile file(target, O_RDONLY);
    if (file.IsOpen() && file.ReadAll(text))
      mode = file.Mode();
    else if (file.Error() != ENOENT)
      Fail("read", path_, file.Error());
  }
  ReplaceContent(target, IniText::WithValue(text, section, key, value), mode, path_);
}

void TIniFile::WriteInteger(const AnsiString &section, const AnsiString &key, int value) {
  WriteString(section, key, IntToStr(value));
}
