/*
 * Receives the branches' transaction packages at the head office, one after another under the
 * exchange lock. Each package is checked, unpacked into the branch's work folder, consolidated in
 * one transaction, optionally archived for consultation, and its stock report stored; then it is
 * filed under its branch. The journal state carries the progress: "Consolidado" is committed
 * together with the postings and "Aplicado" once the remaining steps are done, so an interrupted
 * package resumes without being posted twice. TPaquete carries the data and counters through these
 * steps, and the counters reach the outcome only at the end.
 */
#include "exchange/head_office_reception.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/backup/backup_files.h"
#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/table_state_guard.h"
#include "core/environment.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "documents/payments/payment_session.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/posting_support.h"
#include "engine/dataset/nuxtor_database.h"
#include "engine/dataset/nuxtor_table.h"
#include "exchange/branch_register.h"
#include "exchange/exchange_error.h"
#include "exchange/exchange_folders.h"
#include "exchange/exchange_journal.h"
#include "exchange/exchange_lock.h"
#include "exchange/package_documents.h"
#include "exchange/package_tables.h"
#include "exchange/received_documents.h"
#include "exchange/received_posting.h"
#include "exchange/stock_report_file.h"

namespace fs = std::filesystem;
using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

// One hook for the whole program, not one for each reception object.
THeadOfficeReception::TStepHook g_step_hook = nullptr;

// The numbers mark points in the processing of a package, from 1 after unpacking to 9 after
// clean-up; 2 repeats for each posted document. The hook runs in line, so an exception it raises
// interrupts the package at that point.
void Step(int step) {
  if (g_step_hook != nullptr) g_step_hook(step);
}

// A document's failure, already worded for the summary.
class EDocumentoRechazado : public EExchangeError {
 public:
  using EExchangeError::EExchangeError;
};

// A package found unsound only when unpacked or compared with its tables:
// moved aside like one refused when listed.
class EPaqueteRechazado : public EExchangeError {
 public:
  using EExchangeError::EExchangeError;
};

// Used to word refusals. An unlisted kind still gets a usable word.
const char* NombreTipo(int kind) {
  switch (kind) {
    case 1: return "Transferencia";
    case 2: return "Cargo";
    case 3: return "Descargo";
    case 4: return "Ajuste";
    case 5: return "Orden de compra";
    case 6: return "Compra";
    case 7: return "Devolución de compra";
    case 8: return "Nota de entrega de proveedor";
    case 9: return "Presupuesto";
    case 10: return "Pedido";
    case 11: return "Factura";
    case 12: return "Devolución";
    case 13: return "Nota de entrega";
    case 14: return "Apartado";
    case 23: return "Orden de servicio";
    default: return "Documento";
  }
}

// The register "qzSucursales", opened for the run's look-ups.
class TRegister {
 public:
  // The file is looked up by name in the folder, so the table opens under the name it really has.
  // Without folder or file the table stays closed, and Find then reports every branch as
  // unregistered.
  TRegister() {
    const std::string folder = SucursalesFolder();
    std::error_code error;
    const std::vector<std::string> found =
        fs::is_directory(folder, error) ? SameNames(folder, "qzSucursales" + Settings().EXTDATOS)
                                        : std::vector<std::string>{};
    if (found.empty()) return;
    table_.SetSessionName("");
    table_.SetDatabaseName(folder);
    table_.SetTableName(found.front());
    table_.Open();
  }
  bool Find(int code) {
    if (!table_.Active()) return false;
    table_.SetIndexName("");
    // The key is the plain number as text: branch 7 is looked up as "7", not "0007".
    return table_.FindKey({Variant(std::to_string(code))});
  }
  std::string Field(int code, const char* name) {
    return Find(code) ? table_.FieldByName(name)->AsString() : std::string();
  }
  std::optional<sealing::TKey> Clave(int code) {
    return table_.Active() ? ClaveRegistrada(table_, code) : std::nullopt;
  }

 private:
  TNUXTORTable table_;
};

