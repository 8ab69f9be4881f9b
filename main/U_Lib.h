#pragma once

#include "AnsiString.h"

// The FileVersion text of the running program's version record: "NoVer." when
// the program has no record, empty when the record's first translation has no
// FileVersion or the record has no translation table.
AnsiString GetExeFileVersion();

// The same for any executable file.
AnsiString FileVersionText(const AnsiString &exePath);
