#include "Shell.h"

#include "StandardError.h"

#include <QProcess>

void ShellOpen(const AnsiString &address) {
  QProcess opener;
  opener.setProgram("xdg-open");
  opener.setArguments({GbkToQString(address)});
  if (!opener.startDetached())
    WriteStandardError("Cannot open " + address + ": xdg-open did not start (" + QStringToGbk(opener.errorString()) +
                       ")");
}
