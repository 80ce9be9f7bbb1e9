/*
 * Lists the items whose count differs from their stock and previews the pages under a progress
 * window. The constructor lays out bands of named components, and Prepare fills their captions by
 * name while the runner asks for rows. NextRow walks either the item list or the working table and
 * lets the DiferenciaRow overloads drop rows without a difference. A row found for the detail band
 * waits in a local of Prepare until that band prints it. A stop travels from the AfterScroll hook
 * through stopped_ to the runner, and from there to the preview functions at the end.
 */
#include "documents/worksheets/reporte_ajuste_fisico_form.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <memory>

#include "core/kelvo_library.h"
#include "core/prompt_service.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/widgets/interrupt_probe.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/windows/report_library.h"
#include "printing/windows/reportes_progress_form.h"
#include "printing/report/preview_seam.h"
#include "printing/report/printer_catalogue.h"
#include "printing/report/report_runner.h"
#include "printing/report/text_measurer.h"

namespace {

// The four columns on the 740-unit line between the 10 mm margins.
constexpr double kColumns[4][2] = {{0, 130}, {130, 340}, {470, 110}, {580, 160}};
// Letter is 816 such units wide, so two margins leave 740.4, and the last column ends at 580 + 160
// = 740.
constexpr double kMargin = 37.8;  // 10 mm in 1/96 inch

}  // namespace

// Reads the current record without moving the cursor. The row is written only after a difference
// is found, so a false answer leaves it as it was.
bool DiferenciaRow(nuxtor::TNUXTORTable& sheet, int index_sort, bool hide_referencia, TDiferenciaRow& row) {
  auto amount = [&sheet](const char* field) { return sheet.FieldByName(field)->AsCurrency(); };
  // One difference is enough: a count can agree in whole units and still be off in detail units.
  const bool differs = CompareNumber(amount("FA_EXISTENCIADETALLADA"), amount("FA_EXISTENCIAFISICADETALLADA"), 1) ||
                       CompareNumber(amount("FA_EXISTENCIATEORICA"), amount("FA_EXISTENCIAFISICA"), 1);
  if (!differs) return false;
  // Order 2 with hide_referencia false prints FA_REFERENCIA; order 2 with it true, or another
  // order, prints FA_CODIGO.
  const bool reference = index_sort == 2 && !hide_referencia;
  row.Code = sheet.FieldByName(reference ? "FA_REFERENCIA" : "FA_CODIGO")->AsString();
  row.Descripcion = sheet.FieldByName("FA_DESCRIPCION")->AsString();
  row.Puesto = sheet.FieldByName("FA_PUESTO")->AsString();
  return true;
}

bool DiferenciaRow(const RegItemsProducto& item, TDiferenciaRow& row) {
  if (!CompareNumber(item.Cantidad, item.CostoPrecio, 1)) return false;
  row.Code = item.RealCode.str();
  row.Descripcion = item.Descripcion.str();
  // An equal detail description is left blank so the line does not show the same text twice.
  row.Puesto = item.DetalleDescr.str() != item.Descripcion.str() ? item.DetalleDescr.str() : std::string();
  return true;
}

