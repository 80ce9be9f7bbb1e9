/*
 * Assigns serial numbers to the lines of a document recorded earlier. Loading keeps the lines
 * whose product or parts use serials and adds their recorded serials to ItemsSeriales, marked so
 * that they are not written twice. The clerk then works line by line: a plain product goes
 * straight to the serial dialog, while a compound is handled part by part on a work copy that
 * takes the place of the line's serials once its window closes. Totalizar passes the lines and
 * ItemsSeriales to TSerialAssignment, and on success prints and clears the window.
 */
#include "documents/inventory/kelvo_serializacion_form.h"

#include <limits>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/environment.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/startup/user_options.h"
#include "core/system_messages.h"
#include "core/widgets/memo_kelvo.h"
#include "documents/framework/item_editor_rules.h"
#include "documents/framework/memo_detalle_form.h"
#include "documents/framework/serial_lists.h"
#include "documents/framework/trans_seriales_form.h"
#include "documents/inventory/processed_lines.h"
#include "documents/inventory/serial_assignment.h"
#include "engine/dataset/nuxtor_table.h"
#include "inventory/pricing/windows/sustitutos_form.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

constexpr int kManejaSeriales = 8;  // a kind's option flag: serials managed
// The largest int32 stands for "no limit" in the fields that ask for a maximum.
constexpr int32_t kSinLimite = std::numeric_limits<int32_t>::max();

// Brings a float field into Currency, so that it can be multiplied and compared with the line's
// own quantities.
Currency Amount(nuxtor::TDataSet& table, const char* field) {
  return Currency::FromDouble(table.FieldByName(field)->AsFloat());
}

}  // namespace

void RegisterSerializacionForm(TKelvoDataModules& modules) {
  RegisterWindowClass("TKelvoSerializacionForm",
                      DocumentWindowClass(modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
                        return new TKelvoSerializacionForm(data, request.Owner);
                      }));
}

TKelvoSerializacionForm::TKelvoSerializacionForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoDocumentoProcesado(modules, _Serializacion, parent) {
  setObjectName("KelvoSerializacionForm");
  connect(MasterItems, &QListWidget::itemDoubleClicked, this, [this] { B_SerialesClick2(); });
  // "Seriales" assigns the selected line's serials here.
  disconnect(B_Seriales, nullptr, nullptr, nullptr);
  // With these null arguments Qt drops all connections made from the sender's signals. It must
  // come before the connects below, which would be lost too; without it the base's handler would
  // run next to this one.
  disconnect(MenuSeriales, nullptr, nullptr, nullptr);
  connect(B_Seriales, &QToolButton::clicked, this, [this] { B_SerialesClick2(); });
  connect(MenuSeriales, &QAction::triggered, this, [this] { B_SerialesClick2(); });
}

void TKelvoSerializacionForm::FormCreate() {
  TKelvoDocumentoProcesado::FormCreate();
  SourceOperacion = _Serializacion;
  // What follows is done once; the base's part and SourceOperacion are redone on each call.
  if (serializacion_created_) return;
  serializacion_created_ = true;
  PrxDocumento = "NO_PRXSERIALIZACION";
  setWindowTitle(QString::fromStdString(MenuEntryCaption("Menu_Serializar")));
  const TUserOptions& o = UserOptions();
  ApplyUsersOtros(o.SpecialLoadSerialItem, *this);
  ApplyEntryFlags(o.LoadSerialItem, *this);
  ChangeDepositos = o.LoadSerialItemSpecial[0];
  AllowEntradaAcelerada = false;
  PutMessageOnLoad = false;
  InsideModuleSeriales = true;
  NoBlockItem = false;
  setProperty("ExitControl", QVariant::fromValue<QObject*>(Edit_Documento));
}