// A database over one folder outside the company's data (the branch's
// archive, the stock table), so that its writes run in a transaction.
class TFolderDatabase {
 public:
  // The serial gives each object its own database name, so two of them can be open in one run.
  explicit TFolderDatabase(const std::string& folder) : folder_(folder) {
    static int serial = 0;
    db_.SetDatabaseName("qzDBIntercambio" + std::to_string(++serial));
    db_.SetDirectory(folder);
    db_.Open();
  }
  ~TFolderDatabase() {
    // Tables close before the database they belong to.
    for (auto& table : tables_) table->Close();
    db_.Close();
  }
  TNUXTORTable& Open(const std::string& name) {
    auto table = std::make_unique<TNUXTORTable>();
    const std::vector<std::string> found = SameNames(folder_, name + Settings().EXTDATOS);
    table->SetSessionName(db_.SessionName());
    table->SetDatabaseName(db_.DatabaseName());
    table->SetTableName(found.empty() ? name + Settings().EXTDATOS : found.front());
    table->Open();
    // The vector owns the tables through pointers, so references handed out earlier stay valid
    // when it grows.
    tables_.push_back(std::move(table));
    return *tables_.back();
  }
  nuxtor::TNUXTORDatabase& Database() { return db_; }

 private:
  std::string folder_;
  nuxtor::TNUXTORDatabase db_;
  std::vector<std::unique_ptr<TNUXTORTable>> tables_;
};



}  // namespace

// The working state of one package. Consolidado means an earlier run already committed its
// postings, so only the later steps remain.
struct THeadOfficeReception::TPaquete {
  std::string File;
  TPackageManifest Manifest;
  int Codigo = 0;
  std::string Nombre;
  std::string Serie;
  std::string Procesos;  // the branch's work folder
  bool Consolidado = false;
  bool HayExistencias = false;
  std::vector<TStockReportRow> Existencias;
  int Contabilizados = 0, YaRecibidos = 0, Movimientos = 0, Archivados = 0;
};

std::string TReceptionOutcome::Resumen() const {
  std::string text;
  if (Bloqueado) return text;
  // The success line needs at least one package taken up, no refusal and no cancellation; the
  // totals follow in either case.
  if (Rechazos.empty() && !Cancelado && Paquetes > 0) text = std::string(kExitoRecepcion) + "\n";
  if (Cancelado) text += "Proceso cancelado por el usuario.\n";
  text += "Documentos contabilizados: " + std::to_string(Contabilizados) +
          ". Documentos ya recibidos: " + std::to_string(YaRecibidos) +
          ". Movimientos bancarios: " + std::to_string(Movimientos) + ".";
  if (Archivados > 0) text += "\nDocumentos guardados para consulta: " + std::to_string(Archivados) + ".";
  if (!Rechazos.empty()) {
    text += "\nPaquetes rechazados: " + std::to_string(Rechazos.size());
    for (const std::string& line : Rechazos) text += "\n" + line;
  }
  return text;
}

THeadOfficeReception::THeadOfficeReception(TKelvoDataModules& modules) : modules_(modules) {
  Usuario = Settings().ActiveUser;
  config_ = ReadRegCasaMatriz();
}

THeadOfficeReception::~THeadOfficeReception() = default;

void THeadOfficeReception::SetStepHook(TStepHook hook) { g_step_hook = hook; }

TPackageExpectation THeadOfficeReception::Expected() {
  TPackageExpectation expected;
  expected.Matriz = config_.IdentidadMatriz;
  // The register is shared by both callbacks and stays open as long as one of them exists.
  auto reg = std::make_shared<TRegister>();
  expected.Registrada = [reg](int code) { return reg->Find(code); };
  expected.Clave = [reg](int code) { return reg->Clave(code); };
  return expected;
}

std::string THeadOfficeReception::NombreSucursal(int code) { return TRegister().Field(code, "FS_NOMBRE"); }

