#pragma once

#include <cstddef>
#include <string>

// The tool's text: 8-bit bytes in the GBK code page. Lengths and positions
// count bytes, so two Chinese characters are four characters long.
using AnsiString = std::string;

class QString;

// Where text meets Qt. A character that GBK cannot hold becomes "?"; a byte
// sequence that is not GBK, or a byte carried from a file name, becomes U+FFFD.
QString GbkToQString(const AnsiString &text);
AnsiString QStringToGbk(const QString &text);

// Bytes of the GBK character that starts at p, with left bytes from there on:
// two after a lead byte, else one.
size_t GbkCharLength(const char *p, size_t left);

// Where file names meet the system, which spells them in UTF-8 (as Qt does,
// whatever the locale). A byte that is not UTF-8 and each byte of a character
// GBK cannot hold are carried in a user-defined area of GBK, one code per
// byte, so that a name taken from the system and handed back is the same
// bytes and reaches the same file.
AnsiString FileNameToGbk(const std::string &systemName);
std::string FileNameToSystem(const AnsiString &name);
