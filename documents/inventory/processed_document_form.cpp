/*
 * Base window for work on a document that is already stored: the clerk picks a kind and types a
 * number or browses for it, and the document's header and lines are loaded. Both ways end in
 * CargarDocumento, which empties the window, fills EncabezadoOperacion, has the stored lines read
 * and then sets the buttons. Lines, EncabezadoOperacion, the serial lists and HasSerial are the
 * shared state, and CancelarTransaccion resets the loaded lines and serials whenever the kind or
 * number is changed by hand. Derived windows supply the kinds, the texts and the step after
 * loading.
 */
#include "documents/inventory/processed_document_form.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/memo_kelvo.h"
#include "documents/framework/memo_detalle_form.h"
#include "documents/framework/totales_rules.h"
#include "documents/inventory/processed_lines.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

TKelvoDocumentoProcesado::TKelvoDocumentoProcesado(TKelvoDataModules& modules, TOpInventario kind, QWidget* parent)
    : TKelvoTrasladosForm(modules, kind, parent) {
  LabelTipo = new QLabel("Tipo : ", PanelEncabezado);
  LabelTipo->setObjectName("LabelTipo");
  TipoDocumento = new QComboBox(PanelEncabezado);
  TipoDocumento->setObjectName("TipoDocumento");
  TipoDocumento->setToolTip("Indique el tipo de documento");
  EtiquetaNumero = new QLabel("Número : ", PanelEncabezado);
  EtiquetaNumero->setObjectName("EtiquetaNumero");
  auto* number = new QWidget(PanelEncabezado);
  auto* row = new QHBoxLayout(number);
  row->setContentsMargins(0, 0, 0, 0);
  Edit_Documento = new QLineEdit(number);
  Edit_Documento->setObjectName("Edit_Documento");
  Edit_Documento->setMaxLength(30);
  Edit_Documento->setToolTip("Indique el número del documento");
  DetalleDocumento006 = new QPushButton("...", number);
  DetalleDocumento006->setObjectName("DetalleDocumento006");
  DetalleDocumento006->setToolTip("Buscar el documento");
  row->addWidget(Edit_Documento, 1);
  row->addWidget(DetalleDocumento006);
  LabelPeriodo = new QLabel(PanelEncabezado);
  LabelPeriodo->setObjectName("LabelPeriodo");
  // The document's kind and number take the warehouses' place.
  delete PanelEncabezado->layout()->replaceWidget(Label_Deposito, LabelTipo);
  // replaceWidget hands back the old layout item, which the caller owns, hence the delete. The
  // replaced widget itself survives and has to be hidden below.
  delete PanelEncabezado->layout()->replaceWidget(DepositoSource, TipoDocumento);
  delete PanelEncabezado->layout()->replaceWidget(Label2, EtiquetaNumero);
  delete PanelEncabezado->layout()->replaceWidget(DepositoTarget, number);
  delete PanelEncabezado->layout()->replaceWidget(EtiquetaCosto, LabelPeriodo);
  for (QWidget* w : std::initializer_list<QWidget*>{Label_Deposito, DepositoSource, Label2, DepositoTarget,
                                                     EtiquetaCosto, Label_Costo})
    w->hide();
  B_Comentario023 = new QPushButton("C&omentarios", PanelTools);
  B_Comentario023->setObjectName("B_Comentario023");
  if (auto* tools = qobject_cast<QBoxLayout*>(PanelTools->layout()); tools != nullptr && tools->count() > 0)
    if (auto* first = qobject_cast<QBoxLayout*>(tools->itemAt(0)->layout())) first->insertWidget(5, B_Comentario023);
  connect(DetalleDocumento006, &QPushButton::clicked, this, [this] { DetalleDocumento006Click(); });
  connect(B_Comentario023, &QPushButton::clicked, this, [this] { B_Comentario023Click(); });
  // textEdited fires on typing but not on setText, so CargarDocumento can write the number without
  // cancelling its own load.
  connect(Edit_Documento, &QLineEdit::textEdited, this, [this] { Edit_DocumentoChange(); });
  // activated comes from the user's choice, even of the same entry again, so picking the current
  // kind also clears the loaded document.
  connect(TipoDocumento, &QComboBox::activated, this, [this] { CancelarTransaccion(); });
  connect(B_CancelOp002, &QPushButton::clicked, this, [this] { CancelarTransaccion(); });
}

