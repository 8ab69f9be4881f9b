#include "AnsiString.h"

#include <QString>
#include <cerrno>
#include <iconv.h>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace {

// iconv descriptors are not thread-safe; each call opens its own pair cheaply
// enough for the GUI's text traffic.
class Converter {
public:
  Converter(const char *to, const char *from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error("iconv cannot convert between GBK and UTF-8");
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter &) = delete;
  Converter &operator=(const Converter &) = delete;

  // Converts the whole input; on an invalid or unmappable sequence it emits
  // `replacement` and skips `skipLength(rest)` bytes of the input.
  template <typename Skip> std::string run(std::string_view in, const std::string &replacement, Skip skipLength) {
    std::string out;
    out.reserve(in.size() * 2);
    char buffer[1024];
    char *src = const_cast<char *>(in.data());
    size_t srcLeft = in.size();
    while (srcLeft > 0) {
      char *dst = buffer;
      size_t dstLeft = sizeof buffer;
      size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      out.append(buffer, dst - buffer);
      if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
        size_t skip = std::min(srcLeft, skipLength(src, srcLeft));
        out += replacement;
        src += skip;
        srcLeft -= skip;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    return out;
  }

  // One character converted as a whole, or nothing when it has no equivalent.
  std::optional<std::string> character(std::string_view in) {
    char buffer[16];
    char *src = const_cast<char *>(in.data()), *dst = buffer;
    size_t srcLeft = in.size(), dstLeft = sizeof buffer;
    size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (rc == static_cast<size_t>(-1) || srcLeft > 0)
      return std::nullopt;
    return std::string(buffer, static_cast<size_t>(dst - buffer));
  }

private:
  iconv_t cd_;
};

// The whole character is skipped, so a four-byte emoji becomes one "?" and not four.
size_t utf8SequenceLength(const char *p, size_t left) {
  unsigned char c = static_cast<unsigned char>(*p);
  size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  return std::max<size_t>(1, std::min(n, left));
}

bool IsGbkLead(unsigned char c) {
  return c >= 0x81 && c <= 0xFE;
}

bool IsAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80)
      return false;
  return true;
}

// The length of the well-formed UTF-8 character at the start of text (no
// overlong form, no surrogate, nothing past U+10FFFF), or 0.
size_t ValidUtf8Length(std::string_view text) {
  auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  auto within = [&](size_t i, unsigned low, unsigned high) { return byte(i) >= low && byte(i) <= high; };
  unsigned c = byte(0);
  if (text.empty())
    return 0;
  if (c < 0x80)
    return 1;
  if (c >= 0xC2 && c <= 0xDF)
    return within(1, 0x80, 0xBF) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    unsigned low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
    return within(1, low, high) && within(2, 0x80, 0xBF) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    unsigned low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
    return within(1, low, high) && within(2, 0x80, 0xBF) && within(3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

// A carried byte 0x80..0xFF is the code AA A1 + its offset from 0x80, going
// on into row AB: user-defined codes, which no character converts to here.
constexpr unsigned char CarryFirstLead = 0xAA, CarryFirstTrail = 0xA1, CarryTrails = 94;

std::string CarryCode(unsigned char byte) {
  unsigned offset = byte - 0x80u;
  return {static_cast<char>(CarryFirstLead + offset / CarryTrails),
          static_cast<char>(CarryFirstTrail + offset % CarryTrails)};
}

// The byte a two-byte GBK code carries, if it is a carry code.
std::optional<unsigned char> CarriedByte(std::string_view code) {
  if (code.size() != 2)
    return std::nullopt;
  unsigned lead = static_cast<unsigned char>(code[0]), trail = static_cast<unsigned char>(code[1]);
  if (lead < CarryFirstLead || trail < CarryFirstTrail || trail >= CarryFirstTrail + CarryTrails)
    return std::nullopt;
  unsigned offset = (lead - CarryFirstLead) * CarryTrails + (trail - CarryFirstTrail);
  return offset < 0x80 ? std::optional(static_cast<unsigned char>(0x80 + offset)) : std::nullopt;
}

// Walks GBK text one character (one or two bytes) at a time.
template <typename Visit> void ForEachGbkCharacter(std::string_view text, Visit visit) {
  for (size_t i = 0; i < text.size();) {
    size_t n = GbkCharLength(text.data() + i, text.size() - i);
    visit(text.substr(i, n));
    i += n;
  }
}

} // namespace

size_t GbkCharLength(const char *p, size_t left) {
  return IsGbkLead(static_cast<unsigned char>(*p)) && left >= 2 ? 2 : 1;
}

QString GbkToQString(const AnsiString &text) {
  if (IsAscii(text))
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  Converter converter("UTF-8", "GBK");
  std::string utf8, plain, carried;
  auto showPlain = [&] {
    utf8 += converter.run(plain, "\xEF\xBF\xBD", GbkCharLength);
    plain.clear();
  };
  // One U+FFFD for each character or stray byte that was carried.
  auto showCarried = [&] {
    for (size_t i = 0; i < carried.size();
         i += std::max<size_t>(1, ValidUtf8Length(std::string_view(carried).substr(i))))
      utf8 += "\xEF\xBF\xBD";
    carried.clear();
  };
  ForEachGbkCharacter(text, [&](std::string_view character) {
    if (std::optional<unsigned char> byte = CarriedByte(character)) {
      showPlain();
      carried += static_cast<char>(*byte);
    } else {
      showCarried();
      plain += character;
    }
  });
  showPlain();
  showCarried();
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

AnsiString QStringToGbk(const QString &text) {
  QByteArray utf8 = text.toUtf8();
  std::string in(utf8.constData(), static_cast<size_t>(utf8.size()));
  if (IsAscii(in))
    return in;
  Converter converter("GBK", "UTF-8");
  return converter.run(in, "?", utf8SequenceLength);
}

AnsiString FileNameToGbk(const std::string &systemName) {
  if (IsAscii(systemName))
    return systemName;
  Converter toGbk("GBK", "UTF-8"), toUtf8("UTF-8", "GBK");
  // A character stays a character only as one GBK character (as the walk
  // over GBK text takes it) that leads back to the same bytes.
  auto gbkCode = [&](std::string_view character) -> std::optional<std::string> {
    std::optional<std::string> code = toGbk.character(character);
    if (!code || code->empty() || GbkCharLength(code->data(), code->size()) != code->size() || CarriedByte(*code) ||
        toUtf8.character(*code) != character)
      return std::nullopt;
    return code;
  };
  AnsiString name;
  for (size_t i = 0; i < systemName.size();) {
    std::string_view rest = std::string_view(systemName).substr(i);
    size_t n = ValidUtf8Length(rest);
    std::string_view character = rest.substr(0, std::max<size_t>(n, 1));
    std::optional<std::string> code = n > 1 ? gbkCode(character) : std::nullopt;
    if (n == 1)
      name += character;
    else if (code)
      name += *code;
    else
      for (unsigned char byte : character)
        name += CarryCode(byte);
    i += character.size();
  }
  return name;
}

std::string FileNameToSystem(const AnsiString &name) {
  if (IsAscii(name))
    return name;
  Converter toUtf8("UTF-8", "GBK");
  std::string systemName;
  ForEachGbkCharacter(name, [&](std::string_view character) {
    std::optional<unsigned char> byte = CarriedByte(character);
    std::optional<std::string> utf8 = byte || IsAscii(character) ? std::nullopt : toUtf8.character(character);
    if (byte)
      systemName += static_cast<char>(*byte);
    else if (utf8)
      systemName += *utf8;
    else
      systemName += character; // not GBK: the bytes as they are
  });
  return systemName;
}
