/*
 * Turns document lines into one package per ticked branch and marks the source headers afterwards.
 * ExportarOperaciones first settles typed document numbers into header keys, then reads the line
 * tables into (document, branch) pairs, copies each paired document into the work tables of one
 * branch, packs those tables and finally writes the marks and the journal. TBranchWork carries a
 * branch through these steps: `Claves` says which headers to mark and `Empacado` whether they may
 * be marked. A branch that fails to pack becomes a warning, while a failed marking withdraws the
 * packages of the whole run.
 */
#include "exchange/document_package_export.h"

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/module_support.h"
#include "core/data/table_paths.h"
#include "core/data/table_state_guard.h"
#include "core/menu_tables.h"
#include "core/settings.h"
#include "documents/posting/posting_support.h"
#include "engine/dataset/nuxtor_table.h"
#include "exchange/branch_register.h"
#include "exchange/exchange_error.h"
#include "exchange/exchange_folders.h"
#include "exchange/exchange_journal.h"
#include "exchange/exchange_text.h"
#include "exchange/package_documents.h"
#include "exchange/package_file.h"
#include "exchange/package_tables.h"
#include "exchange/received_documents.h"

namespace fs = std::filesystem;

namespace {

using nuxtor::Variant;

std::string Folder(const std::string& stored) { return NativeDirectory(stored) + "/"; }

// Opens the module's document tables when they are closed, closes them then.
class TDocumentsOpen {
 public:
  // `trans_` records that this object opened the transaction tables, so the destructor leaves them
  // alone when the caller already had them open.
  explicit TDocumentsOpen(TKelvoDataModules& m)
      : m_(m),
        seriales_(m.SistemaFiles, m.InventarioFiles.FS_SERIALES, "Sseriales" + Settings().PREFIJOINV),
        lotes_(m.SistemaFiles, m.InventarioFiles.FL_INVLOTES, "Sinvlote" + Settings().PREFIJOINV),
        inventario_(m.SistemaFiles, m.InventarioFiles.FI_INVENTARIOS, "Sinventario" + Settings().PREFIJOINV),
        journal_(m.SistemaFiles, journal, kJournalTable) {
    if (!m.DataModuleTrans.FTI_OPERACIONINV.Active()) {
      m.DataModuleTrans.TransaccionesDeInventarioOpenFiles(&m.SistemaFiles.qzDataBaseI, false);
      trans_ = true;
    }
  }
  ~TDocumentsOpen() {
    if (trans_) m_.DataModuleTrans.TransaccionesDeInventarioCloseFiles();
  }
  TDocumentsOpen(const TDocumentsOpen&) = delete;
  TDocumentsOpen& operator=(const TDocumentsOpen&) = delete;
  // Declared ahead of `journal_`, which is built on it: members are constructed in this order and
  // destroyed in reverse, so the table exists as long as its opener does.
  nuxtor::TNUXTORTable journal;

 private:
  TKelvoDataModules& m_;
  posting::TTableOpen seriales_, lotes_, inventario_, journal_;
  bool trans_ = false;
};

// One ticked branch's package being built.
struct TBranchWork {
  TPriceBranch Sucursal;
  std::string Work;
  TPackageTables Tables;
  std::array<nuxtor::TNUXTORTable, 6> T;
  // Points into `T`, so a TBranchWork must stay at its address once this is filled; `works` holds
  // it by unique_ptr and can grow without moving it.
  TDocumentTables Set;
  TPackageManifest Manifest;
  std::vector<int32_t> Claves;  // the head office's headers copied
  std::string Archivo;
  bool Empacado = false;
};

// One (document, branch) pair.
struct TNodoOperaciones {
  int TipoOperacion = 0;
  int IndexFile = -1;
  int SDeposito = 0;
  std::string NoDocumento;
  int32_t AutoOperacion = 0;
};

}  // namespace

