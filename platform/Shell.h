#pragma once

#include "AnsiString.h"

// Opens an address in the user's default browser. The address is the one
// argument of xdg-open, started without a shell; a failure is not reported.
void ShellOpen(const AnsiString &address);
