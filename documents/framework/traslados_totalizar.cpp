// The closing road of a document of the item editor: "Totalizar" opens the
// totals window, then the document is printed as a preliminary copy or
// posted and printed in the order of FirstPrint; the next number, the
// progress panel and the refusal to close with the per-line panel open.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <cstdio>

#include "core/data/data_modules.h"
#include "core/date_time.h"
#include "core/kelvo_library.h"
#include "core/numbering_service.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "documents/framework/kelvo_totales_form.h"
#include "documents/framework/kelvo_traslados_form.h"
#include "documents/framework/stored_items.h"
#include "documents/posting/posting_run.h"

namespace {

// Reads day, month and year in that order. Three numbers are not enough: "31/2/2024" has them but
// is no calendar date, so the answer is false.
bool FechaTexto(const std::string& text, TDateTime& date) {
  int day = 0, month = 0, year = 0;
  return std::sscanf(text.c_str(), "%d/%d/%d", &day, &month, &year) == 3 && TryEncodeDate(year, month, day, date);
}

}  // namespace

void TKelvoTrasladosForm::ConnectTotalizar() {
  connect(B_Totalizar013, &QPushButton::clicked, this, [this] { B_Totalizar013Click(); });
  connect(MenuTotalizar, &QAction::triggered, this, [this] { B_Totalizar013Click(); });
}

// Opens the totals window and acts on its answer: a preliminary copy, or posting and printing
// through GoAndUpdateTransaccion. A document already posted goes only to the printer.
void TKelvoTrasladosForm::B_Totalizar013Click() {
  if (DocumentoPosteado) {
    // Posted already: only the printing is still owed.
    B_Totalizar013->setEnabled(false);
    if (ImprimirPosteado()) RefreshNumeroDocumento();
    return;
  }
  if (KelvoTotales == nullptr) {
    // The window is built on first use and kept for later documents, so the settings copied below
    // are taken only once.
    for (int attempt = 0; attempt < 2 && KelvoTotales == nullptr; ++attempt) {
      try {
        KelvoTotales = new TKelvoTotales(Modules(), this);
      } catch (const std::exception&) {
        // Created once more; a second failure leaves the document as it is.
      }
    }
    if (KelvoTotales == nullptr) return;
    TKelvoTotales& t = *KelvoTotales;
    t.ActiveCentroCosto = AllowCentrosCosto;
    t.AllowCObligatorio = ObligarCentrosCosto;
    t.SourceOperacionTot = SourceOperacion;
    t.setWindowTitle("Totalizar " + windowTitle());
    t.Max_Copias = MaxCopias;
    t.Print_Document = PrintDocument;
    t.Numero_Copias = NumeroCopias;
    t.StandarDialog_Print = StandarDialogPrint;
    t.Dialog_Printer = DialogPrinter;
    t.InitClasificaciones(windowTitle().toStdString());
  }
  TKelvoTotales& totales = *KelvoTotales;
  try {
    totales.InitForma();
    // A pointer to the form's live lines, not a copy, so the list has to outlive the dialog and
    // the totals see its present content.
    totales.SourceListaItems = &Lines.Entries;
    totales.ModuloTransaccion = this;
    totales.ActivePreliminar = AllowPreliminarDoc;
    // Returning here also skips the code after the try block, so neither focus nor number changes.
    if (!CompleteOperation()) return;
    const int result = totales.exec();
    // The date is checked only after the dialog was accepted and the serials are complete; any
    // other outcome just returns the focus.
    if (SerialesIncluidos() && result == mrOk &&
        !FechaPeriodoNoOk(true, totales.Edit_FEmision->text().toStdString(), true)) {
      // Disabled and redrawn before the long work, so that a second click does not start another
      // posting. The failure paths turn it back on.
      B_Totalizar013->setEnabled(false);
      repaint();
      if (totales.ImprimirPreliminar) {
        PrintEncabezado.StatusOp = 1;
        LoadEncabezadoTotales(PrintEncabezado);
        // Written after the header is filled, because LoadEncabezadoTotales puts its own number
        // there.
        PrintEncabezado.NumeroDocumento = "PRELIMINAR";
        PrintTransaccion(false, false, true, "", false);
        B_Totalizar013->setEnabled(true);
      } else {
        GoAndUpdateTransaccion();
      }
      EditCode->RefreshLookup();
      EditDescripcion->RefreshLookup();
    } else if (ItemsPanel->isVisible()) {
      EditCode->setFocus();
    } else {
      MasterItems->setFocus();
    }
  } catch (...) {
    // Reported, never swallowed; the document stays and can be totalled again.
    B_Totalizar013->setEnabled(true);
    AppOnException(std::current_exception());
  }
  if (totales.ImprimirPreliminar) {
    (ItemsPanel->isVisible() ? static_cast<QWidget*>(EditCode) : MasterItems)->setFocus();
  } else {
    // Reached after a posting, a cancelled dialog or a reported error alike, so the label follows
    // the stored counter.
    RefreshNumeroDocumento();
  }
}

