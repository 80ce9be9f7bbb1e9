#include "engine/sql/sub_select_values.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>

#include "engine/sql/expression_evaluator.h"
#include "engine/sql/expression_values.h"

namespace nuxtor {

namespace {

using expression_values::IsTextType;
using expression_values::TextValue;

}  // namespace

TSubSelectValues::TSubSelectValues() : FLeft(std::make_unique<TExpToken>()), FRight(std::make_unique<TExpToken>()) {}

TSubSelectValues::~TSubSelectValues() = default;

void TSubSelectValues::Clear() {
  FValues.clear();
  FOrdered = false;
  FDataType = 0;
}

void TSubSelectValues::Load(TExpToken& token, size_t index) const {
  const std::string& bytes = FValues[index];
  token.IsNull = false;
  token.DataType = FDataType;
  token.SubType = FSubType;
  token.DataDecimals = FDataDecimals;
  token.SetDataSize(std::max<int32_t>(static_cast<int32_t>(bytes.size()), 1));
  std::memcpy(token.Value(), bytes.data(), bytes.size());
}

void TSubSelectValues::Add(const TExpToken& value, uint32_t locale_id) {
  if (value.IsNull) return;
  // A value unequal to itself (a NaN) is equal to no value either.
  const std::optional<int> self = CompareExpressionValues(value, value, true, locale_id);
  if (self && *self == kUnordered) return;
  FDataType = value.DataType;
  FSubType = value.SubType;
  FDataDecimals = value.DataDecimals;
  if (IsTextType(value.DataType)) {
    // Only the text counts, with its terminating zero.
    const std::string_view text = TextValue(value);
    FValues.emplace_back(std::string(text) + '\0');
    return;
  }
  const int32_t size = std::clamp(value.DataSize, 0, value.ValueBufferSize());
  FValues.emplace_back(reinterpret_cast<const char*>(value.Value()), static_cast<size_t>(size));
}

void TSubSelectValues::Finish(uint32_t locale_id) {
  FOrdered = false;
  if (FValues.empty()) return;
  Load(*FLeft, 0);
  // Some types (booleans, bytes) compare for equality alone: their values
  // are tested one by one.
  if (!CompareExpressionValues(*FLeft, *FLeft, false, locale_id)) return;
  std::vector<size_t> order(FValues.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    Load(*FLeft, a);
    Load(*FRight, b);
    return CompareExpressionValues(*FLeft, *FRight, false, locale_id) == -1;
  });
  std::vector<std::string> sorted;
  sorted.reserve(FValues.size());
  for (size_t index : order) sorted.push_back(std::move(FValues[index]));
  FValues = std::move(sorted);
  FOrdered = true;
}

bool TSubSelectValues::Contains(const TExpToken& value, uint32_t locale_id) {
  if (value.IsNull || FValues.empty()) return false;
  Load(*FLeft, 0);
  // The pair's order agrees with the column's own (a DATE against a
  // TIMESTAMP in milliseconds, an INTEGER against a FLOAT as a number):
  // the values equal to `value` lie together where a search finds them.
  if (FOrdered && CompareExpressionValues(*FLeft, value, false, locale_id)) {
    size_t low = 0;
    size_t high = FValues.size();
    while (low < high) {
      const size_t middle = low + (high - low) / 2;
      Load(*FLeft, middle);
      if (CompareExpressionValues(*FLeft, value, false, locale_id) == -1) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    if (low == FValues.size()) return false;
    Load(*FLeft, low);
    return CompareExpressionValues(*FLeft, value, true, locale_id) == 0;
  }
  if (!CompareExpressionValues(*FLeft, value, true, locale_id)) return false;  // no rule for the pair
  for (size_t index = 0; index < FValues.size(); ++index) {
    Load(*FLeft, index);
    if (CompareExpressionValues(*FLeft, value, true, locale_id) == 0) return true;
  }
  return false;
}

}  // namespace nuxtor
