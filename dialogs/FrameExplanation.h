#pragma once

#include "AnsiString.h"

#include <array>

// What the explainer shows for a frame text: the 18 byte boxes, the decoded
// meanings and the two captions that depend on the module type.
struct TFrameExplanation {
  AnsiString windowCaption;
  AnsiString powerCaption;
  AnsiString baudCaption;
  std::array<AnsiString, 18> bytes;
  std::array<AnsiString, 7> meanings; // SM_0 to SM_6
};

TFrameExplanation ExplainFrame(const AnsiString &frameText, const AnsiString &modeType,
                               const std::array<AnsiString, 15> &powerNames15,
                               const std::array<AnsiString, 5> &powerNames5,
                               const std::array<AnsiString, 7> &baudNames);