// Posts with the consumption of source documents switched on. The flag is read by
// InitVariablesParticulares while the run is being prepared, and earlier failure marks are cleared
// first.
bool TKelvoTrasladosForm::PostConsumiendo(int32_t status, bool increment) {
  consumir_origenes_ = true;
  consumo_fallido_ = false;
  consumo_error_.clear();
  const bool ok = UpdateTransaccion(status, increment, false);
  consumir_origenes_ = false;
  if (!ok && !consumo_error_.empty()) MessageDlg(consumo_error_, mtError, mbOK);  // said once rolled back
  if (!ok && PagoCambiado) {
    // Refused, not failed: said once rolled back, the payment to be chosen again.
    consumo_fallido_ = true;
    UsersMessage(68);
  }
  return ok;
}

bool TKelvoTrasladosForm::PostDocumento(bool increment) {
  const bool ok = PostConsumiendo(GetRealStatusOperacion(), increment);
  if (!ok) {
    // The general message is for failures nobody has explained yet, and is held back while the
    // posting's outcome is still pending.
    if (!consumo_fallido_ && !PostingOutcomePending()) UsersMessage(36);
    B_Totalizar013->setEnabled(true);
  }
  return ok;
}

void TKelvoTrasladosForm::InitVariablesParticulares(PostingRun& run) {
  TKelvoMainTransacciones::InitVariablesParticulares(run);
  // Postings that do not come through PostConsumiendo get only the base class's steps.
  if (!consumir_origenes_) return;
  // The source documents are consumed inside the posting's transaction:
  // both land or neither does.
  run.BeforeSteps.insert(run.BeforeSteps.begin(), [this](PostingRun&) {
    bool ok = false;
    try {
      ok = CheckPreviousLoad();
    } catch (const EConsumoFallido& error) {
      // The text is kept and the exception passed on, which makes the posting fail;
      // PostConsumiendo shows the message afterwards, not in the middle of the transaction.
      consumo_fallido_ = true;
      consumo_error_ = error.what();
      throw;
    }
    if (!ok) {
      consumo_fallido_ = true;  // it has said why
      // Thrown outside the try block, so the handler above does not see it and consumo_error_
      // stays empty: no second message appears.
      throw EConsumoFallido("");
    }
  });
}

// With FirstPrint the paper comes first and a failed print leaves nothing posted. Otherwise
// posting comes first, and a failed print leaves a posted document whose printing is repeated on
// its own.
void TKelvoTrasladosForm::GoAndUpdateTransaccion() {
  if (FirstPrint) {
    // The status must be set before the header is filled, since LoadEncabezadoTotales reads it to
    // decide what to include.
    PrintEncabezado.StatusOp = GetRealStatusOperacion();
    LoadEncabezadoTotales(PrintEncabezado);
    if (!PrintTransaccion(false, false, false, "", true)) {
      UsersMessage(37);
      B_Totalizar013->setEnabled(true);
      return;
    }
    if (!PostDocumento(false)) return;
    CleanTransaccion();
    PritCargoXTransformacion();
    return;
  }
  if (!PostDocumento(true)) return;
  // Set before printing: if that fails, the next click goes to ImprimirPosteado and does not post
  // the document twice.
  DocumentoPosteado = true;
  ImprimirPosteado();
}

// On failure DocumentoPosteado stays set and the button is enabled for another try; the document
// is cleared only once it is on paper.
bool TKelvoTrasladosForm::ImprimirPosteado() {
  if (!PrintTransaccion(false, false, false, "", false)) {
    UsersMessage(37);
    B_Totalizar013->setEnabled(true);
    return false;
  }
  DocumentoPosteado = false;
  PritCargoXTransformacion();
  CleanTransaccion();
  return true;
}

// Mode 0 tries the fiscal printer's own preliminary and then the layouts; other modes call
// PrintTransaccion with its first argument set.
void TKelvoTrasladosForm::MakeImpresionPreliminar(int mode) {
  PrintEncabezado.StatusOp = 1;
  LoadEncabezadoTotales(PrintEncabezado);
  PrintEncabezado.NumeroDocumento = "PRELIMINAR";
  if (mode == 0) {
    // A preliminary the fiscal printer took as a ticket is done; any other
    // prints on the layouts only: a preliminary is never a fiscal receipt.
    if (ElaboroPreliminarFiscal()) {
      B_Totalizar013->setEnabled(true);
      return;
    }
    // The switch belongs to the form and later printing depends on it, so it is put back both on
    // success and on an exception.
    const bool fiscal = OkUsandoFiscal;
    OkUsandoFiscal = false;
    try {
      PrintTransaccion(false, false, true, "", false);
    } catch (...) {
      OkUsandoFiscal = fiscal;
      throw;
    }
    OkUsandoFiscal = fiscal;
  } else {
    PrintTransaccion(true, false, false, "", false);
  }
  B_Totalizar013->setEnabled(true);
}

// The form's values are written after the base class's and so win wherever both fill the same
// field.
void TKelvoTrasladosForm::LoadEncabezado(PostingRun& run, bool print_first) {
  TKelvoMainTransacciones::LoadEncabezado(run, print_first);
  LoadEncabezadoTotales(run.EncabezadoOperacion);
}

