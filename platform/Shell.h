#pragma once

#include "AnsiString.h"

// Opens an address in the user's default browser. The address is the one
// argument of xdg-open, started without a shell. When xdg-open cannot be
// started, standard error says so; nothing else reports a failure.
void ShellOpen(const AnsiString &address);
