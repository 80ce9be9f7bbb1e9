/*
 * Turns a picture into an altered copy according to a set of options, and paints a picture into an
 * area. ApplyImagerOptions first converts to 32-bit ARGB, because the pixel helpers read scan
 * lines as QRgb, and then runs its steps in a fixed order: colour, blur and sharpening, relief and
 * scatter, then flips, waves and rotation. Each step works on the result of the one before, so
 * changing the order changes the picture. The size in pixels stays the same throughout.
 * DrawImagerPicture takes its rectangle from ImagerTarget, except when tiling.
 */
#include "core/widgets/imager_options.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include <QPainter>

namespace {

int Clamp(int value) { return std::clamp(value, 0, 255); }

// Runs `change` on each channel of each pixel (alpha kept).
template <typename Change>
void EachChannel(QImage& image, Change change) {
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // The whole original pixel is handed to each call, so grey and saturation see the old red,
      // green and blue even while the new ones are being computed.
      const QRgb p = line[x];
      line[x] = qRgba(change(qRed(p), 0, p), change(qGreen(p), 1, p), change(qBlue(p), 2, p), qAlpha(p));
    }
  }
}

// The weights add up to 1000, so white stays 255 and the result needs no clamping.
int Grey(QRgb p) { return (299 * qRed(p) + 587 * qGreen(p) + 114 * qBlue(p)) / 1000; }

QRgb At(const QImage& image, int x, int y) {
  // Coordinates beyond the border repeat the nearest edge pixel, which lets the filters read
  // neighbours without checks of their own. The image must not be empty.
  x = std::clamp(x, 0, image.width() - 1);
  y = std::clamp(y, 0, image.height() - 1);
  return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
}

int Channel(QRgb p, int channel) { return channel == 0 ? qRed(p) : channel == 1 ? qGreen(p) : qBlue(p); }

QImage Blurred(const QImage& image) {
  // The weights add up to 16, the divisor below, so flat areas keep their colour. Alpha is copied,
  // not blurred.
  static constexpr int kKernel[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
  QImage out(image.size(), QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      int sum[3] = {0, 0, 0};
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
          const QRgb p = At(image, x + i, y + j);
          for (int c = 0; c < 3; ++c) sum[c] += kKernel[j + 1][i + 1] * Channel(p, c);
        }
      line[x] = qRgba(sum[0] / 16, sum[1] / 16, sum[2] / 16, qAlpha(At(image, x, y)));
    }
  }
  return out;
}

// The source pixel for each destination pixel; transparent outside.
template <typename Source>
QImage Remapped(const QImage& image, Source source) {
  QImage out(image.size(), QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      int sx = 0, sy = 0;
      const bool inside = source(x, y, sx, sy) && sx >= 0 && sy >= 0 && sx < image.width() && sy < image.height();
      line[x] = inside ? reinterpret_cast<const QRgb*>(image.constScanLine(sy))[sx] : qRgba(0, 0, 0, 0);
    }
  }
  return out;
}

// The remainder of a negative number is negative in C++: -3 % 10 is -3, and adding 10 gives 7.
int Wrap(int value, int size) { return ((value % size) + size) % size; }

}  // namespace

bool TImagerOptions::Neutral() const {
  // The style is copied before comparing, so options that differ from the defaults only in
  // placement still count as neutral.
  TImagerOptions plain;
  plain.DrawStyle = DrawStyle;
  return *this == plain;
}

