/*
 * Lays out a landscape Letter list of imported rows and returns it as prepared pages. The
 * constructor builds the bands and, for each column, a title, a page heading and a detail field
 * named by column index. Prepare finds them by those names, shows or hides columns, shares out the
 * widths and runs the report over Items. Items holds pointers, so the rows must outlive each
 * Prepare; NameCodigo and RFilterLote have to be set before it.
 */
#include "documents/worksheets/report_excel_form.h"

#include <filesystem>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "printing/windows/report_library.h"
#include "printing/report/report_runner.h"
#include "printing/report/text_measurer.h"
#include "printing/report_margins.h"

namespace {

constexpr int kColumns = 3 + kImportPriceLevels;  // code, description, lot, prices
// Letter is 11 inches wide in landscape: 11 * 96 less two margins of 37.8 leaves 980.4.
constexpr double kLine = 980;                     // between the margins of landscape Letter
constexpr double kInch = 96;
// Each column's share of the room the hidden ones leave.
constexpr int kShare[kColumns] = {10, 20, 10, 10, 10, 10, 10, 10, 10};
// One value per column, in the order given at kColumns; a further price level needs an entry in
// both tables, or its width and share are zero.
constexpr double kWidth[kColumns] = {110, 260, 90, 95, 95, 95, 95, 95, 95};

}  // namespace

TKelvoReportExcelForm::TKelvoReportExcelForm(const TextMeasurer& measurer) : measurer_(measurer) {
  layout_.Page.Paper = PaperSize::Letter;
  layout_.Page.Landscape = true;
  layout_.Page.LeftMargin = layout_.Page.RightMargin = layout_.Page.TopMargin = layout_.Page.BottomMargin = 37.8;
  layout_.FileName = "ImportarExcel";
  auto band = [this](const char* name, BandType type, double height) {
    return layout_.AddBand(LayoutBand{name, type, 0, height, false, {}, {}});
  };
  const int title = band("TitleBand1", BandType::Title, 120);
  AddCompanyHeading(layout_, title, 700);
  layout_.AddComponent(title, ReportSysData("QRSysPag", "Pág : ", SysDataKind::PageNumber, 760, 0, 220));
  const int header = band("PageHeaderBand1", BandType::PageHeader, 24);
  detail_band_ = band("BandaDetalles", BandType::SubDetail, 18);
  for (int i = 0; i < kColumns; ++i) {
    LayoutComponent t = ReportLabel(QStringLiteral("SubTitle%1").arg(i), {}, 0, 96, kWidth[i], 9, true);
    LayoutComponent h = ReportLabel(QStringLiteral("Title%1").arg(i), {}, 0, 4, kWidth[i], 9, true);
    LayoutComponent d = ReportLabel(QStringLiteral("EditField%1").arg(i), {}, 0, 2, kWidth[i], 8, false);
    if (i >= 3) t.Alignment = h.Alignment = d.Alignment = TextAlignment::Right;
    layout_.AddComponent(title, t);
    layout_.AddComponent(header, h);
    layout_.AddComponent(detail_band_, d);
  }
  const int summary = band("SummaryBand1", BandType::Summary, 26);
  layout_.AddComponent(summary, ReportLabel("QRLabelTotal", "Total Registros :", 760, 6, 120, 9, true));
  layout_.AddComponent(summary, ReportLabel("LabelTotal", {}, 880, 6, 100, 9, true));
}

