/*
 * Drives five record browsers over the customer-area tables: customers, sellers, zones, cards and
 * the persons authorised by a customer. Each constructor passes its table, dictionary, layout and
 * key to Configure and lists the areas to open. A menu click then arrives in ActiveSubMenu as a
 * tag, and the handler reads the current record through Field and opens an editor, statistics, a
 * report launcher or another browser. Sellers and zones reopen the customer browser with a filter,
 * and customers open the authorised persons ranged to one code. Filters, codes and properties have
 * to be set before ShowModule, which uses them while it loads.
 */
#include "inquiry/leaves/info_clientes_form.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>

#include "core/data/data_modules.h"
#include "core/data/module_support.h"
#include "core/data/table_state_guard.h"
#include "core/filter_text.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_prop.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "core/browser/browser_search.h"
#include "core/browser/leaf_lookup.h"
#include "masters/comision_categoria_form.h"
#include "masters/comisiones_volumen_form.h"
#include "masters/convenio_precios.h"
#include "masters/descuentos_clientes_form.h"
#include "masters/info_clie_inv.h"
#include "masters/load_module.h"
#include "masters/master_screen_parts.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

constexpr int kInquirySubsystem = 16;
constexpr int kReportsSubsystem = 17;
// A menu tag that four of the leaves handle alike, by opening the record's master sheet. The
// character given to LoadFichaMaestra is the one the same leaf's constructor gave Configure as
// fixed index: '9' customers, '5' sellers, '2' zones, 'C' cards.
constexpr int kVisualizarForma = 1500;

// ShowEstadisticas is called with 17 for these 18 titles and with 5 for the lists of six below,
// which is the last index of the list in use. Keep the number and the list in step when adding or
// removing a title.
const std::vector<std::string> kTitClientes = {
    "No. Ventas",         "Ventas Contado $",     "Ventas Crédito $",  "Total Ventas $",     "Impuestos $ ",
    "Descuentos Venta $", "Fletes $ ",            "Desc.Pronto Pago $", "No. Devoluciones",  "Monto Devoluciones $",
    "Utilidad $",         "No. Pagos",            "Monto Pagos $",     "No. Notas débito",   "Monto Notas débito $",
    "No. Notas Crédito",  "Monto Notas crédito $", "Retención Impuesto $"};
const std::vector<std::string> kTitVendedores = {"No. Operaciones",     "Total Ventas $",        "Total Cobros $",
                                                 "Comisiones Ventas $", "Comisiones Cobranza $", "Total Comisiones $"};
const std::vector<std::string> kTitZonas = {"Ventas Contado $",    "Ventas Crédito $", "Total Ventas $",
                                            "Descuentos Ventas $", "Costos $",         "Utilidad $"};
const std::vector<std::string> kTitTarjetas = {"No. Operaciones", "Total Ventas $",    "Retención tarjeta $",
                                               "Impuestos $",     "Total retención $", "Ingreso $"};

// Drops trailing blanks, then at most one colon, so a configured field label can serve inside a
// caption. "Autorizados:  " gives "Autorizados", while a blank before the colon stays. Empty text
// comes back empty.
std::string WithoutColon(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (!text.empty() && text.back() == ':') text.pop_back();
  return text;
}

// The customer tables and their dictionaries, opened by the leaf that
// finds them closed.
std::vector<TLeafArea> CustomerAreas(TKelvoDataModules& modules, bool inventory) {
  // The lambdas capture the data module's own members, not locals of this function, so the
  // returned list stays usable for as long as the data module lives.
  TClientesFiles& customers = modules.ClientesFiles;
  std::vector<TLeafArea> areas = {
      {&customers.FC_CLIENTE, [&customers] { customers.ClientesOpenFiles(false); },
       [&customers] { customers.ClientesCloseFiles(); }},
      {&customers.FC_CLIENTECONFIG, [&customers] { customers.ClientesConfigOpenFiles(); },
       [&customers] { customers.ClientesConfigCloseFiles(); }}};
  // The customer and zone leaves ask for the products table as well; sellers, cards and authorised
  // persons pass false and leave it alone.
  if (inventory) {
    TInventarioFiles& products = modules.InventarioFiles;
    areas.push_back({&products.FI_INVENTARIOS, [&products] { products.InventarioOpenFiles(); },
                     [&products] { products.InventarioCloseFiles(); }});
  }
  return areas;
}

