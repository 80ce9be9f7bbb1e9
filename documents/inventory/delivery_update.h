// TDeliveryUpdate: the delivery of invoiced goods without a display. The
// lines of one invoice say how much of each goes out now (CantOrigen); the
// invoice's item rows (SDetalleVenta) keep what is still pending.
//
// Invariants:
//  1. Lines whose quantity to dispatch is not above 0 are dropped first
//     (their pending quantity stays); the others take it as their quantity.
//  2. Everything is written in one TDataTransaction: all rows or none.
//  3. Each row is found by its own key (FDI_AUTOINCREMENT) and must be of
//     the line's product; it is locked and read again before it is lowered.
//     When another station left less pending than the line dispatches,
//     nothing is written and the refusal names the product and what is left.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/document_records.h"

class TKelvoDataModules;
namespace nuxtor {
class TNUXTORTable;
}

struct TDeliveryResult {
  bool Ok = false;
  std::string Error;  // the refusal shown when not Ok
};

class TDeliveryUpdate {
 public:
  // Opens its own cursor on the sales item table of the period browsed.
  explicit TDeliveryUpdate(TKelvoDataModules& modules);
  ~TDeliveryUpdate();
  TDeliveryUpdate(const TDeliveryUpdate&) = delete;
  TDeliveryUpdate& operator=(const TDeliveryUpdate&) = delete;

  // NoTieneCantidades (invariant 1): false when no line is left.
  static bool NoTieneCantidades(TDocumentEntries& entries);
  // "La cantidad pendiente de <code> es <n>; el documento no fue actualizado."
  static std::string PendienteText(const std::string& code, Currency pending);

  // Lowers the pending quantities of `entries` (invariants 2, 3). A write
  // failure rolls everything back and passes on.
  TDeliveryResult Entregar(const TDocumentEntries& entries);

  nuxtor::TNUXTORTable& Items();

 private:
  struct TTables;
  TKelvoDataModules& modules_;
  std::unique_ptr<TTables> tables_;
};