// Builds the list of kinds before the base runs, so the base already finds a kind selected.
// Returning true means that the window is not shown.
bool TKelvoSerializacionForm::NoShowModule(bool argument) {
  TipoDocumento->clear();
  TransTipo = {};
  NPos = 0;
  const TUserOptions& o = UserOptions();
  // The order here is the order in the combo. The flags are references into the user's options, so
  // nothing is copied.
  const struct {
    TOpInventario kind;
    const TOptionFlags& flags;
    const char* entry;
  } kinds[] = {
      {_Cargos, o.CargosItem, "CargosOption"},
      {_Descargos, o.DescargosItem, "DescargosOption"},
      {_OrdenCompra, o.OrdenCompraItem, "Menu_OrdenesCompra"},
      {_Compras, o.ComprasItem, "Menu_Compras"},
      {_DevCompras, o.DevComprasItem, "Menu_Devolucion_Compras"},
      {_NEntregaCompras, o.NotaEntregaPItem, "Menu_NotasProveedor"},
      {_Presupuestos, o.PresupuestoItem, "Menu_Presupuestos"},
      {_Pedidos, o.PedidosItem, "Menu_Pedidos"},
      {_NEntregaClientes, o.NEntregaItem, "Menu_NotasdeEntrega"},
      {_Apartados, o.ApartadosItem, "Menu_Apartados"},
      {_Ventas, o.FacturaItem, "Menu_Facturas"},
      {_DevVentas, o.DevolucionItem, "Menu_Devoluciones"},
  };
  int invoices = -1;
  for (const auto& k : kinds) {
    if (!k.flags[kManejaSeriales]) continue;
    // NPos is read before the entry is added, when it is still the position that entry will take.
    // If charges, purchases and invoices manage serials, this keeps 2 and the combo starts on
    // invoices; without invoices it starts on the first entry.
    if (k.kind == _Ventas) invoices = NPos;
    AddTransaccion(MenuEntryCaption(k.entry), k.kind);
  }
  // No kind manages serials for this user: there is nothing to choose, so the base is not called
  // at all.
  if (NPos == 0) {
    UsersMessage(83);
    return true;
  }
  TipoDocumento->setCurrentIndex(invoices >= 0 ? invoices : 0);
  return TKelvoDocumentoProcesado::NoShowModule(argument);
}

void TKelvoSerializacionForm::FormShowProcesado() {
  TKelvoDocumentoProcesado::FormShowProcesado();
  ShowToolButton(B_Reimpresion, false);
  MenuReimpresion->setVisible(false);
  ShowToolButton(B_Seriales, true);
}

// Shares message 83 with NoShowModule, less its first character. The message must not be empty,
// because substr(1) throws on an empty string.
std::string TKelvoSerializacionForm::SinLineasText() const {
  return KelvoMessageString().at(83).substr(1);
}

// Adds the parts of one compound line to ItemsCompuesto. With AllowDetallePartes they come from
// the parts stored with the document; otherwise from the product's present composition, multiplied
// by the line's quantity. RandomTrans ties each node to its line, as the list is shared by all
// lines.
void TKelvoSerializacionForm::LoadPartes(const RegItemsProducto& line) {
  if (Settings().AllowDetallePartes) {
    TNUXTORTable& parts = Modules().DataModuleTrans.FTI_PARTES;
    if (!parts.Active()) return;
    TTableStateGuard guard(parts);
    parts.Refresh();
    parts.SetIndexName("");
    // Both bounds are the same pair, document code and line, so the range holds the parts of this
    // line alone.
    parts.SetRange({Variant(line.AutoIncOrigen), Variant(line.RandomPosTran)},
                   {Variant(line.AutoIncOrigen), Variant(line.RandomPosTran)});
    for (parts.First(); !parts.Eof(); parts.Next()) {
      TNodosCompuestos node;
      node.ProductoOrigen = parts.FieldByName("FDC_CODEPRODUCTO")->AsString();
      node.SubProducto = parts.FieldByName("FDC_CODEPARTE")->AsString();
      node.RandomTrans = line.RandomPosTran;
      node.ParteXcantidad = Amount(parts, "FDC_CANTIDAD");
      node.PUsaSeriales = parts.FieldByName("FDC_USASERIALES")->AsBoolean();
      node.PCantidad = Amount(parts, "FDC_CANTIDADPRODUCTO");
      ItemsCompuesto.push_back(node);
    }
    // Ends here even when no stored part was found: the present composition is not used as a
    // substitute.
    return;
  }
  TNUXTORTable& parts = Modules().InventarioFiles.FC_COMPUESTOS;
  if (!parts.Active()) return;
  TTableStateGuard guard(parts);
  parts.Refresh();
  parts.SetIndexName("FI_KEYPARTE");
  const std::string code = line.RealCode.str();
  parts.SetRange({Variant(code)}, {Variant(code)});
  TNUXTORTable& products = Modules().InventarioFiles.FI_INVENTARIOS;
  for (parts.First(); !parts.Eof(); parts.Next()) {
    if (!parts.FieldByName("FC_VISIBLE")->AsBoolean()) continue;  // hidden parts are never offered
    TNodosCompuestos node;
    node.ProductoOrigen = code;
    node.SubProducto = parts.FieldByName("FC_CODIGOP")->AsString();
    node.RandomTrans = line.RandomPosTran;
    node.PCantidad = Amount(parts, "FC_CANTIDAD");
    // PCantidad is for one compound, ParteXcantidad for the whole line: 2 per compound on a line
    // of 3 gives 6.
    node.ParteXcantidad = node.PCantidad * line.Cantidad;
    // Looking up the part moves the product table, which the caller has placed on the compound, so
    // each lookup gets its own guard.
    TTableStateGuard product_guard(products);
    products.SetIndexName("");
    // A part missing from the product table counts as one without serials.
    node.PUsaSeriales = products.FindKey({Variant(node.SubProducto)}) &&
                        products.FieldByName("FI_SERIALES")->AsBoolean();
    ItemsCompuesto.push_back(node);
  }
}

