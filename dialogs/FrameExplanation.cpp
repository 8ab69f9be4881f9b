/*
 * Turns the hex text of a module frame into the texts a window can show, without touching any
 * window. Blanks are removed first, then the text is cut into 18 pairs whatever its length. Only
 * exactly 36 characters are decoded into meanings; otherwise just the first meaning is set, and
 * the rest stay empty.
 */
#include "FrameExplanation.h"

#include "FrameText.h"
#include "SysUtils.h"

namespace {

template <size_t N>
AnsiString named(int index, const std::array<AnsiString, N> &names, const AnsiString &label, const AnsiString &bad) {
  // The caller's -1 for an unreadable number fails this check and so gives the bad text.
  return index >= 0 && index < static_cast<int>(N) ? label + names[static_cast<size_t>(index)] : bad;
}

AnsiString commandMeaning(const AnsiString &command) {
  if (command == "5A")
    return "设置";
  if (command == "5B")
    return "设置确认(返回)";
  if (command == "5C")
    return "查询";
  return "-";
}

} // namespace

TFrameExplanation ExplainFrame(const AnsiString &frameText, const AnsiString &modeType,
                               const std::array<AnsiString, 15> &powerNames15,
                               const std::array<AnsiString, 5> &powerNames5,
                               const std::array<AnsiString, 7> &baudNames) {
  TFrameExplanation e;
  bool firstModel = modeType == "ZQ_16R";
  e.windowCaption = "（" + modeType + "）模块 命令字解析";
  e.powerCaption = firstModel ? "RF Power 1Byte(0~14)" : "RF Power 1Byte(0~4) ";
  e.baudCaption = firstModel ? "Baud 1Byte(0~6)波特率" : "Baud 1Byte(4)波特率";

  AnsiString t = RemoveBlanks(frameText);
  // Copy counts characters from 1, so i = 7 takes characters 15 and 16.
  for (int i = 0; i < 18; ++i)
    e.bytes[static_cast<size_t>(i)] = Copy(t, 2 * i + 1, 2);
  auto box = [&](int row) { return e.bytes[static_cast<size_t>(row - 1)]; };

  if (t.size() == 36) {
    // The pair is read as decimal, not hex: "10" selects entry 10, not 16.
    int power = StrToIntDef(box(8), -1);
    int baud = StrToIntDef(box(10), -1);
    e.meanings[0] = commandMeaning(box(2));
    e.meanings[1] = "模块ID:0x" + box(3) + box(4);
    e.meanings[2] = "网络ID:0x" + box(5) + box(6);
    e.meanings[3] = firstModel ? named(power, powerNames15, "发射功率:", "发射功率:设置错误.")
                               : named(power, powerNames5, "发射功率:", "发射功率:设置错误.");
    if (firstModel)
      e.meanings[4] = named(baud, baudNames, "波特率:", "波特率:设置错误.");
    else
      e.meanings[4] = baud == 4 ? "波特率:9600bps" : "波特率固定9600bps)";
    e.meanings[5] = "通信信道:0x" + box(12);
    e.meanings[6] = "自定义数据:0x" + box(14) + box(15);
  } else {
    // Six characters are three bytes, taken as a version reply.
    e.meanings[0] = t.size() == 6 ? "模块版本参数" : "设置参数长度错误";
  }
  return e;
}
