#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The radio module's side of the serial protocol, without any I/O. Raw bytes
// travel in std::string, as the tool holds them.
namespace modsim {

constexpr size_t FrameSize = 18;
constexpr uint8_t StartMarker = 0xAA;
constexpr uint8_t LengthByte = 0x12;

enum Command : uint8_t {
  SetAndKeep = 0x5A,
  SetConfirmation = 0x5B,
  Query = 0x5C,
  ReadVersion = 0x5D,
  SetUntilPowerOff = 0x5E,
};

struct ModuleSettings {
  std::array<uint8_t, 2> moduleId{0x00, 0x00};
  std::array<uint8_t, 2> networkId{0x00, 0x00};
  int powerIndex = 0; // 0..14
  int baudIndex = 4;  // 0..6, 4 is 9600 bps
  uint8_t channel = 0x64;
  std::array<uint8_t, 2> userData{0x00, 0x00};

  bool operator==(const ModuleSettings &) const = default;
};

using VersionBytes = std::array<uint8_t, 3>;
constexpr VersionBytes DefaultVersion{0x01, 0x02, 0x03};

enum class FaultMode {
  Normal,
  Silent,       // never answers
  Late,         // answers after the late delay
  Split,        // first part of a reply, a pause of more than two ticks, the rest
  Twice,        // a reply in two parts a moment apart, then again after more than two ticks
  BadVersion,   // version answer with a hex letter: 0A v1 v2
  ShortVersion, // version answer of two bytes
  Flood,        // random bytes at line rate, no answers
};

std::optional<FaultMode> FaultModeFromName(std::string_view name);

constexpr std::chrono::milliseconds DefaultLateDelay{700};
constexpr std::chrono::milliseconds SplitPause{250};
// Twice: between the two parts of the first reply, and from its last byte to the second.
constexpr std::chrono::milliseconds TwicePartGap{5};
constexpr std::chrono::milliseconds TwiceSilence{215};

// Low 8 bits of the sum of the first 17 bytes.
uint8_t Checksum(std::string_view frame);

// Power and baud travel as their index in two decimal digits: 12 is 0x12.
uint8_t IndexToDecimalByte(int index);
std::optional<int> DecimalByteToIndex(uint8_t byte);

// An 18-byte frame: marker, command, the settings, length byte, checksum.
std::string SettingsFrame(uint8_t command, const ModuleSettings &settings);
// The settings a set frame carries; nothing when its power or baud is no index.
std::optional<ModuleSettings> SettingsFromFrame(std::string_view frame);

// "AA 5C 00 ..." : two upper-case hex digits per byte, single blanks.
std::string FrameText(std::string_view bytes);

// Cuts a byte stream into 18-byte frames that start with the marker and carry
// a right checksum. Anything else is skipped, one byte at a time, so a frame
// behind garbage or behind a bad frame is still found.
class FrameCollector {
public:
  std::vector<std::string> Feed(std::string_view bytes);

private:
  std::string pending_;
};

// The module's settings and version, and its answer to one valid frame.
class Module {
public:
  ModuleSettings settings;
  VersionBytes version = DefaultVersion;

  // Empty when the frame gets no answer. A set frame changes the settings.
  std::string Answer(std::string_view frame, FaultMode mode);
};

// How a reply goes out in a mode: pieces, each after its delay since the frame.
struct ReplyPiece {
  std::chrono::milliseconds delay;
  std::string bytes;
};
std::vector<ReplyPiece> PlanReply(FaultMode mode, const std::string &reply, std::chrono::milliseconds lateDelay);

} // namespace modsim
