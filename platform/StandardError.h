#pragma once

#include "AnsiString.h"

// One line of the tool's text on standard error, in the locale's encoding.
void WriteStandardError(const AnsiString &line);
