/*
 * Drives the inventory browser: it lists products from the stock table, offers a choice to
 * document windows, and opens detail windows for the current product. The constructor tells the
 * base leaf which tables, layout and menu to use; Choose then runs the list modally and returns
 * RecFile. Menu tags arrive in ActiveSubMenu, whose actions read the product under TableSource, so
 * that cursor must stand on the right record before one is called. ShowDetalleItem temporarily
 * points TableSource at a private copy of the table and so reuses the same actions. Cost data
 * comes through Columns, and HideCostosInfo travels from the toolbar or a property into the
 * windows that show costs.
 */
#include "inquiry/leaves/info_inventario_form.h"

#include <QAction>
#include <QHeaderView>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "core/data/data_modules.h"
#include "core/data/module_support.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/matrix_cells.h"
#include "core/menu_tables.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_prop.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "core/browser/browser_search.h"
#include "core/browser/detalle_info_form.h"
#include "inventory/editors/codigo_unico_form.h"
#include "inventory/editors/existencias_form.h"
#include "inventory/editors/lot_costs_form.h"
#include "inventory/editors/matrix_axes.h"
#include "inventory/editors/ofertas_form.h"
#include "inventory/editors/seriales_form.h"
#include "inventory/pricing/windows/costos_form.h"
#include "inventory/pricing/windows/sustitutos_form.h"
#include "masters/config_info_form.h"
#include "masters/load_module.h"
#include "masters/supplier_links_window.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

// A menu tag like those from 9 to 19 in ActiveSubMenu, where it opens the product's master record.
constexpr int kVisualizarForma = 1500;
constexpr int kInquirySubsystem = 16;
constexpr int kReportsSubsystem = 17;
// The constructor copies this array into StatTitles in this order. Keep the bound equal to the
// number of texts: a slot left without one would be a null pointer, which cannot be turned into a
// string.
constexpr const char* kTitInventario[13] = {
    "Inventario Inicial $", "Compras Unidades #", "Compras $",         "Ventas Unidades #",   "Ventas $",
    "Costo Ventas $",       "Descuentos $ ",      "Utilidad $",        "Total Comisiones $",  "Cargos Unidades #",
    "Cargos $",             "Descargo Unidades #", "Descargos $"};

// Goes through QString so that accented UTF-8 letters change too: "ó" becomes "Ó", which a byte by
// byte conversion would miss.
std::string Upper(const std::string& text) { return QString::fromStdString(text).toUpper().toStdString(); }

// A menu caption without its "&" and without the blank SinAmpersand leaves.
std::string Bare(const std::string& menu_name) { return TrimI(MenuCaption(menu_name), false, '\0'); }

}  // namespace

// The editors the stock action prepares, freed when it ends.
struct TKelvoInfoInventarioForm::TPrepared {
  // Filled by ActiveCostos according to how the product keeps its stock: Costos, with Partes added
  // for a compound product, or Lotes alone. An empty pointer means that editor was not needed.
  std::unique_ptr<TKelvoCostosForm> Costos;
  std::unique_ptr<TSustitutosForm> Partes;
  std::unique_ptr<TKelvoCostosLoteForm> Lotes;
};

// The lambdas in Areas and the table pointers refer to members of modules, so modules must outlive
// this form.
TKelvoInfoInventarioForm::TKelvoInfoInventarioForm(TKelvoDataModules& modules, QWidget* parent)
    : TInfoLeafForm(modules, parent), Columns(modules) {
  setObjectName("KelvoInfoInventarioForm");
  const TKelvoSettings& s = Settings();
  TInventarioFiles& inventory = modules.InventarioFiles;
  TBancosFiles& banks = modules.BancosFiles;
  LeafTable = &inventory.FI_INVENTARIOS;
  // ShowDetalleItem builds the same file name for its private copy. Change both together, or the
  // detail would read a different table from the list.
  LeafTableFile = "Sinventario" + s.PREFIJOINV + s.EXTDATOS;
  LeafDictionary = &inventory.FI_INVENTCONFIG;
  LayoutCode = s.PREFIJOINV + "01";
  MenuName = "Menu_Inventario";
  StatTitles.assign(std::begin(kTitInventario), std::end(kTitInventario));
  // Each entry holds a table with the calls that open and close it. The currencies are among them
  // because ImportFactor looks up the exchange factor of a product priced in another currency.
  Areas = {{&banks.FM_MONEDAS, [&banks] { banks.MonedasOpenFiles(); }, [&banks] { banks.FM_MONEDAS.Close(); }},
           {&inventory.FI_INVENTARIOS, [&inventory] { inventory.InventarioOpenFiles(); },
            [&inventory] { inventory.InventarioCloseFiles(); }},
           {&inventory.FI_INVENTCONFIG, [&inventory] { inventory.InventarioConfigOpenFiles(); },
            [&inventory] { inventory.InventarioConfigCloseFiles(); }}};
  _IndexFixed = "B";
  _FixedFieldName = "FI_CODIGO";
  SourceFieldOrigen = "FI_CODIGO";
  TProductColumns::LoadSettings();
}