std::vector<TPendingPackage> THeadOfficeReception::Listar() {
  TAreasRecibidasOpen areas(modules_);
  TNUXTORTable journal;
  posting::TTableOpen open(modules_.SistemaFiles, journal, kJournalTable);
  TExchangeJournal log(journal);
  TPendingScan scan;
  scan.HeadOffice = true;
  scan.Expected = Expected();
  // "Consolidado" has to be tested before the sequence: the package's own row already counts in
  // UltimaSecuencia, so the comparison would call it applied and it would never be finished.
  scan.Applied = [&log](const TPackageManifest& m) {
    const std::string estado = log.Estado(m.Id);
    if (estado == kEstadoConsolidado) return false;  // to be finished
    return estado == kEstadoAplicado || m.Secuencia <= log.UltimaSecuencia(m.Sucursal, m.Tipo);
  };
  return ListPendingPackages(SucursalesFolder(kRecibos), scan);
}

// Holds the lock for the whole run; as the first local to be built it is released after the tables
// are closed. A failing package adds a line to Rechazos and the loop goes on with the next one.
TReceptionOutcome THeadOfficeReception::RecibirArchivosEnPrincipal() {
  TReceptionOutcome outcome;
  std::optional<TExchangeLock> lock = TExchangeLock::Take(SucursalesFolder(kRecibos) + kExchangeLockName, Usuario);
  if (!lock) {
    outcome.Bloqueado = true;
    return outcome;
  }
  TAreasRecibidasOpen areas(modules_);
  std::vector<TPendingPackage> list = Listar();
  // A branch's packages in the order it made them, whatever their names.
  const auto order = [](const TPendingPackage& p) {
    // Sorts by branch, then sequence: (7, 12), (7, 13), (8, 1). Entries without a manifest go
    // last. Sequence order matters because a later package, once recorded, makes the earlier ones
    // of its branch look already applied.
    return p.Manifest ? std::pair(p.Manifest->Sucursal, p.Manifest->Secuencia) : std::pair(INT_MAX, uint32_t{0});
  };
  std::stable_sort(list.begin(), list.end(),
                   [&order](const TPendingPackage& a, const TPendingPackage& b) { return order(a) < order(b); });
  for (const TPendingPackage& entry : list) {
    if (entry.Estado == kErrorPaquete) {
      // Listed once with its reason; moved aside by the listing.
      outcome.Rechazos.push_back(entry.Motivo);
      continue;
    }
    if (entry.Estado != kPendiente) continue;
    // Asked between packages only, so a cancellation never cuts one in half.
    if (CheckCancel && CheckCancel()) {
      outcome.Cancelado = true;
      break;
    }
    ++outcome.Paquetes;
    try {
      // The specific refusals are caught before the general exception, because each one treats the
      // package file differently.
      RecibirPaquete(entry.File, outcome);
      ++outcome.Aplicados;
    } catch (const EDocumentoRechazado& refusal) {
      // The file stays in the reception folder, so a later run can try it again once the cause is
      // removed.
      outcome.Rechazos.push_back(refusal.what());
    } catch (const EPaqueteRechazado& refusal) {
      // An unsound package would fail again on each run, so it is moved out of the list.
      ApartarPaquete(SucursalesFolder(kRecibos), entry.File, true);
      outcome.Rechazos.push_back(refusal.what());
    } catch (const std::exception& error) {
      outcome.Rechazos.push_back("Paquete " + entry.File + ": " + error.what());
    }
  }
  if (OnStatus) OnStatus("");
  return outcome;
}

