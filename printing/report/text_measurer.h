// How the band runner learns the size of text: widths and line heights in
// layout units (1/96 inch), independent of the device the pages end on.
#pragma once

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

// The lines `text` takes in a box `width` wide: split at line breaks and,
// with `word_wrap`, at blanks so that no line passes `width` (a word longer
// than the box is broken between characters). Used by the runner and by
// `layouttool`, so both lay out the same lines.
QStringList WrapText(const TextMeasurer& measurer, const LayoutFont& font, const QString& text, double width,
                     bool word_wrap);
