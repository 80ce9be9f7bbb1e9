/*
 * Turns a document held in memory into rows, with one object carrying the job from inputs to
 * commit. The caller fills the public members and calls DeriveSwitches, which maps kind and status
 * to the switches, signs and item table that later steps read; Run then opens the tables, starts
 * the transaction, goes through RunSteps and commits. The steps share state through the header
 * copy, the line list and the table pointers, so their order matters: the number and the totals
 * must be in the header copy before its row is written. Small guard objects close what a run
 * opened, in reverse order, also when a step raises. The helpers at the top serve dates, user
 * codes and table opening for the posting code.
 */
#include "documents/posting/posting_run.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/module_support.h"
#include "core/data/table_paths.h"
#include "core/environment.h"
#include "core/import_sheet_record.h"
#include "core/kelvo_library.h"
#include "core/numbering_service.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "core/text_codec.h"
#include "documents/posting/payable_poster.h"
#include "documents/posting/posting_support.h"
#include "documents/posting/receivable_poster.h"
#include "documents/posting/stock_poster.h"
#include "inventory/pricing/price_calculator.h"

using nuxtor::TNUXTORTable;

namespace posting {

// A table that is already open is left alone, and the destructor then leaves it open too. Guards
// can therefore nest: while Run holds SSistema open, the guard in ActivadoCorrelativoDeDevolucion
// neither opens nor closes it.
TTableOpen::TTableOpen(TSistemaFiles& sistema, TNUXTORTable& table, const std::string& file) : table_(table) {
  if (table_.Active()) return;
  const TKelvoSettings& s = Settings();
  sistema.Openfiles(table_, file + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema.qzDataBaseI, true);
  // Records whether the table really ended up open; callers test Active() themselves, since this
  // constructor raises nothing of its own when it stays closed.
  opened_ = table_.Active();
}

TTableOpen::~TTableOpen() {
  if (opened_) table_.Close();
}

// Reads the system date as day/month/year. "31/12/2020" gives day 31, month 12, year 2020;
// "2020-12-31" stops at the first dash with one number read and gives 0, as does an impossible
// date such as 31/2/2020.
TDateTime FechaSistemaDate() {
  const std::string& text = Settings().FechaSistema;
  int day = 0, month = 0, year = 0;
  TDateTime date = 0;
  if (std::sscanf(text.c_str(), "%d/%d/%d", &day, &month, &year) == 3 && TryEncodeDate(year, month, day, date))
    return date;
  return 0;
}

std::string Left(const std::string& text, std::size_t length) { return Utf8Left(text, length); }

Currency Monto(Currency value) { return TruncDecimalAllow(true, value, 0, true); }

bool StatusPostea(int32_t status) { return status == StatusProcesada || status == StatusTransito; }

// Accepts a text only when the number uses up its whole length: "12" gives 12, while "12a" stops
// at 2 of 3 characters and gives the default. An empty text makes stol throw, which also ends in
// the default.
int32_t StrToIntDefault(const std::string& text, int32_t value) {
  try {
    std::size_t used = 0;
    const long n = std::stol(text, &used);
    return used == text.size() ? static_cast<int32_t>(n) : value;
  } catch (...) {
    return value;
  }
}

int32_t ActiveUserCode() {
  const std::string& user = Settings().ActiveUser;
  // The smallest int32 marks "not a number", so that 0 and ordinary negative codes stay usable. It
  // is written as a subtraction because 2147483648 does not fit an int before the minus sign is
  // applied.
  constexpr int32_t kNone = -2147483647 - 1;
  const int32_t code = StrToIntDefault(user, kNone);
  if (code == kNone) throw EPostingError("El código del usuario activo no es un número: " + user);
  return code;
}

}  // namespace posting

namespace {

using posting::FechaSistemaDate;
using posting::Left;
using posting::StatusPostea;
using posting::StrToIntDefault;
using posting::TRowWriter;
using posting::TTableOpen;

// The document tables for the length of a run (step 3 of the run).
class TDocumentTablesOpen {
 public:
  // The header table stands for the whole set: when it is already open, the document tables are
  // taken as opened by someone else and are neither opened nor closed here.
  explicit TDocumentTablesOpen(TKelvoDataModules& modules) : trans_(modules.DataModuleTrans) {
    if (trans_.FTI_OPERACIONINV.Active()) return;
    trans_.TransaccionesDeInventarioOpenFiles(&modules.SistemaFiles.qzDataBaseI, false);
    opened_ = true;
  }
  ~TDocumentTablesOpen() {
    if (opened_) trans_.TransaccionesDeInventarioCloseFiles();
  }
  TDocumentTablesOpen(const TDocumentTablesOpen&) = delete;
  TDocumentTablesOpen& operator=(const TDocumentTablesOpen&) = delete;

 private:
  TDataModuleTrans& trans_;
  bool opened_ = false;
};

}  // namespace

std::string PasoNoDisponibleText(const std::string& step) { return "Paso de actualización no disponible: " + step; }

// The first character of the stored message is dropped before it becomes the error text.
EPagoCambiado::EPagoCambiado() : EPostingError(KelvoMessageString()[68].substr(1)) {}

