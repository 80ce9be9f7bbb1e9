// PriceCalculatorModel: the cost and price calculator without its window.
// It holds the calculator's fields (costs, tax rates, the six price levels'
// margins, prices, tax amounts, totals and rounding kinds) each as a value
// and the text the window shows for it, and carries the calculator's
// operations: loading and saving a cost record, recomputing the prices from
// a changed cost, rounding them by their kinds, and everything a clerk does
// in a field (leaving it, typing, cutting, pasting, Delete, an exempt box, a
// rounding kind). TKelvoCostosForm drives exactly these operations, and
// posting drives them headless (RecalcHeadless).
//
// Invariants:
//  1. A field's text is what the window shows: its value at the field's
//     decimals (amount decimals, margin decimals for margins), with "%"
//     appended in percent mode. Values keep four decimals; a text the user
//     edits replaces the value when the field is left, unless it shows the
//     same number.
//  2. SaveData stores what the texts show, never the hidden decimals.
//  3. While LoadFromFile is set, RecalcCostos changes nothing: a loaded
//     record shows as stored until the first keypress, reset or rounding.
//  4. RoundFrac[i], when not 0, is the total price i was rounded to; every
//     recomputation of price i ends on it, the remainder in tax 1 (or tax 2,
//     or the price).
//  5. Only named prices (IndexPage) take part; unnamed ones stay zero.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/cost_record.h"
#include "core/money.h"
#include "core/prompt_service.h"
#include "inventory/pricing/price_arithmetic.h"

// The number fields of the calculator. The first nine are the window's own,
// the rest exist once per price level.
enum class TCostField : uint8_t {
  CostoAnterior,    // previous cost, tag 1
  CostoActual,      // current cost, tag 2
  CostoPromedio,    // average cost, tag 3: the base of every margin
  CostoAjustado,    // adjusted (replacement) cost, tag 3
  CostoAnteriorEx,  // imported previous cost
  CostoActualEx,    // FOB cost
  CostoPromedioEx,  // imported average cost
  MontoImpuesto1,   // tax 1 rate, tag 50
  MontoImpuesto2,   // tax 2 rate, tag 51
  Utilidad,         // margin, tag 5
  UtilidadEx,       // imported margin
  SinImpuesto,      // price without tax, tag 4
  Impuesto1,        // tax 1 amount
  Impuesto2,        // tax 2 amount
  Total,            // total, tag 10
  TotalEx,          // imported price
  TotalFuerte,      // total in the former currency
};
inline constexpr int kOwnFields = 9;
inline constexpr int kPriceFields = 8;

// A field: its kind and, for a price field, the price level (0 to 5).
struct TFieldRef {
  TCostField Field = TCostField::CostoAnterior;
  int Price = 0;
  bool IsPriceField() const { return Field >= TCostField::Utilidad; }
};

struct TCalcNumber {
  Currency Value;        // what computations use
  std::string Text;      // what the window shows
  bool Percent = false;  // the text carries "%"
};

// A message the window shows when it refuses to close.
struct TCloseMessage {
  std::string Text;
  TMsgDlgType Type = mtWarning;
};

inline constexpr const char* kMsgPrecioMenorCosto =
    "Los Precios de venta no pueden ser menor al costo de la transacción.";
inline constexpr const char* kMsgPrecioMenorActual =
    "Los Precios de venta no pueden ser menores a los precios originales.";
inline constexpr const char* kMsgPercibido = "Item con I.V.A. percibido no puede tener alicuota(s) asignadas.";

class PriceCalculatorModel {
 public:
  // Reads the price names (IndexPage, OkPrices), the tax rates and their
  // modes, and the margin mode from the settings, and clears every field.
  PriceCalculatorModel();
  PriceCalculatorModel(const PriceCalculatorModel&) = delete;
  PriceCalculatorModel& operator=(const PriceCalculatorModel&) = delete;

