// The picture options as pixel operations: an 8 x 6 picture whose pixel
// (x, y) is (30 x, 40 y, 100), against values worked out by hand; flat
// pictures for the neighbourhood filters; and the imager's cache of the
// drawn picture.
#include "core/widgets/imager_options.h"

#include <gtest/gtest.h>

#include <functional>

#include <QBuffer>

#include "core/widgets/kelvo_imager.h"

namespace {

// A pixel's red and green give its column and row, so a moved pixel names its source: (210, 200,
// 100) can only come from (7, 5). The largest values, 210 and 200, stay below 255, so clamping
// appears only where an option causes it.
QImage TestPicture() {
  QImage image(8, 6, QImage::Format_ARGB32);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) image.setPixel(x, y, qRgb(30 * x, 40 * y, 100));
  return image;
}

QRgb Pixel(const QImage& image, int x, int y) { return image.pixel(x, y); }

// One case: Set changes its options on a fresh set, and X and Y are a place in the drawn result,
// not in the source. Expected is compared with its alpha too: qRgb means fully opaque, and the
// rotation case with qRgba(0, 0, 0, 0) means nothing was drawn there.
struct TGolden {
  const char* Name;
  std::function<void(TImagerOptions&)> Set;
  int X, Y;
  QRgb Expected;
};

// Each option is tried alone (the flips also together), so a wrong value points to one operation.
// The colour filter scales each channel by the filter's own over 255: blue 100 * 128 / 255 gives
// 50, and green 200 * 0 gives 0. Contrast takes red 210 to 128 + 185, which is clamped to 255.
TEST(ImagerOptionsTest, GoldenPixelsOfTheTestPicture) {
  const TGolden goldens[] = {
      // grey of (30, 80, 100): (299*30 + 587*80 + 114*100) / 1000 = 67
      {"grey", [](TImagerOptions& o) { o.GrayScale = true; }, 1, 2, qRgb(67, 67, 67)},
      {"grey", [](TImagerOptions& o) { o.GrayScale = true; }, 7, 5, qRgb(191, 191, 191)},  // (62790+117400+11400)/1000
      {"invert", [](TImagerOptions& o) { o.Inverted = true; }, 1, 2, qRgb(225, 175, 155)},
      {"both flips", [](TImagerOptions& o) { o.HorizontallyFlipped = o.VerticallyFlipped = true; }, 0, 0,
       qRgb(210, 200, 100)},
      {"both flips", [](TImagerOptions& o) { o.HorizontallyFlipped = o.VerticallyFlipped = true; }, 2, 1,
       qRgb(150, 160, 100)},
      {"horizontal flip", [](TImagerOptions& o) { o.HorizontallyFlipped = true; }, 0, 3, qRgb(210, 120, 100)},
      // Clockwise about the middle (4, 3): (x, y) shows the source (y + 1, 6 - x).
      {"rotation 90", [](TImagerOptions& o) { o.RotationAngle = 90; }, 1, 0, qRgb(30, 200, 100)},
      {"rotation 90", [](TImagerOptions& o) { o.RotationAngle = 90; }, 6, 5, qRgb(180, 0, 100)},
      {"rotation 90", [](TImagerOptions& o) { o.RotationAngle = 90; }, 3, 2, qRgb(90, 120, 100)},
      {"rotation 90", [](TImagerOptions& o) { o.RotationAngle = 90; }, 0, 2, qRgba(0, 0, 0, 0)},
      {"rotation 180", [](TImagerOptions& o) { o.RotationAngle = 180; }, 0, 0, qRgb(210, 200, 100)},
      // +50: 127 added to each channel, clamped.
      {"lightness +50", [](TImagerOptions& o) { o.Lightness = 50; }, 1, 2, qRgb(157, 207, 227)},
      {"lightness +50", [](TImagerOptions& o) { o.Lightness = 50; }, 7, 5, qRgb(255, 255, 227)},
      {"lightness -100", [](TImagerOptions& o) { o.Lightness = -100; }, 7, 5, qRgb(0, 0, 0)},
      // (c - 128) * 259 * 355 / (255 * 159) + 128, truncated: 100 gives 128 - 63
      {"contrast +100", [](TImagerOptions& o) { o.Contrast = 100; }, 7, 5, qRgb(255, 255, 65)},
      {"colour filter", [](TImagerOptions& o) { o.Color = QColor(255, 0, 128); }, 7, 5, qRgb(210, 0, 50)},
      // grey of (210, 200, 100) is 191: 191 + (c - 191) * 2
      {"saturation 200", [](TImagerOptions& o) { o.Saturation = 200; }, 7, 5, qRgb(229, 209, 9)},
      {"saturation 0", [](TImagerOptions& o) { o.Saturation = 0; }, 7, 5, qRgb(191, 191, 191)},
  };
  const QImage picture = TestPicture();
  for (const TGolden& golden : goldens) {
    // Fresh options for each case; otherwise the effects of earlier cases would pile up.
    TImagerOptions options;
    golden.Set(options);
    const QImage drawn = ApplyImagerOptions(picture, options);
    // Rotation keeps the 8 x 6 canvas instead of turning it to 6 x 8, which is why a place such as
    // (0, 2), whose source row would be 6, comes out transparent. The size is asserted first
    // because the pixel read below needs coordinates inside the image.
    ASSERT_EQ(drawn.size(), picture.size()) << golden.Name;
    EXPECT_EQ(Pixel(drawn, golden.X, golden.Y), golden.Expected)
        << golden.Name << " at " << golden.X << "," << golden.Y << ": " << std::hex << Pixel(drawn, golden.X, golden.Y);
  }
  // The picture itself is untouched, and neutral options give it back.
  EXPECT_EQ(Pixel(picture, 1, 2), qRgb(30, 80, 100));
  EXPECT_EQ(ApplyImagerOptions(picture, TImagerOptions()), picture);
  // A null picture is accepted and gives a null result, so callers can draw before a picture is
  // loaded.
  EXPECT_TRUE(ApplyImagerOptions(QImage(), TImagerOptions()).isNull());
}

