/*
 * Copies tables, single rows and plain files between folders, with the file names collected in
 * ListaUpdate so that BorrarArchivosProceso can delete them later. CopiarEstructura and MoveTable
 * work on whole tables and clear older target files first. CrearRegistrosDeExportacion copies one
 * row and is the base of IncludeItems, which walks a document's lines and passes their parts and
 * serials to CopyLinkedRows. Row copies are left unposted until the new header key is written into
 * them.
 */
#include "exchange/package_tables.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/backup/backup_files.h"
#include "core/data/table_state_guard.h"
#include "core/document_kinds.h"
#include "engine/dataset/nuxtor_table.h"
#include "exchange/exchange_error.h"

namespace fs = std::filesystem;

namespace {

// The size test comes first because std::equal gets no end for b and would read past it. The cast
// keeps toupper defined for bytes above 127, which may be negative as char.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// Cuts at the last dot only, so "A.B.DAT" gives "A.B"; a name without a dot comes back whole.
std::string Base(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

void Prepare(nuxtor::TNUXTORTable& table, const std::string& folder, const std::string& file) {
  table.SetSessionName("");
  table.SetDatabaseName(folder);
  table.SetTableName(file);
}

// A table named without extension is the engine's name + ".dat".
std::string DataFile(const std::string& file) { return file.find('.') == std::string::npos ? file + ".DAT" : file; }

bool Exists(const std::string& folder, const std::string& file) {
  std::error_code error;
  return fs::is_directory(folder, error) && !SameNames(folder, DataFile(file)).empty();
}

// The table's files in `folder` (any case), for deletion.
void RemoveTableFiles(const std::string& folder, const std::string& file) {
  // The empty extension stands for the data file itself. "Clientes" gives "Clientes.DAT",
  // "Clientes.IDX" and "Clientes.BLB", and "Clientes.DAT" gives the same three.
  for (const char* extension : {"", ".IDX", ".BLB"}) {
    const std::string name = *extension == '\0' ? DataFile(file) : Base(file) + extension;
    std::error_code error;
    if (!fs::is_directory(folder, error)) return;
    for (const std::string& found : SameNames(folder, name)) fs::remove(folder + found, error);
  }
}

}  // namespace

// Compares without regard to case, so "sventas.dat" is not added after "SVentas.DAT"; the spelling
// listed first stays.
void TPackageTables::Listar(const std::string& name) {
  for (const std::string& listed : ListaUpdate) {
    if (SameText(listed, name)) return;
  }
  ListaUpdate.push_back(name);
}

void TPackageTables::CopiarEstructura(bool add_to_list, const std::string& table_file,
                                      const std::string& source_folder, const std::string& target_folder) {
  if (add_to_list) Listar(table_file);
  nuxtor::TNUXTORTable local;
  Prepare(local, source_folder, table_file);
  local.Open();
  local.InitFieldDefs();
  local.IndexDefs().Update();
  // Done only after the source has opened and its definitions are read, so a source that cannot be
  // opened leaves the older target copy in place.
  RemoveTableFiles(target_folder, table_file);
  try {
    nuxtor::TNUXTORTable copy;
    Prepare(copy, target_folder, table_file);
    for (int32_t i = 0; i < local.NUXTORFieldDefs().Count(); ++i) {
      copy.NUXTORFieldDefs().AddFieldDef()->Assign(*local.NUXTORFieldDefs().Items(i));
    }
    for (int32_t i = 0; i < local.IndexDefs().Count(); ++i) {
      copy.IndexDefs().AddIndexDef()->Assign(*local.IndexDefs().Items(i));
    }
    nuxtor::TNUXTORTableSettings settings;
    settings.IndexPageSize = 4096;
    settings.BlobBlockSize = 512;
    settings.LastAutoIncValue = -1;
    copy.CreateTable(settings);
  } catch (const std::exception&) {
    // The same empty table the long way.
    RemoveTableFiles(target_folder, table_file);
    // The copy object of the try block is already destroyed here, and whatever files it had
    // created have just been deleted. An exception from this second attempt is not caught and
    // reaches the caller.
    local.Close();
    local.CopyTable(target_folder, table_file);
    nuxtor::TNUXTORTable copy;
    Prepare(copy, target_folder, table_file);
    copy.EmptyTable();
  }
}

bool TPackageTables::MoveTable(const std::string& caption, const std::string& table_file,
                               const std::string& target_folder, const std::string& source_folder,
                               const std::function<bool(nuxtor::TNUXTORTable&)>& keep) {
  if (!Exists(source_folder, table_file)) return false;
  if (OnStatus) OnStatus("Copiando " + caption + "...");
  // Listed before the copy starts, so files left by a copy that fails halfway are still found by
  // BorrarArchivosProceso.
  Listar(table_file);
  RemoveTableFiles(target_folder, table_file);
  {
    // The inner block destroys the source table, and the progress callback that captures this
    // object, before the copy is opened for filtering.
    nuxtor::TNUXTORTable source;
    Prepare(source, source_folder, table_file);
    if (OnProgress) source.OnCopyProgress = [this](nuxtor::TDataSet&, int32_t percent) { OnProgress(percent); };
    source.CopyTable(target_folder, table_file);
  }
  if (keep) {
    nuxtor::TNUXTORTable copy;
    Prepare(copy, target_folder, table_file);
    copy.Open();
    copy.First();
    while (!copy.Eof()) {
      if (keep(copy)) {
        copy.Next();
      } else {
        // Delete leaves the cursor on the following row, so Next must not be called as well. With
        // rows A, B, C and B refused, the cursor is on C after the delete; a further Next would
        // skip C unexamined.
        copy.Delete();
      }
    }
    copy.Close();
  }
  if (OnStatus) OnStatus("");
  return true;
}

// Removes the exact names first, then any spelling SameNames finds. The error_code overloads keep
// a missing or locked file from stopping the rest of the list.
void TPackageTables::BorrarArchivosProceso(const std::string& folder) const {
  for (const std::string& name : ListaUpdate) {
    std::error_code error;
    fs::remove(folder + name, error);
    fs::remove(folder + Base(name) + ".IDX", error);
    fs::remove(folder + Base(name) + ".BLB", error);
    // The engine's own lower-case companions.
    if (fs::is_directory(folder, error)) {
      for (const char* extension : {".IDX", ".BLB"}) {
        for (const std::string& found : SameNames(folder, Base(name) + extension)) fs::remove(folder + found, error);
      }
      for (const std::string& found : SameNames(folder, name)) fs::remove(folder + found, error);
    }
  }
}

void CrearRegistrosDeExportacion(bool post, nuxtor::TNUXTORTable& target, const std::vector<std::string>& blobs,
                                 nuxtor::TNUXTORTable& source) {
  target.Append();
  for (int32_t i = 0; i < source.FieldCount(); ++i) {
    const nuxtor::TField* field = source.Fields()[i];
    // The continue statements inside this switch move the field loop on to the next field; only
    // the default case reaches the assignment below.
    switch (field->DataType()) {
      case nuxtor::ftAutoInc:
      case nuxtor::ftBlob:
      case nuxtor::ftMemo:
      case nuxtor::ftGraphic:
      case nuxtor::ftFmtMemo:
        continue;
      default:
        break;
    }
    // A column that exists only in the source is skipped, so the two tables need not have the same
    // structure.
    if (nuxtor::TField* to = target.FindField(field->FieldName())) to->SetAsVariant(field->AsVariant());
  }
  for (const std::string& blob : blobs) {
    if (!blob.empty()) MoveBlobField(source, target, kPackageBlobLimit, blob);
  }
  if (post) target.Post();
}

// Both tables must be on their rows and the target in insert or edit state. With
// kPackageBlobLimit, a blob of 40000 bytes arrives as its first 32767, while an empty one clears
// the target field instead of storing zero bytes.
void MoveBlobField(nuxtor::TNUXTORTable& source, nuxtor::TNUXTORTable& target, std::size_t limit,
                   const std::string& field) {
  std::vector<uint8_t> bytes = source.FieldByName(field)->AsBytes();
  if (bytes.size() > limit) bytes.resize(limit);
  nuxtor::TField* to = target.FieldByName(field);
  if (bytes.empty()) {
    to->Clear();
  } else {
    to->SetAsBytes(bytes);
  }
}

bool TieneOperaciones(const std::string& folder, const std::string& table_file) {
  // Tested first so that a missing table answers false and is never opened.
  if (!Exists(folder, table_file)) return false;
  nuxtor::TNUXTORTable table;
  Prepare(table, folder, table_file);
  table.Open();
  const bool rows = table.RecordCount() > 0;
  table.Close();
  return rows;
}

void DeleteAllFiles(bool recurse, bool remove_folder, const std::string& folder) {
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(folder, error))) return;
  // If the folder cannot be opened, the error_code constructor gives an end iterator and the loop
  // does nothing.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    std::error_code ignored;
    const fs::file_status status = entry.symlink_status(ignored);
    if (fs::is_directory(status)) {
      if (recurse) fs::remove_all(entry.path(), ignored);  // links inside are removed, not followed
    } else {
      fs::remove(entry.path(), ignored);  // a link itself, never its target
    }
  }
  // Removes an empty folder only. Without recurse, a remaining sub-folder makes this fail quietly
  // and the folder stays.
  if (remove_folder) fs::remove(folder, error);
}