  // --- Mode fields: callers set them before LoadData or showing ---
  uint8_t _Operation = 0;  // 1 adding a product, 2 modifying (purchase use sets 2)
  uint8_t _Compuesto = 0;  // 2 composite: the cost comes from the parts
  bool _Importado = false;
  bool InInfoShow = false;
  bool InsideCompras = false;
  bool IncludeVencimiento = false;
  bool HideLotes = false;
  bool NoModifyCostos = false;
  bool NoModifyPrices = false;
  bool GoHideCostos = false;
  bool HideImpuestos = false;
  bool FromAjustes = false;
  bool FromAjustesPrecios = false;
  bool PreciosMenorCosto = false;
  bool PreciosMenorActual = false;
  Currency CostoFromCompras;
  Currency FactorCambio;
  std::array<Currency, kPriceLevels> ActualPrices{};  // prices without tax before the purchase

  // --- State ---
  bool LoadFromFile = false;
  bool InsideCombo = false;  // a rounding kind is being applied
  bool HasShow = false;      // the window has been shown
  bool OkPrices = false;     // some price has a name
  bool FirstImportado = false;
  std::array<bool, kPriceLevels> ModifyUtilid{};
  std::array<bool, kPriceLevels> ModifyUtilidImp{};  // imported price i to rebuild from its margin
  Currency OldCosto;            // the average cost while a tool runs
  bool PanelImportado = false;  // the imported-cost panel is open: the window may not close
  std::array<int8_t, kPriceLevels> IndexPage{};  // price on tab k; −1 past the last
  std::array<Currency, kPriceLevels> RoundFrac{};
  std::array<uint8_t, kPriceLevels> FromComprasRound{};
  std::array<bool, kPriceLevels> TabVisible{};  // by tab position
  int ActivePage = 0;                          // tab position
  // The window reports errors of a recalculation pass by stopping it with
  // the fields as far as computed; headless callers get the error.
  bool StopPassOnError = false;

  // --- Hooks of other windows (absent: nothing happens) ---
  // The purchase document's import cost sheet.
  std::function<void()> OpenImportSheet;
  // The offers editor: the rate text it holds for tax 0 or 1, and its
  // ChangeExento.
  std::function<std::string(int tax)> OffersRateText;
  std::function<void()> ChangeExento;

  // --- Fields ---
  const TCalcNumber& Number(TFieldRef field) const;
  int TipoRedondeo(int price) const { return rounding_[price]; }
  bool CheckExcento(int tax) const { return exempt_[tax]; }
  bool CheckPercibido() const { return percibido_; }
  void SetCheckPercibido(bool on) { percibido_ = on; }
  const std::string& EditLote() const { return lote_; }
  void SetEditLote(std::string text) { lote_ = std::move(text); }
  const std::string& EditVencimiento() const { return vencimiento_; }
  void SetEditVencimiento(std::string text) { vencimiento_ = std::move(text); }
  // The price shown on the active tab (−1 when none).
  int ActivePrice() const;
  // Whether price i takes part (it has a name).
  bool Shown(int price) const;
  // The field's tag, as the shared handlers dispatch on it.
  static int Tag(TCostField field);

  // Puts a value in a field (the text follows).
  void SetValue(TFieldRef field, Currency value);
  // What the user typed: the text only; the value follows when the field is
  // left.
  void SetText(TFieldRef field, std::string text);

  // --- Headless contract ---
  // Puts the record into the fields; LoadFromFile is set.
  void LoadData(const RegCostos& record);
  // A zeroed record written from the fields' texts; `adjusted_cost`
  // receives the adjusted cost.
  void SaveData(RegCostos& record, double& adjusted_cost) const;
  // Every shown price's rounding list shows kind 0, nothing recomputed.
  void DisableRound();
  // Each shown price: rebuilt from its margin when ModifyUtilid, its taxes
  // and total, the remembered rounded total absorbed. Nothing while
  // LoadFromFile. Raises on an amount past the range unless StopPassOnError.
  void RecalcCostos();
  // Each shown price rounded by FromComprasRound where that differs from
  // the kind shown. Raises like RecalcCostos.
  void ApplyRound();
  // Price i rebuilt from its margin (when the average cost is above 0),
  // then its taxes and total.
  void RebuildPrices(int price);
  // Shows (true) or hides every tab but the first; the imported-cost panel
  // counts as laid out.
  void HidePreciosVenta(bool show);
  // Every number 0, every rounding kind 0, the boxes cleared, HasShow false.
  void CleanForm();
  // The data steps of showing the window: the settings' tax rates when
  // adding a product, the purchase layout's cost and hidden prices.
  // `import_visible` is whether the import button shows.
  void PrepareShow(bool import_visible);

