// TProductColumns: the product browser's configured columns without a
// window: up to six prices, their margins, the stock and three costs, as the
// settings string ActiveInfoString (21 positions, counted from 1) asks, in
// the currency of the document that opened the browser.
//
// Invariants:
//  1. The cost record is read once per product: every cost-reading column of
//     a row reuses the cached record, the next row reloads it only when its
//     code differs (CostReads counts the reads).
//  2. The shared tables it reads (SFixed, Sinvlote, SinvDep) are left on the
//     index they had, without a range, on every path.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/cost_record.h"
#include "core/money.h"
#include "core/browser/browser_hooks.h"

class TKelvoDataModules;
namespace nuxtor {
class TDataSet;
}

// The document context the browser's columns follow (set by the document
// window before each use; empty otherwise).
struct TProductColumnContext {
  bool MonedaImportada = false;  // the document is in a foreign transaction currency
  Currency FactorOrigen;         // its exchange factor
  std::string MonedaOrigen;      // that currency's code as text
  std::string DepositoActivoInfo;  // the document's warehouse; empty: every warehouse
};

class TProductColumns {
 public:
  explicit TProductColumns(TKelvoDataModules& modules);

  // Loads ActiveInfoString once per run (the user's file, else the general
  // one); "$" means none. A blank string stays blank: no extra column.
  static void LoadSettings();

  // The number of extra columns: positions above '0', leaving out 13, 15,
  // 16, 17 and 21.
  int GetExtraFieldInventario() const;
  // Their headers and widths in position order (CreateCamposPrecios).
  std::vector<TExtraColumn> Headers() const;
  // The text of the column at `position` (1-21) for the product on the
  // current record of `row` (FI_ fields).
  std::string GetStringConfigurada(nuxtor::TDataSet& row, int position);

  // DisplayAmount (AsignarImportado): the amount the document's currency
  // asks for, of product currency `product_currency`, formatted.
  std::string DisplayAmount(const std::string& product_currency, Currency foreign, Currency local) const;
  Currency DisplayValue(const std::string& product_currency, Currency foreign, Currency local) const;
  // The taxes of price level `level` (1-6) when prices show with tax.
  Currency TaxOf(bool foreign, int level) const;
  // The product's cost record into Cached; false when it has none (Cached
  // then zero).
  bool ReadBlobCosto(const std::string& code);
  // The last visible, active lot of `code` over Cached; nothing when none.
  void GetLoteInventario(const std::string& code);
  // The stock text of the product on `row`.
  std::string LeerLaExistencia(nuxtor::TDataSet& row);
  Currency Existencia(const std::string& code);

  // Clears the cache (the next row reads its record again) and has the
  // next reads refresh the shared tables first: once per page read.
  void Forget() {
    CachedCode.clear();
    refresh_fixed_ = refresh_stock_ = true;
    allowed_.clear();
  }

  TProductColumnContext Context;
  RegCostos Cached;
  std::string CachedCode;     // CodeCompra: the product the cache holds
  Currency CostoAjustado;     // 0 after every read
  int CostReads = 0;

 private:
  static char At(int position);
  bool Taxed() const { return At(13) == '1'; }
  bool Local() const { return At(17) == '1'; }
  void BuildLoteDolares(RegUnPrecio& level, Currency price_imported, Currency price_local, Currency tax1,
                        Currency tax2) const;
  Currency LotTax(int tax, Currency price) const;
  bool WarehouseAllowed(int32_t warehouse);

  TKelvoDataModules& modules_;
  bool refresh_fixed_ = true, refresh_stock_ = true;
  std::map<int32_t, bool> allowed_;  // the user check per warehouse, this page
};
