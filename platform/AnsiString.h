#pragma once

#include <cstddef>
#include <string>

// The tool's text: 8-bit bytes in the GBK code page. Lengths and positions
// count bytes, so two Chinese characters are four characters long.
using AnsiString = std::string;

class QString;

// Where text meets Qt. A character that GBK cannot hold becomes "?"; a byte
// sequence that is not GBK becomes U+FFFD.
QString GbkToQString(const AnsiString &text);
AnsiString QStringToGbk(const QString &text);

// Bytes of the GBK character that starts at p, with left bytes from there on:
// two after a lead byte, else one.
size_t GbkCharLength(const char *p, size_t left);
