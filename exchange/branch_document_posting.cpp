/*
 * Lets a branch open a document package from its head office, look at the lines meant for it and
 * post the ticked documents. Abrir leaves the lock, the manifest, the unpacked tables in the
 * loader and the list Documentos behind, and Detalle and Procesar work from these. Procesar posts
 * inside one transaction and, after the commit, closes the package before moving its file. Cerrar
 * undoes what Abrir took and runs on each new opening, on a failed one and in the destructor.
 */
#include "exchange/branch_document_posting.h"

#include <filesystem>
#include <functional>
#include <system_error>

#include "core/backup/backup_files.h"
#include "core/branch_config.h"
#include "core/path_mapper.h"
#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/table_state_guard.h"
#include "core/document_kinds.h"
#include "core/settings.h"
#include "documents/payments/payment_session.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/posting_support.h"
#include "engine/dataset/nuxtor_table.h"
#include "exchange/document_package_export.h"
#include "exchange/document_totals.h"
#include "exchange/exchange_error.h"
#include "exchange/exchange_folders.h"
#include "exchange/exchange_journal.h"
#include "exchange/package_documents.h"
#include "exchange/package_tables.h"
#include "exchange/pending_packages.h"
#include "exchange/received_posting.h"

namespace fs = std::filesystem;

namespace {

using nuxtor::Variant;

bool Compras(int kind) { return TransaccionesdeCompras.Contains(kind); }
bool Ventas(int kind) { return TransaccionesDeVentas.Contains(kind); }


std::string ConfigPath() { return ResolvePath(BranchOwnConfigFile()); }

}  // namespace

TBranchDocumentPosting::TBranchDocumentPosting(TKelvoDataModules& modules) : modules_(modules) {
  std::string error;
  config_ = LeerRegCasaMatriz(ConfigPath(), error);
  KeyDepositoActivo = config_.DepositoSucursal;
}

TBranchDocumentPosting::~TBranchDocumentPosting() { Cerrar(); }

TPackageExpectation TBranchDocumentPosting::Expected() const {
  TPackageExpectation e;
  e.Matriz = config_.IdentidadMatriz;
  // The whole text must be a number: "12" gives 12, while "12A" and empty text give -1.
  char* end = nullptr;
  const long code = std::strtol(KeyDepositoActivo.c_str(), &end, 10);
  // An unregistered branch has no code: no package is its own.
  e.Sucursal = (end != KeyDepositoActivo.c_str() && *end == '\0') ? static_cast<int>(code) : -1;
  const std::optional<sealing::TKey> clave = sealing::KeyFromHex(config_.ClaveSucursal);
  // The key is captured by value, so the expectation can be used after this function returns. The
  // code passed in is ignored because a branch holds one key, its own.
  e.Clave = [clave](int) { return clave; };
  return e;
}

// Purchases and all other documents have separate sessions, each held in its own member.
PaymentSession& TBranchDocumentPosting::Pagos(bool compras) {
  return SesionDePagosRecibidos(compras ? compras_ : ventas_, modules_, compras);
}

