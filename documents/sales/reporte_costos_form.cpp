/*
 * Lays out the price adjustment report once, in the constructor, then fills and prints it in
 * Prepare. The two halves meet through component names: the constructor adds labels with empty
 * captions, and Prepare finds them by name and writes the texts. The caller must therefore fill
 * the public strings and Rows before calling Prepare. During the run a shared row counter links
 * the callbacks: it is reset at the start, tested to see whether another detail band is due, and
 * advanced as each band is filled.
 */
#include "documents/sales/reporte_costos_form.h"

#include <array>
#include <tuple>

#include "core/settings.h"
#include "printing/windows/report_library.h"
#include "printing/report/report_runner.h"
#include "core/qt_text.h"

namespace {

// The seven columns: left edge and width on a 960-unit line.
constexpr std::array<std::pair<double, double>, 7> kCostColumns{{
    {0, 110}, {110, 300}, {410, 85}, {495, 115}, {610, 125}, {735, 115}, {850, 110}}};

}  // namespace

TKelvoReporteViewCostosForm::TKelvoReporteViewCostosForm(const TextMeasurer& measurer) : measurer_(measurer) {
  Titles = {" Código", " Descripción", " Cantidad", " Precio", " Costo Promedio", " Utilidad", " %Utilidad"};
  layout_.Page.Paper = PaperSize::Letter;
  layout_.Page.Landscape = true;
  layout_.FileName = "Costos";
  // Returns the band's index, which AddComponent needs to place a component in it.
  auto band = [this](const char* name, BandType type, double height) {
    return layout_.AddBand(LayoutBand{name, type, 0, height, false, {}, {}});
  };
  // Names the labels prefix plus column number, such as Title0 to Title6 and TitleCopia0 to
  // TitleCopia6. Prepare builds the same names, so a change of prefix must be made in both places.
  auto titles = [this](int into, const QString& prefix, double top) {
    for (std::size_t i = 0; i < kCostColumns.size(); ++i) {
      LayoutComponent c =
          ReportLabel(prefix + QString::number(i), {}, kCostColumns[i].first, top, kCostColumns[i].second, 9, true);
      c.Frame = "B";
      // Columns from the third on hold quantities and amounts, so they align right; code and
      // description stay left.
      if (i >= 2) c.Alignment = TextAlignment::Right;
      layout_.AddComponent(into, c);
    }
  };
  const int header = band("PageHeaderBand1", BandType::PageHeader, 48);
  layout_.AddComponent(header, ReportLabel("QRLabelAjuste", "Ajuste de Precios", 0, 0, 400, 11, true));
  layout_.AddComponent(header, ReportSysData("QRSysPagina", "Pág : ", SysDataKind::PageNumber, 820, 0, 140));
  titles(header, "TitleCopia", 24);

  const int title = band("TitleBand1", BandType::Title, 210);
  AddCompanyHeading(layout_, title, 600);
  layout_.AddComponent(title, ReportLabel("QRLabelFecha", "Fecha :", 760, 0, 60));
  layout_.AddComponent(title, ReportLabel("LabelFecha", {}, 820, 0, 140));
  layout_.AddComponent(title, ReportSysData("QRSysHora", "Hora : ", SysDataKind::Time, 760, 18, 200));
  layout_.AddComponent(title, ReportSysData("QRSysPag", "Pág : ", SysDataKind::PageNumber, 760, 36, 200));
  layout_.AddComponent(title, ReportLabel("QRLabelTitulo", "Ajuste de Precios", 0, 84, 400, 12, true));
  layout_.AddComponent(title, ReportLabel("Label_Tipo", {}, 0, 108, 480));
  layout_.AddComponent(title, ReportLabel("Label_TipoCosto", {}, 0, 126, 480));
  layout_.AddComponent(title, ReportLabel("Label_Iva", {}, 0, 144, 480));
  layout_.AddComponent(title, ReportLabel("Label_Moneda", {}, 500, 126, 300));
  layout_.AddComponent(title, ReportLabel("Label_Factor", {}, 500, 144, 300));
  titles(title, "Title", 186);

  // The index is kept in a member because Prepare attaches the row callbacks to this band.
  detail_band_ = band("DetailBand1", BandType::SubDetail, 18);
  const char* const fields[] = {"EditCode",  "EditDescripcion", "Label_Cantidad", "EditPrecio",
                                "EditCosto", "EditUtilidad",    "EditPorcen"};
  // The names in `fields` follow the order of kCostColumns; swapping two would print a value under
  // another column's title.
  for (std::size_t i = 0; i < kCostColumns.size(); ++i) {
    // The inset keeps neighbouring columns apart: the third starts at 410 and is 85 wide, so its
    // field runs from 412 to 491, and the next column begins at 495.
    LayoutComponent c = ReportLabel(fields[i], {}, kCostColumns[i].first + 2, 0, kCostColumns[i].second - 6);
    if (i >= 2) c.Alignment = TextAlignment::Right;
    layout_.AddComponent(detail_band_, c);
  }

  const int summary = band("SummaryBand1", BandType::Summary, 130);
  LayoutComponent rule;
  rule.Class = ComponentClass::Shape;
  rule.Shape = ShapeKind::HorizontalLine;
  rule.Name = "QRShapeTotales";
  // Spans the whole line, as the last column ends at 850 + 110 = 960.
  rule.Width = 960;
  rule.Height = 4;
  layout_.AddComponent(summary, rule);
  // Caption, value and (for the utilities) the margin, one line each.
  const std::tuple<const char*, const char*, const char*, const char*> lines[] = {
      {"QRLabelItems", "Total Items :", "LTotal_Items", nullptr},
      {"LTotal_Bruto", "Total Bruto :", "LMTotal_Bruto", nullptr},
      {"QRLabelCostoP", "Costo Promedio", "LMCosto_Promedio", nullptr},
      {"QRLabelUtilidadP", "Utilidad :", "LMUtilidad", "LPUtilidadPromedio"},
      {"QRLabelCostoA", "Costo Actual :", "LMCosto_Actual", nullptr},
      {"QRLabelUtilidadA", "Utilidad :", "LMUtilidad_Actual", "LPUtilidad_Actual"}};
  double top = 8;
  for (const auto& [caption_name, caption, value, margin] : lines) {
    layout_.AddComponent(summary, ReportLabel(caption_name, caption, 495, top, 160, 9, true));
    LayoutComponent amount = ReportLabel(value, {}, 655, top, 150);
    amount.Alignment = TextAlignment::Right;
    layout_.AddComponent(summary, amount);
    // Lines without a margin get no component for it, so Prepare may set only the two margin names
    // listed above.
    if (margin != nullptr) {
      LayoutComponent percent = ReportLabel(margin, {}, 830, top, 130);
      percent.Alignment = TextAlignment::Right;
      layout_.AddComponent(summary, percent);
    }
    top += 19;
  }

  const int footer = band("PageFooterBand1", BandType::PageFooter, 12);
  // Copies the summary's rule with its size and shape; the new name keeps the two apart when
  // looked up.
  LayoutComponent foot = rule;
  foot.Name = "QRShapePie";
  layout_.AddComponent(footer, foot);
}

