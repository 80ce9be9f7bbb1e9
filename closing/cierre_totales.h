// The initial inventory of a new period, computed from the running totals:
// each product's value over its stock rows, the department and warehouse
// sums, and the rotation of every row's statistics. Used by the period
// closing's row 0 (open delivery notes adjust the stock, the stock rows get
// their initial values) and by the statistics closing (neither).
//
// Open delivery notes (customer kind 13 in SDetalleVenta, supplier kind 8
// in SDetalleCompra, status 4, visible) are summed once into a map by the
// stock row they name (product, FDI_DEPOSITOSOURCE, lot), so each note line
// adjusts the stock of its own warehouse and lot only.
//
// Values are fixed point to four places: cost × E + cost × D, with D the
// loose units over the units per package (0 when there is no package).
// The statistics stay doubles (TStatisticsRecord).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "core/date_time.h"
#include "core/money.h"

class TSistemaFiles;
namespace nuxtor {
class TNUXTORTable;
}

// A stock row: product, warehouse, lot, lot key.
using TStockRowKey = std::tuple<std::string, int32_t, std::string, int32_t>;

struct TCierreTotalesOptions {
  bool AjustarNotasEntrega = true;  // open delivery notes adjust the stock
  bool EscribirDepositos = true;    // the stock rows get their initial values
  bool CheckEstadisticas = true;    // rotate the statistics
  // Purge of products without movement: more than EditDias days between
  // their last movement (FX_ULTIMOCORTE) and the new period's start.
  bool CheckDias = false;
  int32_t EditDias = 90;
  TDateTime NuevoInicio = 0;
};

class TCierreTotales {
 public:
  explicit TCierreTotales(TSistemaFiles& sistema);
  ~TCierreTotales();

  // The stock changes the open delivery notes make, by stock row.
  static std::map<TStockRowKey, Currency> NotasAbiertas(nuxtor::TNUXTORTable& ventas, nuxtor::TNUXTORTable& compras);

  // The value of product `code` over its visible stock rows (`stock`
  // positioned by its primary key, `lotes` the lot table); `units` gets
  // E + D summed. Adds each row's value to Depositos and, with
  // EscribirDepositos, writes the row's initial values.
  Currency GetTotalDepositos(nuxtor::TNUXTORTable& stock, nuxtor::TNUXTORTable* lotes, bool lot_managed,
                             const std::string& code, Currency& units, Currency capacidad, Currency cost);

  // Every running-totals row: products valued (FX_COSTOINICIALINV,
  // FX_EXISTENCIAINICIAL, their department's sum), statistics rotated and
  // the product's value put in value 0 of row 16 of year 0; then the
  // department ("1") and warehouse ("3") rows get their sums there.
  void ProcessFixed();
  // ProcessFixed in pieces, for a caller that commits in batches: Begin
  // opens the tables (and reads the open notes), FixedRow does one row
  // (`fixed` on it; true when the row was purged, the cursor then on the
  // next row, else the row is posted and the cursor stays), End puts the
  // department and warehouse sums in their rows.
  void BeginFixed();
  bool FixedRow(nuxtor::TNUXTORTable& fixed);
  void EndFixed();

  // The purge of one product (the running-totals row `fixed` is on): in
  // order, each only after the previous succeeded — no stock, no item rows,
  // no visible serials; then the product, its supplier rows, agreements
  // and offers (hidden), automatic charges and composite rows (hidden),
  // stock and lot rows and its codes without lot. True when the product
  // was deleted (its running-totals row is then to be deleted).
  bool DeleteRecordInvenario(nuxtor::TNUXTORTable& fixed);

  // Row 1: visible agreements whose end (above 0) is before `start` are
  // hidden; with `producto`, every visible agreement of that product.
  // Returns how many.
  int ProcessConvenios(TDateTime start, const std::string& producto = {});
  // Row 8: visible offers of price kind 0 whose end (above 0) is before
  // `start` are hidden, and their product's associated codes of the
  // offer's kind deleted; offers of another price kind never expire here.
  // With `producto`, every visible offer of that product.
  int ProcessOfertas(TDateTime start, const std::string& producto = {});

  // Row 6: a visible lot without stock in any warehouse gets its stock rows
  // hidden; when no open document (sales kinds 14, 9, 10, 13, purchase
  // kinds 5, 8, 23, status 4, visible) names it, its codes and the lot row
  // are deleted. Returns the lots deleted.
  int ProcessLotes();

  TCierreTotalesOptions Options;
  std::map<std::string, Currency> Departamentos;
  std::map<std::string, Currency> Depositos;  // by warehouse code as text

 private:
  void UpdateInventarioInicial(const char* tipo, const std::map<std::string, Currency>& sums);
  bool EditedFixedRow(nuxtor::TNUXTORTable& fixed);
  struct TOpen;
  std::unique_ptr<TOpen> tables_;

  // The tables ProcessFixed holds open, so the purge reuses them (a table is
  // opened once: the period closing opens every table exclusively).
  nuxtor::TNUXTORTable& Use(const std::string& name, nuxtor::TNUXTORTable& own);

  TSistemaFiles& sistema_;
  std::map<TStockRowKey, Currency> notas_;
  std::map<std::string, nuxtor::TNUXTORTable*> open_;
};