// A launcher of subsystem 17 in `mode`, with the given fields.
void Launch(QWidget* owner, const char* class_name, int mode, QVariantMap properties) {
  // The mode travels twice, as ReportNumber and as the property SourceReporte. The properties come
  // in by value, so the two inserts leave the caller's map untouched; a caller's entry under
  // either name would be overwritten.
  TWindowRequest request;
  request.ClassName = class_name;
  request.Kind = TWindowKind::Launcher;
  request.Subsystem = kReportsSubsystem;
  request.ReportNumber = mode;
  properties.insert(QStringLiteral("SourceReporte"), mode);
  properties.insert(QStringLiteral("InsideModule"), true);
  request.Properties = std::move(properties);
  request.Owner = owner;
  ShowRegisteredWindow(request);
}

// The customers of `filter`, in a customer leaf titled `title`.
void ShowCustomers(TKelvoDataModules& modules, QWidget* owner, const std::string& filter, const std::string& title) {
  // The nested browser is a local and is gone when ShowModule returns. The filter has to be in
  // place before that call.
  TKelvoInfoClientesForm customers(modules, owner);
  customers._Filtered = filter;
  customers.ShowModule(nullptr, true, title, "");
}

// The common set-up of a customer-area leaf.
void Configure(TInfoLeafForm& leaf, TNUXTORTable& table, const std::string& file, TNUXTORTable& dictionary,
               const char* layout, const char* menu, const std::vector<std::string>& titles, const char* fixed,
               const char* key) {
  // The leaf keeps pointers to the table and the dictionary, so both must outlive it. The file
  // extension is read from the settings here, at construction, and a later change of it does not
  // reach LeafTableFile. The one key field serves both as fixed field and as origin field.
  leaf.LeafTable = &table;
  leaf.LeafTableFile = file + Settings().EXTDATOS;
  leaf.LeafDictionary = &dictionary;
  leaf.LayoutCode = layout;
  leaf.MenuName = menu;
  leaf.StatTitles = titles;
  leaf._IndexFixed = fixed;
  leaf._FixedFieldName = key;
  leaf.SourceFieldOrigen = key;
}

}  // namespace

// ---- Customers --------------------------------------------------------------------------

TKelvoInfoClientesForm::TKelvoInfoClientesForm(TKelvoDataModules& modules, QWidget* parent)
    : TInfoLeafForm(modules, parent) {
  setObjectName("KelvoInfoClientesForm");
  TClientesFiles& c = modules.ClientesFiles;
  Configure(*this, c.FC_CLIENTE, "Sclientes", c.FC_CLIENTECONFIG, "04", "Menu_Clientes", kTitClientes, "9",
            "FC_CODIGO");
  Areas = CustomerAreas(modules, true);
}

void TKelvoInfoClientesForm::ReadLeafProperties() {
  HistoricoCliente = property("HistoricoCliente").toString().toStdString();
}

int TKelvoInfoClientesForm::exec() {
  // With in_module_ set, or without a HistoricoCliente property, this is the ordinary exec.
  // Otherwise the browser itself is not run: the form only prepares its layout and shows the
  // purchases of the one customer named by the property.
  if (in_module_ || property("HistoricoCliente").toString().isEmpty()) return TInfoLeafForm::exec();
  // The sales window's price history: the layout only, then the customer's
  // purchases over the data module's table.
  ReadLeafProperties();
  ShowModule(nullptr, false, "", "");
  TNUXTORTable& customers = modules_.ClientesFiles.FC_CLIENTE;
  // Cleared first because the result below is read from it: a choice left from an earlier run
  // would otherwise turn a cancelled window into mrOk.
  RecFile.clear();
  {
    // The guard covers just this block, so it is released before DisposeModuleInfo runs. The index
    // is set after it is taken and before FindKey looks for the customer.
    TTableStateGuard guard(customers);
    customers.SetIndexName("");
    // Field and ShowProductos work on the current record of TableSource, so the shared customer
    // table stands in for the leaf's own during this block. If FindKey does not find the code, no
    // window opens, RecFile stays empty and the result is mrCancel.
    TableSource = &customers;
    TablePersistent = &customers;
    if (customers.FindKey({Variant(HistoricoCliente)})) ShowProductos();
    TableSource = nullptr;
  }
  DisposeModuleInfo();
  // The choice leaves in two forms, as the property RecFile and as the modal result.
  setProperty("RecFile", Q(RecFile));
  return RecFile.empty() ? mrCancel : mrOk;
}

