/*
 * Prints the ticked pending documents as groups, each with its items and cost, and closes with a
 * grand total and the memo. The constructor builds the layout once; Prepare attaches handlers that
 * share the local counters, the loaded items and the running total. For each band, a need-data
 * handler says whether a row remains, a before-print handler fills the captions, and an
 * after-print handler moves the index on. The group's before-print handler loads the items that
 * the line band then walks through.
 */
#include "documents/purchases/print_requisicion_form.h"

#include <tuple>

#include "core/pascal_format.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "documents/purchases/preliminary_report_parts.h"
#include "documents/purchases/supplier_list_text.h"
#include "printing/windows/report_library.h"
#include "printing/report/report_runner.h"

namespace {

// Must equal the row height used in AddBandasDetalle, since the line band is resized between one
// and two of these rows.
constexpr double kFila = 16;
// Number of setting labels created; texts in Etiquetas beyond the sixth are not printed.
constexpr int kEtiquetas = 6;

}  // namespace

TPrintRequisicionForm::TPrintRequisicionForm(RequisitionProcessing& processing,
                                             const std::vector<TDocumentoPendiente>& documents,
                                             const TextMeasurer& measurer)
    : processing_(processing), documents_(documents), measurer_(measurer) {
  layout_.FileName = QStringLiteral("Reporte preliminar de despacho");
  // The title band is 170 high with column titles at 150, which leaves room for the setting
  // labels. Those stand in three rows at 102, 116 and 130, in two columns at 0 and 360; i = 2
  // gives Etiqueta03 at left 0, top 116.
  const int title = AddEncabezadosPreliminares(layout_,
                                               {{"Col0", " Documento", 0, 150},
                                                {"Col1", " Fecha", 150, 100},
                                                {"Col2", " Responsable", 250, 270},
                                                {"Col3", " No. Items", 520, 90},
                                                {"Col4", " Costo", 610, 110}},
                                               170, 150);
  // The dispatch's settings, two to a row under the title.
  for (int i = 0; i < kEtiquetas; ++i)
    layout_.AddComponent(title, ReportLabel(QStringLiteral("Etiqueta%1").arg(i + 1, 2, 10, QChar('0')), {},
                                            (i % 2) * 360, 102 + (i / 2) * 14, 355));
  std::tie(grupo_, lineas_) = AddBandasDetalle(
      layout_, {{"", "", 0, 150}, {"", "", 150, 100}, {"", "", 250, 270}, {"", "", 520, 90}, {"", "", 610, 110}}, 3,
      {{"SubTitle0", " Descripción", 20, 420},
       {"SubTitle1", " Cantidad", 440, 100},
       {"SubTitle2", " Costo Unitario", 540, 90},
       {"SubTitle3", " Costo Total", 630, 90}});
  // The height is 24 for the line and total plus 72 for the memo, which starts at 24 and so fills
  // the band to its bottom at 96.
  const int summary = AddCierrePreliminar(layout_, 24 + 6 * 12);
  LayoutComponent memo = ReportLabel("LabelMemo", {}, 0, 24, 720);
  memo.Class = ComponentClass::Memo;
  memo.Height = 6 * 12;
  layout_.AddComponent(summary, memo);
}

