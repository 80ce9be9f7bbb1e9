/*
 * Lays out and prints the list of customers billed in a batch, with optional item lines below each
 * one. The constructor builds the bands with most texts blank, and Prepare fills those texts by
 * component name while the runner walks the bands. The customer band's data callback picks the
 * entry and loads its items, and the callbacks of the item, header and footer bands then read that
 * shared state, so the customer step has to come first. PrintBatchList wraps this with the printer
 * choice and sends the pages out.
 */
#include "documents/batch/batch_list_report.h"

#include "documents/batch/batch_pickers.h"

#include <QPrinter>

#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/widgets/eform.h"
#include "documents/batch/charge_lines.h"
#include "documents/batch/preliminary_edit.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/windows/report_library.h"
#include "printing/report/printer_catalogue.h"
#include "printing/report/report_runner.h"

namespace {

constexpr double kMargin = 37.8;  // 10 mm in 1/96 inch
// The six columns take 90 + 240 + 4 × 90 = 690 units, which has to fit between the margins. kGap
// is taken off each cell's width, not its position, so neighbouring texts do not touch.
constexpr double kCode = 90, kDescription = 240, kNumber = 90, kGap = 2;
// Heights of an item row without and with the authorised person's line.
constexpr double kSingle = 20, kDouble = 40;
const char* const kTitle = "Preliminar de Facturación";

// FormatNumeros: "%16." + the amount decimals + "N", trimmed.
QString Money(Currency value) {
  // With two amount decimals the format is "%16.2N". Its padding to 16 places is trimmed because
  // the components do the right alignment themselves.
  return Q(TrimI(Format("%16." + std::to_string(Settings().DecimalAllowMto) + "N", {value}), false, '\0'));
}

// FormatExistencia: the quantity decimals.
QString Quantity(Currency value) {
  return Q(TrimI(Format("%16." + std::to_string(Settings().DecimalAllowCtd) + "N", {value}), false, '\0'));
}

QString Whole(Currency value) { return Q(value.ToFixedString(0)); }

QString Caption(const std::string& given, const char* fallback) { return Q(given.empty() ? fallback : given); }

// Currency keeps four decimals, so further digits of the exchange factor do not reach the
// converted totals.
Currency Factor(double factor) { return Currency::FromDouble(factor); }

// A copy of one detail row, taken so that the table can be released before the item bands print.
struct TItemRow {
  std::string Codigo, Descripcion, Autorizado;
  Currency Cantidad, Monto;
  bool Decimales = false;
  bool Visible = true;
};

}  // namespace