// Item 12, which opens the authorised persons, takes its caption from the settings; other items
// keep theirs.
std::string TKelvoInfoClientesForm::DetailCaption(int tag, const std::string& caption) {
  return tag == 12 ? WithoutColon(Settings().NameAutorizados) : caption;
}

// Hands out the current record's code, and the return value tells the message origins apart: 0 for
// a customer here, 2 in the seller leaf.
int TKelvoInfoClientesForm::GetOrigenMensaje(std::string& code) {
  code = Field("FC_CODIGO");
  return 0;
}

// Reads a number stored as text: " 2 " gives 2, while empty text, letters or "2.5" give 0.
// ShowConvenioPrecios uses it for the default price as well as for the currency.
int TKelvoInfoClientesForm::CurrencyIndex(const std::string& stored) {
  bool ok = false;
  const int value = Q(stored).trimmed().toInt(&ok);
  return ok ? value : 0;
}

void TKelvoInfoClientesForm::ActiveSubMenu(int tag) {
  const std::string code = Field("FC_CODIGO");
  switch (tag) {
    case 9: Launch(this, "TKelvoSelectReportesClientesForm", 1, {{"ActivarClientes", Q(code)}}); break;
    case 10: {
      // The window lives on the stack and exec blocks until it closes, so help and data are set
      // before exec.
      TKelvoDescuentosClientes window(this);
      window.RealHelpTopic = 21000;
      window.SetInsideHelp(true);
      window.LoadData(*TableSource, "FC_DESCUENTOPRONTOPAGO");
      window.exec();
      break;
    }
    case 11: ShowCargosAutomaticos(); break;
    case 12: ShowAutorizados(); break;
    case 13: ShowConvenioPrecios(); break;
    case 14: Launch(this, "TKelvoSelectReportesVentasForm", 3, {{"ActivarClientes", Q(code)}}); break;
    case 15:
      SourceTitle = Field("FC_DESCRIPCION");
      ShowEstadisticas(17, false);
      break;
    case 17: ShowProductos(); break;
    case 18:
      // If VerifySimulacion answers false, the click does nothing.
      if (VerifySimulacion()) {
        TWindowRequest request;
        request.ClassName = "TKelvoConsultaHistoricoForm";
        request.Subsystem = kInquirySubsystem;
        request.Caption = Q(code + " " + Field("FC_DESCRIPCION"));
        request.Properties = {{"OrigenModulo", 2}, {"SourceCode", Q(code)}};
        request.Owner = this;
        ShowRegisteredWindow(request);
      }
      break;
    case 19: {
      TWindowRequest request;
      request.ClassName = "TqzResumenClientesForm";
      request.Subsystem = kInquirySubsystem;
      request.Properties = {{"CodeCliente", Q(code)}, {"AllowDelete", false}};
      request.Owner = this;
      ShowRegisteredWindow(request);
      break;
    }
    case 20: EnviarMensajesDeTexto(OkMensajeria('C')); break;
    case kVisualizarForma: LoadFichaMaestra('9', code); break;
    default: break;
  }
}

void TKelvoInfoClientesForm::ShowAutorizados() {
  // ActiveIndex is shared state, not a field of this object: the local struct reaches it without
  // an instance. Its destructor puts the old value back on a normal return and on an exception.
  // Being declared before the persons' form, it acts after that form has been destroyed.
  const uint8_t back = ActiveIndex;
  struct TRestore {
    uint8_t back;
    ~TRestore() { ActiveIndex = back; }
  } restore{back};
  TKelvoInfoAutorizadosForm persons(modules_, this);
  // Has to be set before ShowModule, whose LoadIndices ranges the table on it. With an empty code
  // no range is set and the persons of other customers would be listed too.
  persons.CodeClient = Field("FC_CODIGO");
  persons.ShowModule(nullptr, true, Field("FC_DESCRIPCION"), "");
}