// Writes everything to a temporary file, forces it to disk and only then renames it over the
// target. The process id in the temporary name keeps two processes copying to the same target from
// sharing one file.
void CopiarArchivo(const std::string& source, const std::string& target) {
  const std::string temporary = target + "." + std::to_string(::getpid()) + ".tmp";
  struct TFds {
    int in = -1, out = -1;
    const std::string& temporary;
    bool done = false;
    // Runs on every exit, including the exceptions thrown by fail: it closes what is still open
    // and deletes the temporary unless the rename has succeeded.
    ~TFds() {
      if (in >= 0) ::close(in);
      if (out >= 0) ::close(out);
      if (!done) ::unlink(temporary.c_str());
    }
  } fds{-1, -1, temporary};
  // Never returns normally, so the code after each call can rely on the tested step having
  // succeeded. Callers turn errno into text before the destructor's own calls can change it.
  const auto fail = [&](const std::string& what) {
    throw EExchangeError("No es posible copiar el archivo " + source + " en " + target + ": " + what + ".");
  };
  fds.in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fds.in < 0) fail(std::strerror(errno));
  fds.out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fds.out < 0) fail(std::strerror(errno));
  std::vector<char> block(50000);
  for (;;) {
    const ssize_t read = ::read(fds.in, block.data(), block.size());
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) fail(std::strerror(errno));
    if (read == 0) break;
    // write may take fewer bytes than asked. If 50000 were read and 30000 written, offset becomes
    // 30000 and the next pass writes the remaining 20000.
    for (ssize_t offset = 0; offset < read;) {
      const ssize_t written = ::write(fds.out, block.data() + offset, static_cast<std::size_t>(read - offset));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) fail(std::strerror(errno));
      offset += written;
    }
  }
  // Must come before the rename; otherwise a crash could leave the target name pointing at data
  // that never reached the disk.
  if (::fsync(fds.out) != 0) fail(std::strerror(errno));
  ::close(fds.out);
  // Keeps the destructor from closing this number a second time.
  fds.out = -1;
  if (::rename(temporary.c_str(), target.c_str()) != 0) fail(std::strerror(errno));
  fds.done = true;
  SyncDirectory(fs::path(target).parent_path().string());
}

