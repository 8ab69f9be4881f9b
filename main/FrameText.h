#pragma once

#include "AnsiString.h"

// 18-byte command frames as the user sees them: two upper-case hex digits per
// byte, joined by single blanks (53 characters). Frames become raw bytes only
// at the port.

extern const AnsiString QueryFrameText;
extern const AnsiString VersionFrameText;
extern const AnsiString FactoryFrameText;

// 0..255 to two upper-case hex digits.
AnsiString ByteToHex(int value);
// -1 when any character is not a hex digit; 0 for an empty text. Keeps the
// low 32 bits of longer texts, read as signed.
int HexToInt(const AnsiString &text);
// The byte spelled by the first two characters; a missing or non-hex digit
// counts as -1 and the result wraps into 0..255.
unsigned char HexPairToByte(const AnsiString &text);
// Hex text without blanks to raw bytes, a pair at a time (an odd length
// rounds half to even: "AA5" gives AA 4F, "AA5C5" gives AA 5C).
AnsiString HexTextToBytes(const AnsiString &text);
// How many pairs a text of this length makes: length / 2, a half going to
// the even neighbour.
int PairCount(int length);
// Raw bytes to reply text: two hex digits and a blank per byte.
AnsiString BytesToHexText(const AnsiString &bytes);

// The text with every blank (0x20, only that character) removed.
AnsiString RemoveBlanks(const AnsiString &text);
// Frame text to the raw bytes a sender writes.
AnsiString FrameTextToBytes(const AnsiString &frameText);
