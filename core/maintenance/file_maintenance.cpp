/*
 * Repairs a company's data tables one after another through a single table object, DbTemp. Iniciar
 * upgrades an old company, cycles the database connection and walks the groups; RebuildFiles turns
 * a group into file names, and ReindexFiles opens each file, corrects its index set, repairs it
 * and, if asked, optimizes it. A group number ties the catalogue of LoadFile to the captions of
 * LoadGroups and the flags of TMaintenanceSelection, so the three must keep the same order. Scope
 * guards put back the panel, the flags and the open table when an error ends the run.
 */
#include "core/maintenance/file_maintenance.h"

#include <exception>
#include <span>
#include <utility>

#include "core/data/inventario_files.h"
#include "core/data/module_support.h"
#include "core/data/sistema_files.h"
#include "core/maintenance/running_totals.h"
#include "core/maintenance/structure_upgrade.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/text_codec.h"

using nuxtor::TIndexOptions;
using nuxtor::TNUXTORIndexDef;

namespace {

// Runs `cleanup` when the scope ends, however it ends. A cleanup that fails
// while an error is already on its way is dropped: the first error is the
// one the user must see.
class TCleanup {
 public:
  explicit TCleanup(std::function<void()> cleanup) : cleanup_(std::move(cleanup)) {}
  // A destructor is noexcept by default, and a failing cleanup would then terminate the program;
  // noexcept(false) lets its error reach the caller when the scope ends normally.
  ~TCleanup() noexcept(false) {
    // Compared with the count saved at construction, not with zero, so a guard made while another
    // error is being unwound still recognises a normal end of its own scope. Saved 0 and now 1
    // means an error is passing through this scope; saved 1 and now 1 means none is.
    if (std::uncaught_exceptions() > uncaught_) {
      try {
        cleanup_();
      } catch (...) {
      }
      return;
    }
    cleanup_();
  }
  TCleanup(const TCleanup&) = delete;
  TCleanup& operator=(const TCleanup&) = delete;

 private:
  std::function<void()> cleanup_;
  int uncaught_ = std::uncaught_exceptions();
};

// One wanted index. Fields lists the key columns in key order, separated by semicolons;
// UpgradeOperacionInv compares it as text with the table's own definition.
struct TIndexUpgrade {
  const char* Name;
  const char* Fields;
  bool CaseInsensitive;
};

// The document-header index set of the current version, in creation order.
constexpr TIndexUpgrade kOperacionInvIndexes[] = {
    {"FTI_KEYPERSONACONTACTO", "FTI_TIPO;FTI_STATUS;FTI_PERSONACONTACTO;FTI_USER", true},
    {"FTI_KEYDOCUMENTOSHARE", "FTI_USER;FTI_TIPO;FTI_STATUS;FTI_DOCUMENTO", false},
    {"FTI_KEYFECHASHARE", "FTI_USER;FTI_TIPO;FTI_STATUS;FTI_FECHAEMISION", false},
    {"FTI_KEYPERSONACONTACTOSHARE", "FTI_USER;FTI_TIPO;FTI_STATUS;FTI_PERSONACONTACTO", true},
    {"FTI_KEYLOTE", "FTI_TIPO;FTI_FACTURASLOTERANDOM", false},
    {"FTI_KEYORIGEN", "FTI_TIPO;FTI_STATUS;FTI_DOCUMENTOORIGEN", false},
    {"FTI_KEYREPORT", "FTI_TIPO;FTI_FECHAEMISION", false},
    {"FTI_VENDEDOR", "FTI_VENDEDORASIGNADO;FTI_FECHAEMISION;FTI_TIPO;FTI_RESPONSABLE", false},
};

// The indexes the annulment looks entries up by, which ledgers of older
// versions lack: a document's entries by number (receivables), and the
// entries settled against one (both ledgers and their withholdings).
constexpr TIndexUpgrade kReceivablesIndexes[] = {
    {"FCC_KEYPAGOSFACT", "FCC_CODIGO;FCC_NUMERO;FCC_TIPOTRANSACCION", false},
    {"FCC_KEYCIERRE", "FCC_CODIGO;FCC_CODIGOUNICO2", false},
};
constexpr TIndexUpgrade kPayablesIndexes[] = {
    {"FCP_KEYCIERRE", "FCP_CODIGO;FCP_CODIGOUNICO2", false},
};

// Ignores case, so an index stored in another casing counts as present and is not added a second
// time.
bool Contains(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& present : names)
    if (AnsiSameText(present, name)) return true;
  return false;
}

