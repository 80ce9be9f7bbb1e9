/*
 * Builds the printed planning list as a layout of bands and fills it from product lines and size
 * cells that it only refers to. The constructor lays out all nine columns in landscape.
 * ActiveColumnas then writes in the caller's titles and closes up the columns of unnamed periods,
 * and Prepare runs the result and returns the pages. The two detail bands work through cursors
 * local to Prepare: a product line decides where its cells start, and the cells band walks on from
 * there. Components are looked up by name, so names built in the constructor must match those used
 * later.
 */
#include "documents/purchases/qz_leer_compras_report_form.h"

#include "core/qt_text.h"
#include "core/settings.h"
#include "documents/purchases/preliminary_report_parts.h"
#include "printing/windows/report_library.h"
#include "printing/report/report_runner.h"

namespace {

constexpr double kMm10 = 96.0 / 25.4 * 10;  // 10 mm in layout units
constexpr double kFila = 15;
constexpr double kColumna = 70;  // a number column; columns stand 2 apart
constexpr double kPaso = kColumna + 2;
// The lefts of the nine columns: code, description, on order, stock,
// quantity, three sales slots and the blank to write on.
constexpr double kLeft[9] = {0, 82, 334, 334 + kPaso, 334 + 2 * kPaso, 334 + 3 * kPaso,
                             334 + 4 * kPaso, 334 + 5 * kPaso, 334 + 6 * kPaso};
constexpr double kWidth[9] = {80, 250, kColumna, kColumna, kColumna, kColumna, kColumna, kColumna, kColumna};
constexpr double kDerecha = 740;   // the date and page labels, landscape
constexpr double kCorrida = 175;   // how far they move in portrait

QString Nombre(const char* prefix, int i) { return QString::fromLatin1(prefix) + QString::number(i); }

}  // namespace

// A value equal to its whole part prints without decimals, any other with DecimalAllowCtd of them:
// 12.00 asks for 0 decimals, 12.50 for the configured number.
std::string ReviewDecimales(Currency x) {
  return CifraPreliminar(x, x.TruncTo(0) != x ? Settings().DecimalAllowCtd : 0);
}

TqzLeerComprasReportForm::TqzLeerComprasReportForm(const TListaNodos& lines, const TListaNodos& cells,
                                                   const TextMeasurer& measurer)
    : lines_(lines), cells_(cells), measurer_(measurer) {
  layout_.FileName = QStringLiteral("Planificacion de compras");
  layout_.Page.Paper = PaperSize::Letter;
  layout_.Page.Landscape = true;
  layout_.Page.LeftMargin = layout_.Page.TopMargin = layout_.Page.RightMargin = layout_.Page.BottomMargin = kMm10;
  layout_.Font.Name = QStringLiteral("Arial");
  layout_.Font.Size = 8;
  auto band = [this](const char* name, BandType type, double height, const char* master = "") {
    return layout_.AddBand(LayoutBand{name, type, 0, height, false, master, {}});
  };
  const char* const design[9] = {" Código",       " Descripción",  " O.Compra",     " Existencia", " Cantidad",
                                 "Historico 01", "Historico 02", "Historico 03", ""};
  // Spans three columns and the two gaps between them: 3 * 70 + 4 = 214, from 550 to 764.
  const double ventas = 3 * kColumna + 4;
  auto line = [](const char* name, double top, double width) {
    LayoutComponent c;
    c.Class = ComponentClass::Shape;
    c.Name = QString::fromLatin1(name);
    c.Shape = ShapeKind::HorizontalLine;
    c.Top = top;
    c.Width = width;
    c.Height = 2;
    return c;
  };
  const int title = band("BandaTitulo1", BandType::Title, 140);
  AddCompanyHeading(layout_, title, 480);
  layout_.AddComponent(title, ReportLabel("LabelFecha", {}, kDerecha, 0, 160));
  layout_.AddComponent(title, ReportSysData("HoraTitulo", "Hora : ", SysDataKind::Time, kDerecha, 14, 160));
  layout_.AddComponent(title, ReportSysData("PagTitulo", "Pág : ", SysDataKind::PageNumber, kDerecha, 28, 160));
  layout_.AddComponent(title, ReportLabel("TitReporte", {}, 0, 84, 720, 11, true));
  layout_.AddComponent(title, TituloPreliminar("QRLabel1", " Ventas en Unidades", kLeft[5], 104, ventas));
  for (int i = 0; i < 8; ++i)
    layout_.AddComponent(title, TituloPreliminar(Nombre("Title", i + 1), design[i], kLeft[i], 122, kWidth[i]));
  const int header = band("BandaEncabezadoPagina1", BandType::PageHeader, 52);
  layout_.AddComponent(header, ReportLabel("SubTitReporte", {}, 0, 0, 480, 9, true));
  layout_.AddComponent(header, ReportSysData("PagPagina", "Pág : ", SysDataKind::PageNumber, kDerecha, 0, 160));
  layout_.AddComponent(header, TituloPreliminar("QRLabel3", " Ventas en Unidades", kLeft[5], 16, ventas));
  for (int i = 0; i < 8; ++i)
    layout_.AddComponent(header, TituloPreliminar(Nombre("SubTitle", i + 1), design[i], kLeft[i], 34, kWidth[i]));
  string_ = band("BandaString", BandType::SubDetail, kFila);
  // Naming BandaString as master ties the cells to the product line just handled, which is why
  // Prepare can restart their cursor from that line.
  tallas_ = band("BandaTallas", BandType::SubDetail, kFila, "BandaString");
  for (int i = 0; i < 9; ++i) {
    for (const auto& [b, prefix] : {std::pair{string_, "EditText"}, std::pair{tallas_, "SubEditText"}}) {
      // In the cells band the code and description start 10 units further right and are 10
      // narrower, so their right edges still line up with the product's: the code runs from 10 to
      // 80 instead of 0 to 80.
      LayoutComponent f = ReportLabel(Nombre(prefix, i), {}, kLeft[i] + (b == tallas_ && i < 2 ? 10 : 0), 1,
                                      kWidth[i] - (b == tallas_ && i < 2 ? 10 : 0), 8);
      if (i >= 2) f.Alignment = TextAlignment::Right;
      if (i == 8) f.Caption = QStringLiteral("_________");
      layout_.AddComponent(b, f);
    }
  }
  const double ancho = kLeft[8] + kWidth[8];
  const int summary = band("BandaSumario1", BandType::Summary, 22);
  layout_.AddComponent(summary, line("ShapeSumario", 0, ancho));
  layout_.AddComponent(summary, ReportLabel("QRLabel10", {}, 0, 5, 300, 8, true));
  const int footer = band("BandaPiePagina1", BandType::PageFooter, 22);
  layout_.AddComponent(footer, line("ShapePie", 0, ancho));
  layout_.AddComponent(footer, ReportLabel("QRLabel11", {}, 0, 5, 300, 8, true));
}

