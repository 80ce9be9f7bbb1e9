#include "core/widgets/image_loader.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>

int LoadImagen(QLabel& control, const std::vector<uint8_t>& bytes) {
  control.hide();
  if (bytes.empty()) return 0;
  const QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  static const char* const kFormats[] = {"jpg", "bmp", "ico", "gif", "png"};
  int attempt = 0;
  for (const char* format : kFormats) {
    ++attempt;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    // Each attempt reads only its own format, as loading the bytes under
    // that file extension would; Qt's guess from the content is not used.
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (image.isNull()) continue;
    control.setPixmap(QPixmap::fromImage(image));
    control.show();
    return attempt;
  }
  return 0;
}
