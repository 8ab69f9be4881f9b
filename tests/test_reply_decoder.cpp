/*
 * Tests the decoding of blank-free reply text into the strings the window shows. The version
 * decoder raises EConvertError on a pair that is not decimal, while the settings decoder reports
 * bad power and baud fields inside the text it returns and raises nothing for short input.
 */
#include "Exceptions.h"
#include "FrameText.h"
#include "ReplyDecoder.h"

#include <gtest/gtest.h>

namespace {

// The position is the index that a reply carries as two decimal digits.
const std::array<AnsiString, 15> powers = {"12dbm", "10dbm",  "9dbm",   "8dbm",   "6dbm",   "3dbm",   "0dbm",  "-2dbm",
                                           "-5dbm", "-10dbm", "-15dbm", "-20dbm", "-25dbm", "-30dbm", "-35dbm"};
const std::array<AnsiString, 7> bauds = {"600bps", "1200bps", "2400bps", "4800bps", "9600bps", "19200bps", "38400bps"};

// A settings reply with the given power and baud pairs (blank-free).
AnsiString settingsReply(const char *power, const char *baud) {
  // Power is byte 7, baud byte 9 and channel byte 11, counted from 0. The closing 00 does not
  // match the sum of the other bytes (5E for power 10 and baud 04), so these tests need a decoder
  // that does not insist on the checksum.
  return RemoveBlanks(AnsiString("AA 5C 1A 2B 3C 4D 00 ") + power + " 00 " + baud + " 00 64 00 00 00 12 00 00");
}

TEST(ReplyDecoder, VersionReadsThreeDecimalPairs) {
  // The first pair stands before the point, the other two are joined after it without leading
  // zeros: 02 10 00 gives 2.100. Text after the third pair is ignored.
  for (auto [reply, version] :
       {std::pair{"010203", "1.23"}, {"021000", "2.100"}, {"000000", "0.00"}, {"010203AA5C", "1.23"}})
    EXPECT_EQ(DecodeVersion(reply), version) << reply;
}

TEST(ReplyDecoder, VersionWithAHexLetterOrTooShortRaisesTheConversionError) {
  struct Case {
    const char *reply;
    const char *message;
  } cases[] = {{"0A0102", "'0A' is not a valid integer value"},
               {"01020B", "'0B' is not a valid integer value"},
               {"0102", "'' is not a valid integer value"},
               {"AA5C00", "'AA' is not a valid integer value"}};
  for (const Case &c : cases) {
    try {
      DecodeVersion(c.reply);
      ADD_FAILURE() << c.reply << " decoded";
    } catch (const EConvertError &error) {
      EXPECT_EQ(error.Message(), c.message);
    }
  }
}

TEST(ReplyDecoder, SettingsNamePowerAndBaudOrReportBadFields) {
  // The digits are read as decimal, so 0A is an error and not index 10. 14 and 06 are the last
  // valid indexes, 15 and 07 the first beyond the tables.
  struct Case {
    const char *power, *baud, *powerText, *baudText;
  } cases[] = {{"10", "04", "10(-15dbm)", "04(9600bps)"},
               {"14", "06", "14(-35dbm)", "06(38400bps)"},
               {"15", "07", "15(返回参数错误)", "07(返回参数错误)"},
               {"0A", "0A", "0A(返回参数错误)", "0A(返回参数错误)"},
               {"00", "00", "00(12dbm)", "00(600bps)"}};
  for (const Case &c : cases) {
    TSettingsTexts s = DecodeSettings(settingsReply(c.power, c.baud), powers, bauds);
    EXPECT_EQ(s.moduleId, "1A2B");
    EXPECT_EQ(s.networkId, "3C4D");
    EXPECT_EQ(s.power, c.powerText);
    EXPECT_EQ(s.baud, c.baudText);
    EXPECT_EQ(s.channel, "64");
  }
}

TEST(ReplyDecoder, ShortSettingsReplyGivesShortFieldsAndNeverRaises) {
  // The five bytes end in the middle of the network ID, so the fields behind it are empty.
  TSettingsTexts s = DecodeSettings("AA5C1A2B3C", powers, bauds);
  EXPECT_EQ(s.moduleId, "1A2B");
  EXPECT_EQ(s.networkId, "3C");
  EXPECT_EQ(s.power, "(返回参数错误)");
  EXPECT_EQ(s.baud, "(返回参数错误)");
  EXPECT_EQ(s.channel, "");
  EXPECT_EQ(DecodeSettings("", powers, bauds).moduleId, "");
}

} // namespace