// Call it once, before Prepare: it moves and narrows components from where they stand, so a second
// call with an empty slot would shift them again. Title names count from 1 and field names from 0,
// so period slot 2 is Titulos[6], Title7 and EditText6.
void TqzLeerComprasReportForm::ActiveColumnas() {
  LayoutDocument& d = layout_;
  auto at = [&d](const QString& name) -> LayoutComponent& { return *d.FindComponent(name); };
  auto quitar = [&at](std::initializer_list<QString> names) {
    for (const QString& n : names) at(n).Visible = false;
  };
  for (int i : {0, 1, 4, 5, 6, 7}) at(Nombre("Title", i + 1)).Caption = Q(Titulos[static_cast<std::size_t>(i)]);
  // A title of blanks alone counts as empty, so its column goes as well. Slot 1 is Titulos[5], the
  // first sales column.
  auto vacio = [this](int slot) { return QString::fromStdString(Titulos[static_cast<std::size_t>(4 + slot)]).trimmed().isEmpty(); };
  const bool solo_actual = vacio(2) && vacio(3);
  if (solo_actual) {
    for (const char* n : {"QRLabel1", "QRLabel3"}) {
      at(n).Caption = QStringLiteral(" Ventas");
      at(n).Width = kColumna;
    }
    // Upright Letter leaves about 740 units between the margins (816 less twice 37.8). The labels
    // that ended at 900 move 175 to the left and end at 725.
    d.Page.Landscape = false;
    for (const char* n : {"LabelFecha", "HoraTitulo", "PagTitulo", "PagPagina"}) at(n).Left -= kCorrida;
  }
  // Each empty slot pulls the write-on blank and the rules in by one column step of 72. With only
  // slot 3 empty the blank goes from 766 to 694, the rules from 836 to 764 and the sales heading
  // from 214 to 142. With both empty the heading already has its single-column width and is left
  // alone.
  for (int slot : {2, 3}) {
    if (!vacio(slot)) continue;
    at("EditText8").Left -= kPaso;
    at("SubEditText8").Left -= kPaso;
    if (!solo_actual) at("QRLabel1").Width -= kPaso;
    at("QRLabel3").Width = at("QRLabel1").Width;
    at("ShapeSumario").Width -= kPaso;
    at("ShapePie").Width = at("ShapeSumario").Width;
    quitar({Nombre("Title", slot + 5), Nombre("SubTitle", slot + 5), Nombre("EditText", slot + 4),
            Nombre("SubEditText", slot + 4)});
  }
  // Without a first period the blank takes over that column's place, and the sales headings go
  // too. This runs after the loop because it sets an absolute position, which the relative shifts
  // would otherwise move.
  if (vacio(1)) {
    for (const char* n : {"EditText8", "SubEditText8"}) {
      at(n).Left = at("EditText5").Left;
      at(n).Width = at("EditText5").Width;
    }
    quitar({"Title6", "SubTitle6", "EditText5", "SubEditText5", "QRLabel3", "QRLabel1"});
  }
}

