// TImagerOptions: how a picture control draws its picture (the picture
// editor's settings), and ApplyImagerOptions, which makes the drawn picture
// from the stored one. Display only: the stored bytes never change.
//
// ApplyImagerOptions works on a copy in ARGB32 and applies the options in
// this fixed order, each one skipped at its neutral value:
//  1. Lightness L (-100..100): every colour channel c becomes
//     c + L * 255 / 100 (integer division), clamped to 0..255.
//  2. Contrast K (-255..255): c becomes
//     (c - 128) * 259 * (K + 255) / (255 * (259 - K)) + 128, clamped.
//  3. Color (a filter colour; invalid = none): c becomes c * filter / 255,
//     channel by channel.
//  4. Saturation S (-1 = off, 0..1000 percent): with the pixel's grey
//     g = (299 r + 587 g + 114 b) / 1000, c becomes g + (c - g) * S / 100,
//     clamped.
//  5. GrayScale: every channel becomes that grey.
//  6. Inverted: c becomes 255 - c (alpha kept).
//  7. GaussianBlur n (0..5): n passes of the 3 x 3 kernel 1 2 1 / 2 4 2 /
//     1 2 1 over 16; outside pixels repeat the edge.
//  8. Sharpen n (0..10): c becomes c + n * (c - blurred c) / 2, clamped,
//     with one pass of that kernel as the blurred value.
//  9. Embossed: c becomes 128 + c(x + 1, y + 1) - c(x - 1, y - 1), clamped
//     (edges repeated).
// 10. Sponge n (0..10): each pixel takes the pixel at an offset of up to n
//     in each direction, chosen by a fixed hash of its position (the same
//     picture always gives the same result), clamped to the picture.
// 11. HorizontallyFlipped, VerticallyFlipped: mirrored.
// 12. Wave (WaveRatio R 0..100, WaveXDiv, WaveYDiv 0..100, WaveWrap): the
//     pixel (x, y) takes the source (x + round(R sin(2 pi XDiv y / h)),
//     y + round(R sin(2 pi YDiv x / w))); outside the picture it wraps
//     around when WaveWrap, else it is transparent. R 0 is off.
// 13. Rotation (RotationAngle 0..350 degrees, clockwise on screen, around
//     RotationCenterX/Y, -1 = the middle): the picture keeps its size; the
//     pixel whose centre is p takes the source pixel under the centre p
//     rotated back; uncovered pixels are transparent. Multiples of 90
//     degrees are exact.
//
// DrawStyle is applied when drawing (DrawImagerPicture), not here.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

class QPainter;

enum class TImagerDrawStyle { dsNormal, dsCenter, dsStretch, dsTile, dsProportional };

struct TImagerOptions {
  int Lightness = 0;
  int Contrast = 0;
  QColor Color;  // invalid: no filter
  int Saturation = -1;
  int Sharpen = 0;
  int GaussianBlur = 0;
  int Sponge = 0;
  TImagerDrawStyle DrawStyle = TImagerDrawStyle::dsNormal;
  bool Embossed = false;
  bool GrayScale = false;
  bool HorizontallyFlipped = false;
  bool Inverted = false;
  bool VerticallyFlipped = false;
  int RotationAngle = 0;
  int RotationCenterX = -1;
  int RotationCenterY = -1;
  int WaveRatio = 0;
  int WaveXDiv = 0;
  int WaveYDiv = 0;
  bool WaveWrap = false;

  bool operator==(const TImagerOptions&) const = default;
  // No transform at all (the draw style aside).
  bool Neutral() const;
};

// The picture as the options make it (a null picture stays null).
QImage ApplyImagerOptions(const QImage& picture, const TImagerOptions& options);

// Where `picture` goes in `area` for `style` (dsTile: its first tile).
QRect ImagerTarget(const QSize& picture, const QRect& area, TImagerDrawStyle style);
// Draws an already transformed picture in `area` by the draw style.
void DrawImagerPicture(QPainter& painter, const QImage& picture, const QRect& area, TImagerDrawStyle style);
