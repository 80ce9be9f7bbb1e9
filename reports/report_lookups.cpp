/*
 * Looks up codes in the program's master tables for report filters: it lets the user pick a
 * record, reads the description for a code, and finds the titles of fields and choosers. One
 * static table of rows tells the shared methods which table, fields, browser leaf and dictionary
 * belong to each kind, so the methods hold few special cases. A choice goes from its row to the
 * opened table, then through a browser window to a code, and last through the description lookup.
 * Master tables opened on the way stay open until the object is destroyed, while a field
 * dictionary is closed again within the call that opened it.
 */
#include "reports/report_lookups.h"

#include <QVariantMap>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/prompt_service.h"
#include "core/shell/leaf_chooser.h"
#include "core/shell/record_chooser.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/text_codec.h"
#include "documents/framework/product_info.h"

using nuxtor::TNUXTORTable;

// Rows are filled by position, so the order of these members must match every row in Specs(). The
// text members are dereferenced without a null test, so "none" is written as "" and not as
// nullptr. The function members may be empty, and the methods test Table, Open, Close and the two
// dictionary actions before calling them.
struct TReportLookups::TSpec {
  TLookupKind Kind;
  const char* Leaf;        // the browser leaf's class; empty: none
  const char* Menu;        // the menu entry whose caption titles the chooser
  const char* Caption;     // the caption when no menu entry gives one
  const char* CodeField;
  const char* DescriptionField;
  std::function<TNUXTORTable&(TKelvoDataModules&)> Table;
  std::function<void(TKelvoDataModules&)> Open, Close;
  // Called without a test, so a kind with no dictionary still needs a callable here, one that
  // answers nullptr.
  std::function<TNUXTORTable*(TKelvoDataModules&)> Dictionary;
  std::function<void(TKelvoDataModules&)> OpenDictionary, CloseDictionary;
};

namespace {

using M = TKelvoDataModules;
using K = TLookupKind;

void OpenInventario(M& m) { m.InventarioFiles.InventarioOpenFiles(); }
void CloseInventario(M& m) { m.InventarioFiles.InventarioCloseFiles(); }
void OpenClientes(M& m) { m.ClientesFiles.ClientesOpenFiles(false); }
void CloseClientes(M& m) { m.ClientesFiles.ClientesCloseFiles(); }
void OpenProveedores(M& m) { m.ProveedoresFiles.ProveedoresOpenFiles(false); }
void CloseProveedores(M& m) { m.ProveedoresFiles.ProveedoresCloseFiles(); }
void OpenBancos(M& m) { m.BancosFiles.BancosOpenFiles(); }
void CloseBancos(M& m) { m.BancosFiles.BancosCloseFiles(); }
void OpenSistema(M& m) { m.SistemaFiles.SistemaOpenFiles(); }
void CloseSistema(M& m) { m.SistemaFiles.SistemaCloseFiles(); }
void OpenInvConfig(M& m) { m.InventarioFiles.InventarioConfigOpenFiles(); }
void CloseInvConfig(M& m) { m.InventarioFiles.InventarioConfigCloseFiles(); }
void OpenCliConfig(M& m) { m.ClientesFiles.ClientesConfigOpenFiles(); }
void CloseCliConfig(M& m) { m.ClientesFiles.ClientesConfigCloseFiles(); }
void OpenProvConfig(M& m) { m.ProveedoresFiles.ProveedoresConfigOpenFiles(); }
void CloseProvConfig(M& m) { m.ProveedoresFiles.ProveedoresConfigCloseFiles(); }
void OpenBanConfig(M& m) { m.BancosFiles.BancosConfigOpenFiles(); }
void CloseBanConfig(M& m) { m.BancosFiles.BancosConfigCloseFiles(); }

// The explicit return type matters: without it the lambda would deduce a plain value and hand back
// a copy of the table instead of the module's own one.
#define TABLE(expr) [](M& m) -> TNUXTORTable& { return m.expr; }
#define DICT(expr) [](M& m) -> TNUXTORTable* { return &m.expr; }
#define NO_DICT [](M&) -> TNUXTORTable* { return nullptr; }

const std::vector<TReportLookups::TSpec>& Specs();

}  // namespace