// The table's definition named `name` (without regard to case), or nullptr.
const TNUXTORIndexDef* FindIndexDef(nuxtor::TNUXTORTable& table, std::string_view name) {
  for (int32_t i = 0; i < table.IndexDefs().Count(); ++i)
    if (AnsiSameText(table.IndexDefs().Items(i)->Name(), name)) return table.IndexDefs().Items(i);
  return nullptr;
}

TIndexOptions Options(bool case_insensitive) {
  return case_insensitive ? TIndexOptions{nuxtor::ixCaseInsensitive} : TIndexOptions{};
}

}  // namespace

// "De&partamentos" becomes "Departamentos ". The blank is added even when there is no "&", so
// titles built on the result, such as "Lotes de " + inventario, end in one too.
std::string MenuCaptionTitle(std::string_view caption) {
  std::string title(caption);
  if (const std::size_t amp = title.find('&'); amp != std::string::npos) title.erase(amp, 1);
  return title + " ";
}

std::vector<RegFileToClose> LoadFile() {
  const TKelvoSettings& s = Settings();
  const std::string clientes = MenuCaptionTitle("C&lientes");
  const std::string proveedores = MenuCaptionTitle("&Proveedores");
  const std::string inventario = MenuCaptionTitle("&Inventario");
  const std::string ventas = MenuCaptionTitle("&Ventas");
  const std::string compras = MenuCaptionTitle("&Compras");
  const std::string depositos = MenuCaptionTitle("&Depositos");
  // Part of the file name of the tables kept per prefix; ReindexFiles composes the Sseriales name
  // the same way to recognise that table.
  const std::string inv = s.PREFIJOINV;
  // The position of a list in this array becomes the GroupAllow of its entries, so moving a list
  // changes which checked item repairs it.
  const std::vector<std::pair<std::string, std::string>> groups[kMaintenanceGroups] = {
      {{"Sclientes", clientes},
       {"Scuentasxcobrar", MenuCaptionTitle("&Cuentas x Cobrar")},
       {"SClientesDetalle", "Detalle de " + clientes},
       {"SRetencioncliente", "Retenciones de " + clientes},
       {"Sautorizados", s.NameAutorizados},
       {"SAuto", s.NameAutorizados},
       {"Scargosfijos", "Cargos automaticos"},
       {"Sconvenios", "Convenios de precios y Descuentos"},
       {"Szonas", MenuCaptionTitle("&Zonas")},
       {"Svendedores", MenuCaptionTitle("&Vendedores")},
       {"SHistoricoCliente", "Histórico de Precios"},
       {"SclientesEventuales", "Clientes Eventuales"},
       {"SPlanillaCobro", "Planilla de Cobranzas"},
       {"SPlanillaCobroDetalle", "Detalle de Planilla de Cobranza"},
       {"SGuiaDespacho", "Guias de Despcho"},
       {"SGuiaDespachoDetalle", "Detalle de Guias de Despacho"},
       {"SGuiaDespachoProductos", "Productos de las Guias de Despacho"}},
      {{"Sproveedor", proveedores},
       {"Scuentasxpagar", MenuCaptionTitle("&Cuentas x Pagar")},
       {"SRetencionProveedor", "Retenciones de " + proveedores},
       {"SOrdenesPago", "Ordenes de Pago"},
       {"SOrdenPagoDetalle", "Detalles de Ordenes de Pago"},
       {"SOrdenPagoCuentas", "Cuentas en Ordenes de Pago"},
       {"SOrdenPagoRetencion", "Retenciones en Ordenes de Pago"},
       {"STipoRetencion", "Tipos de Retenciones"},
       {"STipoRetencionDetalle", "Detalles de Retenciones"},
       {"SOtrasRetenciones", "Otras Retenciones"},
       {"SAdmCuentas", "Detalle Cuentas de Facturas"}},
      {{"Sinventario" + inv, inventario},
       {"SCodeBar", "Código Unico Asociado"},
       {"Scompuesto", "Productos Compuestos"},
       {"SInvOferta", "Ofertas y Presentaciones"},
       {"Scategoria" + inv, MenuCaptionTitle("De&partamentos")},
       {"Sdepositos", depositos},
       {"SinvDep" + inv, "Existencias en " + depositos},
       {"Sinvlote" + inv, "Lotes de " + inventario},
       {"Sprovinvent", proveedores + " de " + inventario},
       {"Sseriales" + inv, "Seriales"}},
      {{"SOperacionInv", "Operaciones de " + ventas + " " + compras},
       {"SDetalleInv", "Items de " + inventario},
       {"SDetalleVenta", "Items de " + ventas},
       {"SDetalleCompra", "Items de " + compras},
       {"SDetalleInvPto", "Operaciones del punto de venta"},
       {"SAjustesTmp", "Ajustes"},
       {"SCierresCaja", "Cierre de Caja"},
       {"SFactLote", "Facturación en Lote"},
       {"SDetalleLote", "Detalle de Facturación en Lote"},
       {std::string(FC_FILECOMPDIARIO), "Comprobantes Contables"},
       {std::string(FC_FILECOMPDIARIOMODELO), "Movimientos de comprobantes contables"},
       {"SMensajeria", "Mensajeria de Texto"},
       {"SMensajeriaDet", "Mensajeria de Texto - Detalle"},
       {"SMensajeriaMov", "Mensajeria de Texto - Movimiento"},
       {"*SCajaMayor", "Manejo de Caja Chica"},
       {"*SCajaDetalle", "Detalle de Manejo de caja"},
       {"SCajaMaestro", "Maestro de Caja Chico"},
       {"SEnsambles", "Ensamble de Productos"},
       {"SEnsamblesOrden", "Ordenes de Ensamblaje"},
       {"SEnsamblesDetalle", "Detalle de Ordenes de Ensamblaje"},
       {"SEnsambleSeriales", "Seriales de Operaciones de Ensamblaje"}},
      {{"Sbancos", MenuCaptionTitle("&Bancos")},
       {"Sconceptos", MenuCaptionTitle("C&onceptos")},
       {"Sbeneficiario", MenuCaptionTitle("B&eneficiarios")},
       {"Smoneda", MenuCaptionTitle("&Monedas")},
       {"Starjetas", MenuCaptionTitle("&Tarjetas de crédito")},
       {"SInstitucion", "Instituciones"},
       {"Stransbanco", MenuCaptionTitle("&Transacciones")}},
      {{"Susuarios", "Usuarios del sistema"},
       {"SFormasPago", "Formas de Pago Adicionales"},
       {"SFormasPagoFlag", "Flag de Formas de Pago"},
       {"SUsersFlag", "Flag de Usuarios"}},
      {{"SFixed" + inv, "Vari"}, {"Sclasificacion", "Clasificaciones"}, {"SDetallePartes", "Partes de Compuestos"}},
  };
  std::vector<RegFileToClose> catalogue;
  for (int group = 0; group < kMaintenanceGroups; ++group) {
    for (const auto& [name, title] : groups[group]) {
      // size() is read before the entry is added, so IndexP counts from 0 across the groups: the
      // 17 entries of group 0 take 0 to 16, and Sproveedor gets 17. As a uint8_t it can number at
      // most 256 entries.
      catalogue.push_back({name, static_cast<uint8_t>(catalogue.size()), title, false, static_cast<uint8_t>(group)});
    }
  }
  return catalogue;
}