// The component names given here are the link to Prepare, which finds them by name and uses the
// result without a null check, so a name has to change in both places. Components with an empty
// caption get their text at run time.
TKelvoReporteAjusteFisicoForm::TKelvoReporteAjusteFisicoForm(const TextMeasurer& measurer) : measurer_(measurer) {
  layout_.Page.Paper = PaperSize::Letter;
  layout_.Page.Landscape = false;
  layout_.Page.LeftMargin = layout_.Page.RightMargin = layout_.Page.TopMargin = layout_.Page.BottomMargin = kMargin;
  layout_.FileName = "Diferencias";
  auto band = [this](const char* name, BandType type, double height) {
    return layout_.AddBand(LayoutBand{name, type, 0, height, false, {}, {}});
  };
  // Puts one title over each column, with suffixes 0 to 3. It runs for the title band and again
  // for the page header, and Prepare fills both sets with the same texts.
  auto titles = [this](int into, const QString& prefix, double top) {
    for (int i = 0; i < 4; ++i) {
      LayoutComponent c = ReportLabel(prefix + QString::number(i), {}, kColumns[i][0], top, kColumns[i][1], 9, true);
      c.Frame = "B";
      layout_.AddComponent(into, c);
    }
  };
  const int title = band("TitleBand1", BandType::Title, 150);
  AddCompanyHeading(layout_, title, 500);
  layout_.AddComponent(title, ReportLabel("QRLabelFecha", "Fecha :", 560, 0, 60));
  layout_.AddComponent(title, ReportLabel("LabelFecha", {}, 620, 0, 120));
  layout_.AddComponent(title, ReportSysData("QRSysHora", "Hora : ", SysDataKind::Time, 560, 18, 180));
  layout_.AddComponent(title, ReportSysData("QRSysPag", "Pág : ", SysDataKind::PageNumber, 560, 36, 180));
  layout_.AddComponent(title, ReportLabel("QRLabelTitulo", {}, 0, 90, 500, 12, true));
  titles(title, "Title", 126);

  const int header = band("PageHeaderBand1", BandType::PageHeader, 48);
  layout_.AddComponent(header, ReportSysData("QRSysPagina", "Pág : ", SysDataKind::PageNumber, 560, 0, 180));
  layout_.AddComponent(header, ReportLabel("QRLabelFecha2", "Fecha :", 0, 0, 60));
  layout_.AddComponent(header, ReportLabel("LabelFecha2", {}, 60, 0, 120));
  titles(header, "TitleCopia", 24);

  // The index is kept because Prepare attaches the row handlers to this band.
  detail_band_ = band("DetailBand1", BandType::SubDetail, 22);
  const char* const fields[] = {"EditCode", "EditDescripcion", "EditPuesto"};
  for (int i = 0; i < 3; ++i) {
    // Text starts 2 units inside its column and ends 4 before the next: column 1 spans 130 to 470,
    // its text 132 to 466.
    layout_.AddComponent(detail_band_, ReportLabel(fields[i], {}, kColumns[i][0] + 2, 4, kColumns[i][1] - 6));
  }
  layout_.AddComponent(detail_band_, ReportLabel("LabelLinea", "____________________", kColumns[3][0] + 2, 4,
                                                 kColumns[3][1] - 4));

  const int summary = band("SummaryBand1", BandType::Summary, 30);
  layout_.AddComponent(summary, ReportLabel("QRLabelTotal", "Total Items :", 470, 8, 110, 9, true));
  layout_.AddComponent(summary, ReportLabel("LabelTotal", {}, 580, 8, 100, 9, true));

  const int footer = band("PageFooterBand1", BandType::PageFooter, 22);
  layout_.AddComponent(footer, ReportLabel("QRLabelTotalPie", "Total Items :", 470, 4, 110));
  layout_.AddComponent(footer, ReportLabel("LabelTotalPie", {}, 580, 4, 100));
  layout_.LastPageFooter = true;
}

// Advances to the next row that prints. False means either the end of the source or a stop, and
// stopped_ tells the two apart.
bool TKelvoReporteAjusteFisicoForm::NextRow(TDiferenciaRow& row) {
  if (ActiveFromList) {
    // TotalItems is an index, not a count: 4 reads entries 0 to 4, five in all. The size check
    // ends a shorter list sooner.
    while (SourceList != nullptr && ActualIndexList <= TotalItems &&
           ActualIndexList < static_cast<int>(SourceList->size())) {
      // The index moves on before the hook is called, so the first entry is reported as position 1
      // and the next call resumes after this one.
      const TDocumentEntry& entry = (*SourceList)[ActualIndexList++];
      if (AfterScroll && !AfterScroll(ActualIndexList, TotalItems)) {
        stopped_ = true;
        return false;
      }
      // Entries without an item are skipped. The hook has already run for them and for equal
      // lines, so progress and cancelling keep working through a long stretch that prints nothing.
      if (entry.Item && DiferenciaRow(*entry.Item, row)) return true;
    }
    return false;
  }
  if (DataSet == nullptr) return false;
  const int total = DataSet->RecordCount();
  while (true) {
    // The first read of a run goes to the first record; later reads step past the one last
    // returned.
    if (first_read_) {
      first_read_ = false;
      DataSet->First();
    } else {
      DataSet->Next();
    }
    // Tested before the hook, so the hook is called only for a record that exists.
    if (DataSet->Eof()) return false;
    if (AfterScroll && !AfterScroll(DataSet->RecNo(), total)) {
      stopped_ = true;
      return false;
    }
    if (DiferenciaRow(*DataSet, IndexSort, HReferencia, row)) return true;
  }
}

