// TPriceSheetFill: how the price sheet is filled. One row per product (one
// per visible lot for a lot-managed product) and, unless left out, one per
// visible presentation, each holding in FA_PRECIOS the record with its new
// prices already computed by TPriceAdjuster. Filling writes nothing but the
// sheet: the composite kinds' new costs reach the parts only on apply.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/cost_record.h"
#include "documents/worksheets/price_adjuster.h"
#include "documents/worksheets/worksheet_fill.h"

// "Tipo de Productos :" of the price sheet.
inline constexpr int kIncrementoAutomatico = 0, kIncrementoManual = 1, kTodosLosProductos = 2;

class TPriceSheetFill : public TWorksheetFill {
 public:
  TPriceSheetFill(TKelvoDataModules& modules, nuxtor::TNUXTORTable& sheet);
  ~TPriceSheetFill() override;

  // ---- Set by the window before each fill.
  TPriceAdjustInputs Inputs;
  bool ConImpuesto = false;          // "Mostrar  precio con impuesto incluido"
  int Presentaciones = 0;            // 0 include, 1 leave out, 2 only them
  // By FI_PRECIOLISTA: kIncrementoAutomatico (false), kIncrementoManual
  // (true), kTodosLosProductos.
  int TipoProductos = 2;
  bool MonedaLocal = true;           // no currency chosen, or the local one
  std::string Moneda;                // the look-up's currency code; empty when not shown
  // Sums a composite's parts (the composite kinds only).
  TPriceAdjuster::CompositeSum Composite;

  // The current product's cost record (zero when it has none).
  RegCostos Costos;

  // Whether the sheet's kind is one of the composite kinds.
  bool CompositeKind() const;
  // FA_HASUPDATE of a new row.
  bool HasUpdate() const;
  // The sheet's price column for a record.
  Currency Shown(const RegCostos& record) const;

  bool OkParameters() override;
  bool OkComboPresentacion() override { return Presentaciones != 2; }
  void BuildNodoLocal(bool matrix_description, bool filling, const std::string& lot, const std::string& suffix,
                      int32_t lot_number, bool decimals, bool detail, bool lot_row, bool presentation) override;
  void IncluirPresentacionesDelProducto(const std::string& code, bool decimals, bool lot_managed) override;

 private:
  // The factor of a part's currency other than the local one, when the
  // currency exists; none for the local currency or an unknown one.
  std::optional<Currency> FactorOtraMoneda(const std::string& moneda);

  // The currency of a composite's part, when its product exists.
  std::optional<std::string> MonedaDeParte(const std::string& code);

  std::unique_ptr<nuxtor::TNUXTORTable> partes_;
  std::optional<std::map<std::string, Currency>> factores_;
  int32_t offer_code_ = 0;
  TPresentationPrice presentation_;
};
