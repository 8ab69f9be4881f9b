/*
 * Cuts fixed character positions out of blank-free reply text and turns them into display texts;
 * the version path can raise, the settings path falls back to an error text.
 */
#include "ReplyDecoder.h"

#include "SysUtils.h"

namespace {

template <size_t N> AnsiString namedPair(const AnsiString &pair, const std::array<AnsiString, N> &names) {
  int index = StrToIntDef(pair, -1);
  // With the power names, 04 gives 04(6dbm); a number past the table gets the error text.
  if (index >= 0 && index < static_cast<int>(N))
    return pair + "(" + names[static_cast<size_t>(index)] + ")";
  return pair + "(返回参数错误)";
}

} // namespace

AnsiString DecodeVersion(const AnsiString &reply) {
  int a = StrToInt(Copy(reply, 1, 2));
  int b = StrToInt(Copy(reply, 3, 2));
  int c = StrToInt(Copy(reply, 5, 2));
  return IntToStr(a) + "." + IntToStr(b) + IntToStr(c);
}

TSettingsTexts DecodeSettings(const AnsiString &reply, const std::array<AnsiString, 15> &powerNames,
                              const std::array<AnsiString, 7> &baudNames) {
  return {Copy(reply, 5, 4), Copy(reply, 9, 4), namedPair(Copy(reply, 15, 2), powerNames),
          namedPair(Copy(reply, 19, 2), baudNames), Copy(reply, 23, 2)};
}