  // --- What the clerk does ---
  // Leaving a number field (also a click or double click in it).
  void FieldLeft(TFieldRef field);
  // A key typed into a field, before the key reaches the text.
  void KeyPress(TFieldRef field);
  // The Delete key in a field, before it acts.
  void DeleteKey(TFieldRef field);
  // Cut or clear in a field, before the text changes.
  void CutOrClear(TFieldRef field);
  // A paste into a field, after the pasted value is shown.
  void Pasted(TFieldRef field);
  // An exempt box (tax 0 or 1) clicked to `checked`.
  void ExemptClicked(int tax, bool checked);
  // A rounding kind chosen (or its list clicked) on the active tab.
  void RoundingChosen(int kind);
  // The tab at position `page` becomes active.
  void SetActivePage(int page) { ActivePage = page; }
  // The message refusing to close, or none.
  std::optional<TCloseMessage> CloseCheck() const;
  // "&Cancelar": the purchase checks no longer apply.
  void Cancel() { InsideCompras = false; }

  // --- The imported-cost panel, the parts and the reference cost ---
  // Opens the panel: OldCosto ← the average cost.
  void AbrirImportado();
  // Leaving a panel field: its value from its text; an imported price's
  // margin derived again; then CalcCostoImportado.
  void ImportadoLeft(TFieldRef field);
  // A key typed (or a paste) in a panel field: an imported margin marks its
  // price, the imported average or FOB cost marks all six.
  void ImportadoKeyPress(TFieldRef field);
  // Each marked imported price rebuilt from its margin over the imported
  // average cost (only when that is above 0).
  void CalcCostoImportado();
  // "&Aceptar": closes the panel; when adding a product the previous,
  // current and average costs become the imported average × FactorCambio.
  // True when the national prices are to be asked for (adding).
  bool AceptarImportado();
  // "&Recalcular" answered Yes: each shown price without tax becomes its
  // imported price × FactorCambio, its margin derived again and its
  // rounding kind applied again; the panel closes (also on an error, which
  // is raised).
  void RecalcularImportado();
  // "&Partes" returned with the parts' total (as shown): the new average
  // cost; all prices reset when it differs from OldCosto.
  void AplicarCostoPartes(Currency total);
  // "...": every shown price rebuilt from its margin over `reference`, the
  // average cost kept and the margins derived again over it. Nothing when
  // `reference` is not above 0.
  void AjustarCostoReferencia(Currency reference);

  // --- Labels ---
  // Under margin i: the margin in the other mode ("" when it cannot be
  // computed).
  std::string MarginLabel(int price) const;
  // The percent margin of the active price over cost k (previous, current,
  // average, adjusted).
  std::string CostLabel(int cost) const;

 private:
  TCalcNumber& Mutable(TFieldRef field);
  std::string Display(TFieldRef field, Currency value, bool percent) const;
  Currency TextValue(const TCalcNumber& number) const;
  TTaxRate Tax(int tax) const;
  // The kind shown in list i; `attached` runs the rounding change when the
  // kind changes.
  void SetRounding(int price, int kind, bool attached);
  void RoundingChange(int price, int kind);
  void RecalcPrecios(int price);
  void RebuildCalc(int price);
  void LoadPrices(int price, const RegUnPrecio& stored, const RegCostos& record);
  void ExemptHandler(std::optional<int> exempt_box, std::optional<TCostField> sender);
  void RecalcPrice(int price);

  std::array<TCalcNumber, kOwnFields> own_{};
  std::array<std::array<TCalcNumber, kPriceFields>, kPriceLevels> prices_{};
  std::array<int, kPriceLevels> rounding_{};
  std::array<bool, 2> exempt_{};
  bool percibido_ = false;
  std::string lote_;
  std::string vencimiento_;
};

// The headless sequence of posting and the composite-cost update: the
// record's prices recomputed from its average cost, keeping each price's
// margin and rounding kind. The model's remembered rounded totals are
// cleared first. Raises when an amount passes the Currency range; the
// record is then unchanged.
void RecalcHeadless(PriceCalculatorModel& model, RegCostos& record);