// Defaulted here and not in the class, because destroying prepared_ needs the full definition of
// TPrepared, which this source file provides.
TKelvoInfoInventarioForm::~TKelvoInfoInventarioForm() = default;

// A product whose stock kind is not 0, 1 or 2 leaves prepared_ allocated but with no editor in it,
// so the pointer alone does not answer the question.
bool TKelvoInfoInventarioForm::PreparedAlive() const {
  return prepared_ != nullptr && (prepared_->Costos || prepared_->Partes || prepared_->Lotes);
}

// ---- The leaf's rules -----------------------------------------------------------------

void TKelvoInfoInventarioForm::ReadLeafProperties() {
  // A missing property reads as false here, so the leaf falls back to the plain browser. The two
  // properties below are tested first and keep their present value when they were not given.
  ActiveSpecialB = property("ActiveSpecialB").toBool();
  if (property("HideCostosInfo").isValid()) HideCostosInfo = property("HideCostosInfo").toBool();
  if (property("DepositoActivoInfo").isValid())
    Columns.Context.DepositoActivoInfo = property("DepositoActivoInfo").toString().toStdString();
}

// Outside a document window the button's enabled state decides alone. Inside one, a disabled first
// button (index 0) is still taken, but sets HideCostosInfo to true, which ActiveCostos and the
// other actions pass on.
bool TKelvoInfoInventarioForm::TakeButton(int index, QToolButton& button) {
  bool take = button.isEnabled();
  if (ActiveSpecialB) {
    // A document window: the first action always, its editors hiding costs
    // when the user's layout disables it; the tenth only with associated codes.
    if (index == 0) {
      take = true;
      HideCostosInfo = !button.isEnabled();
    }
    // Both conditions must hold: a tenth button that the layout disabled stays out even when
    // associated codes are active.
    if (index == 9) take = take && Settings().ActiveCodigoUnico;
  }
  return take;
}

std::string TKelvoInfoInventarioForm::DetailCaption(int tag, const std::string& caption) {
  return tag == 10 ? SinPuntos(Settings().NameExistencia) : caption;
}

// ---- Lookups -----------------------------------------------------------------------

std::string TKelvoInfoInventarioForm::Choose(QWidget* owner, TNUXTORTable& persistent, TNUXTORTable& source) {
  // Qt's setParent without flags would turn the form into an embedded child widget; passing the
  // present flags keeps it a window.
  if (owner != nullptr && parentWidget() != owner) setParent(owner, windowFlags());
  ActiveSpecialB = true;
  // Cleared before the list runs, so that leaving without a choice cannot return the code of an
  // earlier call.
  RecFile.clear();
  if (!prepared_once_) {
    TablePersistent = &persistent;
    TableSource = &source;
    SourceName = Q(Bare("Menu_Inventario"));
    if (source.IsEmpty() || !InitForm(this)) {
      UsersMessage(9);
      return {};
    }
    // Set only once InitForm has succeeded. After an empty source or a failed start, the next call
    // goes through the whole preparation again.
    prepared_once_ = true;
    InicializarGrid();
    LoadRegister(true);
  } else {
    TableSource = &source;
    source.Refresh();
    Columns.Forget();
    // The computed columns follow the new document context.
    if (!TrimI(Settings().ActiveInfoString, false, '\0').empty()) {
      InicializarGrid();
      LoadRegister(true);
    }
  }
  RunModal();
  return RecFile;
}

