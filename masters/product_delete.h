// TProductDelete: whether a product may be deleted, and the deletion of
// what depends on it, with no display. A product goes only while it has no
// stock, is in no document item of the current data or of a closed period,
// and no serial, composite, customer agreement or automatic charge still
// shows it; its batches, offers, hidden serials, stock rows, own parts,
// supplier links and associated codes go with it.
//
// Invariants:
//  1. Every shared table is put back as found (index, range, filter).
//  2. Nothing here starts a transaction or shows anything: the screen's
//     delete runs Recheck, DeleteFixPart and DeleteOtros(true) inside its
//     one transaction, so a failure leaves the product and every dependent
//     row.
//  3. A closed period is any folder of the history directory whose name
//     holds "PERIODO"; table files are found without regard to case; a
//     missing one holds no operations.
#pragma once

#include <cstdint>
#include <string>

namespace nuxtor {
class TNUXTORTable;
}
class TSistemaFiles;

// What the deletion needs of the product row.
struct TProductKind {
  std::string Code;
  int TipoCosto = 0;      // FI_MANEJOINVENTARIO: 1 by batches
  int Clasificacion = 0;  // FI_CLASIFICACION: 2 composite
};

class TProductDelete {
 public:
  // Every table open; they must outlive the object.
  struct TTables {
    nuxtor::TNUXTORTable* Fixed = nullptr;       // SFixed
    nuxtor::TNUXTORTable* Lots = nullptr;        // Sinvlote
    nuxtor::TNUXTORTable* Offers = nullptr;      // SInvOferta
    nuxtor::TNUXTORTable* Serials = nullptr;     // Sseriales
    nuxtor::TNUXTORTable* Stock = nullptr;       // SinvDep
    nuxtor::TNUXTORTable* Composites = nullptr;  // Scompuesto
    nuxtor::TNUXTORTable* Links = nullptr;       // Sprovinvent
    nuxtor::TNUXTORTable* Agreements = nullptr;  // Sconvenios
    nuxtor::TNUXTORTable* Charges = nullptr;     // Scargosfijos
    nuxtor::TNUXTORTable* Codes = nullptr;       // SCodeBar
  };
  // `files` opens the document-item tables (the work table DbViewFile).
  TProductDelete(TSistemaFiles& files, TTables tables) : files_(files), t_(tables) {}

  // The whole check: stock, operations (current data and closed periods),
  // dependent rows.
  bool OkAllowDelete(const TProductKind& product);
  // The checks on what can change while the screen waits: stock, the
  // current data's document items and the dependent rows. Run again
  // inside the delete's transaction (a sale posted meanwhile refuses).
  bool Recheck(const TProductKind& product);

  bool TieneStock(const std::string& code);
  bool TieneOperaciones(const std::string& code);
  // Only the current data's document items.
  bool TieneOperacionesActuales(const std::string& code);
  // With `remove` false: whether the dependent rows allow the deletion.
  // With true: deletes them all and answers true.
  bool DeleteOtros(const TProductKind& product, bool remove);
  // Deletes the SFixed row ("B", code) when there is one.
  void DeleteFixPart(const std::string& code);
  // Whether `folder` + `prefix` + `table` + EXTDATOS holds a visible item
  // of the product.
  bool TestDelete(const std::string& table, const std::string& prefix, const std::string& folder,
                  const std::string& code);

 private:
  TSistemaFiles& files_;
  TTables t_;
};