// FTransFile and FTransCompuestos start on the same inventory item table. DeriveSwitches may move
// FTransFile to the sales or purchase items, while derived documents keep going to the inventory
// items through FTransCompuestos.
PostingRun::PostingRun(TKelvoDataModules& modules) : modules_(modules) {
  FMainTrans = &modules.DataModuleTrans.FTI_OPERACIONINV;
  FTransFile = &modules.DataModuleTrans.FTI_ITEMINV;
  FTransCompuestos = &modules.DataModuleTrans.FTI_ITEMINV;
  FMainPartes = &modules.DataModuleTrans.FTI_PARTES;
  FMainSeriales = &modules.InventarioFiles.FS_SERIALES;
  const TKelvoSettings& s = Settings();
  // Where the document tables open it (the history folder).
  UpdateFilePartes = FileExists(WithPathDelimiter(HistoryFolder()) + HistoryFile("SDetallePartes"));
  UseEstadisticas = s._USEESTADISTICAS;
  TTableOpen sistema(modules.SistemaFiles, modules.SistemaFiles.F_CONFIGINIT, "SSistema");
  TNUXTORTable& config = modules.SistemaFiles.F_CONFIGINIT;
  // A closed or empty settings table, or one without the field, leaves the value taken from
  // Settings(). When the field exists it wins, and it is inverted because it says "no statistics":
  // true there means UseEstadisticas is false.
  if (config.Active() && !config.IsEmpty()) {
    config.First();
    if (nuxtor::TField* field = config.FindField("NO_USEESTADISTICAS")) UseEstadisticas = !field->AsBoolean();
  }
  ModifyEstadisticsTralados = UseEstadisticas;
}

PostingRun::~PostingRun() = default;

// The signs are assigned just where a kind differs from the member defaults (source -1, target 1,
// cost 1, statistics 1), and nothing here puts them back. Call it once on a new run, after the
// inputs are set; a second call for another kind would inherit the first one's signs.
void PostingRun::DeriveSwitches() {
  const int32_t kind = TipoOperacion;
  const int32_t status = EncabezadoOperacion.StatusOp;
  ProgressPosition = 0;
  UpdateInv = UpdateInvOp.Contains(kind) && StatusPostea(status);
  UpdateDepositos = UpdateInvDepos.Contains(kind) && StatusPostea(status);
  UpdateCtasXPagar = UpdateCtasPagar.Contains(kind) && StatusPostea(status) && !TransaccionDiferida;
  UpdateCtasXCobrar = UpdateCtasCobrar.Contains(kind) && StatusPostea(status) && !TransaccionDiferida;
  StatusOperacion = status;
  RepitSeriales = false;
  // Must come before the switch below, whose branches copy the narrowed value into the Modify
  // flags.
  UseEstadisticas = UseEstadisticas && UpdateEstadisticasPtoVenta;
  // A kind in neither set keeps the inventory item table chosen by the constructor.
  if (TransaccionesDeVentas.Contains(kind)) {
    FTransFile = &modules_.DataModuleTrans.FTI_ITEMSVTA;
  } else if (TransaccionesdeCompras.Contains(kind)) {
    FTransFile = &modules_.DataModuleTrans.FTI_ITEMSCOMP;
  }
  switch (kind) {
    case _Traslados:
      PosEstadistics = TrasladosUnidades_;
      ModifyEstadisticsTralados = UseEstadisticas;
      RepitSeriales = Settings().AllowSerialesXDeposito;
      break;
    case _Cargos:
      PosEstadistics = CargosUnidades_;
      SignoSource = 1;
      ModifyEstadistics = UseEstadisticas;
      RepitSeriales = true;
      break;
    case _Descargos:
      PosEstadistics = DescargoUnidades_;
      ModifyEstadistics = UseEstadisticas;
      break;
    case _OrdenCompra:
    case _OrdenServicio:
      SignoSource = 1;
      break;
    case _Compras:
      PosEstadistics = CompraUnidades_;
      SignoSource = 1;
      ModifyEstadistics = UseEstadisticas;
      RepitSeriales = true;
      break;
    // A purchase return uses the purchase's statistics slot with the signs turned round: a
    // purchase has source 1, statistics 1, cost 1, and its return has -1, -1, -1. The source sign
    // is not set here because -1 is already the default.
    case _DevCompras:
      PosEstadistics = CompraUnidades_;
      SignoEstadistics = -1;
      SignoCosto = -1;
      ModifyEstadistics = UseEstadisticas;
      break;
    case _NEntregaCompras:
      SignoSource = 1;
      RepitSeriales = true;
      break;
    case _Presupuestos:
    case _Pedidos:
    case _Apartados:
      RepitSeriales = true;
      break;
    case _Ventas:
      PosEstadistics = VentasUnidades_;
      ExtraEstadistics = true;
      ModifyEstadistics = UseEstadisticas && !TransaccionDiferida;
      break;
    // A sales return also shares the slot of its sale but keeps the cost sign: a sale has source
    // -1, statistics 1, cost 1, and its return has 1, -1, 1.
    case _DevVentas:
      PosEstadistics = VentasUnidades_;
      SignoSource = 1;
      SignoEstadistics = -1;
      ExtraEstadistics = true;
      ModifyEstadistics = UseEstadisticas && !TransaccionDiferida;
      RepitSeriales = true;
      break;
    default:
      break;
  }
}

