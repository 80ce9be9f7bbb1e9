/*
 * Sets up the browser windows for departments, warehouses, suppliers and the products of one
 * department, and answers their menus. The constructors fill the shared base's fields, and
 * ActiveSubMenu turns a menu tag into a launcher, a statistics window or a view of the selected
 * row. The product lists of a warehouse and of a department narrow the data module's shared
 * product table, so they run under a TTableStateGuard that puts its state back when the list
 * closes. The department statistics are summed from the products while the user may stop them,
 * which is signalled by an exception.
 */
#include "inquiry/leaves/info_categoria_form.h"

#include <QAction>
#include <QComboBox>
#include <QToolButton>
#include <QApplication>
#include <QGroupBox>
#include <QMenu>
#include <QProgressBar>
#include <QTabWidget>

#include "core/data/data_modules.h"
#include "core/data/module_support.h"
#include "core/data/table_state_guard.h"
#include "core/filter_text.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/prompt_service.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "core/browser/browser_search.h"
#include "inventory/editors/select_matriz.h"
#include "masters/comision_categoria_form.h"
#include "masters/comisiones_volumen_form.h"
#include "masters/department_rules.h"
#include "masters/load_module.h"
#include "masters/descuentos_clientes_form.h"
#include "masters/master_in_use.h"
#include "masters/master_screen_parts.h"
#include "masters/supplier_products_window.h"
#include "masters/utilidad_descuento_form.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

constexpr int kInquirySubsystem = 16;
constexpr int kReportsSubsystem = 17;
// Answered here by the suppliers alone; departments and warehouses set VisualizarForma to false
// and have no case for it.
constexpr int kVisualizarForma = 1500;

const std::vector<std::string> kTitCategoria = {
    "Inventario Inicial $", "Compras Unidades #", "Compras $",          "Ventas Unidades #",  "Ventas $",
    "Costo Ventas $",       "Descuentos $ ",      "Utilidad $",         "Total Comisiones $", "Cargos Unidades #",
    "Cargos $",             "Descargo Unidades #", "Descargos $"};
const std::vector<std::string> kTitProveedores = {
    "No. Compras",         "Compras Contado $",    "Compras Crédito $", "Total Compras $",   "Impuestos $ ",
    "Descuentos Compras $", "Fletes $ ",           "Desc.Pronto Pago $", "No. Devoluciones", "Monto Devoluciones $",
    "No. Pagos",           "Monto Pagos $",        "No. Notas débito",  "Monto Notas débito $", "No. Notas Crédito",
    "Monto Notas crédito $", "Retención Impuesto $"};

// The thirteen department titles plus two for transfers make fifteen, so the warehouse statistics
// are opened with 14, the last index. A title added to kTitCategoria moves both transfer titles
// along and changes the number for departments and warehouses alike.
std::vector<std::string> TitDepositos() {
  std::vector<std::string> titles = kTitCategoria;
  titles.push_back("Transferencias Und. #");
  titles.push_back("Transferecias $");  // as the stored program writes it
  return titles;
}

void Launch(QWidget* owner, const char* class_name, int mode, QVariantMap properties) {
  TWindowRequest request;
  request.ClassName = class_name;
  request.Kind = TWindowKind::Launcher;
  request.Subsystem = kReportsSubsystem;
  request.ReportNumber = mode;
  // A negative mode leaves SourceReporte out, so the launched window is given no report number as
  // a property; ReportNumber still carries the -1.
  if (mode >= 0) properties.insert(QStringLiteral("SourceReporte"), mode);
  properties.insert(QStringLiteral("InsideModule"), true);
  request.Properties = std::move(properties);
  request.Owner = owner;
  ShowRegisteredWindow(request);
}

// Opening the inventory files and opening their configuration are separate areas. The caller names
// the dictionary because departments and warehouses use different ones, though both are opened by
// the same InventarioConfigOpenFiles. The lambdas refer to InventarioFiles inside `modules`, which
// must outlive the form.
std::vector<TLeafArea> InventoryAreas(TKelvoDataModules& modules, TNUXTORTable& dictionary) {
  TInventarioFiles& inventory = modules.InventarioFiles;
  return {{&inventory.FI_INVENTARIOS, [&inventory] { inventory.InventarioOpenFiles(); },
           [&inventory] { inventory.InventarioCloseFiles(); }},
          {&dictionary, [&inventory] { inventory.InventarioConfigOpenFiles(); },
           [&inventory] { inventory.InventarioConfigCloseFiles(); }}};
}