void TKelvoInfoClientesForm::ShowConvenioPrecios() {
  TKelvoConvenioPrecios window(modules_, this);
  const std::string code = Field("FC_CODIGO");
  window.EjecutarFormasDePago(true, 3, code);
  window.setWindowTitle(Q("Convenio de Precios y Descuentos " + Field("FC_DESCRIPCION")));
  // The test is whether FC_MONEDA has a title, but the value passed on comes from
  // FC_MONEDACONVENIO. Without that title the window keeps its own currency settings.
  if (!FindTitleInfo("FC_MONEDA", 0).empty()) {
    window.ActiveMonedasCliente = true;
    window.SetMoneda(CurrencyIndex(Field("FC_MONEDACONVENIO")));
  }
  window.TitCode = FindTitleInfo("FC_CODIGO", 0);
  window.TitDescr = FindTitleInfo("FC_DESCRIPCION", 0);
  // Read-only mode and the default price are set before LoadDataConvenio, so they are in force
  // when the customer's agreement is loaded.
  window.setProperty("_ReadOnly", true);
  window.SetPrecioDefecto(CurrencyIndex(Field("FC_PRECIODEFECTO")));
  window.LoadDataConvenio(code);
  window.exec();
}

void TKelvoInfoClientesForm::ShowCargosAutomaticos() {
  // The fixed-charges editor belongs to batch invoicing: reached by class,
  // it answers message 0 itself when the customer has no visible charge.
  TWindowRequest request;
  request.ClassName = "TKelvoCargoAutomatico";
  request.Subsystem = 19;
  request.Caption = Q("Cargos Fijos " + Field("FC_DESCRIPCION"));
  // Two of the properties are worked out here: ActiveMonedasCliente is true when FC_MONEDA has a
  // title, and ActiveAutorizados is true when item 12 is in this leaf's detail menu.
  request.Properties = {{"_ReadOnly", true},
                        {"KeyCliente", Q(Field("FC_CODIGO"))},
                        {"TitCode", Q(FindTitleInfo("FC_CODIGO", 0))},
                        {"TitDescr", Q(FindTitleInfo("FC_DESCRIPCION", 0))},
                        {"ActiveMonedasCliente", !FindTitleInfo("FC_MONEDA", 0).empty()},
                        {"ActiveAutorizados", SearchInDetalle(12)}};
  request.Owner = this;
  ShowRegisteredWindow(request);
}

// Serves both the menu and exec, which is why it copies the window's choice to RecFile: exec
// builds its result from it. It returns false without opening a window when the history table is
// closed, and otherwise returns what Run answers.
bool TKelvoInfoClientesForm::ShowProductos() {
  TPriceHistoryContext context;
  context.Customer = Field("FC_CODIGO");
  context.InventoryCaption = PlainMenuCaption("Menu_Inventario");
  context.CurrencyCaption = PlainMenuCaption("Menu_Monedas");
  context.Title = SinAmpersand(context.InventoryCaption, true) + " " + Field("FC_DESCRIPCION");
  context.Monedas = Settings().ManageMonedas;
  context.History = &modules_.ClientesFiles.FHC_HISTORICO;
  // Makes a new table object on each call and passes its ownership to the caller. The lambda holds
  // this form's pointer, which stays valid because the window that receives it is a local of this
  // method.
  context.OpenTable = [this](const std::string& name) {
    auto table = std::make_unique<TNUXTORTable>();
    modules_.SistemaFiles.Openfiles(*table, name + Settings().EXTDATOS, DataFolder(),
                                    &modules_.SistemaFiles.qzDataBaseI, true);
    return table;
  };
  // The callback stays empty when item 15 is not in the detail menu, so the history window offers
  // statistics under the same condition as this leaf.
  if (SearchInDetalle(15)) {
    context.Estadisticas = [this] {
      SourceTitle = Field("FC_DESCRIPCION");
      ShowEstadisticas(17, false);
    };
  }
  // Tested before the context is moved into the window, since it should not be read after that.
  if (!context.History->Active()) return false;
  TKelvoInfoClieInv window(this, std::move(context));
  const bool shown = window.Run();
  RecFile = window.RecFile;
  return shown;
}

// ---- Sellers ----------------------------------------------------------------------------

TKelvoInfoVendedoresForm::TKelvoInfoVendedoresForm(TKelvoDataModules& modules, QWidget* parent)
    : TInfoLeafForm(modules, parent) {
  setObjectName("KelvoInfoVendedoresForm");
  TClientesFiles& c = modules.ClientesFiles;
  Configure(*this, c.FV_VENDEDORE, "Svendedores", c.FV_VENDEDORCONFIG, "08", "Menu_Vendedores", kTitVendedores, "5",
            "FV_CODIGO");
  Areas = CustomerAreas(modules, false);
}

