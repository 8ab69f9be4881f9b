#pragma once

#include "AnsiString.h"

#include <algorithm>

// The names and values a caller of the INI layer can store and read back.
namespace IniNames {

inline const AnsiString Blanks = " \t\r\v\f";

inline bool IsBlank(char c) {
  return Blanks.find(c) != AnsiString::npos;
}

inline AnsiString Trimmed(const AnsiString &text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin]))
    ++begin;
  while (end > begin && IsBlank(text[end - 1]))
    --end;
  return text.substr(begin, end - begin);
}

inline AnsiString Without(AnsiString text, const AnsiString &characters) {
  std::erase_if(text, [&](char c) { return characters.find(c) != AnsiString::npos; });
  return text;
}

// One line, no blanks at the edges (they do not count).
inline AnsiString AsValue(const AnsiString &text) {
  return Trimmed(Without(text, "\r\n"));
}

// A key also has no "=" and does not start as a comment or a section line.
inline AnsiString AsKey(const AnsiString &text) {
  AnsiString key = AsValue(Without(text, "="));
  while (!key.empty() && (key[0] == ';' || key[0] == '['))
    key = Trimmed(key.substr(1));
  return key;
}

inline bool SameName(const AnsiString &a, const AnsiString &b) {
  auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

} // namespace IniNames