// Thrown by the progress callback to leave SumDepartmentStatistics in the middle of its loop.
// Having a type of its own lets LoadDataEstadistica catch a stop by the user while real errors
// pass on to the caller.
struct TStopSum {};

}  // namespace

// ---- Departments ----------------------------------------------------------------------

TKelvoInfoCategoriaForm::TKelvoInfoCategoriaForm(TKelvoDataModules& modules, QWidget* parent)
    : TInfoLeafForm(modules, parent) {
  setObjectName("KelvoInfoCategoriaForm");
  const TKelvoSettings& s = Settings();
  TInventarioFiles& inventory = modules.InventarioFiles;
  LeafTable = &inventory.FD_CATEGORIAS;
  // The inventory prefix goes into the file name and into the layout code below, so a change of
  // prefix switches the table and its column layout together.
  LeafTableFile = "Scategoria" + s.PREFIJOINV + s.EXTDATOS;
  LeafDictionary = &inventory.FD_CATEGCONFIG;
  LayoutCode = s.PREFIJOINV + "00";
  MenuName = "Menu_Categorias";
  StatTitles = kTitCategoria;
  VisualizarForma = false;
  _IndexFixed = "1";
  _FixedFieldName = "FD_CODIGO";
  SourceFieldOrigen = "FD_CODIGO";
  Areas = InventoryAreas(modules, inventory.FD_CATEGCONFIG);
  // The question asked during the department sum. It is a replaceable member, and an empty
  // function means the sum cannot be stopped, which tag 14 relies on.
  StopSum = [this] { return ProcesoInterrumpido(); };
}

std::string TKelvoInfoCategoriaForm::MatrixWarning() {
  return "Esta configuración no permite manejar " + Settings().NameMatrices;
}

// Tags 11 and 12 are the commissions and matrix entries of ActiveSubMenu. Their captions come from
// the settings, so they follow the names the company uses; other tags keep the caption passed in.
std::string TKelvoInfoCategoriaForm::DetailCaption(int tag, const std::string& caption) {
  if (tag == 11) return SinPuntos(Settings().NameComision);
  if (tag == 12) return Settings().NameMatrices;
  return caption;
}

// Sums the statistics of the selected department from its products into ViewEstadistic. The result
// and both flags are cleared before the table check, so a call without a table leaves empty
// statistics and not those of the department seen before.
void TKelvoInfoCategoriaForm::LoadDataEstadistica() {
  ViewEstadistic.Clear();
  ProgressShown = false;
  SumStopped = false;
  if (TableSource == nullptr) return;
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  fixed.Refresh();
  // Hides the progress panel on every way out: a finished sum, a stop by the user, or another
  // exception that leaves the method.
  struct THide {
    TKelvoInfoCategoriaForm& form;
    ~THide() { form.ActivePanelProgreso(false); }
  } hide{*this};
  try {
    ViewEstadistic = SumDepartmentStatistics(
        modules_.InventarioFiles.FI_INVENTARIOS, fixed, Field("FD_CODIGO"),
        [this](int count) {
          ActualRegistros = count;
          // Small departments finish before a panel would be of use: 10 products show none, 11
          // show it. ProgressShown tells the next callback whether there is a bar to move.
          if (count > 10) {
            ActivePanelProgreso(true);
            ProgressShown = true;
          }
        },
        [this] {
          if (ProgressShown) ProgressBar1->setValue(ProgressBar1->value() + 1);
          // Lets Qt handle waiting events during the sum; without it the bar would not repaint and
          // the user's request to stop would not be seen by StopSum on the next line. It runs even
          // when no panel is shown.
          QApplication::processEvents();
          if (StopSum && StopSum()) throw TStopSum();
        });
  } catch (const TStopSum&) {
    // The exception leaves before the assignment, so no half-summed department can appear.
    // SumStopped lets ActiveSubMenu tell a stopped sum from a department that has no figures.
    ViewEstadistic.Clear();
    SumStopped = true;
  }
}

