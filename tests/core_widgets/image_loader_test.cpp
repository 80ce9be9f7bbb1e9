// Pictures from BLOB bytes: each stored format is read by its own attempt,
// in the order JPG, BMP, ICO, GIF, PNG; damaged or empty bytes leave the
// control hidden and write nothing to disk.
#include "core/widgets/image_loader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace {

std::vector<uint8_t> Encoded(const char* format) {
  QImage image(6, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  const QByteArray& data = buffer.data();
  return {data.begin(), data.end()};
}

// Qt writes no GIF: a one-pixel GIF89a written out by hand.
const std::vector<uint8_t> kGif = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00,
                                   0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00,
                                   0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02,
                                   0x44, 0x01, 0x00, 0x3B};

TEST(ImageLoader, EachFormatIsFoundOnItsOwnTry) {
  const struct {
    const char* format;
    std::vector<uint8_t> bytes;
    int attempt;
    QSize size;
  } cases[] = {{"JPG", Encoded("JPG"), 1, {6, 4}},
               {"BMP", Encoded("BMP"), 2, {6, 4}},
               {"ICO", Encoded("ICO"), 3, {6, 4}},
               {"GIF", kGif, 4, {1, 1}},
               {"PNG", Encoded("PNG"), 5, {6, 4}}};
  for (const auto& c : cases) {
    QLabel control;
    control.show();
    EXPECT_EQ(LoadImagen(control, c.bytes), c.attempt) << c.format;
    EXPECT_FALSE(control.isHidden()) << c.format;
    EXPECT_EQ(control.pixmap().size(), c.size) << c.format;
  }
}

TEST(ImageLoader, DamagedOrEmptyBytesLeaveThePictureHiddenAndNoFileBehind) {
  kelvo_test::TempDir dir;
  const QString previous = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(dir.path()));
  std::vector<uint8_t> damaged = Encoded("PNG");
  damaged.resize(damaged.size() / 2);
  for (size_t i = 1; i < 8; ++i) damaged[i] = 0;  // the signature too
  for (const std::vector<uint8_t>& bytes : {damaged, std::vector<uint8_t>{}}) {
    QLabel control;
    control.show();
    EXPECT_EQ(LoadImagen(control, bytes), 0);
    EXPECT_TRUE(control.isHidden());
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  QDir::setCurrent(previous);
}

}  // namespace