// Band indexes needed later by Prepare are kept in members; the other bands are reached only
// through the names of their components. A component renamed here must be renamed in Prepare too.
TKelvoReportesVentasLoteForm::TKelvoReportesVentasLoteForm(const TextMeasurer& measurer) : measurer_(measurer) {
  layout_.Page.Paper = PaperSize::Letter;
  layout_.Page.LeftMargin = layout_.Page.RightMargin = layout_.Page.TopMargin = layout_.Page.BottomMargin = kMargin;
  layout_.FileName = "PreliminarFacturacion";
  const double width = layout_.Page.SheetWidth() - 2 * kMargin;
  // Code, description, then the four number columns.
  const double left[6] = {0, kCode, kCode + kDescription, kCode + kDescription + kNumber,
                          kCode + kDescription + 2 * kNumber, kCode + kDescription + 3 * kNumber};
  // Returns the index that AddComponent needs. `master` links a band to another by name, so a
  // group header can name its detail band before that band is added.
  auto band = [this](const char* name, BandType type, double height, const char* master = "") {
    return layout_.AddBand(LayoutBand{name, type, 0, height, false, master, {}});
  };
  auto right = [](LayoutComponent c) {
    c.Alignment = TextAlignment::Right;
    return c;
  };
  // Draws the six column titles in a band. The prefix keeps the names of the two sets apart
  // ("Title0", "TitleCopia0"), and Prepare builds the same names to fill them.
  auto titles = [&](int into, const QString& prefix, double top) {
    const double widths[6] = {kCode, kDescription, kNumber, kNumber, kNumber, kNumber};
    for (int i = 0; i < 6; ++i) {
      LayoutComponent c = ReportLabel(prefix + QString::number(i), {}, left[i], top, widths[i] - kGap, 9, true);
      if (i >= 2) c.Alignment = TextAlignment::Right;
      c.Frame = "B";
      layout_.AddComponent(into, c);
    }
  };
  const int title = band("TitleBand1", BandType::Title, 176);
  // The date, time and page block starts at width - 180, so the company heading stops at least 10
  // units before it, however narrow the sheet.
  const double heading = std::min(500.0, width - 190);
  AddCompanyHeading(layout_, title, heading);
  layout_.AddComponent(title, ReportLabel("QRLabelFecha", "Fecha :", width - 180, 0, 60));
  layout_.AddComponent(title, ReportLabel("LabelFecha", {}, width - 120, 0, 120));
  layout_.AddComponent(title, ReportLabel("QRLabelHora", "Hora :", width - 180, 18, 60));
  layout_.AddComponent(title, ReportSysData("QRSysHora", "", SysDataKind::Time, width - 120, 18, 120));
  layout_.AddComponent(title, ReportSysData("QRSysPag", "Pág : ", SysDataKind::PageNumber, width - 180, 36, 180));
  layout_.AddComponent(title, ReportLabel("QRLabelTitulo", kTitle, 0, 80, width, 12, true));
  layout_.AddComponent(title, ReportLabel("LabelFechaTope", {}, 0, 104, width));
  layout_.AddComponent(title, ReportLabel("LabelDetalle", {}, 0, 122, width));
  titles(title, "Title", 150);

  const int header = band("PageHeaderBand1", BandType::PageHeader, 44);
  layout_.AddComponent(header, ReportLabel("QRLabelTituloCopia", kTitle, 0, 0, 300, 9, true));
  layout_.AddComponent(header, ReportLabel("QRLabelFechaCopia", {}, width - 360, 0, 180));
  layout_.AddComponent(header, ReportSysData("QRSysPagina", "Pág : ", SysDataKind::PageNumber, width - 180, 0, 180));
  titles(header, "TitleCopia", 22);

  customer_band_ = band("DetailClientes", BandType::SubDetail, 20);
  const char* fields[6] = {"EditCodigo", "EditDescripcion", "EditItems", "EditMonto", "EditUltMonto", "EditAdelantos"};
  const double widths[6] = {kCode, kDescription, kNumber, kNumber, kNumber, kNumber};
  for (int i = 0; i < 6; ++i) {
    LayoutComponent c = ReportLabel(fields[i], {}, left[i], 2, widths[i] - kGap, 9, i < 2);
    layout_.AddComponent(customer_band_, i >= 2 ? right(c) : c);
  }

  item_header_ = band("GrupoItems", BandType::GroupHeader, 20, "DetailItems");
  const char* item_titles[4] = {"ItemTitle0", "ItemTitle1", "ItemTitle2", "ItemTitle3"};
  // Item codes are indented 16 units under the customer's code, and the width below shrinks by the
  // same 16, so the column's right edge stays at 90.
  const double item_left[4] = {left[0] + 16, left[1], left[2], left[3]};
  const double item_width[4] = {kCode - 16, kDescription, kNumber, kNumber};
  for (int i = 0; i < 4; ++i) {
    LayoutComponent c = ReportLabel(item_titles[i], {}, item_left[i], 2, item_width[i] - kGap, 8, true);
    c.Frame = "B";
    layout_.AddComponent(item_header_, i >= 2 ? right(c) : c);
  }
  item_band_ = band("DetailItems", BandType::SubDetail, kSingle, "DetailClientes");
  layout_.AddComponent(item_band_, ReportLabel("ItemCodigo", {}, item_left[0], 2, item_width[0] - kGap, 8));
  layout_.AddComponent(item_band_, ReportLabel("ItemDescripcion", {}, item_left[1], 2, item_width[1] - kGap, 8));
  layout_.AddComponent(item_band_, right(ReportLabel("ItemCantidad", {}, item_left[2], 2, item_width[2] - kGap, 8)));
  layout_.AddComponent(item_band_, right(ReportLabel("ItemMonto", {}, item_left[3], 2, item_width[3] - kGap, 8)));
  // At top 22 this lies below the 20 units of a single row, so it has room only when Prepare
  // raises the band to kDouble.
  layout_.AddComponent(item_band_, ReportLabel("ItemAutorizado", {}, item_left[1], 22, item_width[1] - kGap, 8));
  item_footer_ = band("PieItems", BandType::GroupFooter, 22, "DetailItems");
  layout_.AddComponent(item_footer_, right(ReportLabel("ItemTotalCantidad", {}, item_left[2], 4, kNumber - kGap, 8, true)));
  layout_.AddComponent(item_footer_, right(ReportLabel("ItemTotalMonto", {}, item_left[3], 4, kNumber - kGap, 8, true)));

  const int summary = band("SummaryBand1", BandType::Summary, 26);
  layout_.AddComponent(summary, ReportLabel("LabelTotalRegistros", {}, 0, 6, kCode + kDescription - kGap, 9, true));
  const int footer = band("PageFooterBand1", BandType::PageFooter, 22);
  // The same four totals go in the summary and the page footer. The "Sum" prefix gives the
  // summary's set its own names, since captions are looked up by name.
  const char* totals[4] = {"TotalItems", "TotalMonto", "TotalUltMonto", "TotalAdelantos"};
  for (int i = 0; i < 4; ++i) {
    layout_.AddComponent(summary, right(ReportLabel(QString("Sum") + totals[i], {}, left[2 + i], 6, kNumber - kGap, 9, true)));
    layout_.AddComponent(footer, right(ReportLabel(totals[i], {}, left[2 + i], 4, kNumber - kGap)));
  }
  layout_.LastPageFooter = true;
}