TKelvoDocumentoProcesado::~TKelvoDocumentoProcesado() = default;

// The combo's row number is the index into TransTipo, so both grow together; once the array is
// full the kind is left out of both.
void TKelvoDocumentoProcesado::AddTransaccion(const std::string& caption, TOpInventario kind) {
  if (NPos >= TransTipo.size()) return;
  TipoDocumento->addItem(QString::fromStdString(caption + " "));
  TransTipo[NPos++] = kind;
}

TOpInventario TKelvoDocumentoProcesado::TipoElegido() const {
  const int at = TipoDocumento->currentIndex();
  // With no entry selected currentIndex is -1, which gives _None instead of an index out of range.
  return at >= 0 && at < NPos ? TransTipo[static_cast<std::size_t>(at)] : _None;
}

void TKelvoDocumentoProcesado::ActiveBotones() {
  TKelvoTrasladosForm::ActiveBotones();
  Label_Descripcion->setText(QString::fromStdString(MenuEntryCaption(MenuEntry())));
  // Hidden after the base call so that this class has the last word on loading, saving and
  // reprinting.
  for (QPushButton* b : {B_Cargar011, B_Guardar012}) b->hide();
  for (QAction* a : {Menu_Cargar, Menu_Guardar, MenuReimpresion}) a->setVisible(false);
  ShowToolButton(B_Reimpresion, false);
}

void TKelvoDocumentoProcesado::showEvent(QShowEvent* event) {
  TKelvoTrasladosForm::showEvent(event);
  // Qt sends a show event each time the window reappears; the flag keeps FormShowProcesado to the
  // first one.
  if (procesado_shown_) return;
  procesado_shown_ = true;
  FormShowProcesado();
}

void TKelvoDocumentoProcesado::FormShowProcesado() {
  ActiveBotones();
  for (QPushButton* b : {B_Insertar009, B_Borrar010}) b->hide();
  EnableBotones();
  Edit_Documento->setFocus();
}

void TKelvoDocumentoProcesado::EnableBotones() {
  // Lines holds one entry that is not an item (CargarDocumento reports Count() - 1 as loaded), so
  // a count of 1 means nothing to work on.
  const bool lines = Lines.Count() > 1;
  B_Seriales->setEnabled(lines);
  MenuSeriales->setEnabled(lines);
  B_Totalizar013->setEnabled(lines);
  MenuTotalizar->setEnabled(lines);
  B_Comentario023->setEnabled(lines);
  B_Detalle008->setEnabled(lines);
  MenuDetalle->setEnabled(lines);
}

// Returns the document's FTI_AUTOINCREMENT, or 0 when the table is closed, nothing matches or the
// match is not visible.
int32_t TKelvoDocumentoProcesado::BuscarDocumento(const std::string& number) {
  TNUXTORTable& headers = Modules().DataModuleTrans.FTI_OPERACIONINV;
  if (!headers.Active()) return 0;
  TTableStateGuard guard(headers);
  headers.Refresh();
  headers.SetIndexName("FTI_KEYDOCUMENTO");
  // Status 4 wins over status 1 when both exist. An invisible row under 4 ends the search with 0,
  // without trying 1.
  for (const int status : {4, 1}) {
    if (!headers.FindKey({Variant(static_cast<int32_t>(TipoElegido())), Variant(status), Variant(number)})) continue;
    if (!headers.FieldByName("FTI_VISIBLE")->AsBoolean()) return 0;
    return headers.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  }
  return 0;
}

