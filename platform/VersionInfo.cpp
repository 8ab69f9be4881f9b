/*
 * Reads a version record out of an executable, looks up values in it, and builds such records. A
 * caller asks for the size, has the record copied into a buffer of its own and then searches that
 * buffer as often as it likes. The size and copy calls each read the file anew, while the search
 * touches only the buffer. The builder writes the same layout that the search walks, so the two
 * have to change together.
 */
#include "VersionInfo.h"

#include "ElfSection.h"

#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

namespace {

const char kSection[] = ".fileversion";
const std::string kMagic = "ZVR1";
const char kTranslationPath[] = "VarFileInfo\\Translation";

void AppendLittleEndian(std::string &bytes, uint64_t value, int width) {
  for (int i = 0; i < width; ++i)
    bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t LittleEndianAt(const unsigned char *bytes, int width) {
  uint32_t value = 0;
  // Starts at the highest byte: 04 08 with width 2 gives 0x08, then 0x0804.
  for (int i = width - 1; i >= 0; --i)
    value = value << 8 | bytes[i];
  return value;
}

void AppendEntry(std::string &record, const AnsiString &path, const std::string &value) {
  // Both lengths are checked before anything is appended, so a throw leaves the record as it was.
  if (path.size() > std::numeric_limits<uint16_t>::max() || value.size() > std::numeric_limits<uint32_t>::max())
    throw std::length_error("version record entry too long: " + path);
  AppendLittleEndian(record, path.size(), 2);
  record += path;
  AppendLittleEndian(record, value.size(), 4);
  record += value;
}

char FoldCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameName(const unsigned char *stored, size_t length, const AnsiString &name) {
  if (length != name.size())
    return false;
  for (size_t i = 0; i < length; ++i)
    if (FoldCase(static_cast<char>(stored[i])) != FoldCase(name[i]))
      return false;
  return true;
}

std::optional<std::string> ReadRecord(const AnsiString &path) {
  std::optional<std::string> record = ReadElfSection(path, kSection);
  // The upper bound keeps the size within what GetFileVersionInfoSize can return.
  if (!record || record->compare(0, kMagic.size(), kMagic) != 0 ||
      record->size() > std::numeric_limits<unsigned>::max())
    return std::nullopt;
  return record;
}

} // namespace

unsigned GetFileVersionInfoSize(const AnsiString &path) {
  std::optional<std::string> record = ReadRecord(path);
  return record ? static_cast<unsigned>(record->size()) : 0;
}

bool GetFileVersionInfo(const AnsiString &path, unsigned size, void *buffer) {
  std::optional<std::string> record = ReadRecord(path);
  if (!record || buffer == nullptr)
    return false;
  std::memcpy(buffer, record->data(), std::min<size_t>(size, record->size()));
  return true;
}

bool VerQueryValue(const void *buffer, unsigned bufferSize, const AnsiString &subBlock, const void **value,
                   unsigned *length) {
  if (buffer == nullptr || bufferSize < kMagic.size() || std::memcmp(buffer, kMagic.data(), kMagic.size()) != 0)
    return false;
  const AnsiString name = subBlock.starts_with('\\') ? subBlock.substr(1) : subBlock;
  if (name.empty() || name.find("\\\\") != AnsiString::npos || name.ends_with('\\'))
    return false; // an empty name between backslashes names nothing
  const auto *bytes = static_cast<const unsigned char *>(buffer);
  // Each step checks the rest of the buffer before reading, so a record cut short just ends the search.
  for (size_t at = kMagic.size(); bufferSize - at >= 2;) {
    size_t nameLength = LittleEndianAt(bytes + at, 2);
    // The 4 covers the value length behind the name, so one check makes both readable.
    if (bufferSize - at - 2 < nameLength + 4)
      return false;
    const unsigned char *entryName = bytes + at + 2;
    size_t valueLength = LittleEndianAt(entryName + nameLength, 4);
    size_t valueAt = at + 2 + nameLength + 4;
    if (bufferSize - valueAt < valueLength)
      return false;
    if (SameName(entryName, nameLength, name)) {
      if (value)
        *value = bytes + valueAt;
      if (length)
        *length = static_cast<unsigned>(valueLength);
      return true;
    }
    // For a first entry named "VarFileInfo\Translation" (23 bytes) with a 4-byte value, at is 4,
    // valueAt is 4 + 2 + 23 + 4 = 33, and the next entry starts at 37.
    at = valueAt + valueLength;
  }
  return false;
}

void VersionRecordBuilder::AddTranslation(uint16_t language, uint16_t codePage) {
  // The language ends up in the first two bytes: language 0x0804 with code page 0x03A8 gives
  // 0x03A80804, stored as 04 08 A8 03.
  AppendLittleEndian(translations_, static_cast<uint32_t>(codePage) << 16 | language, 4);
}

void VersionRecordBuilder::AddString(const AnsiString &table, const AnsiString &name, const AnsiString &text) {
  strings_.emplace_back("StringFileInfo\\" + table + "\\" + name, text + '\0');
}

std::string VersionRecordBuilder::Bytes() const {
  std::string record = kMagic;
  // The table goes first whatever the order of the Add calls; strings keep theirs.
  if (!translations_.empty())
    AppendEntry(record, kTranslationPath, translations_);
  for (const auto &[path, text] : strings_)
    AppendEntry(record, path, text);
  return record;
}
