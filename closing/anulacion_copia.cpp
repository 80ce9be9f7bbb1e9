/*
 * Writes, reveals, deletes and settles copies of documents in the annulment database. The
 * constructor connects it and opens four tables that stay open for the object's life; Respaldar
 * fills them from the live tables, linking lines, parts and serials to the new header's key. That
 * returned key is what HacerVisible and Eliminar take, and Regularizar calls one or the other for
 * each header still invisible. All of them move the cursor of the shared header table, so its
 * position does not survive a call.
 */
#include "closing/anulacion_copia.h"
#include "closing/anulacion_tablas.h"
#include "closing/field_copy.h"

#include <vector>

#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/table_paths.h"
#include "core/settings.h"
#include "documents/posting/posting_support.h"
#include "engine/dataset/nuxtor_database.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

// The BLOB or memo of that name, whole, where both tables have it.
void CopyBlob(const TNUXTORTable& source, TNUXTORTable& target, const char* name) {
  const nuxtor::TField* from = source.FindField(name);
  nuxtor::TField* to = target.FindField(name);
  if (from != nullptr && to != nullptr) CopyBlobValue(*from, *to);
}

}  // namespace

TAnulacionCopia::TAnulacionCopia(TKelvoDataModules& modules) : modules_(modules) {
  TSistemaFiles& files = modules_.SistemaFiles;
  nuxtor::TNUXTORDatabase& db = files.qzDataBaseIV;
  const TKelvoSettings& s = Settings();
  // A database that is already connected keeps its session and directory, so a second object does
  // not change them under tables in use.
  if (!s.DB_TIPOSERVIDOR && !db.Connected()) {
    db.SetSessionName(files.qzSessionComponent.SessionName());
    db.SetDirectory(NativeDirectory(s.DATABASEPATH + s.DATAPATH + s.ANULARPATH) + "/");
    db.SetKeepConnection(true);
    db.SetConnected(true);
  }
  Open(header_, "SOperacionInv");
  Open(items_, "SDetalleInv");
  Open(parts_, "SDetallePartes");
  Open(serials_, "Sseriales");
}

TAnulacionCopia::~TAnulacionCopia() {
  for (TNUXTORTable* table : {&serials_, &parts_, &items_, &header_}) {
    // Each close has its own try: an exception leaving a destructor would end the program, and one
    // table failing to close must not keep the others open.
    try {
      if (table->Active()) table->Close();
    } catch (...) {
    }
  }
}

nuxtor::TNUXTORDatabase& TAnulacionCopia::Database() { return modules_.SistemaFiles.qzDataBaseIV; }

void TAnulacionCopia::Open(TNUXTORTable& table, const std::string& name) {
  nuxtor::TNUXTORDatabase& db = Database();
  table.SetSessionName(db.SessionName());
  table.SetDatabaseName(db.DatabaseName());
  // Table names carry the EXTDATOS suffix only when DB_TIPOSERVIDOR is set.
  table.SetTableName(name + (Settings().DB_TIPOSERVIDOR ? Settings().EXTDATOS : std::string()));
  table.Open();
}

void TAnulacionCopia::CopyFields(const TNUXTORTable& source, TNUXTORTable& target, bool blobs) {
  TFieldCopy(source, target, blobs).Copy();
}

int32_t TAnulacionCopia::Respaldar(const TNUXTORTable& header, TNUXTORTable& items, TNUXTORTable& serials,
                                   TNUXTORTable& parts, const std::string& reason, const std::string& fecha_sistema) {
  const int32_t live_key = header.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  TDataTransaction transaction(Database(), {&header_, &items_, &parts_, &serials_});
  header_.Append();
  // The bulk copy skips BLOBs, as the import sheet is taken only when its flag is set and the
  // others are copied by name below.
  CopyFields(header, header_, false);
  header_.FieldByName("FTI_PERSONACONTACTO")
      ->SetAsString(posting::Left(header.FieldByName("FTI_PERSONACONTACTO")->AsString() + " " + fecha_sistema,
                                  static_cast<std::size_t>(header_.FieldByName("FTI_PERSONACONTACTO")->Size())));
  if (header.FieldByName("FTI_EXISTEPLANILLAIMPORTACION")->AsBoolean())
    CopyBlob(header, header_, "FTI_PLANILLAIMPORTACION");
  for (const char* blob : {"FTI_FORMADEPAGO", "FTI_DETALLE", "FTI_DIRECCIONDESPACHO", "FTI_CREDICARD"})
    CopyBlob(header, header_, blob);
  header_.FieldByName("FTI_DETALLECOMENTARIO")->SetAsString(reason);
  header_.FieldByName("FTI_VISIBLE")->SetAsBoolean(false);  // until the reversal commits
  header_.Post();
  // Read after Post, from the row just written; this key, not the live one, ties lines, parts and
  // serials to the copy.
  const int32_t copy_key = header_.FieldByName("FTI_AUTOINCREMENT")->AsInteger();

  // InsertarItems: the visible lines and their serials.
  {
    posting::TIndexRestore restore(items);
    items.SetIndexName("FDI_KEYDELETE");
    items.SetRange({Variant(live_key)}, {Variant(live_key)});
    // Declared after the index restore, so it is destroyed first: the range ends before the index
    // changes back.
    TRangeScope range{items};
    for (items.First(); !items.Eof(); items.Next()) {
      if (!items.FieldByName("FDI_VISIBLE")->AsBoolean()) continue;
      items_.Append();
      CopyFields(items, items_, false);
      CopyBlob(items, items_, "FDI_MEMODETALLE");
      if (items.FieldByName("FDI_EXISTEDETALLEDECOSTOS")->AsBoolean())
        CopyBlob(items, items_, "FDI_DETALLECOSTOSIMPORTACION");
      if (items.FieldByName("FDI_EXISTEDETALLEIMPORTACION")->AsBoolean())
        CopyBlob(items, items_, "FDI_DETALLEPLANILLAIMPORTACION");
      // Overwrites the link to the live header that CopyFields may have brought along; otherwise
      // the line would not belong to the copy.
      items_.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(copy_key);
      items_.Post();
      if (items.FieldByName("FDI_USASERIALES")->AsBoolean() || items.FieldByName("FDI_PARTESUSANSERIALES")->AsBoolean())
        CopySerials(serials, items.FieldByName("FDI_SERIALNUMBER")->AsInteger(), live_key, copy_key);
    }
  }
  // AddPartes.
  {
    posting::TIndexRestore restore(parts);
    parts.SetIndexName("");
    parts.SetRange({Variant(live_key)}, {Variant(live_key)});
    TRangeScope range{parts};
    for (parts.First(); !parts.Eof(); parts.Next()) {
      parts_.Append();
      CopyFields(parts, parts_, true);
      parts_.FieldByName("FDC_AUTOINCOPERACION")->SetAsInteger(copy_key);
      parts_.Post();
    }
  }
  transaction.Commit();
  return copy_key;
}