// A customer matches as soon as the seller appears in either role. One who has the same person as
// seller and collector is still listed once, because the filter tests a row as a whole.
// FilterLiteral turns the code into a literal for the expression.
std::string TKelvoInfoVendedoresForm::CustomersFilter(const std::string& seller) {
  return "FC_VENDEDOR = " + FilterLiteral(seller) + "  OR " + "FC_COBRADOR = " + FilterLiteral(seller);
}

// Builds the commission captions around the configured name. With "Comisión:" as NameComision, tag
// 10 gives "Ventas Comisión" and tag 12 "Comisión por Volúmen". Tags outside 10 to 13 keep the
// caption they came with.
std::string TKelvoInfoVendedoresForm::CommissionCaption(int tag, const std::string& caption) {
  const std::string name = WithoutColon(Settings().NameComision);
  switch (tag) {
    case 10: return "Ventas " + name;
    case 11: return "Cobranzas " + name;
    case 12: return name + " por Volúmen";
    case 13: return "Utilidad " + name;
    default: return caption;
  }
}

std::string TKelvoInfoVendedoresForm::DetailCaption(int tag, const std::string& caption) {
  return CommissionCaption(tag, caption);
}

int TKelvoInfoVendedoresForm::GetOrigenMensaje(std::string& code) {
  code = Field("FV_CODIGO");
  return 2;
}

void TKelvoInfoVendedoresForm::ActiveSubMenu(int tag) {
  const std::string code = Field("FV_CODIGO");
  // LocalCaption: the clicked item's caption, without "&", and a blank.
  std::string caption;
  // The loop runs to the end, so the last item with the tag gives the caption, and it stays empty
  // if none has it. The separating blank is added later, where the window titles are put together.
  for (QAction* item : ToolMenu->actions())
    if (ComponentTag(item) == tag) caption = SinAmpersand(item->text().toStdString(), false);
  switch (tag) {
    case 9: ShowCustomers(modules_, this, CustomersFilter(code), Field("FV_DESCRIPCION")); break;
    case 10: ActiveComisiones(true, caption); break;
    case 11: ActiveComisiones(false, caption); break;
    case 12: ActiveTablaComisionesVolumen("FV_TABLACOMVOLUMEN", caption, 31000); break;
    case 13: ActiveTablaComisionesVolumen("FV_TABLAUTILIDAD", caption, 31250); break;
    case 14: Launch(this, "TKelvoSelectReportesVentasForm", 3, {{"ActivarVendedores", Q(code)}}); break;
    case 15:
      SourceTitle = Field("FV_DESCRIPCION");
      ShowEstadisticas(5, false);
      break;
    case 17: EnviarMensajesDeTexto(OkMensajeria('V')); break;
    case kVisualizarForma: LoadFichaMaestra('5', code); break;
    default: break;
  }
}

namespace {

// The shared tolerance window of the commission editors, for one seller.
void PrepareTolerance(TKelvoComisionesVolumenForm& tolerance, const std::string& description, bool whole) {
  // True when called for the sales and collection commissions, false for the volume and profit
  // tables. Callers load FV_TABLATOLERANCIA after this set-up.
  tolerance.Editor().ApplyInt = whole;
  tolerance.Editor().InsideHelp = true;
  tolerance.setWindowTitle(Q("Documentos Vencidos " + description));
  tolerance.SetTabCaption("Días");
  // The tab control is looked up by object name; if it is not found, just the tooltip is missing.
  if (auto* tabs = tolerance.findChild<QTabWidget*>("TabControl1"))
    tabs->setToolTip("Disminuir la comisión en función de los días posteriores al vencimiento");
  tolerance.SetResultTitle("% Retención");
}

}  // namespace

