// TPriceValidation: whether the price of an accepted sales line may stand.
// It works out the line's cost of one sold unit (a composite from its
// parts), refuses a price below that cost or below the selected option's
// minimum unless the supervisor gives the key, tells a typed price from the
// panel's, and re-prices a composite line after its parts were edited.
// Lines brought from a source document are never refused.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/cost_record.h"
#include "core/document_records.h"
#include "core/money.h"
#include "documents/sales/partial_discount.h"
#include "documents/sales/price_context.h"

class TKelvoDataModules;

// One part of a composite: its code, the quantity per composite unit and
// whether its stored row uses serials.
struct TParteCosto {
  std::string Code;
  Currency Cantidad;
  bool UsaSeriales = false;
};

// Where a composite's parts and their costs come from.
class TCompositeParts {
 public:
  virtual ~TCompositeParts() = default;
  // The composite's definition: its visible rows (Scompuesto on
  // FI_KEYPARTE) whose part is a product.
  virtual std::vector<TParteCosto> PartesNormal(const std::string& code) = 0;
  // The parts stored with a document's line (SDetallePartes on the
  // document's row and the line's key).
  virtual std::vector<TParteCosto> PartesDocumento(int32_t operation, int32_t line_key) = 0;
  // The part's cost record ("B" row of SFixed); nothing when it has none.
  virtual std::optional<RegCostos> CostosParte(const std::string& code) = 0;
};

// The parts from the data modules' tables, each put back as it was found.
class TCompositePartsTables final : public TCompositeParts {
 public:
  explicit TCompositePartsTables(TKelvoDataModules& modules) : modules_(modules) {}
  std::vector<TParteCosto> PartesNormal(const std::string& code) override;
  std::vector<TParteCosto> PartesDocumento(int32_t operation, int32_t line_key) override;
  std::optional<RegCostos> CostosParte(const std::string& code) override;

 private:
  TKelvoDataModules& modules_;
};

class TPriceValidation {
 public:
  // `context` and `parts` must outlive the validation.
  TPriceValidation(const TPriceContext& context, TCompositeParts& parts) : context_(context), parts_(parts) {}
  TPriceValidation(const TPriceValidation&) = delete;
  TPriceValidation& operator=(const TPriceValidation&) = delete;

  // ---- The window's switches and state, set before a check.
  bool PrecioMenorPromedio = false;  // sales below cost allowed
  bool AllowPrecioMinimo = false;    // no minimum-price check
  bool AllowPassWord = false;        // a supervisor key may authorise
  bool AllowDetallePartes = true;    // the company keeps the parts of documents
  const std::vector<TRegDetallePrecios>* Options = nullptr;  // the entry row's options
  int32_t ItemIndex = -1;            // the selected option; −1 none
  // The supervisor prompt with its caption; true for a valid key.
  std::function<bool(const std::string&)> Supervisor;
  // Shows system message 75 ("Precio no válido para la transacción").
  std::function<void()> PrecioNoValido;

  static constexpr const char* kClaveRequerida = "Precio inválido. Clave requerido";

  // OkPrecioDeVenta: the cost of one sold unit into the line (converted for
  // a detailed sale, times the units discharged), then, unless
  // `from_source`, the below-cost and minimum checks on PrecioConDescuento;
  // RealCostoEnVentas := that cost. False when the key step refused.
  bool OkPrecioDeVenta(RegItemsProducto& line, bool from_source);
  // Whether `price` may stand against the selected option's minimum (asks
  // for the key below it); true without a selection or with
  // AllowPrecioMinimo.
  bool AprobarDebajoMinimo(Currency price);
  // The supervisor's key with kClaveRequerida (with AllowPassWord); else,
  // or refused, message 75 and false.
  bool ValidarClavePrecio();
  // Whether a price origin is none of agreement, discounted level, offer
  // or presentation.
  static bool NoEsUnaOferta(uint8_t origin);
  // GetCostoRealCompuesto: Σ quantity × average cost of the parts (converted
  // in a transaction-currency sale), `current_cost` Σ quantity × current
  // cost (never converted). From a source document, with AllowDetallePartes,
  // the parts stored with the line (its `parts_use_serials` stays on only
  // when one of them uses serials); else the composite's definition.
  Currency GetCostoRealCompuesto(bool& parts_use_serials, bool from_source, const std::string& code,
                                 int32_t operation, int32_t line_key, Currency& current_cost);
  // ReviewPrecioDeVenta: `line` re-priced from `source` (the composite's
  // recalculated cost record) at `level` (1 to 6) with cost `cost`, no
  // discount; `edit_precio` and `edit_total` get the row's price and total.
  // Nothing when the line's price is 0 and its cost already `cost`.
  void ReviewPrecioDeVenta(RegItemsProducto& line, Currency current_cost, Currency cost, const RegCostos& source,
                           int32_t level, Currency& edit_precio, Currency& edit_total) const;

  // CheckPreciosAManopla: with `precios_a_manopla`, whether `edit_precio`
  // differs (beyond 0.00001) from the panel's price (its final price under
  // DisplayIVAGrid, else its price less discount).
  static bool CheckPreciosAManopla(bool precios_a_manopla, Currency edit_precio, const TPartialDiscount& panel,
                                   bool display_iva);

 private:
  const TRegDetallePrecios* Selected() const;

  const TPriceContext& context_;
  TCompositeParts& parts_;
};