// Optional tables are listed by whether they are open, so this must be called after the run has
// opened its tables; one opened later would not be in the transaction. In mode 1 the header and
// item tables are left out, because RunSteps then writes to the caller's work tables instead.
std::vector<TNUXTORTable*> PostingRun::TablesToWrite() {
  std::vector<TNUXTORTable*> tables{&modules_.SistemaFiles.F_CONFIGINIT};
  if (ActivarPreliminar == 0) {
    tables.push_back(FMainTrans);
    tables.push_back(FTransFile);
  }
  TInventarioFiles& inventario = modules_.InventarioFiles;
  for (TNUXTORTable* table : {&inventario.FS_SERIALES, &inventario.FL_INVLOTES, &inventario.FC_COMPUESTOS})
    if (table->Active()) tables.push_back(table);
  // Covers a run that keeps the customer history without running the receivable step; with that
  // step active, the table is not added here.
  if (GuardaHistoricoCliente() && !CuentasXCobrarActivas()) tables.push_back(&modules_.ClientesFiles.FHC_HISTORICO);
  if (ActivarPreliminar == 0 && (UpdateInv || UpdateDepositos))
    for (TNUXTORTable* table : StockPoster().TablesToWrite()) tables.push_back(table);
  if (ActivarPreliminar == 0 && modules_.SistemaFiles.FX_FIXED.Active())  // statistics, edited prices
    tables.push_back(&modules_.SistemaFiles.FX_FIXED);
  if (ActivarPreliminar == 0 && TieneTransformacion()) tables.push_back(FTransCompuestos);  // its charge
  // An earlier branch may already have listed the offers table, for instance through the stock
  // poster's own list, so it is looked up first.
  if (ActivarPreliminar == 0 && EscribePreciosEditados() &&
      std::find(tables.begin(), tables.end(), &inventario.FII_OFERTAS) == tables.end())
    tables.push_back(&inventario.FII_OFERTAS);
  if (ActivarPreliminar == 0 && TieneCompuestos()) {  // the derived documents
    tables.push_back(FTransCompuestos);
    if (UpdateFilePartes) tables.push_back(FMainPartes);
  }
  if (CuentasXCobrarActivas())
    for (TNUXTORTable* table : ReceivablePoster().TablesToWrite()) tables.push_back(table);
  if (CuentasXPagarActivas())
    for (TNUXTORTable* table : PayablePoster().TablesToWrite()) tables.push_back(table);
  // The caller's list may hold nulls or tables the run has listed itself; both are skipped.
  for (TNUXTORTable* table : ExtraTablesToWrite)
    if (table != nullptr && std::find(tables.begin(), tables.end(), table) == tables.end()) tables.push_back(table);
  return tables;
}

// Opens everything first, then starts the transaction, runs the steps and commits. The transaction
// is declared after the guards and so is destroyed before them: when a step raises, it is undone
// while the tables are still open, and the guards close them afterwards.
void PostingRun::Run() {
  if (ran_) return;
  // Set before any work, so a run that fails counts as run as well. Trying again needs a new
  // PostingRun.
  ran_ = true;
  const TKelvoSettings& s = Settings();
  UpdateFileAuditoria("INICIANDO " + Left(s.FechaSistema, 20));
  TSistemaFiles& sistema = modules_.SistemaFiles;
  TDocumentTablesOpen documents(modules_);
  TTableOpen config(sistema, sistema.F_CONFIGINIT, "SSistema");
  // The salesmen only for a collection commission (opened before the
  // transaction starts, like every table of the run).
  std::optional<TTableOpen> vendedores;
  if (EncabezadoOperacion.Total_SaldoOperacion > Currency() && !EncabezadoOperacion.Total_CobradorActivo.str().empty())
    vendedores.emplace(sistema, modules_.ClientesFiles.FV_VENDEDORE, "Svendedores");
  // The last entry of the list is the empty row, so 4 entries make 3 lines. The cast comes before
  // the subtraction so that an empty list gives -1 instead of a huge unsigned number; max then
  // raises the range to 1, which also avoids a zero range for whoever divides by it.
  const int64_t lines = static_cast<int64_t>(ListUpdate.size()) - 1;
  ProgressRange = static_cast<int32_t>(std::max<int64_t>(1, UpdateItemsTrans ? lines : 0));
  ProgressPosition = 0;
  if (OnProgress) OnProgress(ProgressPosition, ProgressRange);
  // Leaves before the availability check and the transaction. The guards above close what they
  // opened, Mark stays unwritten, and HasRun is true.
  if (s.InTraining) {  // invariant 3
    OkUpdate = true;
    return;
  }
  // Comes before the transaction starts, so a document that needs an unavailable step fails with
  // nothing to undo.
  CheckPasosDisponibles();
  OpenItemTables();
  // Holds references to the members, not their values at this point: a stock poster created
  // further down is still closed on the way out. The object itself stays alive, with its tables
  // closed.
  struct TCloseItemTables {
    std::vector<std::unique_ptr<posting::TTableOpen>>& tables;
    std::unique_ptr<TStockPoster>& stock;
    ~TCloseItemTables() {
      tables.clear();
      if (stock) stock->Close();
    }
  } close_item_tables{item_tables_, stock_poster_};
  // Posters are opened here, ahead of the transaction, because TablesToWrite asks them for their
  // tables when it starts. A preliminary posting moves no stock and skips this.
  if (ActivarPreliminar == 0 && (UpdateInv || UpdateDepositos)) StockPoster().Open();
  struct TCloseReceivables {
    std::unique_ptr<TReceivablePoster>& poster;
    ~TCloseReceivables() {
      if (poster) poster->Close();
    }
  } close_receivables{receivable_poster_};
  if (CuentasXCobrarActivas()) ReceivablePoster().Open();
  struct TClosePayables {
    std::unique_ptr<TPayablePoster>& poster;
    ~TClosePayables() {
      if (poster) poster->Close();
    }
  } close_payables{payable_poster_};
  if (CuentasXPagarActivas()) PayablePoster().Open();
  std::optional<TDataTransaction> transaction;
  // The argument is evaluated here, after the openings above, which is what lets TablesToWrite
  // rely on Active().
  if (OkBloqueoTransaccion(ActiveTransacction)) transaction.emplace(sistema.qzDataBaseI, TablesToWrite());
  // These run before InitEncabezadoOperacion, so the header copy does not yet hold a newly drawn
  // number; an action that needs it belongs in AfterSteps.
  for (const auto& step : BeforeSteps) step(*this);
  RunSteps();
  for (const auto& step : AfterSteps) step(*this);
  // Comes after the caller's last steps but ahead of the commit, so this write is kept or undone
  // together with the document's rows.
  if (stock_poster_) stock_poster_->StoreStockTotals();
  if (transaction) transaction->Commit();
  // Reached only when neither a step nor the commit raised; after a failure OkUpdate keeps its
  // initial false.
  OkUpdate = true;
}

