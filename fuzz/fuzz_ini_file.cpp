/*
 * Runs reads and writes of the INI file class against a real file in a scratch directory and
 * compares the results with the bytes on disk. An input first sets the scene (no file, a file with
 * chosen permission bits, or a directory where the file should be), then drives up to four steps
 * on one TIniFile. A write step takes snapshots before and after and checks the difference line by
 * line; a read step is compared with IniText::Find on the same bytes. The paths are shared by all
 * inputs, so a run starts by clearing what the last one left.
 */
#include "Exceptions.h"
#include "IniFile.h"
#include "IniNames.h"
#include "Require.h"
#include "ScratchDirectory.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace IniNames;
namespace fs = std::filesystem;

namespace {

const std::string Directory = ScratchDirectory("zorvic-fuzz-ini");
const std::string IniPath = Directory + "/ZorvicRF.ini";
const std::string NeighbourPath = Directory + "/DataSave.txt";
const AnsiString NeighbourBytes = "10:30:45 Send:AA 5C\r\n";
// Passed as the default to reads, so getting it back means that no entry was found.
const AnsiString Missing = "\x01missing";

// Gives nothing when the path cannot be opened or is a directory, which an ifstream may open
// without an error; an empty file gives an empty text instead.
std::optional<AnsiString> FileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in || fs::is_directory(path))
    return std::nullopt;
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void PutFile(const std::string &path, const AnsiString &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::set<std::string> Names() {
  std::set<std::string> names;
  for (const fs::directory_entry &entry : fs::directory_iterator(Directory))
    names.insert(entry.path().filename().string());
  return names;
}

// Lines with their endings; the last one may have none.
std::vector<AnsiString> Lines(const AnsiString &text) {
  // "a\r\nb" gives "a\r\n" and "b"; an empty text gives no lines, and a final LF starts no empty
  // line after it.
  std::vector<AnsiString> lines;
  for (size_t pos = 0; pos < text.size();) {
    size_t lf = text.find('\n', pos);
    size_t next = lf == AnsiString::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(pos, next - pos));
    pos = next;
  }
  return lines;
}

AnsiString Ending(const AnsiString &line) {
  // CR LF comes first because such a line ends with LF too; a CR alone stays part of the content.
  if (line.ends_with("\r\n"))
    return "\r\n";
  return line.ends_with("\n") ? "\n" : "";
}

AnsiString Content(const AnsiString &line) {
  return line.substr(0, line.size() - Ending(line).size());
}

// A line "key = value" for this key, as a reader finds it.
bool IsKeyLine(const AnsiString &line, const AnsiString &key) {
  AnsiString content = Content(line);
  size_t equals = content.find('=');
  return equals != AnsiString::npos && SameName(Trimmed(content.substr(0, equals)), key);
}

bool IsEntry(const AnsiString &line, const AnsiString &key, const AnsiString &value) {
  AnsiString content = Content(line);
  // The key test runs first, so the '=' is known to be there; the value starts after the first
  // one, and "k = a=b" holds "a=b".
  return IsKeyLine(line, key) && Trimmed(content.substr(content.find('=') + 1)) == value;
}

// The write changed one key line in place, or added the key's line (after
// its section's line when that was missing too); every other line, its
// ending included, stands as before. A last line without an ending may get one.
void CheckOnlyTheEntryChanged(const AnsiString &before, const AnsiString &after, const AnsiString &section,
                              const AnsiString &key, const AnsiString &value) {
  std::vector<AnsiString> old = Lines(before), now = Lines(after);
  size_t prefix = 0;
  while (prefix < old.size() && prefix < now.size() && old[prefix] == now[prefix])
    ++prefix;
  size_t suffix = 0;
  // The bounds keep the suffix from counting a prefix line again: from "a\n" to "a\na\n" the
  // prefix takes the one old line, the suffix stays 0, and the second "a\n" is the added line.
  while (suffix < old.size() - prefix && suffix < now.size() - prefix &&
         old[old.size() - 1 - suffix] == now[now.size() - 1 - suffix])
    ++suffix;
  std::vector<AnsiString> removed(old.begin() + prefix, old.end() - suffix);
  std::vector<AnsiString> added(now.begin() + prefix, now.end() - suffix);
  if (removed.empty() && added.empty())
    return;
  Require(removed.size() <= 1, "a write changes at most one line");
  if (removed.size() == 1 && added.size() == 1) {
    Require(IsKeyLine(removed[0], key), "the line a write changes is the key's");
    Require(IsEntry(added[0], key, value), "the changed line holds the value");
    Require(Ending(added[0]) == Ending(removed[0]), "the changed line keeps its ending");
    return;
  }
  // An old line replaced by other than one line can just be a last line that gained its ending:
  // "[s]" becomes "[s]\r\n" plus the entry. Taking it off leaves the lines that are really new.
  if (removed.size() == 1) {
    Require(suffix == 0 && prefix + 1 == old.size() && Ending(removed[0]).empty(),
            "a write only adds lines, after a last line that had no ending");
    Require(!added.empty() && added[0] == removed[0] + "\r\n", "a last line without an ending gets CR LF");
    added.erase(added.begin());
  }
  Require(added.size() == 1 || added.size() == 2, "a write adds one line, or two with the section");
  Require(IsEntry(added.back(), key, value) && Ending(added.back()) == "\r\n", "the added line holds the value");
  if (added.size() == 2)
    Require(added[0] == "[" + section + "]\r\n", "the added section line names the section");
}

