#include "JpegImage.h"

#include "Exceptions.h"

#include <QImage>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace {

// libjpeg reports fatal errors through error_exit, which must not return; we
// jump back to the decoder with the library's own message.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jumpOnError(j_common_ptr cinfo) {
  auto *errors = reinterpret_cast<ErrorManager *>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

// A warning means corrupt data (a premature end, a bad Huffman code) that
// libjpeg would paper over with grey; such a picture is refused as well.
void failOnWarning(j_common_ptr cinfo, int msgLevel) {
  if (msgLevel < 0)
    jumpOnError(cinfo);
}

struct Decoded {
  int width = 0;
  int height = 0;
  int components = 0;
  std::vector<unsigned char> rgb;
};

class DecompressGuard {
public:
  explicit DecompressGuard(jpeg_decompress_struct *cinfo) : cinfo_(cinfo) {}
  ~DecompressGuard() { jpeg_destroy_decompress(cinfo_); }
  DecompressGuard(const DecompressGuard &) = delete;
  DecompressGuard &operator=(const DecompressGuard &) = delete;

private:
  jpeg_decompress_struct *cinfo_;
};

// Every C++ object touched after setjmp lives outside this frame, so the jump
// skips no destructor and reads no stale local.
bool decode(const std::string &data, Decoded &out, ErrorManager &errors) {
  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo); // lets the guard destroy a struct that was never created
  DecompressGuard guard(&cinfo);
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = jumpOnError;
  errors.base.emit_message = failOnWarning;
  if (setjmp(errors.jump))
    return false;

  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(data.data()), data.size());
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);

  out.width = static_cast<int>(cinfo.output_width);
  out.height = static_cast<int>(cinfo.output_height);
  out.components = cinfo.num_components;
  const std::size_t rowBytes = static_cast<std::size_t>(out.width) * 3;
  out.rgb.resize(rowBytes * static_cast<std::size_t>(out.height));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.rgb.data() + rowBytes * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

} // namespace

void TJPEGImage::LoadFromBytes(const std::string &data) {
  Decoded decoded;
  ErrorManager errors{};
  if (!decode(data, decoded, errors))
    throw EInOutError(std::string("JPEG picture cannot be decoded: ") + errors.message);
  width_ = decoded.width;
  height_ = decoded.height;
  components_ = decoded.components;
  rgb_ = std::move(decoded.rgb);
}

QImage TJPEGImage::ToQImage() const {
  if (rgb_.empty())
    return {};
  QImage image(width_, height_, QImage::Format_RGB888);
  const std::size_t rowBytes = static_cast<std::size_t>(width_) * 3;
  for (int y = 0; y < height_; ++y)
    std::memcpy(image.scanLine(y), rgb_.data() + rowBytes * static_cast<std::size_t>(y), rowBytes);
  return image;
}
