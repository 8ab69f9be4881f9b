/*
 * Reads or changes one value in profile text and leaves the other bytes alone. Locate scans line
 * by line and returns offsets; Find cuts the value out with them, while WithValue splices in a new
 * one or adds the lines that are missing. The file object wraps these in a read of the whole file
 * and, for writes, a replacement of it, keeping no text between calls.
 */
#include "IniFile.h"

#include "FileWrite.h"
#include "RegularFile.h"
#include "SysUtils.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// A fixed ASCII range: the locale has no say, and bytes beyond ASCII compare as they are.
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
  // From position 0 of "a=1\r\n" this gives end 3 and next 5; an empty line has no byte of its own
  // to test for a CR.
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
    // The last "]" closes the name, so the name may hold one itself, and text after it is ignored.
    // A "[" line without any "]" is handled as a plain line.
    if (content[0] == '[' && close != std::string_view::npos && close > 0) {
      if (place.insertAt)
        break; // only the first section of that name counts
      size_t nameBegin = b + 1, nameEnd = b + close;
      Trim(text, nameBegin, nameEnd);
      if (SameName(text, nameBegin, nameEnd, section))
        place.insertAt = line.next;
      continue;
    }
    // An unset insertAt means the section has not begun.
    if (!place.insertAt || content[0] == ';')
      continue;
    size_t equals = content.find('=');
    if (equals == std::string_view::npos)
      continue;
    equals += b;
    // A new key goes after the last line with "=", ahead of blank lines and comments that end the
    // section: in "[A]\r\nx=1\r\n\r\n[B]" at 10.
    place.insertAt = line.next;
    size_t keyBegin = b, keyEnd = equals;
    Trim(text, keyBegin, keyEnd);
    if (SameName(text, keyBegin, keyEnd, key)) {
      place.keyFound = true;
      place.fieldBegin = place.valueBegin = equals + 1;
      // The field takes in the blanks that the value leaves out: "k = 5 " reads as "5", and
      // writing 7 gives "k =7".
      place.fieldEnd = line.end;
      place.valueEnd = e;
      Trim(text, place.valueBegin, place.valueEnd);
      break;
    }
  }
  return place;
}

AnsiString InsertLines(AnsiString text, size_t at, const AnsiString &lines) {
  // Only at the text's end can the line before lack its ending: adding y=2 to "[A]\r\nx=1" gives
  // "[A]\r\nx=1\r\ny=2\r\n".
  bool afterUnendedLine = at > 0 && text[at - 1] != '\n';
  text.insert(at, afterUnendedLine ? "\r\n" + lines : lines);
  return text;
}

} // namespace

std::optional<AnsiString> IniText::Find(const AnsiString &text, const AnsiString &section, const AnsiString &key) {
  KeyPlace place = Locate(text, section, key);
  // A key with nothing after "=" is found and gives an empty value, not nullopt.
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
  RegularFile file(FileNameToSystem(path_), O_RDONLY);
  if (!file.IsOpen() || !file.ReadAll(text))
    return defaultValue;
  return IniText::Find(text, section, key).value_or(defaultValue);
}

void TIniFile::WriteString(const AnsiString &section, const AnsiString &key, const AnsiString &value) {
  AnsiString text;
  {
    RegularFile file(FileNameToSystem(path_), O_RDONLY);
    if (!file.IsOpen() || !file.ReadAll(text)) {
      // Only a missing file counts as empty. Any other failure must stop here, or the write would
      // replace unread contents with this one key.
      if (file.Error() != ENOENT)
        ThrowFileError("read", path_, file.Error());
      text.clear();
    }
  }
  WriteFileBytes(path_, IniText::WithValue(text, section, key, value));
}

void TIniFile::WriteInteger(const AnsiString &section, const AnsiString &key, int value) {
  WriteString(section, key, IntToStr(value));
}