// The tables, their leaves and their dictionaries. The cost centres have no
// table in this program: their chooser says it is not available.
namespace {
const std::vector<TReportLookups::TSpec>& Specs() {
  // Built on the first call and kept until the program ends, so the references given out by Spec()
  // stay valid. A row with a Table but no Open, such as Clasificaciones, works only while
  // something else has that table open; otherwise Choose shows message 9 and Description answers
  // empty.
  static const std::vector<TReportLookups::TSpec> specs = {
      {K::Departamentos, "TKelvoInfoCategoriaForm", "Menu_Categorias", "Departamentos", "FD_CODIGO",
       "FD_DESCRIPCION", TABLE(InventarioFiles.FD_CATEGORIAS), OpenInventario, CloseInventario,
       DICT(InventarioFiles.FD_CATEGCONFIG), OpenInvConfig, CloseInvConfig},
      {K::Productos, "TKelvoInfoInventarioForm", "Menu_Inventario", "Inventario", "FI_CODIGO", "FI_DESCRIPCION",
       TABLE(InventarioFiles.FI_INVENTARIOS), OpenInventario, CloseInventario, DICT(InventarioFiles.FI_INVENTCONFIG),
       OpenInvConfig, CloseInvConfig},
      {K::Depositos, "TKelvoInfoDepositosForm", "Menu_Depositos", "Depositos", "FDP_CODIGO", "FDP_DESCRIPCION",
       TABLE(InventarioFiles.FDP_DEPOSITO), OpenInventario, CloseInventario, DICT(InventarioFiles.FDP_DEPCONFIG),
       OpenInvConfig, CloseInvConfig},
      {K::Clientes, "TKelvoInfoClientesForm", "Menu_Clientes", "Clientes", "FC_CODIGO", "FC_DESCRIPCION",
       TABLE(ClientesFiles.FC_CLIENTE), OpenClientes, CloseClientes, DICT(ClientesFiles.FC_CLIENTECONFIG),
       OpenCliConfig, CloseCliConfig},
      {K::Proveedores, "TKelvoInfoProveedoresForm", "Menu_Proveedores", "Proveedores", "FP_CODIGO",
       "FP_DESCRIPCION", TABLE(ProveedoresFiles.FP_PROVEEDOR), OpenProveedores, CloseProveedores,
       DICT(ProveedoresFiles.FP_PROVEEDORCONFIG), OpenProvConfig, CloseProvConfig},
      {K::Vendedores, "TKelvoInfoVendedoresForm", "Menu_Vendedores", "Vendedores", "FV_CODIGO", "FV_DESCRIPCION",
       TABLE(ClientesFiles.FV_VENDEDORE), OpenClientes, CloseClientes, DICT(ClientesFiles.FV_VENDEDORCONFIG),
       OpenCliConfig, CloseCliConfig},
      {K::Zonas, "TKelvoInfoZonasForm", "Menu_Zonas", "Zonas", "FZ_CODIGO", "FZ_DESCRIPCION",
       TABLE(ClientesFiles.FZ_ZONA), OpenClientes, CloseClientes, DICT(ClientesFiles.FZ_ZONACONFIG), OpenCliConfig,
       CloseCliConfig},
      {K::Tarjetas, "TKelvoInfoTarjetasForm", "Menu_Tarjetas", "Tarjetas de crédito", "FTJ_CODIGO",
       "FTJ_DESCRIPCION", TABLE(ClientesFiles.FTJ_TARJETA), OpenClientes, CloseClientes,
       DICT(ClientesFiles.FTJ_TARJETACONFIG), OpenCliConfig, CloseCliConfig},
      {K::Autorizados, "TKelvoInfoAutorizadosForm", "", "Autorizados", "FCA_CODIGOAUTORIZADO", "FCA_DESCRIPCION",
       TABLE(ClientesFiles.FCA_AUTORIZADO), OpenClientes, CloseClientes, DICT(ClientesFiles.FCA_AUTORIZACONFIG),
       OpenCliConfig, CloseCliConfig},
      {K::Usuarios, "", "", "Usuarios", "Code", "Nombre", TABLE(SistemaFiles.F_USUARIOS), OpenSistema, CloseSistema,
       NO_DICT, nullptr, nullptr},
      {K::CentrosCosto, "", "", "Centros de Costo", "", "", nullptr, nullptr, nullptr, NO_DICT, nullptr, nullptr},
      {K::Bancos, "TKelvoInfoBancosForm", "Menu_Bancos", "Bancos", "FB_NOCUENTA", "FB_DESCRIPCION",
       TABLE(BancosFiles.FB_BANCO), OpenBancos, CloseBancos, DICT(BancosFiles.FB_BANCOCONFIG), OpenBanConfig,
       CloseBanConfig},
      {K::Beneficiarios, "TKelvoInfoBeneficiariosForm", "Menu_Beneficiarios", "Beneficiarios", "FBB_CODIGO",
       "FBB_DESCRIPCION", TABLE(BancosFiles.FBB_BENEFICIA), OpenBancos, CloseBancos,
       DICT(BancosFiles.FBB_BENEFICIACONFIG), OpenBanConfig, CloseBanConfig},
      {K::Conceptos, "TKelvoInfoConceptosForm", "Menu_Conceptos", "Conceptos", "FBC_CODIGO", "FBC_DESCRIPCION",
       TABLE(BancosFiles.FBC_CONCEPTO), OpenBancos, CloseBancos, DICT(BancosFiles.FBC_CONCEPTOCONFIG), OpenBanConfig,
       CloseBanConfig},
      {K::Monedas, "TKelvoInfoMonedasForm", "Menu_Monedas", "Monedas", "FM_CODE", "FM_DESCRIPCION",
       TABLE(BancosFiles.FM_MONEDAS), OpenBancos, CloseBancos, DICT(BancosFiles.FM_MONEDASCONFIG), OpenBanConfig,
       CloseBanConfig},
      {K::Clasificaciones, "", "", "Clasificaciones", "FCL_CODIGO", "FCL_NOMBRE", TABLE(ClientesFiles.FCL_CLASIFICA),
       nullptr, nullptr, NO_DICT, nullptr, nullptr},
  };
  return specs;
}
}  // namespace

