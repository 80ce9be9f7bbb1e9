// A measurer that needs no fonts: 6 units per character, lines 15 apart,
// so pages depend on the layout alone.
#pragma once

#include "printing/report/text_measurer.h"

class FakeMeasurer : public TextMeasurer {
 public:
  double TextWidth(const LayoutFont&, const QString& text) const override { return 6.0 * text.size(); }
  double LineHeight(const LayoutFont&) const override { return 15; }
};
