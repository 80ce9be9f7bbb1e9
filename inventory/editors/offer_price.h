// OfferPriceModel: the price line of one offer or presentation without its
// window: the price without tax, the two tax amounts, the total and the
// rounding kind, how each follows from the others while the clerk types, how
// a rounded total is kept, the check of a price against the product's cost,
// and the recomputation of stored entries after a tax change.
//
// Everything is worked on Currency's scaled integers: the cut of a tax to
// the amount decimals is a cut of the integer, never a product in binary
// floating point (16.06 × 100 in a double is 1605.99…, a cent lost).
//
// Invariants:
//  1. A field's text is its value at the amount decimals; a text the clerk
//     edits replaces the value when the field is left, unless it still shows
//     the value.
//  2. RoundFracOf, when not 0, is the total the line was rounded to; every
//     recalculation ends on it, the remainder on the price or the first tax
//     that applies, never below 0.
//  3. Without a cost source (the read-only instance) nothing is rounded and
//     no total is kept.
//  4. Recomputing formats no text and reads a rate text only when it
//     changed: texts are made when the window reads them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/invariant_divisor.h"
#include "core/money.h"
#include "inventory/pricing/price_arithmetic.h"
#include "inventory/pricing/price_calculator.h"

// Where an offer's taxes and rounding come from: the product's cost and
// price calculator, or its lot editor. Tax 0 is the first, 1 the second.
class TOfferCostSource {
 public:
  virtual ~TOfferCostSource() = default;
  // The text of the source's rate edit ("16%", "5").
  virtual std::string RateText(int tax) const = 0;
  // The value of the source's rate edit.
  virtual Currency RateValue(int tax) const = 0;
  // The source's exempt box for the tax.
  virtual bool Exempt(int tax) const = 0;
  // The source's tax amount of `price` for the tax, by its own rule.
  virtual Currency ResultImpuesto(Currency price, int tax) const = 0;
  // `value` rounded by `kind` as the source rounds.
  virtual Currency Redondear(int kind, Currency value) const = 0;
};

// The calculator as an offer's cost source.
class TCalculatorCostSource : public TOfferCostSource {
 public:
  explicit TCalculatorCostSource(const PriceCalculatorModel& calculator) : calculator_(calculator) {}
  std::string RateText(int tax) const override;
  Currency RateValue(int tax) const override;
  bool Exempt(int tax) const override;
  Currency ResultImpuesto(Currency price, int tax) const override;
  Currency Redondear(int kind, Currency value) const override;

 private:
  const PriceCalculatorModel& calculator_;
};

class TLotEditor;

// The lot editor as an offer's cost source: its rate texts and exempt
// boxes; taxes and rounding by the shared price rules.
class TLotCostSource : public TOfferCostSource {
 public:
  explicit TLotCostSource(const TLotEditor& lots) : lots_(lots) {}
  std::string RateText(int tax) const override;
  Currency RateValue(int tax) const override;
  bool Exempt(int tax) const override;
  Currency ResultImpuesto(Currency price, int tax) const override;
  Currency Redondear(int kind, Currency value) const override;

 private:
  const TLotEditor& lots_;
};

// The rounding kinds an offer's list offers (the first seven of the
// calculator's).
inline constexpr int kOfferRoundingKinds = 7;

// The fields of the offer's price line.
enum class TOfferField : uint8_t {
  SinImpuesto,  // SinImpuestoPrecio1, the price without tax
  Impuesto1,    // Impuesto1Precio1
  Impuesto2,    // Impuesto2Precio1
  Total,        // TotalPrecio1, tag 10
};

// A stored entry's amounts, as BuildPrices and ChangeExento recompute them.
struct TOfferAmounts {
  bool PriceKind = true;  // a presentation or a price offer (not a discount)
  Currency SinImpuesto;
  Currency Impuesto1;
  Currency Impuesto2;
  Currency Total;
  uint8_t TipoRound = 0;
};

class OfferPriceModel {
 public:
  OfferPriceModel() = default;
  OfferPriceModel(const OfferPriceModel&) = delete;
  OfferPriceModel& operator=(const OfferPriceModel&) = delete;

  // --- The editor's fields ---
  Currency RoundFracOf;      // the kept rounded total, 0 none
  bool InsideCombo = false;  // a rounding or presentation-kind change runs
  Currency OldCapacidad;     // units the entry's price is for (1 or Capacidad)
  Currency Capacidad;        // the product's capacity
  Currency PrecioBase;       // the product's base price without tax
  Currency CheckCosto;       // the product's cost
  std::string _Impuesto1Mto;  // rate texts: "%" a percentage, else an amount
  std::string _Impuesto2Mto;
  bool _Excento1 = false;
  bool _Excento2 = false;
  int SourceCosto = 0;  // 0, 2 the calculator; 1 the lot editor
  bool _ReadOnly = false;
  bool PriceKind = true;   // the entry is a presentation or a price offer
  Currency EditDescarga;   // units the entry discharges

  // The source window (none: null). Not owned.
  void SetSource(const TOfferCostSource* source) { source_ = source; }
  const TOfferCostSource* Source() const { return source_; }

  // --- Fields ---
  // The field with its text (formatted when first read after a value was
  // put in: a recalculation formats nothing).
  const TCalcNumber& Number(TOfferField field) const;
  Currency Value(TOfferField field) const { return fields_[Index(field)].Value; }
  // A value put in a field (its text follows).
  void SetValue(TOfferField field, Currency value) {
    fields_[Index(field)].Value = value;
    stale_[Index(field)] = true;
  }
  // What the clerk typed; the value follows when the field is left.
  void SetText(TOfferField field, std::string text);

