#pragma once

#include "AnsiString.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The desktop platform's version functions over a version record that the
// build stores in the ELF section ".fileversion" of the executable.
//
// Record: the magic "ZVR1", then entries of a 16-bit name length, the name
// (a path such as "StringFileInfo\080403A8\FileVersion"), a 32-bit value
// length and the value; lengths little-endian, nothing aligned.

// The record's size in bytes; 0 when the file has none or is not ELF64.
unsigned GetFileVersionInfoSize(const AnsiString &path);
// Copies the first size bytes of the record (fewer when it is shorter).
bool GetFileVersionInfo(const AnsiString &path, unsigned size, void *buffer);
// Finds a value, "\VarFileInfo\Translation" or "\StringFileInfo\<table>\<name>";
// names match without regard to ASCII case and the leading backslash may be left
// out; a path with an empty name ("StringFileInfo\\FileVersion") finds nothing.
// *value points into buffer (unaligned); texts end in a zero counted in *length.
bool VerQueryValue(const void *buffer, unsigned bufferSize, const AnsiString &subBlock, const void **value,
                   unsigned *length);

// Writes a record for the build and for tests.
class VersionRecordBuilder {
public:
  // Appends to the translation table; a record without any has no table.
  void AddTranslation(uint16_t language, uint16_t codePage);
  void AddString(const AnsiString &table, const AnsiString &name, const AnsiString &text);
  std::string Bytes() const;

private:
  std::string translations_;
  std::vector<std::pair<AnsiString, std::string>> strings_;
};
