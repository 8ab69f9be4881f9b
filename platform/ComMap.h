#pragma once

#include "AnsiString.h"

#include <functional>
#include <vector>

// The number n of a name "COMn" in any letter case (n from 1, no leading
// zero); 0 for any other name.
int ComNumber(const AnsiString &name);

struct TComMapEntry {
  int number;
  AnsiString device; // as the system names it, for the port to open
};

// COM numbers and their devices, by number. When the program directory holds
// a directory "ports", its entries com1, com2, ... (links to devices) are the
// whole map; otherwise the serial devices present are numbered from COM1 on.
std::vector<TComMapEntry> ComPortMap();

// The device a port name stands for: an absolute path as it is, a COM name
// through the map. Raises EComPort for any other name and for a COM number
// that no device has.
AnsiString ResolvePortName(const AnsiString &name);

// Device names of /dev in the order COM numbers are given: ttyUSB*, ttyACM*,
// then the ttyS* for which hasUart holds, each group by its number. Other
// names are left out.
std::vector<AnsiString> OrderSerialDevices(const std::vector<AnsiString> &names,
                                           const std::function<bool(const AnsiString &name)> &hasUart);
