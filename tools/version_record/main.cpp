// Writes the version record that the build stores in the program: one
// translation and its string table.
//   version_record OUTPUT LANGUAGE CODEPAGE [NAME=TEXT]...
// LANGUAGE and CODEPAGE are hex (0804 03a8); the table is named by both in
// upper-case hex (080403A8).
#include "Exceptions.h"
#include "FileWrite.h"
#include "VersionInfo.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool ParseHex16(const char *text, uint16_t &value) {
  const char *end = text + std::strlen(text);
  auto [stop, error] = std::from_chars(text, end, value, 16);
  return error == std::errc() && stop == end && end != text;
}

int Usage() {
  std::fputs("usage: version_record OUTPUT LANGUAGE CODEPAGE [NAME=TEXT]...\n", stderr);
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  uint16_t language, codePage;
  if (argc < 4 || !ParseHex16(argv[2], language) || !ParseHex16(argv[3], codePage))
    return Usage();
  char table[16];
  std::snprintf(table, sizeof table, "%04X%04X", language, codePage);

  VersionRecordBuilder record;
  record.AddTranslation(language, codePage);
  for (int i = 4; i < argc; ++i) {
    std::string entry(argv[i]);
    size_t equals = entry.find('=');
    if (equals == std::string::npos || equals == 0)
      return Usage();
    record.AddString(table, entry.substr(0, equals), entry.substr(equals + 1));
  }
  try {
    WriteFileBytes(FileNameToGbk(argv[1]), record.Bytes());
  } catch (const Exception &e) {
    std::fprintf(stderr, "version_record: %s\n", e.Message().c_str());
    return 1;
  }
  return 0;
}
