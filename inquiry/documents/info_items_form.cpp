/*
 * Browses the lines of one document in a modal window and opens further windows on the selected
 * line: serials, parts, costs or import sheet. Apply must supply the document and its kind first,
 * because ShowModule uses them to choose the line table, narrow it to the document and build the
 * columns. The line table is shared with the rest of the program, so ShowModule puts its state
 * back on every way out. SpecialRecord keeps the keys of each row, and the detail windows start
 * from those keys with tables of their own.
 */
#include "inquiry/documents/info_items_form.h"

#include <climits>

#include <QAction>
#include <QByteArray>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>

#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/data/module_support.h"
#include "core/data/table_state_guard.h"
#include "core/document_kinds.h"
#include "core/import_sheet_record.h"
#include "core/menu_tables.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "documents/framework/kelvo_traslados_form.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "inventory/editors/seriales_form.h"
#include "inventory/pricing/related_items.h"
#include "inventory/pricing/windows/costos_form.h"
#include "inventory/pricing/windows/sustitutos_form.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

constexpr int kInquirySubsystem = 16;
constexpr int kPurchasingSubsystem = 11;
constexpr int kLineaAjuste = 4;

// A null sender or one without the property gives 0, since an invalid QVariant converts to 0.
int TagOf(const QObject* object) { return object == nullptr ? 0 : object->property("Tag").toInt(); }

bool HasRows(TNUXTORTable& table) {
  table.Refresh();
  return !table.IsEmpty();
}

}  // namespace

TKelvoInfoItemsForm::TKelvoInfoItemsForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoInfoOperacionesForm(modules, parent) {
  setObjectName("KelvoInfoItemsForm");
  setWindowTitle("Detalle orden");
  VisibleStatus = false;
  VisibleTipo = false;
}

TKelvoInfoItemsForm::~TKelvoInfoItemsForm() = default;

// Only copies values; nothing is opened or redrawn. Changes made after ShowModule has begun would
// not reach the range or the columns already built.
void TKelvoInfoItemsForm::Apply(const TItemBrowserSettings& settings) {
  NumberOperation = settings.NumberOperation;
  StatusOperation = settings.StatusOperation;
  SourceOperation = settings.SourceOperation;
  IncluirLotes = settings.IncluirLotes;
  SubFiltered = settings.SubFiltered;
  SourceName = Q(settings.SourceName);
  ActivarFactorCambio = settings.ActivarFactorCambio;
  IncludeTransito = settings.IncludeTransito;
  IncluirFactor = settings.IncluirFactor;
  EsVenta = settings.EsVenta;
  VisibleStatus = settings.VisibleStatus;
  VisibleTipo = settings.VisibleTipo;
}

// Sales are tested first, then purchases; whatever belongs to neither set reads the inventory
// lines. The reference is to the data module's own table, not a copy.
TNUXTORTable& TKelvoInfoItemsForm::LineTable() {
  TDataModuleTrans& trans = Modules().DataModuleTrans;
  if (TransaccionesDeVentas.Contains(SourceOperation)) return trans.FTI_ITEMSVTA;
  if (TransaccionesdeCompras.Contains(SourceOperation)) return trans.FTI_ITEMSCOMP;
  return trans.FTI_ITEMINV;
}

// ---- Opening -------------------------------------------------------------------

int TKelvoInfoItemsForm::exec() { return ShowModule(nullptr, true, "", "") ? result() : mrCancel; }