// Takes one package from check to filing. Everything that can be refused is read before the first
// write, and the file leaves the reception folder only after the journal says "Aplicado". A
// failure before Consolidar commits leaves the package new; after that commit it leaves the
// package to be resumed here.
void THeadOfficeReception::RecibirPaquete(const std::string& file, TReceptionOutcome& outcome) {
  TAreasRecibidasOpen areas(modules_);
  const std::string recibos = SucursalesFolder(kRecibos);
  const TPackageExpectation expected = Expected();
  TPaquete p;
  p.File = file;
  // Checked again with a fresh register, apart from the check made when listing.
  p.Manifest = CheckPackage(recibos + file, expected);
  if (p.Manifest.Tipo != TPackageKind::SucEnv110) {
    throw EExchangeError(PaqueteRefusal(recibos + file, "no es un paquete de transacciones de una sucursal."));
  }
  p.Codigo = p.Manifest.Sucursal;
  {
    TRegister reg;
    p.Nombre = reg.Field(p.Codigo, "FS_NOMBRE");
    p.Serie = reg.Field(p.Codigo, "FS_SERIE");
  }
  {
    TNUXTORTable journal;
    posting::TTableOpen open(modules_.SistemaFiles, journal, kJournalTable);
    const std::string estado = TExchangeJournal(journal).Estado(p.Manifest.Id);
    if (estado == kEstadoAplicado) throw EExchangeError("El paquete " + file + " ya fue aplicado.");
    p.Consolidado = estado == kEstadoConsolidado;
    // A consolidated package skips this test, since its own recorded sequence would refuse it.
    if (!p.Consolidado) TExchangeJournal(journal).RechazarSiNoEsNuevo(p.Manifest, file);
  }
  if (OnStatus) OnStatus("Procesando " + p.Nombre);
  for (std::string_view sub : {kRecibos, kProcesos, std::string_view("DATALOCAL\\")}) {
    std::error_code error;
    fs::create_directories(OficinaFolder(p.Codigo, sub), error);
  }
  p.Procesos = OficinaFolder(p.Codigo, kProcesos);
  // Any failure while unpacking or reading becomes EPaqueteRechazado, which tells the caller to
  // move the package aside. The work folder is emptied first so that no partial set remains.
  try {
    UnpackPackage(recibos + file, expected, p.Procesos);
    // Read whole before anything is written.
    CheckDocumentList(p.Manifest, p.Procesos, file);
    const std::vector<std::string> report = SameNames(p.Procesos, kStockReportName);
    p.HayExistencias = !report.empty();
    if (p.HayExistencias) p.Existencias = ReadStockReportFile(p.Procesos + report.front());
  } catch (const std::exception& error) {
    DeleteAllFiles(false, false, p.Procesos);
    throw EPaqueteRechazado(error.what());
  }
  Step(1);
  // Skipped on a resumed package: its documents, bank movements and balances are already
  // committed, and bank amounts would otherwise be at risk of being added again.
  if (!p.Consolidado) Consolidar(p);
  // Runs on a resumed package too; documents already in the archive are recognised there and
  // skipped.
  if (config_.DatosDeConsulta) Archivar(p);
  Step(5);
  RecibirExistenciasSucursal(p);
  Step(6);
  {
    TNUXTORTable journal;
    posting::TTableOpen open(modules_.SistemaFiles, journal, kJournalTable);
    // A second, short transaction. Until it commits, the package is still listed as pending and
    // the archive and stock steps are repeated.
    TDataTransaction transaction(modules_.SistemaFiles.qzDataBaseI, {&journal});
    TExchangeJournal(journal).SetEstado(p.Manifest.Id, kEstadoAplicado);
    transaction.Commit();
  }
  Step(7);
  // Filed under its branch, an older package of the same name kept.
  const std::string oficina = OficinaFolder(p.Codigo, kRecibos);
  // Cuts the four characters of ".ZIP", as the name is needed without extension to rotate an older
  // copy.
  const std::string base = file.size() > 4 ? file.substr(0, file.size() - 4) : file;
  CheckNameFile(oficina, base);
  // Copied before the original is removed. If the run stops in between, the package remains in the
  // reception folder but is already "Aplicado", so it is not processed again.
  CopiarArchivo(recibos + file, oficina + base + ".ZIP");
  Step(8);
  std::error_code error;
  fs::remove(recibos + file, error);
  SyncDirectory(recibos);
  DeleteAllFiles(false, false, p.Procesos);
  Step(9);
  // Totals are added only here, so a package that fails on the way contributes nothing to the
  // counts.
  outcome.Contabilizados += p.Contabilizados;
  outcome.YaRecibidos += p.YaRecibidos;
  outcome.Movimientos += p.Movimientos;
  outcome.Archivados += p.Archivados;
}

// Purchases and sales each have their own session slot, passed on by reference for
// SesionDePagosRecibidos to use.
PaymentSession& THeadOfficeReception::Pagos(bool compras) {
  return SesionDePagosRecibidos(compras ? compras_ : ventas_, modules_, compras);
}

