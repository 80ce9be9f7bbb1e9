#include "documents/framework/cost_entry_rules.h"

#include "core/kelvo_library.h"

Currency CostEntryRules::InitCostoProducto(const RegItemCombo* chosen, Currency average) {
  return chosen != nullptr ? chosen->Costo : average;
}

TCostoDecision CostEntryRules::OkNewCost(Currency typed, Currency reference) const {
  if (!ModifyCosto || CostoMenorPromedio) return TCostoDecision::Aceptado;
  if (CorteDecimales) {
    typed = TruncDecimalAllow(true, typed, 0, true);
    reference = TruncDecimalAllow(true, reference, 0, true);
  }
  if (typed >= reference) return TCostoDecision::Aceptado;
  return AllowPassWord ? TCostoDecision::Supervisor : TCostoDecision::Restablecer;
}

void CostEntryRules::BuildCostoNodo(Currency& real_cost, Currency& line_cost) const {
  if (!ModifyCosto) {
    line_cost = real_cost;
    return;
  }
  if (!CostoMenorPromedio && real_cost > line_cost) line_cost = real_cost;
}
