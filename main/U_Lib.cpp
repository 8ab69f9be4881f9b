/*
 * Looks up a FileVersion text in two steps: the record's translation entry names the string table,
 * and the version is then read from that table.
 */
#include "U_Lib.h"

#include "VersionInfo.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

AnsiString Hex4(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%.4x", value);
  return text;
}

} // namespace

AnsiString FileVersionText(const AnsiString &exePath) {
  unsigned size = GetFileVersionInfoSize(exePath);
  if (size == 0)
    return "NoVer.";
  std::vector<unsigned char> record(size, 0);
  GetFileVersionInfo(exePath, size, record.data());

  AnsiString language, codePage;
  const void *value = nullptr;
  unsigned length = 0;
  if (VerQueryValue(record.data(), size, "\\VarFileInfo\\Translation", &value, &length) && length >= 4) {
    const auto *entry = static_cast<const unsigned char *>(value);
    // Both numbers are stored low byte first. Bytes 09 04 B0 04 give 0409 and 04b0, so the table
    // name ends in 040904b0.
    language = Hex4(entry[0] | entry[1] << 8);
    codePage = Hex4(entry[2] | entry[3] << 8);
  }
  AnsiString table = "StringFileInfo\\" + language + codePage + "\\";

  AnsiString fileVersion;
  if (VerQueryValue(record.data(), size, table + "FileVersion", &value, &length))
    fileVersion.assign(static_cast<const char *>(value), strnlen(static_cast<const char *>(value), length));
  return fileVersion;
}

AnsiString GetExeFileVersion() {
  return FileVersionText("/proc/self/exe");
}
