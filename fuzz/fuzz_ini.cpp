/*
 * Holds the INI text functions to their rules in memory, without touching a disk: one input is cut
 * into an entry to write, a second entry and a file text, and lookups before and after the write
 * are compared.
 */
#include "IniFile.h"
#include "IniNames.h"
#include "Require.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>

using namespace IniNames;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider input(data, size);
  AnsiString section = AsValue(input.ConsumeRandomLengthString());
  AnsiString key = AsKey(input.ConsumeRandomLengthString());
  AnsiString value = AsValue(input.ConsumeRandomLengthString());
  // Another entry, looked up as it stands, that the write must not touch.
  AnsiString otherSection = input.ConsumeRandomLengthString();
  AnsiString otherKey = input.ConsumeRandomLengthString();
  AnsiString file = input.ConsumeRemainingBytesAsString();

  std::optional<AnsiString> before = IniText::Find(file, section, key);
  std::optional<AnsiString> otherBefore = IniText::Find(file, otherSection, otherKey);

  AnsiString written = IniText::WithValue(file, section, key, value);
  Require(IniText::Find(written, section, key) == value, "a written value reads back");
  Require(IniText::WithValue(written, section, key, value) == written, "writing the same value twice changes nothing");
  // An absent entry compares unequal to any value, an empty one included, so this rule covers
  // entries the file already holds.
  if (before == value)
    Require(Without(written, Blanks) == Without(file, Blanks),
            "writing the value a file holds changes at most the blanks around it");
  // Names that match once trimmed are the written entry itself, whose value may rightly change.
  if (!SameName(Trimmed(otherSection), section) || !SameName(Trimmed(otherKey), key))
    Require(IniText::Find(written, otherSection, otherKey) == otherBefore, "a write leaves other entries as they were");
  return 0;
}