// The sets are tested in this order and the first that contains the kind decides.
std::string LineTableOf(int tipo) {
  if (TransaccionesDeInvent.Contains(tipo)) return "SDetalleInv";
  if (TransaccionesdeCompras.Contains(tipo)) return "SDetalleCompra";
  if (TransaccionesDeVentas.Contains(tipo)) return "SDetalleVenta";
  return {};
}

namespace {

// Copies the rows of `source` whose key on `index` is `key` into `target`,
// each linked to the copied header by `link` = `new_key`.
void CopyLinkedRows(nuxtor::TNUXTORTable& source, const std::string& index, const nuxtor::TKeyValues& key,
                    nuxtor::TNUXTORTable& target, const char* link, int32_t new_key) {
  // Restores the index and range of the source when the function ends, by return or by exception.
  TTableStateGuard guard(source);
  source.SetIndexName(index);
  // The same key at both ends limits the walk to rows that match it exactly.
  source.SetRange(key, key);
  for (source.First(); !source.Eof(); source.Next()) {
    // Left unposted because the row still carries the link value of the source document, which is
    // replaced below before Post.
    CrearRegistrosDeExportacion(false, target, {}, source);
    try {
      target.FieldByName(link)->SetAsInteger(new_key);
      target.Post();
    } catch (...) {
      // Drops the half-filled row so the target is not left in insert state; rows posted earlier
      // stay.
      target.Cancel();
      throw;
    }
  }
}

}  // namespace

