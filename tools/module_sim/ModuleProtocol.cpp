/*
 * Models the module's side of an exchange in three steps. FrameCollector turns raw bytes into
 * checked frames, Module::Answer reads or changes the settings and builds the reply, and PlanReply
 * spreads that reply over time. A fault mode acts in two places: Answer alters the bytes of a
 * version reply, PlanReply alters the timing or drops the reply. The frame readers do not check
 * length, so they need the full 18-byte frames that Feed returns.
 */
#include "ModuleProtocol.h"

#include <utility>

namespace modsim {

namespace {

// Byte offsets inside a frame, from 0.
enum Offset : size_t {
  CommandAt = 1,
  ModuleIdAt = 2,
  NetworkIdAt = 4,
  PowerAt = 7,
  BaudAt = 9,
  ChannelAt = 11,
  UserDataAt = 13,
  LengthAt = 15,
  ChecksumAt = 17,
};

constexpr int PowerLevels = 15;
constexpr int BaudRates = 7;

// The cast keeps bytes such as AA from turning negative where char is signed. The offset is not
// checked.
uint8_t At(std::string_view frame, size_t offset) {
  return static_cast<uint8_t>(frame[offset]);
}

std::array<uint8_t, 2> PairAt(std::string_view frame, size_t offset) {
  return {At(frame, offset), At(frame, offset + 1)};
}

// A version reply is bare bytes, without marker, length or checksum. With version 01 02 03 the bad
// mode gives 0A 01 02 and the short mode 01 02.
std::string VersionAnswer(const VersionBytes &version, FaultMode mode) {
  auto bytes = [](std::initializer_list<uint8_t> list) { return std::string(list.begin(), list.end()); };
  switch (mode) {
  case FaultMode::BadVersion:
    return bytes({0x0A, version[0], version[1]});
  case FaultMode::ShortVersion:
    return bytes({version[0], version[1]});
  default:
    return bytes({version[0], version[1], version[2]});
  }
}

// The reply cut in two, the second part after the gap; a single byte stays whole.
std::vector<ReplyPiece> InTwoParts(const std::string &reply, std::chrono::milliseconds gap) {
  if (reply.size() < 2)
    return {{std::chrono::milliseconds{0}, reply}};
  // Rounds down: 18 bytes split into 9 and 9, a three-byte version into 1 and 2.
  size_t half = reply.size() / 2;
  return {{std::chrono::milliseconds{0}, reply.substr(0, half)}, {gap, reply.substr(half)}};
}

} // namespace

std::optional<FaultMode> FaultModeFromName(std::string_view name) {
  static const std::pair<std::string_view, FaultMode> names[] = {
      {"normal", FaultMode::Normal}, {"silent", FaultMode::Silent},  {"late", FaultMode::Late},
      {"split", FaultMode::Split},   {"bad", FaultMode::BadVersion}, {"short", FaultMode::ShortVersion},
      {"flood", FaultMode::Flood},   {"twice", FaultMode::Twice},
  };
  for (const auto &[text, mode] : names)
    if (text == name)
      return mode;
  return std::nullopt;
}

uint8_t Checksum(std::string_view frame) {
  unsigned sum = 0;
  // Stops before the checksum byte, so the result is the same whether that byte is filled in yet
  // or not.
  for (size_t i = 0; i < ChecksumAt && i < frame.size(); ++i)
    sum += At(frame, i);
  return static_cast<uint8_t>(sum);
}

uint8_t IndexToDecimalByte(int index) {
  // Index 14 gives 16 * 1 + 4 = 20, which is 0x14. Two digits reach up to 99.
  return static_cast<uint8_t>(16 * (index / 10) + index % 10);
}

std::optional<int> DecimalByteToIndex(uint8_t byte) {
  int tens = byte >> 4, units = byte & 0x0F;
  // 0x14 gives 14, but 0x1A is refused because A is no decimal digit.
  if (tens > 9 || units > 9)
    return std::nullopt;
  return 10 * tens + units;
}

std::string SettingsFrame(uint8_t command, const ModuleSettings &settings) {
  // Offsets 6, 8, 10, 12 and 16 are never set and stay zero.
  std::string frame(FrameSize, '\0');
  auto put = [&frame](size_t offset, uint8_t value) { frame[offset] = static_cast<char>(value); };
  put(0, StartMarker);
  put(CommandAt, command);
  put(ModuleIdAt, settings.moduleId[0]);
  put(ModuleIdAt + 1, settings.moduleId[1]);
  put(NetworkIdAt, settings.networkId[0]);
  put(NetworkIdAt + 1, settings.networkId[1]);
  put(PowerAt, IndexToDecimalByte(settings.powerIndex));
  put(BaudAt, IndexToDecimalByte(settings.baudIndex));
  put(ChannelAt, settings.channel);
  put(UserDataAt, settings.userData[0]);
  put(UserDataAt + 1, settings.userData[1]);
  put(LengthAt, LengthByte);
  // Must come last, as it sums the bytes put before it. A query reply with default settings sums
  // AA + 5C + 04 + 64 + 12 = 0x180, so 0x80 is stored.
  put(ChecksumAt, Checksum(frame));
  return frame;
}

std::optional<ModuleSettings> SettingsFromFrame(std::string_view frame) {
  auto power = DecimalByteToIndex(At(frame, PowerAt));
  auto baud = DecimalByteToIndex(At(frame, BaudAt));
  // Power 0x14 passes as 14, while 0x15 is refused. The frame is rejected whole, before any
  // setting is taken from it.
  if (!power || *power >= PowerLevels || !baud || *baud >= BaudRates)
    return std::nullopt;
  ModuleSettings settings;
  settings.moduleId = PairAt(frame, ModuleIdAt);
  settings.networkId = PairAt(frame, NetworkIdAt);
  settings.powerIndex = *power;
  settings.baudIndex = *baud;
  settings.channel = At(frame, ChannelAt);
  settings.userData = PairAt(frame, UserDataAt);
  return settings;
}

std::string FrameText(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char byte : bytes) {
    if (!text.empty())
      text += ' ';
    text += digits[byte >> 4];
    text += digits[byte & 0x0F];
  }
  return text;
}

