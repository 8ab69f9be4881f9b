#pragma once

#include "AnsiString.h"

#include <array>

// Replies are read on their text with the blanks removed: reply byte n is
// characters 2n-1 and 2n.

// Bytes 1 to 3 read as decimal pairs: 01 02 03 gives "1.23", 02 10 00 gives
// "2.100". A pair holding a hex letter, or missing, raises EConvertError.
AnsiString DecodeVersion(const AnsiString &reply);

struct TSettingsTexts {
  AnsiString moduleId;
  AnsiString networkId;
  AnsiString power;
  AnsiString baud;
  AnsiString channel;
};

// The settings fields as the value labels show them; a short or bad reply
// gives short texts or "(返回参数错误)", never an error.
TSettingsTexts DecodeSettings(const AnsiString &reply, const std::array<AnsiString, 15> &powerNames,
                              const std::array<AnsiString, 7> &baudNames);