// The order carries data. InitEncabezadoOperacion fixes the number and clears the cost totals, the
// sales cost step comes before TotalizaEncabezados so that costs it puts on the lines enter the
// sums, and the header row needs both. The header is posted before the items, so its AutoCode is
// known when they are written.
void PostingRun::RunSteps() {
  if (ActivarPreliminar == 0) {
    UpdateFileAuditoria("");
    InitEncabezadoOperacion();
    UpdateFileAuditoria("");
    UpdateRealCostoDeVentas();
    UpdateFileAuditoria("");
    TotalizaEncabezados();
    UpdateFileAuditoria("");
    GoUpdateEncabezado();
    UpdateFileAuditoria("");
    GoUpdateItems();
    UpdateFileAuditoria("");
    // OmitirCuentaPendiente holds back the payable and receivable steps even when their switches
    // are on; header, items and stock are still written.
    if (UpdateCtasXPagar && !OmitirCuentaPendiente) GoUpdateCuentasXPagar();
    UpdateFileAuditoria("");
    if (UpdateCtasXCobrar && !OmitirCuentaPendiente) GoUpdateCuentasXCobrar();
    UpdateOfertasPresentacionesYCompuestos();
    UpdateCargoXTransformacion();
    UpdateFileAuditoria("FINALIZANDO");
  } else if (ActivarPreliminar == 1) {
    // A preliminary posting writes header and items without statistics, and calls neither the
    // ledger steps nor those for edited prices and transformations.
    ModifyEstadistics = false;
    if (LocalTransFile == nullptr || LocalDetalleFile == nullptr)
      throw EPostingError("Actualización preliminar sin archivos de trabajo");
    // The pointers must move before the steps that write through them. They stay on the work
    // tables after the run, which therefore must outlive any later use of these members.
    FMainTrans = LocalTransFile;
    FTransFile = LocalDetalleFile;
    InitEncabezadoOperacion();
    UpdateRealCostoDeVentas();
    TotalizaEncabezados();
    GoUpdateEncabezado();
    GoUpdateItems();
  }
}

// ---- Numbering.

void PostingRun::IncrementaNumeroOperacion(bool use_series, const std::string& counter, std::string& number,
                                           bool apply) {
  if (!apply || counter.empty()) return;
  NumberingService numbering(modules_.SistemaFiles);
  number = numbering.Draw(counter, use_series ? EncabezadoOperacion.Total_Serie : std::string());
}

// Besides answering, it changes the header: when a line comes from a pending document, the header
// takes over that document's number and the result is false. The loop does not stop at the first
// match, so with lines from "A1" and then "A2" the header ends with "A2".
bool PostingRun::NotExisteDocumento() {
  bool none = true;
  for (const TDocumentEntry& entry : ListUpdate) {
    const RegItemsProducto* item = entry.Item.get();
    if (item == nullptr || item->DocumentoOrigen.str().empty() || item->OrigenStatus != StatusPendiente) continue;
    EncabezadoOperacion.NumeroDocumento = Left(item->DocumentoOrigen.str(), 30);
    EncabezadoOperacion.Total_NumeroDocumento = Left(item->DocumentoOrigen.str(), 40);
    none = false;
  }
  return none;
}

void PostingRun::InitEncabezadoOperacion() {
  RegEncOperacion& h = EncabezadoOperacion;
  // The status captured by DeriveSwitches is put back, so a change the caller makes to StatusOp
  // after that call has no effect.
  h.StatusOp = StatusOperacion;
  h.TotalItems = static_cast<int32_t>(ListUpdate.size()) - 1;
  // Cleared because TotalizaEncabezados adds to these fields; totals copied in with the header
  // would otherwise be counted twice.
  h.TotalCosto = Currency();
  h.TotalCostoReal = Currency();
  const int32_t kind = TipoOperacion;
  if (StatusPostea(StatusOperacion)) {
    // For these purchase kinds a number typed in the totals is kept and no counter is drawn, even
    // with AumentaCorrelativo on. When it is empty they go on to the counter like other kinds.
    if ((kind == _Compras || kind == _DevCompras || kind == _NEntregaCompras) &&
        !h.Total_NumeroDocumento.str().empty()) {
      h.NumeroDocumento = Left(h.Total_NumeroDocumento.str(), 30);
    } else if (AumentaCorrelativo) {
      std::string number = h.NumeroDocumento.str();
      // Starts from the current number because an empty counter name leaves `number` untouched;
      // the document then keeps the number it had.
      IncrementaNumeroOperacion(true, h.NameDocumento, number, true);
      h.NumeroDocumento = Left(number, 30);
      h.Total_NumeroDocumento = h.NumeroDocumento.str();
    }
  } else if (StatusOperacion == StatusPendiente && AumentaCorrelativo) {
    const std::string pending = h.NameDocumento + "PENDIENTE";
    NumberingService numbering(modules_.SistemaFiles);
    // NotExisteDocumento must stay last in the condition, since it rewrites the header. It is
    // asked only when a pending counter exists, and when it reuses a number nothing is drawn.
    if (!h.NameDocumento.empty() && numbering.Has(pending) && NotExisteDocumento()) {
      std::string number = h.NumeroDocumento.str();
      IncrementaNumeroOperacion(true, pending, number, true);
      h.NumeroDocumento = Left(number, 30);
      h.Total_NumeroDocumento = h.NumeroDocumento.str();
    }
  }
}