// Splits a stored comment into at most 21 lines of 100 characters. Longer lines are cut, not
// wrapped: of 250 characters the first 100 stay.
std::vector<std::string> TKelvoDocumentoProcesado::GetMemo(const std::string& text) {
  std::vector<std::string> lines;
  std::string piece;
  const std::string bounded = text.substr(0, 32767);
  auto push = [&] {
    // Empty pieces are dropped, so "ab\r\n\r\ncd" gives just "ab" and "cd", and the pair \r\n does
    // not produce a blank line.
    if (!piece.empty() && lines.size() < 21) lines.push_back(piece.substr(0, 100));
    piece.clear();
  };
  for (char c : bounded) {
    if (c == '\r' || c == '\n')
      push();
    else
      piece += c;
  }
  // The last line may have no line end after it, so it is pushed here.
  push();
  return lines;
}

// Returns false both when the row is missing and when its date fails PeriodoValido. In the second
// case the header and the comment window are already filled, so false does not mean that
// EncabezadoOperacion is untouched.
bool TKelvoDocumentoProcesado::LoadRegistroEncabezado(int32_t autoinc) {
  TNUXTORTable& headers = Modules().DataModuleTrans.FTI_OPERACIONINV;
  TTableStateGuard guard(headers);
  headers.SetIndexName("");
  headers.Refresh();
  if (!headers.FindKey({Variant(autoinc)})) return false;
  RegEncOperacion& h = EncabezadoOperacion;
  auto text = [&](const char* field) { return headers.FieldByName(field)->AsString(); };
  h.Tipo_Documento = static_cast<TOpInventario>(headers.FieldByName("FTI_TIPO")->AsInteger());
  h.StatusOp = headers.FieldByName("FTI_STATUS")->AsInteger();
  h.AutoCode = autoinc;
  h.Dep_Source = headers.FieldByName("FTI_DEPOSITOSOURCE")->AsInteger();
  h.NumeroDocumento = text("FTI_DOCUMENTO").substr(0, 30);
  h.TotalF_Emision = headers.FieldByName("FTI_FECHAEMISION")->AsFloat();
  const int kind = h.Tipo_Documento;
  // The range test relies on the order of TOpInventario. Kinds inside it take the cost total and
  // FTI_RESPONSABLE as the responsible person; the others take the net total and the contact
  // person, and FTI_RESPONSABLE goes to Total_RSTransportista.
  if (kind >= _Traslados && kind <= _Descargos) {
    h.TotalCosto = Currency::FromDouble(headers.FieldByName("FTI_TOTALCOSTO")->AsFloat());
    h.Responsable = text("FTI_RESPONSABLE");
  } else {
    h.TotalCosto = Currency::FromDouble(headers.FieldByName("FTI_TOTALNETO")->AsFloat());
    h.Responsable = text("FTI_PERSONACONTACTO");
    h.Total_RSTransportista = text("FTI_RESPONSABLE");
  }
  h.AutorizadoPor = text("FTI_AUTORIZADOPOR");
  h.Proposito = text("FTI_PROPOSITO");
  h.DescripClasify = text("FTI_DESCRIPCLASIFY");
  // Cleared first, so a closed warehouse table or an unknown code leaves the name empty.
  h.Dep_SourceName.clear();
  TNUXTORTable& warehouses = Modules().InventarioFiles.FDP_DEPOSITO;
  if (warehouses.Active()) {
    TTableStateGuard warehouse_guard(warehouses);
    warehouses.SetIndexName("");
    if (warehouses.FindKey({Variant(h.Dep_Source)})) h.Dep_SourceName = warehouses.FieldByName("FDP_DESCRIPCION")->AsString();
  }
  LoadMemo(GetMemo(text("FTI_DETALLECOMENTARIO")), h.Total_DetalleComentario);
  FillDetalleMemoTransaccion(0);
  return PeriodoValido(h.TotalF_Emision);
}