void TKelvoInfoCategoriaForm::ActiveSubMenu(int tag) {
  const std::string code = Field("FD_CODIGO");
  const std::string description = Field("FD_DESCRIPCION");
  switch (tag) {
    case 9: {
      TKelvoInfoInventarioCategoriasForm products(modules_, this);
      // Set before ShowModule, which builds its key range from it; without a code the list would
      // cover the products of all departments.
      products.CodeCategoria = code;
      products.ShowModule(nullptr, true, description, "");
      break;
    }
    case 10: {
      TKelvoUtilidadDescuento window(this);
      window.setWindowTitle(Q("Utilidad y Descuento " + description));
      window.LoadData(*TableSource);
      // Disabling the group boxes disables the controls inside them, so the master window serves
      // as a plain view here. The commissions window below is treated the same way.
      for (QGroupBox* group : window.findChildren<QGroupBox*>()) group->setEnabled(false);
      window.exec();
      break;
    }
    case 11: {
      // Declared before the commissions window, which keeps a pointer to it: locals are destroyed
      // in reverse order, so the pointer stays valid for as long as that window lives.
      TKelvoComisionesVolumenForm tolerance(this);
      tolerance.setWindowTitle(Q("Documentos Vencidos " + description));
      tolerance.SetTabCaption("Días");
      if (auto* tabs = tolerance.findChild<QTabWidget*>("TabControl1"))
        tabs->setToolTip("Disminuir la comisión en función de los días posteriores al vencimiento");
      tolerance.SetResultTitle("% Retención");
      tolerance.Editor().InsideHelp = true;
      TKelvoComisionCategoria window(this);
      window.RealHelpTopic = 11750;
      window.Tolerancia = &tolerance;
      window.setWindowTitle(Q("Comisiones " + description));
      window.InsideHelp = true;
      window.LoadData(*TableSource, 'D');
      for (QGroupBox* group : window.findChildren<QGroupBox*>()) group->setEnabled(false);
      // Tab pages count from 0, so this hides the second page and leaves the first.
      if (auto* pages = window.findChild<QTabWidget*>("PageControl1")) pages->setTabVisible(1, false);
      window.exec();
      break;
    }
    case 12:
      // Only departments with the value 2 in this column have a matrix to show; the others get the
      // warning text.
      if (TableSource->FieldByName("FD_MANEJOINVENTARIO")->AsInteger() == 2) {
        TSelectMatriz window(this);
        window.setWindowTitle(Q("Matriz " + description));
        // Set before the data is loaded, so that the model is already read-only when it takes the
        // department's row.
        window.Model()._ReadOnly = true;
        window.Model().LoadData(*TableSource);
        window.Refresh();
        window.exec();
      } else {
        MessageDlg(MatrixWarning(), mtWarning, mbOK);
      }
      break;
    case 13: Launch(this, "TKelvoSelectReportesInvForm", 7, {{"ActivarCategoria", Q(code)}}); break;
    case 14: {
      SourceTitle = description;
      // A sum the user stops opens no window; the window sums again, then
      // without stopping.
      LoadDataEstadistica();
      if (SumStopped) break;
      // The first sum has run to its end, so the user has already had the chance to stop. The
      // empty function makes the test in LoadDataEstadistica false for the second sum, and the
      // saved one is put back for the next use.
      const std::function<bool()> stop = StopSum;
      StopSum = nullptr;
      // The last index of the thirteen titles in kTitCategoria.
      ShowEstadisticas(12, false);
      StopSum = stop;
      break;
    }
    case 15:
      Launch(this, "TKelvoSelectReportesCategoriaForm", -1,
             {{"CheckConsolidado", true}, {"CheckConsolidadoVisible", false}});
      break;
    default: break;
  }
}

// ---- Warehouses ------------------------------------------------------------------------

TKelvoInfoDepositosForm::TKelvoInfoDepositosForm(TKelvoDataModules& modules, QWidget* parent)
    : TInfoLeafForm(modules, parent) {
  setObjectName("KelvoInfoDepositosForm");
  const TKelvoSettings& s = Settings();
  TInventarioFiles& inventory = modules.InventarioFiles;
  LeafTable = &inventory.FDP_DEPOSITO;
  LeafTableFile = "Sdepositos" + s.EXTDATOS;
  LeafDictionary = &inventory.FDP_DEPCONFIG;
  LayoutCode = "02";
  MenuName = "Menu_Depositos";
  StatTitles = TitDepositos();
  VisualizarForma = false;
  _IndexFixed = "3";
  _FixedFieldName = "FDP_CODIGO";
  SourceFieldOrigen = "FDP_CODIGO";
  Areas = InventoryAreas(modules, inventory.FDP_DEPCONFIG);
}

