/*
 * Sends out goods that an invoice left pending, using the processed-document form to load it. Each
 * stored line goes through InsertItemsControlados, which turns away those with nothing to
 * dispatch; the rest wait in Lines, with the quantity to dispatch in CantOrigen and its ceiling in
 * CantOriginal. Totalizar gives Lines to TDeliveryUpdate, then prints and clears the window on
 * success, or loads the invoice again on a refusal. The period and update date that PeriodoValido
 * tests are read when the window is shown.
 */
#include "documents/inventory/kelvo_entrega_mercancia_form.h"

#include <fstream>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/past_periods.h"
#include "core/path_mapper.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/startup/user_options.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/memo_kelvo.h"
#include "documents/framework/item_editor_rules.h"
#include "documents/framework/memo_detalle_form.h"
#include "documents/inventory/delivery_update.h"
#include "documents/inventory/processed_lines.h"
#include "engine/dataset/nuxtor_table.h"

void RegisterEntregaMercanciaForm(TKelvoDataModules& modules) {
  RegisterWindowClass("TKelvoEntregaMercanciiaForm",
                      DocumentWindowClass(modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
                        return new TKelvoEntregaMercanciiaForm(data, request.Owner);
                      }));
}

TKelvoEntregaMercanciiaForm::TKelvoEntregaMercanciiaForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoDocumentoProcesado(modules, _EntregaMercancia, parent) {
  setObjectName("KelvoEntregaMercanciiaForm");
  LabelCtdDespacho = new QLabel("Cantidad :", PanelDeposito);
  LabelCtdDespacho->setObjectName("LabelCtdDespacho");
  EditCtdDespacho = new TKelvoNumberEdit(PanelDeposito);
  EditCtdDespacho->setObjectName("EditCtdDespacho");
  // The quantity field gets a new row below those the base laid out. It stays hidden until
  // ActiveCantidadDespacho opens it for a line.
  if (auto* grid = qobject_cast<QGridLayout*>(PanelDeposito->layout())) {
    const int row = grid->rowCount();
    grid->addWidget(LabelCtdDespacho, row, 0);
    grid->addWidget(EditCtdDespacho, row, 1);
  }
  LabelCtdDespacho->hide();
  EditCtdDespacho->hide();
  connect(MasterItems, &QListWidget::itemDoubleClicked, this, [this] { ActiveSerializacionPostVenta(); });
}

void TKelvoEntregaMercanciiaForm::FormCreate() {
  TKelvoDocumentoProcesado::FormCreate();
  SourceOperacion = _EntregaMercancia;
  if (entrega_created_) return;
  entrega_created_ = true;
  // The counter and the user options below are the same ones the serialization window uses, so a
  // change to either reaches both windows.
  PrxDocumento = "NO_PRXSERIALIZACION";
  setWindowTitle(QString::fromStdString(MenuEntryCaption("Menu_EntregaMercancia")));
  const TUserOptions& o = UserOptions();
  ApplyUsersOtros(o.SpecialLoadSerialItem, *this);
  ApplyEntryFlags(o.LoadSerialItem, *this);
  ChangeDepositos = o.LoadSerialItemSpecial[0];
  AllowEntradaAcelerada = false;
  PutMessageOnLoad = false;
  InsideModuleSeriales = true;
  NoBlockItem = false;  // a double click asks the quantity to dispatch instead
  TitElementos = 4;
  setProperty("ExitControl", QVariant::fromValue<QObject*>(Edit_Documento));
  PrepareGrid();
}

bool TKelvoEntregaMercanciiaForm::NoShowModule(bool argument) {
  const bool hidden = TKelvoDocumentoProcesado::NoShowModule(argument);
  // Runs after the base and replaces its list of kinds. TransTipo and NPos are emptied together
  // with the combo so that invoices take position 0 in all of them; the combo is then locked on
  // that single entry.
  TipoDocumento->clear();
  TransTipo = {};
  NPos = 0;
  AddTransaccion(MenuEntryCaption("Menu_Facturas"), _Ventas);
  TipoDocumento->setCurrentIndex(0);
  TipoDocumento->setEnabled(false);
  return hidden;
}

void TKelvoEntregaMercanciiaForm::FormShowProcesado() {
  TKelvoDocumentoProcesado::FormShowProcesado();
  ShowToolButton(B_Reimpresion, false);
  ShowToolButton(B_Seriales, false);
  MenuOtros->menuAction()->setVisible(false);
  MenuReimpresion->setVisible(false);
  UpdateFechaHistorico();
  LoadFechaServicePack();
}