// On one colour, an average equals the pixel, sharpening has no difference to add and a displaced
// sample looks the same wherever it is taken, so these filters must change nothing. The whole
// image is compared, borders included: counting missing neighbours as black would darken the edge
// and fail here.
TEST(ImagerOptionsTest, NeighbourhoodFiltersOnAFlatPicture) {
  QImage flat(5, 4, QImage::Format_ARGB32);
  flat.fill(qRgb(90, 60, 30));
  const std::pair<const char*, std::function<void(TImagerOptions&)>> cases[] = {
      {"blur", [](TImagerOptions& o) { o.GaussianBlur = 5; }},
      {"sharpen", [](TImagerOptions& o) { o.Sharpen = 10; }},
      {"sponge", [](TImagerOptions& o) { o.Sponge = 10; }},
      {"wave", [](TImagerOptions& o) { o.WaveRatio = 3; o.WaveXDiv = 2; o.WaveWrap = true; }},
  };
  for (const auto& [name, set] : cases) {
    TImagerOptions options;
    set(options);
    EXPECT_EQ(ApplyImagerOptions(flat, options), flat) << name;
  }
  TImagerOptions emboss;
  emboss.Embossed = true;
  const QImage relief = ApplyImagerOptions(flat, emboss);
  // Without any relief the neighbours cancel out and only the middle grey, 128, remains. Pixel (2,
  // 2) has neighbours on all sides, so the border plays no part.
  EXPECT_EQ(relief.pixel(2, 2), qRgb(128, 128, 128));
  // A sharp edge: sharpening pushes both sides apart.
  QImage edge(4, 1, QImage::Format_ARGB32);
  for (int x = 0; x < 4; ++x) edge.setPixel(x, 0, x < 2 ? qRgb(100, 100, 100) : qRgb(200, 200, 200));
  TImagerOptions sharpen;
  sharpen.Sharpen = 2;
  const QImage sharp = ApplyImagerOptions(edge, sharpen);
  // blurred (1) = (100+2*100+200)/4 = 125 per row weight: 100 + 2*(100-125)/2 = 75
  EXPECT_EQ(qRed(sharp.pixel(1, 0)), 75);
  // The mirror case: the blur is (100 + 2*200 + 200) / 4 = 175, so 200 + 2*(200 - 175)/2 = 225.
  EXPECT_EQ(qRed(sharp.pixel(2, 0)), 225);
}

// QImage's cacheKey identifies one image's content, so an equal key from two calls to Drawn shows
// that the second call returned the stored image instead of drawing again.
TEST(ImagerOptionsTest, TheImagerDrawsThroughItsCacheUntilOptionsOrSizeChange) {
  TKelvoImager imager;
  imager.resize(16, 12);
  QImage picture = TestPicture();
  // The picture goes in as encoded bytes, as a stored one would. PNG loses nothing, so exact pixel
  // values can still be expected after decoding.
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
  }
  ASSERT_TRUE(imager.SetPicture(std::vector<uint8_t>(png.begin(), png.end()), ".png"));
  TImagerOptions options;
  options.Inverted = true;
  options.DrawStyle = TImagerDrawStyle::dsStretch;
  imager.SetOptions(options);
  const qint64 first = imager.Drawn().cacheKey();
  EXPECT_EQ(imager.Drawn().size(), QSize(16, 12));  // scaled once, for the paint
  EXPECT_EQ(imager.Drawn().cacheKey(), first);
  // At its own size the picture is not scaled, so pixel (1, 2) can be checked exactly: the inverse
  // of (30, 80, 100).
  options.DrawStyle = TImagerDrawStyle::dsNormal;
  imager.SetOptions(options);
  EXPECT_EQ(imager.Drawn().size(), QSize(8, 6));
  EXPECT_EQ(imager.Drawn().pixel(1, 2), qRgb(225, 175, 155));
  imager.resize(20, 20);
  EXPECT_NE(imager.Drawn().cacheKey(), first);
  EXPECT_TRUE(imager.Stretch() == false);
  // SetStretch works on the same options that SetOptions stored, and may change nothing but the
  // draw style.
  imager.SetStretch(true);
  EXPECT_TRUE(imager.Options().Inverted);  // the other options stay
}

// Centring halves the free space: (100 - 20) / 2 = 40 and (50 - 10) / 2 = 20. The proportional
// style takes the smaller of the two scales, here 50 / 20 = 2.5 rather than 5, so 20 x 20 becomes
// 50 x 50 and is centred at x = 25.
TEST(ImagerOptionsTest, DrawStylesPlaceThePicture) {
  const QRect area(0, 0, 100, 50);
  EXPECT_EQ(ImagerTarget(QSize(20, 10), area, TImagerDrawStyle::dsNormal), QRect(0, 0, 20, 10));
  EXPECT_EQ(ImagerTarget(QSize(20, 10), area, TImagerDrawStyle::dsCenter), QRect(40, 20, 20, 10));
  EXPECT_EQ(ImagerTarget(QSize(20, 10), area, TImagerDrawStyle::dsStretch), area);
  EXPECT_EQ(ImagerTarget(QSize(20, 20), area, TImagerDrawStyle::dsProportional), QRect(25, 0, 50, 50));
}

}  // namespace
