#include "IniFile.h"
#include "Require.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>

namespace {

const AnsiString Blanks = " \t\r\v\f";

bool IsBlank(char c) {
  return Blanks.find(c) != AnsiString::npos;
}

AnsiString Trimmed(const AnsiString &text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin]))
    ++begin;
  while (end > begin && IsBlank(text[end - 1]))
    --end;
  return text.substr(begin, end - begin);
}

AnsiString Without(AnsiString text, const AnsiString &characters) {
  std::erase_if(text, [&](char c) { return characters.find(c) != AnsiString::npos; });
  return text;
}

// What a caller can store and read back: one line, no blanks at the edges
// (they do not count). A key also has no "=" and does not start as a comment
// or a section line.
AnsiString AsValue(const AnsiString &text) {
  return Trimmed(Without(text, "\r\n"));
}

AnsiString AsKey(const AnsiString &text) {
  AnsiString key = AsValue(Without(text, "="));
  while (!key.empty() && (key[0] == ';' || key[0] == '['))
    key = Trimmed(key.substr(1));
  return key;
}

bool SameName(const AnsiString &a, const AnsiString &b) {
  auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

} // namespace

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
  if (before == value)
    Require(Without(written, Blanks) == Without(file, Blanks),
            "writing the value a file holds changes at most the blanks around it");
  if (!SameName(Trimmed(otherSection), section) || !SameName(Trimmed(otherKey), key))
    Require(IniText::Find(written, otherSection, otherKey) == otherBefore, "a write leaves other entries as they were");
  return 0;
}