// Posts the package's documents and bank movements and records it as "Consolidado" in one
// transaction. The journal table belongs to the transaction, so the row and the postings are
// committed together. An exception from either step leaves before Commit.
void THeadOfficeReception::Consolidar(TPaquete& p) {
  TSistemaFiles& sistema = modules_.SistemaFiles;
  TNUXTORTable journal;
  posting::TTableOpen open(sistema, journal, kJournalTable);
  TDataModuleTrans& trans = modules_.DataModuleTrans;
  TBancosFiles& bancos = modules_.BancosFiles;
  TDataTransaction transaction(sistema.qzDataBaseI,
                               {&trans.FTI_OPERACIONINV, &modules_.ClientesFiles.FC_CLIENTE,
                                &modules_.ProveedoresFiles.FP_PROVEEDOR, &sistema.FX_FIXED, &bancos.FB_BANCO,
                                &bancos.FTB_TRANBANCOS, &bancos.FTB_TRANSCUENTAS, &journal});
  // With DatosDeConsulta the documents are not posted; Archivar stores them after this
  // transaction. Bank movements are processed in both cases.
  if (!config_.DatosDeConsulta) ProcesarOperacionesDeInventario(p);
  ProcesarOperacionesDeBanco(p);
  Step(3);
  TExchangeJournal(journal).RecordPackage(p.Manifest, p.File, Usuario, kEstadoConsolidado);
  transaction.Commit();
  Step(4);
}

// Posts the documents one by one through a PostingRun prepared from the loaded data. One document
// that fails ends the whole package, while one already received is only counted.
void THeadOfficeReception::ProcesarOperacionesDeInventario(TPaquete& p) {
  TReceivedDocuments loader(modules_);
  loader.MonedaLocal = Settings().CodigoMonedaLocal;
  loader.CrearCuentasPendientes = config_.CrearCuentasPendientes;
  loader.Lista.push_back(TPackageDocumentSet::Open(p.Procesos, std::to_string(p.Codigo), "TRANSACCIONES0000"));
  TNUXTORTable& headers = *loader.Lista[0].Operacion;
  TNUXTORTable& local = modules_.DataModuleTrans.FTI_OPERACIONINV;
  const std::string codigo = std::to_string(p.Codigo);
  const int total = headers.RecordCount();
  int done = 0;
  headers.SetIndexName("");
  for (headers.First(); !headers.Eof(); headers.Next()) {
    if (OnProgress) OnProgress(done++, total);
    const int tipo = headers.FieldByName("FTI_TIPO")->AsInteger();
    const std::string numero = headers.FieldByName("FTI_DOCUMENTO")->AsString();
    try {
      // The loader is reused for all documents, so what the previous one left is cleared first.
      loader.Clear();
      bool recalcular = false;
      loader.LoadEncabezadoDocumento(0, codigo, p.Serie);
      loader.LoadDetalleMovimiento(codigo, "0", recalcular);
      loader.LoadItems.push_back({"A", nullptr});
      loader.VerificandoCliente();
      // False means there is nothing to post; the document counts as already received and the
      // package goes on.
      if (!loader.VerificandoDocumento(1, headers, p.Serie, p.Codigo, local)) {
        ++p.YaRecibidos;
        continue;
      }
      // These kinds use the purchase payment session and the others the sales one: a purchase (6)
      // goes to the first, an invoice (11) to the second.
      const bool compras = tipo == 5 || tipo == 6 || tipo == 7 || tipo == 8 || tipo == 23;
      PaymentSession& session = Pagos(compras);
      session.Classic()->ClienteOrigen = headers.FieldByName("FTI_RESPONSABLE")->AsString();
      // A caller can supply its own run through MakePosting; otherwise the standard one is built.
      std::unique_ptr<PostingRun> run = MakePosting ? MakePosting(modules_) : std::make_unique<PostingRun>(modules_);
      PrepararPostingRecibido(*run, loader, session);
      run->OmitirCuentaPendiente = !config_.CrearCuentasPendientes;
      run->CodeSucursalOrigen = p.Codigo;
      run->AumentaCorrelativo = false;
      // The origin and the account options are set before the switches are derived and the run
      // starts.
      run->DeriveSwitches();
      run->Run();
      // Run can return without having updated the document. Raising here keeps the package from
      // being committed without it.
      if (!run->OkUpdate) throw EExchangeError("El documento no fue actualizado.");
      ++p.Contabilizados;
      Step(2);
    } catch (const std::exception& error) {
      // Adds the file, kind and number to the reason, as in "documento Factura 123: ...". The type
      // makes the caller leave the file in place.
      throw EDocumentoRechazado("Paquete " + p.File + ", documento " + NombreTipo(tipo) + " " + numero + ": " +
                                error.what());
    }
  }
  if (OnProgress) OnProgress(total, total);
}

