/*
 * Turns a document label into a number and back, and moves the counter behind it where the
 * document kind has one. NumberOfLabel reads the present label and Accept stores the new number
 * and returns the new label.
 */
#include "documents/sales/number_change.h"

#include <cctype>

#include "core/numbering_service.h"

std::string TNumberChange::CounterOf(TOpInventario kind) {
  switch (kind) {
    case _Presupuestos: return "NO_PRESUPUESTO";
    case _Pedidos: return "NO_PEDIDO";
    default: return {};
  }
}

std::optional<int32_t> TNumberChange::NumberOfLabel(const std::string& label) {
  size_t first = 0, last = label.size();
  while (first < last && std::isspace(static_cast<unsigned char>(label[first]))) ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(label[last - 1]))) --last;
  // At most 18 characters are accepted, leading zeros included, so the int64_t sum below cannot
  // overflow before the range check. " 00042 " gives 42, while "0", "-5" and "12A" give nothing.
  if (first == last || last - first > 18) return std::nullopt;
  int64_t value = 0;
  for (size_t i = first; i < last; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(label[i]))) return std::nullopt;
    value = value * 10 + (label[i] - '0');
  }
  if (value < kMinimo || value > kMaximo) return std::nullopt;
  return static_cast<int32_t>(value);
}

// Width 6 gives "%6.6d".
std::string TNumberChange::Mask(int32_t width) {
  const std::string w = std::to_string(width);
  return "%" + w + "." + w + "d";
}

std::string TNumberChange::LabelOf(int32_t number, int32_t width) { return FormatNumeroDocumento(number, width); }

std::string TNumberChange::Accept(NumberingService& numbering, TOpInventario kind, int32_t number, int32_t width) {
  const std::string counter = CounterOf(kind);
  // The counter is stored before the label is built, so an error raised here leaves the caller
  // without a new label.
  if (!counter.empty()) numbering.SetCounter(counter, number);
  return LabelOf(number, width);
}
