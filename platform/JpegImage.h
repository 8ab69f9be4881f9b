#pragma once

#include <string>
#include <vector>

class QImage;

// A JPEG picture decoded by libjpeg itself. The pixels are kept as 8-bit RGB
// whatever the file's colour space.
class TJPEGImage {
public:
  // Replaces the picture; on any decoding failure, including a truncated or
  // corrupt file, throws EInOutError and keeps the previous picture.
  void LoadFromBytes(const std::string &data);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Colour components stored in the file: 1 for grey, 3 for colour.
  int Components() const { return components_; }

  // For the control layer; a null image before the first successful load.
  QImage ToQImage() const;

private:
  int width_ = 0;
  int height_ = 0;
  int components_ = 0;
  std::vector<unsigned char> rgb_;
};