// Expects StatusOp to be set already. Without a totals window, or with another status and kind,
// the header keeps "PENDIENTE" and the fields below stay unfilled.
void TKelvoTrasladosForm::LoadEncabezadoTotales(RegEncOperacion& h) {
  FillOtrosEncabezado(h);
  h.NameDocumento = PrxDocumento;
  h.NumeroDocumento = "PENDIENTE";
  h.Dep_Source = DepSource;
  h.Dep_Target = DepTarget;
  h.Dep_SourceName = DepositoSource->Text();
  h.Dep_TargetName = DepositoTarget->Text();
  h.MonedaOp = MonedaOperacion;
  h.Total_FactorCambio = Currency::FromInteger(1);
  const int kind = SourceOperacion;
  if ((h.StatusOp == 1 || kind == 30 || kind == 31) && KelvoTotales != nullptr) {
    const TKelvoTotales& t = *KelvoTotales;
    // A placeholder while the posting draws the real number.
    h.NumeroDocumento = std::to_string(RandomAllow(0, 2147483646));
    h.Clasificacion = t.ClasifyCode;
    h.DescripClasify = t.ComboOperacion->Text();
    h.Responsable = t.EditResponsable->text().toStdString();
    h.AutorizadoPor = t.EditAutorizado->text().toStdString();
    h.Proposito = t.EditProposito->text().toStdString();
    h.Total_CentroCosto = t.Edit_CentroDeCosto->text().toStdString();
    std::vector<std::string> lines;
    for (const QString& line : t.MemoDetalle->toPlainText().split('\n')) lines.push_back(line.toStdString());
    // Splitting an empty text yields one empty string, which would otherwise be saved as a blank
    // comment line.
    if (t.MemoDetalle->toPlainText().isEmpty()) lines.clear();
    LoadMemo(lines, h.Total_DetalleComentario);
    const std::string date = t.Edit_FEmision->text().trimmed().toStdString();
    TDateTime emision = 0;
    // A blank or unreadable date leaves the header's issue date as it was.
    if (!date.empty() && FechaTexto(date, emision)) h.TotalF_Emision = emision;
    SaveConsumoInterno(h);
  }
}

// Only shows the next number: the counter is read and not advanced. A missing table, row or
// counter column leaves the label unchanged.
void TKelvoTrasladosForm::RefreshNumeroDocumento() {
  if (PrxDocumento.empty()) return;
  const TKelvoSettings& s = Settings();
  nuxtor::TNUXTORTable sistema;
  Modules().SistemaFiles.Openfiles(sistema, "SSistema" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                   &Modules().SistemaFiles.qzDataBaseI, true);
  if (!sistema.Active() || sistema.IsEmpty()) return;
  std::string serie;
  sistema.First();
  // An active series has its own row of counters. If that row is not found, the first row is used
  // and no prefix is shown.
  if (OkActivarSerie(SourceOperacion) && !s.ActiveSerieVentas.empty()) {
    if (sistema.FindKey({nuxtor::Variant(s.ActiveSerieVentas)}))
      serie = sistema.FieldByName("DUMMYKEY")->AsString();
    else
      sistema.First();
  }
  const nuxtor::TField* counter = sistema.FindField(PrxDocumento);
  if (counter == nullptr) return;
  std::string text;
  GetStringProximaFactura(NumeroConAncho(counter->AsInteger(), s.LenDocument), text);
  Label_Documento->setText(QString::fromStdString(serie + text));
}

void TKelvoTrasladosForm::ActiveProgressBar(int maximum, int position, const std::string& caption) {
  LabelUpdate->setText(QString::fromStdString(caption.empty() ? std::string("Espere actualizando ...") : caption));
  // The panel takes 65 percent of the form: at 1000 pixels it is 650 wide and the bar 634.
  const int width = this->width() * 65 / 100;
  PanelProgress->resize(width, PanelProgress->height());
  ProgressBar1->resize(width - 16, ProgressBar1->height());
  const QRect list = MasterItems->geometry();
  // Rounds down for negative numbers as well, which plain division does not: -5 gives -3 instead
  // of -2. This matters when the panel is larger than the list.
  auto half = [](int n) { return n >= 0 ? n / 2 : (n - 1) / 2; };
  PanelProgress->move(list.left() + half(list.width() - PanelProgress->width()),
                      list.top() + half(list.height() - PanelProgress->height()));
  PanelProgress->show();
  PanelProgress->raise();
  ProgressBar1->setMaximum(maximum);
  ProgressBar1->setValue(position);
  // Drawn at once, because a long update may not return to the event loop to paint it.
  PanelProgress->repaint();
  LabelUpdate->repaint();
}

bool TKelvoTrasladosForm::FormCloseQuery() {
  // The panel may never have been created, so it is tested for null before its visibility.
  if (PanelDeposito != nullptr && PanelDeposito->isVisible()) return false;
  return TKelvoMainTransacciones::FormCloseQuery();
}