// Returns false when the document has no lines or InitForm refuses, and true otherwise, even if
// nothing was shown because `show` is false. The local guards clean up in reverse order of
// declaration: first index, range and filter, then the position, and last the files. Moving a
// declaration changes that order, and the bookmark could then be sought under the wrong index or
// in a closed table.
bool TKelvoInfoItemsForm::ShowModule(QObject*, bool show, const std::string&, const std::string&) {
  _NoVisible = true;
  _NoPanel = true;
  TDataModuleTrans& trans = Modules().DataModuleTrans;
  // Noted before opening anything, so that only files opened by this call are closed at the end.
  OpenT = trans.FTI_OPERACIONINV.Active();
  struct TCloseDocuments {
    TKelvoInfoItemsForm& form;
    ~TCloseDocuments() {
      try {
        form.CloseLocalFile();
        if (!form.OpenT) form.Modules().DataModuleTrans.TransaccionesDeInventarioCloseFiles();
      } catch (const std::exception&) {
        // Closing what could be closed is all that is left to do.
      }
    }
  } close_documents{*this};
  if (!OpenT) trans.TransaccionesDeInventarioOpenFiles(&Modules().SistemaFiles.qzDataBaseI, false);
  TNUXTORTable& lines = LineTable();
  // Invariant 2: index, range, filter (the guard) and position.
  OldIndex = lines.IndexName();
  // Taken while the table still stands where the caller left it; the range and First below move
  // it.
  const nuxtor::TBookmark position = lines.Bookmark();
  struct TPosition {
    TNUXTORTable& lines;
    const nuxtor::TBookmark& position;
    ~TPosition() {
      try {
        lines.Refresh();
        if (!position.empty()) lines.GotoBookmark(position);
      } catch (const std::exception&) {
        // A row deleted meanwhile leaves the table where it is.
      }
    }
  } keep_position{lines, position};
  // Must be built before the first change to the filter, index or range, or it would restore this
  // window's state and not the caller's.
  TTableStateGuard guard(lines);
  lines.SetFiltered(false);
  TableSource = &lines;
  lines.Refresh();
  ActivarSeriales = HasRows(Modules().InventarioFiles.FS_SERIALES);
  // Each temporary table lives until the end of the whole expression, long enough for HasRows.
  // With AllowDetallePartes off, neither table is opened.
  ActivarCompuestos = Settings().AllowDetallePartes && HasRows(*OwnTable("Scompuesto", false)) &&
                      HasRows(*OwnTable("SDetallePartes", true));
  LoadIndices();
  ConstructFilter();
  // Tested before the columns are built, so a document without lines costs only the message.
  lines.First();
  if (lines.Eof()) {
    UsersMessage(9);
    return false;
  }
  LoadForm();
  // Depends on ActivarSeriales and ActivarCompuestos, computed above.
  LoadDetalle();
  if (!InitForm(this)) return false;
  BusquedaButton1Click(TextSearch);
  // Calls the ancestor by name: this class's own exec calls ShowModule, so a plain exec() would
  // recurse without end.
  if (show) TKelvoInfoForm::exec();
  return true;
}

// ---- Range, filter and columns ------------------------------------------------------

void TKelvoInfoItemsForm::LoadIndices() {
  // The range needs an index that starts with the document key, so the search menu is emptied and
  // no other order is offered.
  Search().Menu.clear();
  Search().OneIndex = true;
  Search().InfoButton = false;
  ApplyDetailRange();
}

void TKelvoInfoItemsForm::ApplyDetailRange() {
  // FDI_KEYINFO is (document key, line): the document's lines, in order.
  TNUXTORTable& lines = *TableSource;
  if (lines.IndexName() != GetNameIndexActivo()) lines.SetIndexName(GetNameIndexActivo());
  const Variant key(static_cast<int32_t>(NumberOperation));
  // Both ends hold only the first key field, which leaves the line number open: for document 512
  // the range takes (512, 1), (512, 2) and so on. The index is set first because the key is read
  // by its fields.
  lines.SetRange({key}, {key});
}

void TKelvoInfoItemsForm::ConstructFilter() {
  // Set, never switched on: the range alone selects the lines.
  const std::string filter = SubFiltered + "(FDI_VISIBLE = True)";
  if (TableSource->Filter() != filter) TableSource->SetFilter(filter);
}

void TKelvoInfoItemsForm::LoadForm() {
  // Old columns go first, because the loop at the end only adds.
  ClearCampus();
  const TKelvoSettings& s = Settings();
  TItemColumnContext context;
  context.SourceOperation = SourceOperation;
  context.EsVenta = EsVenta;
  context.IncludeTransito = IncludeTransito;
  context.IncluirFactor = IncluirFactor;
  // Both tables must have rows, and they are opened only for sales.
  context.AutorizadosConFilas = EsVenta && HasRows(*NewTable("Scargosfijos", {})) &&
                                HasRows(*NewTable("Sautorizados", {}));
  context.NameAutorizados = s.NameAutorizados;
  context.Impuesto1 = s.Impuesto1;
  context.Impuesto2 = s.Impuesto2;
  context.TituloImpuesto1 = s.TituloImpuesto1;
  context.TituloImpuesto2 = s.TituloImpuesto2;
  context.InventoryCaption = MenuCaption("Menu_Inventario");
  context.PrefijoInv = s.PREFIJOINV;
  std::string warehouses = MenuCaption("Menu_Depositos");
  // Dropping the last character turns a plural menu caption into a column title, as "Depósitos"
  // into "Depósito". The test matters because pop_back on an empty string is undefined.
  if (!warehouses.empty()) warehouses.pop_back();
  if (MenuEntryVisible("Menu_Depositos") && !warehouses.empty() && HasRows(*NewTable("Sdepositos", {})))
    context.WarehouseCaption = warehouses;
  for (const TItemColumn& column : TItemBrowserRules::Columns(context))
    BuildCampus(column.Kind, column.Title, column.Field, column.Length, column.Table, column.Index, column.Key,
                column.Shown, column.ComboMode, column.Name);
}

