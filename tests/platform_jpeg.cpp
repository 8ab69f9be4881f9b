/*
 * Tests the JPEG picture class against a real logo file, feeding it bytes in memory rather than a
 * path. A good load must give the known size, pixel format and colours; damaged copies cut from
 * the same bytes must raise EInOutError and leave the object as it was before the load.
 */
#include "Exceptions.h"
#include "JpegImage.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// A file that cannot be opened gives an empty string instead of an error, so a caller checks for
// emptiness or size first.
std::string readLogo() {
  std::ifstream file(ZORVIC_SOURCE_DIR "/resources/img3_logo.jpg", std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

void expectColourNear(const QColor &actual, const QColor &expected) {
  // JPEG is lossy, so exact colours cannot be asked for. 24 still catches swapped channels: the
  // orange has red 240 and blue 0.
  constexpr int tolerance = 24;
  EXPECT_NEAR(actual.red(), expected.red(), tolerance);
  EXPECT_NEAR(actual.green(), expected.green(), tolerance);
  EXPECT_NEAR(actual.blue(), expected.blue(), tolerance);
}

} // namespace

TEST(JpegImage, DecodesTheLogoWithItsSizeAndColours) {
  const std::string logo = readLogo();
  ASSERT_FALSE(logo.empty()) << "resources/img3_logo.jpg is missing";
  TJPEGImage picture;
  picture.LoadFromBytes(logo);

  EXPECT_EQ(picture.Width(), 214);
  EXPECT_EQ(picture.Height(), 186);
  EXPECT_EQ(picture.Components(), 3);
  const QImage image = picture.ToQImage();
  EXPECT_EQ(image.format(), QImage::Format_RGB888);
  EXPECT_EQ(image.size(), QSize(214, 186));
  // The orange source of the waves and the white ground: red and blue must not swap.
  expectColourNear(image.pixelColor(107, 45), QColor(0xF0, 0x8C, 0x00));
  expectColourNear(image.pixelColor(3, 3), Qt::white);
}

TEST(JpegImage, RefusesDataThatIsNoCompleteJpeg) {
  const std::string logo = readLogo();
  // Keeps the cuts below meaningful: with over 1000 bytes, both the 400-byte head and the half are
  // truly shorter than the file.
  ASSERT_GT(logo.size(), 1000u);
  const struct {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not a JPEG", "BM this is a bitmap header, not a JPEG"},
      {"headers only", logo.substr(0, 400)},
      {"cut in the middle of the picture", logo.substr(0, logo.size() / 2)},
      {"end marker missing", logo.substr(0, logo.size() - 2)},
  };
  for (const auto &c : cases) {
    TJPEGImage picture;
    try {
      picture.LoadFromBytes(c.bytes);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EInOutError &error) {
      EXPECT_NE(error.Message().find("JPEG"), std::string::npos) << c.what << ": " << error.Message();
    }
    EXPECT_EQ(picture.Width(), 0) << c.what;
    EXPECT_TRUE(picture.ToQImage().isNull()) << c.what;
  }
}

TEST(JpegImage, KeepsThePreviousPictureWhenALoadFails) {
  const std::string logo = readLogo();
  TJPEGImage picture;
  picture.LoadFromBytes(logo);
  // The second load fails halfway through the picture data, so a decoder writing straight into the
  // live picture would spoil the size checked next.
  EXPECT_THROW(picture.LoadFromBytes(logo.substr(0, logo.size() / 2)), EInOutError);
  EXPECT_EQ(picture.Width(), 214);
  EXPECT_EQ(picture.Height(), 186);
  EXPECT_EQ(picture.ToQImage().size(), QSize(214, 186));
}