bool TBranchDocumentPosting::Abrir(const std::string& file, std::string& mensaje) {
  // A package still open is closed first, so its lock is released before the lock is requested
  // again below.
  Cerrar();
  mensaje.clear();
  Documentos.clear();
  const std::string recibos = SucursalesFolder(kRecibos);
  std::optional<TExchangeLock> taken = TExchangeLock::Take(recibos + kExchangeLockName, Settings().ActiveUser);
  if (!taken) return false;
  lock_.emplace(std::move(*taken));
  const std::string procesos = SucursalesFolder(kProcesos);
  try {
    TPackageExpectation expected = Expected();
    // A package that is not sound is moved aside, never tried again.
    const auto apartado = [&](const std::function<void()>& step) {
      // Only an exchange error moves the package aside; any other exception leaves it where it is.
      // The error is thrown on so that the outer handler can report it and close everything.
      try {
        step();
      } catch (const EExchangeError&) {
        DeleteAllFiles(false, false, procesos);
        ApartarPaquete(recibos, file, false);
        throw;
      }
    };
    TPackageManifest checked;
    apartado([&] { checked = CheckPackage(recibos + file, expected); });
    // This refusal is thrown outside the step that moves packages aside, so a package of another
    // kind stays in the folder.
    if (checked.Tipo != TPackageKind::FileEnv110) {
      throw EExchangeError(PaqueteRefusal(file, "no es un paquete de documentos."));
    }
    {
      nuxtor::TNUXTORTable journal_table;
      posting::TTableOpen journal_open(modules_.SistemaFiles, journal_table, kJournalTable);
      TExchangeJournal journal(journal_table);
      // A package whose id is already recorded may be opened again, and its applied documents then
      // show as processed. Only an unrecorded id goes through the test for being new, and a
      // refusal there does not move the file aside.
      if (!journal.Contains(checked.Id)) journal.RechazarSiNoEsNuevo(checked, file);
    }
    apartado([&] {
      manifest_ = UnpackPackage(recibos + file, expected, procesos);
      CheckDocumentList(manifest_, procesos, file);
    });
    loader_ = std::make_unique<TReceivedDocuments>(modules_);
    loader_->KeyDepositoActivo = KeyDepositoActivo;
    loader_->MonedaLocal = Settings().CodigoMonedaLocal;
    // This is the loader's single document set, and both the loop below and Procesar reach it as
    // Lista[0].
    loader_->Lista.push_back(TPackageDocumentSet::Open(procesos, KeyDepositoActivo, "TRANSACCIONES0000"));
    Archivo = file;
    nuxtor::TNUXTORTable journal_table;
    posting::TTableOpen journal_open(modules_.SistemaFiles, journal_table, kJournalTable);
    TExchangeJournal journal(journal_table);
    nuxtor::TNUXTORTable& headers = *loader_->Lista[0].Operacion;
    headers.SetIndexName("");
    const int total = headers.RecordCount();
    int read = 0;
    if (OnStatus) OnStatus("Leyendo Operaciones.");
    for (headers.First(); !headers.Eof(); headers.Next()) {
      if (OnProgress) OnProgress(++read, total);
      // InsertarNodoOperaciones
      TDocumentoRecibido d;
      d.Codigo = headers.FieldByName("FTI_DOCUMENTO")->AsString();
      d.Tipo = headers.FieldByName("FTI_TIPO")->AsInteger();
      d.Clave = headers.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
      d.Fecha = headers.FieldByName("FTI_FECHAEMISION")->AsDateTime();
      d.Descripcion = Compras(d.Tipo) || Ventas(d.Tipo) ? headers.FieldByName("FTI_RESPONSABLE")->AsString() + "-" +
                                                             headers.FieldByName("FTI_PERSONACONTACTO")->AsString()
                                                       : headers.FieldByName("FTI_PROPOSITO")->AsString();
      // The sender's identity as the manifest lists it.
      d.Identidad = DocumentoDeCabecera(headers, "");
      // The identity built from the header is replaced by the manifest's entry when type, series,
      // number and date all agree, which brings in the entry's remaining fields too. Without a
      // match the built identity stays.
      for (const TPackageDocument& listed : manifest_.Documentos) {
        if (listed.Tipo == d.Identidad.Tipo && listed.Serie == d.Identidad.Serie &&
            listed.Documento == d.Identidad.Documento && listed.Fecha == d.Identidad.Fecha) {
          d.Identidad = listed;
          break;
        }
      }
      // This must follow the replacement above, since the journal is asked about the final
      // identity.
      d.Procesado = journal.ContainsAnyDocument(d.Identidad);
      d.Marcado = !d.Procesado;
      Documentos.push_back(std::move(d));
    }
    if (OnStatus) OnStatus("");
  } catch (const std::exception& failure) {
    // Cerrar leaves Documentos alone, so entries read before the failure may still be in the list
    // although no package is open.
    mensaje = failure.what();
    Cerrar();
    return false;
  }
  if (Documentos.empty()) {
    mensaje = "Archivo sin información.";
    Cerrar();
    return false;
  }
  return true;
}