std::string TKelvoInfoItemsForm::ExtraField(nuxtor::TField& field) {
  const nuxtor::TField* code = TableSource != nullptr ? TableSource->FindField("FDI_CODIGO") : nullptr;
  return TItemBrowserRules::ExtraField(field.FieldName(), code != nullptr ? code->AsString() : std::string());
}

// Reads the other amounts from the current row of TableSource, so the table must stand on the row
// that `field` belongs to. A missing kind counts as 0 and a missing amount as a default Currency.
Currency TKelvoInfoItemsForm::GetConversionMoneda(nuxtor::TField& field) {
  auto value = [&](const char* name) {
    const nuxtor::TField* f = TableSource->FindField(name);
    return f != nullptr ? f->AsCurrency() : Currency();
  };
  const nuxtor::TField* kind = TableSource->FindField("FDI_TIPOOPERACION");
  return TItemBrowserRules::ConversionMoneda(field.FieldName(), kind != nullptr ? kind->AsInteger() : 0,
                                             field.AsCurrency(), value("FDI_CANTIDAD"), value("FDI_FACTORCAMBIO"),
                                             ActivarFactorCambio);
}

// Copies the current row's keys and flags into ArrayUnico, so a detail window can be opened later
// without moving the shared table. Fields absent from the table give 0, false or empty text.
void TKelvoInfoItemsForm::SpecialRecord(int row) {
  TNUXTORTable& table = *TableSource;
  // Grows to fit any row: row 4 with two entries present makes five, the ones between left blank
  // until their own call.
  if (static_cast<int>(ArrayUnico.size()) <= row) ArrayUnico.resize(static_cast<size_t>(row) + 1);
  RegUnicoOperacion& entry = ArrayUnico[static_cast<size_t>(row)];
  // Clears what an earlier load left under the same row number.
  entry = RegUnicoOperacion();
  auto integer = [&](const char* name) { const auto* f = table.FindField(name); return f ? f->AsInteger() : 0; };
  auto boolean = [&](const char* name) { const auto* f = table.FindField(name); return f != nullptr && f->AsBoolean(); };
  auto text = [&](const char* name) { const auto* f = table.FindField(name); return f ? f->AsString() : std::string(); };
  entry.IncLote = boolean("FDI_USASERIALES");
  // This is the document's key; NAutoIncItem below is the line's own. Serials and parts are sought
  // by the first together with NSerialRandom, costs and import sheet by the second.
  entry.NAutoInc = integer("FDI_OPERACION_AUTOINCREMENT");
  entry.NSerialRandom = integer("FDI_SERIALNUMBER");
  entry.U_Code = text("FDI_DOCUMENTO");
  entry.Tipo_Document = integer("FDI_TIPOOPERACION");
  entry.TieneCostos = boolean("FDI_EXISTEDETALLEDECOSTOS");
  entry.TieneImportacion = boolean("FDI_EXISTEDETALLEIMPORTACION");
  entry.NAutoIncItem = integer("FDI_AUTOINCREMENT");
  entry.U_Proveedor = text("FDI_CODIGO");
  entry.Inc_CompuestoLote = boolean("FDI_PARTESUSANSERIALES");
}

// ---- Detail menu -------------------------------------------------------------------

void TKelvoInfoItemsForm::LoadDetalle() {
  for (const TItemDetail& detail :
       TItemBrowserRules::DetailItems(SourceOperation, ActivarSeriales, ActivarCompuestos, Settings().ManageMonedas)) {
    QAction* item = ToolMenu->addAction(Q(detail.Caption));
    // The tag is what ItemsButtonClick switches on.
    item->setProperty("Tag", detail.Tag);
  }
}

void TKelvoInfoItemsForm::ItemsButtonClick(QObject* sender) {
  switch (TagOf(sender)) {
    case kTagSeriales: ActiveSeriales(); break;
    case kTagCompuestos: ActiveCompuestos(); break;
    case kTagCostos: ActiveCostosCompra(); break;
    case kTagPlanilla: ActivePlanilladeImportacion(); break;
    default: break;
  }
}

