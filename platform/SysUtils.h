#pragma once

#include "AnsiString.h"

#include <cstdint>
#include <ctime>
#include <functional>

// Decimal text of a number.
AnsiString IntToStr(long long value);

// An optional sign and decimal digits, or hex digits behind "$", "x" or "X"
// (also after a leading "0"); anything else is not a number.
bool TryStrToInt(const AnsiString &text, int &value);
int StrToIntDef(const AnsiString &text, int defaultValue);
// Raises EConvertError "'<text>' is not a valid integer value".
int StrToInt(const AnsiString &text);

// count characters from the 1-based index; what lies past the end is left out.
AnsiString Copy(const AnsiString &text, int index, int count);

// ASCII letters only, as the platform's own case mapping does.
AnsiString UpperCase(const AnsiString &text);

// The running program's directory with a trailing "/", as the tool's text
// (FileNameToGbk). Tests put a directory of their own in its place, spelled
// as the system spells it (empty restores the real one).
AnsiString ProgramDirectory();
void SetProgramDirectory(const std::string &systemDirectory);
AnsiString ExtractFilePath(const AnsiString &path);

// 64-bit monotonic milliseconds. Tests put a clock of their own in place.
int64_t GetTickCount64();
void SetTickSource(std::function<int64_t()> source); // empty: the system clock
// Real milliseconds until the tick reaches tick; 0 under a test's clock,
// which does not pass in real time.
int64_t RealMillisecondsUntilTick(int64_t tick);

// Local wall-clock time, replaceable for tests like the tick.
std::time_t Now();
void SetClockSource(std::function<std::time_t()> source);

// Format letters: yyyy, mm (month; minutes right after hh), dd, hh, nn, ss.
AnsiString FormatDateTime(const AnsiString &format, std::time_t when);
// The default date-and-time form: short date, a blank, long time.
AnsiString DateTimeToStr(std::time_t when);
