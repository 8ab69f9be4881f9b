#include "AnsiString.h"

#include <QString>
#include <cerrno>
#include <iconv.h>
#include <stdexcept>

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
  template <typename Skip> std::string run(const std::string &in, const std::string &replacement, Skip skipLength) {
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

private:
  iconv_t cd_;
};

size_t utf8SequenceLength(const char *p, size_t left) {
  unsigned char c = static_cast<unsigned char>(*p);
  size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  return std::max<size_t>(1, std::min(n, left));
}

} // namespace

size_t GbkCharLength(const char *p, size_t left) {
  unsigned char c = static_cast<unsigned char>(*p);
  return (c >= 0x81 && c <= 0xFE && left >= 2) ? 2 : 1;
}

QString GbkToQString(const AnsiString &text) {
  bool ascii = true;
  for (unsigned char c : text)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii)
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  Converter converter("UTF-8", "GBK");
  std::string utf8 = converter.run(text, "\xEF\xBF\xBD", GbkCharLength);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

AnsiString QStringToGbk(const QString &text) {
  QByteArray utf8 = text.toUtf8();
  std::string in(utf8.constData(), static_cast<size_t>(utf8.size()));
  bool ascii = true;
  for (unsigned char c : in)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii)
    return in;
  Converter converter("GBK", "UTF-8");
  return converter.run(in, "?", utf8SequenceLength);
}