// Copies the bank movements with their account lines and adjusts the balance of each bank. It
// opens no transaction and relies on the one in Consolidar, which keeps movement, lines and
// balance together.
void THeadOfficeReception::ProcesarOperacionesDeBanco(TPaquete& p) {
  // A package without this table simply has no bank movements.
  if (SameNames(p.Procesos, "Stransbanco.DAT").empty()) return;
  TNUXTORTable movements, cuentas;
  OpenPackageTable(movements, p.Procesos, "Stransbanco");
  CheckPackageFields(movements, "Stransbanco");
  OpenPackageTable(cuentas, p.Procesos, "STransCuentas");
  CheckPackageFields(cuentas, "STransCuentas");
  TBancosFiles& bancos = modules_.BancosFiles;
  TNUXTORTable& local = bancos.FTB_TRANBANCOS;
  TNUXTORTable& local_cuentas = bancos.FTB_TRANSCUENTAS;
  TReceivedDocuments loader(modules_);
  loader.MonedaLocal = Settings().CodigoMonedaLocal;
  for (movements.First(); !movements.Eof(); movements.Next()) {
    const std::string banco = movements.FieldByName("FTB_BANCO")->AsString();
    // A movement refused by this check is passed over whole: no row, no account lines and no
    // change of balance.
    if (!loader.VerificandoBanco(movements, banco, p.Nombre, p.Codigo)) continue;
    TTableStateGuard guard(local);
    // With false the new row is left open, so the origin branch can be set before Post.
    CrearRegistrosDeExportacion(false, local, {"FTB_MEMODETALLE"}, movements);
    try {
      local.FieldByName("FTB_SUCURSALORIGEN")->SetAsInteger(p.Codigo);
      local.Post();
    } catch (...) {
      local.Cancel();
      throw;
    }
    // Read after Post, when the row has its own number here. The account lines must point to it
    // and not to the number the branch used.
    const int32_t new_key = local.FieldByName("BASE_AUTOINCREMENT")->AsInteger();
    const int32_t key = movements.FieldByName("BASE_AUTOINCREMENT")->AsInteger();
    const int tipo = movements.FieldByName("FTB_TIPO")->AsInteger();
    IncludeCuentasBanco(0, key, cuentas, local_cuentas, new_key);
    // Kind 2 has a second group of account lines; the other kinds copy group 0 only.
    if (tipo == 2) IncludeCuentasBanco(1, key, cuentas, local_cuentas, new_key);
    UpdateSaldoBancos(tipo, banco, movements.FieldByName("FTB_MONTO")->AsCurrency());
    ++p.Movimientos;
  }
}

// Copies the visible account lines of one movement and group, replacing the link: lines under key
// 15 at the branch are stored under 240 if that is the movement's new number.
void THeadOfficeReception::IncludeCuentasBanco(int grupo, int32_t key, TNUXTORTable& source, TNUXTORTable& target,
                                               int32_t new_key) {
  TTableStateGuard guard(source);
  source.SetIndexName("FE_KEYLOAD");
  source.SetRange({Variant(key)}, {Variant(key)});
  for (source.First(); !source.Eof(); source.Next()) {
    if (source.FieldByName("FE_TIPOOPERACION")->AsInteger() != grupo || !source.FieldByName("FE_VISIBLE")->AsBoolean())
      continue;
    CrearRegistrosDeExportacion(false, target, {"FE_DESCRIPCIONCOMPROBANTE"}, source);
    try {
      target.FieldByName("FE_OPERACIONAUTOINC")->SetAsInteger(new_key);
      target.Post();
    } catch (...) {
      target.Cancel();
      throw;
    }
  }
}