bool PostingRun::ActivadoCorrelativoDeDevolucion(std::string& number, std::size_t max_length,
                                                 const std::string& value, const char* setting) {
  TSistemaFiles& sistema = modules_.SistemaFiles;
  TTableOpen config(sistema, sistema.F_CONFIGINIT, "SSistema");
  TNUXTORTable& table = sistema.F_CONFIGINIT;
  if (!table.Active() || table.IsEmpty()) return true;
  table.First();
  const nuxtor::TField* field = table.FindField(setting);
  if (field == nullptr || !field->AsBoolean()) return true;
  number = Left(value, max_length);
  return false;
}

// ---- Totals.

void PostingRun::TotalizaEncabezados() {
  RegEncOperacion& h = EncabezadoOperacion;
  // The header's warehouse and salesman are what the lines are compared with, not the lines among
  // themselves: with header warehouse 1, a document whose lines are all in warehouse 2 is also
  // marked as having several.
  ActualDepositoOperacion = h.Dep_Source;
  ActualVendedorOperacion = h.Total_VendedorActivo.str();
  TotalDescuentoParcial = Currency();
  for (const TDocumentEntry& entry : ListUpdate) {
    const RegItemsProducto* item = entry.Item.get();
    // Skips the empty closing row, which has no item.
    if (item == nullptr) continue;
    h.TotalCosto += item->Cantidad * item->CostoPrecio;
    h.TotalCostoReal += item->Cantidad * item->CostoReal;
    if (!item->NloteMatriz.str().empty()) h.TieneLotes = true;
    if (item->DepositoUpdateS != ActualDepositoOperacion) HasMultipleDeposito = true;
    // A line without a salesman does not count as having a different one.
    if (!item->VendedorAsignado.str().empty() && item->VendedorAsignado.str() != ActualVendedorOperacion)
      HasMultipleVendedor = true;
    // Both partial discounts are per unit: 5 and 2 on a quantity of 3 add (5 + 2) × 3 = 21.
    TotalDescuentoParcial += (item->DescuentoParcialMonto + item->DescuentoParcialMonto2) * item->Cantidad;
  }
}

// ---- Header row.

std::string PostingRun::MoveMemoLines(const ArrayDetalle& lines) {
  std::string memo;
  for (const auto& line : lines) {
    const std::string& text = line.str();
    // Drops blank lines but does not trim the others: "A", " ", "B" become "A" and "B", each
    // followed by its line break.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) continue;
    memo += text;
    memo += "\r\n";
  }
  return memo;
}

// The first line with a sheet number decides for the whole document.
std::string PostingRun::GetNumeroImportacion() const {
  for (const TDocumentEntry& entry : ListUpdate) {
    if (entry.Item && entry.Item->NewPlanill && !entry.Item->NewPlanill->_NumeroPlanilla.empty())
      return entry.Item->NewPlanill->_NumeroPlanilla;
  }
  return {};
}

void PostingRun::UpdatePlanillaImportacion(TNUXTORTable& table) {
  // Without a sheet just the flag is written, and the image field of the new row is left unset.
  if (PlanillaImportacion == nullptr || PlanillaImportacion->IsEmpty()) {
    table.FieldByName("FTI_EXISTEPLANILLAIMPORTACION")->SetAsBoolean(false);
    return;
  }
  RegPlanillaImportacion sheet;
  // The interface allows numbers of up to 50 characters, but the stored sheet takes 30.
  sheet._NumeroPlanilla = Left(PlanillaImportacion->NumeroPlanilla(), 30);
  sheet._FactorCambio = PlanillaImportacion->Tasa();
  sheet.ValorPlanilla = PlanillaImportacion->ArrayPlanilla();
  const auto image = PlanillaImage(sheet);
  table.FieldByName("FTI_EXISTEPLANILLAIMPORTACION")->SetAsBoolean(true);
  table.FieldByName("FTI_PLANILLAIMPORTACION")->SetAsBytes({image.begin(), image.end()});
}

void PostingRun::UpdateComisionCobranzas(TNUXTORTable& table) {
  TNUXTORTable& vendedores = modules_.ClientesFiles.FV_VENDEDORE;
  if (!vendedores.Active()) return;
  const std::string index = vendedores.IndexName();
  // FindKey searches on the index in force, so the table's index is changed for this lookup and
  // TRestore puts the former one back on each way out.
  vendedores.SetIndexName("");
  struct TRestore {
    TNUXTORTable& table;
    std::string index;
    ~TRestore() {
      // An exception leaving a destructor would end the program, so a failure to restore the index
      // is swallowed.
      try {
        table.SetIndexName(index);
      } catch (...) {
      }
    }
  } restore{vendedores, index};
  // Reads the table again before the rate is used, as another station may have changed it since it
  // was opened.
  vendedores.Refresh();
  if (!vendedores.FindKey({nuxtor::Variant(EncabezadoOperacion.Total_CobradorActivo.str())})) return;
  if (!vendedores.FieldByName("FV_TIENECOBRO")->AsBoolean()) return;
  const Currency rate = vendedores.FieldByName("FV_COMISIONCOB1")->AsCurrency();
  Currency commission = rate;
  // When this bit is set the rate is a percentage of the balance, otherwise it is the commission
  // itself. With rate 5 and balance 200 the commission is 200 × 5 / 100 = 10 with the bit and 5
  // without it.
  if ((vendedores.FieldByName("FV_INDEXPORCENT")->AsInteger() & 33554432) != 0) {
    commission = TruncDecimalAllow(true, Currency::MulDiv(rate, EncabezadoOperacion.Total_SaldoOperacion,
                                                          Currency::FromInteger(100)),
                                   0, true);
  }
  table.FieldByName("FTI_COMISIONCOBROS")->SetAsCurrency(commission);
  table.FieldByName("FTI_COMISIONCOBROSBLOQUEADA")->SetAsBoolean(true);
}

