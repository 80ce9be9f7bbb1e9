/*
 * Builds and takes apart the fixed-width line texts and keeps the lines in step with the enabled
 * flag. Every added line passes through AddLoaded, and Clear puts back the empty line. Nodo, Nodos
 * and TotalCosto test the flag first, so the empty line is not taken for an item. Check only
 * answers whether a line may be added: Add repeats none of its tests, so a caller has to run it
 * before.
 */
#include "inventory/pricing/related_items.h"

#include <algorithm>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/system_messages.h"
#include "core/text_codec.h"

namespace {

constexpr std::size_t kNumberLength = 6;
constexpr std::size_t kCodeLength = 30;
constexpr std::size_t kDescriptionLength = 60;

// The characters of `text` from character `from` (0-based) on.
std::string Utf8From(const std::string& text, std::size_t from) {
  // The cut is made in characters but the skip in bytes, so a two-byte accented letter does not
  // shift the columns.
  const std::string head = Utf8Left(text, from);
  return text.substr(head.size());
}

}  // namespace

std::string LineaRelacionada(int number, std::string_view code, std::string_view description) {
  // Number 42 gives "000042", so the code starts at character 6 and the description at character
  // 36, counted from 0.
  return Format("%6.6d", {number}) + FormSt(code, kCodeLength) + FormSt(description, kDescriptionLength);
}

std::string CodigoDeLinea(const std::string& text) { return Utf8Left(Utf8From(text, kNumberLength), kCodeLength); }

std::string DescripcionDeLinea(const std::string& text) {
  return Utf8Left(Utf8From(text, kNumberLength + kCodeLength), kDescriptionLength);
}

Currency CantidadTecleada(std::string_view typed) {
  Currency value;
  if (!Currency::TryParse(Convert_Mask(typed, 2), value, FormatSettings().DecimalSeparator)) return Currency();
  return value;
}

TNodo RelatedItemsList::Nodo(int index) const {
  if (!enabled_ || index < 0 || index >= static_cast<int>(lines_.size())) return nullptr;
  return lines_[index].Nodo;
}

std::vector<TNodo> RelatedItemsList::Nodos() const {
  std::vector<TNodo> out;
  if (!enabled_) return out;
  for (const TRelatedLine& line : lines_) out.push_back(line.Nodo);
  return out;
}

void RelatedItemsList::Clear() {
  lines_.assign(1, TRelatedLine{});
  enabled_ = false;
}

RelatedItemsList::TCheck RelatedItemsList::Check(const std::string& text, const std::string& code,
                                                 const std::string& excluded) const {
  const bool is_excluded = !excluded.empty() && code == excluded;
  // A disabled list has no item to repeat and takes its first line whatever MaxSustitutos says, as
  // Room does.
  if (!enabled_) return is_excluded ? TCheck::Excluded : TCheck::Ok;
  // The owner itself is refused even where repeats are allowed: a composite
  // inside itself would have no end.
  if (is_excluded) return TCheck::Excluded;
  const std::string item = Utf8From(text, kNumberLength);
  // Repeats are tested before capacity, so a repeated item in a full list gives Duplicate without
  // message 18.
  if (!AllowRepitCargos) {
    for (const TRelatedLine& line : lines_) {
      if (Utf8From(line.Text, kNumberLength) == item) return TCheck::Duplicate;
    }
  }
  if (Count() >= MaxSustitutos) {
    UsersMessage(18);
    return TCheck::Full;
  }
  return TCheck::Ok;
}

TNodo RelatedItemsList::Add(std::string text, const std::function<void(RegPartes&)>& build) {
  TNodo nodo;
  if (TipoOperacion < 5) {
    nodo = std::make_shared<RegPartes>();
    if (build) build(*nodo);
  }
  AddLoaded(std::move(text), nodo);
  return nodo;
}

void RelatedItemsList::AddLoaded(std::string text, TNodo nodo) {
  if (!enabled_) lines_.clear();
  lines_.push_back({std::move(text), std::move(nodo)});
  enabled_ = true;
}

void RelatedItemsList::Sort() {
  if (!enabled_) return;
  // The zero padding makes text order follow the numbers: "000002" sorts before "000010". Lines
  // with equal texts keep their order.
  std::stable_sort(lines_.begin(), lines_.end(),
                   [](const TRelatedLine& a, const TRelatedLine& b) { return a.Text < b.Text; });
}

bool RelatedItemsList::Borrar(int index) {
  if (!enabled_ || index < 0 || index >= static_cast<int>(lines_.size()) || lines_[index].Text.empty()) return false;
  lines_.erase(lines_.begin() + index);
  if (lines_.empty()) Clear();
  return true;
}

void RelatedItemsList::SetCantidad(int index, std::string_view typed) {
  if (TNodo nodo = Nodo(index)) nodo->_Cantidad = CantidadTecleada(typed);
}

Currency RelatedItemsList::TotalCosto() const {
  Currency total;
  if (!enabled_) return total;
  for (const TRelatedLine& line : lines_) {
    // Lines without a node add nothing to the total.
    if (line.Nodo) total += line.Nodo->_RegCCosto.CostoPromedioBs * line.Nodo->_Cantidad;
  }
  return total;
}