// Returning false leaves the line out. A line qualifies when either the product or its parts use
// serials; its product must still exist and its quantity must not be zero.
bool TKelvoSerializacionForm::InsertItemsControlados(TNUXTORTable& table, bool&, Currency, const TLoadArguments&) {
  if (!table.FieldByName("FDI_USASERIALES")->AsBoolean() && !table.FieldByName("FDI_PARTESUSANSERIALES")->AsBoolean())
    return false;
  TNUXTORTable& products = Modules().InventarioFiles.FI_INVENTARIOS;
  TTableStateGuard guard(products);
  products.SetIndexName("");
  products.Refresh();
  if (!products.FindKey({Variant(table.FieldByName("FDI_CODIGO")->AsString())})) return false;
  RegItemsProducto line = LineaProcesada(table, products, PrimaryKey);
  line.CantOrigen = line.Cantidad;  // nothing is pending here
  if (line.Cantidad == Currency()) return false;
  // Products with any other combination of these two fields get no nodes, and PartesDeLinea then
  // returns an empty list for them.
  if (products.FieldByName("FI_MANEJOINVENTARIO")->AsInteger() == 0 &&
      products.FieldByName("FI_CLASIFICACION")->AsInteger() == 2)
    LoadPartes(line);
  HasSerial = true;
  // Serials are loaded only after the line is accepted, so a refused line leaves none behind in
  // ItemsSeriales.
  if (!AgregarLinea(line)) return false;
  TSerialesCarga carga;
  carga.Nuevo = true;
  carga.Ventana = _Serializacion;
  carga.Origen = line.OrigenTrans;
  carga.InsideModuleSeriales = true;
  // LoadSeriales appends to a list shared by all lines, so the old size marks where this line's
  // serials begin. With 5 present and 3 loaded, only positions 5 to 7 are marked.
  const size_t before = ItemsSeriales.size();
  LoadSeriales(Modules().InventarioFiles.FS_SERIALES, carga, ItemsSeriales, line.RandomPosTran, line.AutoIncOrigen);
  // Recorded with the document already: never written again.
  for (size_t i = before; i < ItemsSeriales.size(); ++i) ItemsSeriales[i].Data.NoDelete = true;
  return true;
}