PreparedPages TKelvoReporteViewCostosForm::Prepare() {
  // Works on layout_ itself, so it must run before the runner is built from it. The flag is a
  // member and so lasts across repeated calls.
  AlinearTitulos(logo_done_, layout_);
  ReportRunner runner(layout_, measurer_);
  LayoutDocument& doc = runner.Document();
  // The callbacks capture this local and `set` by reference, which holds because Run finishes
  // before the function returns.
  std::size_t next = 0;
  // The component found is used at once, so every name passed here must be one the constructor
  // added.
  auto set = [&doc](const QString& name, const std::string& text) { doc.FindComponent(name)->Caption = Q(text); };
  runner.BeforePrint = [this, &doc, &set, &next](ReportRunner&) {
    const TKelvoSettings& s = Settings();
    // Starts each run at the first row; without it a second pass would find the rows already used
    // up.
    next = 0;
    FillCompanyHeading(doc);
    set("LabelFecha", s.FechaSistema);
    set("Label_Tipo", Label_Tipo);
    set("Label_TipoCosto", Label_TipoCosto);
    set("Label_Iva", Label_Iva);
    set("Label_Moneda", Label_Moneda);
    set("Label_Factor", Label_Factor);
    // The page header's copies take the title band's texts.
    for (std::size_t i = 0; i < kCostColumns.size() && i < Titles.size(); ++i) {
      set("Title" + QString::number(i), Titles[i]);
      set("TitleCopia" + QString::number(i), Titles[i]);
    }
    set("LTotal_Items", LTotal_Items);
    // An empty text keeps the caption "Total Bruto :" given in the constructor.
    if (!LTotal_Bruto.empty()) set("LTotal_Bruto", LTotal_Bruto);
    set("LMTotal_Bruto", LMTotal_Bruto);
    set("LMCosto_Promedio", LMCosto_Promedio);
    set("LMUtilidad", LMUtilidad);
    set("LPUtilidadPromedio", LPUtilidadPromedio);
    set("LMCosto_Actual", LMCosto_Actual);
    set("LMUtilidad_Actual", LMUtilidad_Actual);
    set("LPUtilidad_Actual", LPUtilidad_Actual);
  };
  // Decides whether another detail band follows. With two rows it answers true at 0 and 1 and
  // false at 2; with no rows no detail is printed.
  runner.SetNeedData(detail_band_, [this, &next](bool& more) { more = next < Rows.size(); });
  runner.SetBandBeforePrint(detail_band_, [this, &set, &next](LayoutBand&, bool&) {
    // The index is valid because the band prints only after the test above said there is a row.
    // The counter moves here alone, once per band, so testing again skips nothing.
    const TReporteCostosFila& row = Rows[next++];
    set("EditCode", row.Code);
    set("EditDescripcion", row.Descripcion);
    set("Label_Cantidad", row.Cantidad);
    set("EditPrecio", row.Precio);
    set("EditCosto", row.Costo);
    set("EditUtilidad", row.Utilidad);
    set("EditPorcen", row.Porcentaje);
  });
  return runner.Run(ReportRunner::Mode::Print);
}