void TKelvoInfoDepositosForm::ActiveSubMenu(int tag) {
  switch (tag) {
    case 9: ShowProductos(); break;
    case 10:
      Launch(this, "TKelvoSelectReportesInvForm", 7,
             {{"ActivarDepositos", Q(Field("FDP_DESCRIPCION"))}, {"ActivarCodeDepositos", Q(Field("FDP_CODIGO"))}});
      break;
    case 11:
      SourceTitle = Field("FDP_DESCRIPCION");
      ShowEstadisticas(14, false);
      break;
    default: break;
  }
}

// Browses the products held in the selected warehouse. A callback on the product table asks the
// warehouse's stock about each row, and the inventory browser then runs over what is left.
void TKelvoInfoDepositosForm::ShowProductos() {
  TInventarioFiles& inventory = modules_.InventarioFiles;
  TNUXTORTable& products = inventory.FI_INVENTARIOS;
  TNUXTORTable& stock = inventory.FT_INVDEPO;
  const int32_t warehouse = TableSource->FieldByName("FDP_CODIGO")->AsInteger();
  // Counted before the row filter is set, because the filter visits products that it then rejects,
  // and the progress bar moves for those too.
  LastProductCount = products.RecordCount();
  ActualRegistros = LastProductCount;
  ActivePanelProgreso(true);
  // Found by key, not by a filter set again per product; the filter, range
  // and index of both tables are put back on every path.
  TTableStateGuard products_guard(products);
  TTableStateGuard stock_guard(stock);
  TWarehouseProducts held(stock, warehouse);
  // Declared after the guards and `held`, so it is destroyed before them. The filter callback
  // refers to `held`, and it is removed here while `held` still exists; the guards then restore
  // the tables. Moving this declaration up would break that order.
  struct TRestore {
    TKelvoInfoDepositosForm& form;
    TNUXTORTable& products;
    ~TRestore() {
      form.ActivePanelProgreso(false);
      products.SetOnFilterRecord(nullptr);
    }
  } restore{*this, products};
  // Called by the table for the rows it reads, so the bar follows the reading itself and needs no
  // loop here.
  products.SetOnFilterRecord([this, &held](nuxtor::TDataSet& row, bool& accept) {
    ProgressBar1->setValue(ProgressBar1->value() + 1);
    accept = held.Accept(row);
  });
  TKelvoInfoInventarioForm browser(modules_, this);
  browser._Filtered = "FI_DEPOSITOS  = True";
  browser.Columns.Context.DepositoActivoInfo = std::to_string(warehouse);
  browser.ShowModule(nullptr, true, Field("FDP_DESCRIPCION"), "");
}

// ---- Department products -----------------------------------------------------------------

TKelvoInfoInventarioCategoriasForm::TKelvoInfoInventarioCategoriasForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoInfoInventarioForm(modules, parent) {
  setObjectName("KelvoInfoInventarioCategoriasForm");
  VisualizarForma = false;
}

// The second way in for the department code, for a window set up through Qt properties instead of
// by the departments menu. A property that was never set reads as an empty text, which LoadIndices
// takes as no department limit.
void TKelvoInfoInventarioCategoriasForm::ReadLeafProperties() {
  TKelvoInfoInventarioForm::ReadLeafProperties();
  CodeCategoria = property("CodeCategoria").toString().toStdString();
}

// Accepts whatever button is enabled and ignores the number passed with it.
bool TKelvoInfoInventarioCategoriasForm::TakeButton(int, QToolButton& button) { return button.isEnabled(); }