// Mode 0 copies the header's comment to the window; any other mode copies the window's text back,
// skipping blank lines and closing the gaps.
void TKelvoDocumentoProcesado::FillDetalleMemoTransaccion(int mode) {
  if (MemoDetalle == nullptr) return;
  if (mode == 0) {
    QStringList lines;
    for (const auto& line : EncabezadoOperacion.Total_DetalleComentario)
      if (!TrimI(line.str(), false, '\0').empty()) lines << QString::fromStdString(line.str());
    MemoDetalle->MemoKelvo1->setPlainText(lines.join('\n'));
    return;
  }
  // Emptied first, so a shorter text leaves no old lines behind it.
  EncabezadoOperacion.Total_DetalleComentario = {};
  int n = 0;
  for (const std::string& line : MemoDetalle->Lineas()) {
    // The limit of 21 also keeps n inside the header's comment array.
    if (TrimI(line, false, '\0').empty() || n >= 21) continue;
    EncabezadoOperacion.Total_DetalleComentario[static_cast<std::size_t>(n++)] = line.substr(0, 100);
  }
}

void TKelvoDocumentoProcesado::B_Comentario023Click() {
  if (MemoDetalle == nullptr) return;
  MemoDetalle->setWindowTitle("Comentarios");
  MemoDetalle->exec();
}

void TKelvoDocumentoProcesado::CancelarTransaccion() {
  CleanTransaccion();
  Lines.Clear();
  RefreshLines();
  ItemsSeriales.clear();
  ItemsCompuesto.clear();
  HasSerial = false;
  // Comes last because it judges by Lines.Count(), which must already be cleared.
  EnableBotones();
}

void TKelvoDocumentoProcesado::Edit_DocumentoChange() {
  // Once the number is edited, the loaded lines no longer belong to what the field shows.
  if (Lines.Count() > 1) CancelarTransaccion();
}

bool TKelvoDocumentoProcesado::AgregarLinea(const RegItemsProducto& line) {
  // A MaxNumeroItems of 0 or less sets no limit. Refused lines are counted in Omitidas, which
  // CargarDocumento reports after the load.
  if (MaxNumeroItems > 0 && Lines.Count() >= MaxNumeroItems) {
    ++Omitidas;
    return false;
  }
  // The list gets its own copy, so the caller may reuse its record for the next line.
  auto item = std::make_shared<RegItemsProducto>(line);
  Lines.AddLine(item->DetalleDescr.str(), item);
  return true;
}

void TKelvoDocumentoProcesado::CargarDocumento(int32_t autoinc, const std::string& number, TDateTime date) {
  CancelarTransaccion();
  Omitidas = 0;
  EncabezadoOperacion = RegEncOperacion();
  Edit_Documento->setText(QString::fromStdString(number));
  Label_Documento->setText(QString::fromStdString(number));
  // A date of 0 leaves the label alone; Edit_DocumentoKeyDown passes 0 and fills it afterwards
  // from the loaded header.
  if (date > 0) Label_Fecha->setText(QString::fromStdString(FormatDateTime("dd/mm/yyyy", date)));
  DisablePanel();
  // Assumes there will be no lines; a refused header replaces the text with the period message.
  // Either one is shown only if HasSerial is still false after loading.
  std::string message = SinLineasText();
  // Must come before the lines are read, since it sets the Tipo_Documento that ReadAndLoadItems is
  // given.
  if (LoadRegistroEncabezado(autoinc)) {
    TLoadArguments arguments;
    arguments.YaProcesadas = true;
    Stored().ReadAndLoadItems(EncabezadoOperacion.Tipo_Documento, autoinc, number, arguments);
  } else {
    message = PeriodoText();
  }
  RefreshLines();
  if (Lines.Count() > 1) MasterItems->setCurrentRow(0);
  UpdateStatusCosto();
  EnableBotones();
  // Runs once lines, cost and buttons are set, so a derived window can adjust the finished state
  // before any message appears.
  DespuesDeCargar();
  if (Omitidas > 0) MessageDlg(SoloSeCargaronText(Lines.Count() - 1), mtWarning, mbOK);
  if (HasSerial)
    MasterItems->setFocus();
  else if (!message.empty())
    MessageDlg(message, mtInformation, mbOK);
}

