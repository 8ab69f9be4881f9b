// The set-frame builder and the checksum tool of the main window on any text
// in the frame box and the settings fields.

#include "FrameText.h"
#include "ToolWindows.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

using namespace ToolWindows;

namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Rejects the empty or one-character pieces that a short ID field yields, so the byte-level check
// in CheckBuilder runs only on elements that each decode to one byte.
bool IsHexPair(const AnsiString &text) {
  return text.size() == 2 && IsHexDigit(text[0]) && IsHexDigit(text[1]);
}

// The cast matters where char is signed: A5 must count as 165, not -91.
int ByteSum(const AnsiString &bytes) {
  int sum = 0;
  for (char byte : bytes)
    sum += static_cast<unsigned char>(byte);
  return sum;
}

// Whether the first count bytes of a GBK text end between two characters.
bool EndsBetweenCharacters(const AnsiString &text, size_t count) {
  // A lead byte from 0x81 to 0xFE moves two places, so a cut inside a character overshoots: a lone
  // 0xCB with count 1 ends at 2, which is not 1. The count must not exceed the text's length.
  size_t at = 0;
  while (at < count)
    at += static_cast<unsigned char>(text[at]) >= 0x81 && static_cast<unsigned char>(text[at]) <= 0xFE ? 2 : 1;
  return at == count;
}

AnsiString TwoDecimalDigits(int index) {
  // Adding 100 pads with a zero: index 4 becomes 104 and then "04", index 12 becomes 112 and then
  // "12".
  AnsiString digits = IntToStr(index + 100);
  return digits.substr(digits.size() - 2);
}

void CheckBuilder() {
  // The texts, the line count and the status are read before the click, so the expected frame
  // comes from the inputs and not from anything the click changed.
  TF_ZQ_16R &w = *F_ZQ_16R;
  size_t lines = TrafficLines().size();
  AnsiString status = Status();
  AnsiString node = w.edt_NodeID->Text(), net = w.edt_NetID->Text(), user = w.edt_UserDef->Text();
  w.btn4->Click();
  Require(boxes.empty(), "the builder reports nothing");
  const AnsiString fields[17] = {"AA",
                                 w.chk_PowerSave->Checked() ? "5A" : "5E",
                                 Copy(node, 1, 2),
                                 Copy(node, 3, 2),
                                 Copy(net, 1, 2),
                                 Copy(net, 3, 2),
                                 "00",
                                 TwoDecimalDigits(w.cbb_Power->ItemIndex()),
                                 "00",
                                 TwoDecimalDigits(w.cbb_BaudRate->ItemIndex()),
                                 "00",
                                 w.edt_XD->Text(),
                                 "00",
                                 Copy(user, 1, 2),
                                 Copy(user, 3, 2),
                                 "12",
                                 "00"};
  Require(std::equal(fields, fields + 17, pub_CmdBytes.begin()), "the first 17 elements are the fields'");
  // The elements are summed as hex, even those written from decimal indexes. With the ResetFields
  // values the sum is AA + 5A + 04 + 60 + 12 = 378, the remainder is 122 and the last element is
  // "7A".
  int sum = 0;
  for (const AnsiString &element : fields)
    sum += HexToInt(element);
  Require(sum > 0 && pub_CmdBytes[17] == ByteToHex(sum % 256), "the last element is the checksum of the first 17");
  AnsiString frame = pub_CmdBytes[0];
  for (size_t i = 1; i < 18; ++i)
    frame += " " + pub_CmdBytes[i];
  // A field cut inside a double-byte character leaves halves the box cannot hold.
  if (std::all_of(fields, fields + 17, [](const AnsiString &e) { return EndsBetweenCharacters(e, e.size()); }))
    Require(w.eCmd_1->Text() == frame, "the frame box holds the 18 elements, one blank between each two");
  // Eighteen pairs and 17 blanks make the 53 characters. Other field texts can be longer or
  // shorter, so only hex pairs allow this second check, which goes through the decoded bytes.
  if (std::all_of(fields, fields + 17, IsHexPair)) {
    AnsiString bytes = FrameTextToBytes(frame);
    Require(frame.size() == 53 && bytes.size() == 18 &&
                static_cast<unsigned char>(bytes[17]) == ByteSum(bytes.substr(0, 17)) % 256,
            "a frame of hex fields carries the checksum of its first 17 bytes");
  }
  Require(w.eCmd_2->Text().empty(), "the builder empties the received-frame box");
  Require(TrafficLines().size() == lines && Status() == status, "the builder adds no traffic line and no status");
}

