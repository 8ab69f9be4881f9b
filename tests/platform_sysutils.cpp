/*
 * Checks number parsing, date formatting, substrings, GBK conversion and the string list against
 * fixed expected values. Two ways into GBK are told apart: QStringToGbk gives up what GBK lacks,
 * while FileNameToGbk and FileNameToSystem form a pair that must give back the same bytes, since
 * one changed byte would name another file. The tests share no objects, but the time zone set for
 * the date test applies to the whole process.
 */
#include "AnsiString.h"
#include "Exceptions.h"
#include "Strings.h"
#include "SysUtils.h"

#include <QString>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>

namespace {

// Hexadecimal needs one of the prefixes $, x, X or 0x, so 0A gives the default. 2147483648, one
// past the largest int, gives it too instead of wrapping round.
TEST(SysUtils, StrToIntDefReadsDecimalOrPrefixedHexElseTheDefault) {
  struct Case {
    const char *text;
    int value;
  } cases[] = {{"12", 12},        {"-5", -5},  {"+7", 7},  {"$1F", 31}, {"x1f", 31},  {"X10", 16},
               {"0x10", 16},      {"", -1},    {"0A", -1}, {"1 ", -1},  {" 1", -1},   {"-", -1},
               {"$", -1},         {"1.5", -1}, {"00", 0},  {"07", 7},   {"-0x1", -1}, {"2147483647", 2147483647},
               {"2147483648", -1}};
  for (const Case &c : cases)
    EXPECT_EQ(StrToIntDef(c.text, -1), c.value) << '"' << c.text << '"';
}

TEST(SysUtils, StrToIntRaisesTheConversionErrorWithTheText) {
  EXPECT_EQ(StrToInt("12"), 12);
  try {
    StrToInt("0A");
    ADD_FAILURE() << "0A read as a number";
  } catch (const EConvertError &error) {
    EXPECT_EQ(error.Message(), "'0A' is not a valid integer value");
  }
}

TEST(SysUtils, FormatDateTimeTellsMinutesFromMonths) {
  setenv("TZ", "UTC", 1);
  tzset();
  const std::time_t when = 1766313045; // 2025-12-21 10:30:45 UTC
  // mm means minutes after hh but the month after yyyy: the same moment gives 30 in hh:mm:ss and
  // 12 in yyyymmdd.
  struct Case {
    const char *format;
    const char *text;
  } cases[] = {{"hh:nn:ss", "10:30:45"}, {"hh:mm:ss", "10:30:45"}, {"yyyymmdd-hhnnss", "20251221-103045"}};
  for (const Case &c : cases)
    EXPECT_EQ(FormatDateTime(c.format, when), c.text) << c.format;
  EXPECT_EQ(DateTimeToStr(when), "2025-12-21 10:30:45");
}

// Positions count from 1. A count that runs past the end is cut, a start past the end gives an
// empty text, and start 0 reads like 1.
TEST(SysUtils, CopyTakesWhatLiesInsideTheText) {
  EXPECT_EQ(Copy("AA5C12", 3, 2), "5C");
  EXPECT_EQ(Copy("AA5C1", 5, 2), "1");
  EXPECT_EQ(Copy("AA", 3, 2), "");
  EXPECT_EQ(Copy("AA", 0, 1), "A");
  EXPECT_EQ(UpperCase("ab\xd6\xd0z"), "AB\xd6\xd0Z") << "only ASCII letters change, GBK bytes stay";
}

TEST(AnsiString, ConvertsGbkAtTheQtBorderAndMarksWhatGbkLacks) {
  const QString chinese = QString::fromUtf8("端口未打开█");
  AnsiString gbk = QStringToGbk(chinese);
  EXPECT_EQ(gbk, "\xB6\xCB\xBF\xDA\xCE\xB4\xB4\xF2\xBF\xAA\xA8\x80");
  EXPECT_EQ(GbkToQString(gbk), chinese);
  EXPECT_EQ(QStringToGbk(QString::fromUtf8("a😀b")), "a?b");
  EXPECT_EQ(GbkToQString("plain"), "plain");
  EXPECT_EQ(GbkToQString("\x81"), QString(QChar(0xFFFD))) << "a cut double-byte character";
}

// A name from the system comes back byte for byte, whatever its bytes; what
// GBK holds is shown as it is, the rest as U+FFFD.
TEST(AnsiString, FileNamesReachTheSameFileAndShowWhatGbkLacksAsReplacement) {
  // One U+FFFD stands for a whole character that GBK lacks, but also for each single byte that is
  // no valid UTF-8: the four bytes of the emoji show one mark, the two bytes of a cut character
  // show two.
  const QString R(QChar(0xFFFD));
  struct Case {
    const char *name;
    std::string system;
    QString shown;
  } cases[] = {
      {"ASCII", "/tmp/a b/DataSave.txt", "/tmp/a b/DataSave.txt"},
      {"Chinese", "/home/u/桌面/串口 工具/", QString::fromUtf8("/home/u/桌面/串口 工具/")},
      {"a byte that is not UTF-8", "/tmp/a\xff串", "/tmp/a" + R + QString::fromUtf8("串")},
      {"a character GBK lacks", "/tmp/a😀b", "/tmp/a" + R + "b"},
      {"the euro sign, one byte in GBK", "/tmp/€", QString::fromUtf8("/tmp/€")},
      {"a private-use character", "/tmp/\xee\x80\x80", "/tmp/" + R},
      {"a cut character", "/tmp/\xe4\xb8", "/tmp/" + R + R},
      {"an encoded surrogate", "/tmp/\xed\xa0\x80", "/tmp/" + R + R + R},
      {"an overlong slash", "/tmp/\xc0\xaf", "/tmp/" + R + R},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AnsiString gbk = FileNameToGbk(c.system);
    EXPECT_EQ(FileNameToSystem(gbk), c.system);
    EXPECT_EQ(GbkToQString(gbk), c.shown);
  }
  EXPECT_EQ(FileNameToGbk("/串口 工具/"), QStringToGbk(QString::fromUtf8("/串口 工具/"))) << "plain GBK";
}

TEST(AnsiString, AnyBytesOfAFileNameComeBackAsTheyWere) {
  // Joined pieces can form new characters: \xe4\xb8 followed by \x80 is valid UTF-8, though
  // neither is so alone. The fixed seed draws the same names in each run.
  const std::vector<std::string> pieces = {
      "/", "a", "\x80", "\xff", "\xaa", "\xa1", "\xc3", "\xe4\xb8", "串", "😀", "\xee\x80\x80", "é", "\xf4\x90\x80\x80"};
  std::mt19937 random(20240611);
  for (int round = 0; round < 2000; ++round) {
    std::string name;
    for (int n = random() % 12; n > 0; --n)
      name += pieces[random() % pieces.size()];
    ASSERT_EQ(FileNameToSystem(FileNameToGbk(name)), name) << testing::PrintToString(name);
  }
}

// An empty line still adds its CR LF, which tells a list holding one empty line from an empty
// list.
TEST(Strings, TextEndsEveryLineWithCrLfAndIndexesAreChecked) {
  TStringList list;
  EXPECT_EQ(list.Text(), "");
  list.Add("one");
  list.Add("");
  EXPECT_EQ(list.Text(), "one\r\n\r\n");
  EXPECT_THROW(list.Get(2), EStringListError);
  try {
    list.Get(-1);
  } catch (const EStringListError &error) {
    EXPECT_EQ(error.Message(), "List index out of bounds (-1)");
  }
}

} // namespace