// Kinds 0 and 1 lower the balance, 2 and 3 raise it: an amount of 100 gives -100 for kind 1 and
// +100 for kind 2. Other kinds, or a bank without its row in FX_FIXED, change nothing.
void THeadOfficeReception::UpdateSaldoBancos(int tipo, const std::string& banco, Currency monto) {
  if (tipo < 0 || tipo > 3) return;
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  TTableStateGuard guard(fixed);
  fixed.SetIndexName("");
  if (!fixed.FindKey({Variant("6"), Variant(banco)})) return;
  const Currency signed_amount = tipo >= 2 ? monto : -monto;
  posting::WriteRow(fixed, true, [&] {
    fixed.FieldByName("FX_SALDO")->SetAsCurrency(fixed.FieldByName("FX_SALDO")->AsCurrency() + signed_amount);
    fixed.FieldByName("FX_SALDOMONEDAEXT")
        ->SetAsCurrency(fixed.FieldByName("FX_SALDOMONEDAEXT")->AsCurrency() + signed_amount);
  });
}

// Reads day, month and year as eight digits after leading blanks: "05032024" is 5 March 2024.
// "5032024" has too few digits for the year, and such a text gives today's date.
TDateTime GetFecha(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  const std::string trimmed = first == std::string::npos ? std::string() : text.substr(first);
  TDateTime date = 0;
  const auto number = [&trimmed](std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      // -1 marks a missing or non-digit position, and the test below turns it into the fallback.
      if (i >= trimmed.size() || std::isdigit(static_cast<unsigned char>(trimmed[i])) == 0) return -1;
      value = value * 10 + (trimmed[i] - '0');
    }
    return value;
  };
  const int day = number(0, 2), month = number(2, 2), year = number(4, 4);
  if (day < 0 || month < 0 || year < 0 || !TryEncodeDate(year, month, day, date)) return Date();
  return date;
}

void THeadOfficeReception::Archivar(TPaquete& p) { ProcesarOperacionesDeConsulta(p); }

// Stores the package's documents with their lines in the branch's own archive, without posting
// them. All rows go in one transaction over that folder; if it fails, the package stays
// "Consolidado" and the next run repeats the step.
void THeadOfficeReception::ProcesarOperacionesDeConsulta(TPaquete& p) {
  const std::string archivo = OficinaFolder(p.Codigo, "DATALOCAL\\");
  const TKelvoSettings& s = Settings();
  const std::string data = ResolvePath(s.DATABASEPATH + s.DATAPATH);
  TPackageTables tables;
  for (const char* name : kDocumentSetTables) {
    // Only tables the archive lacks are created, with the structure of the company's own tables;
    // existing ones keep their rows.
    if (SameNames(archivo, std::string(name) + s.EXTDATOS).empty()) {
      tables.CopiarEstructura(false, std::string(name) + s.EXTDATOS,
                              data.ends_with('/') ? data : data + "/", archivo);
    }
  }
  TPackageDocumentSet package = TPackageDocumentSet::Open(p.Procesos, std::to_string(p.Codigo), "TRANSACCIONES0000");
  TFolderDatabase db(archivo);
  TNUXTORTable* local[6];
  // The positions matter below: 0 is the header, 1 to 3 are the line tables, 4 the parts and 5 the
  // serials.
  for (int i = 0; i < 6; ++i) local[i] = &db.Open(kDocumentSetTables[i]);
  std::vector<TNUXTORTable*> written(local, local + 6);
  TDataTransaction transaction(db.Database(), written);
  TReceivedDocuments loader(modules_);
  TNUXTORTable& headers = *package.Operacion;
  const int total = headers.RecordCount();
  int done = 0;
  for (headers.First(); !headers.Eof(); headers.Next()) {
    if (OnProgress) OnProgress(done++, total);
    // Compared with the archive's headers rather than the company's, so a repeated run skips what
    // it stored before.
    if (!loader.VerificandoDocumento(0, headers, "", 0, *local[0])) {
      ++p.YaRecibidos;
      continue;
    }
    // Called with true, and no Post follows here, unlike the bank rows that are filled with false
    // and posted by the caller.
    CrearRegistrosDeExportacion(true, *local[0],
                                {"FTI_DETALLEGIROS", "FTI_FORMADEPAGO", "FTI_PLANILLAIMPORTACION",
                                 "FTI_DETALLECOMENTARIO", "FTI_DIRECCIONDESPACHO", "FTI_DETALLE"},
                                headers);
    const int tipo = headers.FieldByName("FTI_TIPO")->AsInteger();
    const std::string lines = LineTableOf(tipo);
    // A kind without a line table is complete with its header.
    if (lines.empty()) {
      ++p.Archivados;
      continue;
    }
    const int index = lines == "SDetalleInv" ? 1 : lines == "SDetalleCompra" ? 2 : 3;
    // Slot 0 is empty because the index runs from 1 to 3; source and target then use the same
    // index.
    TNUXTORTable* from[4] = {nullptr, package.Detalle.get(), package.DetalleCOMP.get(), package.DetalleVTA.get()};
    // Lines, parts and serials are found by the branch's document number and stored under the
    // number of the new archive header.
    IncludeItems({from[index], package.Partes.get(), package.Seriales.get()},
                 headers.FieldByName("FTI_AUTOINCREMENT")->AsInteger(),
                 local[0]->FieldByName("FTI_AUTOINCREMENT")->AsInteger(), {local[index], local[4], local[5]});
    ++p.Archivados;
  }
  transaction.Commit();
}