// A caption's index here is its index in TMaintenanceSelection::Groups, and for 0 to 5 also the
// number passed to RebuildFiles.
std::vector<std::string> LoadGroups() {
  return {MenuCaptionTitle("C&lientes"),
          MenuCaptionTitle("&Proveedores"),
          MenuCaptionTitle("&Inventario"),
          MenuCaptionTitle("&Ventas") + " " + MenuCaptionTitle("&Compras"),
          MenuCaptionTitle("&Bancos"),
          "Usuarios",
          "Chequeo de Sistema"};
}

// Looks at the groups alone: with only Optimizar or CodigoUnico set it is false, and Iniciar stops
// after the reconnect.
bool TMaintenanceSelection::Any() const {
  for (bool checked : Groups)
    if (checked) return true;
  return false;
}

// The catalogue takes PREFIJOINV once, here, while ReindexFiles reads it anew for each table. The
// prefix must therefore be set before construction and stay the same while the object is used.
TFileMaintenance::TFileMaintenance(TSistemaFiles& sistema, TInventarioFiles& inventario, TMaintenanceView& view)
    : FileToClose(LoadFile()), sistema_(sistema), inventario_(inventario), view_(view) {}

bool TFileMaintenance::Iniciar(const TMaintenanceSelection& selection) {
  // A company older than the program is first brought up to its tables, so
  // that the repairs work on the tables the program uses.
  if (selection.Any() && ProgramCompanyNeedsUpgrade()) {
    view_.ShowPanel(true);
    // Hides the panel also when the upgrade raises an error, which leaves Iniciar before the
    // database has been closed.
    TCleanup hide([this] { view_.ShowPanel(false); });
    UpgradeProgramCompany(sistema_, [this](const std::string& line) {
      view_.SetMessage(line);
      view_.ProcessMessages();
    });
  }
  // Disconnecting closes every table opened through the data database, so
  // this process holds none of them while they are repaired.
  nuxtor::TNUXTORDatabase& database = sistema_.qzDataBaseI;
  // Remembered so that a database that was closed on entry is not opened here.
  const bool connected = database.Connected();
  database.Close();
  sistema_.SistemaCloseFiles();
  if (connected) database.Open();
  if (!selection.Any()) {
    // The rest of the program reads the system tables: they must not stay
    // closed because nothing was chosen.
    sistema_.SistemaOpenFiles();
    return false;
  }

  // The former value is kept for the guard below, so a caller that had already set the flag finds
  // it still set.
  const bool omitir = std::exchange(sistema_.OmitirHalt, true);
  // OmitirHalt goes back before SistemaOpenFiles, so the reopening runs under the caller's
  // setting. Being declared before totals, this guard runs after totals has been destroyed.
  TCleanup cleanup([this, omitir] {
    view_.ShowPanel(false);
    sistema_.OmitirHalt = omitir;
    sistema_.SistemaOpenFiles();
  });
  TotalFiles = 0;
  // Must be set before the first RebuildFiles, because ReindexFiles reads it for the group 6
  // tables as well.
  optimizar_ = selection.Optimizar;
  view_.ShowPanel(true);
  // Group 6, which holds SFixed, is repaired whatever was checked and before TRunningTotals is
  // created. That is why item 6 in the loop only runs RebuildFixed and does not repair the group
  // again.
  RebuildFiles(6);
  TRunningTotals totals(sistema_, inventario_, view_);
  for (int item = 0; item < kMaintenanceGroups; ++item) {
    if (!selection.Groups[item]) continue;
    if (item == kChequeoDeSistema) {
      totals.RebuildFixed();
    } else {
      RebuildFiles(item);
    }
  }
  // Comes after the loop, so it works on tables whose chosen repairs are done.
  if (selection.CodigoUnico) totals.ReconstruirCodigoUnico();
  return true;
}