// ---- Detail window -------------------------------------------------------------------

void TKelvoInfoInventarioForm::ShowDetalleItem() {
  TKelvoDetalleInfoForm detail(this);
  detail.setWindowTitle(QStringLiteral("Detalle"));
  // A copy of its own on the primary index: the document windows rely on
  // the data module's product cursor, and on their own copy's index.
  const TKelvoSettings& s = Settings();
  TNUXTORTable own;
  modules_.SistemaFiles.Openfiles(own, "Sinventario" + s.PREFIJOINV + s.EXTDATOS, DataFolder(),
                                  &modules_.SistemaFiles.qzDataBaseI, true);
  TBrowserRows& rows = Rows();
  // Puts the borrowed pointers back on every way out, including the early return and an exception.
  // It is declared after own and detail, so it is destroyed before them and the form is not left
  // pointing at dead objects.
  struct TRestore {
    TKelvoInfoInventarioForm& form;
    TNUXTORTable* table;
    TNUXTORTable* rows_table;
    const std::vector<TNewControl>* rows_fields;
    ~TRestore() {
      form.KelvoDetalleInfoForm = nullptr;
      form.TableSource = table;
      form.Rows().TableSource = rows_table;
      form.Rows().AllowField = rows_fields;
    }
  } restore{*this, TableSource, rows.TableSource, rows.AllowField};
  KelvoDetalleInfoForm = &detail;
  TableSource = &own;
  // The detail reads the fields as the list would.
  rows.TableSource = &own;
  rows.AllowField = AllowField;
  // One entry for each field of the private table, with -1 as the starting tag.
  rows.FieldTag.assign(static_cast<size_t>(own.FieldCount()), -1);
  if (!own.Active() || !own.FindKey({Variant(DetalleCode)})) return;
  detail.setWindowTitle(Q(own.FieldByName("FI_DESCRIPCION")->AsString()));
  // The detail window's own buttons: its menu holds copies of the detail
  // menu's items, which act on the product shown (ItemsDetalleButtonClick)
  // while the browser's own items keep acting on its selected row.
  auto* salir = new QToolButton(detail.ToolBarDetalle);
  salir->setObjectName(QStringLiteral("SalirButton"));
  salir->setText(QStringLiteral("&Salir"));
  salir->setMinimumSize(65, 38);
  detail.ToolBarDetalle->addWidget(salir);
  // With detail as the context object, Qt drops this connection when the window is destroyed.
  connect(salir, &QToolButton::clicked, &detail, [this] { RunHandler([&] { SalirDetalleButtonClick(); }); });
  auto* menu = new QMenu(&detail);
  menu->setObjectName(QStringLiteral("DetalleMenu"));
  // The tag is copied with the text because ItemsDetalleButtonClick passes nothing but the tag to
  // ActiveSubMenu; without it the item would do nothing.
  for (QAction* item : ToolMenu->actions()) SetComponentTag(menu->addAction(item->text()), ComponentTag(item));
  connect(menu, &QMenu::triggered, &detail,
          [this](QAction* item) { RunHandler([&] { ItemsDetalleButtonClick(item); }); });
  if (!menu->actions().isEmpty() && !NoDetail) {
    auto* button = new QToolButton(detail.ToolBarDetalle);
    button->setObjectName(QStringLiteral("DetalleButton"));
    button->setText(QStringLiteral("&Detalle"));
    button->setMinimumSize(65, 38);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    detail.ToolBarDetalle->addWidget(button);
  }
  // The window runs only if its edit components could be created; otherwise the method just ends
  // and restore undoes the borrowing.
  if (CreateEditComponent()) detail.exec();
}

void TKelvoInfoInventarioForm::SalirDetalleButtonClick() {
  // KelvoDetalleInfoForm is null except while ShowDetalleItem is running, hence the test.
  if (KelvoDetalleInfoForm != nullptr) KelvoDetalleInfoForm->close();
}

