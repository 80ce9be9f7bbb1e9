// The registry's tables of each data module, one source file per module,
// and the small helpers those files share to write field lists.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "core/schema/schema_registry.h"

namespace schema {

using FieldList = std::vector<TSchemaField>;

std::vector<TSchemaTable> SistemaTables();
std::vector<TSchemaTable> InventarioTables();
std::vector<TSchemaTable> ProveedoresTables();
std::vector<TSchemaTable> ClientesTables();
std::vector<TSchemaTable> BancosTables();
std::vector<TSchemaTable> TransaccionesTables();

// `prefix` + n + `suffix` for n from `first` to `last`, all of one type.
FieldList Numbered(std::string_view prefix, int first, int last, std::string_view suffix, nuxtor::TFieldType type,
                   uint16_t size = 0);
// The lists joined in order.
FieldList Join(std::initializer_list<FieldList> parts);

// The columns of a field dictionary (the configuration dictionary of the
// system module plus FS_MODIFICABLE, which the user-field configurator
// writes).
FieldList DictionaryFields();
// The columns of an account ledger (receivables "FCC", payables "FCP") and
// of the withholding vouchers kept with the same field names, with the
// indexes every ledger of the prefix carries.
FieldList CuentasFields(std::string_view prefix);
std::vector<TSchemaIndex> CuentasIndexes(std::string_view prefix);

// A field dictionary named `name` + "config" in the configuration folder.
TSchemaTable Dictionary(std::string_view name, std::string_view module, bool inventory_suffix = false);

}  // namespace schema