  // The kind the rounding list shows.
  int TipoRedondeo1() const { return kind_; }
  // A kind set from code (loading, Delete, typing): shown, nothing applied.
  // A kind past the list's seven (stored by the calculator) shows as an
  // extra item while selected.
  void SetTipoRedondeo1(int kind) {
    kind_ = kind;
    // A kind past the list stays offered only while it is the one shown.
    extra_kind_ = kind >= kOfferRoundingKinds && kind < kRoundingKinds ? kind : -1;
  }
  // The list's captions: the seven kinds, plus the stored extra kind while
  // it is selected.
  std::vector<std::string> RoundingItems() const;

  // --- Operations ---
  // Whether tax 0 or 1 applies: active in the company, product not exempt.
  bool Applies(int tax) const;
  // The rate of tax 0 or 1: its text made plain, read as a number.
  Currency Rate(int tax) const;
  // The amount of a tax on the current price without tax.
  Currency ResultImpuestoInt(Currency rate, const std::string& rate_text, bool applies) const;
  // Leaving the price (SinImpuesto) or the total (Total): the line
  // recomputed. Nothing when read-only.
  void SinImpuestoPrecio1Exit(TOfferField sender);
  // The kept rounded total absorbed; returns and sets the total.
  Currency CheckRoundOferta();
  // Taxes by the source, the total rounded by the source and kept.
  void RebuildPrices();
  // The price without tax from the total (a rounded one).
  void RecalcMontos();
  // The price without tax from a typed total.
  void ReversePrices();
  // A rounding kind chosen in the list (or the list clicked).
  void TipoRedondeo1Change(int kind);
  // The Delete key in the price or the total.
  void DeleteKey();
  // A key that reached the price or the total after the edit's own filter:
  // a digit, the decimal separator or backspace drops the rounding.
  void KeyPress(char key, char decimal_separator = '.');
  // A paste or cut in the price or the total, after the text changed.
  void PastedOrCut(TOfferField sender);
  // The presentation kind: "Unidad Completa" (false) or "Detallada" (true).
  void TipoPresentaChange(bool detallada);
  // The tab change: the price of one whole unit.
  void TabChanged();
  // Whether recording the entry must first ask "El precio sugerido es
  // menor que el costo, continuar ?": a price entry whose price is below
  // the cost of what it discharges.
  bool CostoQuestion() const;
  // The cost check when an entry is recorded: true when it may be recorded
  // (no question, or the clerk answered Yes).
  bool OkCosto() const;
  // A stored entry's amounts recomputed with the current rates (rounding
  // reset); discounts untouched. Uses the price line as BuildPrices does.
  void Recompute(TOfferAmounts& entry);
  // The rates and exemptions re-read from the source, then every entry
  // recomputed.
  void ChangeExento(std::vector<TOfferAmounts*> entries);
  // Every field 0, kind 0, nothing kept.
  void Clear();

 private:
  static int Index(TOfferField field) { return static_cast<int>(field); }
  std::string Display(Currency value) const;
  // The value of a field's text, as leaving it reads it.
  Currency ExitValue(TOfferField field) const;
  // Both taxes as the line's arithmetic takes them (a tax that does not
  // apply counts as exempt) and the amount decimals: read once per
  // recalculation, or once for a run of stored entries.
  struct TLineRates {
    std::array<TTaxRate, 2> Taxes;
    std::array<bool, 2> Active{};  // the taxes on in the settings
    int Decimals = 0;              // DecimalAllowMto
  };
  // The steps of a recalculation: inlined into the operations (each is a
  // few instructions, a call costs as much).
  [[gnu::always_inline]] TLineRates LineTaxes() const;
  // Rate, the rate text compared with the one last read.
  [[gnu::always_inline]] Currency ReadRate(int tax) const;
  // The rate text read again after it changed.
  void RefreshRate(int tax) const;
  // The amount of a tax of the line on `price`.
  [[gnu::always_inline]] Currency LineTax(const TTaxRate& tax, int decimals, Currency price) const;
  void Taxes();
  [[gnu::always_inline]] void Taxes(const TLineRates& line);
  // The price RecalcMontos gives for `total`; false when it stays (a
  // result past the range).
  [[gnu::always_inline]] bool RecalcPrice(const TLineRates& line, Currency total, Currency& price);
  // RecalcPrice past 64 bits or the range, out of line, the rates read
  // again there: the line's stay in registers.
  bool RecalcPriceWide(Currency total, Currency& price);
  void Recompute(TOfferAmounts& entry, const TLineRates& line);
  [[gnu::always_inline]] bool SourceCounts(int tax, bool active) const;

  // A field's text is due (stale_) until it is read.
  mutable std::array<TCalcNumber, 4> fields_{};
  mutable std::array<bool, 4> stale_{};
  // The rate texts as last read, their values and whether they carry "%".
  mutable std::array<std::string, 2> rate_text_{};
  mutable std::array<Currency, 2> rate_value_{};
  mutable std::array<bool, 2> rate_percent_{};
  mutable std::array<bool, 2> rate_read_{};
  // 100 % plus the line's percentages as last divided by (RecalcMontos).
  TInvariantDivisor recalc_divisor_;
  int kind_ = 0;
  int extra_kind_ = -1;  // a stored kind past the list, while selected
  const TOfferCostSource* source_ = nullptr;
};

inline constexpr const char* kMsgPrecioMenorCostoOferta = "El precio sugerido es menor que el costo, continuar ?";
