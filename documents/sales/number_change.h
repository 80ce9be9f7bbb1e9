// TNumberChange: the rules of the salesman panel's number mode, apart from
// the window. The quote and order windows let the user move the counter the
// next document takes; any other window only changes its label.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/document_kinds.h"

class NumberingService;

struct TNumberChange {
  // The number edit's range.
  static constexpr int32_t kMinimo = 1;
  static constexpr int32_t kMaximo = 2147483647;

  // The SSistema counter `kind` changes: "NO_PRESUPUESTO" for quotes,
  // "NO_PEDIDO" for orders, empty for every other kind.
  static std::string CounterOf(TOpInventario kind);
  // The number a document label shows when its whole text is a whole
  // number of the edit's range (blanks around it allowed); nothing else.
  static std::optional<int32_t> NumberOfLabel(const std::string& label);
  // The label's mask: "%" + width + "." + width + "d".
  static std::string Mask(int32_t width);
  // `number` as the label shows it: zero-filled to `width` digits.
  static std::string LabelOf(int32_t number, int32_t width);
  // Accepts `number` for a window of `kind`: stores the kind's counter
  // through `numbering` (written only when it differs) and answers the new
  // label. Raises the engine's error with nothing changed.
  static std::string Accept(NumberingService& numbering, TOpInventario kind, int32_t number, int32_t width);
};