void TKelvoInfoInventarioForm::ItemsDetalleButtonClick(QObject* sender) {
  // Seeks the product again before each action, since an earlier action may have moved the cursor.
  // While the detail is open, TableSource is the private copy, so the browser's selected row is
  // not disturbed.
  if (TableSource == nullptr || !TableSource->FindKey({Variant(DetalleCode)})) return;
  ActiveSubMenu(ComponentTag(sender));
}

std::string TKelvoInfoInventarioForm::GetStringConfigurada(nuxtor::TDataSet& dataset, uint8_t column) {
  // The byte is read as a signed number and its sign dropped: 3 stays 3, while 253 is -3 and also
  // gives column 3.
  return Columns.GetStringConfigurada(dataset, std::abs(static_cast<int8_t>(column)));
}

void TKelvoInfoInventarioForm::LoadConfigInfo() {
  const TKelvoSettings& s = Settings();
  // The command appears only for user "1", and only when the metrics folder exists under the
  // program's path.
  if (s.ActiveUser == "1" && DirectoryExists(s.EXECPATH + s.METRICSPATH))
    AddCommand(QStringLiteral("Configurar Ventana"), kCmdVentanaInfo);
}

void TKelvoInfoInventarioForm::ConfigurarVentanaInfo() {
  TKelvoConfigInfoForm window(modules_.SistemaFiles, this);
  window.setWindowTitle(QStringLiteral("Configuración de Ventana"));
  window.exec();
  // The settings saved apply to the next search.
  Columns.Forget();
}

// ---- Actions -------------------------------------------------------------------------

void TKelvoInfoInventarioForm::ActiveSubMenu(int tag) {
  switch (tag) {
    case 9: ActiveCostos(true); break;
    case 10: {
      // ActiveCostos(false) leaves its editors alive for ActiveExistencias to read. This guard
      // frees them afterwards, even when the stock window refuses the product or an exception is
      // thrown.
      struct TFree {
        TKelvoInfoInventarioForm& form;
        ~TFree() { form.prepared_.reset(); }
      } free_prepared{*this};
      ActiveCostos(false);
      // Stock kind 2 is the one shown as a matrix.
      ActiveExistencias(TableSource->FieldByName("FI_MANEJOINVENTARIO")->AsInteger() == 2);
      break;
    }
    case 11: ActiveSustitutos(); break;
    case 12: ActiveOfertas(); break;
    case 13: ActiveSeriales(); break;
    case 14: ActiveProveedores(); break;
    case 15: ActiveReportes(); break;
    case 16:
      // Set before the call so that the statistics carry the name of this product and not the
      // previous one.
      SourceTitle = Field("FI_DESCRIPCION");
      ShowEstadisticas(12, !TableSource->FieldByName("FI_EXISTDECIMAL")->AsBoolean());
      break;
    case 18: ActiveCodigosAsociados(); break;
    case 19:
      if (VerifySimulacion()) ActivarHistoricos();
      break;
    case kVisualizarForma: LoadFichaMaestra('B', Field("FI_CODIGO")); break;
    default: break;
  }
}

// Returns true when the product's currency differs from the local one; without a local currency it
// returns false. Factor 1 and an empty label are the starting values, and they stay when the
// currency table is closed or lacks the code, although the result is still true.
bool TKelvoInfoInventarioForm::ImportFactor(Currency& factor, std::string& label) {
  factor = Curr("1");
  label.clear();
  const std::string local = Settings().CodigoMonedaLocal;
  const std::string currency = Field("FI_MONEDA");
  if (local.empty() || currency == local) return false;
  TNUXTORTable& currencies = modules_.BancosFiles.FM_MONEDAS;
  if (currencies.Active()) {
    TTableStateGuard guard(currencies);
    if (!currencies.IndexName().empty()) currencies.SetIndexName("");
    if (currencies.FindKey({Variant(std::atoi(currency.c_str()))})) {
      factor = currencies.FieldByName("FM_FACTOR")->AsCurrency();
      label = currencies.FieldByName("FM_DESCRIPCION")->AsString();
    }
  }
  return true;
}

