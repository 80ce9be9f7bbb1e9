// TPriceEngine: the price options of the sales entry row. For the product
// entered it lists the customer's agreement, else the active offers, else
// the price levels (one per named level, or the one level of the
// document) followed by the sale presentations; selects one, loads it into
// the partial-discount panel and sets the unit price EditPrecio and the
// line total EditTotal. The loading path rebuilds the price data of a
// stored line the same way, without reading stock.
//
// A run is one call of GetThePricesNormal or GetThePricesInLoading. Within
// a run the product's department and its stock are read at most once; the option being
// built is NodoDetallePrecio until it is added to the list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/document_records.h"
#include "core/money.h"
#include "documents/sales/partial_discount.h"
#include "documents/sales/price_context.h"
#include "documents/sales/price_data.h"
#include "documents/sales/price_sources.h"

namespace nuxtor {
class TDataSet;
}

// The product data of step 1.1 from the current row of a product table:
// `key_field` names the kind's key field (PrimaryKey). FI_MONEDA that is not
// a number reads as 0.
TPriceProduct ReadPriceProduct(const nuxtor::TDataSet& products, const std::string& key_field);

// The entry row as the engine reads it: the texts of the code and
// description look-ups and the product each one is on (null: none).
struct TPriceEntryRow {
  std::string CodeText;         // EditCode's text
  std::string DescriptionText;  // EditDescripcion's text
  const TPriceProduct* CodeProduct = nullptr;
  const TPriceProduct* DescriptionProduct = nullptr;
};

class TPriceEngine {
 public:
  // Every argument must outlive the engine.
  TPriceEngine(TPriceContext& context, TPriceData& data, TPriceSources& sources);
  TPriceEngine(const TPriceEngine&) = delete;
  TPriceEngine& operator=(const TPriceEngine&) = delete;

  // ---- Results.
  std::vector<TRegDetallePrecios> DetallePrecios;  // the options
  int32_t ItemIndex = -1;                          // the selected option; −1 none
  Currency EditPrecio;                             // unit price of the entry row
  Currency EditTotal;                              // EditPrecio × EditCantidad
  Currency EditCantidad = Currency::FromInteger(1);  // the entry row's quantity (input)
  TPartialDiscount Panel;                          // the partial-discount panel's values
  TRegDetallePrecios NodoDetallePrecio;            // the option being built

  // ---- Operations.
  // Fills MasterPrices with the set level names (each with its level),
  // enables it with 2 items or more and SelectPrices, selects position 0.
  void InitPrices();
  // Step 1 for the entry row: nothing while the entered code is empty (or,
  // chosen by description, while the description is empty and the lot
  // selector hidden). Loads the cost record, builds and selects the options
  // and sets EditPrecio and EditTotal; a re-edit of the grid's current line
  // restores its discount panel, price and option position.
  void GetThePricesNormal(const TPriceEntryRow& row);
  // Step 2 for a stored `line` of `product`: rebuilds the options with no
  // stock, selects the line's offer (by NombreOferta) or keeps the
  // selection, loads it into the panel and writes the panel and the option
  // back into the line.
  void GetThePricesInLoading(const TPriceProduct& product, RegItemsProducto& line);
  // The price without tax of level `level` into NodoDetallePrecio; with
  // `with_department` the department's discount of that level.
  Currency GetThePriceUnitario(int32_t level, Currency& discount, bool& percent, bool with_department);
  // NodoDetallePrecio from the level's price set of the cost record; the
  // price without tax.
  Currency FillCostosPromedio(int32_t level);
  // NodoDetallePrecio from the re-edited line or the selected lot; the
  // price without tax (0 with neither).
  Currency FillCostosLote();
  // Loads lot (code, lot) as the only, selected entry of the lot selector;
  // empties it when the lot is absent or hidden.
  void InitComboLotesPrecios(const std::string& code, const std::string& lot);
  // The entry row's initial cost: the selected lot's cost while the lot
  // selector is shown, else the product's average cost.
  Currency InitCostoProducto() const;

  // ---- For the price sources.
  TPriceContext& Context() { return context_; }
  const TPriceContext& Context() const { return context_; }
  const TPriceProduct& Product() const { return product_; }
  const std::string& Code() const { return code_; }
  bool Loading() const { return loading_; }
  // The fields every level option takes from the product (units, stock,
  // commission, department); the sources build their options on them.
  void FillProductFields(TRegDetallePrecios& option);
  // EditTotal := EditPrecio × EditCantidad.
  void UpdateTotal() { EditTotal = EditPrecio * EditCantidad; }
  const TRegDetallePrecios* Selected() const {
    return ItemIndex >= 0 && ItemIndex < static_cast<int32_t>(DetallePrecios.size()) ? &DetallePrecios[ItemIndex]
                                                                                     : nullptr;
  }

 private:
  // Steps 1.3 to 1.7 (and 2.3): the options of the product.
  void BuildOptions();
  // Step 1.6: the level options.
  void AddLevelOptions();
  TPriceContext& context_;
  TPriceData& data_;
  TPriceSources& sources_;
  TPriceProduct product_;
  std::string code_;            // the entered code
  bool loading_ = false;        // the run rebuilds a stored line
  RegItemsProducto* reedit_ = nullptr;  // the line a run re-edits
  bool department_read_ = false;
  std::optional<TDepartmentDiscounts> department_;
  std::optional<Currency> stock_;  // the product's stock, read once per run
};