void PostingRun::PostFinanciamiento(TNUXTORTable& table) {
  const RegEncOperacion& h = EncabezadoOperacion;
  TRowWriter w{table};
  w.C("FTI_FINICIAL", h.Total_Inicial);
  w.C("FTI_FINTERESES", h.Total_Intereses);
  w.C("FTI_FINTERESESP", h.Total_InteresPorcent);
  w.C("FTI_FMANEJO", h.Total_Manejo);
  w.C("FTI_FMANEJOP", h.Total_ManejoPorcent);
  w.C("FTI_FEXTRAORDINARIA", h.Total_CuotasExtras);
  w.I("FTI_FCTDEXTRAORDINARIA", h.Total_NumeroCuotasExtra);
  w.C("FTI_FINTEXTRAORDINARIA", h.Total_InteresesExtas);
  w.C("FTI_FMTOCUOTA", h.Total_MontoCuota);
  w.I("FTI_FCTDCUOTA", h.Total_NumeroCuotas);
  w.C("FTI_FCOBRANZA", h.Total_MontoCobranza);
  w.C("FTI_TOTALFINANCIADO", h.Total_Financiamiento);
  w.C("FTI_SALDOFINANCIAR", h.Total_SaldoAFinanciar);
  // The first instalment date is held as a Currency; when it is 0 the field is left unset instead
  // of receiving day zero.
  if (h.Total_PrimeraCuota > Currency()) w.D("FTI_PRIMERACUOTA", h.Total_PrimeraCuota.ToDouble());
  w.C("FTI_CAPITALCUOTAEXTRA", h.Total_CapitalExtra);
  w.C("FTI_IVAINTERESES", h.Total_IvaIntereses);
}