TReportLookups::TReportLookups(TKelvoDataModules& modules) : modules_(modules) {}

// Closes in the reverse order of opening. The modules must outlive this object, since the closers
// use them here. Each closer has its own try, so one failure doesn't keep the rest from running,
// and no std::exception leaves the destructor, which would end the program.
TReportLookups::~TReportLookups() {
  for (auto it = closers_.rbegin(); it != closers_.rend(); ++it) {
    try {
      (*it)();
    } catch (const std::exception&) {
      // Closing what this chooser opened; nothing to report from here.
    }
  }
}

// A kind without a row would get the first one, Departamentos, so a new enumerator needs its own
// row in Specs().
const TReportLookups::TSpec& TReportLookups::Spec(TLookupKind kind) const {
  for (const TSpec& spec : Specs())
    if (spec.Kind == kind) return spec;
  return Specs().front();
}

std::string TReportLookups::LeafClass(TLookupKind kind) {
  for (const TSpec& spec : Specs())
    if (spec.Kind == kind) return spec.Leaf;
  return {};
}

std::string TReportLookups::Caption(TLookupKind kind) const {
  const TSpec& spec = Spec(kind);
  std::string caption;
  // Autorizados, for example, has no menu entry and goes straight to the row's own caption. The
  // same fallback serves a menu entry whose caption comes back empty.
  if (*spec.Menu != '\0') caption = MenuCaption(spec.Menu);
  if (caption.empty()) caption = spec.Caption;
  caption = SinAmpersand(caption, false);
  while (!caption.empty() && caption.back() == ' ') caption.pop_back();
  return caption;
}

// The row must have a Table, because calling an empty std::function throws; callers test that
// first. The result may still be inactive, so they test Active() as well.
TNUXTORTable& TReportLookups::Opened(const TSpec& spec) {
  TNUXTORTable& table = spec.Table(modules_);
  if (!table.Active() && spec.Open) {
    spec.Open(modules_);
    // Registered only when the table was found closed, so tables that another window had open are
    // left alone. The lambda holds this, which is sound because the class can't be copied.
    if (spec.Close) closers_.push_back([this, close = spec.Close] { close(modules_); });
  }
  return table;
}