// Runs the department's product list as a modal window and answers whether it was shown. It works
// on the data module's own table, so binding, range and filter last for the inner block and are
// undone at its end. The parent and the last text are not used.
bool TKelvoInfoInventarioCategoriasForm::ShowModule(QWidget*, bool show, const std::string& title,
                                                    const std::string&) {
  load_module_.reset();
  OldActiveIndex = ActiveIndex;
  _Color = 0x808000;
  OpenAreas();
  // With nothing to show, the form is loaded without binding the product table, so there is no
  // state to put back.
  if (!show) {
    LoadForm();
    return false;
  }
  // The data module's products themselves: their state is put back.
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  bool shown = false;
  {
    TTableStateGuard guard(products);
    // Declared after the guard and so destroyed first: the form lets go of the table before the
    // guard restores it.
    struct TLeave {
      TKelvoInfoInventarioCategoriasForm& form;
      ~TLeave() {
        form.TableSource = nullptr;
        form.DisposeModuleInfo();
      }
    } leave{*this};
    TablePersistent = &products;
    TableSource = &products;
    // Sets the index and department range before First, so that the empty test below is about this
    // department and not about the whole table.
    LoadIndices();
    SourceName = Q(MenuCaption("Menu_Inventario") + title);
    if (!_Filtered.empty()) {
      products.SetFilter(_Filtered);
      products.SetFiltered(true);
    }
    products.First();
    if (products.Eof()) {
      // A department without products gets a message and no window, and the answer stays false.
      UsersMessage(9);
    } else {
      LoadForm();
      if (InitForm(this)) {
        // Repeated now that the form is loaded, since the base part of LoadIndices is skipped
        // while Rows() has no table.
        LoadIndices();
        LoadRegister(true);
        RunModal();
        shown = true;
      }
    }
  }
  return shown;
}

void TKelvoInfoInventarioCategoriasForm::LoadIndices() {
  // The base may choose an index of its own, so it goes first, and the department's index and
  // range set afterwards are the ones in force.
  if (Rows().TableSource != nullptr) TKelvoInfoInventarioForm::LoadIndices();
  TNUXTORTable& table = *TableSource;
  table.SetIndexName("FI_KEYCAT_DESCRIPCION");
  // Both ends of the range are the same code, so department "05" keeps the rows whose first key
  // value is "05", in the order of the rest of the index.
  if (!CodeCategoria.empty()) table.SetRange({Variant(CodeCategoria)}, {Variant(CodeCategoria)});
}

// Narrows the list to what is typed while staying in the department: the code goes in with the
// text, on the same index as LoadIndices. The text is upper-cased first, so "tor" searches for
// "TOR".
void TKelvoInfoInventarioCategoriasForm::ApplyDetailRange() {
  ApplyPrefixSearchRange(*TableSource, "FI_KEYCAT_DESCRIPCION", CodeCategoria,
                         TextSearch->currentText().toUpper().toStdString());
}

// ---- Suppliers ------------------------------------------------------------------------------

TKelvoInfoProveedoresForm::TKelvoInfoProveedoresForm(TKelvoDataModules& modules, QWidget* parent)
    : TInfoLeafForm(modules, parent) {
  setObjectName("KelvoInfoProveedoresForm");
  const TKelvoSettings& s = Settings();
  TProveedoresFiles& suppliers = modules.ProveedoresFiles;
  TInventarioFiles& inventory = modules.InventarioFiles;
  LeafTable = &suppliers.FP_PROVEEDOR;
  LeafTableFile = "Sproveedor" + s.EXTDATOS;
  LeafDictionary = &suppliers.FP_PROVEEDORCONFIG;
  LayoutCode = "03";
  MenuName = "Menu_Proveedores";
  StatTitles = kTitProveedores;
  // The suppliers' kind in the fixed table, the same letter that LoadFichaMaestra receives below.
  _IndexFixed = "A";
  _FixedFieldName = "FP_CODIGO";
  SourceFieldOrigen = "FP_CODIGO";
  // Inventory is a third area because ShowProductos reads the product and supplier links from
  // FTP_PROVEEDOR, which belongs to the inventory files.
  Areas = {{&suppliers.FP_PROVEEDOR, [&suppliers] { suppliers.ProveedoresOpenFiles(false); },
            [&suppliers] { suppliers.ProveedoresCloseFiles(); }},
           {&suppliers.FP_PROVEEDORCONFIG, [&suppliers] { suppliers.ProveedoresConfigOpenFiles(); },
            [&suppliers] { suppliers.ProveedoresConfigCloseFiles(); }},
           {&inventory.FI_INVENTARIOS, [&inventory] { inventory.InventarioOpenFiles(); },
            [&inventory] { inventory.InventarioCloseFiles(); }}};
}