// Fills a new row from the header copy field by field and posts it once. The Left calls cut texts
// to the length given for each field. Computed values such as the totals, the number and the
// multiple flags must be ready by now, because this method does not work them out.
void PostingRun::GoUpdateEncabezado() {
  const TKelvoSettings& s = Settings();
  RegEncOperacion& h = EncabezadoOperacion;
  TNUXTORTable& table = *FMainTrans;
  const int32_t kind = TipoOperacion;
  // A machine name in the header means that hour, user and machine are taken from the header
  // together; without one they come from this station and the current time.
  const bool machine = !h.Total_MachineName.str().empty();
  table.Insert();
  try {
    TRowWriter w{table};
    w.I("FTI_TIPO", kind);
    w.S("FTI_DOCUMENTO", Left(h.NumeroDocumento.str(), 30));
    w.S("FTI_NUMEROCONTROL", Left(h.Total_NumeroControl.str(), 15));
    w.I("FTI_STATUS", h.StatusOp);
    w.B("FTI_VISIBLE", true);
    // The book date falls back in two steps: to the issue date, and through it to the system date
    // when that is missing too.
    const TDateTime emision = h.TotalF_Emision > 0 ? h.TotalF_Emision : FechaSistemaDate();
    w.D("FTI_FECHAEMISION", emision);
    w.D("FTI_FECHALIBRO", h.TotalF_Libro > 0 ? h.TotalF_Libro : emision);
    w.D("FTI_HORA", machine ? h.Total_Hora : TimeOf(Now()));
    w.I("FTI_DEPOSITOSOURCE", h.Dep_Source);
    if (kind == _Traslados) w.I("FTI_DEPOSITODESTINO", h.Dep_Target);
    w.I("FTI_TOTALITEMS", h.TotalItems);
    w.I("FTI_TOTALITEMSINICIAL", h.TotalItems);
    w.C("FTI_TOTALCOSTO", h.TotalCosto);
    w.C("FTI_TOTALCOSTOREAL", h.TotalCostoReal);
    w.S("FTI_AUTORIZADOPOR", Left(h.AutorizadoPor, 100));
    w.S("FTI_PROPOSITO", Left(h.Proposito, 50));
    w.S("FTI_RESPONSABLE", Left(h.Responsable, 100));
    w.S("FTI_DETALLE", "");
    // A user that is not a number is stored as 0 here, whereas ActiveUserCode raises an error for
    // it.
    w.I("FTI_USER", StrToIntDefault(machine ? h.Total_User.str() : s.ActiveUser, 0));
    w.B("FTI_TIENELOTES", h.TieneLotes);
    w.I("FTI_MONEDA", h.MonedaOp);
    w.B("FTI_UPDATEITEMS", UpdateItemsTrans);
    w.S("FTI_NAMEFORMATO", Left(FileFormatoOriginal, 50));
    w.S("FTI_MACHINENAME", machine ? Left(h.Total_MachineName.str(), 50) : Left(GetComputerName(), 16));
    w.C("FTI_FACTORCAMBIO", h.Total_FactorCambio);
    w.C("FTI_TOTALBRUTO", h.Total_Bruto);
    w.C("FTI_DESCUENTO1PORCENT", h.Total_Dcto1Porcent);
    w.C("FTI_DESCUENTO1MONTO", h.Total_Dcto1Moneda);
    w.I("FTI_DESCUENTO1ORIGEN", h.Total_Dcto1Origen);
    w.C("FTI_DESCUENTO2PORCENT", h.Total_Dcto2Porcent);
    w.C("FTI_DESCUENTO2MONTO", h.Total_Dcto2Moneda);
    w.I("FTI_DESCUENTO2ORIGEN", h.Total_Dcto2Origen);
    w.C("FTI_DESCUENTOPARCIAL", TotalDescuentoParcial);
    w.C("FTI_FLETEPORCENT", h.Total_FletePorcent);
    w.C("FTI_FLETEMONEDA", h.Total_FleteMoneda);
    w.I("FTI_FLETEORIGEN", h.Total_FleteOrigen);
    if (h.Total_FreeFlete > Currency()) w.C("FTI_PORCENTFLETESINASIGNAR", h.Total_FreeFlete);
    // The base is stored only beside a tax amount: base 100 with tax 0 is written as 0. The second
    // tax follows the same rule.
    w.C("FTI_BASEIMPONIBLE", h.Total_Imp1Moneda != Currency() ? h.Total_BaseImponible : Currency());
    w.C("FTI_BASEIMPONIBLE2", h.Total_Imp2Moneda != Currency() ? h.Total_BaseImponibleImp2 : Currency());
    w.C("FTI_IMPUESTO1PORCENT", h.Total_Imp1Porcent);
    w.C("FTI_IMPUESTO1MONTO", h.Total_Imp1Moneda);
    w.C("FTI_IMPUESTO2PORCENT", h.Total_Imp2Porcent);
    w.C("FTI_IMPUESTO2MONTO", h.Total_Imp2Moneda);
    w.C("FTI_DESCUENTOCUADRE", h.Total_DescuentoCuadre);
    w.C("FTI_TOTALNETO", h.Total_Neto);
    w.C("FTI_SALDOOPERACION", h.Total_SaldoOperacion);
    w.I("FTI_MONEDAPAGO", h.Total_MonedaPago);
    if (h.TotalF_Vencimiento > 0) w.D("FTI_FECHAVENCIDO", h.TotalF_Vencimiento);
    w.I("FTI_DIASVENCIMIENTO", h.Total_DiasVcto);
    w.I("FTI_CLASIFICACION", h.Clasificacion);
    w.S("FTI_DESCRIPCLASIFY", Left(h.DescripClasify, 80));
    std::string vendedor = h.Total_VendedorActivo.str();
    // A purchase or its return with an import sheet stores the sheet number in the salesman field,
    // so readers of that field must look at the document kind first.
    if (kind == _Compras || kind == _DevCompras) {
      const std::string sheet = GetNumeroImportacion();
      if (!sheet.empty()) vendedor = sheet;
    }
    w.S("FTI_VENDEDORASIGNADO", Left(vendedor, 50));
    w.S("FTI_PERSONACONTACTO", Left(h.Total_PersonaContacto, 100));
    w.S("FTI_TELEFONOCONTACTO", Left(h.Total_TelefonoContacto, 100));
    w.S("FTI_MAQUINAFISCAL", Left(AdmSerialPrinterFiscal, 50));
    w.S("FTI_DIRECCIONDESPACHO", MoveMemoLines(h.Total_DireccionDespacho));
    w.S("FTI_DETALLECOMENTARIO", MoveMemoLines(h.Total_DetalleComentario));
    UpdatePlanillaImportacion(table);
    // The listed kinds write their payment record whatever it holds; ExisteFinanciamiento adds the
    // remaining sales kinds when they are financed.
    if (ExisteFinanciamiento() || kind == _Compras || kind == _DevCompras || kind == _Ventas || kind == _DevVentas ||
        kind == _Apartados) {
      const std::vector<uint8_t> blob = EncodeFormasdePago(h.Total_RegistroCancelado);
      table.FieldByName("FTI_FORMADEPAGO")->SetAsBytes(blob);
    }
    w.S("FTI_ORDENCOMPRA", Left(h.Total_OrdenCompra.str(), 50));
    // Looked up first because the table may lack this column; FTI_SUCURSALORIGEN below is treated
    // the same way.
    if (table.FindField("FTI_SERIE") != nullptr) w.S("FTI_SERIE", Left(h.Total_Serie, 20));
    w.S("FTI_DOCUMENTOORIGEN", Left(h.Total_OrdenCompra.str(), 30));
    w.I("FTI_TIPOPRECIO", h.Total_IndexPrice);
    w.C("FTI_TOTALPRECIO", h.Total_VentaBruta);
    w.C("FTI_VUELTO", h.Total_Vuelto);
    w.I("FTI_AUTORIZADOS", StrToIntDefault(h.Total_Autorizado, 0));
    w.S("FTI_ZONAVENTA", Left(h.ZonaVenta, 25));
    w.B("FTI_EXCENTO", h.Total_Excento);
    w.C("FTI_COSTODEVENTA", h.Total_CostoDeVenta);
    w.C("FTI_COSTOACTUALNACIONAL", h.Total_CostoActualBs);
    w.C("FTI_COSTOACTUALEX", h.Total_CostoActualDolar);
    w.S("FTI_COBRADORASIGNADO", Left(h.Total_CobradorActivo.str(), 50));
    w.S("FTI_RIFCLIENTE", Left(h.Total_RifCliente.str(), 50));
    w.S("FTI_NITCLIENTE", Left(h.Total_NitCliente.str(), 50));
    w.S("FTI_NORECIBOCAJA", Left(NoReciboCajaUpdate, 10));
    w.S("FTI_CTOCOSTO", Left(h.Total_CentroCosto, 30));
    if (h.Total_FechaFactura > 0) w.D("FTI_FECHAFACTURA", h.Total_FechaFactura);
    table.FieldByName("FTI_DCTOIVA")->SetAsFloat(h.Total_DctoIVA_Alicuota.ToDouble());
    // Must run before the post, as it writes into the same row. It does nothing when Run has not
    // opened the salesmen table and it is not open otherwise.
    if (CompareNumber(h.Total_SaldoOperacion, Currency(), 2) && !h.Total_CobradorActivo.str().empty())
      UpdateComisionCobranzas(table);
    w.S("FTI_FACTURASLOTERANDOM", Left(h.Total_NumeroFactLote, 20));
    w.B("FTI_MULTIPLEVENDEDOR", HasMultipleVendedor);
    w.B("FTI_MULTIPLEDEPOSITO", HasMultipleDeposito);
    if (table.FindField("FTI_SUCURSALORIGEN") != nullptr) w.I("FTI_SUCURSALORIGEN", CodeSucursalOrigen);
    w.C("FTI_FACTORREFERENCIA", Currency::FromDouble(s.FactorAplicar));
    w.I("FTI_TIPOOPERACIONORIGEN", DevolucionesConNotaCredito() ? 1 : 0);
    if (ExisteFinanciamiento()) PostFinanciamiento(table);
    w.I("FTI_VTANAPAGO", h.Total_VtanaPago);
    if (h.Total_CambioMonto > Currency()) {
      w.S("FTI_MONEDACAMBIO", Left(h.Total_CambioCodeMoneda, 10));
      w.I("FTI_TIPOFACTORCAMBIO", h.Total_TipoFactorCambio);
      w.I("FTI_ORIGENCAMBIO", h.Total_CambioOrigen);
      w.C("FTI_FACTORVUELTO", Currency::FromDouble(h.Total_CambioFactor));
      w.S("FTI_CODECAMBIO", Left(h.Total_CambioCodeVuelto, 10));
      w.C("FTI_VUELTOORG", h.Total_CambioMonto);
    }
    // Called with the row still in insert, so an override can add its own fields before the post.
    IncluirDatosOtrosPaises();
    table.Post();
  } catch (...) {
    // Cancels only a row still being inserted, then passes the original error on so that Run
    // leaves without committing.
    if (table.State() == nuxtor::dsInsert) table.Cancel();
    throw;
  }
  // Read after the post, when the row has its number, and while the table still stands on that
  // row; MarkOfHeader relies on the same position.
  h.AutoCode = table.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  Mark = MarkOfHeader(table);
  StepProgress();
}