QImage ApplyImagerOptions(const QImage& picture, const TImagerOptions& o) {
  if (picture.isNull()) return {};
  QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  if (o.Lightness != 0) {
    // A percentage of the full range: 40 becomes a shift of 102.
    const int shift = std::clamp(o.Lightness, -100, 100) * 255 / 100;
    EachChannel(image, [shift](int c, int, QRgb) { return Clamp(c + shift); });
  }
  if (o.Contrast != 0) {
    // The limit keeps 259 - k at 4 or more, so the division is never by zero. Values spread around
    // 128: with k at 128, a channel of 138 becomes 157, and with k at -255 everything turns to
    // 128.
    const int64_t k = std::clamp(o.Contrast, -255, 255);
    EachChannel(image, [k](int c, int, QRgb) {
      return Clamp(static_cast<int>((c - 128) * 259 * (k + 255) / (255 * (259 - k))) + 128);
    });
  }
  if (o.Color.isValid()) {
    const int filter[3] = {o.Color.red(), o.Color.green(), o.Color.blue()};
    EachChannel(image, [&filter](int c, int channel, QRgb) { return c * filter[channel] / 255; });
  }
  // A negative value means off. 0 gives grey, 100 leaves the colour alone, and more exaggerates
  // it: a channel of 200 over grey 120 at 50 becomes 160.
  if (o.Saturation >= 0) {
    const int s = std::min(o.Saturation, 1000);
    EachChannel(image, [s](int c, int, QRgb p) {
      const int g = Grey(p);
      return Clamp(g + (c - g) * s / 100);
    });
  }
  if (o.GrayScale) EachChannel(image, [](int, int, QRgb p) { return Grey(p); });
  if (o.Inverted) EachChannel(image, [](int c, int, QRgb) { return 255 - c; });
  for (int pass = 0; pass < std::clamp(o.GaussianBlur, 0, 5); ++pass) image = Blurred(image);
  if (o.Sharpen > 0) {
    const int n = std::min(o.Sharpen, 10);
    const QImage blurred = Blurred(image);
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = line[x], b = At(blurred, x, y);
        // Adds back the difference from the blurred copy: with n at 2, a channel of 120 over a
        // blurred 100 becomes 140.
        const auto sharp = [&](int c) { return Clamp(Channel(p, c) + n * (Channel(p, c) - Channel(b, c)) / 2); };
        line[x] = qRgba(sharp(0), sharp(1), sharp(2), qAlpha(p));
      }
    }
  }
  if (o.Embossed) {
    // QImage copies share data until one is written to, so source keeps the old pixels while image
    // changes. Without it the relief would read neighbours already overwritten.
    const QImage source = image;
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        const QRgb a = At(source, x + 1, y + 1), b = At(source, x - 1, y - 1);
        const auto relief = [&](int c) { return Clamp(128 + Channel(a, c) - Channel(b, c)); };
        line[x] = qRgba(relief(0), relief(1), relief(2), qAlpha(line[x]));
      }
    }
  }
  if (o.Sponge > 0) {
    const int n = std::min(o.Sponge, 10);
    const QImage source = image;
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        // The offsets come from a hash of the coordinates, not from random numbers, so the same
        // picture scatters the same way each time. With n at 2, the remainder 0 to 4 becomes a
        // shift of -2 to 2.
        uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        const int dx = static_cast<int>(h % static_cast<uint32_t>(2 * n + 1)) - n;
        const int dy = static_cast<int>((h >> 16) % static_cast<uint32_t>(2 * n + 1)) - n;
        line[x] = At(source, x + dx, y + dy);
      }
    }
  }
  if (o.HorizontallyFlipped || o.VerticallyFlipped) {
    const QImage source = image;
    const int w = image.width(), h = image.height();
    image = Remapped(source, [&](int x, int y, int& sx, int& sy) {
      sx = o.HorizontallyFlipped ? w - 1 - x : x;
      sy = o.VerticallyFlipped ? h - 1 - y : y;
      return true;
    });
  }
  if (o.WaveRatio > 0 && (o.WaveXDiv > 0 || o.WaveYDiv > 0)) {
    const QImage source = image;
    const int w = image.width(), h = image.height();
    const double r = std::min(o.WaveRatio, 100);
    const double two_pi = 2 * std::numbers::pi;
    image = Remapped(source, [&](int x, int y, int& sx, int& sy) {
      // Rows shift sideways by a sine over the height: with ratio 10, WaveXDiv 1 and height 100,
      // row 25 reads 10 pixels to the right. Without wrapping, places whose source falls outside
      // become transparent.
      sx = x + static_cast<int>(std::lround(r * std::sin(two_pi * o.WaveXDiv * y / h)));
      sy = y + static_cast<int>(std::lround(r * std::sin(two_pi * o.WaveYDiv * x / w)));
      if (o.WaveWrap) {
        sx = Wrap(sx, w);
        sy = Wrap(sy, h);
      }
      return true;
    });
  }
  // Negative and full turns are brought into 0 to 359, so -90 acts as 270 and 360 does nothing.
  const int angle = Wrap(o.RotationAngle, 360);
  if (angle != 0) {
    const QImage source = image;
    const double cx = o.RotationCenterX < 0 ? image.width() / 2.0 : o.RotationCenterX;
    const double cy = o.RotationCenterY < 0 ? image.height() / 2.0 : o.RotationCenterY;
    // Exact sine and cosine at the right angles.
    double cosine = std::cos(angle * std::numbers::pi / 180), sine = std::sin(angle * std::numbers::pi / 180);
    // The library cosine of 90 degrees is a tiny non-zero number, enough for floor to pick the
    // neighbouring pixel.
    if (angle % 90 == 0) {
      static constexpr int kCos[4] = {1, 0, -1, 0}, kSin[4] = {0, 1, 0, -1};
      cosine = kCos[angle / 90];
      sine = kSin[angle / 90];
    }
    image = Remapped(source, [&](int x, int y, int& sx, int& sy) {
      // Screen y grows downwards, so this turns clockwise; the source is
      // found by turning the destination back.
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      // Turning by pixel centres: in a 4 by 4 picture at 90 degrees, destination (3, 0) has
      // offsets 1.5 and -1.5 and reads source (0, 0). Corners turned outside the picture are lost.
      sx = static_cast<int>(std::floor(cosine * dx + sine * dy + cx));
      sy = static_cast<int>(std::floor(-sine * dx + cosine * dy + cy));
      return true;
    });
  }
  return image;
}