PreparedPages TKelvoReporteAjusteFisicoForm::Prepare() {
  AlinearTitulos(logo_done_, layout_);
  ReportRunner runner(layout_, measurer_);
  LayoutDocument& doc = runner.Document();
  auto set = [&doc](const QString& name, const std::string& text) { doc.FindComponent(name)->Caption = Q(text); };
  TDiferenciaRow pending;
  bool has_pending = false;
  // Resets the counters and the read position, so a second Prepare on the same report starts again
  // from the first row. The preview's print action depends on this.
  runner.BeforePrint = [&](ReportRunner&) {
    const TKelvoSettings& s = Settings();
    TotalRegistros = 0;
    ActualIndexList = 0;
    first_read_ = true;
    stopped_ = false;
    has_pending = false;
    set("LabelTotal", "0");
    FillCompanyHeading(doc);
    set("LabelFecha", s.FechaSistema);
    set("LabelFecha2", s.FechaSistema);
    set("QRLabelTitulo", ReportTitle);
    const std::string titles[] = {Title0, Title1, Title2, Title3};
    for (int i = 0; i < 4; ++i) {
      set("Title" + QString::number(i), titles[i]);
      set("TitleCopia" + QString::number(i), titles[i]);
    }
    set("LabelTotalPie", "0");
  };
  // Fetches one row ahead of the band. After a stop the runner is cancelled and no row is pending.
  runner.SetNeedData(detail_band_, [&](bool& more) {
    has_pending = NextRow(pending);
    if (stopped_) runner.Cancel();
    more = has_pending;
  });
  runner.SetBandBeforePrint(detail_band_, [&](LayoutBand&, bool& print) {
    print = has_pending;
    if (!print) return;
    set("EditCode", pending.Code);
    set("EditDescripcion", pending.Descripcion);
    set("EditPuesto", pending.Puesto);
    // Counted here rather than in NextRow, so only printed rows enter the total. Both total
    // captions follow the count row by row.
    ++TotalRegistros;
    set("LabelTotal", std::to_string(TotalRegistros));
    set("LabelTotalPie", std::to_string(TotalRegistros));
  });
  return runner.Run(ReportRunner::Mode::Print);
}

// The report's own AfterScroll is handed over as the hook, so one set earlier by the caller is
// replaced and then cleared.
bool PreviewDiferencias(QWidget* owner, TKelvoReporteAjusteFisicoForm& report) {
  const int total = report.ActiveFromList ? report.TotalItems : report.DataSet ? report.DataSet->RecordCount() : 0;
  return PreviewWithProgress(owner, report.AfterScroll, total, report.ReportTitle, [&report] { return report.Prepare(); });
}

bool PreviewWithProgress(QWidget* owner, std::function<bool(int, int)>& after_scroll, int total,
                         const std::string& report_title, const std::function<PreparedPages()>& prepare) {
  auto progress = std::make_unique<TKelvoReportesProgressForm>(owner);
  TInterruptProbe probe(progress.get());
  bool cancelled = false;
  // The hook refers to locals of this function, so it must not outlive the call; it is cleared
  // once the pages are prepared.
  after_scroll = [&](int position, int records) {
    // The maximum is at least 1 because Qt shows a busy indicator for a range of 0 to 0.
    progress->ProgressBar1->setRange(0, std::max(1, records));
    progress->ProgressBar1->setValue(std::min(position, std::max(1, records)));
    progress->LabelCaption->setText(QStringLiteral("Leyendo %1/%2").arg(position).arg(records));
    if (!probe.Interrupted()) return true;
    // The probe's flags are read before Reset. Input other than a click or Esc lets the job go on
    // without a question.
    const bool asked = probe.MsgMouse || probe.MsgChar == Qt::Key_Escape;
    probe.Reset();
    if (!asked) return true;
    // The progress window is out of the way while the question is open and returns if the answer
    // is not Yes.
    progress->hide();
    if (MessageDlg("Cancelar la impresión ? ", mtConfirmation, mbYes | mbNo) == mrYes) {
      cancelled = true;
      return false;
    }
    progress->show();
    return true;
  };
  progress->LabelCaption->setText(QStringLiteral("Leyendo %1 registros.").arg(total));
  progress->show();
  PreparedPages pages = prepare();
  progress->CloseFormProgress = true;
  progress->close();
  after_scroll = nullptr;
  if (cancelled || pages.Cancelled) return false;
  const QString title = Q(report_title);
  // The print action holds copies of prepare and title and prepares the pages afresh. By then the
  // hook is empty, so that run reports no progress.
  return ShowPreview(pages, title, true, [prepare, title] {
    TPrinterCatalogue::Shared().PrintPages(prepare(), QString(), title, 1, 0, 0);
  });
}