PreparedPages TPrintRequisicionForm::Prepare() {
  AlinearTitulos(logo_done_, layout_);
  ReportRunner runner(layout_, measurer_);
  LayoutDocument& doc = runner.Document();
  std::vector<RRNodoSolicitudes> items;
  std::size_t grupo = 0, detalle = 0;
  Currency total;
  bool titulos = true;
  int pagina = 0;
  auto set = [&doc](const QString& name, const std::string& text) { doc.FindComponent(name)->Caption = Q(text); };
  // Everything the handlers share is put back to its start here, so a pass begins at the first
  // document with a zero total.
  runner.BeforePrint = [&](ReportRunner&) {
    grupo = detalle = 0;
    pagina = 0;
    total = Currency();
    titulos = true;
    items.clear();
    LlenarEncabezadosPreliminares(doc, "Reporte preliminar de " + SourceOperacionTitulo);
    for (int i = 0; i < kEtiquetas; ++i) {
      LayoutComponent& label = *doc.FindComponent(QStringLiteral("Etiqueta%1").arg(i + 1, 2, 10, QChar('0')));
      // With four texts, Etiqueta05 and Etiqueta06 are hidden and emptied, so no text from an
      // earlier fill remains.
      label.Visible = i < static_cast<int>(Etiquetas.size());
      label.Caption = label.Visible ? Q(Etiquetas[i]) : QString();
    }
    QStringList lines;
    for (const std::string& line : Memo) lines << Q(line);
    doc.FindComponent("LabelMemo")->Lines = lines;
  };
  runner.OnStartPage = [&](ReportRunner&) {
    ++pagina;
    // On page 1 the titles stand under the group heading, so the column header's copies are hidden
    // there and appear from page 2 on.
    for (int i = 0; i < 4; ++i) doc.FindComponent(QStringLiteral("PSubTitle%1").arg(i))->Visible = pagina > 1;
    titulos = false;  // the page's own titles stand above its first line
  };
  runner.SetNeedData(grupo_, [&](bool& more) { more = grupo < documents_.size(); });
  runner.SetBandBeforePrint(grupo_, [&](LayoutBand&, bool& print) {
    // Cleared before the tick is tested, so a skipped document leaves the line band no items from
    // the previous group.
    items.clear();
    const TDocumentoPendiente& d = documents_[grupo];
    if (!d.Marcado) {
      print = false;
      return;
    }
    titulos = true;
    items = processing_.LoadItems(d.NAutoInc, d.Numero, "", true);
    // Each line at the unit cost the dispatch would post.
    Currency costo;
    // The computed unit cost is stored back in the item, so the group cost, the printed lines and
    // the grand total all use the same figure. Two units at 5.00 and three at 4.00 give a group
    // cost of 22.00.
    for (RRNodoSolicitudes& n : items) {
      n.Costo = processing_.GetCostoUnitario(n);
      costo += n.Cantidad * n.Costo;
    }
    set("EditField0", d.Numero);
    set("EditField1", d.FechaOp > 0 ? DateToStr(d.FechaOp) : std::string());
    set("EditField2", d.Responsable);
    set("EditField3", std::to_string(items.size()));
    set("EditField4", CifraPreliminar(costo, Settings().DecimalAllowMto));
  });
  // The index advances whether or not the band printed; otherwise an unticked document would be
  // offered again without end. Resetting detalle starts the new group's items from the first.
  runner.SetBandAfterPrint(grupo_, [&](LayoutBand&, bool) {
    ++grupo;
    detalle = 0;
  });
  runner.SetNeedData(lineas_, [&](bool& more) { more = detalle < items.size(); });
  runner.SetBandBeforePrint(lineas_, [&](LayoutBand& band, bool&) {
    const RRNodoSolicitudes& n = items[detalle];
    // The first line of a group carries its titles, with fields at 18 in a band 32 high. Later
    // lines hide the titles and move the fields up to 1 in a band 16 high.
    for (int i = 0; i < 4; ++i) {
      doc.FindComponent(QStringLiteral("SubTitle%1").arg(i))->Visible = titulos;
      doc.FindComponent(QStringLiteral("SubField%1").arg(i))->Top = titulos ? 18 : 1;
    }
    band.Height = titulos ? 2 * kFila : kFila;
    const TKelvoSettings& s = Settings();
    set("SubField0", FormatearString(n.Numero, n.NTallaProducto.empty() ? n.Responsable
                                                                        : n.Responsable + "-" + n.NTallaProducto));
    set("SubField1", CifraPreliminar(n.Cantidad, n.ManejaDecimales ? s.DecimalAllowCtd : 0));
    set("SubField2", CifraPreliminar(n.Costo, s.DecimalAllowMto));
    set("SubField3", CifraPreliminar(n.Costo * n.Cantidad, s.DecimalAllowMto));
  });
  runner.SetBandAfterPrint(lineas_, [&](LayoutBand&, bool printed) {
    // Only printed lines count towards the total, and the first of them turns the titles off for
    // those that follow.
    if (printed) {
      titulos = false;
      total += items[detalle].Cantidad * items[detalle].Costo;
    }
    ++detalle;
  });
  const int summary = doc.FindBand(QStringLiteral("BandaTotal"));
  // The caption is made when the summary is about to print, because total grows as the lines
  // print.
  runner.SetBandBeforePrint(summary, [&](LayoutBand&, bool&) {
    set("LabTot2", CifraPreliminar(total, Settings().DecimalAllowMto));
  });
  // The handlers hold references to this function's locals, so the whole run has to happen before
  // it returns.
  return runner.Run(ReportRunner::Mode::Preview);
}
