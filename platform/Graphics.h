/*
 * Holds the plain value types for drawing that the controls and the layout reader share: colours,
 * cursors and fonts.
 */
#pragma once

#include "AnsiString.h"

#include <cstdint>

// 0x00BBGGRR, as the layouts write colours.
using TColor = uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clRed = 0x0000FF;
// Blue is the high byte, the reverse of RGB notation.
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clGray = 0x808080;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clBtnFace = 0xF0F0F0;
constexpr TColor clWindowText = clBlack;

enum TCursor { crDefault, crHandPoint };

struct TFont {
  AnsiString name;
  int height = 0; // pixels; 0 keeps the parent's
  TColor color = clWindowText;
  bool bold = false;
  bool operator==(const TFont &) const = default;
};
