// TPriceData: what the price engine reads besides the product row: the
// product's cost record and tax rates, its stock, its department's
// discounts and one of its lots. TPriceTables reads them from the tables of
// the data modules, the cost record, stock and imported lot prices through
// the framework's stock look-up.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/document_records.h"
#include "core/money.h"

// The discounts of a department (Scategoria).
struct TDepartmentDiscounts {
  int32_t IndexPorcent = 0;                     // FD_INDEXPORCENT: bit L + 11 discount, bit L + 5 percentage
  std::array<Currency, 6> PorcentajeDescuento{};  // FD_PORCENTAJEDESCUENTO1..6
};

// One lot row (Sinvlote).
struct TLotRow {
  std::string Codigo;   // FL_CODIGO
  std::string Lote;     // FL_LOTE
  int32_t Random = 0;   // FL_RANDOM
  bool Visible = false;  // FL_VISIBLE
  Currency Costo, CostoImportado;           // FL_COSTO, FL_COSTOIMPORTADO
  Currency PrecioSinImpuesto, PrecioImportado;  // FL_PRECIOSINIMPUESTO, FL_PRECIOIMPORTADO
  Currency MontoImpuesto1, MontoImpuesto2;  // FL_MONTOIMPUESTO1, FL_MONTOIMPUESTO2
};

class TPriceData {
 public:
  virtual ~TPriceData() = default;
  // Loads the product's cost record and tax rates into the window's
  // fields (CostosProducto, MtoImpuesto1Prd, … ; zero when it has none).
  virtual void GetCostosProducto(const std::string& code) = 0;
  // The product's available stock in `warehouse`.
  virtual Currency FindExistencia(const std::string& code, int32_t warehouse) = 0;
  // The department `category`; nothing when it cannot be found.
  virtual std::optional<TDepartmentDiscounts> FindDepartamento(const std::string& category) = 0;
  // The lot (code, lot) on the lots table's primary index; nothing when
  // absent. The lots table stays on the row for ReviewPrecioDolares.
  virtual std::optional<TLotRow> FindLote(const std::string& code, const std::string& lot) = 0;
  // The framework's conversion of a local lot entry by the company factor
  // (`lot` the row FindLote found): true when it replaced the price.
  virtual bool ReviewPrecioDolares(RegItemCombo& entry, const TLotRow& lot) = 0;
};