int TKelvoInfoProveedoresForm::GetOrigenMensaje(std::string& code) {
  code = Field("FP_CODIGO");
  return 1;
}

void TKelvoInfoProveedoresForm::ActiveSubMenu(int tag) {
  const std::string code = Field("FP_CODIGO");
  switch (tag) {
    case 9:
      // Suppliers share the clients' report window; the ClientesProveedores property goes along
      // with the supplier's code to tell it which of the two it is given.
      Launch(this, "TKelvoSelectReportesClientesForm", 1, {{"ActivarClientes", Q(code)}, {"ClientesProveedores", 0}});
      break;
    case 10: {
      TKelvoDescuentosClientes window(this);
      window.RealHelpTopic = 40040;
      window.SetInsideHelp(true);
      window.LoadData(*TableSource, "FP_DESCUENTOPRONTOPAGO");
      window.exec();
      break;
    }
    case 11: ShowProductos(); break;
    case 12: Launch(this, "TKelvoSelectReportesComprasForm", 3, {{"ActivarProveedores", Q(code)}}); break;
    case 13:
      SourceTitle = Field("FP_DESCRIPCION");
      // Seventeen titles in kTitProveedores, so the last index is 16.
      ShowEstadisticas(16, false);
      break;
    case 15:
      // The request is built by hand because this window belongs to the inquiry subsystem and is
      // not a launcher, while Launch fixes both of those for reports. Nothing opens when
      // VerifySimulacion answers false.
      if (VerifySimulacion()) {
        TWindowRequest request;
        request.ClassName = "TKelvoConsultaHistoricoForm";
        request.Subsystem = kInquirySubsystem;
        request.Caption = Q(code + " " + Field("FP_DESCRIPCION"));
        request.Properties = {{"OrigenModulo", 1}, {"SourceCode", Q(code)}};
        request.Owner = this;
        ShowRegisteredWindow(request);
      }
      break;
    case 16: EnviarMensajesDeTexto(OkMensajeria('P')); break;
    case kVisualizarForma: LoadFichaMaestra('A', code); break;
    default: break;
  }
}

// Shows the selected supplier's products for consultation. The context carries what the window
// needs, so the window does not depend on this form's type; the answer is false when the link
// table is closed, and otherwise what Run reports.
bool TKelvoInfoProveedoresForm::ShowProductos() {
  TSupplierProductsContext context;
  context.Supplier = Field("FP_CODIGO");
  context.InventoryCaption = PlainMenuCaption("Menu_Inventario");
  context.CurrencyCaption = PlainMenuCaption("Menu_Monedas");
  context.Title = SinAmpersand(context.InventoryCaption, true) + " " + Field("FP_DESCRIPCION");
  context.Monedas = Settings().ManageMonedas;
  context.Links = &modules_.InventarioFiles.FTP_PROVEEDOR;
  context.SoloConsulta = true;
  // Opens a further table by its bare name, adding the data extension, and gives its ownership to
  // the caller. The lambda holds `this`, which is valid because the window runs and ends inside
  // this method.
  context.OpenTable = [this](const std::string& name) {
    auto table = std::make_unique<TNUXTORTable>();
    modules_.SistemaFiles.Openfiles(*table, name + Settings().EXTDATOS, DataFolder(),
                                    &modules_.SistemaFiles.qzDataBaseI, true);
    return table;
  };
  // Tested before the context is moved into the window, since its members should not be relied on
  // after the move.
  if (!context.Links->Active()) return false;
  TKelvoInfoProvInvProveedor window(this, std::move(context));
  return window.Run();
}

void RegisterInfoCategorias(TKelvoDataModules& modules) {
  RegisterLeafClass<TKelvoInfoCategoriaForm>(modules, "TKelvoInfoCategoriaForm");
  RegisterLeafClass<TKelvoInfoDepositosForm>(modules, "TKelvoInfoDepositosForm");
  // Also created directly by tag 9 of the departments; opened by its registered name, it takes the
  // department from the CodeCategoria property.
  RegisterLeafClass<TKelvoInfoInventarioCategoriasForm>(modules, "TKelvoInfoInventarioCategoriasForm");
  RegisterLeafClass<TKelvoInfoProveedoresForm>(modules, "TKelvoInfoProveedoresForm");
}
