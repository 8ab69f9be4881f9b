/*
 * Feeds arbitrary text to ExplainFrame for both module types and checks the result against rules
 * that hold for any input. The name tables are filled with non-empty texts, so an empty meaning
 * can only come from a skipped decode.
 */
#include "FrameExplanation.h"
#include "FrameText.h"
#include "Require.h"

#include <cstdint>

namespace {

const std::array<AnsiString, 15> PowerNames15 = IndexedNames<15>("power");
const std::array<AnsiString, 5> PowerNames5 = IndexedNames<5>("low power");
const std::array<AnsiString, 7> BaudNames = IndexedNames<7>("baud");

void Check(const AnsiString &frameText, const AnsiString &modeType) {
  TFrameExplanation e = ExplainFrame(frameText, modeType, PowerNames15, PowerNames5, BaudNames);
  AnsiString shown;
  for (const AnsiString &box : e.bytes) {
    Require(box.size() <= 2, "a byte box holds at most 2 characters");
    shown += box;
  }
  AnsiString t = RemoveBlanks(frameText);
  // Joined boxes must equal the stripped text, cut at 36: a 5-character text fills the boxes with
  // 2, 2 and 1 characters.
  Require(shown == t.substr(0, 36), "the boxes show the first 36 characters without blanks");
  Require(!e.meanings[0].empty(), "the first meaning always says something");
  bool decoded = t.size() == 36;
  // Both directions are tested: at 36 characters none may be empty, at any other length all must
  // be.
  for (size_t i = 1; i < e.meanings.size(); ++i)
    Require(e.meanings[i].empty() != decoded, "the other meanings are filled exactly for 18 bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const AnsiString input(reinterpret_cast<const char *>(data), size);
  for (const char *modeType : {"ZQ_16R", "Velkan"})
    Check(input, modeType);
  return 0;
}
