// The stock count's tools on its window: "Preliminar", "Diferencias",
// "Nuevo Conteo", "Importar" and "Reimprimir". The work is done by
// TCountImport, NuevoInventario and TCountReprint; this side shows the
// progress, asks and prints.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <exception>

#include "core/data/data_modules.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/document_browser.h"
#include "core/system_messages.h"
#include "documents/framework/print_form.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/windows/reportes_progress_form.h"
#include "documents/worksheets/count_import.h"
#include "documents/worksheets/count_tools.h"
#include "documents/worksheets/kelvo_ajustes_form.h"
#include "documents/worksheets/qz_load_data_form.h"
#include "documents/worksheets/reporte_ajuste_fisico_form.h"
#include "documents/worksheets/worksheet_fill.h"
#include "documents/worksheets/worksheet_grid.h"
#include "documents/worksheets/worksheet_model.h"
#include "documents/worksheets/worksheet_totalizar.h"
#include "printing/report/text_measurer.h"

// Prints the sheet, or a stored document when reprint_key is above 0, once for each format in the
// list. Every return gives true, also when there is no format, in training or after a failed load,
// so the result does not tell whether anything was printed.
bool TKelvoAjustesForm::PrintTransaccion(bool preliminar, int32_t reprint_key) {
  if (ListaFormatos.empty() || Settings().InTraining) return true;
  const bool reprint = reprint_key > 0;
  nuxtor::TNUXTORTable& table = sheet_.Table();
  // The print engine opens the table it is given by name itself.
  const bool reopen = !reprint && table.Active();
  if (reprint) setEnabled(false);
  if (reopen) table.Close();
  // Puts the window and the table back on every way out, exceptions included. A failure to open is
  // swallowed because an exception leaving a destructor during unwinding would end the program.
  // The model is reloaded afterwards, since its rows come from the table that was closed.
  struct TAfter {
    TKelvoAjustesForm& form;
    bool reprint, reopen;
    ~TAfter() {
      if (reprint) form.setEnabled(true);
      if (reopen) {
        try {
          form.sheet_.Table().SetExclusive(true);
          form.sheet_.Table().Open();
        } catch (const std::exception&) {
          // Said by the next use of the sheet.
        }
        form.model_->Reload();
      }
    }
  } after{*this, reprint, reopen};
  (void)preliminar;

  RegEncOperacion reprint_header;
  bool first = true;
  for (const std::unique_ptr<RegLoadFormatos>& format : ListaFormatos) {
    // The stored document is loaded once, before the first format, and the later formats reuse it.
    // If loading fails the whole loop ends, so no format prints from a missing or partial file.
    if (reprint && first) {
      first = false;
      TCountReprint loader(modules_);
      ActiveProgressBar(0, true);
      const TCountReprint::TLoad loaded =
          loader.Load(letter_, reprint_key, CheckTallaColor->isChecked(), reprint_header, [this](int32_t at, int32_t total) {
            // The upper limit is kept at 1 or more because a QProgressBar with range 0 to 0 turns
            // into a busy indicator.
            ProgressBar1->setRange(0, std::max(1, total));
            ProgressBar1->setValue(at);
          });
      PanelProgress->hide();
      if (loaded == TCountReprint::TLoad::NoTemplate) UsersMessage(88);
      if (loaded != TCountReprint::TLoad::Ok) break;
    }
    // Repeats the same format with a new form as long as printing fails and the user answers yes.
    // The break on an unmet condition leaves only this inner loop, so the next format still gets
    // its turn.
    for (bool again = true; again;) {
      again = false;
      std::unique_ptr<IPrintForm> form = CreatePrintForm(*format, reprint, this, 0);
      form->SourceOpePrint = static_cast<TOpInventario>(GetSourceOperation());
      if (reprint) {
        form->FromFileName = TCountReprint::NameFor(letter_);
        form->FormatEnc = reprint_header;
        // Every format prints the stored figures, not only the first.
        form->ReimpresionDeAjustes = true;
      } else {
        form->FormatEnc = totalizar_->PrintEncabezado;
        form->FromFileName = sheet_.NameFile();
      }
      form->FromFileUpdate = true;
      int32_t index = 0;
      if (!form->OkCondicionales(format->FileName, index)) break;
      form->ShowModal();
      if (!form->OkImpresion) again = MessageDlg(ErrorImpresionText(form->ErrorPrintMsg), mtError, mbYes | mbNo) == mrYes;
    }
  }
  return true;
}