// Takes a position, not a kind: position 5 of kExportKinds is kind 23 and falls in group 1, while
// position 9 is kind 9 and falls in group 2.
int GrupoDeExportacion(std::size_t i) { return i < 4 ? 0 : (i < 9 ? 1 : 2); }

// Kinds outside this list are not filtered by status.
bool SoloStatus4(int kind) {
  switch (kind) {
    case 5: case 8: case 9: case 10: case 13: case 14: case 23:
      return true;
    default:
      return false;
  }
}

std::string GetTipo(int kind) {
  static const std::map<int, const char*> kItems = {
      {1, "TransferenciasOption"}, {2, "CargosOption"},        {3, "DescargosOption"},
      {4, "AjustesOption"},        {5, "Menu_OrdenesCompra"},  {6, "Menu_Compras"},
      {7, "Menu_Devolucion_Compras"}, {8, "Menu_NotasProveedor"}, {9, "Menu_Presupuestos"},
      {10, "Menu_Pedidos"},        {11, "Menu_Facturas"},      {12, "Menu_Devoluciones"},
      {13, "Menu_NotasdeEntrega"}, {14, "Menu_Apartados"},     {23, "Menu_OrdenServicio"}};
  const auto it = kItems.find(kind);
  if (it == kItems.end()) return {};
  std::string caption = MenuCaption(it->second);
  while (!caption.empty() && caption.back() == ' ') caption.pop_back();
  return caption;
}

