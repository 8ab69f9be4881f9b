/*
 * Checks DecodeVersion and DecodeSettings in two ways. CheckText takes any text and tests only the
 * shape of the results, while CheckReceivedBytes starts from raw bytes and works out the exact
 * fields itself. Every input goes through both, and also through CheckText as spaced hex text.
 */
#include "Exceptions.h"
#include "FrameText.h"
#include "ReplyDecoder.h"
#include "Require.h"
#include "SysUtils.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

// Each name carries its index, so a field decoded with the wrong entry shows up in the comparison.
const std::array<AnsiString, 15> PowerNames = IndexedNames<15>("power");
const std::array<AnsiString, 7> BaudNames = IndexedNames<7>("baud");
const AnsiString BadField = "(返回参数错误)";

// Nothing when DecodeVersion raised EConvertError; any other error escapes
// and libFuzzer reports it.
std::optional<AnsiString> TryDecodeVersion(const AnsiString &reply) {
  try {
    return DecodeVersion(reply);
  } catch (const EConvertError &) {
    return std::nullopt;
  }
}

void CheckNamedField(const AnsiString &field, const AnsiString &pair) {
  // This holds for a reply too short to have the pair as well: the pair is then empty and the
  // field is just the bracketed error text.
  Require(field.starts_with(pair + "(") && field.ends_with(")"), "a named field is its pair and a name in brackets");
}

// Any text, as a module with a broken link might leave it.
void CheckText(const AnsiString &reply) {
  if (std::optional<AnsiString> version = TryDecodeVersion(reply))
    Require(std::count(version->begin(), version->end(), '.') == 1, "a version has one dot");
  // No exception is caught here, so DecodeSettings has to accept any text, however short.
  TSettingsTexts s = DecodeSettings(reply, PowerNames, BaudNames);
  Require(s.moduleId == Copy(reply, 5, 4) && s.networkId == Copy(reply, 9, 4) && s.channel == Copy(reply, 23, 2),
          "IDs and channel are the reply's characters");
  CheckNamedField(s.power, Copy(reply, 15, 2));
  CheckNamedField(s.baud, Copy(reply, 19, 2));
}

// A byte as the decimal number its hex digits spell; nothing when one is a letter.
std::optional<int> DecimalPair(unsigned char byte) {
  // 0x12 gives 12, while 0x1A gives nothing because its low digit is a letter.
  int high = byte >> 4, low = byte & 15;
  if (high > 9 || low > 9)
    return std::nullopt;
  return high * 10 + low;
}

AnsiString HexOf(const AnsiString &bytes, size_t first, size_t count) {
  AnsiString text;
  // Stops at the end of the bytes, so a cut-off reply yields a shorter or empty text.
  for (size_t i = first; i < first + count && i < bytes.size(); ++i)
    text += ByteToHex(static_cast<unsigned char>(bytes[i]));
  return text;
}

template <size_t N>
AnsiString ExpectedNamed(const AnsiString &bytes, size_t at, const std::array<AnsiString, N> &names) {
  // A missing byte has no pair to show, so only the error text remains.
  if (at >= bytes.size())
    return BadField;
  std::optional<int> index = DecimalPair(static_cast<unsigned char>(bytes[at]));
  AnsiString pair = HexOf(bytes, at, 1);
  // For power, 0x10 becomes "10(power10)", while 0x15 is past the 15 names and gives its pair
  // followed by BadField.
  return index && *index < static_cast<int>(N) ? pair + "(" + names[static_cast<size_t>(*index)] + ")"
                                               : pair + BadField;
}

// Received bytes, decoded as the main window does: on their hex text without blanks.
void CheckReceivedBytes(const AnsiString &bytes) {
  AnsiString reply = RemoveBlanks(BytesToHexText(bytes));

  std::optional<int> digits[3];
  // Positions beyond a short input stay empty, which makes decimal false and so demands a failed
  // decode.
  for (size_t i = 0; i < 3 && i < bytes.size(); ++i)
    digits[i] = DecimalPair(static_cast<unsigned char>(bytes[i]));
  bool decimal = digits[0] && digits[1] && digits[2];
  std::optional<AnsiString> version = TryDecodeVersion(reply);
  Require(version.has_value() == decimal, "a version decodes iff its first three bytes are decimal pairs");
  // Bytes 0x01 0x02 0x03 read "1.23"; leading zeros are dropped.
  if (decimal)
    Require(*version == std::to_string(*digits[0]) + "." + std::to_string(*digits[1]) + std::to_string(*digits[2]),
            "a version reads a.bc");

  TSettingsTexts s = DecodeSettings(reply, PowerNames, BaudNames);
  // Offsets here count from 0 and the messages from 1, so offset 2 is byte 3.
  Require(s.moduleId == HexOf(bytes, 2, 2), "module ID is bytes 3-4");
  Require(s.networkId == HexOf(bytes, 4, 2), "network ID is bytes 5-6");
  Require(s.power == ExpectedNamed(bytes, 7, PowerNames), "power is byte 8 with its name");
  Require(s.baud == ExpectedNamed(bytes, 9, BaudNames), "baud is byte 10 with its name");
  Require(s.channel == HexOf(bytes, 11, 1), "channel is byte 12");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const AnsiString input(reinterpret_cast<const char *>(data), size);
  CheckText(input);
  CheckText(BytesToHexText(input));
  CheckReceivedBytes(input);
  return 0;
}
