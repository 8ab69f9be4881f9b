#pragma once

#include "AnsiString.h"

#include <optional>

// A Windows profile (INI) file. Section and key names match without regard to
// ASCII letter case; blanks around names and values do not count; of a section
// or key present twice the first one counts. Every call reads the file afresh,
// so writes through two objects never undo each other.
class TIniFile {
public:
  explicit TIniFile(const AnsiString &path) : path_(path) {}

  // The default when the file, the section or the key is missing or the file
  // cannot be read; only a regular file is read (a FIFO or a device never is).
  AnsiString ReadString(const AnsiString &section, const AnsiString &key, const AnsiString &defaultValue) const;

  // Creates the file, section and key as needed, else replaces all after the
  // key's "=" up to the line's ending; every other byte stays. The file is
  // written by WriteFileBytes: on failure it raises EInOutError and the file
  // stays as it was.
  void WriteString(const AnsiString &section, const AnsiString &key, const AnsiString &value);
  void WriteInteger(const AnsiString &section, const AnsiString &key, int value);

private:
  AnsiString path_;
};

// The profile rules on a file's bytes, without the file (also for fuzzing).
namespace IniText {
std::optional<AnsiString> Find(const AnsiString &text, const AnsiString &section, const AnsiString &key);
// New lines end in CR LF; a last line without an ending gets one before them.
AnsiString WithValue(const AnsiString &text, const AnsiString &section, const AnsiString &key, const AnsiString &value);
} // namespace IniText