std::string TKelvoReportesVentasLoteForm::PersonName(const std::string& key) {
  return AuthorisedPersonName(Autorizados, key);
}

// The callbacks capture this method's locals by reference, so the run has to finish before it
// returns. Data callbacks choose the current record; the before-print callbacks decide whether it
// shows, set its captions and add up the totals.
PreparedPages TKelvoReportesVentasLoteForm::Prepare() {
  AlinearTitulos(logo_done_, layout_);
  ReportRunner runner(layout_, measurer_);
  LayoutDocument& doc = runner.Document();
  // The component found is used without a test, so each name passed must be one added to the
  // layout.
  auto set = [&doc](const QString& name, const QString& text) { doc.FindComponent(name)->Caption = text; };
  Currency totales[4];  // TotalesClientes: lines, amount, last amount, advances
  Currency cantidad, monto;  // TotalInventario of the current customer
  size_t actual = 0;
  const TRegFactLote* entry = nullptr;
  bool print_detalle = false;
  std::vector<TItemRow> items;
  size_t next_item = 0;
  const TItemRow* item = nullptr;
  // Writes the totals so far into both the page footer and the summary. The order of the names
  // matches the indexes of `totales`; index 0 is a count and prints without decimals.
  auto show_totals = [&] {
    const char* totals[4] = {"TotalItems", "TotalMonto", "TotalUltMonto", "TotalAdelantos"};
    for (int i = 0; i < 4; ++i) {
      const QString text = i == 0 ? Whole(totales[0]) : Money(totales[i]);
      set(totals[i], text);
      set(QString("Sum") + totals[i], text);
    }
    set("LabelTotalRegistros", " Total Registros ..." + QString::number(TotalRecord));
  };
  // Counters and totals restart here, so that a run does not add to the figures of an earlier
  // pass.
  runner.BeforePrint = [&](ReportRunner&) {
    const TKelvoSettings& s = Settings();
    TotalRecord = 0;
    actual = 0;
    for (Currency& t : totales) t = Currency();
    set("Nombre_Empresa", Q(s.Nombre_Empresa));
    set("Direccion01", Q(s.Direccion01));
    set("Direccion02", Q(s.Direccion02));
    set("Telefonos", Q(s.Telefonos));
    set("LabelFecha", Q(s.FechaSistema));
    set("QRLabelFechaCopia", "Fecha : " + Q(s.FechaSistema));
    set("LabelFechaTope", FechaTop.empty() ? QString() : Q("Fecha Tope : " + FechaTop));
    set("LabelDetalle", LDetalle.empty() ? QString() : Q("Detalle    : " + LDetalle));
    const QString column[6] = {Caption(CodeTitle, " Código "), Caption(NameTitle, " Descripción "), " Items",
                               " Monto ", " Monto Anterior", " Adelantos"};
    for (const QString& prefix : {QStringLiteral("Title"), QStringLiteral("TitleCopia")})
      for (int i = 0; i < 6; ++i) set(prefix + QString::number(i), column[i]);
    set("ItemTitle0", Caption(ItemCodeTitle, " Código "));
    set("ItemTitle1", Caption(ItemNameTitle, " Descripción "));
    set("ItemTitle2", " Cantidad");
    set("ItemTitle3", " Monto Total");
    show_totals();
  };
  // Steps through every entry of MainList, including those not printed: for these `more` stays
  // true while `entry` is null, and the bands suppress themselves. Stopping at the first
  // unselected entry would lose the rest.
  runner.SetNeedData(customer_band_, [&](bool& more) {
    more = actual < MainList.size();
    if (!more) return;
    const size_t index = actual++;
    cantidad = monto = Currency();
    // Selected may be shorter than MainList. With three entries and Selected = {true, false}, only
    // the first prints, unless AllTrans is set.
    const bool printed = AllTrans || (index < Selected.size() && Selected[index]);
    entry = printed ? &MainList[index] : nullptr;
    print_detalle = printed && IncludeDetalle;
    items.clear();
    next_item = 0;
    if (!print_detalle || TableItem == nullptr) return;
    // The customer's rows of SDetalleLote, in their index order.
    TTableStateGuard guard(*TableItem);
    // The index must be chosen before the range, because the range values are matched against its
    // key. The same code at both ends leaves just this customer's rows.
    TableItem->SetIndexName("FDI_CLIENTE");
    TableItem->SetRange({nuxtor::Variant(entry->Codigo)}, {nuxtor::Variant(entry->Codigo)});
    for (TableItem->First(); !TableItem->Eof(); TableItem->Next()) {
      nuxtor::TNUXTORTable& t = *TableItem;
      TItemRow row;
      row.Visible = t.FieldByName("FDI_VISIBLE")->AsBoolean();
      row.Codigo = t.FieldByName("FDI_CODIGO")->AsString();
      row.Descripcion = t.FieldByName("FDI_MEMODETALLE")->AsString();
      row.Cantidad = t.FieldByName("FDI_CANTIDAD")->AsCurrency();
      row.Decimales = t.FieldByName("FDI_DECIMALES")->AsBoolean();
      // Both prices are passed and the exemption picks one: 3 units at 10.00 after discount and
      // 11.60 for sale give 30.00 for an exempt customer and 34.80 otherwise.
      row.Monto = LineAmount(row.Cantidad, t.FieldByName("FDI_PRECIOCONDESCUENTO")->AsCurrency(),
                             t.FieldByName("FDI_PRECIODEVENTA")->AsCurrency(), entry->EsExento);
      row.Autorizado = t.FieldByName("FDI_AUTORIZADO")->AsString();
      items.push_back(std::move(row));
    }
    TableItem->CancelRange();
  });
  // Counting here rather than in the data callback keeps skipped customers out of TotalRecord and
  // the totals.
  runner.SetBandBeforePrint(customer_band_, [&](LayoutBand&, bool& print) {
    print = entry != nullptr;
    if (!print) return;
    ++TotalRecord;
    set("EditCodigo", Q(entry->Codigo));
    set("EditDescripcion", Q(entry->Descripcion));
    set("EditItems", QString::number(entry->Items));
    set("EditMonto", Money(entry->MontoNeto));
    set("EditUltMonto", Money(entry->UltMonto));
    set("EditAdelantos", Money(entry->Adelantos));
    // Only the totals are converted; the row keeps the document's own amounts. A net of 100 with
    // factor 36.5 prints as 100 and adds 3650.
    const Currency factor = ApplyFactor ? Factor(entry->FactorCambio) : Currency::FromInteger(1);
    totales[0] += Currency::FromInteger(entry->Items);
    totales[1] += entry->MontoNeto * factor;
    totales[2] += entry->UltMonto * factor;
    totales[3] += entry->Adelantos * factor;
    // Refreshed after each customer, so a page footer printed next carries the totals up to this
    // one.
    show_totals();
  });
  // `item` points into `items`, which changes only when the next customer is loaded, so it stays
  // valid while the row prints.
  runner.SetNeedData(item_band_, [&](bool& more) {
    item = print_detalle && next_item < items.size() ? &items[next_item++] : nullptr;
    more = item != nullptr;
  });
  runner.SetBandBeforePrint(item_band_, [&](LayoutBand& band, bool& print) {
    // Hidden rows are still fetched but end here, before the sums, so the footer adds up just the
    // rows shown.
    print = item != nullptr && item->Visible;
    if (!print) return;
    set("ItemCodigo", Q(item->Codigo));
    set("ItemDescripcion", Q(item->Descripcion));
    set("ItemCantidad", item->Decimales ? Quantity(item->Cantidad) : Whole(item->Cantidad));
    set("ItemMonto", Money(item->Monto));
    const std::string key = TrimI(item->Autorizado, false, '\0');
    const bool person = !key.empty() && key != "0";
    // Set for every row, since the band is reused: after a row with a person, the next one would
    // otherwise stay 40 high. The caption is cleared for the same reason.
    band.Height = person ? kDouble : kSingle;
    set("ItemAutorizado", person ? Q(PersonName(key)) : QString());
    cantidad += item->Cantidad;
    monto += item->Monto;
  });
  // Currency is scaled by 10000, so the remainder shows whether the quantity has a fraction: 2.5
  // is 25000 and leaves 5000, so it prints with decimals, while 3 is 30000 and prints whole.
  runner.SetBandBeforePrint(item_footer_, [&](LayoutBand&, bool& print) {
    print = print_detalle;
    set("ItemTotalCantidad", cantidad.Scaled() % 10000 != 0 ? Money(cantidad) : Whole(cantidad));
    set("ItemTotalMonto", Money(monto));
  });
  // Uses the same flag as the footer, so the item titles and totals appear together or not at all.
  runner.SetBandBeforePrint(item_header_, [&](LayoutBand&, bool& print) { print = print_detalle; });
  return runner.Run(ReportRunner::Mode::Print);
}

// An empty answer can mean either a cancelled dialog or a printer that wrote no file, so callers
// need `printed` to tell them apart. Cancelling returns before Prepare, leaving the report's
// TotalRecord as it was.
std::string PrintBatchList(TKelvoReportesVentasLoteForm& report, QWidget* owner, bool& printed) {
  printed = false;
  if (Settings().AllowSelectPrinter) {
    QPrinter printer(QPrinter::HighResolution);
    if (!AskPrintDialog(printer, owner)) return {};
  }
  const PreparedPages pages = report.Prepare();
  printed = true;
  return S(TPrinterCatalogue::Shared().PrintPages(pages, QString(), Q(kTitle), 1, 0, 0));
}