// Edits the serials of the selected line. The dialog is emptied and refilled from what
// ItemsSeriales holds for the line, run modally, and its list is then written back in place of the
// former one.
void TKelvoSerializacionForm::B_SerialesClick2() {
  RegItemsProducto* line = SelectedLine();
  if (line == nullptr) return;
  if (line->PartesUsanSeriales) {
    SerialesyPartesDelCompuesto(*line);
    return;
  }
  TKelvoTransSerialesForm* dialog = SerialesForm();
  if (dialog == nullptr) return;
  dialog->SourceCodigo = dialog->Producto = line->RealCode.str();
  dialog->setWindowTitle(QString::fromStdString(line->DetalleDescr.str()));
  CleanSeriales(false);
  ReloadSeriales(line->RealCode.str(), line->RandomPosTran);
  dialog->ActualCode = dialog->SourceCodigo;
  TNUXTORTable& serials = Modules().InventarioFiles.FS_SERIALES;
  bool available = false;
  {
    // The block ends the guard before the dialog opens, so the dialog does not work with this
    // narrowed range.
    TTableStateGuard guard(serials);
    serials.Refresh();
    serials.SetIndexName("");
    // The same key as lower and upper bound: the question is only whether one such serial exists
    // for the product.
    const nuxtor::TKeyValues key{Variant(2), Variant(dialog->Producto)};
    serials.SetRange(key, key);
    serials.First();
    available = !serials.Eof();
  }
  // Stops only when there is nothing to pick and the user may not enter new serials either; one of
  // the two is enough to go on.
  if (!available && !NewSeriales) {
    UsersMessage(9);
    return;
  }
  const TOpInventario kind = TipoElegido();
  dialog->_Operation = 1;
  dialog->MainOperacion = kind;
  dialog->_NoAllowNewSerial = TSerialAssignment::GetPoliticaSeriales(kind, UserOptions());
  // Without the right to new serials the dialog opens read-only, and operation 2 replaces the 1
  // set above.
  dialog->_ReadOnly = !NewSeriales;
  if (dialog->_ReadOnly) dialog->_Operation = 2;
  dialog->MaxSerialesAllow = kSinLimite;
  // New serials are limited to the whole units of the line. Scaled() is the raw fixed-point value,
  // so dividing by kScale gives units: a quantity of 3.75 allows 3.
  dialog->MaxNewAllow = static_cast<int32_t>(line->Cantidad.TruncTo(0).Scaled() / Currency::kScale);
  dialog->SourceFilterDeposito.clear();
  // The warehouse filter applies to sales kinds and discharges, and only with serials kept per
  // warehouse. It is cleared first because the dialog may still carry the filter of an earlier
  // line.
  if ((TransaccionesDeVentas.Contains(kind) || kind == _Descargos) && Settings().AllowSerialesXDeposito)
    dialog->SourceFilterDeposito = std::to_string(line->DepositoUpdateS);
  dialog->ActualCliente.clear();
  dialog->exec();
  // The result of exec is not consulted: Asignados is taken as the line's complete list. The
  // former nodes have to go first, or each kept serial would appear twice.
  DeleteSeriales(line->RandomPosTran, false);
  InsertSeriales(ItemsSeriales, dialog->Asignados, line->RealCode.str(), "", line->RandomPosTran, line->AutoIncOrigen);
}

// Picks this line's nodes out of the shared ItemsCompuesto and brings them to quantities per
// compound. The order is kept, and SerialesyPartesDelCompuesto relies on it to match rows with
// parts.
std::vector<TParteSerial> TKelvoSerializacionForm::PartesDeLinea(const RegItemsProducto& line) {
  std::vector<TParteSerial> parts;
  for (const TNodosCompuestos& node : ItemsCompuesto) {
    if (node.RandomTrans != line.RandomPosTran) continue;
    TParteSerial part;
    part.Code = node.SubProducto;
    part.Cantidad = TPartSerials::CantidadPorCompuesto(node.PCantidad, node.ParteXcantidad, line.Cantidad);
    part.UsaSeriales = node.PUsaSeriales;
    parts.push_back(part);
  }
  return parts;
}