// Copies the serials of one line inside Respaldar's transaction. The range matches line number and
// live document key together, and each copied row then gets the copy's key in place of the live
// one.
void TAnulacionCopia::CopySerials(TNUXTORTable& serials, int32_t line_serial, int32_t live_key, int32_t copy_key) {
  posting::TIndexRestore restore(serials);
  serials.Refresh();
  serials.SetIndexName("FS_KEYLOAD");
  serials.SetRange({Variant(line_serial), Variant(live_key)}, {Variant(line_serial), Variant(live_key)});
  TRangeScope range{serials};
  for (serials.First(); !serials.Eof(); serials.Next()) {
    serials_.Append();
    CopyFields(serials, serials_, true);
    serials_.FieldByName("FS_OPERACIONAUTOINCREMENT")->SetAsInteger(copy_key);
    serials_.Post();
  }
}

void TAnulacionCopia::HacerVisible(int32_t key) {
  TDataTransaction transaction(Database(), {&header_});
  header_.SetIndexName("");
  header_.Refresh();
  // A key not found returns before any write and without a commit.
  if (!header_.FindKey({Variant(key)})) return;
  posting::WriteRow(header_, true, [&] { header_.FieldByName("FTI_VISIBLE")->SetAsBoolean(true); });
  transaction.Commit();
}

void TAnulacionCopia::Eliminar(int32_t key) {
  TDataTransaction transaction(Database(), {&header_, &items_, &parts_, &serials_});
  header_.SetIndexName("");
  header_.Refresh();
  // Lines, parts and serials are deleted only when the header is found, all in one transaction
  // with it.
  if (!header_.FindKey({Variant(key)})) return;
  header_.Delete();
  // `index` leads with the copy key; without one the table is walked.
  auto delete_rows = [key](TNUXTORTable& table, const char* index, const char* field, bool ranged) {
    posting::TIndexRestore restore(table);
    table.Refresh();
    table.SetIndexName(index);
    if (ranged) {
      table.SetRange({Variant(key)}, {Variant(key)});
      TRangeScope range{table};
      // Each delete shrinks the range, so going back to its first row until none is left empties
      // it without skipping any.
      for (table.First(); !table.Eof(); table.First()) table.Delete();
      return;
    }
    table.First();
    while (!table.Eof()) {
      if (table.FieldByName(field)->AsInteger() == key) {
        // No Next after a delete: the following row has moved into the current place, and stepping
        // on would skip it.
        table.Delete();
      } else {
        table.Next();
      }
    }
  };
  delete_rows(items_, "FDI_KEYDELETE", "", true);
  delete_rows(parts_, "", "", true);
  delete_rows(serials_, "", "FS_OPERACIONAUTOINCREMENT", false);
  transaction.Commit();
}

int TAnulacionCopia::Regularizar(const std::function<bool(const TNUXTORTable& copy)>& annulled) {
  // The keys are collected first, because HacerVisible and Eliminar reposition header_ and change
  // its rows, which would upset a walk in progress. The callback is asked during the walk, while
  // the copy's row is current.
  std::vector<std::pair<int32_t, bool>> pending;
  header_.SetIndexName("");
  header_.Refresh();
  for (header_.First(); !header_.Eof(); header_.Next()) {
    if (header_.FieldByName("FTI_VISIBLE")->AsBoolean()) continue;
    pending.emplace_back(header_.FieldByName("FTI_AUTOINCREMENT")->AsInteger(), annulled(header_));
  }
  for (const auto& [key, visible] : pending) {
    if (visible) {
      HacerVisible(key);
    } else {
      Eliminar(key);
    }
  }
  return static_cast<int>(pending.size());
}