QRect ImagerTarget(const QSize& picture, const QRect& area, TImagerDrawStyle style) {
  switch (style) {
    case TImagerDrawStyle::dsStretch:
      return area;
    case TImagerDrawStyle::dsCenter: {
      QRect target(QPoint(0, 0), picture);
      target.moveCenter(area.center());
      return target;
    }
    case TImagerDrawStyle::dsProportional: {
      // Small pictures are enlarged too: 100 by 50 in a 300 by 300 area becomes 300 by 150.
      const QSize scaled = picture.scaled(area.size(), Qt::KeepAspectRatio);
      QRect target(QPoint(0, 0), scaled);
      target.moveCenter(area.center());
      return target;
    }
    case TImagerDrawStyle::dsNormal:
    case TImagerDrawStyle::dsTile:
    default:
      return QRect(area.topLeft(), picture);
  }
}

void DrawImagerPicture(QPainter& painter, const QImage& picture, const QRect& area, TImagerDrawStyle style) {
  // This check also protects the tiling loops, which would never advance with a height or width of
  // zero.
  if (picture.isNull()) return;
  if (style == TImagerDrawStyle::dsTile) {
    // Saving and restoring the painter keeps the clip from affecting what the caller draws next.
    painter.save();
    painter.setClipRect(area);
    for (int y = area.top(); y <= area.bottom(); y += picture.height())
      for (int x = area.left(); x <= area.right(); x += picture.width()) painter.drawImage(QPoint(x, y), picture);
    painter.restore();
    return;
  }
  const QRect target = ImagerTarget(picture.size(), area, style);
  if (target.size() == picture.size()) {
    painter.drawImage(target.topLeft(), picture);
  } else {
    painter.drawImage(target, picture);
  }
}
