#pragma once

#include "AnsiString.h"

#include <optional>
#include <string>

// The bytes of the named section of a little-endian ELF64 file; nothing when
// the file cannot be read, is not such a file, is cut short or malformed, or
// has no section of that name with bytes in the file.
std::optional<std::string> ReadElfSection(const AnsiString &path, const std::string &name);