// ---- Later steps.

void PostingRun::PasoNoDisponible(const std::string& step) { throw EPostingError(PasoNoDisponibleText(step)); }


// ---- Shared routines.

bool PostingRun::GetRealTipoPago(const RegFormadePago& pago, int32_t tipo) {
  // The type alone is not enough: a payment line of the right type with an OrigenPago other than 0
  // does not count.
  return pago.TipoPago == tipo && pago.OrigenPago == 0;
}

bool PostingRun::ExisteFinanciamiento() const {
  // Financing exists for sales kinds only, and is recognised by a payment line of type 5.
  if (!TransaccionesDeVentas.Contains(TipoOperacion)) return false;
  return std::any_of(EncabezadoOperacion.Total_RegistroCancelado.begin(),
                     EncabezadoOperacion.Total_RegistroCancelado.end(),
                     [](const RegFormadePago& pago) { return GetRealTipoPago(pago, 5); });
}

// Returns the discount, not the net amount, and takes the second percentage on what the first
// leaves. For 200 with 10 % and 5 %, d1 is 20, d2 is 5 % of 180 = 9, and the result is 29 instead
// of 30. A percentage of 0 or less gives no discount.
Currency PostingRun::DG(Currency amount) const {
  const RegEncOperacion& h = EncabezadoOperacion;
  const Currency hundred = Currency::FromInteger(100);
  Currency d1, d2;
  if (h.Total_Dcto1Porcent > Currency())
    d1 = TruncDecimalAllow(true, Currency::MulDiv(amount, h.Total_Dcto1Porcent, hundred), 0, true);
  if (h.Total_Dcto2Porcent > Currency())
    d2 = TruncDecimalAllow(true, Currency::MulDiv(amount - d1, h.Total_Dcto2Porcent, hundred), 0, true);
  return d1 + d2;
}

// Purchases take off the header discounts, so 200 with a DG of 29 gives 171. Sales return
// `monto_venta` as the caller worked it out, and other kinds return `amount` unchanged.
Currency PostingRun::GetMontoNeto(Currency monto_venta, Currency amount) const {
  switch (TipoOperacion) {
    case _Compras:
    case _DevCompras:
      return amount - DG(amount);
    case _Ventas:
    case _DevVentas:
      return monto_venta;
    default:
      return amount;
  }
}

TDateTime PostingRun::ReviewDate(TDateTime date) {
  int year = 0, month = 0, day = 0;
  // Keeps values outside the calendar away from DecodeDate. The test is a negated range so that a
  // NaN, which fails both comparisons, is turned into 0 too. The upper limit is exclusive, so
  // 2958465.75, an evening hour of the last day, still passes.
  if (!(date > -693594 && date < 2958466)) return 0;  // 1/1/0001 .. 31/12/9999
  DecodeDate(date, year, month, day);
  return year >= 1 ? date : 0;
}

// A line's own warehouse wins; 0 means "as in the header", with side 0 for the source and 1 for
// the target. Another side gives 0, so the caller must be ready for no warehouse.
int32_t PostingRun::RevisarDepositoTransaccion(int side, int32_t deposito) const {
  if (deposito != 0) return deposito;
  if (side == 0) return EncabezadoOperacion.Dep_Source;
  if (side == 1) return EncabezadoOperacion.Dep_Target;
  return 0;
}

void PostingRun::StepProgress() {
  ++ProgressPosition;
  // The steps call this inside the open transaction, so an exception raised by the callback undoes
  // the posting like a failed step.
  if (OnProgress) OnProgress(ProgressPosition, ProgressRange);
}
