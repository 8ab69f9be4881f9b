#include "StandardError.h"

#include <QString>

#include <cstdio>

void WriteStandardError(const AnsiString &line) {
  std::fprintf(stderr, "%s\n", GbkToQString(line).toLocal8Bit().constData());
}
