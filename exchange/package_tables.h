// The tables of a package and its work folders: empty structure copies of
// the company's tables, row and blob copies into them, whole-table copies
// (MoveTable) with the rows the user chose, and the clean-up of the files a
// package was made of. Paths are file-system paths; folders end with "/".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nuxtor {
class TNUXTORTable;
}

// A blob or memo travels with at most this many bytes.
inline constexpr std::size_t kPackageBlobLimit = 32767;

class TPackageTables {
 public:
  // The package file list: names (without folder) of the package being
  // built or read, each once.
  std::vector<std::string> ListaUpdate;
  // The status label's text and the meter's percentage (may be empty).
  std::function<void(const std::string&)> OnStatus;
  std::function<void(int)> OnProgress;

  // Adds `name` to ListaUpdate unless it is there already.
  void Listar(const std::string& name);

  // An empty copy of the table `table_file` (name with extension) of
  // `source_folder` in `target_folder`, an older copy there deleted first;
  // when the copy cannot be created from the definitions, the whole table is
  // copied and emptied.
  void CopiarEstructura(bool add_to_list, const std::string& table_file, const std::string& source_folder,
                        const std::string& target_folder);

  // Copies the table `table_file` with its index and blob files from
  // `source_folder` into `target_folder` ("Copiando " + caption + "..." on
  // the status); with `keep`, the copy keeps only the rows it accepts.
  // False, nothing copied, when the source table does not exist.
  bool MoveTable(const std::string& caption, const std::string& table_file, const std::string& target_folder,
                 const std::string& source_folder, const std::function<bool(nuxtor::TNUXTORTable&)>& keep = {});

  // Deletes folder + each listed name and its ".IDX" and ".BLB"; missing
  // files are ignored.
  void BorrarArchivosProceso(const std::string& folder) const;
};

// Inserts into `target` a row copied from the current row of `source`:
// every field but auto-increment, blob, memo and graphic ones, by name when
// the target has it; then each named blob field through MoveBlobField. With
// `post` the row is posted, else left in insert state for the caller.
void CrearRegistrosDeExportacion(bool post, nuxtor::TNUXTORTable& target, const std::vector<std::string>& blobs,
                                 nuxtor::TNUXTORTable& source);
// Copies the blob `field` of the current rows, cut to `limit` bytes.
void MoveBlobField(nuxtor::TNUXTORTable& source, nuxtor::TNUXTORTable& target, std::size_t limit,
                   const std::string& field);

// Whether folder + table_file exists and holds a record.
bool TieneOperaciones(const std::string& folder, const std::string& table_file);

// Empties `folder` (with `recurse` its sub-folders too, removed); never
// follows a link; errors on one entry are skipped. With `remove_folder` the
// folder itself goes too.
void DeleteAllFiles(bool recurse, bool remove_folder, const std::string& folder);

// Copies one file through a temporary name beside the target, flushed and
// renamed: the target is the old file or the whole new one. Raises
// EExchangeError.
void CopiarArchivo(const std::string& source, const std::string& target);

// The line table of a document kind: "SDetalleInv", "SDetalleCompra",
// "SDetalleVenta", or empty for a kind without lines.
std::string LineTableOf(int tipo);

// The tables one document's lines are copied between.
struct TItemTables {
  nuxtor::TNUXTORTable* Lines = nullptr;    // the kind's line table
  nuxtor::TNUXTORTable* Parts = nullptr;    // SDetallePartes
  nuxtor::TNUXTORTable* Serials = nullptr;  // Sseriales
};

// Copies the visible lines of the document `source_key` from `source` into
// `target`, each linked to `new_key`; the parts of a composite line and the
// serials of a line that uses them follow it, linked the same way.
// `before_post` (may be empty) sees each copied line before it is posted.
// The source tables' index and range are put back.
void IncludeItems(const TItemTables& source, int32_t source_key, int32_t new_key, const TItemTables& target,
                  const std::function<void(nuxtor::TNUXTORTable& source, nuxtor::TNUXTORTable& copy)>& before_post = {});
