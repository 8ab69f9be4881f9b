#pragma once

#include <string>

// The tool's text: 8-bit bytes in the GBK code page. Lengths and positions
// count bytes, so two Chinese characters are four characters long.
using AnsiString = std::string;

class QString;

// Where text meets Qt. A character that GBK cannot hold becomes "?"; a byte
// sequence that is not GBK becomes U+FFFD.
QString GbkToQString(const AnsiString &text);
AnsiString QStringToGbk(const QString &text);
