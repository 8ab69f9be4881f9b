/*
 * Converts between hex text and raw bytes. Bad digits do not raise errors here; they become -1 or
 * a wrapped byte, so callers must check for themselves.
 */
#include "FrameText.h"
#include <cstdint>

// In all three frames the last byte is the sum of the other 17 modulo 256. Here AA + 5C + 12 is
// 280 in decimal, and 280 - 256 = 24 gives 18.
const AnsiString QueryFrameText = "AA 5C 00 00 00 00 00 00 00 00 00 00 00 00 00 12 00 18";
const AnsiString VersionFrameText = "AA 5D 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 07";
const AnsiString FactoryFrameText = "AA 5A 00 00 00 00 00 00 00 04 00 64 00 00 00 12 00 7E";

namespace {

const char HexDigits[] = "0123456789ABCDEF";

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

} // namespace

AnsiString ByteToHex(int value) {
  return AnsiString{HexDigits[(value / 16) & 0xF], HexDigits[value % 16 & 0xF]};
}

int HexToInt(const AnsiString &text) {
  uint32_t value = 0;
  bool bad = false;
  for (char c : text) {
    int digit = hexDigitValue(c);
    if (digit < 0)
      bad = true;
    else
      value = value * 16 + static_cast<uint32_t>(digit);
  }
  return bad ? -1 : static_cast<int32_t>(value);
}

unsigned char HexPairToByte(const AnsiString &text) {
  int a = text.size() >= 1 ? hexDigitValue(text[0]) : -1;
  int b = text.size() >= 2 ? hexDigitValue(text[1]) : -1;
  // Adding 256 before the second modulo lifts negative results: empty text gives -17, which
  // becomes 239 (EF).
  return static_cast<unsigned char>(((16 * a + b) % 256 + 256) % 256);
}

int PairCount(int length) {
  int half = length / 2;
  // Length 3 has half 1, which is odd, so 2 pairs; length 5 has half 2, so it stays 2.
  return (length % 2 == 1 && half % 2 == 1) ? half + 1 : half;
}

AnsiString HexTextToBytes(const AnsiString &text) {
  size_t pairs = static_cast<size_t>(PairCount(static_cast<int>(text.size())));
  AnsiString bytes;
  bytes.reserve(pairs);
  for (size_t i = 0; i < pairs; ++i)
    bytes += static_cast<char>(HexPairToByte(text.substr(2 * i, 2)));
  return bytes;
}

AnsiString BytesToHexText(const AnsiString &bytes) {
  AnsiString text;
  text.reserve(bytes.size() * 3);
  for (unsigned char byte : bytes) {
    text += ByteToHex(byte);
    text += ' ';
  }
  return text;
}

AnsiString RemoveBlanks(const AnsiString &text) {
  AnsiString result;
  result.reserve(text.size());
  for (char c : text)
    if (c != ' ')
      result += c;
  return result;
}

AnsiString FrameTextToBytes(const AnsiString &frameText) {
  return HexTextToBytes(RemoveBlanks(frameText));
}