// Starts from the current period and replaces it only when a history prefix is set and that
// period's summary can be read. Black is set first, so a label turned red by an earlier closed
// period does not stay red.
void TKelvoEntregaMercanciiaForm::UpdateFechaHistorico() {
  const TKelvoSettings& s = Settings();
  LocalInitDate = s.FechaInitPeriodo;
  LocalFinDate = s.FechaFinPeriodo;
  QPalette palette = LabelPeriodo->palette();
  palette.setColor(QPalette::WindowText, Qt::black);
  bool closed = false;
  if (!s.PREFIXHISTORICO.empty()) {
    TNodoHistorico node;
    bool read = false;
    try {
      read = CantLoadFileConfig(s.HISTORIADATAPATH, node);
    } catch (const std::runtime_error&) {
      // An unreadable summary: the current period is shown.
    }
    if (read) {
      LocalInitDate = FormatDateTime("dd/mm/yyyy", node.FechaI);
      LocalFinDate = FormatDateTime("dd/mm/yyyy", node.FechaF);
      palette.setColor(QPalette::WindowText, Qt::red);
      closed = true;
    }
  }
  LabelPeriodo->setPalette(palette);
  LabelPeriodo->setText(QString::fromStdString((closed ? "Período Histórico del " : "Período actual del ") +
                                               LocalInitDate + " al " + LocalFinDate));
}

// A missing or empty file leaves FechaUpdate as it was, 0 at the start; a first line that is no
// date sets it to 0. With 0, OkFechaUpdate accepts any date.
void TKelvoEntregaMercanciiaForm::LoadFechaServicePack() {
  const TKelvoSettings& s = Settings();
  std::ifstream file(ResolvePath(s.DATABASEPATH + s.DATAPATH + "FUpdateVersion.txt"));
  std::string first;
  if (!file || !std::getline(file, first)) return;
  // getline drops the line feed but keeps the carriage return of a Windows text file, which has to
  // go before the date is parsed.
  if (!first.empty() && first.back() == '\r') first.pop_back();
  TDateTime date = 0;
  FechaUpdate = TryStrToDate(TrimI(first, false, '\0'), date) ? date : 0;
}

bool TKelvoEntregaMercanciiaForm::PeriodoValido(TDateTime date) {
  TDateTime from = 0, to = 0;
  if (!OkFechaUpdate(date)) return false;
  // If either bound cannot be read as a date, the period is not checked and the document passes.
  if (!TryStrToDate(LocalInitDate, from) || !TryStrToDate(LocalFinDate, to)) return true;
  // A TDateTime counts days and keeps the time as a fraction. With a period ending on day 100, a
  // document of that evening is 100.8: it passes against 101 but would fail against 100.
  return date >= from && date < to + 1;
}

// Returning false leaves the line out of the window. That happens when its product is no longer
// found, when OkProductosXDespachar turns it down or when its quantity is zero. The guard is there
// because the lookup moves the product table and changes its index.
bool TKelvoEntregaMercanciiaForm::InsertItemsControlados(nuxtor::TNUXTORTable& table, bool&, Currency,
                                                         const TLoadArguments&) {
  nuxtor::TNUXTORTable& products = Modules().InventarioFiles.FI_INVENTARIOS;
  TTableStateGuard guard(products);
  products.SetIndexName("");
  products.Refresh();
  if (!products.FindKey({nuxtor::Variant(table.FieldByName("FDI_CODIGO")->AsString())})) return false;
  if (!OkProductosXDespachar(table, products)) return false;
  const RegItemsProducto line = LineaProcesada(table, products, PrimaryKey);
  if (line.Cantidad == Currency()) return false;
  HasSerial = true;
  return AgregarLinea(line);
}

// Draws two columns to the right of the given rectangle. With its right edge at 299 and sections
// of 70 and 80, the quantity takes 300 to 370 and CantOrigen 370 to 450, each ending 4 pixels
// early. A section that does not exist counts as 60, and the last column is cut at the edge of the
// viewport.
void TKelvoEntregaMercanciiaForm::PrintCantidadPrecio(QPainter& canvas, int, QRect rect, const RegItemsProducto& line) {
  const int decimals = line._Decimal ? Settings().DecimalAllowCtd : 0;
  auto draw = [&](int from, int to, Currency value) {
    const QString text = QString::fromStdString(TrimI(Format("%15.*N", {decimals, value}), false, '\0'));
    canvas.drawText(QRect(from, rect.top() + 2, to - from - 4, rect.height() - 2), Qt::AlignRight | Qt::AlignTop, text);
  };
  const int quantity_left = rect.right() + 1;
  const int quantity_right = quantity_left + (Sections.size() > 2 ? Sections[2].Width : 60);
  const int pending_right =
      std::min(quantity_right + (Sections.size() > 3 ? Sections[3].Width : 60), MasterItems->viewport()->width() - 1);
  draw(quantity_left, quantity_right, line.Cantidad);
  draw(quantity_right, pending_right, line.CantOrigen);
}

