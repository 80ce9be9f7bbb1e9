/*
 * Finds a dataset's field by name, trying the remembered position first and falling back to
 * FieldByName, whose result is remembered for the next call.
 */
#include "core/data/field_cache.h"

#include <cstring>

#include "engine/dataset/dataset.h"
#include "engine/dataset/fields.h"

nuxtor::TField& TFieldCache::Field(nuxtor::TDataSet& dataset, const char* name) {
  // A new key starts at -1, which forces the lookup; if FieldByName throws, the entry stays and
  // the next call looks again.
  int32_t& position = positions_.try_emplace(TKey{&dataset, name}, -1).first->second;
  const nuxtor::TFields& fields = dataset.Fields();
  // The range is checked before indexing because a reopened table may have fewer fields than when
  // the position was stored.
  if (position >= 0 && position < fields.Count()) {
    nuxtor::TField* field = fields[position];
    if (std::strcmp(field->FieldName().c_str(), name) == 0) return *field;
  }
  nuxtor::TField* field = dataset.FieldByName(name);
  position = field->Index();
  return *field;
}
