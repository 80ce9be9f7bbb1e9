// Stored layouts (".SPR", JSON) are files users copy between companies and
// edit by hand: any bytes must load as a layout or raise ELayoutError, never
// crash; a loaded layout must write and read back equal, and one pass of the
// band runner over it (three detail rows, each sub-detail once) must end in
// pages or an EReportError, within the caps.
#include <QByteArray>
#include <QString>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "printing/report/layout_document.h"
#include "printing/report/report_runner.h"
#include "printing/report/text_measurer.h"

namespace {

// Measures as the real fonts scale: a pixel size of at least 1.
class ScaledMeasurer : public TextMeasurer {
 public:
  double TextWidth(const LayoutFont& font, const QString& text) const override {
    return Pixels(font) * 0.5 * kUnitsPerReferencePixel * text.size();
  }
  double LineHeight(const LayoutFont& font) const override { return Pixels(font) * 1.15 * kUnitsPerReferencePixel; }

 private:
  static double Pixels(const LayoutFont& font) { return std::max(1.0, std::round(font.Size * 1200.0 / 72.0)); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray json(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  LayoutDocument document;
  try {
    document = LayoutDocument::FromJson(json, QStringLiteral("FUZZ\\Fuzz.SPR"));
  } catch (const ELayoutError&) {
    return 0;
  }
  // A sheet size given with a named paper is not used, nor written.
  if (document.Page.Paper != PaperSize::Custom) document.Page.Width = document.Page.Height = 0;
  const QByteArray written = document.ToJson();
  try {
    const LayoutDocument reread = LayoutDocument::FromJson(written, document.FileName);
    if (!(reread == document)) {
      std::fprintf(stderr, "written:\n%s\nread back and written:\n%s\n", written.constData(),
                   reread.ToJson().constData());
      std::abort();
    }
  } catch (const ELayoutError& error) {
    std::fprintf(stderr, "%s: %s\n%s\n", qPrintable(error.Path()), qPrintable(error.Reason()), written.constData());
    std::abort();  // what was written must read back
  }
  static const ScaledMeasurer measurer;
  ReportRunner runner(document, measurer);
  runner.SetPageCap(50);
  runner.SetRepetitionCap(500);
  // The detail band has rows to give; sub-detail bands print once each time,
  // as those without a data source do.
  for (std::size_t i = 0; i < document.Bands.size(); ++i) {
    if (document.Bands[i].Type != BandType::Detail) continue;
    runner.SetNeedData(static_cast<int>(i), [count = 0](bool& more) mutable { more = count++ < 3; });
  }
  try {
    runner.Run(ReportRunner::Mode::Preview);
  } catch (const EReportError&) {
    // A cap passed: reported to the user, the layout is at fault.
  }
  return 0;
}