void TKelvoInfoVendedoresForm::ActiveComisiones(bool sales, const std::string& caption) {
  // Both windows are the action's own: freed on every path.
  TKelvoComisionesVolumenForm tolerance(this);
  PrepareTolerance(tolerance, Field("FV_DESCRIPCION"), true);
  tolerance.Editor().LoadData(*TableSource, "FV_TABLATOLERANCIA");
  TKelvoComisionCategoria window(this);
  // The window keeps a plain pointer to the tolerance form. That form is declared first and so
  // destroyed last, which keeps the pointer valid for the window's whole life.
  window.Tolerancia = &tolerance;
  window.InsideHelp = true;
  window.LoadData(*TableSource, 'V');
  window.setWindowTitle(Q(caption + " " + Field("FV_DESCRIPCION")));
  window.RealHelpTopic = sales ? 30500 : 30750;
  // One window serves both commissions, with one page visible. For sales, page is 0, so page 0 is
  // shown and page 1 hidden; for collections it is the reverse. The wanted page is made visible
  // before the other is hidden, and made current last, so the choice does not depend on which page
  // was current before.
  if (auto* pages = window.findChild<QTabWidget*>("PageControl1")) {
    const int page = sales ? 0 : 1;
    pages->setTabVisible(page, true);
    pages->setTabVisible(1 - page, false);
    pages->setCurrentIndex(page);
  }
  window.exec();
}

// Serves items 12 and 13 with the same editor; they differ in the field that holds the table,
// FV_TABLACOMVOLUMEN or FV_TABLAUTILIDAD, in the caption and in the help topic.
void TKelvoInfoVendedoresForm::ActiveTablaComisionesVolumen(const std::string& field, const std::string& caption,
                                                            int help) {
  TKelvoComisionesVolumenForm tolerance(this);
  PrepareTolerance(tolerance, Field("FV_DESCRIPCION"), false);
  tolerance.Editor().LoadData(*TableSource, "FV_TABLATOLERANCIA");
  TKelvoComisionesVolumenForm window(this);
  window.setWindowTitle(Q(caption + " " + Field("FV_DESCRIPCION")));
  window.RealHelpTopic = help;
  window.Editor().InsideHelp = true;
  window.Editor().LoadData(*TableSource, field);
  window.exec();
}

// ---- Zones ------------------------------------------------------------------------------

TKelvoInfoZonasForm::TKelvoInfoZonasForm(TKelvoDataModules& modules, QWidget* parent)
    : TInfoLeafForm(modules, parent) {
  setObjectName("KelvoInfoZonasForm");
  TClientesFiles& c = modules.ClientesFiles;
  Configure(*this, c.FZ_ZONA, "Szonas", c.FZ_ZONACONFIG, "07", "Menu_Zonas", kTitZonas, "2", "FZ_CODIGO");
  Areas = CustomerAreas(modules, true);
}

void TKelvoInfoZonasForm::ActiveSubMenu(int tag) {
  const std::string code = Field("FZ_CODIGO");
  switch (tag) {
    // A single field ties a customer to a zone, so this filter needs no OR, unlike the one for
    // sellers.
    case 9: ShowCustomers(modules_, this, "FC_ZONA = " + FilterLiteral(code), Field("FZ_DESCRIPCION")); break;
    case 10: Launch(this, "TKelvoSelectReportesVentasForm", 3, {{"ActivarZonas", Q(code)}}); break;
    case 11:
      SourceTitle = Field("FZ_DESCRIPCION");
      ShowEstadisticas(5, false);
      break;
    case kVisualizarForma: LoadFichaMaestra('2', code); break;
    default: break;
  }
}

// ---- Cards ------------------------------------------------------------------------------

TKelvoInfoTarjetasForm::TKelvoInfoTarjetasForm(TKelvoDataModules& modules, QWidget* parent)
    : TInfoLeafForm(modules, parent) {
  setObjectName("KelvoInfoTarjetasForm");
  TClientesFiles& c = modules.ClientesFiles;
  Configure(*this, c.FTJ_TARJETA, "Starjetas", c.FTJ_TARJETACONFIG, "06", "Menu_Tarjetas", kTitTarjetas, "C",
            "FTJ_CODIGO");
  Areas = CustomerAreas(modules, false);
}

void TKelvoInfoTarjetasForm::ActiveSubMenu(int tag) {
  switch (tag) {
    case 9: ActiveTablaImpuestos(); break;
    case 10:
      // ActivarTarjetas carries the card's description and the code goes in ActivarCodeTarjeta,
      // whereas the other leaves put the code in their Activar property.
      Launch(this, "TKelvoSelectReportesVentasForm", 0,
             {{"ActivarTarjetas", Q(Field("FTJ_DESCRIPCION"))}, {"ActivarCodeTarjeta", Q(Field("FTJ_CODIGO"))}});
      break;
    case 11:
      SourceTitle = Field("FTJ_DESCRIPCION");
      ShowEstadisticas(5, false);
      break;
    case kVisualizarForma: LoadFichaMaestra('C', Field("FTJ_CODIGO")); break;
    default: break;
  }
}