void TKelvoDocumentoProcesado::Edit_DocumentoKeyDown(int key) {
  const std::string number = TrimI(Edit_Documento->text().toStdString(), false, '\0');
  if (key == Qt::Key_Up) {
    TipoDocumento->setFocus();
    return;
  }
  // Enter on an empty field moves to the browse button, as Down does, instead of searching for an
  // empty number.
  if (key == Qt::Key_Down || (number.empty() && (key == Qt::Key_Return || key == Qt::Key_Enter))) {
    DetalleDocumento006->setFocus();
    return;
  }
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
  const int32_t autoinc = BuscarDocumento(number);
  // An unknown number does nothing here: no message, and the window is left as it is.
  if (autoinc == 0) return;
  CargarDocumento(autoinc, number, 0);
  if (EncabezadoOperacion.TotalF_Emision > 0)
    Label_Fecha->setText(QString::fromStdString(FormatDateTime("dd/mm/yyyy", EncabezadoOperacion.TotalF_Emision)));
}

bool TKelvoDocumentoProcesado::FormEventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit_Documento && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Up || key == Qt::Key_Down) {
      // Qt does not support exceptions leaving an event handler, so a failed load ends in a
      // message. The key counts as handled either way.
      try {
        Edit_DocumentoKeyDown(key);
      } catch (const std::exception& error) {
        MessageDlg(error.what(), mtError, mbOK);
      }
      return true;
    }
  }
  return TKelvoTrasladosForm::FormEventFilter(watched, event);
}

void TKelvoDocumentoProcesado::DetalleDocumento006Click() {
  const TOpInventario kind = TipoElegido();
  TPurchaseBrowserRequest request;
  request.AllowEmptyShow = request.ActiveHistorico = request.GotoEnd = request.InsideLoadSeriales = true;
  request.AllowShareDocument = ShareDocument;
  request.AllowDelete = DeleteGuardadas;
  request.ActualOperacion = kind;
  request.SourceName = "Información de " + TipoDocumento->currentText().toStdString();
  request.PrivateDocument = !ShareDocument;
  request.EnabledAll = false;
  request.EnabledOpt = CheckedType{static_cast<int>(kind)};
  request.CheckedOpt = CheckedType{static_cast<int>(kind)};
  request.EnabledStatus = CheckedType{2, 4};
  request.CheckedStatus = CheckedType{2};
  std::optional<RegUnicoOperacion> chosen;
  // The kind decides which browser opens: the purchase range first, then the sales set, and the
  // general one for the rest. The range relies on the enum's order.
  if (kind >= _OrdenCompra && kind <= _NEntregaCompras) {
    request.ForceActiveTransito = kind == _OrdenCompra || kind == _NEntregaCompras;
    chosen = ChoosePurchaseDocument(this, request).Chosen;
  } else if (TransaccionesDeVentas.Contains(kind)) {
    chosen = ChooseSalesDocument(request, kind == _Presupuestos || kind == _Pedidos || kind == _NEntregaClientes);
  } else {
    chosen = ChooseStoredDocument(this, request).Chosen;
  }
  // Leaving the browser without a choice restores the history period at once; after a choice that
  // waits until the window closes.
  if (!chosen) {
    RestoreHistoryPeriod();
    return;
  }
  CargarDocumento(chosen->NAutoInc, chosen->U_Code, chosen->FEmision);
}

void TKelvoDocumentoProcesado::AnularHistorico() { RestoreHistoryPeriod(); }

void TKelvoDocumentoProcesado::closeEvent(QCloseEvent* event) {
  TKelvoTrasladosForm::closeEvent(event);
  // The base class may refuse to close; the period is restored only when the window really goes.
  if (event->isAccepted()) AnularHistorico();
}
