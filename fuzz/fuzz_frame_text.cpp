/*
 * Checks the hex text conversions on arbitrary bytes, used both as text to parse and as raw data
 * to encode. Each check compares a function with an independent calculation or with its inverse,
 * and a mismatch aborts the run through Require. The checks share no state, so their order doesn't
 * matter.
 */
#include "FrameText.h"
#include "Require.h"
#include "SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool AllHex(const AnsiString &text) {
  return std::all_of(text.begin(), text.end(), IsHexDigit);
}

void CheckPairs(const AnsiString &text) {
  Require(HexTextToBytes(text).size() == static_cast<size_t>(PairCount(static_cast<int>(text.size()))),
          "HexTextToBytes gives PairCount bytes");
  // For odd lengths only the agreement between the two functions is checked, not a particular
  // count.
  if (text.size() % 2 == 0)
    Require(PairCount(static_cast<int>(text.size())) == static_cast<int>(text.size() / 2),
            "an even length gives half as many pairs");
}

void CheckRemoveBlanks(const AnsiString &text) {
  AnsiString removed = RemoveBlanks(text);
  Require(removed.find(' ') == AnsiString::npos, "RemoveBlanks leaves no blank");
  Require(removed.size() == text.size() - static_cast<size_t>(std::count(text.begin(), text.end(), ' ')),
          "RemoveBlanks removes only blanks");
}

void CheckBytesRoundTrip(const AnsiString &bytes) {
  AnsiString text = BytesToHexText(bytes);
  Require(text.size() == 3 * bytes.size(), "BytesToHexText gives 3 characters per byte");
  for (size_t i = 0; i < text.size(); i += 3)
    Require(IsHexDigit(text[i]) && IsHexDigit(text[i + 1]) && text[i + 2] == ' ', "hex pair and blank per byte");
  Require(text == UpperCase(text), "hex digits are upper case");
  // The blanks are stripped here because HexTextToBytes is tested on bare pairs, while
  // FrameTextToBytes below takes the text with its blanks.
  Require(HexTextToBytes(RemoveBlanks(text)) == bytes, "hex text of bytes reads back as the bytes");
  Require(FrameTextToBytes(text) == bytes, "a frame text of bytes sends those bytes");
}

void CheckHexToInt(const AnsiString &text) {
  int value = HexToInt(text);
  if (!AllHex(text)) {
    // One wrong character anywhere spoils the whole text, even beyond the last eight.
    Require(value == -1, "a non-hex character gives -1");
    return;
  }
  // The low 32 bits, read as signed: the last eight digits decide.
  AnsiString low = text.substr(text.size() - std::min<size_t>(text.size(), 8));
  // An empty text passes AllHex and is expected to give 0, not -1.
  uint32_t expected = 0;
  if (!low.empty())
    std::from_chars(low.data(), low.data() + low.size(), expected, 16);
  // "1FFFFFFFF" keeps only its last eight digits, FFFFFFFF, and so also gives -1.
  Require(value == static_cast<int32_t>(expected), "hex digits give their value");
  if (text.size() <= 8)
    Require((value == -1) == (text.size() == 8 && UpperCase(text) == "FFFFFFFF"),
            "up to 8 hex digits give -1 only for FFFFFFFF");
}

void CheckHexPair(const AnsiString &text) {
  unsigned char byte = HexPairToByte(text);
  if (text.size() >= 2) {
    Require(byte == HexPairToByte(text.substr(0, 2)), "only the first two characters count");
    if (IsHexDigit(text[0]) && IsHexDigit(text[1]))
      Require(byte == std::stoi(text.substr(0, 2), nullptr, 16), "two hex digits give their byte");
  } else {
    // "A" must read like "AG", and an empty text like "G".
    Require(byte == HexPairToByte(text + 'G'), "a missing digit counts as a non-hex one");
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const AnsiString input(reinterpret_cast<const char *>(data), size);
  CheckPairs(input);
  CheckRemoveBlanks(input);
  CheckBytesRoundTrip(input);
  CheckHexToInt(input);
  // Starting at offsets 0 to 2 varies the pairs; near the end of the input, substr returns a
  // single character.
  for (size_t begin = 0; begin < input.size() && begin < 3; ++begin)
    CheckHexPair(input.substr(begin, 2)); // the short texts, too
  CheckHexPair(input);
  return 0;
}
