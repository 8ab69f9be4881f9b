/*
 * Turns a port name into the device path to open. ResolvePortName passes absolute paths through
 * and looks COM numbers up in ComPortMap, which reads either the program's own directory of links
 * or /dev. Nothing is cached: each lookup scans the file system again, so a device plugged in
 * later is found by the next call.
 */
#include "ComMap.h"

#include "Exceptions.h"
#include "SysUtils.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <linux/serial.h>
#include <optional>

namespace fs = std::filesystem;

namespace {

// The decimal number that makes up all of text (no sign, no leading zero),
// or 0.
int PositiveNumber(std::string_view text) {
  // Besides leading zeros this keeps out a minus sign, which from_chars would accept.
  if (text.empty() || text.front() < '1' || text.front() > '9')
    return 0;
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "12a" stops before the end and a number too big for int sets error; both give 0.
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// The number of a device name such as ttyUSB0 under prefix.
std::optional<int> DeviceNumber(const AnsiString &name, std::string_view prefix) {
  if (!name.starts_with(prefix))
    return std::nullopt;
  std::string_view digits = std::string_view(name).substr(prefix.size());
  // Zero is handled apart because PositiveNumber returns 0 for failure, while ttyUSB0 is a valid
  // device.
  if (digits == "0")
    return 0;
  int number = PositiveNumber(digits);
  return number > 0 ? std::optional(number) : std::nullopt;
}

// A ttyS node exists for every possible port; only those with a UART behind
// them are serial ports. The kernel tells the UART type in sysfs, so the
// device is not opened (an opening would raise its modem lines).
bool HasUart(const AnsiString &name) {
  std::ifstream type("/sys/class/tty/" + name + "/type");
  int uart = PORT_UNKNOWN;
  return static_cast<bool>(type >> uart) && uart != PORT_UNKNOWN;
}

std::vector<TComMapEntry> PortsDirectoryMap(const fs::path &directory) {
  std::vector<TComMapEntry> map;
  std::error_code error;
  // If the directory can't be opened, error is set and the loop runs zero times, leaving the map
  // empty.
  for (const fs::directory_entry &entry : fs::directory_iterator(directory, error))
    if (int number = ComNumber(entry.path().filename().string()))
      map.push_back({number, entry.path().string()});
  std::sort(map.begin(), map.end(), [](const auto &a, const auto &b) { return a.number < b.number; });
  return map;
}

std::vector<TComMapEntry> SystemMap() {
  std::vector<AnsiString> names;
  std::error_code error;
  for (const fs::directory_entry &entry : fs::directory_iterator("/dev", error))
    names.push_back(entry.path().filename().string());
  std::vector<TComMapEntry> map;
  // Numbers follow position, not the device's own number: ttyUSB0, ttyUSB2 and ttyS0 become COM1,
  // COM2 and COM3, and later ones move up when one disappears.
  for (const AnsiString &name : OrderSerialDevices(names, HasUart))
    map.push_back({static_cast<int>(map.size()) + 1, "/dev/" + name});
  return map;
}

} // namespace

int ComNumber(const AnsiString &name) {
  if (name.size() < 4 || UpperCase(name.substr(0, 3)) != "COM")
    return 0;
  return PositiveNumber(std::string_view(name).substr(3));
}

std::vector<AnsiString> OrderSerialDevices(const std::vector<AnsiString> &names,
                                           const std::function<bool(const AnsiString &name)> &hasUart) {
  std::vector<AnsiString> ordered;
  for (std::string_view prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
    std::vector<std::pair<int, AnsiString>> group;
    for (const AnsiString &name : names)
      if (auto number = DeviceNumber(name, prefix); number && (prefix != "ttyS" || hasUart(name)))
        group.emplace_back(*number, name);
    // Sorting by the number puts ttyUSB2 before ttyUSB10, which sorting by name would not.
    std::sort(group.begin(), group.end());
    for (auto &[number, name] : group)
      ordered.push_back(std::move(name));
  }
  return ordered;
}

std::vector<TComMapEntry> ComPortMap() {
  fs::path ports = fs::path(FileNameToSystem(ProgramDirectory())) / "ports";
  std::error_code error;
  // An empty "ports" directory still counts, and then no COM number resolves; a failed check falls
  // back to the system's devices.
  return fs::is_directory(ports, error) ? PortsDirectoryMap(ports) : SystemMap();
}

AnsiString ResolvePortName(const AnsiString &name) {
  if (name.starts_with('/'))
    return FileNameToSystem(name);
  int number = ComNumber(name);
  if (number == 0)
    throw EComPort("Invalid port name \"" + name + "\": expected COM1, COM2, ... or a device path");
  for (const TComMapEntry &entry : ComPortMap())
    if (entry.number == number)
      return entry.device;
  throw EComPort("Port " + name + " not found: no serial device has that COM number");
}
