#include "SysUtils.h"

#include "Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

AnsiString IntToStr(long long value) {
  return std::to_string(value);
}

// Takes an optional sign, then decimal digits or hex after "$", "x" or "0x". Blanks, stray
// characters and a missing digit fail, and value is then left untouched.
bool TryStrToInt(const AnsiString &text, int &value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  bool hex = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= text.size())
    return false;
  long long result = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    result = result * (hex ? 16 : 10) + digit;
    // Checked at each digit so that long input cannot overflow result. Decimal may reach INT_MAX +
    // 1 because -2147483648 is valid; without the minus, the range check below refuses it.
    if (result > (hex ? 0xFFFFFFFFLL : static_cast<long long>(INT_MAX) + 1))
      return false;
  }
  if (negative)
    result = -result;
  // Hex names a 32-bit pattern, so "$FFFFFFFF" yields -1.
  if (hex)
    result = static_cast<int32_t>(static_cast<uint32_t>(result));
  if (result > INT_MAX || result < INT_MIN)
    return false;
  value = static_cast<int>(result);
  return true;
}

int StrToIntDef(const AnsiString &text, int defaultValue) {
  int value;
  return TryStrToInt(text, value) ? value : defaultValue;
}

int StrToInt(const AnsiString &text) {
  int value;
  if (!TryStrToInt(text, value))
    throw EConvertError("'" + text + "' is not a valid integer value");
  return value;
}

// Index counts from 1: Copy("abcdef", 2, 3) gives "bcd". A count running past the end is cut to
// what is there.
AnsiString Copy(const AnsiString &text, int index, int count) {
  if (index < 1)
    index = 1;
  if (count <= 0 || static_cast<size_t>(index) > text.size())
    return AnsiString();
  return text.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count));
}

AnsiString UpperCase(const AnsiString &text) {
  AnsiString result = text;
  for (char &c : result)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return result;
}

// Keeps the final slash, so a file name can be appended directly.
AnsiString ExtractFilePath(const AnsiString &path) {
  size_t slash = path.rfind('/');
  return slash == AnsiString::npos ? AnsiString() : path.substr(0, slash + 1);
}

namespace {
std::string &programDirectoryOverride() {
  static std::string directory;
  return directory;
}

std::string SystemProgramDirectory() {
  if (!programDirectoryOverride().empty())
    return programDirectoryOverride();
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0)
    return "./";
  return ExtractFilePath(std::string(buffer, static_cast<size_t>(n)));
}
} // namespace

void SetProgramDirectory(const std::string &systemDirectory) {
  programDirectoryOverride() = systemDirectory;
}

AnsiString ProgramDirectory() {
  return FileNameToGbk(SystemProgramDirectory());
}

namespace {
std::function<int64_t()> &tickSource() {
  static std::function<int64_t()> source;
  return source;
}
std::function<std::time_t()> &clockSource() {
  static std::function<std::time_t()> source;
  return source;
}
} // namespace

int64_t GetTickCount64() {
  if (tickSource())
    return tickSource()();
  // The monotonic clock does not jump when the system time is set, so differences between ticks
  // stay meaningful.
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SetTickSource(std::function<int64_t()> source) {
  tickSource() = std::move(source);
}

int64_t RealMillisecondsUntilTick(int64_t tick) {
  return tickSource() ? 0 : std::max<int64_t>(tick - GetTickCount64(), 0);
}

std::time_t Now() {
  return clockSource() ? clockSource()() : std::time(nullptr);
}

void SetClockSource(std::function<std::time_t()> source) {
  clockSource() = std::move(source);
}

AnsiString FormatDateTime(const AnsiString &format, std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  auto two = [](int v) {
    char b[12];
    snprintf(b, sizeof b, "%02d", v);
    return AnsiString(b);
  };
  AnsiString out;
  bool afterHour = false;
  for (size_t i = 0; i < format.size();) {
    auto at = [&](const char *token) { return format.compare(i, strlen(token), token) == 0; };
    if (at("yyyy")) {
      out += std::to_string(local.tm_year + 1900);
      i += 4;
      afterHour = false;
    } else if (at("hh")) {
      out += two(local.tm_hour);
      i += 2;
      afterHour = true;
      continue;
    } else if (at("mm")) {
      out += afterHour ? two(local.tm_min) : two(local.tm_mon + 1);
      i += 2;
      afterHour = false;
    } else if (at("nn")) {
      out += two(local.tm_min);
      i += 2;
      afterHour = false;
    } else if (at("dd")) {
      out += two(local.tm_mday);
      i += 2;
      afterHour = false;
    } else if (at("ss")) {
      out += two(local.tm_sec);
      i += 2;
      afterHour = false;
    } else {
      out += format[i++];
      if (out.back() != ':')
        afterHour = false;
    }
  }
  return out;
}

AnsiString DateTimeToStr(std::time_t when) {
  // "nn" is minutes wherever it stands.
  return FormatDateTime("yyyy-mm-dd hh:nn:ss", when);
}