// Builds the cost editors for the current product. With show they run modally and are freed at the
// end; without it they stay in prepared_, and the caller must release them, as tag 10 does.
void TKelvoInfoInventarioForm::ActiveCostos(bool show) {
  TNUXTORTable& product = *TableSource;
  const std::string code = Field("FI_CODIGO");
  const std::string caption = "Costos y Precios " + Field("FI_DESCRIPCION");
  Currency factor;
  std::string label;
  const bool imported = ImportFactor(factor, label);
  const int kind = product.FieldByName("FI_MANEJOINVENTARIO")->AsInteger();
  prepared_ = std::make_unique<TPrepared>();
  // LastPrepared holds just names, so it still tells which editors were built after prepared_ has
  // been freed.
  LastPrepared.clear();
  TPrepared& prepared = *prepared_;
  // Kinds 0 and 2 share the single cost editor, while kind 1 has costs for each lot. Any other
  // kind opens nothing.
  if (kind == 0 || kind == 2) {
    prepared.Costos = std::make_unique<TKelvoCostosForm>(this);
    LastPrepared.push_back("Costos");
    TKelvoCostosForm& window = *prepared.Costos;
    PriceCalculatorModel& model = window.Model();
    const bool found = Columns.ReadBlobCosto(code);
    model._Compuesto = static_cast<uint8_t>(product.FieldByName("FI_CLASIFICACION")->AsInteger());
    model.GoHideCostos = HideCostosInfo;
    model._Importado = imported;
    model.FactorCambio = factor;
    model.InInfoShow = true;
    window.MonedaDescripcion = label;
    window.InsideInvModule = true;
    // Classification 2 is a compound product. Its parts are loaded read-only before the cost
    // window receives the pointer, and prepared_ remains their owner.
    if (model._Compuesto == 2) {
      prepared.Partes = std::make_unique<TSustitutosForm>(&modules_, this);
      LastPrepared.push_back("Partes");
      prepared.Partes->SetTipoOperacion(1);
      prepared.Partes->SourceKey = code;
      prepared.Partes->_ReadOnly = true;
      prepared.Partes->HideCostos = HideCostosInfo;
      prepared.Partes->LoadData(false);
      window.PartesCompuesto = prepared.Partes.get();
    }
    // When no cost data is found the window still opens, just without loaded figures.
    if (found) window.LoadData(Columns.Cached);
    window.setWindowTitle(Q(caption));
    window.Refresh();
    if (show) window.exec();
  } else if (kind == 1) {
    prepared.Lotes = std::make_unique<TKelvoCostosLoteForm>(this);
    LastPrepared.push_back("Lotes");
    TKelvoCostosLoteForm& window = *prepared.Lotes;
    auto& model = window.Model();
    model.InInfoShow = true;
    model.GoHideCostos = HideCostosInfo;
    model.ShowVencimiento = product.FieldByName("FI_VENCIMIENTOS")->AsBoolean();
    model._Importado = imported;
    model.FactorCambio = factor;
    if (Columns.ReadBlobCosto(code))
      window.LoadData(Columns.Cached, product, modules_.InventarioFiles.FL_INVLOTES, code, Columns.CostoAjustado);
    window.setWindowTitle(Q(caption));
    window.Refresh();
    if (show) window.exec();
  }
  Columns.Forget();
  if (show) prepared_.reset();
}

// Warehouses are tested first, so a product kept both by warehouse and by lot gets the warehouse
// title.
std::string TKelvoInfoInventarioForm::ExistenciasCaption(bool per_warehouse, int lots, const std::string& description) {
  const std::string name = Upper(SinPuntos(Settings().NameExistencia));
  if (per_warehouse) return name + " POR " + Upper(MenuCaption("Menu_Depositos") + " " + description);
  if (lots > 0) return name + "EXISTENCIAS " + Upper(description);
  return name + " " + Upper(description);
}

std::string TKelvoInfoInventarioForm::NoDepositosText() {
  return "No existen " + MenuCaption("Menu_Depositos") + " creados.";
}

