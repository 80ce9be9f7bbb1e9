// The two rebuilds file maintenance runs after its repairs.
//
// Running-totals check (RebuildFixed): SFixed + PREFIJOINV gets one row for
// every master record of twelve master tables. A missing row is inserted
// with the balances (customers, suppliers) or the stock and a fresh cost
// record (products) computed from the detail tables; an existing product
// row gets its stock, detailed stock, ordered, reserved and on-order
// quantities corrected to the sums of its warehouse rows, nothing else.
// Existing rows of every other kind are left as they are.
//
// Unique-code rebuild (ReconstruirCodigoUnico): SCodeBar gets every
// product's code and trimmed reference; a code already present (duplicate
// key) is skipped, any other error ends the rebuild and is passed on.
//
// Sums are fixed point with four decimals (Currency), so comparing them
// with the stored quantities is exact. An engine error while reading or
// posting ends the run with the tables closed; rows already posted stay.
#pragma once

#include <string>

#include "core/cost_record.h"
#include "core/maintenance/maintenance_view.h"
#include "core/money.h"
#include "engine/dataset/nuxtor_table.h"

class TSistemaFiles;
class TInventarioFiles;

// The balances of one customer's or supplier's rows of an open ledger
// (Scuentasxcobrar with prefix "FCC", Scuentasxpagar with "FCP"), by its
// code-led index: transaction types 1 to 3 (balance) and 6 (advances), in
// the local and in the foreign currency. The ledger's range is cancelled
// afterwards.
struct TLedgerBalances {
  Currency Saldo, SaldoMonedaExt, Adelanto, AdelantoExt;
};
TLedgerBalances SumLedgerBalances(nuxtor::TNUXTORTable& ledger, const std::string& prefix, const std::string& code);

// The kind of master record a running-totals row stands for.
enum class TFixedKind { Other = 0, Cliente = 1, Proveedor = 2, Producto = 3 };

class TRunningTotals {
 public:
  // All three must outlive the object.
  TRunningTotals(TSistemaFiles& sistema, TInventarioFiles& inventario, TMaintenanceView& view);
  TRunningTotals(const TRunningTotals&) = delete;
  TRunningTotals& operator=(const TRunningTotals&) = delete;

  void RebuildFixed();
  void ReconstruirCodigoUnico();

  // One master table against SFixed (`category_field` only for products).
  void BuildFixed(const std::string& type, const std::string& master, const std::string& code_field,
                  const std::string& category_field, TFixedKind kind);
  // Balances of transaction types 1 to 3 (E_Existencia, E_Detallado) and
  // 6 (E_Pedido, E_Apartado) of one customer's or supplier's ledger.
  void RebuildClientes(const std::string& code);
  void RebuildProveedores(const std::string& code);
  // Stock sums of the product's type-4 rows of SinvDep.
  void RebuildProductos(const std::string& code);
  // A fresh cost record for a new product of `category` (margins from the
  // category, 0 when it is not found), ready to store.
  RegCostos BuildCostos(const std::string& category);

  // The accumulators; what they hold depends on the kind (see the .cpp).
  Currency E_Existencia, E_Detallado, E_Pedido, E_Apartado, E_OrdenCompra;
  // Existing product rows corrected since the object was made.
  int Repaired = 0;

  nuxtor::TNUXTORTable DbTemp;  // the master table scanned
  nuxtor::TNUXTORTable DbFixed;  // SFixed + PREFIJOINV
  nuxtor::TNUXTORTable DbAux;   // the detail table summed
  nuxtor::TNUXTORTable DbDpto;  // categories

 private:
  void SumLedger(const std::string& table, const std::string& prefix, const std::string& code);
  void ClearAccumulators();
  void InsertandoCodigoUnico(const std::string& code, const std::string& product);

  TSistemaFiles& sistema_;
  TInventarioFiles& inventario_;
  TMaintenanceView& view_;
};
