/*
 * Lays out the bands and labels common to both preliminary reports, and later fills in their
 * shared captions. The Add functions run while a report's constructor builds its layout, in page
 * order: headings, detail bands, then summary and footer. They leave the data captions blank;
 * those are set at print time by looking components up by the names given here, so a name changed
 * here must also change in the reports' lookups. The band indexes they return let the reports
 * attach handlers and further components.
 */
#include "documents/purchases/preliminary_report_parts.h"

#include "core/pascal_format.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "printing/windows/report_library.h"

// The pattern pads to 18 characters, so a short number arrives with leading blanks; with 2
// decimals the pattern is "%18.2N". Only the blanks before the first character go, so the result
// can be right-aligned by the label itself.
std::string CifraPreliminar(Currency value, int decimals) {
  std::string text = Format("%18." + std::to_string(decimals) + "N", {value});
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

LayoutComponent TituloPreliminar(const QString& name, const char* caption, double left, double top, double width) {
  LayoutComponent c = ReportLabel(name, caption, left, top, width, 8, true);
  c.Transparent = false;
  c.Color = QStringLiteral("#C0C0C0");
  c.Font.Color = QStringLiteral("#000080");
  // The setting is read when the component is built, so a layout already constructed keeps its
  // look if the setting changes afterwards.
  if (!Settings().EncabezadoStyle) {
    c.Color = QStringLiteral("#FFFFFF");
    c.Transparent = true;
    c.Font.Color = QStringLiteral("#000000");
    c.Frame = QStringLiteral("B");
  }
  return c;
}

int AddEncabezadosPreliminares(LayoutDocument& layout, const std::vector<TColumnaPreliminar>& columnas,
                               double title_height, double columns_top) {
  constexpr double kMm10 = 96.0 / 25.4 * 10;  // 10 mm in layout units
  layout.Page.Paper = PaperSize::Letter;
  // Letter is 816 units wide at 96 to the inch; two margins of about 37.8 leave about 740, enough
  // for the 720 units that the titles and lines span.
  layout.Page.LeftMargin = layout.Page.TopMargin = layout.Page.RightMargin = layout.Page.BottomMargin = kMm10;
  layout.Font.Name = QStringLiteral("Arial");
  layout.Font.Size = 8;
  const int title = layout.AddBand(LayoutBand{"BandaTitulo", BandType::Title, 0, title_height, false, {}, {}});
  AddCompanyHeading(layout, title, 480);
  layout.AddComponent(title, ReportLabel("FechaTitulo", {}, 560, 0, 160));
  layout.AddComponent(title, ReportSysData("HoraTitulo", "Hora : ", SysDataKind::Time, 560, 14, 160));
  layout.AddComponent(title, ReportSysData("PagTitulo", "Pág : ", SysDataKind::PageNumber, 560, 28, 160));
  layout.AddComponent(title, ReportLabel("TitReporte", {}, 0, 84, 720, 11, true));
  // The same columns are created twice, in this band and in the page header. The prefixes keep the
  // names apart for lookups by name: "Col0" becomes TCol0 here and HCol0 there.
  for (const TColumnaPreliminar& c : columnas)
    layout.AddComponent(title, TituloPreliminar(QStringLiteral("T") + c.Nombre, c.Texto, c.Left, columns_top, c.Width));
  const int header = layout.AddBand(LayoutBand{"BandaEncabezado", BandType::PageHeader, 0, 44, false, {}, {}});
  layout.AddComponent(header, ReportLabel("SubTitReporte", {}, 0, 0, 480, 9, true));
  layout.AddComponent(header, ReportLabel("FechaPagina", {}, 560, 0, 160));
  layout.AddComponent(header, ReportSysData("PagPagina", "Pág : ", SysDataKind::PageNumber, 560, 12, 160));
  for (const TColumnaPreliminar& c : columnas)
    layout.AddComponent(header, TituloPreliminar(QStringLiteral("H") + c.Nombre, c.Texto, c.Left, 26, c.Width));
  return title;
}

std::pair<int, int> AddBandasDetalle(LayoutDocument& layout, const std::vector<TColumnaPreliminar>& grupo,
                                     std::size_t grupo_derecha, const std::vector<TColumnaPreliminar>& lineas) {
  constexpr double kFila = 16;
  auto band = [&layout](const char* name, BandType type, double height, const char* master = "") {
    return layout.AddBand(LayoutBand{name, type, 0, height, false, master, {}});
  };
  const int subtitulos = band("BandaSubTitulos", BandType::ColumnHeader, kFila + 2);
  const int g = band("BandaProveedores", BandType::SubDetail, kFila);
  // Only Left and Width of a group column are used here, which is why callers pass empty names and
  // texts. The number in EditField follows the column's position, and the reports fill the fields
  // by that number.
  for (std::size_t i = 0; i < grupo.size(); ++i) {
    LayoutComponent f = ReportLabel(QStringLiteral("EditField%1").arg(i), {}, grupo[i].Left, 1, grupo[i].Width, 8, true);
    // With five columns and grupo_derecha 3, fields 0 to 2 keep their default alignment and fields
    // 3 and 4 are set to the right.
    if (i >= grupo_derecha) f.Alignment = TextAlignment::Right;
    layout.AddComponent(g, f);
  }
  // Two rows high (32 units) because titles sit at 0 and fields at 18; the reports shrink it for
  // lines without titles. The master is given by name, so it must match the group band's name
  // above.
  const int l = band("BandaProductos", BandType::SubDetail, 2 * kFila, "BandaProveedores");
  for (std::size_t i = 0; i < lineas.size(); ++i) {
    const TColumnaPreliminar& c = lineas[i];
    layout.AddComponent(subtitulos, TituloPreliminar(QStringLiteral("P") + c.Nombre, c.Texto, c.Left, 0, c.Width));
    layout.AddComponent(l, TituloPreliminar(c.Nombre, c.Texto, c.Left, 0, c.Width));
    LayoutComponent f = ReportLabel(QStringLiteral("SubField%1").arg(i), {}, c.Left, 18, c.Width, 8);
    // Column 0 holds the description and keeps the default alignment; the columns after it hold
    // numbers.
    if (i > 0) f.Alignment = TextAlignment::Right;
    layout.AddComponent(l, f);
  }
  return {g, l};
}

int AddCierrePreliminar(LayoutDocument& layout, double summary_height) {
  const int summary = layout.AddBand(LayoutBand{"BandaTotal", BandType::Summary, 0, summary_height, false, {}, {}});
  LayoutComponent line;
  line.Class = ComponentClass::Shape;
  line.Name = QStringLiteral("LineaTotal");
  line.Shape = ShapeKind::HorizontalLine;
  line.Width = 720;
  line.Height = 2;
  layout.AddComponent(summary, line);
  // Left 520 plus width 200 ends at 720, level with the right end of the line above it.
  LayoutComponent total = ReportLabel("LabTot2", {}, 520, 6, 200, 8, true);
  total.Alignment = TextAlignment::Right;
  layout.AddComponent(summary, total);
  const int footer = layout.AddBand(LayoutBand{"BandaContinua", BandType::PageFooter, 0, 18, false, {}, {}});
  layout.AddComponent(footer, ReportLabel("LabelContinua", "Continua ...", 620, 2, 100));
  return summary;
}

void LlenarEncabezadosPreliminares(LayoutDocument& doc, const std::string& title) {
  const TKelvoSettings& s = Settings();
  // The lookup result is dereferenced at once, so the document must hold every label named below,
  // as one built with AddEncabezadosPreliminares does.
  auto set = [&doc](const char* name, const std::string& text) { doc.FindComponent(name)->Caption = Q(text); };
  FillCompanyHeading(doc);
  set("FechaTitulo", "Fecha : " + s.FechaSistema);
  set("FechaPagina", "Fecha : " + s.FechaSistema);
  set("TitReporte", title);
  set("SubTitReporte", title);
}