// Shows the stock of the current product without allowing changes. Classifications other than 0
// and 3 are refused with message 14, and a product kept by warehouse needs at least one warehouse
// to exist. Call it after ActiveCostos(false) if the window is to receive average cost and lots.
void TKelvoInfoInventarioForm::ActiveExistencias(bool matrix) {
  TNUXTORTable& product = *TableSource;
  const int32_t kind = product.FieldByName("FI_CLASIFICACION")->AsInteger();
  if (kind != 0 && kind != 3) {
    UsersMessage(14);
    return;
  }
  const bool per_warehouse = product.FieldByName("FI_DEPOSITOS")->AsBoolean();
  // Despite its name this is the stock kind, not a number of lots: a matrix product gives 2 here
  // and so also passes the tests for lots > 0 below.
  const int lots = product.FieldByName("FI_MANEJOINVENTARIO")->AsInteger();
  const std::string code = Field("FI_CODIGO");
  const std::string description = Field("FI_DESCRIPCION");
  if (per_warehouse) {
    TNUXTORTable& warehouses = modules_.InventarioFiles.FDP_DEPOSITO;
    warehouses.Refresh();
    if (warehouses.IsEmpty()) {
      MessageDlg(NoDepositosText(), mtWarning, mbOK);
      return;
    }
  }
  TStockFigures figures;
  {
    TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
    TTableStateGuard guard(fixed);
    fixed.Refresh();
    if (!fixed.IndexName().empty()) fixed.SetIndexName("");
    // Records in FX_FIXED are keyed by module letter and code; "B" is the inventory letter, the
    // same as _IndexFixed. If there is no record, the figures keep their initial values.
    if (fixed.FindKey({Variant("B"), Variant(code)})) {
      figures.OrdenCompra = fixed.FieldByName("FX_EXISTENCIAORDENCOMPRA")->AsCurrency();
      figures.Pedido = fixed.FieldByName("FX_EXISTENCIAPEDIDO")->AsCurrency();
      figures.Apartado = fixed.FieldByName("FX_EXISTENCIAAPARTADA")->AsCurrency();
      figures.Minima = fixed.FieldByName("FX_EXISTENCIAMINIMA")->AsCurrency();
      figures.Maxima = fixed.FieldByName("FX_EXISTENCIAMAXIMA")->AsCurrency();
      figures.DiasEntrega = fixed.FieldByName("FX_DIASENTREGA")->AsInteger();
      figures.ComprasAno = fixed.FieldByName("FX_COMPRASANO")->AsInteger();
      figures.Existencia = fixed.FieldByName("FX_EXISTENCIA")->AsCurrency();
    }
  }
  figures.NoModify = true;
  TKelvoExistenciasForm window(modules_, this);
  TStockSource& source = window.Source;
  source.IncludeLote = lots;
  source.OkDepositos = per_warehouse;
  source.InInfoShow = true;
  source.Operation = 2;
  source.KeyProducto = code;
  source.NameProduct = Upper(description);
  source.ProductActive = product.FieldByName("FI_STATUS")->AsBoolean();
  // The average cost is handed over only when the single cost editor was prepared; lot products
  // supply a cost with each lot instead.
  if (prepared_ && prepared_->Costos) source.CostoPromedio = Columns.Cached.CostoPromedioBs;
  if (prepared_ && prepared_->Lotes) {
    // Each lot carries its first price without tax together with its cost. LotsEnabled stays
    // untouched when no lot editor was prepared.
    for (const RegCostosLote& lot : prepared_->Lotes->Model().Lots())
      source.Lots.push_back({lot.Lote, lot.RandomPos, lot.Precios[0].SinImpuesto, lot.Costo});
    source.LotsEnabled = !source.Lots.empty();
  }
  if (matrix) {
    // The department's size and colour axes.
    TNUXTORTable& departments = modules_.InventarioFiles.FD_CATEGORIAS;
    TTableStateGuard guard(departments);
    if (!departments.IndexName().empty()) departments.SetIndexName("");
    if (departments.FindKey({Variant(Field("FI_CATEGORIA"))})) {
      MatrixAxesModel axes;
      axes.LoadData(departments);
      const std::vector<std::string>& x = axes.Values(0);
      const std::vector<std::string>& y = axes.Values(1);
      // The axis sizes and the cell titles must come from the same two lists. Three values on the
      // first axis and two on the second give EjeX 3 and EjeY 2.
      source.EjeX = static_cast<int>(x.size());
      source.EjeY = static_cast<int>(y.size());
      source.TallasX = MatrixCellTitles(x, y);
      window.DescripMatriz = MatrixDescription(axes.Titles[0], axes.Titles[1]);
    }
  }
  // The window receives the address of a local variable. This holds because figures is declared
  // before window and the window runs modally inside this method.
  window.Figures = &figures;
  window.NoModify = true;
  window.SourceCapacity = product.FieldByName("FI_CAPACIDAD")->AsCurrency();
  window.CostoVisible = !HideCostosInfo;
  window.SinDecimales = !product.FieldByName("FI_EXISTDECIMAL")->AsBoolean();
  // Detail by package makes sense only above one unit: a capacity of 12 turns it on, a capacity of
  // 1 does not.
  window.OkDetallado = window.SourceCapacity > Curr("1");
  window.setWindowTitle(Q(ExistenciasCaption(per_warehouse, lots, description)));
  // The taller size serves products with warehouses or with stock kind 1 or 2; a plain product
  // gets 375.
  window.resize(window.width(), per_warehouse || lots > 0 ? 403 : 375);
  window.exec();
}