// Printing closes and reopens the table and reloads the model, which loses the current cell; it is
// set again on the first row if there is one.
void TKelvoAjustesForm::B_PreliminarClick() {
  PrintTransaccion(true, 0);
  if (model_->rowCount() > 0) KelvoGrid->setCurrentIndex(model_->index(0, KelvoGrid->FirstEditable));
}

// The report moves through the sheet's own table, so the window is disabled meanwhile and the
// cursor goes back to the first record at the end. Errors are reported here, which lets the window
// be enabled again in every case.
void TKelvoAjustesForm::B_FisicoClick() {
  FontTextMeasurer measurer;
  TKelvoReporteAjusteFisicoForm report(measurer);
  setEnabled(false);
  try {
    report.Title0 = model_->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().toStdString();
    report.Title1 = model_->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString().toStdString();
    report.Title2 = model_->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString().toStdString();
    report.IndexSort = LabelClasificacion->currentIndex();
    report.HReferencia = HideReferencia;
    report.ReportTitle = windowTitle().toStdString();
    report.DataSet = &sheet_.Table();
    sheet_.Table().First();
    PreviewDiferencias(this, report);
  } catch (...) {
    AppOnException(std::current_exception());
  }
  setEnabled(true);
  sheet_.Table().First();
}

// Reduces the sheet to the products that show a difference. The variable left holds the rows that
// remain: of 40 rows with 3 differing it becomes 3, and with 0 the grid reading and the totalling
// are switched off.
void TKelvoAjustesForm::B_NuevaLecturaClick() {
  if (MessageDlg("Elaborar un nuevo ajuste, unicamente con los productos que presentan diferencia ?", mtConfirmation,
                 mbYes | mbNo | mbCancel) != mrYes) {
    return;
  }
  const int32_t rows = sheet_.Rows();
  TKelvoReportesProgressForm progress(this);
  progress.ProgressBar1->setRange(0, std::max(1, rows));
  progress.LabelCaption->setText(QStringLiteral("Leyendo %1 registros.").arg(rows));
  progress.show();
  int32_t left = rows;
  try {
    left = NuevoInventario(sheet_.Table(), [&progress](int32_t at) { progress.ProgressBar1->setValue(at); });
  } catch (...) {
    AppOnException(std::current_exception());
    // After an error the returned count is missing, so the rows really left in the sheet are
    // counted.
    left = sheet_.Rows();
  }
  progress.CloseFormProgress = true;
  progress.close();
  activateWindow();  // the sheet takes the keys again
  ReadingGrid = left > 0;
  DisplayCurrentBack(left, false);
  EnableTotalizar(left > 0);
  if (left > 0) KelvoGrid->setCurrentIndex(model_->index(0, KelvoGrid->FirstEditable));
}

// Runs the import window first to gather the entries and, if some could not be placed, again to
// show them. The sheet is replaced by the imported entries, not added to.
void TKelvoAjustesForm::B_ImportarClick() {
  TqzLoadDataForm window(0, modules_, this);
  window.CostoInclude = false;
  window.ApplyIncludes();
  ImportWindow = &window;
  // The import window lives on the stack, so the member pointing to it must be cleared on every
  // exit, early returns and exceptions included.
  struct TClear {
    TKelvoAjustesForm& form;
    ~TClear() { form.ImportWindow = nullptr; }
  } clear{*this};
  window.exec();
  if (!window.OkIncludeRecord) return;
  window.hide();
  std::vector<TNodoImportacion>& entries = window.ListaItems();
  const int ordering = LabelClasificacion->currentIndex();
  // The entries are placed with the first ordering active, and the user's choice is restored at
  // the end. With ordering 2 the combo goes to 0 and then back to 2; with 0 nothing is touched.
  if (ordering != 0) {
    LabelClasificacion->setCurrentIndex(0);
    LabelClasificacionChange(0);
  }
  TWorksheetFill& fill = Fill();
  fill.DepSource = dep_source_;
  fill.SelectorVisible = selector_visible_;
  fill.SoloExistenciaNegativa = false;
  fill.TallaColorPrimero = CheckTallaColor->isChecked();
  fill.HideReferencia = HideReferencia;
  TCountImport import(modules_, fill, sheet_.Table());
  // Two separate answers: placed means the import ran to its end without an exception, all means
  // that every entry found its place. Only placed leads to a final message, and all decides which
  // one.
  bool all = false;
  bool placed = false;
  try {
    // The lots first, all or none: a failure leaves the sheet as it was.
    import.CrearLotes(entries);
    ActiveProgressBar(static_cast<int>(entries.size()), true);
    EmptyFileAjuste();
    all = import.Place(entries, [this](int at) { ProgressBar1->setValue(at); });
    placed = true;
  } catch (...) {
    AppOnException(std::current_exception());
  }
  PanelProgress->hide();
  if (placed) {
    // Done only after the entries are in the sheet, so a failed import leaves the file under its
    // name.
    window.RenameFileImportacion();
    if (!all) {
      if (MessageDlg("Algunos productos no pudieron ser actualizados, presione <Aceptar> para detalle.", mtInformation,
                     mbOK | mbCancel) == mrOk) {
        window.ShowAsResult();
        window.exec();
      }
    } else {
      MessageDlg("Proceso concluido con éxito.", mtInformation, mbOK);
    }
  }
  // Runs after a failure too, because the sheet may already have been emptied or partly filled and
  // the grid must show what is there.
  const int rows = sheet_.Rows();
  DisplayCurrentBack(rows, true);
  InitParametersAjuste();
  if (ordering != 0) {
    LabelClasificacion->setCurrentIndex(ordering);
    LabelClasificacionChange(ordering);
  }
}