TDocumentExportResult TDocumentExport::ExportarOperaciones() {
  TDocumentExportResult result;
  const TKelvoSettings& s = Settings();
  TSistemaFiles& sf = modules_.SistemaFiles;
  TDocumentsOpen open(modules_);
  TDataModuleTrans& dm = modules_.DataModuleTrans;
  TDocumentTables local{&dm.FTI_OPERACIONINV, &dm.FTI_ITEMINV, &dm.FTI_ITEMSCOMP, &dm.FTI_ITEMSVTA, &dm.FTI_PARTES,
                        &modules_.InventarioFiles.FS_SERIALES};
  TBatchSources batch{&modules_.InventarioFiles.FI_INVENTARIOS, &modules_.InventarioFiles.FL_INVLOTES};
  nuxtor::TNUXTORTable& header = *local.Header;
  std::string config_error;
  const std::string matriz = LeerConfiguracion(config_error).IdentidadMatriz;
  if (OnProgress) OnProgress(0);

  // The single documents typed without the picker, found by kind and number.
  std::array<int32_t, 3> claves{};
  for (std::size_t i = 0; i < kExportKinds.size(); ++i) {
    const int g = GrupoDeExportacion(i);
    const TDocumentExportOptions::TGrupo& grupo = options_.Grupos[static_cast<std::size_t>(g)];
    if (!options_.Tipos[i] || grupo.Documento.empty()) continue;
    if (grupo.Clave != 0) {
      claves[static_cast<std::size_t>(g)] = grupo.Clave;
      continue;
    }
    TTableStateGuard guard(header);
    header.SetIndexName("FTI_KEYDOCUMENTO");
    // The search key holds the status between kind and number, so each status needs its own search
    // and the first hit in this order wins. With documents in status 4 and 2 under the same
    // number, the one in 4 is taken.
    for (int status : {1, 4, 2}) {
      if (header.FindKey({Variant(int32_t{kExportKinds[i]}), Variant(int32_t{status}), Variant(grupo.Documento)})) {
        claves[static_cast<std::size_t>(g)] = header.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
        break;
      }
    }
    // Refused before any work folder is touched, so the early return has no files to clean up.
    if (claves[static_cast<std::size_t>(g)] == 0) {
      result.Error = "No existe el documento " + grupo.Documento + ".";
      return result;
    }
  }

  // 1. Every ticked branch's empty package tables.
  std::vector<std::unique_ptr<TBranchWork>> works;
  const std::string history = Folder(HistoryFolder());
  const std::string data = Folder(s.DATABASEPATH + s.DATAPATH);
  for (const TPriceBranch& branch : options_.Sucursales) {
    auto w = std::make_unique<TBranchWork>();
    w->Sucursal = branch;
    w->Work = OficinaFolder(branch.Codigo, kProcesos);
    std::error_code error;
    fs::create_directories(w->Work, error);
    DeleteAllFiles(false, false, w->Work);
    for (std::size_t t = 0; t < 6; ++t) {
      const std::string file = kDocumentSetTables[t] + s.EXTDATOS;
      // The sixth table, the serials, takes its structure from the data folder; the other five
      // take theirs from the history folder.
      w->Tables.CopiarEstructura(true, file, t == 5 ? data : history, w->Work);
      w->T[t].SetSessionName("");
      w->T[t].SetDatabaseName(w->Work);
      w->T[t].SetTableName(file);
      w->T[t].Open();
    }
    w->Set = {&w->T[0], &w->T[1], &w->T[2], &w->T[3], &w->T[4], &w->T[5]};
    works.push_back(std::move(w));
  }
  // A branch's code doubles as its warehouse number; a warehouse without a ticked branch gives -1.
  const auto index_deposito = [&](int warehouse) {
    for (std::size_t i = 0; i < works.size(); ++i) {
      if (works[i]->Sucursal.Codigo == warehouse) return static_cast<int>(i);
    }
    return -1;
  };

  // 2. The (document, branch) pairs, kind by kind.
  std::vector<TNodoOperaciones> pairs;
  std::set<std::pair<int32_t, int>> listed;
  // Several lines of a document can name the same warehouse, so `listed` lets each (header key,
  // branch) pair in once: three lines of one document in warehouse 4 give one pair. A position of
  // -1 is dropped.
  const auto insert = [&](int kind, int position, int32_t key, const std::string& number, int warehouse) {
    if (position < 0 || !listed.insert({key, position}).second) return;
    pairs.push_back({kind, position, warehouse, number, key});
  };
  for (std::size_t i = 0; i < kExportKinds.size(); ++i) {
    const int kind = kExportKinds[i];
    if (OnStatus) OnStatus("Leyendo " + GetTipo(kind));
    if (!options_.Tipos[i]) continue;
    nuxtor::TNUXTORTable& lines = *local.Lineas(kind);
    const int g = GrupoDeExportacion(i);
    const std::string& number = options_.Grupos[static_cast<std::size_t>(g)].Documento;
    TTableStateGuard guard(lines);
    // A typed number replaces the date range. Its key cannot be 0 here, since the first loop
    // returned when it found none.
    if (!number.empty()) {
      const int32_t key = claves[static_cast<std::size_t>(g)];
      lines.SetIndexName("FDI_KEYINFO");
      lines.SetRange({Variant(key)}, {Variant(key)});
    } else {
      lines.SetIndexName("FDI_KEYLOADFECHA");
      lines.SetRange({Variant(int32_t{kind}), Variant::Date(options_.Desde)},
                     {Variant(int32_t{kind}), Variant::Date(options_.Hasta)});
    }
    const int32_t count = std::max<int32_t>(1, lines.RecordCount());
    int32_t read = 0;
    for (lines.First(); !lines.Eof(); lines.Next()) {
      if (OnProgress) OnProgress(std::min<int32_t>(100, ++read * 100 / count));
      // OkTransaccion
      if (!lines.FieldByName("FDI_VISIBLE")->AsBoolean() || lines.FieldByName("FDI_TIPOOPERACION")->AsInteger() != kind) {
        continue;
      }
      const std::string document = lines.FieldByName("FDI_DOCUMENTO")->AsString();
      // A key chosen through the picker must still agree with the number given beside it.
      if (!number.empty() && document != number) continue;
      if (SoloStatus4(kind) && lines.FieldByName("FDI_STATUS")->AsInteger() != 4) continue;
      const int32_t key = lines.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsInteger();
      const int source = lines.FieldByName("FDI_DEPOSITOSOURCE")->AsInteger();
      insert(kind, index_deposito(source), key, document, source);
      // A transfer concerns two warehouses, so the receiving branch is listed too. The source goes
      // in first, which matters below, where the first usable pair decides who gets the document.
      if (kind == 1) {
        const int target = lines.FieldByName("FDI_DEPOSITOTARGET")->AsInteger();
        insert(kind, index_deposito(target), key, document, target);
      }
    }
  }
  if (OnStatus) OnStatus("");

  // 3. GenerarTransaccionesXSucursal: a document goes to the first branch
  // listed for it; nothing of the head office is written yet.
  std::map<int32_t, int> sent;                 // header key → branch position
  std::map<int32_t, std::set<int>> wanted;     // every branch a document was listed for
  std::vector<int32_t> order;
  {
    TTableStateGuard guard(header);
    header.SetIndexName("");
    std::vector<std::string> blobs;
    for (const char* blob : kHeaderBlobs) {
      if (header.FindField(blob) != nullptr) blobs.push_back(blob);
    }
    for (const TNodoOperaciones& pair : pairs) {
      const int position = index_deposito(pair.SDeposito);
      if (position < 0) continue;
      // Counted before the `sent` test, so that a branch that does not get the document still
      // shows up for the warning. A transfer from 3 to 5 with both ticked is copied for 3 only,
      // yet `wanted` holds two positions.
      wanted[pair.AutoOperacion].insert(position);
      if (sent.count(pair.AutoOperacion) != 0) continue;
      if (!header.FindKey({Variant(pair.AutoOperacion)})) continue;
      // The marking step writes 1 here, so a document sent by an earlier run is not packed again.
      if (header.FieldByName("FTI_SUCURSALORIGEN")->AsInteger() != 0) continue;
      TBranchWork& w = *works[static_cast<std::size_t>(position)];
      CrearRegistrosDeExportacion(true, *w.Set.Header, blobs, header);
      // The copied lines must hang from the copied header, so its key is read from the package
      // table right after the copy, while that row is current. The manifest and `Claves` keep the
      // head office's key instead.
      const int32_t new_key = w.Set.Header->FieldByName("FTI_AUTOINCREMENT")->AsInteger();
      IncludeItems(&batch, *local.Lineas(pair.TipoOperacion), new_key, pair.AutoOperacion, local, w.Set);
      w.Manifest.Documentos.push_back(DocumentoDeCabecera(header, std::to_string(pair.AutoOperacion)));
      w.Claves.push_back(pair.AutoOperacion);
      sent[pair.AutoOperacion] = position;
      order.push_back(pair.AutoOperacion);
    }
    for (int32_t key : order) {
      if (wanted[key].size() < 2 || !header.FindKey({Variant(key)})) continue;
      result.Avisos.push_back("El documento " + GetTipo(header.FieldByName("FTI_TIPO")->AsInteger()) + " " +
                              header.FieldByName("FTI_DOCUMENTO")->AsString() + " se envió solo a " +
                              works[static_cast<std::size_t>(sent[key])]->Sucursal.Nombre + ".");
    }
  }
  // MakePackage is given the folder and the file list, not the tables, so the tables are closed
  // before it reads their files.
  for (auto& w : works) {
    for (nuxtor::TNUXTORTable& t : w->T) t.Close();
  }

  // 4. Pack each branch that has documents.
  for (auto& w : works) {
    // A branch without documents gets no package and takes no sequence number.
    if (w->Claves.empty()) continue;
    result.Intentado = true;
    TPricePackage package;
    package.Sucursal = w->Sucursal;
    try {
      package.Carpeta = OficinaFolder(w->Sucursal.Codigo, kEnvios);
      std::error_code error;
      fs::create_directories(package.Carpeta, error);
      const TPackageName name{TPackageKind::FileEnv110, FormateaFechaProceso(), w->Sucursal.Codigo};
      package.Archivo = name.File();
      // The name holds only kind, date and branch, so a second run with the same date would meet
      // the first package; that one is moved aside under a numbered suffix.
      CheckNameFile(package.Carpeta, name.Base());
      w->Manifest.Tipo = TPackageKind::FileEnv110;
      w->Manifest.Matriz = matriz;
      w->Manifest.Sucursal = w->Sucursal.Codigo;
      w->Manifest.Fecha = name.Fecha;
      const TEnvioASucursal envio = TomarEnvioASucursal(w->Sucursal.Codigo);
      w->Manifest.Secuencia = envio.Secuencia;
      const TPackResult packed = MakePackage(w->Work, w->Tables.ListaUpdate, package.Carpeta + package.Archivo,
                                             w->Manifest, TPackageSecret{envio.Clave, {}});
      if (!packed.Ok()) package.Mensaje = packed.Message;
    } catch (const std::exception& failure) {
      package.Mensaje = failure.what();
    }
    // Returned messages and exceptions both end up in `Mensaje`. The branch is passed over with
    // `Empacado` still false, so its documents stay unmarked for a later run while the other
    // branches carry on.
    if (!package.Ok()) {
      result.Avisos.push_back("No es posible elaborar la compresión de los archivos de " + w->Sucursal.Nombre + ".\n" +
                              package.Mensaje);
      continue;
    }
    w->Empacado = true;
    w->Archivo = package.Archivo;
    result.Paquetes.push_back(package);
  }
  // The packages are on disk but nothing is marked yet: if the process ends here, the next run
  // picks the same documents up again.
  if (AfterPack) AfterPack();

  // 5. Exactly the packed documents are marked, with the journal's rows.
  try {
    TDataTransaction transaction(sf.qzDataBaseI, {&header, &open.journal});
    TTableStateGuard guard(header);
    header.SetIndexName("");
    TExchangeJournal journal(open.journal);
    int marked = 0;
    try {
      for (auto& w : works) {
        if (!w->Empacado) continue;
        for (int32_t key : w->Claves) {
          if (!header.FindKey({Variant(key)})) continue;
          header.Edit();
          header.FieldByName("FTI_SUCURSALORIGEN")->SetAsInteger(1);
          header.Post();
          ++marked;
        }
        journal.RecordPackage(w->Manifest, w->Archivo, s.ActiveUser, kEstadoEnviado);
      }
      transaction.Commit();
    } catch (...) {
      // Open edits are cancelled before the exception goes on, so no half-changed row outlives the
      // uncommitted transaction.
      for (nuxtor::TNUXTORTable* t : {&header, &open.journal}) {
        if (Editing(*t)) t->Cancel();
      }
      throw;
    }
    // Reached only after Commit, so a failed marking reports 0 documents.
    result.Documentos = marked;
  } catch (const std::exception& failure) {
    // Unmarked documents go again next time: the new packages are removed.
    for (const TPricePackage& p : result.Paquetes) {
      // A file that cannot be removed is passed over; the list is emptied regardless, so the
      // caller is not handed a package whose documents are unmarked.
      std::error_code error;
      fs::remove(p.Carpeta + p.Archivo, error);
    }
    result.Paquetes.clear();
    result.Error = std::string("No se marcaron los documentos enviados; no se envió ningún paquete.\n") + failure.what();
  }
  for (auto& w : works) w->Tables.BorrarArchivosProceso(w->Work);
  return result;
}

std::string TDocumentExport::Resumen(const TDocumentExportResult& r) {
  std::string text;
  // The error is tested first because it can come with `Intentado` either way and with no
  // packages. The next two tests tell "nothing to send" from "tried, but no package came out"; the
  // warnings follow in each case.
  if (!r.Error.empty()) {
    text = r.Error;
  } else if (!r.Intentado) {
    text = "Proceso concluído con éxito, no existen operaciones para exportar.";
  } else if (r.Paquetes.empty()) {
    text = "No se envió ningún paquete.";
  } else {
    text = "Proceso concluído con éxito.";
  }
  for (const std::string& aviso : r.Avisos) text += "\n" + aviso;
  return text;
}