bool TryWrite(TIniFile &ini, const AnsiString &section, const AnsiString &key, const AnsiString &value) {
  // Only EInOutError counts as a refused write; another exception passes through and ends the run.
  try {
    ini.WriteString(section, key, value);
    return true;
  } catch (const EInOutError &) {
    return false;
  }
}

void CheckWrite(TIniFile &ini, bool writable, const AnsiString &section, const AnsiString &key,
                const AnsiString &value) {
  std::optional<AnsiString> before = FileBytes(IniPath);
  std::set<std::string> namesBefore = Names();
  struct stat statusBefore {};
  bool existed = stat(IniPath.c_str(), &statusBefore) == 0;

  bool written = TryWrite(ini, section, key, value);
  std::set<std::string> names = Names();
  Require(FileBytes(NeighbourPath) == NeighbourBytes, "a write leaves the other files alone");
  if (!writable) {
    Require(!written, "a write where no file can be, or that the permissions forbid, fails");
    Require(names == namesBefore, "a failed write leaves the directory as it was");
    struct stat statusAfter {};
    // A directory or an unreadable file gives no bytes both times; the mode comparison still holds
    // for them.
    Require(FileBytes(IniPath) == before &&
                (!existed || (stat(IniPath.c_str(), &statusAfter) == 0 && statusAfter.st_mode == statusBefore.st_mode)),
            "a failed write leaves the file as it was");
    return;
  }
  Require(written, "a write to a file or to a new one succeeds");
  // The INI file may be new, so its name is allowed; a temporary file left behind would make names
  // more than this set.
  namesBefore.insert(fs::path(IniPath).filename().string());
  Require(std::includes(namesBefore.begin(), namesBefore.end(), names.begin(), names.end()),
          "a write leaves no other file in the directory");
  std::optional<AnsiString> after = FileBytes(IniPath);
  Require(after.has_value(), "the file is there after a write");
  Require(ini.ReadString(section, key, Missing) == value, "a read after a write gives the value written");
  CheckOnlyTheEntryChanged(before.value_or(""), *after, section, key, value);
  struct stat status {};
  Require(stat(IniPath.c_str(), &status) == 0 && S_ISREG(status.st_mode), "the file is a regular file");
  if (existed)
    Require((status.st_mode & 07777) == (statusBefore.st_mode & 07777), "a write keeps the file's permissions");

  Require(TryWrite(ini, section, key, value) && FileBytes(IniPath) == after,
          "writing the same value again changes nothing");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider input(data, size);
  fs::remove_all(IniPath);
  PutFile(NeighbourPath, NeighbourBytes);

  enum Place { NoFile, RegularFile, DirectoryInItsPlace };
  Place place = static_cast<Place>(input.ConsumeIntegralInRange(0, 2));
  bool writable = place != DirectoryInItsPlace;
  if (place == RegularFile) {
    AnsiString bytes = input.ConsumeRandomLengthString(2048);
    // Past one read's worth of bytes, so that a file comes in several reads.
    if (input.ConsumeBool())
      bytes = ";" + AnsiString(70000, '-') + "\r\n" + bytes;
    PutFile(IniPath, bytes);
    mode_t mode = input.ConsumeIntegral<uint16_t>() & 0777;
    // Set after the bytes are written, since the new mode may forbid writing.
    chmod(IniPath.c_str(), mode);
    // A write reads the file first; root is stopped by no permission bits.
    writable = geteuid() == 0 || (mode & (S_IRUSR | S_IWUSR)) == (S_IRUSR | S_IWUSR);
  } else if (place == DirectoryInItsPlace) {
    fs::create_directory(IniPath);
  }

  TIniFile ini(IniPath);
  for (int step = 0; step < 4 && input.remaining_bytes() > 0; ++step) {
    bool write = input.ConsumeBool();
    AnsiString section = AsValue(input.ConsumeRandomLengthString(24));
    AnsiString key = AsKey(input.ConsumeRandomLengthString(24));
    if (write) {
      CheckWrite(ini, writable, section, key, AsValue(input.ConsumeRandomLengthString(24)));
    } else {
      // A file that cannot be read counts as one without entries: the read must give the default.
      std::optional<AnsiString> bytes = FileBytes(IniPath);
      std::optional<AnsiString> found = bytes ? IniText::Find(*bytes, section, key) : std::nullopt;
      Require(ini.ReadString(section, key, Missing) == found.value_or(Missing), "a read gives what the file holds");
    }
  }
  return 0;
}