// Reuses the commission editor for the card's withholding table by relabelling it and hiding its
// percentage check box. Child widgets are found by object name, and one that is not found is
// skipped. HasShow is set before LoadData fills the editor.
void TKelvoInfoTarjetasForm::ActiveTablaImpuestos() {
  TKelvoComisionesVolumenForm window(this);
  window.RealHelpTopic = 31750;
  window.Editor().InsideHelp = true;
  window.setWindowTitle(Q("Tabla para retención I.S.L.R. " + Field("FTJ_DESCRIPCION")));
  window.SetTabCaption("Retención I.S.L.R.");
  if (auto* tabs = window.findChild<QTabWidget*>("TabControl1")) tabs->setToolTip("Tabla de Retención de I.S.L.R.");
  window.SetResultTitle("% Retención");
  if (auto* check = window.findChild<QWidget*>("CheckPorcentaje")) check->hide();
  if (auto* result = window.findChild<QTableWidget*>("ArrayResult")) result->setToolTip("Indique % de retención");
  window.Editor().HasShow = true;
  window.Editor().LoadData(*TableSource, "FTJ_TABLADEIMPUESTO");
  window.exec();
}

// ---- Authorised persons -------------------------------------------------------------------

TKelvoInfoAutorizadosForm::TKelvoInfoAutorizadosForm(TKelvoDataModules& modules, QWidget* parent)
    : TInfoLeafForm(modules, parent) {
  setObjectName("KelvoInfoAutorizadosForm");
  TClientesFiles& c = modules.ClientesFiles;
  Configure(*this, c.FCA_AUTORIZADO, "Sautorizados", c.FCA_AUTORIZACONFIG, "05", "", {}, "", "FCA_CODIGOAUTORIZADO");
  // Configure has just copied the key to _FixedFieldName too. Clearing it leaves the key in
  // SourceFieldOrigen alone, so this leaf has no fixed index or field.
  _IndexFixed.clear();
  _FixedFieldName.clear();
  Areas = CustomerAreas(modules, false);
}

void TKelvoInfoAutorizadosForm::ReadLeafProperties() {
  CodeClient = property("CodeClient").toString().toStdString();
  RealFileAutorizado = property("RealFileAutorizado").toString().toStdString();
}

// The lookup route brings just the customer's code. A request without it gives an empty string,
// and the persons are then not limited to one customer.
void TKelvoInfoAutorizadosForm::ReadLookup(const TLeafLookupRequest& request) {
  CodeClient = request.Properties.value(QStringLiteral("CodeClient")).toString().toStdString();
}

// Replaces the base sequence because the table is opened privately and ranged to one customer. The
// answer is true when the browser was really run; a layout-only call, an empty list or a refusal
// by InitForm gives false.
bool TKelvoInfoAutorizadosForm::ShowModule(QWidget*, bool show, const std::string& title, const std::string&) {
  load_module_.reset();
  OldActiveIndex = ActiveIndex;
  _Color = 0x808000;
  EmptyArchivo = false;
  OpenAreas();
  // A layout-only call ends here, before the private table is opened, and leaves DisposeModuleInfo
  // to its caller.
  if (!show) {
    LoadForm();
    return false;
  }
  bool shown = false;
  // The closing steps for both the normal and the failing path. TableSource is tested because an
  // exception can come before it is set, and the refresh precedes DisposeModuleInfo.
  auto leave = [this] {
    if (TableSource != nullptr && TableSource->Active()) TableSource->Refresh();
    DisposeModuleInfo();
  };
  try {
    TablePersistent = LeafTable;
    const TKelvoSettings& s = Settings();
    // A given file replaces the standard one and is looked for in the temporary folder. Both
    // values have to change before OpenPrivateTable uses them.
    if (!RealFileAutorizado.empty()) {
      LeafTableFile = RealFileAutorizado + s.EXTDATOS;
      LeafTableFolder = s.TMPPATH;
    }
    if (!OpenPrivateTable()) throw std::runtime_error(LeafTableFile);
    // private_ keeps the ownership; TableSource just points into it.
    TableSource = private_.get();
    SourceName = Q(WithoutColon(s.NameAutorizados) + " " + title);
    // The range is set before First, so Eof right after it means that this customer has no
    // authorised persons, even if the table holds others. Message 9 is then shown and the form is
    // not loaded.
    LoadIndices();
    TableSource->First();
    if (TableSource->Eof()) {
      UsersMessage(9);
      EmptyArchivo = true;
    } else {
      LoadForm();
      if (InitForm(this)) {
        LoadRegister(true);
        RunModal();
        shown = true;
      }
    }
  } catch (...) {
    // Runs the closing steps and passes the original exception on; the rethrow skips the second
    // call below, so they run once.
    leave();
    throw;
  }
  leave();
  return shown;
}

