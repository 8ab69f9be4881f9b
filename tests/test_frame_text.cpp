/*
 * Pins down the conversions between frame text, meaning hex pairs with blanks, and raw bytes.
 * Single bytes and pairs come first, then whole texts in both directions, and last the three fixed
 * frames, whose checksums are recomputed here. A digit that cannot be read counts as -1, and that
 * value runs on into the bytes expected for odd or short input.
 */
#include "FrameText.h"

#include <gtest/gtest.h>

namespace {

AnsiString bytes(std::initializer_list<int> values) {
  AnsiString out;
  for (int v : values)
    out += static_cast<char>(v);
  return out;
}

TEST(FrameText, ByteToHexGivesTwoUpperCaseDigits) {
  for (auto [value, text] : {std::pair{0, "00"}, {7, "07"}, {126, "7E"}, {255, "FF"}})
    EXPECT_EQ(ByteToHex(value), text) << value;
}

TEST(FrameText, HexToIntMarksAnyNonDigitWithMinusOne) {
  // The result keeps 32 bits: 1FFFFFFFF loses its leading 1 and gives -1, 100000000 gives 0. So -1
  // alone does not tell a bad digit from FFFFFFFF.
  struct Case {
    const char *text;
    int value;
  } cases[] = {{"", 0},          {"7f", 127},       {"FFFF", 65535}, {"0G", -1},   {" 12", -1},
               {"FFFFFFFF", -1}, {"1FFFFFFFF", -1}, {"-1", -1},      {"中文", -1}, {"100000000", 0}};
  for (const Case &c : cases)
    EXPECT_EQ(HexToInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(FrameText, HexPairToByteWrapsMissingDigitsIntoAByte) {
  // The byte is 16 * high + low with -1 for a missing or bad digit, cut to 8 bits: "5" gives 80 -
  // 1 = 0x4F, "" gives -16 - 1 = -17 = 0xEF.
  struct Case {
    const char *text;
    int byte;
  } cases[] = {{"FF", 0xFF}, {"7e", 0x7E}, {"7E9", 0x7E}, {"A", 0x9F}, {"5", 0x4F}, {"", 0xEF}, {"G5", 0xF5}};
  for (const Case &c : cases)
    EXPECT_EQ(HexPairToByte(c.text), c.byte) << '"' << c.text << '"';
}

TEST(FrameText, HexTextToBytesRoundsOddLengthsHalfToEven) {
  EXPECT_EQ(HexTextToBytes(RemoveBlanks(QueryFrameText)),
            bytes({0xAA, 0x5C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0, 0x18}));
  EXPECT_EQ(HexTextToBytes("AA5"), bytes({0xAA, 0x4F}));
  EXPECT_EQ(HexTextToBytes("AA5C5"), bytes({0xAA, 0x5C}));
  EXPECT_EQ(HexTextToBytes("A"), "");
  EXPECT_EQ(HexTextToBytes(""), "");
  // The byte count is length / 2 with halves going to the even number: 35 gives 17.5 and so 18, 37
  // gives 18.5 and also 18.
  for (auto [length, count] : {std::pair{35, 18}, {37, 18}, {3, 2}, {5, 2}, {1, 0}, {36, 18}})
    EXPECT_EQ(HexTextToBytes(AnsiString(static_cast<size_t>(length), '1')).size(), static_cast<size_t>(count))
        << length;
}

TEST(FrameText, BytesToHexTextKeepsEveryByteWithItsBlank) {
  EXPECT_EQ(BytesToHexText(bytes({0x0A})), "0A ");
  EXPECT_EQ(BytesToHexText(bytes({0x00, 0xFF})), "00 FF ");
  EXPECT_EQ(BytesToHexText(""), "");
  AnsiString all;
  for (int v = 0; v < 256; ++v)
    all += static_cast<char>(v);
  AnsiString text = BytesToHexText(all);
  ASSERT_EQ(text.size(), 768u);
  EXPECT_EQ(HexTextToBytes(RemoveBlanks(text)), all);
}

TEST(FrameText, FixedFramesCarryTheirChecksums) {
  struct Case {
    const AnsiString &frame;
    int checksum;
  } cases[] = {{QueryFrameText, 0x18}, {VersionFrameText, 0x07}, {FactoryFrameText, 0x7E}};
  for (const Case &c : cases) {
    AnsiString raw = FrameTextToBytes(c.frame);
    ASSERT_EQ(c.frame.size(), 53u);
    ASSERT_EQ(raw.size(), 18u);
    // The checksum is the low byte of the sum of the first 17 bytes; for the query frame AA + 5C +
    // 12 = 0x118, so 0x18.
    int sum = 0;
    for (int i = 0; i < 17; ++i)
      sum += static_cast<unsigned char>(raw[static_cast<size_t>(i)]);
    EXPECT_EQ(sum % 256, c.checksum) << c.frame;
    EXPECT_EQ(static_cast<unsigned char>(raw[17]), c.checksum) << c.frame;
  }
  EXPECT_EQ(FrameTextToBytes(VersionFrameText)[15], 0x00);
}

TEST(FrameText, DecimalIndexFieldsReadBackAsTheIndex) {
  // Index 12 travels as the byte 0x12 and reads back from its digits "12".
  EXPECT_EQ(HexPairToByte("12"), 0x12);
  EXPECT_EQ(ByteToHex(0x12), "12");
}

} // namespace