void TKelvoEntregaMercanciiaForm::ActiveSerializacionPostVenta() {
  if (SelectedLine() == nullptr) return;
  ActivarDepositosParticulares(9);
}

// Opens the field on the selected line, limited to 0 up to CantOriginal and starting from the
// present CantOrigen. Decimals are allowed only when the line's product takes them.
void TKelvoEntregaMercanciiaForm::ActiveCantidadDespacho() {
  const RegItemsProducto* line = SelectedLine();
  if (line == nullptr) return;
  LabelCtdDespacho->show();
  EditCtdDespacho->show();
  TKelvoNumberObject& number = EditCtdDespacho->KelvoNumberObject();
  number.SetDecimales(line->_Decimal ? Settings().DecimalAllowCtd : 0);
  number.NNegative = true;
  number.SetMinValor(Currency());
  number.SetMaxValor(line->CantOriginal);
  EditCtdDespacho->SetInitText(line->CantOrigen);
  EditCtdDespacho->selectAll();
  FocoParticular = EditCtdDespacho;
}

void TKelvoEntregaMercanciiaForm::UpdateCantidadDespacho() {
  RegItemsProducto* line = SelectedLine();
  // Hidden before the line is checked, so the field does not stay open when the selection is gone.
  LabelCtdDespacho->hide();
  EditCtdDespacho->hide();
  if (line == nullptr) return;
  // Clamped again whatever the field let through: with 10 in CantOriginal, 12 becomes 10 and -1
  // becomes 0. CantOriginal must not be negative, since std::clamp needs its bounds in order.
  line->CantOrigen = std::clamp(EditCtdDespacho->Value(), Currency(), line->CantOriginal);
  MasterItems->viewport()->update();
}

void TKelvoEntregaMercanciiaForm::B_Totalizar013Click() {
  if (Settings().InTraining) return;
  if (MessageDlg("Actualizar el documento. Confirme su selección.", mtConfirmation, mbYes | mbNo) != mrYes) return;
  if (!TDeliveryUpdate::NoTieneCantidades(Lines.Entries)) {
    Lines.Recount();
    RefreshLines();
    return;
  }
  Lines.Recount();
  RefreshLines();
  // Number and code are set aside before the update, so that a refusal can load the same invoice
  // again.
  const int32_t autoinc = EncabezadoOperacion.AutoCode;
  const std::string number = EncabezadoOperacion.NumeroDocumento.str();
  ActiveProgressBar(Lines.Count(), 0, "Espere actualizando ...");
  TDeliveryResult result;
  try {
    TDeliveryUpdate update(Modules());
    // An exception and a refusal end differently. After an exception the lines stay as typed, so
    // Totalizar can be pressed again; after a refusal the invoice is reloaded and the typed
    // quantities are replaced by the stored state.
    result = update.Entregar(Lines.Entries);
  } catch (const std::exception& error) {
    ActiveProgressBar(0, 0, "");
    MessageDlg(error.what(), mtError, mbOK);
    return;
  }
  ActiveProgressBar(0, 0, "");
  if (!result.Ok) {
    MessageDlg(result.Error, mtWarning, mbOK);
    CargarDocumento(autoinc, number, EncabezadoOperacion.TotalF_Emision);  // as it stands now
    return;
  }
  // The memo, the header copy and the voucher all need the loaded document, so they come before
  // CancelarTransaccion. The copy is marked as a sale because its lines belong to an invoice. A
  // failed print only shows a message: the delivery is already recorded, and the window is cleared
  // all the same.
  FillDetalleMemoTransaccion(1);
  PrintEncabezado = EncabezadoOperacion;
  PrintEncabezado.SourceOpeSerial = _Ventas;
  if (!PrintTransaccion(false, false, false, "", false)) UsersMessage(37);
  CancelarTransaccion();
  Edit_Documento->clear();
  Edit_Documento->setFocus();
  if (MemoDetalle != nullptr) MemoDetalle->MemoKelvo1->clear();
}