void TKelvoInfoAutorizadosForm::LoadIndices() {
  // ShowModule calls this before LoadForm, when the rows may not have a table yet. The base step
  // is then skipped, but the index and range below are still applied.
  if (Rows().TableSource != nullptr) TInfoLeafForm::LoadIndices();
  TNUXTORTable& table = *TableSource;
  table.SetIndexName("FCA_KEYCLIENTE");
  // The same code at both ends keeps exactly that customer's persons. An empty code sets no range.
  if (!CodeClient.empty()) table.SetRange({Variant(CodeClient)}, {Variant(CodeClient)});
}

void TKelvoInfoAutorizadosForm::ApplyDetailRange() {
  TNUXTORTable& table = *TableSource;
  table.SetIndexName("FCA_KEYCLIENTE");
  // The search text is put in upper case, so "ma" and "MA" give the same range.
  const std::string text = TextSearch->currentText().toUpper().toStdString();
  const std::string next(1, static_cast<char>(TBrowserSearch::Sucesor(text) & 0xff));
  if (!CodeClient.empty() && !text.empty()) {
    // With customer "C1" and text "MA" the range runs from ("C1", "MA") to ("C1", next), where
    // next is the single byte taken from Sucesor. The customer is fixed at both ends, so a search
    // does not stray into another's persons.
    table.SetRange({Variant(CodeClient), Variant(text)}, {Variant(CodeClient), Variant(next)});
  } else if (!CodeClient.empty()) {
    table.SetRange({Variant(CodeClient)}, {Variant(CodeClient)});
  } else if (!text.empty()) {
    table.SetRange({Variant(std::string()), Variant(text)}, {Variant(std::string(1, '\xff')), Variant(next)});
  } else {
    // With neither customer nor text, a range left by an earlier search has to be lifted, or its
    // rows would still limit the list.
    table.CancelRange();
  }
}

// Turns the chosen code into the person's description. RecFile is text but the key is searched as
// a number, so "12" is looked up as 12. No choice, no table, text that is not a number or an
// unknown code gives an empty string. The guard is released on the early returns as well.
std::string TKelvoInfoAutorizadosForm::GetSpecialString() {
  if (RecFile.empty() || TableSource == nullptr) return {};
  TTableStateGuard guard(*TableSource);
  TableSource->Refresh();
  TableSource->SetIndexName("");
  bool ok = false;
  const int code = Q(RecFile).toInt(&ok);
  if (!ok || !TableSource->FindKey({Variant(code)})) return {};
  return TableSource->FieldByName("FCA_DESCRIPCION")->AsString();
}

// ---- Registration -------------------------------------------------------------------------

void RegisterInfoClientes(TKelvoDataModules& modules) {
  // The names are plain strings that the compiler does not compare with the template argument, so
  // a renamed class has to be changed in both places. Windows are requested by such names through
  // TWindowRequest.
  RegisterLeafClass<TKelvoInfoClientesForm>(modules, "TKelvoInfoClientesForm");
  RegisterLeafClass<TKelvoInfoVendedoresForm>(modules, "TKelvoInfoVendedoresForm");
  RegisterLeafClass<TKelvoInfoZonasForm>(modules, "TKelvoInfoZonasForm");
  RegisterLeafClass<TKelvoInfoTarjetasForm>(modules, "TKelvoInfoTarjetasForm");
  RegisterLeafClass<TKelvoInfoAutorizadosForm>(modules, "TKelvoInfoAutorizadosForm");
}
