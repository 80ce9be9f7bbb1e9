/*
 * Lays out the reconversion summary in the constructor, leaving empty the captions that depend on
 * the run, and fills them while the report is prepared. Prepare hands the layout to a runner whose
 * callbacks set the date and headings, tell whether a row remains and write that row's figures.
 * The rows, the factor and the symbol are read only there, so they must be in place before Prepare
 * or Print is called. Print sends the prepared pages to the default printer.
 */
#include "closing/reconversion_report.h"

#include "core/qt_text.h"
#include "core/settings.h"
#include "printing/windows/report_library.h"
#include "printing/report/printer_catalogue.h"
#include "printing/report/report_runner.h"

namespace {

// Description, before, after, difference on the 740-unit line between the
// 10 mm margins.
constexpr double kColumns[4][2] = {{0, 250}, {250, 160}, {410, 160}, {570, 170}};
// Letter is 816 units wide (8.5 x 96), so two of these margins leave 740.4, which the columns fill
// up to 570 + 170 = 740.
constexpr double kMargin = 37.8;  // 10 mm in 1/96 inch
constexpr const char* kTitulo = "Resumen de Reconversión Monetaria";

}  // namespace

TqzReconversionReporteForm::TqzReconversionReporteForm(const TextMeasurer& measurer) : measurer_(measurer) {
  layout_.Page.Paper = PaperSize::Letter;
  layout_.Page.Landscape = false;
  layout_.Page.LeftMargin = layout_.Page.RightMargin = layout_.Page.TopMargin = layout_.Page.BottomMargin = kMargin;
  layout_.FileName = "ResumenReconversion";
  auto band = [this](const char* name, BandType type, double height) {
    return layout_.AddBand(LayoutBand{name, type, 0, height, false, {}, {}});
  };
  const int title = band("TitleBand1", BandType::Title, 150);
  AddCompanyHeading(layout_, title, 500);
  layout_.AddComponent(title, ReportLabel("QRLabelFecha", "Fecha :", 560, 0, 60));
  layout_.AddComponent(title, ReportLabel("LabelFecha", {}, 620, 0, 120));
  layout_.AddComponent(title, ReportSysData("QRSysHora", "Hora : ", SysDataKind::Time, 560, 18, 180));
  layout_.AddComponent(title, ReportSysData("QRSysPag", "Pág : ", SysDataKind::PageNumber, 560, 36, 180));
  layout_.AddComponent(title, ReportLabel("QRLabelTitulo", QString::fromUtf8(kTitulo), 0, 90, 500, 12, true));
  for (int i = 0; i < 4; ++i) {
    // The caption stays empty here because two of the headings carry Simbolo, which the caller
    // sets after construction.
    LayoutComponent c = ReportLabel("Title" + QString::number(i), {}, kColumns[i][0], 126, kColumns[i][1], 9, true);
    c.Frame = "B";
    layout_.AddComponent(title, c);
  }

  detail_band_ = band("StringBand1", BandType::SubDetail, 22);
  const char* const fields[] = {"EditDescripcion", "EditAntes", "EditDespues", "EditDiferencia"};
  for (int i = 0; i < 4; ++i) {
    // The text starts 2 units inside its column and ends 4 short of the next: the second runs from
    // 252 to 406, and the third column begins at 410.
    LayoutComponent c = ReportLabel(fields[i], {}, kColumns[i][0] + 2, 4, kColumns[i][1] - 6);
    if (i > 0) c.Alignment = TextAlignment::Right;
    layout_.AddComponent(detail_band_, c);
  }

  const int summary = band("SummaryBand1", BandType::Summary, 20);
  LayoutComponent rule;
  rule.Class = ComponentClass::Shape;
  rule.Name = "QRShapeLinea";
  rule.Shape = ShapeKind::HorizontalLine;
  rule.Left = 0;
  rule.Top = 4;
  rule.Width = 740;
  rule.Height = 2;
  layout_.AddComponent(summary, rule);
}

PreparedPages TqzReconversionReporteForm::Prepare() {
  AlinearTitulos(logo_done_, layout_);
  ReportRunner runner(layout_, measurer_);
  LayoutDocument& doc = runner.Document();
  auto set = [&doc](const QString& name, const std::string& text) { doc.FindComponent(name)->Caption = Q(text); };
  size_t next = 0;
  bool has_row = false;
  runner.BeforePrint = [&](ReportRunner&) {
    const TKelvoSettings& s = Settings();
    next = 0;
    has_row = false;
    FillCompanyHeading(doc);
    set("LabelFecha", s.FechaSistema);
    const std::string titles[] = {" Descripción", " Monto Bs.", " Monto " + Simbolo, " Diferencia " + Simbolo};
    for (int i = 0; i < 4; ++i) set("Title" + QString::number(i), titles[i]);
  };
  // Only looks at the cursor; the band's own callback moves it. With two rows it answers true at 0
  // and 1 and false at 2, and has_row then keeps the band from printing without a row.
  runner.SetNeedData(detail_band_, [&](bool& more) {
    has_row = next < rows_.size();
    more = has_row;
  });
  runner.SetBandBeforePrint(detail_band_, [&](LayoutBand&, bool& print) {
    print = has_row;
    if (!print) return;
    const TResumenFila& row = rows_[next++];
    const std::vector<std::string> figures = TReconversionSummary::Figuras(row, Factor);
    set("EditDescripcion", row.Descripcion);
    set("EditAntes", figures[0]);
    set("EditDespues", figures[1]);
    set("EditDiferencia", figures[2]);
  });
  return runner.Run(ReportRunner::Mode::Print);
}

QString TqzReconversionReporteForm::Print() {
  const TPrinterCatalogue& catalogue = TPrinterCatalogue::Shared();
  return catalogue.PrintPages(Prepare(), catalogue.DefaultPrinter(), QString::fromUtf8(kTitulo));
}
