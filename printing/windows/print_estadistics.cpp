/*
 * Builds the statistics report in code and fills it from the public fields. The constructor fixes
 * the bands, positions and component names; Prepare then hangs handlers on a ReportRunner that
 * find those components by name and write their captions as the run reaches them. The names,
 * together with detail_band_, link the two halves, so a name changed in one has to change in the
 * other. Callers fill Caption, PeriodNames and the parallel vectors before calling Prepare, whose
 * handlers read them during the run.
 */
#include "printing/windows/print_estadistics.h"

#include "core/pascal_format.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "printing/windows/report_library.h"
#include "printing/report/report_runner.h"

namespace {

// The six period columns and the current one must fit kWidth: Column(6) is 100 + 6 * 85 = 610 and
// ends at 695, inside 698.
constexpr double kFirstColumn = 100;
constexpr double kColumnWidth = 85;
constexpr double kWidth = 698;  // A4 less the margins

double Column(int c) { return kFirstColumn + c * kColumnWidth; }

// Takes the component by value, so a label built in place can be passed in and comes back
// right-aligned.
LayoutComponent Right(LayoutComponent c) {
  c.Alignment = TextAlignment::Right;
  return c;
}

// The two-row header: "Estadisticas", periods 1-6 and "Mes Actual", then
// periods 7-12. `suffix` tells the page header's copies apart.
void AddHeader(LayoutDocument& layout, int band, double top, const QString& suffix) {
  layout.AddComponent(band, ReportLabel("Estadisticas" + suffix, "Estadisticas", 0, top, kFirstColumn, 8, true));
  // p % 6 picks the column and p / 6 the row: p = 8 goes to column 2, at 100 + 2 * 85 = 270, in
  // the second row, 13 lower.
  for (int p = 0; p < 12; ++p)
    layout.AddComponent(band, Right(ReportLabel(QStringLiteral("Periodo%1%2").arg(p).arg(suffix), {}, Column(p % 6),
                                                 top + (p / 6) * 13, kColumnWidth, 8)));
  layout.AddComponent(band, Right(ReportLabel("MesActual" + suffix, "Mes Actual", Column(6), top, kColumnWidth, 8, true)));
  LayoutComponent rule;
  rule.Class = ComponentClass::Shape;
  rule.Shape = ShapeKind::HorizontalLine;
  rule.Name = "Linea" + suffix;
  // The rule lies below the second row and ends at top + 29, so the title's header at 112 needs
  // 141 of that band's 150, and the copy at 18 needs 47 of 50.
  rule.Top = top + 27;
  rule.Width = kWidth;
  rule.Height = 2;
  layout.AddComponent(band, rule);
}

}  // namespace

TPrintEstadistics::TPrintEstadistics(const TextMeasurer& measurer) : measurer_(measurer) {
  layout_.Page.Paper = PaperSize::A4;
  layout_.LastPageFooter = true;
  layout_.FileName = "Estadisticas";
  // Answers the band's index, which the AddComponent calls need.
  auto band = [this](const char* name, BandType type, double height) {
    return layout_.AddBand(LayoutBand{name, type, 0, height, false, {}, {}});
  };
  const int title = band("TitleBand1", BandType::Title, 150);
  AddCompanyHeading(layout_, title, 450);
  layout_.AddComponent(title, ReportSysData("LabelFecha", "Fecha : ", SysDataKind::Date, 520, 0, 178));
  layout_.AddComponent(title, ReportSysData("LabelHora", "Hora : ", SysDataKind::Time, 520, 16, 178));
  layout_.AddComponent(title, ReportSysData("LabelPagina", "Pág : ", SysDataKind::PageNumber, 520, 32, 178));
  layout_.AddComponent(title, ReportLabel("Titulo", {}, 0, 84, kWidth, 11, true));
  AddHeader(layout_, title, 112, {});

  const int header = band("PageHeaderBand1", BandType::PageHeader, 50);
  layout_.AddComponent(header, ReportLabel("SubTitulo", {}, 0, 0, kWidth, 9, true));
  AddHeader(layout_, header, 18, "Copia");

  detail_band_ = band("DetailBand1", BandType::SubDetail, 72);
  LayoutComponent kind = ReportLabel("LabelTitulo", {}, 0, 2, kWidth, 9, true);
  kind.Tag = 0;
  layout_.AddComponent(detail_band_, kind);
  for (int t = 0; t < 12; ++t) {
    // The rows start at 18 and 32 and share the header's columns, so Valor8 stands under Periodo8.
    LayoutComponent value = Right(ReportLabel(QStringLiteral("Valor%1").arg(t), {}, Column(t % 6), 18 + (t / 6) * 14, kColumnWidth, 8));
    value.Tag = t;
    layout_.AddComponent(detail_band_, value);
  }
  LayoutComponent current = Right(ReportLabel("Valor12", {}, Column(6), 18, kColumnWidth, 8));
  current.Tag = 12;
  layout_.AddComponent(detail_band_, current);
  LayoutComponent total_title = ReportLabel("LabelTotal", {}, kFirstColumn, 50, 4 * kColumnWidth, 8, true);
  total_title.Tag = 1;
  layout_.AddComponent(detail_band_, total_title);
  // Covers columns 4 and 5, from 440 to 610; its label ends exactly at 440.
  LayoutComponent total = Right(ReportLabel("Valor13", {}, Column(4), 50, 2 * kColumnWidth, 8, true));
  total.Tag = 13;
  layout_.AddComponent(detail_band_, total);

  const int footer = band("PageFooterBand1", BandType::PageFooter, 20);
  layout_.AddComponent(footer, ReportSysData("PieFecha", "Fecha : ", SysDataKind::Date, 0, 4, 300));
  layout_.AddComponent(footer, Right(ReportSysData("PiePagina", "Pág : ", SysDataKind::PageNumber, 498, 4, 200)));
}