PreparedPages TKelvoReportExcelForm::Prepare() {
  const TKelvoSettings& s = Settings();
  // The launchers' page set-up, only when their file is there.
  const std::string folder = ReportMetricsFolder();
  // Without either file the margins set in the constructor stay. Margins read from the file are
  // multiplied by 96, so 0.5 becomes 48 units.
  if (std::filesystem::exists(folder + ReportMarginsFileName(1)) || std::filesystem::exists(folder + ReportMarginsFileName(0))) {
    const TReportMargins m = ReadReportMargins(folder, 1);
    layout_.Page.TopMargin = m.TopMargin * kInch;
    layout_.Page.LeftMargin = m.LeftMargin * kInch;
    layout_.Page.RightMargin = m.RightMargin * kInch;
    layout_.Page.BottomMargin = m.BottomMargin * kInch;
    for (int i = 0; i < kColumns; ++i) {
      LayoutComponent& d = *layout_.FindComponent(QStringLiteral("EditField%1").arg(i));
      d.Font.Size = m.FontSize;
      d.Font.Name = Q(m.FontName);
    }
  }
  AlinearTitulos(logo_done_, layout_);
  // Hidden columns give their room to the shown ones by their shares.
  bool shown[kColumns];
  double spare = 0;
  int shares = 0;
  for (int i = 0; i < kColumns; ++i) {
    // Code and description are fixed, the lot follows RFilterLote, and a price level shows when it
    // has a name in the settings.
    shown[i] = i < 2 || (i == 2 ? RFilterLote : !s.PreciosInv[size_t(i - 3)].empty());
    if (shown[i])
      shares += kShare[i];
    else
      spare += kWidth[i] + 3;
  }
  double left = 0;
  QString titles[kColumns] = {NameCodigo, QStringLiteral("Descripción"), QStringLiteral("Lote")};
  for (int i = 3; i < kColumns; ++i) titles[i] = QStringLiteral(" ") + Q(s.PreciosInv[size_t(i - 3)]);
  for (int i = 0; i < kColumns; ++i) {
    // With just the lot hidden, spare is 90 + 3 = 93 and the shown shares add up to 90: the code
    // gets int(93 * 10 / 90) = 10 more and is 120 wide, the description gets 20 more and is 280.
    const double width = shown[i] ? kWidth[i] + (shares > 0 ? int(spare * kShare[i] / shares) : 0) : 1;
    for (const char* prefix : {"SubTitle", "Title", "EditField"}) {
      LayoutComponent& c = *layout_.FindComponent(prefix + QString::number(i));
      c.Visible = shown[i];
      c.Left = std::min(left, kLine - 1);
      c.Width = width;
      // The EditField captions are left alone, since each row writes them later.
      if (prefix[0] != 'E') c.Caption = shown[i] ? titles[i] : QString();
    }
    if (shown[i]) left += width + 1;
  }
  ReportRunner runner(layout_, measurer_);
  LayoutDocument& doc = runner.Document();
  auto set = [&doc](const QString& name, const QString& text) { doc.FindComponent(name)->Caption = text; };
  size_t next = 0;
  // Starts the rows and the count over; the 0 stays in the summary when no row follows.
  runner.BeforePrint = [&](ReportRunner&) {
    TotalRegistros = 0;
    next = 0;
    set("Nombre_Empresa", Q(s.Nombre_Empresa));
    set("Direccion01", Q(s.Direccion01));
    set("Direccion02", Q(s.Direccion02));
    set("Telefonos", Q(s.Telefonos));
    set("LabelTotal", QStringLiteral("0"));
  };
  // Asks only whether rows remain; the band's own handler below is what moves next forward.
  runner.SetNeedData(detail_band_, [&](bool& more) { more = next < Items.size(); });
  runner.SetBandBeforePrint(detail_band_, [&](LayoutBand&, bool& print) {
    print = next < Items.size();
    if (!print) return;
    const TImportExcel& row = *Items[next++];
    set("EditField0", row.CodeProd);
    set("EditField1", row.DescProd);
    set("EditField2", row.LoteCode);
    // Prices print with two decimals here, whatever DecimalAllowMto gives the tables on screen.
    for (int i = 0; i < kImportPriceLevels; ++i)
      set(QStringLiteral("EditField%1").arg(i + 3),
          Q(TrimI(Format("%18.2N", {row.Precio[size_t(i)].ToDouble()}), false, '\0')));
    // Updated at each row so that the summary band, printed after the rows, shows the final count.
    ++TotalRegistros;
    set("LabelTotal", QString::number(TotalRegistros));
  });
  return runner.Run(ReportRunner::Mode::Print);
}