// Edits the serials of one part inside the work list and leaves ItemsSeriales alone. A part that
// needs no serials opens no dialog, and each early return leaves the work list unchanged.
void TKelvoSerializacionForm::CheckSerialesCompuestos(const RegItemsProducto& line, const TParteSerial& part,
                                                      std::vector<TNodosSeriales>& work) {
  const int32_t needed = TPartSerials::SerialesDeParte(part.Cantidad, line.Cantidad);
  if (needed <= 0) return;
  TKelvoTransSerialesForm* dialog = SerialesForm();
  if (dialog == nullptr) return;
  dialog->SourceCodigo = dialog->Producto = part.Code;
  CleanSeriales(false);
  // Filled from the work list and not from ItemsSeriales, so opening a part a second time shows
  // what was assigned a moment ago.
  dialog->Asignados.clear();
  for (const TNodosSeriales& node : work)
    if (node.ProductoOrigen == part.Code) dialog->Asignados.push_back(node.Data);
  dialog->ActualCode = part.Code;
  TNUXTORTable& serials = Modules().InventarioFiles.FS_SERIALES;
  bool available = false;
  {
    TTableStateGuard guard(serials);
    serials.Refresh();
    serials.SetIndexName("");
    const nuxtor::TKeyValues key{Variant(2), Variant(part.Code)};
    serials.SetRange(key, key);
    serials.First();
    available = !serials.Eof();
  }
  if (!available && !NewSeriales) {
    UsersMessage(9);
    return;
  }
  const TOpInventario kind = TipoElegido();
  dialog->_Operation = 1;
  dialog->MainOperacion = kind;
  // Parts follow the kind's serial policy, as plain lines do.
  dialog->_NoAllowNewSerial = TSerialAssignment::GetPoliticaSeriales(kind, UserOptions());
  dialog->_ReadOnly = !NewSeriales;
  if (dialog->_ReadOnly) dialog->_Operation = 2;
  dialog->MaxSerialesAllow = kSinLimite;
  // Here the limit is the number of serials the part needs for the whole line, not the line's own
  // quantity.
  dialog->MaxNewAllow = needed;
  dialog->ActualCliente.clear();
  dialog->exec();
  // Only this part's nodes are replaced; those of the other parts stay. The new ones carry both
  // the part's code and the compound's, so that they can be found again by either.
  TPartSerials::QuitarParte(work, part.Code);
  InsertSeriales(work, dialog->Asignados, part.Code, line.RealCode.str(), line.RandomPosTran, line.AutoIncOrigen);
}

// Shows the parts of a compound and collects their serials in a work copy taken from
// ItemsSeriales. The copy is put back only at the end, so a rejected count leaves the document's
// serials as they were.
bool TKelvoSerializacionForm::SerialesyPartesDelCompuesto(RegItemsProducto& line) {
  const std::vector<TParteSerial> parts = PartesDeLinea(line);
  std::vector<TNodosSeriales> work = TPartSerials::CargarTrabajo(ItemsSeriales, line.RealCode.str(), line.RandomPosTran);
  TSustitutosForm form(&Modules(), this);
  // Points to a window on this function's stack. It is valid only while exec runs and is reset
  // right after.
  PartesCompuestoSerializacion = &form;
  form.SourceKey = line.RealCode.str();
  form._ReadOnly = true;
  form.setMaximumWidth(620);
  form.resize(620, 336);
  form.setWindowTitle(QString::fromStdString("Serializacion de Partes del compuesto para " +
                                             line.Cantidad.TruncTo(0).ToPlainString() + " Items."));
  form.SetTipoOperacion(1);
  form.MaxSustitutos = kSinLimite;
  form.HideCostos = true;
  int position = 0;
  for (const TParteSerial& part : parts) {
    auto node = std::make_shared<RegPartes>();
    node->_Code = part.Code;
    node->_Cantidad = part.Cantidad;
    node->UsaSeriales = part.UsaSeriales;
    node->OldItem = true;
    const std::string description = form.FindDescripcion(part.Code, "FI_DESCRIPCION", &node->SinDecimales);
    // Fixed columns: a 6-digit position, the code in 30 characters and the description in 60,
    // padded or cut, 96 in all. The first row starts with "000001".
    std::string text = Format("%6.6d", {++position}) + (part.Code + std::string(30, ' ')).substr(0, 30) +
                       (description + std::string(60, ' ')).substr(0, 60);
    form.Lista().AddLoaded(text, node);
  }
  form.RefreshList();
  form.B_Seriales017->show();
  QObject::connect(form.B_Seriales017, &QPushButton::clicked, &form, [&] {
    // The row number is used directly as the index into parts, so the list must keep the order in
    // which it was filled. With no row selected it is -1 and nothing happens.
    const int row = form.ListSustitutos->currentRow();
    if (row < 0 || row >= static_cast<int>(parts.size())) return;
    CheckSerialesCompuestos(line, parts[static_cast<std::size_t>(row)], work);
  });
  // A timer of zero fires once exec has started its event loop, so the callback runs while the
  // window is open.
  if (OnPartesShown) QTimer::singleShot(0, &form, [this, &form] { OnPartesShown(form); });
  form.exec();
  PartesCompuestoSerializacion = nullptr;
  const int32_t required = TPartSerials::GetTotSeriales(parts, line.Cantidad);
  // With ForceSeriales the count must match exactly; too many is refused just like too few, and
  // the work copy is dropped.
  if (ForceSeriales && static_cast<int32_t>(work.size()) != required) {
    UsersMessage(48);
    return false;
  }
  TPartSerials::Reemplazar(ItemsSeriales, work, line.RealCode.str(), line.RandomPosTran, line.RandomPosTran);
  return true;
}

