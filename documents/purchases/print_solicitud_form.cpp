/*
 * Prints one group per supplier in the proposal's summary, with the order lines of that supplier
 * beneath it and a grand total at the end. The constructor lays out the bands; Prepare attaches
 * handlers that share two indexes, the current supplier's number, the running total and a flag for
 * showing titles. Lines are not grouped beforehand: the full list is walked again for each
 * supplier, and lines of other suppliers are suppressed. The total comes from the summary rows,
 * not from the printed lines.
 */
#include "documents/purchases/print_solicitud_form.h"

#include <tuple>

#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "documents/purchases/preliminary_report_parts.h"
#include "documents/purchases/supplier_list_text.h"
#include "printing/windows/report_library.h"
#include "printing/report/report_runner.h"

namespace {

// Has to match the row height in AddBandasDetalle, because the line band switches between one and
// two rows of it.
constexpr double kFila = 16;

}  // namespace

TPrintSolicitudForm::TPrintSolicitudForm(const OrderProposal& proposal, const TextMeasurer& measurer)
    : proposal_(proposal), measurer_(measurer) {
  layout_.FileName = QStringLiteral("Reporte preliminar de Ordenes de compra");
  // No setting labels stand between the report title and the column titles, so the columns start
  // at 110 and the band ends at 130.
  AddEncabezadosPreliminares(layout_,
                             {{"Col0", " Descripción", 0, 420},
                              {"Col1", " Dias Entrega", 420, 100},
                              {"Col2", " No. Items", 520, 90},
                              {"Col3", " Costo", 610, 110}},
                             130, 110);
  // The line titles again at the top of every page after the first (a
  // line moved to a new page cannot show its own).
  std::tie(grupo_, lineas_) = AddBandasDetalle(layout_,
                                               {{"", "", 0, 420}, {"", "", 420, 100}, {"", "", 520, 90}, {"", "", 610, 110}},
                                               1,
                                               {{"SubTitle0", " Descripción", 20, 360},
                                                {"SubTitle1", " Dias Entrega", 380, 80},
                                                {"SubTitle2", " Cantidad", 460, 80},
                                                {"SubTitle3", " Costo Unitario", 540, 90},
                                                {"SubTitle4", " Costo Total", 630, 90}});
  // The summary holds just the line and the total, so 24 units are enough.
  AddCierrePreliminar(layout_, 24);
}

PreparedPages TPrintSolicitudForm::Prepare() {
  AlinearTitulos(logo_done_, layout_);
  ReportRunner runner(layout_, measurer_);
  LayoutDocument& doc = runner.Document();
  // Both lists are borrowed from the proposal and indexed throughout the run, so the proposal must
  // not change until Run returns.
  const auto& resumen = proposal_.Resumen();
  const auto& lineas = proposal_.Lineas();
  std::size_t grupo = 0, detalle = 0;
  std::string actual;
  Currency total;
  bool titulos = true;
  int pagina = 0;
  auto set = [&doc](const QString& name, const std::string& text) { doc.FindComponent(name)->Caption = Q(text); };
  runner.BeforePrint = [&](ReportRunner&) {
    grupo = detalle = 0;
    pagina = 0;
    total = Currency();
    titulos = true;
    std::string caption = MenuCaption("Menu_OrdenesCompra");
    // The title ends in exactly one added blank when the caption lacks one: "Compras" becomes
    // "Compras ". An empty caption is left alone, which also keeps back() from being called on an
    // empty string.
    if (!caption.empty() && caption.back() != ' ') caption += ' ';
    LlenarEncabezadosPreliminares(doc, "Reporte preliminar de " + caption);
  };
  runner.OnStartPage = [&](ReportRunner&) {
    ++pagina;
    for (int i = 0; i < 5; ++i) doc.FindComponent(QStringLiteral("PSubTitle%1").arg(i))->Visible = pagina > 1;
    titulos = false;  // the page's own titles stand above its first line
  };
  runner.SetNeedData(grupo_, [&](bool& more) { more = grupo < resumen.size(); });
  runner.SetBandBeforePrint(grupo_, [&](LayoutBand&, bool&) {
    const TResumenProveedor& r = resumen[grupo];
    titulos = true;
    // Kept in the form Sin187 returns; the line handler passes its own number through the same
    // function before comparing, so both sides must keep using it.
    actual = Sin187(r.NumeroProveedor);
    set("EditField0", FormatearString(r.NumeroProveedor, r.StringProveedores));
    set("EditField1", std::to_string(r.NDiasEntrega));
    set("EditField2", std::to_string(r.NAutoInc));
    set("EditField3", CifraPreliminar(r.Costo, Settings().DecimalAllowMto));
  });
  runner.SetBandAfterPrint(grupo_, [&](LayoutBand&, bool printed) {
    // The cost is added and the index moved together, only once the group has printed, so a
    // summary row enters the total a single time. The line index then returns to 0 for a fresh
    // walk through the list.
    if (!printed) return;
    total += resumen[grupo].Costo;
    ++grupo;
    detalle = 0;
  });
  // The limit is the whole list, not the supplier's share: three suppliers and ten lines make
  // thirty visits.
  runner.SetNeedData(lineas_, [&](bool& more) { more = detalle < lineas.size(); });
  runner.SetBandBeforePrint(lineas_, [&](LayoutBand& band, bool& print) {
    const RRNodoSolicitudes& n = lineas[detalle];
    // A suppressed line leaves titulos untouched, so the titles wait for the supplier's first
    // matching line.
    if (Sin187(n.NumeroProveedor) != actual) {
      print = false;
      return;
    }
    // The line titles under a group heading and at the top of a page.
    for (int i = 0; i < 5; ++i) {
      doc.FindComponent(QStringLiteral("SubTitle%1").arg(i))->Visible = titulos;
      doc.FindComponent(QStringLiteral("SubField%1").arg(i))->Top = titulos ? 18 : 1;
    }
    band.Height = titulos ? 2 * kFila : kFila;
    // Quantities take the configured decimals only for products that allow them; others are shown
    // with none.
    const TKelvoSettings& s = Settings();
    set("SubField0", FormatearString(n.Numero, n.Responsable + n.NTallaProducto));
    set("SubField1", std::to_string(n.NDiasEntrega));
    set("SubField2", CifraPreliminar(n.Cantidad, n.ManejaDecimales ? s.DecimalAllowCtd : 0));
    set("SubField3", CifraPreliminar(n.Costo, s.DecimalAllowMto));
    set("SubField4", CifraPreliminar(n.Costo * n.Cantidad, s.DecimalAllowMto));
  });
  runner.SetBandAfterPrint(lineas_, [&](LayoutBand&, bool printed) {
    // If the first two lines belong to other suppliers, the third still gets the titles, because
    // only a printed line clears the flag.
    if (printed) titulos = false;
    // Advances for suppressed lines too; without that, the walk would stay on the first line of
    // another supplier.
    ++detalle;
  });
  const int summary = doc.FindBand(QStringLiteral("BandaTotal"));
  // Runs after the groups, when total already holds the cost of each printed supplier.
  runner.SetBandBeforePrint(summary, [&](LayoutBand&, bool&) {
    set("LabTot2", CifraPreliminar(total, Settings().DecimalAllowMto));
  });
  return runner.Run(ReportRunner::Mode::Preview);
}