// Writes the branch's stock figures into the shared stock table, one row for each product and
// branch. Rows are replaced rather than added up, so repeating the step after an interruption
// gives the same figures.
void THeadOfficeReception::RecibirExistenciasSucursal(TPaquete& p) {
  if (!p.HayExistencias) return;
  {
    // A report older than one applied is kept in the journal only.
    TNUXTORTable journal;
    posting::TTableOpen open(modules_.SistemaFiles, journal, kJournalTable);
    // Strictly lower, because Consolidar has already recorded this package: 12 against a last
    // sequence of 12 is stored, but a resumed 12 after 13 would put older figures over newer ones.
    if (p.Manifest.Secuencia < TExchangeJournal(journal).UltimaSecuencia(p.Codigo, p.Manifest.Tipo)) return;
  }
  if (OnStatus) OnStatus("Leyendo Existencias " + p.Nombre);
  TFolderDatabase db(SucursalesFolder());
  TNUXTORTable& stock = db.Open("qzExistencias");
  TDataTransaction transaction(db.Database(), {&stock});
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  TTableStateGuard guard(products);
  products.SetIndexName("");
  stock.SetIndexName("");
  const std::string sucursal = std::to_string(p.Codigo);
  int done = 0;
  for (const TStockReportRow& row : p.Existencias) {
    // The bar runs from 0 to 99 and starts over, whatever the number of rows.
    if (OnProgress) OnProgress(done++ % 100, 100);
    // A product the head office does not keep is not stored.
    if (!products.FindKey({Variant(row.Codigo)})) continue;
    const bool found = stock.FindKey({Variant(row.Codigo), Variant(sucursal)});
    posting::WriteRow(stock, found, [&] {
      // The key fields are set on a new row only; an existing one was found by them.
      if (!found) {
        stock.FieldByName("FSUC_CODIGO")->SetAsString(row.Codigo);
        stock.FieldByName("FSUC_SUCURSAL")->SetAsString(sucursal);
      }
      stock.FieldByName("FSUC_EXISTENCIA")->SetAsFloat(row.Existencia.ToDouble());
      stock.FieldByName("FSUC_EXISTENCIADETALLADA")->SetAsFloat(row.ExistenciaDetallada.ToDouble());
      stock.FieldByName("FSUC_EXISTENCIAMINIMA")->SetAsFloat(row.Minima.ToDouble());
      stock.FieldByName("FSUC_EXISTENCIAMAXIMA")->SetAsFloat(row.Maxima.ToDouble());
      // An unreadable date in the report becomes today's date through GetFecha.
      stock.FieldByName("FSUC_ULTIMAACTUALIZACION")->SetAsDateTime(GetFecha(row.Fecha));
    });
  }
  transaction.Commit();
  if (OnStatus) OnStatus("");
}
