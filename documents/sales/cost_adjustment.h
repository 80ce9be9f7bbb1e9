// The price adjustment of a sale being entered: one node per product line
// with its price, taxes and costs; the views (local or reference currency,
// cost kind, with or without tax), the totals, and the three ways to set new
// prices (one line by amount or margin, one margin for every line, a target
// total). New prices reach the sale's lines only on Apply; Restore brings the
// sale's own prices back into the nodes.
//
// Invariants:
//  - Node i belongs to line i; every amount is Currency.
//  - After every recomputation PrecioIVA = Precio + IVA1 + IVA2.
//  - Amounts are cut to the company's amount decimals half-up (cut below);
//    every division by zero gives 0.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cost_record.h"
#include "core/document_records.h"
#include "core/money.h"

class TKelvoDataModules;

struct TNodoAjustePrecio {
  std::string Code;
  Currency Precio;      // unit price without tax, local currency
  Currency IVA1, IVA2;  // unit tax amounts
  Currency PrecioIVA;   // unit price with taxes
  Currency Costo;       // average cost
  Currency CostoActual;
  Currency CostoExt;    // cost in the foreign currency
  Currency CostoRefere;
  bool HasChanged = false;
};

// Where the costs and the reference factor come from.
class TCostAdjustmentSource {
 public:
  virtual ~TCostAdjustmentSource() = default;
  struct TLotCost {
    Currency Costo;           // FL_COSTO
    Currency CostoImportado;  // FL_COSTOIMPORTADO
  };
  virtual std::optional<TLotCost> LotCost(const std::string& code, const std::string& lot, int32_t random) = 0;
  // The product's cost record, read back to its working values.
  virtual std::optional<RegCostos> FixedCosts(const std::string& code) = 0;
  // The currency's exchange factor; 0 when it is not in the table.
  virtual Currency CurrencyFactor(int32_t currency) = 0;
};

// The source over the company's tables (lots, fixed records, currencies).
class TCostAdjustmentTables final : public TCostAdjustmentSource {
 public:
  explicit TCostAdjustmentTables(TKelvoDataModules& modules) : modules_(modules) {}
  std::optional<TLotCost> LotCost(const std::string& code, const std::string& lot, int32_t random) override;
  std::optional<RegCostos> FixedCosts(const std::string& code) override;
  Currency CurrencyFactor(int32_t currency) override;

 private:
  TKelvoDataModules& modules_;
};

// Totals of the adjustment (all use the average and the current cost).
struct TAjusteTotales {
  Currency Monto;      // Σ q × shown price (with or without tax)
  Currency SinIVA;     // Σ q × price without tax
  Currency CostoP, UtilidadP, PorcentP;  // average cost, utility, margin
  Currency CostoA, UtilidadA, PorcentA;  // current cost, utility, margin
};

// The figures of one row as the list shows them.
struct TAjusteFila {
  Currency Precio;    // in the tax view
  Currency Costo;     // shown unit cost
  Currency Utilidad;  // price without tax − shown unit cost
  Currency Margen;    // under the company's profit-calculation type
};

class CostAdjustment {
 public:
  // Given by the caller.
  bool UpdateCIVA = false;   // the sales grid shows prices with tax
  bool EsExtranjera = false;  // the sale is in a foreign currency
  int32_t MonedaExt = 0;
  Currency SourceFactor;      // the sale's exchange factor

  // Found while loading: the first foreign currency of the lines.
  int32_t MonedaReferencia = 0;
  Currency FactorReferencia;

  // The views: currency 0 local, 1 reference; cost kind 0 average,
  // 1 current, 2 reference; tax view 0 without, 1 with.
  int Moneda = 0;
  int Costos = 0;
  int Precios = 0;

  bool UpdateDone = false;

  // One node per line, costs from `source`. `local_currency` is the
  // company's local currency code as text.
  void Load(const std::vector<RegItemsProducto*>& lines, TCostAdjustmentSource& source,
            const std::string& local_currency);

  int Count() const { return static_cast<int>(nodes_.size()); }
  TNodoAjustePrecio& Node(int i) { return nodes_.at(i); }
  const TNodoAjustePrecio& Node(int i) const { return nodes_.at(i); }
  RegItemsProducto& Line(int i) const { return *lines_.at(i); }
  bool AnyChanged() const;

  // The currency choice is offered (not in a foreign sale, and a line in
  // another currency was found) and the reference currency is shown.
  bool MonedasVisible() const { return !EsExtranjera && MonedaReferencia > 0; }
  bool ForeignView() const { return MonedasVisible() && Moneda == 1; }

  Currency GetRealCantidad(int i, int kind) const;
  Currency GetThePrice(int i, int kind) const;
  Currency GetTheCosto(int i, int kind) const;
  Currency ConvertPrecio(Currency shown) const;
  Currency ShownCosto(int i) const;
  TAjusteFila Fila(int i) const;
  // The printout's margin: always on the price.
  Currency MargenReporte(int i) const;

  TAjusteTotales Totales() const;

  // Recomputes node i's taxes from its price without tax (view 0) or from
  // `con_iva`, its price with taxes (view 1).
  void RecalcularIVA(int i, Currency con_iva, int view);
  void RecalcularIVA(int i, Currency con_iva) { RecalcularIVA(i, con_iva, Precios); }

  // A typed value for row i: an amount in the shown currency and tax view,
  // or, with "%", a margin over the shown unit cost. False when the text is
  // not a number (the node is left untouched).
  bool UpdatePrecioItem(std::string_view text, int i);
  // The same value for every row.
  void UpdatexMargen(std::string_view text);
  // Scales every price so the total reaches `target`, then evens out the
  // cents the cuts left.
  void MakeAjusteXTotal(Currency target);
  void IgualarTotales(Currency diff, Currency target);

  // Every changed node takes the sale's prices and taxes back.
  void Restablecer();
  // Writes the changed nodes into their lines (their line discount goes).
  void Aplicar();

  // "Factor Cambio : " and the reference factor.
  std::string FactorCaption() const;
  std::string TotalCaption() const;  // the total's label in the tax view
  std::string CostoTitle() const;    // the cost column's title

 private:
  Currency Cut(Currency value) const;
  Currency GetCostoImportado(const RegItemsProducto& line, Currency local, Currency foreign) const;
  void ScaleTo(Currency old, Currency target);
  // value × GetRealCantidad(i, kind), dividing last.
  Currency PorCantidad(int i, int kind, Currency value) const;
  Currency GetIVA(bool percent, Currency rate, Currency amount) const;

  std::vector<RegItemsProducto*> lines_;
  std::vector<TNodoAjustePrecio> nodes_;
};

// The six header sections' widths for a dialog `form_width` pixels wide.
std::array<int, 6> AlignTitulosWidths(int form_width);
