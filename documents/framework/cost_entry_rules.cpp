/*
 * Decides which unit cost a line proposes, accepts and keeps, and which keystrokes a cost field
 * takes, from plain values alone.
 */
#include "documents/framework/cost_entry_rules.h"

#include <algorithm>

#include "core/kelvo_library.h"

Currency CostEntryRules::InitCostoProducto(const RegItemCombo* chosen, Currency average) {
  return chosen != nullptr ? chosen->Costo : average;
}

TCostoDecision CostEntryRules::OkNewCost(Currency typed, Currency reference) const {
  if (!ModifyCosto || CostoMenorPromedio) return TCostoDecision::Aceptado;
  // With two decimals, 10.004 against 10.009 compares as 10.00 against 10.00 and is accepted.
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
  // A real cost of 12 raises a line cost of 10 to 12, while a line cost of 15 stays.
  if (!CostoMenorPromedio && real_cost > line_cost) line_cost = real_cost;
}

bool CostKeyFilter::Accepts(const std::u16string& text, int caret, char16_t key) const {
  if (key == kBackspace) return true;
  if (key > 255) return false;
  const std::size_t separator = text.find(Separator);
  const int position = std::clamp(caret, 0, static_cast<int>(text.size()));
  if (key >= u'0' && key <= u'9') {
    if (separator == std::u16string::npos || position <= static_cast<int>(separator)) return true;
    // With two decimals, "12.34" refuses a digit at its end but takes one before the separator.
    const int decimals = static_cast<int>(text.size() - separator - 1);
    return decimals < Decimals;
  }
  if (key != Separator) return false;
  if (text.empty() || separator != std::u16string::npos || position == 0) return false;
  // In "12345" with two decimals, caret 3 gives "123.45" and is taken; caret 2 would leave three
  // decimals.
  return static_cast<int>(text.size()) - position <= Decimals;
}

bool CostKeyFilter::AcceptsText(const std::u16string& text, int caret, const std::u16string& inserted) const {
  std::u16string typed = text;
  int at = std::clamp(caret, 0, static_cast<int>(text.size()));
  for (char16_t key : inserted) {
    if (key == kBackspace || !Accepts(typed, at, key)) return false;
    // Each key is judged against the text including the keys before it.
    typed.insert(typed.begin() + at, key);
    ++at;
  }
  return true;
}