void TFileMaintenance::RebuildFiles(int group) {
  const TKelvoSettings& s = Settings();
  const std::string folder = DataFolder();
  // FileToClose must not change during this loop: ReindexFiles lets the view process messages
  // while the iteration is under way.
  for (const RegFileToClose& entry : FileToClose) {
    if (entry.GroupAllow != group) continue;
    if (entry.NameFile.starts_with('*')) {
      // "*SCajaMayor" becomes the pattern "SCajaMayor*" plus the data extension; the tables found
      // share one title.
      for (const std::string& file : FindFiles(folder, entry.NameFile.substr(1) + "*" + s.EXTDATOS))
        ReindexFiles(file, entry.TitleFile);
    } else if (FileExists(folder + entry.NameFile + s.EXTDATOS)) {
      ReindexFiles(entry.NameFile + s.EXTDATOS, entry.TitleFile);
    }
  }
}

void TFileMaintenance::ReindexFiles(const std::string& file, const std::string& title) {
  TKelvoSettings& s = Settings();
  // Counted before the table is opened, so the first table of a run shows 1.
  ++TotalFiles;
  s._MONOUSUARIOS = true;
  // Set up before Openfiles, so a failed open also resets the flag. Close comes last: if it raises
  // an error, the event and the flag have already been put back.
  TCleanup cleanup([this, &s] {
    DbTemp.OnRepairProgress = nullptr;
    s._MONOUSUARIOS = false;
    DbTemp.Close();
  });
  sistema_.Openfiles(DbTemp, file, DataFolder(), &sistema_.qzDataBaseI, false);
  view_.SetProgress(100, 0);
  view_.SetMessage(title);
  view_.SetCounter(TotalFiles);
  view_.ProcessMessages();
  DbTemp.OnRepairProgress = [this](nuxtor::TDataSet&, const std::string&, int32_t) { view_.StepProgress(); };

  // The index sets are changed before RepairTable, so the repair and the optimization work on the
  // final set. A file that matches none of these names goes straight to the repair.
  if (AnsiSameText(file, "Sseriales" + s.PREFIJOINV + s.EXTDATOS)) UpgradeSeriales();
  if (AnsiSameText(file, "SOperacionInv" + s.EXTDATOS)) UpgradeOperacionInv();
  for (const char* ledger : {"Scuentasxcobrar", "SRetencioncliente"})
    if (AnsiSameText(file, ledger + s.EXTDATOS)) UpgradeLedger(true);
  for (const char* ledger : {"Scuentasxpagar", "SRetencionProveedor"})
    if (AnsiSameText(file, ledger + s.EXTDATOS)) UpgradeLedger(false);
  DbTemp.RepairTable(false);
  if (optimizar_) OptimizarArchivo(title);
}