// The callbacks hold references to this function's locals, so the whole run has to finish inside
// this call. Captions are written to the runner's document, not through layout_.
PreparedPages TqzLeerComprasReportForm::Prepare() {
  AlinearTitulos(logo_done_, layout_);
  ReportRunner runner(layout_, measurer_);
  LayoutDocument& doc = runner.Document();
  std::size_t linea = 0, matriz = 0;
  std::string producto;  // the code of the product line the cells follow
  int items = 0;
  auto set = [&doc](const QString& name, const std::string& text) { doc.FindComponent(name)->Caption = Q(text); };
  // Cursors and count start from zero here, so a run does not depend on what an earlier pass left
  // in them.
  runner.BeforePrint = [&](ReportRunner&) {
    const TKelvoSettings& s = Settings();
    linea = matriz = 0;
    items = 0;
    FillCompanyHeading(doc);
    set("LabelFecha", "Fecha : " + s.FechaSistema);
    set("TitReporte", Titulo);
    set("SubTitReporte", Titulo);
    // The page header repeats the title band's captions, including those ActiveColumnas replaced,
    // so the titles need setting in one place only.
    for (int i = 1; i <= 8; ++i)
      doc.FindComponent(Nombre("SubTitle", i))->Caption = doc.FindComponent(Nombre("Title", i))->Caption;
  };
  // The numbers of a product line or a cell.
  auto numeros = [&](const char* prefix, const TNodoCompra& n) {
    set(Nombre(prefix, 2), ReviewDecimales(n.OrdenCompra));
    set(Nombre(prefix, 3), ReviewDecimales(n.Existencia));
    set(Nombre(prefix, 4), ReviewDecimales(n.Cantidad));
    for (int k = 0; k < 3; ++k) set(Nombre(prefix, 5 + k), ReviewDecimales(n.ArrayVtas[static_cast<std::size_t>(k)]));
  };
  runner.SetNeedData(string_, [&](bool& more) { more = linea < lines_.size(); });
  runner.SetBandBeforePrint(string_, [&](LayoutBand&, bool& print) {
    const TNodoCompra& n = *lines_[linea];
    print = n.Cantidad > Currency();
    // Has to come before the early return. A product that is skipped, or has no size cells, puts
    // the cursor at the end so that the cells band finds no data; otherwise the scan starts at the
    // first cell.
    matriz = print && n.CodeMatriz ? 0 : cells_.size();
    if (!print) return;
    producto = n.Codigo;
    set("EditText0", OrigenCodigo ? n.Codigo : n.Referencia);
    set("EditText1", n.Nombre);
    numeros("EditText", n);
  });
  runner.SetBandAfterPrint(string_, [&](LayoutBand&, bool printed) {
    if (printed) ++items;
    // Advances for skipped lines too, or the band would be offered the same product forever. Only
    // printed products enter the count; cells do not.
    ++linea;
  });
  runner.SetNeedData(tallas_, [&](bool& more) { more = matriz < cells_.size(); });
  runner.SetBandBeforePrint(tallas_, [&](LayoutBand&, bool& print) {
    const TNodoCompra& c = *cells_[matriz];
    // The scan passes over the cells of all products, so both tests are needed: a quantity above
    // zero and the code of the product line just printed.
    print = c.Cantidad > Currency() && c.OrigenCode == producto;
    if (!print) return;
    set("SubEditText0", c.Codigo);
    set("SubEditText1", c.Nombre);
    numeros("SubEditText", c);
  });
  runner.SetBandAfterPrint(tallas_, [&](LayoutBand&, bool) { ++matriz; });
  // The count is read when the band prints, so a page footer shows the products printed so far and
  // the summary the final number. The label is captured by copy because it is a parameter that is
  // gone by then.
  auto total = [&](const char* label) {
    return [&, label](LayoutBand&, bool&) { set(label, "Total Items " + std::to_string(items)); };
  };
  runner.SetBandBeforePrint(doc.FindBand(QStringLiteral("BandaSumario1")), total("QRLabel10"));
  runner.SetBandBeforePrint(doc.FindBand(QStringLiteral("BandaPiePagina1")), total("QRLabel11"));
  return runner.Run(ReportRunner::Mode::Preview);
}
