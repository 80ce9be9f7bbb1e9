// How the band runner learns the size of text: widths and line heights in
// layout units (1/96 inch), independent of the device the pages end on.
#pragma once

#include <utility>
#include <vector>

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <QStringList>

#include "printing/report/layout_document.h"

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // Advance width of `text` set in `font`, in layout units.
  virtual double TextWidth(const LayoutFont& font, const QString& text) const = 0;
  // Distance from one line's top to the next line's top, in layout units.
  virtual double LineHeight(const LayoutFont& font) const = 0;
};

// The font a layout font becomes on the 1/1200-inch reference space that
// measuring and painting share: its pixel size is the point size at 1200
// dpi, rounded to whole pixels as Qt does, and hinting is off, so advances
// are the same on every device.
QFont ReferenceFont(const LayoutFont& font);
// Layout units per reference pixel.
inline constexpr double kUnitsPerReferencePixel = 96.0 / 1200.0;

// The measurer of real fonts: advances of ReferenceFont, in layout units.
// Fonts are chosen by fontconfig (see UseKelvoFonts), so the same family
// names give the same widths on every machine with the same font files.
// REQUIRES a QGuiApplication.
class FontTextMeasurer : public TextMeasurer {
 public:
  double TextWidth(const LayoutFont& font, const QString& text) const override;
  double LineHeight(const LayoutFont& font) const override;
  // The family fontconfig and Qt actually use for `font`.
  static QString ResolvedFamily(const LayoutFont& font);

 private:
  // The metrics of the fonts measured so far: a layout uses a handful, and
  // building a font and its metrics costs more than measuring a text. Each
  // keeps the widths it measured: a report's dates, kinds and names come
  // back page after page, and shaping a text costs more than finding it.
  struct TFontEntry {
    LayoutFont Font;
    QFontMetricsF Metrics;
    QHash<QString, double> Widths;
  };
  TFontEntry& Entry(const LayoutFont& font) const;
  mutable std::vector<TFontEntry> fonts_;
};

// The lines `text` takes in a box `width` wide: split at line breaks and,
// with `word_wrap`, at blanks so that no line passes `width` (a word longer
// than the box is broken between characters). Used by the runner and by
// `layouttool`, so both lay out the same lines.
QStringList WrapText(const TextMeasurer& measurer, const LayoutFont& font, const QString& text, double width,
                     bool word_wrap);
