// TPurchaseVoid: annulling an open purchase document (status 4: a purchase
// order or a supplier delivery note waiting to be received or invoiced)
// without a display. The header and its lines get status 5; what the open
// document held is undone: an order's on-order quantities, a delivery
// note's stock and the serials it brought in.
//
// Invariants:
//  1. Everything is written in one TDataTransaction on the data database:
//     the annulment lands whole or not at all.
//  2. The header is locked and read again inside the transaction; unless it
//     is still visible with status 4, nothing changes (TAnulacion::Cambiada).
//     A header already gone changes nothing (TAnulacion::NoEncontrada).
//  3. The lines come first, each reversed and marked annulled; the header's
//     status changes last.
//  4. On-order quantities and every total of SFixed never go below 0; the
//     warehouse stock FT_EXISTENCIA may (the units were counted in).
//  5. Rows of SFixed or SinvDep that are missing are skipped; the line is
//     still annulled.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/money.h"
#include "documents/framework/sales_void.h"

class TKelvoDataModules;
namespace nuxtor {
class TNUXTORTable;
}

// The progress of the lines: started with their number, advanced.
struct TPurchaseVoidProgress {
  std::function<void(int maximum)> Start;
  std::function<void(int position)> Step;
};

class TPurchaseVoid {
 public:
  // Opens the annulment's own cursors on the company's tables (of the
  // period browsed). `modules` must outlive the object.
  explicit TPurchaseVoid(TKelvoDataModules& modules, TPurchaseVoidProgress progress = {});
  ~TPurchaseVoid();
  TPurchaseVoid(const TPurchaseVoid&) = delete;
  TPurchaseVoid& operator=(const TPurchaseVoid&) = delete;

  // AnularTransaccion: annuls the header whose key is `row` (invariants
  // 1-3). A write failure rolls everything back and passes on.
  TAnulacion AnularTransaccion(int32_t row);

  // Every table an annulment writes.
  std::vector<nuxtor::TNUXTORTable*> WrittenTables();

 private:
  struct TTables;

  void AnularLinea();
  // Q of the line: its pending quantity, in regular units when `convert`
  // and the line is in detailed units (0 for a capacity of 0).
  Currency Cantidad(bool convert);
  void UpdateProducto(const std::string& fixed_field, const std::string& stock_field, bool convert);
  void DecreaseDepositos(const std::string& field, Currency q);
  // The line's serials leave stock: hidden in the line's set, their stock
  // rows (kind 2) deleted, the rows they came from (kind 9) shown again as
  // kind 15.
  void DeleteSerialesAsociados();
  void AnularSerialesDisponibles(const std::vector<std::pair<std::string, std::string>>& serials);

  TKelvoDataModules& modules_;
  TPurchaseVoidProgress progress_;
  std::unique_ptr<TTables> tables_;
};