std::vector<TItemRecibido> TBranchDocumentPosting::Detalle(std::size_t entry) {
  std::vector<TItemRecibido> items;
  // The loader is tested as well as the index, because Documentos can outlive a closed package.
  if (!loader_ || entry >= Documentos.size()) return items;
  const TDocumentoRecibido& d = Documentos[entry];
  nuxtor::TNUXTORTable* lines = loader_->GetTipoFile(1, d.Tipo, 0);
  if (lines == nullptr) return items;
  nuxtor::TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  posting::TTableOpen products_open(modules_.SistemaFiles, products, "Sinventario" + Settings().PREFIJOINV);
  TTableStateGuard guard(*lines);
  TTableStateGuard product_guard(products);
  products.SetIndexName("");
  lines->SetIndexName("FDI_KEYINFO");
  // Equal lower and upper bounds limit the table to the lines of this one document. The key is the
  // one the package header carries.
  lines->SetRange({Variant(d.Clave)}, {Variant(d.Clave)});
  if (OnStatus) OnStatus("Cargando Items...");
  for (lines->First(); !lines->Eof(); lines->Next()) {
    if (!lines->FieldByName("FDI_VISIBLE")->AsBoolean()) continue;
    // OkDepositosOperacion
    const std::string source = std::to_string(lines->FieldByName("FDI_DEPOSITOSOURCE")->AsInteger());
    const std::string target = std::to_string(lines->FieldByName("FDI_DEPOSITOTARGET")->AsInteger());
    const bool transfer = lines->FieldByName("FDI_TIPOOPERACION")->AsInteger() == 1;
    // A line belongs here when it leaves from this branch's warehouse, or arrives in it by a
    // transfer. With warehouse "3", a line from 1 to 3 is shown when its operation type is 1 and
    // skipped otherwise.
    if (!(source == KeyDepositoActivo || (transfer && target == KeyDepositoActivo))) continue;
    TItemRecibido item;
    item.Codigo = lines->FieldByName("FDI_CODIGO")->AsString();
    // The search also places the product table on the row whose description is read next, so that
    // field is read only when the product was found.
    item.IsLocal = products.FindKey({Variant(item.Codigo)});
    item.Descripcion = (item.IsLocal ? products.FieldByName("FI_DESCRIPCION")->AsString()
                                     : std::string("DESCRIPCION NO DISPONIBLE")) +
                       " " + lines->FieldByName("FDI_LOTE")->AsString();
    item.Cantidad = lines->FieldByName("FDI_CANTIDAD")->AsCurrency();
    items.push_back(std::move(item));
  }
  if (OnStatus) OnStatus("");
  return items;
}

