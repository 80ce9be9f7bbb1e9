// TFieldCache: field lookups by name for code that writes or reads the same
// fields of a table row after row (a posting's item rows, a calculated-field
// event that runs on every value written). FieldByName walks the field list;
// the cache keeps the position it found and, on every later use, only checks
// that the field there still has that name.
//
// Guarantees:
//  1. Field(dataset, name) is the field dataset.FieldByName(name) gives, and
//     raises as it does when there is none: a position is used only while
//     the field at it bears exactly `name` (names are unique in a dataset),
//     so a table reopened with other fields, or another dataset at the same
//     address, is looked up again.
//  2. `name` is a text that lives as long as the cache (a literal): its
//     address is part of the key.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace nuxtor {
class TDataSet;
class TField;
}  // namespace nuxtor

class TFieldCache {
 public:
  TFieldCache() = default;
  TFieldCache(const TFieldCache&) = delete;
  TFieldCache& operator=(const TFieldCache&) = delete;

  // REQUIRES: `name` outlives the cache.
  nuxtor::TField& Field(nuxtor::TDataSet& dataset, const char* name);

 private:
  struct TKey {
    const nuxtor::TDataSet* dataset;
    const char* name;
    bool operator==(const TKey&) const = default;
  };
  struct TKeyHash {
    size_t operator()(const TKey& key) const noexcept {
      return std::hash<const void*>()(key.dataset) * 31 + std::hash<const void*>()(key.name);
    }
  };
  std::unordered_map<TKey, int32_t, TKeyHash> positions_;  // where the field was found
};