PreparedPages TPrintEstadistics::Prepare() {
  AlinearTitulos(ImageInit, layout_);
  ReportRunner runner(layout_, measurer_);
  LayoutDocument& doc = runner.Document();
  std::size_t ind = 0;
  double total_estad = 0;
  // The name must be one the constructor added, because the result of the lookup is dereferenced
  // at once.
  auto set = [&doc](const QString& name, const std::string& text) { doc.FindComponent(name)->Caption = Q(text); };
  runner.BeforePrint = [this, &doc, &set, &ind](ReportRunner&) {
    ind = 0;
    FillCompanyHeading(doc);
    for (int p = 0; p < 12; ++p) {
      set(QStringLiteral("Periodo%1").arg(p), PeriodNames[static_cast<std::size_t>(p)]);
      set(QStringLiteral("Periodo%1Copia").arg(p), PeriodNames[static_cast<std::size_t>(p)]);
    }
  };
  runner.OnStartPage = [this, &set](ReportRunner&) {
    set("Titulo", Caption);
    set("SubTitulo", Caption);
  };
  // ind counts the kinds already started. The band's handler below advances it, so with three
  // titles the fourth question answers false and the detail ends.
  runner.SetNeedData(detail_band_, [this, &ind](bool& more) { more = ind < DataTitulos.size(); });
  runner.SetBandBeforePrint(detail_band_, [this, &set, &ind, &total_estad](LayoutBand&, bool&) {
    const std::size_t k = ind++;
    const TKelvoSettings& s = Settings();
    // The vectors may be shorter than DataTitulos: without a flag the configured decimals apply,
    // and without data the thirteen values print as zeros.
    const bool no_decimals = k < DeciTitulos.size() && DeciTitulos[k];
    // With DecimalAllowCtd at 2 this becomes "%18.2N"; the total follows DecimalAllowMto instead,
    // and a kind without decimals uses 0 for both.
    const std::string values = "%18." + std::to_string(no_decimals ? 0 : s.DecimalAllowCtd) + "N";
    const std::string totals = "%18." + std::to_string(no_decimals ? 0 : s.DecimalAllowMto) + "N";
    set("LabelTitulo", DataTitulos[k]);
    set("LabelTotal", "Total Enero-Diciembre " + DataTitulos[k]);
    const std::array<double, 13> data = k < DataPrint.size() ? DataPrint[k] : std::array<double, 13>{};
    // Restarted for each band, or a kind's total would include the kinds before it.
    total_estad = 0;
    for (int t = 0; t < 13; ++t) {
      set(QStringLiteral("Valor%1").arg(t), Format(values, {data[static_cast<std::size_t>(t)]}));
      if (t < 12) total_estad += data[static_cast<std::size_t>(t)];
    }
    set("Valor13", Format(totals, {total_estad}));
  });
  return runner.Run(ReportRunner::Mode::Print);
}