// Gathers header and lines into plain structures, has TSerialAssignment write them, and then
// prints. The window is cleared only after a successful write; an exception or a refusal leaves
// lines and serials in place.
void TKelvoSerializacionForm::B_Totalizar013Click() {
  if (Settings().InTraining) return;
  const TOpInventario kind = TipoElegido();
  RepitSeriales = TSerialAssignment::RepitSeriales(kind);
  TSerialDocumento document;
  document.Kind = kind;
  document.StatusOp = EncabezadoOperacion.StatusOp;
  document.AutoCode = EncabezadoOperacion.AutoCode;
  document.DepSource = EncabezadoOperacion.Dep_Source;
  document.Numero = EncabezadoOperacion.NumeroDocumento.str();
  document.Responsable = EncabezadoOperacion.Responsable;
  document.Fecha = EncabezadoOperacion.TotalF_Emision;
  std::vector<TSerialLinea> lines;
  for (const TDocumentEntry& entry : Lines.Entries) {
    // Entries without an item have no product to give serials to and are passed over.
    if (!entry.Item) continue;
    lines.push_back({entry.Item->RealCode.str(), entry.Item->RandomPosTran, entry.Item->NloteMatriz.str(),
                     entry.Item->DepositoUpdateS});
  }
  TDateTime working = 0;
  // Falls back to today's date when the system date in the settings cannot be read.
  if (!TryStrToDate(Settings().FechaSistema, working)) working = Date();
  ActiveProgressBar(static_cast<int>(lines.size()), 0, "Espere actualizando ...");
  TSerialRun run;
  try {
    TSerialAssignment assignment(Modules());
    // Called during the writing with the position reached; it refers to the local lines, which
    // outlive the call.
    run = assignment.Escribir(document, lines, ItemsSeriales, working,
                              [this, &lines](int at) { ActiveProgressBar(static_cast<int>(lines.size()), at, "Espere actualizando ..."); });
  } catch (const std::exception&) {
    ActiveProgressBar(0, 0, "");
    UsersMessage(36);  // rolled back: the serials stay assigned, "Totalizar" may run again
    return;
  }
  ActiveProgressBar(0, 0, "");
  // A refusal shows its own text and returns before OkUpdateSeriales, printing and clearing are
  // reached.
  if (!run.Ok) {
    MessageDlg(run.Refusal, mtWarning, mbOK);
    return;
  }
  // A run can succeed without writing anything, for instance when all serials were recorded
  // before; the flag then stays false.
  OkUpdateSeriales = run.Written > 0;
  FillDetalleMemoTransaccion(1);
  // The copy is marked with the document's own kind. Printing has to come before
  // CancelarTransaccion, which drops the loaded document; if it fails, only a message appears, as
  // the serials are already stored.
  PrintEncabezado = EncabezadoOperacion;
  PrintEncabezado.SourceOpeSerial = kind;
  if (!PrintTransaccion(false, false, false, "", false)) UsersMessage(37);
  CancelarTransaccion();
  Edit_Documento->clear();
  Edit_Documento->setFocus();
  if (MemoDetalle != nullptr) MemoDetalle->MemoKelvo1->clear();
}
