// FieldAt: a field found by name once and then at the position it was found
// in, checked by its name. A product load reads the same fields of the same
// tables every time, and a lookup by name walks the table's whole list.
#pragma once

#include <string_view>

#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

// The field `name` of `table`, or null. `hint` keeps the field's position
// between calls (-1 at first); a table whose fields changed is searched again.
inline nuxtor::TField* FieldAt(nuxtor::TNUXTORTable& table, std::string_view name, int& hint) {
  const nuxtor::TFields& fields = table.Fields();
  if (hint >= 0 && hint < table.FieldCount()) {
    nuxtor::TField* field = fields[hint];
    if (field->FieldName() == name) return field;
  }
  nuxtor::TField* field = fields.FindField(name);
  hint = field != nullptr ? fields.IndexOf(field) : -1;
  return field;
}

// FieldAt, raising FieldByName's error when the table has no such field.
inline nuxtor::TField* FieldAtOrFail(nuxtor::TNUXTORTable& table, std::string_view name, int& hint) {
  nuxtor::TField* field = FieldAt(table, name, hint);
  return field != nullptr ? field : table.FieldByName(name);
}