// Gives the caller a separate table object, so its index, range and position do not disturb the
// shared tables. With `history` the file name, folder and database come from the history helpers.
std::unique_ptr<TNUXTORTable> TKelvoInfoItemsForm::OwnTable(const std::string& name, bool history) {
  const TKelvoSettings& s = Settings();
  auto table = std::make_unique<TNUXTORTable>();
  TSistemaFiles& files = Modules().SistemaFiles;
  if (history) {
    files.Openfiles(*table, HistoryFile(name), HistoryFolder(), HistoryDatabase(files.qzDataBaseI), true);
  } else {
    files.Openfiles(*table, name + s.EXTDATOS, DataFolder(), &files.qzDataBaseI, true);
  }
  return table;
}

std::unique_ptr<TNUXTORTable> TKelvoInfoItemsForm::OwnLine(const RegUnicoOperacion& line) {
  // FDI_KEYPLANILLA is (document key, product) and a product may come twice:
  // the line is its own key on the primary index.
  std::unique_ptr<TNUXTORTable> table = OwnTable(TItemBrowserRules::LineTableName(SourceOperation), true);
  table->SetIndexName("");
  // A line deleted since its row was loaded gives null, and both callers then return without
  // opening a window.
  if (!table->FindKey({Variant(static_cast<int32_t>(line.NAutoIncItem))})) return nullptr;
  return table;
}

void TKelvoInfoItemsForm::ActiveSeriales() {
  const RegUnicoOperacion* line = CurrentRow();
  if (line == nullptr) return;
  // Serials may belong to the line's product or to the parts it is made of; either is enough.
  if (!line->IncLote && !line->Inc_CompuestoLote) {
    UsersMessage(17);
    return;
  }
  std::unique_ptr<TNUXTORTable> serials = OwnTable("Sseriales" + Settings().PREFIJOINV, false);
  serials->SetIndexName("FS_KEYLOAD");
  // The key order follows the index: FS_KEYLOAD wants the serial number before the document, while
  // the parts table in ActiveCompuestos takes the document first.
  const nuxtor::TKeyValues key{Variant(static_cast<int32_t>(line->NSerialRandom)),
                               Variant(static_cast<int32_t>(line->NAutoInc))};
  serials->SetRange(key, key);
  serials->First();
  if (serials->Eof()) {
    UsersMessage(9);
    return;
  }
  // The range only served to find out whether there are serials. The window is told the line
  // through SourceCodigo and AutoOperation.
  serials->CancelRange();
  // Declared after `serials`, so the window is destroyed before the table it refers to.
  TKelvoSerialesForm window(*serials, this);
  window.Editor = true;
  // Deleted serials are allowed only for lines of kind 4.
  window.AllowSerialesBorrados = line->Tipo_Document == kLineaAjuste;
  window.LoadSeriales = true;
  window.SourceCodigo = std::to_string(line->NSerialRandom);
  window.AutoOperation = line->NAutoInc;
  window._Operation = 0;
  window._ReadOnly = true;
  window.MaxSerialesAllow = INT_MAX;
  window.InsideTransaccion = true;
  window.setWindowTitle("Seriales " + windowTitle());
  window.exec();
}

// Copies the stored parts of the line into the related items window, opened read-only and without
// costs. The same message answers a disabled setting and a line without parts.
void TKelvoInfoItemsForm::ActiveCompuestos() {
  const RegUnicoOperacion* line = CurrentRow();
  if (line == nullptr) return;
  if (!Settings().AllowDetallePartes) {
    UsersMessage(9);
    return;
  }
  std::unique_ptr<TNUXTORTable> parts = OwnTable("SDetallePartes", true);
  const nuxtor::TKeyValues key{Variant(static_cast<int32_t>(line->NAutoInc)),
                               Variant(static_cast<int32_t>(line->NSerialRandom))};
  parts->SetRange(key, key);
  parts->First();
  if (parts->Eof()) {
    UsersMessage(9);
    return;
  }
  TSustitutosForm window(&Modules(), this);
  window.SourceKey = line->U_Code;
  window.SetTipoOperacion(1);
  window.MaxSustitutos = INT_MAX;
  int number = 0;
  // Rows are numbered from 0 in index order. The list receives a shared node for each, so nothing
  // depends on `parts` once the loop ends.
  for (; !parts->Eof(); parts->Next()) {
    auto node = std::make_shared<RegPartes>();
    node->_Code = parts->FieldByName("FDC_CODEPARTE")->AsString();
    node->Status = true;  // a part
    node->_Cantidad = parts->FieldByName("FDC_CANTIDADPRODUCTO")->AsCurrency();
    const std::string description = window.FindDescripcion(node->_Code, "FI_DESCRIPCION");
    window.Lista().AddLoaded(LineaRelacionada(number++, node->_Code, description), node);
  }
  window._ReadOnly = true;
  window.setMinimumWidth(620);
  window.resize(620, 336);
  window.setWindowTitle("Partes del compuesto.");
  window.HideCostos = true;
  if (auto* model = window.HeaderControl1->model()) {
    model->setHeaderData(0, Qt::Horizontal, "Item");
    if (model->columnCount() > 1) model->setHeaderData(1, Qt::Horizontal, "Descripción");
  }
  if (window.HeaderControl1->count() > 1) window.HeaderControl1->resizeSection(1, 392);
  window.RefreshList();
  window.exec();
}