TBranchPostingResult TBranchDocumentPosting::Procesar() {
  TBranchPostingResult result;
  if (!loader_) {
    result.Mensaje = "Seleccione un archivo para su procesamiento.";
    return result;
  }
  const TKelvoSettings& s = Settings();
  TSistemaFiles& sistema = modules_.SistemaFiles;
  // The areas and the journal are opened outside the try block so that they are still open when
  // the transaction inside it ends, whether by commit or by an exception.
  TAreasRecibidasOpen open(modules_);
  nuxtor::TNUXTORTable journal_table;
  posting::TTableOpen journal_open(sistema, journal_table, kJournalTable);
  TExchangeJournal journal(journal_table);
  nuxtor::TNUXTORTable& headers = *loader_->Lista[0].Operacion;
  // Points at the document being worked on, so that the error message can name it.
  const TDocumentoRecibido* current = nullptr;
  if (OnStatus) OnStatus("Actualizando operaciones...");
  try {
    TDataTransaction transaction(sistema.qzDataBaseI,
                                 {&modules_.DataModuleTrans.FTI_OPERACIONINV, &sistema.FX_FIXED, &journal_table});
    // The test made in Abrir is repeated here, now that the journal takes part in the transaction.
    if (!journal.Contains(manifest_.Id)) journal.RechazarSiNoEsNuevo(manifest_, Archivo);
    const int total = static_cast<int>(Documentos.size());
    int done = 0;
    for (const TDocumentoRecibido& d : Documentos) {
      if (OnProgress) OnProgress(done++, total);
      // A cancel is thrown like a failure and so takes the same way out, without reaching the
      // commit.
      if (CheckCancel && CheckCancel()) throw EExchangeError("Proceso cancelado; no se procesó ningún documento.");
      if (!d.Marcado || d.Procesado) continue;
      // A document applied by an earlier package, or twice in this list.
      if (journal.ContainsAnyDocument(d.Identidad)) continue;
      headers.SetIndexName("");
      // The key is the one read from this same table in Abrir. A header no longer found is passed
      // over and enters neither count.
      if (!headers.FindKey({Variant(d.Clave)})) continue;
      current = &d;
      TReceivedDocuments& loader = *loader_;
      loader.Clear();
      bool recalcular = false;
      // The lines are loaded only when the header was, and the second call reports through
      // recalcular whether the totals must be computed again.
      const bool loaded = loader.LoadEncabezadoDocumento(1, "1", "") &&
                          loader.LoadDetalleMovimiento("1", KeyDepositoActivo, recalcular);
      if (recalcular && (Compras(d.Tipo) || Ventas(d.Tipo))) {
        SumarMontosDocumento(loader.LocalEncabezado, loader.LoadItems, Compras(d.Tipo));
      }
      const bool lines = std::any_of(loader.LoadItems.begin(), loader.LoadItems.end(),
                                     [](const TDocumentEntry& e) { return e.Item != nullptr; });
      // This entry without an item is added after the totals and the search for real lines, so
      // neither of them sees it.
      loader.LoadItems.push_back({"A", nullptr});
      // A document that could not be loaded is counted here together with those that have no lines
      // for this branch. Neither gets a journal row, so the journal does not show them as applied.
      if (!loaded || !lines) {
        ++result.SinLineas;
        continue;
      }
      PaymentSession& session = Pagos(Compras(d.Tipo));
      session.Classic()->ClienteOrigen = headers.FieldByName("FTI_RESPONSABLE")->AsString();
      std::unique_ptr<PostingRun> run = MakePosting ? MakePosting(modules_) : std::make_unique<PostingRun>(modules_);
      // The order matters: the run is filled from the loaded document first, then the fields below
      // are set, and only then are the switches derived and the run started.
      PrepararPostingRecibido(*run, loader, session);
      run->OmitirCuentaPendiente = true;
      run->CodeSucursalOrigen = std::atoi(KeyDepositoActivo.c_str());
      // A purchase keeps the supplier's number; everything else is numbered here.
      run->AumentaCorrelativo = !Compras(loader.LoadSourceOp);
      run->DeriveSwitches();
      run->Run();
      // A run can end without an exception and still not have posted. Throwing here keeps the
      // whole package from being committed in part.
      if (!run->OkUpdate) throw EExchangeError("El documento no fue actualizado.");
      // The journal row belongs to the same transaction as the posting, so a document cannot be
      // posted without being remembered, nor remembered without being posted.
      journal.RecordDocument(manifest_, d.Identidad, s.ActiveUser);
      ++result.Procesados;
      if (AfterDocument) AfterDocument(result.Procesados);
    }
    // From here on a failure concerns the package as a whole, so the message must not name the
    // last document.
    current = nullptr;
    // When a package recorded earlier is opened again, its row is already there and is not written
    // twice. The name recorded is built from kind, date and branch, and so does not depend on what
    // the received file is called.
    if (!journal.Contains(manifest_.Id)) {
      const TPackageName canonical{TPackageKind::FileEnv110, manifest_.Fecha, manifest_.Sucursal};
      journal.RecordPackage(manifest_, canonical.File(), s.ActiveUser, kEstadoAplicado);
    }
    transaction.Commit();
  } catch (const std::exception& failure) {
    // The counts are reset because the documents they counted were not kept. The package stays
    // open with its lock held, so the caller may try again or call Cerrar.
    result = TBranchPostingResult{};
    result.Mensaje = std::string("No se procesó ningún documento del paquete ") + Archivo + ".";
    if (current != nullptr) result.Mensaje += "\nDocumento " + GetTipo(current->Tipo) + " " + current->Codigo + ":";
    result.Mensaje += std::string("\n") + failure.what();
    if (OnStatus) OnStatus("");
    return result;
  }
  if (OnProgress) OnProgress(static_cast<int>(Documentos.size()), static_cast<int>(Documentos.size()));
  // Committed: the package goes to "PROCESADOS\" (an older copy kept).
  result.Ok = true;
  const std::string recibos = SucursalesFolder(kRecibos);
  const std::string procesados = SucursalesFolder(kProcesados);
  // Cerrar empties Archivo, so the name is copied while it is still there.
  const std::string file = Archivo;
  Cerrar();
  try {
    std::error_code error;
    fs::create_directories(procesados, error);
    // The last four characters, the extension with its dot, are cut off to get the base name.
    CheckNameFile(procesados, file.substr(0, file.size() - 4));
    // The copy is complete before the original is removed, so a failure between the two leaves two
    // files rather than none. If the copy itself fails, the package stays among the received ones.
    CopiarArchivo(recibos + file, procesados + file);
    fs::remove(recibos + file, error);
    SyncDirectory(recibos);
  } catch (const std::exception& failure) {
    // Ok remains true because the documents are already committed. The summary is appended below
    // this warning and does not replace it.
    result.Mensaje = std::string("Los documentos se procesaron, pero el paquete no pudo pasar a PROCESADOS: ") +
                     failure.what() + "\n";
  }
  result.Mensaje += "Proceso concluido con éxito\nDocumentos procesados: " + std::to_string(result.Procesados) +
                    "\nDocumentos sin líneas para esta sucursal: " + std::to_string(result.SinLineas);
  if (OnStatus) OnStatus("");
  return result;
}

void TBranchDocumentPosting::Cerrar() {
  // The tables must be closed before their files are deleted, and the lock goes last because the
  // work folder is shared with other stations. Without a lock no file is touched, so a second call
  // does no harm.
  if (loader_) {
    for (TPackageDocumentSet& set : loader_->Lista) set.Close();
    loader_.reset();
  }
  if (lock_) {
    DeleteAllFiles(false, false, SucursalesFolder(kProcesos));
    lock_.reset();
  }
  Archivo.clear();
}
