/*
 * Converts an address from GBK and hands it to a detached xdg-open.
 */
#include "Shell.h"

#include <QProcess>

void ShellOpen(const AnsiString &address) {
  QProcess::startDetached("xdg-open", {GbkToQString(address)});
}