void TFileMaintenance::UpgradeSeriales() {
  const std::vector<std::string> names = DbTemp.GetIndexNames();
  // Only a table with exactly three indexes, none of them FS_KEYSERIAL, gets the new one; with
  // another count it is left as it is.
  if (names.size() != 3 || Contains(names, "FS_KEYSERIAL")) return;
  DbTemp.AddIndex("FS_KEYSERIAL", "FS_SERIAL;BASE_AUTOINCREMENT", {}, {}, nuxtor::icNone, false);
}

void TFileMaintenance::UpgradeOperacionInv() {
  // Ten or more indexes count as the current set, and their definitions are not compared.
  if (DbTemp.GetIndexNames().size() >= 10) return;
  for (const TIndexUpgrade& wanted : kOperacionInvIndexes) {
    // This points into the table's own definitions, so it is read before DeleteIndex and AddIndex
    // change them.
    const TNUXTORIndexDef* present = FindIndexDef(DbTemp, wanted.Name);
    if (present != nullptr) {
      // Both the field list and the case option must agree. An FTI_KEYLOTE over other fields, for
      // example, is deleted here and added again below under the same name.
      const bool same = AnsiSameText(present->Fields(), wanted.Fields) &&
                        present->Options().Contains(nuxtor::ixCaseInsensitive) == wanted.CaseInsensitive;
      if (same) continue;
      DbTemp.DeleteIndex(wanted.Name);
    }
    DbTemp.AddIndex(wanted.Name, wanted.Fields, Options(wanted.CaseInsensitive), {}, nuxtor::icNone, false);
    DbTemp.GetIndexNames();  // the definitions looked up next are the table's own
  }
}

// Checks names only, unlike UpgradeOperacionInv: an index that is present under a wanted name
// stays, whatever its fields. The withholding tables get the same set as their ledger.
void TFileMaintenance::UpgradeLedger(bool receivables) {
  const std::vector<std::string> names = DbTemp.GetIndexNames();
  const std::span<const TIndexUpgrade> wanted = receivables ? std::span<const TIndexUpgrade>(kReceivablesIndexes)
                                                            : std::span<const TIndexUpgrade>(kPayablesIndexes);
  for (const TIndexUpgrade& index : wanted)
    if (!Contains(names, index.Name))
      DbTemp.AddIndex(index.Name, index.Fields, Options(index.CaseInsensitive), {}, nuxtor::icNone, false);
}

void TFileMaintenance::OptimizarArchivo(const std::string& title) {
  const std::vector<std::string> names = DbTemp.GetIndexNames();
  // OptimizeTable is given the first index listed, so a table without indexes has no name to pass
  // and is skipped.
  if (names.empty()) return;
  view_.SetMessage("Optimizando archivo " + title + " " + names.front());
  DbTemp.OptimizeTable(names.front(), true);
}
