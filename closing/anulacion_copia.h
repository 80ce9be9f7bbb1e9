// TAnulacionCopia: the copy of a document as it was before its annulment,
// kept in the four tables of the annulment folder (header, item lines of
// either side, composite parts, serial numbers). Only the annulled-documents
// viewer reads them.
//
// The annulment folder is a database of its own, so the copy cannot join the
// transaction of the reversal. It is therefore written first, in its own
// transaction, with the header invisible (FTI_VISIBLE false); once the
// reversal has committed it is made visible, and when the reversal fails it
// is deleted. A copy a kill left invisible is settled when the window opens
// again (Regularizar): visible when its live document was annulled after
// all, deleted otherwise.
//
// Invariants:
//  1. Plain fields are copied by name in their stored form; auto-increment
//     fields are the annulment table's own; BLOB and memo values whole.
//  2. Only visible item lines are copied, with their serial numbers (also
//     when only their parts use serials) and the document's part rows.
//  3. Each operation writes in one transaction on the annulment database:
//     a copy is there whole or not at all.
//  4. The viewer shows only visible copies.
//
// No Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/dataset/nuxtor_table.h"

class TKelvoDataModules;
namespace nuxtor {
class TNUXTORDatabase;
}

// The contact of an annulled live header.
inline constexpr const char* kContactoAnulado = "****ANULADO****";

class TAnulacionCopia {
 public:
  // Connects the annulment database (on a desktop company, to the folder
  // DATABASEPATH + DATAPATH + ANULARPATH) and opens the four tables through
  // it. `modules` must outlive the object.
  explicit TAnulacionCopia(TKelvoDataModules& modules);
  ~TAnulacionCopia();
  TAnulacionCopia(const TAnulacionCopia&) = delete;
  TAnulacionCopia& operator=(const TAnulacionCopia&) = delete;

  // RespaldarAnulacion: copies the current row of `header` with the visible
  // lines of `items` (the side's item table), their serials from `serials`
  // and the parts from `parts`, invisible. `reason` goes to
  // FTI_DETALLECOMENTARIO, `fecha_sistema` ("dd/mm/yyyy") after the contact.
  // Returns the copy header's key.
  int32_t Respaldar(const nuxtor::TNUXTORTable& header, nuxtor::TNUXTORTable& items, nuxtor::TNUXTORTable& serials,
                    nuxtor::TNUXTORTable& parts, const std::string& reason, const std::string& fecha_sistema);
  // The copy `key` becomes visible.
  void HacerVisible(int32_t key);
  // Deletes the copy `key` with its lines, parts and serials.
  void Eliminar(int32_t key);
  // Settles every invisible copy: `annulled` says, for a copy header (the
  // current row of the table it gets), whether its live document was
  // annulled. Returns the copies settled.
  int Regularizar(const std::function<bool(const nuxtor::TNUXTORTable& copy)>& annulled);

  // The four tables (the viewer and the tests read them).
  nuxtor::TNUXTORTable& Encabezados() { return header_; }
  nuxtor::TNUXTORTable& Detalle() { return items_; }
  nuxtor::TNUXTORTable& Partes() { return parts_; }
  nuxtor::TNUXTORTable& Seriales() { return serials_; }
  nuxtor::TNUXTORDatabase& Database();

  // Copies every field of `target` from the field of the same name of
  // `source`, except auto-increment fields; BLOB and memo fields only with
  // `blobs`. Target fields without a source field are left alone.
  static void CopyFields(const nuxtor::TNUXTORTable& source, nuxtor::TNUXTORTable& target, bool blobs);

 private:
  void Open(nuxtor::TNUXTORTable& table, const std::string& name);
  void CopySerials(nuxtor::TNUXTORTable& serials, int32_t line_serial, int32_t live_key, int32_t copy_key);

  TKelvoDataModules& modules_;
  nuxtor::TNUXTORTable header_, items_, parts_, serials_;
};