void TKelvoInfoInventarioForm::ActiveSustitutos() {
  TSustitutosForm window(&modules_, this);
  window.setWindowTitle(Q("Sustitutos " + Field("FI_DESCRIPCION")));
  window.SourceKey.clear();
  window.MaxSustitutos = 5;
  // The titles are replaced only if the header has a model with at least two columns, as sections
  // 0 and 1 are written.
  if (window.HeaderControl1 != nullptr && window.HeaderControl1->model() != nullptr &&
      window.HeaderControl1->count() >= 2) {
    window.HeaderControl1->model()->setHeaderData(0, Qt::Horizontal, Q(FindTitleInfo("FI_CODIGO", 0)));
    window.HeaderControl1->model()->setHeaderData(1, Qt::Horizontal, Q(FindTitleInfo("FI_DESCRIPCION", 0)));
  }
  window._ReadOnly = true;
  window.LoadDataSustitutos(*TableSource);
  // The list can be tested only after loading; a product without substitutes gets message 9 in
  // place of an empty window.
  if (window.ListSustitutos->count() == 0) {
    UsersMessage(9);
    return;
  }
  window.exec();
}

// Gathers what the shared product editors need to know about the current product, marked read-only
// because the browser just consults. Existencia keeps its initial value if FX_FIXED is closed or
// has no record for the code.
TEditorContext TKelvoInfoInventarioForm::EditorContext(const std::string& caption) {
  TNUXTORTable& product = *TableSource;
  TEditorContext context;
  context.Operation = 2;
  context.Code = Field("FI_CODIGO");
  context.Referencia = Field("FI_REFERENCIA");
  context.Caption = caption;
  context.ReadOnly = true;
  context.CostKind = product.FieldByName("FI_MANEJOINVENTARIO")->AsInteger();
  context.Compuesto = static_cast<uint8_t>(product.FieldByName("FI_CLASIFICACION")->AsInteger());
  context.HideCostos = HideCostosInfo;
  context.Name = Field("FI_DESCRIPCION");
  context.Active = product.FieldByName("FI_STATUS")->AsBoolean();
  context.Depositos = product.FieldByName("FI_DEPOSITOS")->AsBoolean();
  context.Capacidad = product.FieldByName("FI_CAPACIDAD")->AsCurrency();
  context.SinDecimales = !product.FieldByName("FI_EXISTDECIMAL")->AsBoolean();
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  if (fixed.Active()) {
    TTableStateGuard guard(fixed);
    if (!fixed.IndexName().empty()) fixed.SetIndexName("");
    if (fixed.FindKey({Variant("B"), Variant(context.Code)}))
      context.Existencia = fixed.FieldByName("FX_EXISTENCIA")->AsCurrency();
  }
  return context;
}