std::vector<std::string> FrameCollector::Feed(std::string_view bytes) {
  pending_.append(bytes);
  std::vector<std::string> frames;
  size_t start = 0;
  while (true) {
    start = pending_.find(static_cast<char>(StartMarker), start);
    if (start == std::string::npos) {
      // Without a marker, none of these bytes can begin a frame.
      pending_.clear();
      return frames;
    }
    // An unfinished frame waits in pending_ for the next call; at most 17 bytes are kept.
    if (pending_.size() - start < FrameSize)
      break;
    std::string_view candidate(pending_.data() + start, FrameSize);
    if (At(candidate, ChecksumAt) == Checksum(candidate)) {
      frames.emplace_back(candidate);
      start += FrameSize;
    } else {
      // Moves on by one byte only, since an AA inside the rejected bytes may be the real start.
      ++start;
    }
  }
  pending_.erase(0, start);
  return frames;
}

std::string Module::Answer(std::string_view frame, FaultMode mode) {
  switch (At(frame, CommandAt)) {
  case Query:
    return SettingsFrame(Query, settings);
  case ReadVersion:
    return VersionAnswer(version, mode);
  case SetAndKeep:
  case SetUntilPowerOff:
    // A refused set frame leaves the settings alone and gets no answer. An accepted one is
    // confirmed with the values now stored.
    if (auto changed = SettingsFromFrame(frame)) {
      settings = *changed;
      return SettingsFrame(SetConfirmation, settings);
    }
    return {};
  default:
    return {};
  }
}

std::vector<ReplyPiece> PlanReply(FaultMode mode, const std::string &reply, std::chrono::milliseconds lateDelay) {
  using std::chrono::milliseconds;
  if (reply.empty())
    return {};
  switch (mode) {
  case FaultMode::Silent:
  case FaultMode::Flood:
    return {};
  case FaultMode::Late:
    return {{lateDelay, reply}};
  case FaultMode::Split:
    return InTwoParts(reply, SplitPause);
  case FaultMode::Twice: {
    std::vector<ReplyPiece> pieces = InTwoParts(reply, TwicePartGap);
    // Delays count from the frame, so an 18-byte reply goes out at 0 and 5 ms and again, whole, at
    // 220 ms.
    pieces.push_back({pieces.back().delay + TwiceSilence, reply});
    return pieces;
  }
  // The two version faults land here too: their bytes are already altered, and their timing is
  // normal.
  default:
    return {{milliseconds{0}, reply}};
  }
}

} // namespace modsim