void TKelvoInfoItemsForm::ActiveCostosCompra() {
  const RegUnicoOperacion* line = CurrentRow();
  if (line == nullptr) return;
  if (!line->TieneCostos) {
    UsersMessage(61);
    return;
  }
  std::unique_ptr<TNUXTORTable> row = OwnLine(*line);
  if (row == nullptr) return;
  // Costs and lot are taken out before Close, after which the row's fields can no longer be read.
  const RegCostos record = CostosFromImage(row->FieldByName("FDI_DETALLECOSTOSIMPORTACION")->AsBytes());
  const bool lote = row->FieldByName("FDI_LOTERANDOM")->AsInteger() > 0;
  row->Close();
  TKelvoCostosForm window(this);
  window.setWindowTitle("Costos y Precios en moneda nacional");
  // A lot number above 0 turns the expiry on and passes false to HidePreciosVenta; with 0 it is
  // the reverse.
  window.Model().IncludeVencimiento = lote;
  window.Model().InInfoShow = true;
  window.Model().HidePreciosVenta(!lote);
  if (auto* label = window.findChild<QLabel*>("CostoPromedioLabel")) label->setText("Costo Operación : ");
  window.LoadData(record);
  window.exec();
}

void TKelvoInfoItemsForm::ActivePlanilladeImportacion() {
  const RegUnicoOperacion* line = CurrentRow();
  if (line == nullptr) return;
  if (!line->TieneImportacion) {
    UsersMessage(61);
    return;
  }
  std::unique_ptr<TNUXTORTable> row = OwnLine(*line);
  if (row == nullptr) return;
  const std::vector<uint8_t> blob = row->FieldByName("FDI_DETALLEPLANILLAIMPORTACION")->AsBytes();
  const int lote_random = row->FieldByName("FDI_LOTERANDOM")->AsInteger();
  row->Close();
  // Decoding and encoding again hands the window bytes in the layout PlanillaImage writes, not the
  // stored blob as it stands.
  const auto image = PlanillaImage(PlanillaFromImage(blob));
  TWindowRequest request;
  request.ClassName = "TKelvoPlanillaImportacionItemsForm";
  request.Subsystem = kPurchasingSubsystem;
  request.Owner = this;
  // This constructor copies the bytes, so the request does not depend on `image`.
  request.Properties["Planilla"] = QByteArray(reinterpret_cast<const char*>(image.data()), static_cast<int>(image.size()));
  request.Properties["SoloConsulta"] = true;
  request.Properties["NMaxIndex"] = TItemBrowserRules::NMaxIndex(lote_random);
  ShowRegisteredWindow(request);
}

// ---- Registration ---------------------------------------------------------------------

void RegisterInfoItems(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = kInquirySubsystem;
  // Holds a reference to `modules`, which must therefore outlive the registration. The new window
  // is returned to the requester with request.Owner as its parent.
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TKelvoInfoItemsForm(modules, request.Owner);
  };
  RegisterWindowClass("TKelvoInfoItemsForm", std::move(window_class));
  TKelvoDataModules* data = &modules;
  // Runs the browser as a local modal window: Apply comes before ShowModule, and the window is
  // destroyed when the call returns. The result is dropped, so a caller does not learn whether
  // there were lines.
  SetDefaultItemBrowser([data](QWidget* owner, const TItemBrowserSettings& settings) {
    TKelvoInfoItemsForm window(*data, owner);
    window.Apply(settings);
    window.ShowModule(nullptr, true, "", "");
  });
}
