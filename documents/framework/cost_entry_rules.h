// CostEntryRules: what the windows that take a unit cost per line (the
// supplier documents and the stock charge) decide about that cost without
// a display: the cost a new line proposes, whether a typed cost below the
// reference cost is accepted, and which cost a new line keeps.
#pragma once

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