// Lets the user choose a stored document and prints it again. ActualReprint outlives the call, so
// after an error the last chosen document can be offered once more.
void TKelvoAjustesForm::ReimprimirAjuste() {
  {
    try {
      // Its destructor runs when the try block is left, by an error as well, and before the
      // handler below starts. An empty prefix means the current period is already selected and
      // nothing needs reopening.
      struct TPeriod {
        TKelvoDataModules& modules;
        ~TPeriod() {
          // A closed period the browser left selected: the current one back.
          TKelvoSettings& s = Settings();
          if (s.PREFIXHISTORICO.empty()) return;
          s.HISTORIADATAPATH = s.DATAPATH;
          s.PREFIXHISTORICO.clear();
          try {
            // The document tables are closed and opened again because changing the path and prefix
            // alone does not move files that are already open.
            modules.DataModuleTrans.TransaccionesDeInventarioCloseFiles();
            modules.DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules.SistemaFiles.qzDataBaseI, false);
          } catch (const std::exception&) {
            // The next use of the document tables says it.
          }
        }
      } period{modules_};
      const TKelvoSettings& s = Settings();
      TDocumentBrowserRequest request;
      // The closed periods are offered if the history folder holds anything, so both forms of the
      // search are tried and either one is enough.
      request.ActiveHistorico = !FindFiles(s.DATABASEPATH + s.HISTORICOPATH, "*.*", true).empty() ||
                                !FindFiles(s.DATABASEPATH + s.HISTORICOPATH, "*.*", false).empty();
      request.AllowShareDocument = true;
      request.AllowDelete = false;
      request.ActualOperacion = static_cast<TOpInventario>(4);
      request.SourceName = "Reimpresión de " + LabelTitulo->text().toStdString();
      request.PrivateDocument = false;
      request.EnabledAll = false;
      request.EnabledOpt = CheckedType{4};
      request.CheckedOpt = CheckedType{4};
      request.EnabledStatus = CheckedType{2};
      request.CheckedStatus = CheckedType{2};
      const TDocumentBrowserResult result = ChooseStoredDocument(this, request);
      if (result.Chosen) {
        repaint();
        QApplication::processEvents();
        // Stored before printing starts, so that the handler knows which document to repeat if
        // this print fails.
        ActualReprint = result.Chosen->NAutoInc;
        PrintTransaccion(false, ActualReprint);
      }
    } catch (...) {
      // An error ends the reprint unless the user asks for the previous
      // document again and there is one.
      if (MessageDlg("Reimprimir nuevamente el documento anterior ?", mtConfirmation, mbYes | mbNo) != mrYes ||
          ActualReprint <= 0) {
        return;
      }
      // One more attempt only: an error here is reported and ends the reprint without asking
      // again.
      try {
        PrintTransaccion(false, ActualReprint);
        return;
      } catch (...) {
        AppOnException(std::current_exception());
        return;
      }
    }
  }
}