// Loads the cost side of a set of editors. Call it before creating the editors that receive the
// set, as ActiveOfertas and ActiveCodigosAsociados do, so they find the costs already there.
void TKelvoInfoInventarioForm::LoadCostEditors(TProductEditors& editors, const TEditorContext& context) {
  const bool found = Columns.ReadBlobCosto(context.Code);
  if (found && (context.CostKind == 0 || context.CostKind == 2)) editors.Costos->LoadData(Columns.Cached);
  if (context.CostKind == 1) {
    // The lot editor is created even when no cost data was found, so a lot product always has one
    // in the set.
    editors.Lotes = LotesEditor(modules_);
    if (found) editors.Lotes->LoadData(Columns.Cached, context.Code, Columns.CostoAjustado);
  }
  // Comes last because both loads above read from Columns.Cached.
  Columns.Forget();
}

void TKelvoInfoInventarioForm::ActiveOfertas() {
  if (!TableSource->FieldByName("FI_OFERTAS")->AsBoolean()) {
    UsersMessage(16);
    return;
  }
  const TEditorContext context = EditorContext("Ofertas y Presentaciones " + Field("FI_DESCRIPCION"));
  TProductEditors editors = DefaultProductEditors();
  LoadCostEditors(editors, context);
  // The order matters: the offers editor is built from the same set, which by now holds the costs
  // and the associated codes.
  editors.Codigos = CodigoUnicoEditor(modules_, editors);
  editors.Ofertas = OfertasEditor(modules_, editors);
  editors.Ofertas->LoadData(context.Code, context.CostKind);
  editors.Ofertas->Show(this, context);
}

void TKelvoInfoInventarioForm::ActiveSeriales() {
  // Products not marked as having serials stop here with message 7. The others need no cost
  // editors, so LoadCostEditors is not called.
  if (!TableSource->FieldByName("FI_SERIALES")->AsBoolean()) {
    UsersMessage(7);
    return;
  }
  const TEditorContext context = EditorContext("Seriales " + Field("FI_DESCRIPCION"));
  TProductEditors editors = DefaultProductEditors();
  editors.Seriales = SerialesEditor(modules_, editors);
  editors.Seriales->Show(this, context);
}

void TKelvoInfoInventarioForm::ActiveCodigosAsociados() {
  TEditorContext context = EditorContext("Código Unico Asociado");
  TProductEditors editors = DefaultProductEditors();
  LoadCostEditors(editors, context);
  editors.Codigos = CodigoUnicoEditor(modules_, editors);
  editors.Codigos->Show(this, context);
}

void TKelvoInfoInventarioForm::ActiveProveedores() {
  TKelvoInfoProvInv window(modules_, this);
  window.ProductCode = Field("FI_CODIGO");
  window.ProductTitle = " " + Field("FI_DESCRIPCION");
  window.HideCostos = HideCostosInfo;
  window.SoloConsulta = true;
  window.TodosLosTipos = true;
  window._Color = 0x808000;
  // ShowLinks both runs the window and reports its outcome; false is answered with message 9.
  if (!window.ShowLinks()) UsersMessage(9);
}

void TKelvoInfoInventarioForm::ActivarHistoricos() {
  // The history window is asked for by class name from the window factory, and the product reaches
  // it through properties. Their names must match exactly what that window reads.
  TWindowRequest request;
  request.ClassName = "TKelvoConsultaHistoricoForm";
  request.Subsystem = kInquirySubsystem;
  request.Caption = Q(Field("FI_CODIGO") + " " + Field("FI_DESCRIPCION"));
  request.Properties.insert(QStringLiteral("OrigenModulo"), 0);
  request.Properties.insert(QStringLiteral("SourceCode"), Q(Field("FI_CODIGO")));
  request.Owner = this;
  ShowRegisteredWindow(request);
}

void TKelvoInfoInventarioForm::ActiveReportes() {
  TWindowRequest request;
  request.ClassName = "TKelvoSelectReportesInvForm";
  request.Kind = TWindowKind::Launcher;
  request.Subsystem = kReportsSubsystem;
  // The same number goes in the request and in the SourceReporte property; change both together.
  request.ReportNumber = 7;
  request.Properties.insert(QStringLiteral("SourceReporte"), 7);
  request.Properties.insert(QStringLiteral("ActivarProducto"), Q(Field("FI_CODIGO")));
  request.Properties.insert(QStringLiteral("InsideModule"), true);
  request.Owner = this;
  ShowRegisteredWindow(request);
}
