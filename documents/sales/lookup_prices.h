// TLookupPrices: the price column FI_PRECIOCLIE of the entry row's product
// look-ups: the price of each product at the document's price level, in
// the document's currency. Each product's cost record is read and decoded
// once per window and kept (the window's ListaExistencia); a product
// handled by lots shows its first visible lot's price at every level.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/cost_record.h"
#include "core/money.h"
#include "documents/sales/sales_currency.h"

class TKelvoDataModules;

// The first visible lot of a product, as the column reads it.
struct TLotePrecio {
  Currency PrecioSinImpuesto, MontoImpuesto1, MontoImpuesto2, PrecioImportado;
  bool Impuesto1Visible = false, Impuesto2Visible = false;
};

class TLookupPriceReader {
 public:
  virtual ~TLookupPriceReader() = default;
  // The product's decoded cost record; nothing without one.
  virtual std::optional<RegCostos> ReadCostos(const std::string& code) = 0;
  // The product's first visible lot; nothing without one.
  virtual std::optional<TLotePrecio> PrimerLote(const std::string& code) = 0;
};

// From SFixed ('B' + code, blob FX_COSTOS) and Sinvlote of the data modules,
// each table put back as it was found.
class TLookupPriceTables final : public TLookupPriceReader {
 public:
  explicit TLookupPriceTables(TKelvoDataModules& modules) : modules_(modules) {}
  std::optional<RegCostos> ReadCostos(const std::string& code) override;
  std::optional<TLotePrecio> PrimerLote(const std::string& code) override;

 private:
  TKelvoDataModules& modules_;
};

// The row of the look-up the column is drawn for.
struct TLookupProduct {
  std::string Codigo;        // FI_CODIGO
  int32_t ManejoInventario = 0;
  int32_t Moneda = 0;        // FI_MONEDA as a number
};

class TLookupPrices {
 public:
  // `reader` must outlive the column.
  explicit TLookupPrices(TLookupPriceReader& reader) : reader_(reader) {}

  // What the column depends on besides the product.
  int32_t Level = 1;             // the MasterPrices level, 1 to 6
  bool DisplayIVAGrid = false;
  bool Impuesto1 = false, Impuesto2 = false;  // taxes active in the company
  Currency FactorAplicar;        // the company's factor for imported prices
  TSaleCurrency Moneda;
  int Decimales = 2;             // amount decimals

  // The value shown for `product` (TCodeFI_PRECIOCLIEGetText's value).
  Currency Value(const TLookupProduct& product);
  // The value as the column shows it ("%16.<decimals>N").
  std::string Text(const TLookupProduct& product);
  // Tax `tax` (1 or 2) of `price` under the record's rates (GetImpuesto).
  Currency GetImpuesto(const RegCostos& record, int tax, Currency price) const;
  // Tax 1 of a foreign price with DisplayIVAGrid (CalcImpuesto).
  Currency CalcImpuesto(const RegCostos& record, Currency price) const;
  // The cost records read so far (one per product).
  int Reads() const { return reads_; }
  // Forgets the records (the window's DisposeCostoProducto).
  void Clear() { cache_.clear(); }

 private:
  // The cached record of `product` (InsertNodoPrecios), read on first use.
  const RegCostos& Costos(const TLookupProduct& product);

  TLookupPriceReader& reader_;
  std::unordered_map<std::string, RegCostos> cache_;
  int reads_ = 0;
};
