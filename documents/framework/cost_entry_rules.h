// CostEntryRules: what the windows that take a unit cost per line (the
// supplier documents and the stock charge) decide about that cost without
// a display: the cost a new line proposes, whether a typed cost below the
// reference cost is accepted, and which cost a new line keeps.
#pragma once

#include <string>

#include "core/document_records.h"
#include "core/money.h"

// The answer for a typed cost (OkNewCost).
enum class TCostoDecision {
  Aceptado,     // the line may take it
  Supervisor,   // below the reference: message 52, then the supervisor decides
  Restablecer,  // below the reference: message 52, the field gets the reference back, refused
};

struct CostEntryRules {
  bool ModifyCosto = false;         // the user may edit the cost
  bool CostoMenorPromedio = false;  // a cost below the reference is accepted
  bool AllowPassWord = false;       // a supervisor may authorise what is refused
  // Both costs are cut to the amount decimals before they are compared;
  // the stock charge compares them as they are.
  bool CorteDecimales = true;

  // InitCostoProducto: the cost of the lot or size/colour entry chosen in
  // the lot combo (`chosen`, nullptr when the combo is hidden or its entry
  // has no data), else the product's average cost.
  static Currency InitCostoProducto(const RegItemCombo* chosen, Currency average);
  // OkNewCost: `typed` against `reference` (InitCostoProducto's cost).
  TCostoDecision OkNewCost(Currency typed, Currency reference) const;
  // BuildCostoNodo: the cost a new line keeps, given the product's real cost.
  void BuildCostoNodo(Currency& real_cost, Currency& line_cost) const;
};

// The key test of a cost field (CostKeyFilter): Backspace, the digits and
// the locale's decimal separator pass, nothing else (nor any character
// above 255). A digit typed after the separator is refused once
// `decimals` digits follow it; the separator is refused in an empty text,
// as a second one, at the start, or with more than `decimals` characters
// after the caret.
struct CostKeyFilter {
  char16_t Separator = u'.';
  int Decimals = 2;  // the amount decimals (DecimalAllowMto)

  static constexpr char16_t kBackspace = 8;

  // Whether `key` typed into `text` (UTF-16, as the field holds it) with
  // the caret before character `caret` is taken.
  bool Accepts(const std::u16string& text, int caret, char16_t key) const;
  // A paste or a drop of `inserted` at `caret`: taken only when typing it
  // key by key would have taken every key.
  bool AcceptsText(const std::u16string& text, int caret, const std::u16string& inserted) const;
};