// Takes one line at a time: copy it, relink it, let the caller adjust it, post it, then copy its
// parts and serials. Nothing is rolled back here, so after an exception the lines already posted
// remain in the target. When source.Parts or source.Serials is set, the matching target table must
// be set too, since only the source pointers are tested.
void IncludeItems(const TItemTables& source, int32_t source_key, int32_t new_key, const TItemTables& target,
                  const std::function<void(nuxtor::TNUXTORTable&, nuxtor::TNUXTORTable&)>& before_post) {
  nuxtor::TNUXTORTable& lines = *source.Lines;
  TTableStateGuard line_guard(lines);
  lines.SetIndexName("FDI_KEYINFO");
  lines.SetRange({nuxtor::Variant(source_key)}, {nuxtor::Variant(source_key)});
  for (lines.First(); !lines.Eof(); lines.Next()) {
    // A hidden line is skipped together with its parts and serials.
    if (!lines.FieldByName("FDI_VISIBLE")->AsBoolean()) continue;
    CrearRegistrosDeExportacion(false, *target.Lines,
                                {"FDI_DETALLEPLANILLAIMPORTACION", "FDI_DETALLECOSTOSIMPORTACION", "FDI_MEMODETALLE"},
                                lines);
    try {
      target.Lines->FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(new_key);
      // Runs after the new key is set, so the caller sees the final link and may still change any
      // field.
      if (before_post) before_post(lines, *target.Lines);
      target.Lines->Post();
    } catch (...) {
      target.Lines->Cancel();
      throw;
    }
    const int32_t serial = lines.FieldByName("FDI_SERIALNUMBER")->AsInteger();
    // The parts of a composite line, keyed by the header and the line's serial key.
    if (lines.FieldByName("FDI_CLASIFICACION")->AsInteger() == 2 && source.Parts != nullptr) {
      // The key order differs between the two calls. For document 120 and line serial 7, parts are
      // searched by 120, 7 and serials by 7, 120.
      CopyLinkedRows(*source.Parts, "", {nuxtor::Variant(source_key), nuxtor::Variant(serial)}, *target.Parts,
                     "FDC_AUTOINCOPERACION", new_key);
    }
    // FindField guards the second flag because not every line table need have that column; either
    // flag being true is enough.
    const bool serials = lines.FieldByName("FDI_USASERIALES")->AsBoolean() ||
                         (lines.FindField("FDI_PARTESUSANSERIALES") != nullptr &&
                          lines.FieldByName("FDI_PARTESUSANSERIALES")->AsBoolean());
    if (serials && source.Serials != nullptr) {
      CopyLinkedRows(*source.Serials, "FS_KEYLOAD", {nuxtor::Variant(serial), nuxtor::Variant(source_key)},
                     *target.Serials, "FS_OPERACIONAUTOINCREMENT", new_key);
    }
  }
}