void CheckChecksumTool() {
  TF_ZQ_16R &w = *F_ZQ_16R;
  AnsiString text = w.eCmd_1->Text();
  size_t lines = TrafficLines().size();
  w.btn7->Click();
  Require(boxes.empty(), "the checksum tool reports nothing");
  std::vector<AnsiString> added = TrafficLines();
  // Drops the lines that stood before the click, leaving only what the tool appended.
  added.erase(added.begin(), added.begin() + static_cast<std::ptrdiff_t>(lines));
  Require(added.size() == 3 && added[0].starts_with("总和"), "the checksum tool adds its three lines");
  AnsiString sumText = added[0].substr(AnsiString("总和").size());
  Require(!sumText.empty() && std::all_of(sumText.begin(), sumText.end(), [](char c) { return c >= '0' && c <= '9'; }),
          "the sum is a decimal number");
  // The digit check above has to come first, since std::stoi throws on text that does not start
  // with a number.
  int sum = std::stoi(sumText);
  AnsiString checksum = ByteToHex(sum % 256);
  Require(added[1] == "余数" + IntToStr(sum % 256) && added[2] == "校验码:" + checksum,
          "the remainder and the checksum are the sum's");

  AnsiString digits = RemoveBlanks(text);
  // Empty text is excluded because all_of holds for it and size() - 2 would wrap around. For "AA
  // 5E 00" the sum is 170 + 94 = 264, so the remainder is 8 and the checksum "08".
  if (std::all_of(digits.begin(), digits.end(), IsHexDigit) && digits.size() % 2 == 0 && !digits.empty())
    Require(sum == ByteSum(HexTextToBytes(digits.substr(0, digits.size() - 2))),
            "the sum of hex pairs is the sum of their bytes, the last pair left out");
  AnsiString done = "校验码已经生成";
  if (text.size() == 53) {
    // Seventeen pairs with a blank after each fill 51 characters, and the last two are replaced.
    // Only the length decides this, so the text need not be hex; if the cut splits a double-byte
    // character, the box text is not compared.
    if (EndsBetweenCharacters(text, 51))
      Require(w.eCmd_1->Text() == text.substr(0, 51) + checksum, "a frame-long text gets the checksum at its end");
    Require(Status() == done + ",已经替换入发出命令字.", "a replaced checksum says so");
  } else {
    Require(w.eCmd_1->Text() == text && Status() == done, "another text stays as it was");
  }
  Require(w.eCmd_2->Text().empty(), "the checksum tool empties the received-frame box");
}

// The settings fields as the layout starts them.
void ResetFields() {
  // ResetWindows leaves these fields alone, so without this an input would start from the values
  // of the one before.
  TF_ZQ_16R &w = *F_ZQ_16R;
  w.edt_NodeID->SetText("0000");
  w.edt_NetID->SetText("0000");
  w.edt_XD->SetText("60");
  w.edt_UserDef->SetText("0000");
  w.cbb_Power->SetItemIndex(0);
  w.cbb_BaudRate->SetItemIndex(4);
  w.chk_PowerSave->SetChecked(true);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The windows are built once per process and shared by all inputs, which is why each input
  // begins with both resets.
  Start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider input(data, size);
  TF_ZQ_16R &w = *F_ZQ_16R;
  ResetWindows();
  ResetFields();
  // Steps build on each other: edits stay in the fields until a later step checks them, and a
  // frame made by the builder can then go through the checksum tool. The loop ends after 32 steps
  // or when the data runs out.
  for (int step = 0; step < 32 && input.remaining_bytes() > 0; ++step) {
    switch (input.ConsumeIntegralInRange(0, 10)) {
    case 0:
      Type(w.eCmd_1, input.ConsumeRandomLengthString(64));
      break;
    case 1: {
      // A frame of 17 bytes and a checksum to mend.
      AnsiString frame = BytesToHexText(input.ConsumeBytesAsString(17)) + "00";
      // Near the end of the data fewer than 17 bytes may come back, which gives a shorter text and
      // so also exercises the branch that leaves the box unchanged.
      Type(w.eCmd_1, frame);
      break;
    }
    case 2:
      // Six characters are more than the four the builder reads, so typing beyond them is tried as
      // well as short and empty IDs.
      Type(w.edt_NodeID, input.ConsumeRandomLengthString(6));
      break;
    case 3:
      Type(w.edt_NetID, input.ConsumeRandomLengthString(6));
      break;
    case 4:
      Type(w.edt_XD, input.ConsumeRandomLengthString(4));
      break;
    case 5:
      Type(w.edt_UserDef, input.ConsumeRandomLengthString(6));
      break;
    case 6:
      // The range covers existing items only, so the index is never -1 when the builder turns it
      // into two digits.
      w.cbb_Power->SetItemIndex(input.ConsumeIntegralInRange(0, w.cbb_Power->Items()->Count() - 1));
      break;
    case 7:
      w.cbb_BaudRate->SetItemIndex(input.ConsumeIntegralInRange(0, w.cbb_BaudRate->Items()->Count() - 1));
      break;
    case 8:
      w.chk_PowerSave->SetChecked(input.ConsumeBool());
      break;
    case 9:
      CheckBuilder();
      break;
    case 10:
      CheckChecksumTool();
      break;
    }
  }
  return 0;
}