std::string TReportLookups::Description(TLookupKind kind, const std::string& code) {
  const TSpec& spec = Spec(kind);
  if (!spec.Table || code.empty()) return {};
  TNUXTORTable& table = Opened(spec);
  if (!table.Active()) return {};
  // Must come before the index change, so that the state it puts back is the caller's. The
  // returned text is built before the guard is destroyed.
  TTableStateGuard guard(table);
  // The users table has no primary index: its code index instead.
  table.SetIndexName(kind == TLookupKind::Usuarios ? "CODIGO" : "");
  nuxtor::TKeyValues key = {nuxtor::Variant(code)};
  if (kind == TLookupKind::Usuarios || kind == TLookupKind::Autorizados) {
    // Numbered keys.
    try {
      // "12" becomes the number 12, while "abc" makes stol throw and gives an empty description.
      key = {nuxtor::Variant(static_cast<int32_t>(std::stol(code)))};
    } catch (const std::exception&) {
      return {};
    }
  }
  if (!table.FindKey(key)) return {};
  return table.FieldByName(spec.DescriptionField)->AsString();
}

std::string TReportLookups::Title(TLookupKind kind, const std::string& field) {
  if (kind == TLookupKind::Productos) {
    std::unique_ptr<IProductInfoWindow> window = CreateProductInfoStandIn(modules_);
    return window->FindTitleInfo(field, 0);
  }
  const TSpec& spec = Spec(kind);
  TNUXTORTable* dictionary = spec.Dictionary(modules_);
  if (dictionary == nullptr) return {};
  // Remembers whether this call has to open the dictionary, and so whether it has to close it.
  const bool opened = !dictionary->Active();
  if (opened && spec.OpenDictionary) spec.OpenDictionary(modules_);
  std::string title;
  if (dictionary->Active()) {
    // The inner block ends the guard before the dictionary is closed below, so the state is put
    // back while the table is still open.
    TTableStateGuard guard(*dictionary);
    if (dictionary->Locate("FS_CAMPO", nuxtor::Variant(field))) {
      title = SinPuntos(dictionary->FieldByName("FS_TITULO")->AsString());
      while (!title.empty() && title.back() == ' ') title.pop_back();
      // A field the company never titled holds its own name: no caption
      // then, and the report prints its Spanish one.
      if (AnsiUpperCase(title) == AnsiUpperCase(field)) title.clear();
    }
  }
  if (opened && spec.CloseDictionary) spec.CloseDictionary(modules_);
  return title;
}

TLookupChoice TReportLookups::Choose(TLookupKind kind, QWidget* owner, const std::string& customer) {
  const TSpec& spec = Spec(kind);
  const std::string caption = Caption(kind);
  // Only CentrosCosto has no table. This must stay ahead of Opened(), which would call the empty
  // function.
  if (!spec.Table) {
    MessageDlg(caption + ": opción no disponible en esta versión.", mtInformation, mbOK);
    return {};
  }
  TNUXTORTable& table = Opened(spec);
  if (!table.Active() || table.IsEmpty()) {
    UsersMessage(9);
    return {};
  }
  std::string code;
  // Usuarios and Clasificaciones have no leaf and take the record browser, as does a kind whose
  // leaf class isn't registered.
  if (*spec.Leaf != '\0' && FindWindowClass(spec.Leaf) != nullptr) {
    QVariantMap properties{{QStringLiteral("Title"), QString::fromStdString(caption)}};
    if (kind == TLookupKind::Autorizados && !customer.empty())
      properties.insert(QStringLiteral("CodeClient"), QString::fromStdString(customer));
    code = ChooseFromLeaf(owner, spec.Leaf, properties).RecFile.toStdString();
  } else {
    // A private copy: the record browser moves its own cursor only.
    TNUXTORTable copy;
    copy.SetSessionName(table.SessionName());
    copy.SetDatabaseName(table.DatabaseName());
    copy.SetTableName(table.TableName());
    copy.Open();
    TRecordChoice choice;
    choice.SourceName = QString::fromStdString(caption);
    // The browser gets a pointer to the local copy, which lives until ChooseRecord has returned.
    choice.Table = &copy;
    choice.KeyField = spec.CodeField;
    code = ChooseRecord(owner, choice);
  }
  if (code.empty()) return {};
  // The description is read from the shared table, not the private copy. If it can't be found, the
  // choice still holds its code and counts as chosen.
  return {code, Description(kind, code)};
}
