/*
 * Builds the table definitions a company's database is created from, and translates them into the
 * storage engine's creation parameters. The module functions each return their tables;
 * SchemaTables gathers these once into a list that the lookups then share. For creation, field
 * positions become engine field numbers counted from 1, and index keys, written as names separated
 * by ";", are resolved to those numbers. The order of a table's field list therefore decides its
 * stored layout. The helpers at the end build the field and index lists that several tables have
 * in common.
 */
#include "core/schema/schema_registry.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "core/schema/schema_modules.h"
#include "core/text_codec.h"
#include "engine/dataset/nuxtor_defs.h"
#include "engine/storage/data_table.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/field_types.h"
#include "engine/storage/index_definition.h"

namespace {

// Compares byte by byte, so a UTF-8 letter such as "ó" counts as two and takes part in the length
// check. The cast to unsigned char is needed because toupper is undefined for negative char
// values, which such bytes can be.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Splits on ";" and drops empty pieces, so "A;;B;" gives A and B, and an empty string gives no
// names.
std::vector<std::string> SplitKeys(std::string_view keys) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= keys.size()) {
    // The last name has no separator after it: find then returns npos, which min cuts down to the
    // length. The next start is one past the end and stops the loop.
    const std::size_t end = std::min(keys.find(';', start), keys.size());
    if (end > start) names.emplace_back(keys.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// The number is the field's place in its table counted from 1, the same numbering SetKeys writes
// into the indexes.
nuxtor::TFieldDefinition EngineField(const TSchemaField& field, uint16_t number) {
  nuxtor::TFieldDefinition definition;
  definition.FieldNum = number;
  // Engine names are Windows-1252 ("FechaCreación").
  definition.FieldName = Utf8ToWin1252(field.Name);
  // Both maps are indexed by the dataset type, so that one value selects the engine's main type
  // and its subtype together.
  definition.DataType = nuxtor::FldTypeMap[field.Type];
  definition.SubType = static_cast<uint8_t>(nuxtor::FldSubTypeMap[field.Type]);
  definition.Required = field.Required;
  // Size has a different meaning per type. An ftString of 30 gives Length 30, while an ftBCD of 4
  // gives Decimals 4 and leaves Length alone. For other types the size is not passed on.
  switch (field.Type) {
    case nuxtor::ftString:
    case nuxtor::ftFixedChar:
    case nuxtor::ftBytes:
    case nuxtor::ftVarBytes:
      definition.Length = field.Size;
      break;
    case nuxtor::ftBCD:
      definition.Decimals = static_cast<uint8_t>(field.Size);
      break;
    default:
      break;
  }
  return definition;
}

// Turns key names into field numbers, keeping their order, since the first key is the most
// significant. With FX_TIPO and FX_CODIGO as fields 1 and 2, "FX_TIPO;FX_CODIGO" gives 1, 2 and
// then zeros.
void SetKeys(nuxtor::TIndexDefinition& index, const TSchemaTable& table, std::string_view keys) {
  const std::vector<std::string> names = SplitKeys(keys);
  // Field numbers start at 1, so 0 marks a key position that is not in use.
  index.KeyFields.fill(0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    uint16_t number = 0;
    for (std::size_t f = 0; f < table.Fields.size(); ++f) {
      if (SameName(table.Fields[f].Name, names[i])) number = static_cast<uint16_t>(f + 1);
    }
    // No field matched. Throwing here stops a misspelt key before the table is created, instead of
    // leaving a 0 inside the key list.
    if (number == 0) {
      throw std::invalid_argument("la tabla " + table.Name + " no tiene el campo " + names[i] + " del índice");
    }
    index.KeyFields[i] = number;
  }
}

}  // namespace

// The pointer refers to an element of Fields, so it is valid only while that vector is left
// unchanged. The result is null when no name matches.
const TSchemaField* TSchemaTable::FindField(std::string_view name) const {
  for (const TSchemaField& field : Fields) {
    if (SameName(field.Name, name)) return &field;
  }
  return nullptr;
}

const TSchemaIndex* TSchemaTable::FindIndex(std::string_view name) const {
  for (const TSchemaIndex& index : Indexes) {
    if (SameName(index.Name, name)) return &index;
  }
  return nullptr;
}

bool CompanyTable(const TSchemaTable& table) {
  return table.Folder != TSchemaFolder::Accounting && table.Folder != TSchemaFolder::PointOfSale;
}

const std::vector<TSchemaTable>& SchemaTables() {
  // Built on the first call and constant from then on, so references and pointers into it, such as
  // those FindSchemaTable returns, stay good while the program runs. C++ guarantees that the
  // initialisation happens once even with several threads.
  static const std::vector<TSchemaTable> tables = [] {
    std::vector<TSchemaTable> all;
    // The order of the modules here is the order of the tables in the list.
    for (auto module : {schema::SistemaTables, schema::InventarioTables, schema::ProveedoresTables,
                        schema::ClientesTables, schema::BancosTables, schema::TransaccionesTables}) {
      // Each call returns a fresh vector that lives until its loop ends, so its tables can be
      // moved out instead of copied.
      for (TSchemaTable& table : module()) all.push_back(std::move(table));
    }
    return all;
  }();
  return tables;
}

const TSchemaTable* FindSchemaTable(std::string_view name) {
  for (const TSchemaTable& table : SchemaTables()) {
    if (SameName(table.Name, name)) return &table;
  }
  return nullptr;
}

std::string SchemaFileName(const TSchemaTable& table, std::string_view inventory_suffix,
                           std::string_view history_prefix, std::string_view extension) {
  std::string name = table.Name;
  if (table.InventorySuffix) {
    constexpr std::string_view kConfig = "config";
    // The length test comes first because the subtraction below would wrap around for a name
    // shorter than "config". Both the folder and the ending must match; any other table takes the
    // suffix at its end.
    const bool dictionary = table.Folder == TSchemaFolder::Config && name.size() > kConfig.size() &&
                            SameName(std::string_view(name).substr(name.size() - kConfig.size()), kConfig);
    // For "SSistemaconfig" with the suffix "02" the position is 14 - 6 = 8, which gives
    // "SSistema02config". Without the ending, "SFixed" becomes "SFixed02".
    name.insert(dictionary ? name.size() - kConfig.size() : name.size(), inventory_suffix);
  }
  if (table.HistoryPrefix) name.insert(0, history_prefix);
  return name + std::string(extension);
}

// Fields are numbered in list order, so inserting one in the middle shifts the number of each
// field after it. Index keys follow by themselves, because they are looked up by name on each
// call.
nuxtor::TTableCreateParams SchemaCreateParams(const TSchemaTable& table) {
  nuxtor::TTableCreateParams params;
  params.NewUserMajorVersion = 1;
  for (std::size_t i = 0; i < table.Fields.size(); ++i) {
    params.FieldDefinitions.push_back(EngineField(table.Fields[i], static_cast<uint16_t>(i + 1)));
  }
  // An empty Primary leaves the primary index as the default parameters have it, meaning order by
  // record number.
  if (!table.Primary.empty()) SetKeys(params.IndexDefinitions[nuxtor::kPrimaryIndexPos], table, table.Primary);
  for (const TSchemaIndex& index : table.Indexes) {
    // The counter is raised before it serves as the slot, so after the loop it equals the slot of
    // the last secondary index.
    nuxtor::TIndexDefinition& definition = params.IndexDefinitions[static_cast<std::size_t>(++params.NumberOfIndexes)];
    definition.IndexName = index.Name;
    definition.KeyUnique = index.Unique;
    definition.KeyCaseInsensitive = index.CaseInsensitive;
    SetKeys(definition, table, index.Keys);
  }
  return params;
}

namespace schema {

// Both ends are included and numbers are not padded: "NOMBRE_PRECIO" from 1 to 6 gives
// NOMBRE_PRECIO1 to NOMBRE_PRECIO6. If first is greater than last the list is empty.
FieldList Numbered(std::string_view prefix, int first, int last, std::string_view suffix, nuxtor::TFieldType type,
                   uint16_t size) {
  FieldList fields;
  for (int n = first; n <= last; ++n) {
    fields.push_back({std::string(prefix) + std::to_string(n) + std::string(suffix), type, size, false});
  }
  return fields;
}

// Keeps the order of the parts, which becomes the stored field order. Elements of an initializer
// list are const, so the fields are copied.
FieldList Join(std::initializer_list<FieldList> parts) {
  FieldList fields;
  for (const FieldList& part : parts) fields.insert(fields.end(), part.begin(), part.end());
  return fields;
}

FieldList DictionaryFields() {
  using namespace nuxtor;
  return {
      {"FS_CAMPO", ftString, 40, true},
      {"FS_TITULO", ftString, 60},
      {"FS_MENSAJE", ftString, 120},
      {"FS_TIPO", ftString, 40},
      {"FS_LONGITUD", ftSmallint},
      {"FS_DECIMAL", ftSmallint},
      {"FS_FIJO", ftBoolean},
      {"FS_EDITPRESENTA", ftBoolean},
      {"FS_TRUNCPRESENTA", ftBoolean},
      {"FS_EDIT", ftBoolean},
      {"FS_LOOKUPFILE", ftString, 40},
      {"FS_LOOKUPFIELD", ftString, 40},
      {"FS_LOOKUPORDER", ftString, 100},
      {"FS_LOOKUPFILTER", ftString, 250},
      {"FS_LOOKUPINDEX", ftString, 50},
      {"FS_INFOTITLE", ftBoolean},
      {"FS_ITEMS", ftString, 250},
      {"FS_DEFAULTVALUE", ftString, 100},
      {"FS_MODIFICABLE", ftBoolean},
  };
}

// The prefix goes in without its underscore. Exactly "FCC" selects the receivables columns; any
// other value takes the payables ones. The shared columns come first, so they have the same
// numbers on both sides: CODIGOUNICO2 is field 7 in each.
FieldList CuentasFields(std::string_view prefix) {
  using namespace nuxtor;
  struct Column {
    const char* suffix;
    TFieldType type;
    uint16_t size;
  };
  // Fields as the posting, payment and withholding code uses them; the
  // unique code and BASE_AUTOINCREMENT share the table's counter.
  static constexpr Column kColumns[] = {
      {"CODIGO", ftString, 30},
      {"NUMERO", ftString, 30},
      {"NUMERO2", ftString, 30},
      {"TIPOTRANSACCION", ftSmallint, 0},
      {"TIPOOPERACION", ftString, 10},
      {"CODIGOUNICO", ftAutoInc, 0},
      {"CODIGOUNICO2", ftInteger, 0},
      {"CONTROL", ftString, 30},
      {"SERIE", ftString, 20},
      {"FECHAEMISION", ftDate, 0},
      {"HORAEMISION", ftTime, 0},
      {"FECHAVENCIMIENTO", ftDate, 0},
      {"FECHARECEPCION", ftDate, 0},
      {"FECHALIBRO", ftDate, 0},
      {"MONEDA", ftInteger, 0},
      {"FACTORCAMBIO", ftCurrency, 0},
      {"FACTORREFERENCIA", ftCurrency, 0},
      {"MONTODOCUMENTO", ftCurrency, 0},
      {"MONTOORIGINAL", ftCurrency, 0},
      {"MONTOORIGINALEXT", ftCurrency, 0},
      {"SALDODOCUMENTO", ftCurrency, 0},
      {"MONTOMONEDAEXT", ftCurrency, 0},
      {"SALDOMONEDAEXT", ftCurrency, 0},
      {"BASEIMPONIBLE", ftCurrency, 0},
      {"BASEIMPONIBLE2", ftCurrency, 0},
      {"IMPUESTO1", ftCurrency, 0},
      {"IMPUESTO1PORCENT", ftCurrency, 0},
      {"IMPUESTO2", ftCurrency, 0},
      {"IMPUESTO2PORCENT", ftCurrency, 0},
      {"MTOIMPUESTO1", ftCurrency, 0},
      {"MTOIMPUESTO2", ftCurrency, 0},
      {"MONTORETENCION", ftCurrency, 0},
      {"BASERETENCION", ftCurrency, 0},
      {"PAGOORIGINAL", ftCurrency, 0},
      {"CODERETENCION", ftString, 10},
      {"COSTOOPERACION", ftCurrency, 0},
      {"MTOCOMISION", ftCurrency, 0},
      {"ESPAGO", ftBoolean, 0},
      {"ESRETENCION", ftBoolean, 0},
      {"DESCRIPCIONMOV", ftMemo, 0},
      {"DOCUMENTOORIGEN", ftString, 30},
      {"FORMAPAGO", ftBlob, 0},
      {"ULTABONOMTO", ftCurrency, 0},
      {"ULTABONODCTO", ftString, 30},
      {"ULTFECHAABONO", ftDateTime, 0},
      {"USUARIO", ftInteger, 0},
      {"VIENEDE", ftSmallint, 0},
      {"VTANAPAGO", ftSmallint, 0},
      {"CTOCOSTO", ftString, 30},
      {"MONTOIVA", ftCurrency, 0},
      {"MONTOLIQUIDADO", ftCurrency, 0},
      // The withholding vouchers' own fields.
      {"SUSTRAENDO", ftCurrency, 0},
      {"REFERENCIA", ftString, 30},
      {"DESCRIPCION", ftString, 100},
      {"RIF", ftString, 50},
      {"NIT", ftString, 50},
      {"TELEFONO", ftString, 100},
      {"DIRECCION", ftMemo, 0},
  };
  static constexpr Column kReceivables[] = {
      {"CODAUTORIZADO", ftString, 10},    {"DOCUMENTOAPARTADO", ftString, 30}, {"NROVENDEDOR", ftString, 30},
      {"AFECTACOMISIONES", ftBoolean, 0}, {"AFECTALIBROVENTAS", ftBoolean, 0}, {"AFECTAVENTASMES", ftBoolean, 0},
      {"DEPOSITADO", ftBoolean, 0},       {"ESCHEQUEDEVUELTO", ftBoolean, 0},  {"MONTOPAGOADELANTADO", ftCurrency, 0},
      {"IMPUESTOORG", ftCurrency, 0},     {"MACHINENAME", ftString, 20},       {"MONEDACAMBIO", ftString, 10},
      {"FACTORVUELTO", ftCurrency, 0},    {"VUELTOORG", ftCurrency, 0},
  };
  static constexpr Column kPayables[] = {
      {"AFECTACOMPRASMES", ftBoolean, 0},  {"AFECTALIBROCOMPRAS", ftBoolean, 0}, {"SINCREDITOFISCAL", ftBoolean, 0},
      {"DOCUMENTOAFECTADO", ftString, 30}, {"ORDENPAGO", ftString, 30},
  };
  // The receivable and payable posting window's own fields (change data,
  // the posting machine, the applied document).
  static constexpr Column kQueue[] = {
      {"ESCHEQUE", ftBoolean, 0},         {"FECHAPROXIMA", ftDate, 0},   {"ORIGENCAMBIO", ftSmallint, 0},
      {"CODECAMBIO", ftString, 10},       {"FACTORVUELTOTIPO", ftSmallint, 0}, {"ADELANTOXCAMBIO", ftSmallint, 0},
  };
  // These two are already in the payables list above, so only the receivables side needs them
  // added; in the shared list they would appear twice on the other side.
  static constexpr Column kQueueReceivables[] = {
      {"ORDENPAGO", ftString, 30},
      {"DOCUMENTOAFECTADO", ftString, 30},
  };
  // Apart from CONVERTED, these columns are already in the receivables list, hence their addition
  // to the payables side alone.
  static constexpr Column kQueuePayables[] = {
      {"ESCHEQUEDEVUELTO", ftBoolean, 0}, {"MACHINENAME", ftString, 20}, {"MONEDACAMBIO", ftString, 10},
      {"FACTORVUELTO", ftCurrency, 0},    {"VUELTOORG", ftCurrency, 0},  {"CONVERTED", ftBoolean, 0},
      {"NROVENDEDOR", ftString, 30},
  };
  const std::string lead = std::string(prefix) + "_";
  FieldList fields;
  auto add = [&](const Column& column) {
    // Only the CODIGO column is required; the comparison uses the bare suffix, before the prefix
    // is joined to it.
    fields.push_back({lead + column.suffix, column.type, column.size, std::string_view(column.suffix) == "CODIGO"});
  };
  for (const Column& column : kColumns) add(column);
  if (prefix == "FCC") {
    for (const Column& column : kReceivables) add(column);
  } else {
    for (const Column& column : kPayables) add(column);
  }
  for (const Column& column : kQueue) add(column);
  if (prefix == "FCC") {
    for (const Column& column : kQueueReceivables) add(column);
  } else {
    for (const Column& column : kQueuePayables) add(column);
  }
  fields.push_back({"BASE_AUTOINCREMENT", ftAutoInc});
  return fields;
}

// Every key must be a field CuentasFields makes for the same prefix, or SetKeys throws when the
// table is created. CODAUTORIZADO exists only among the receivables, so that key is left out of
// KEYAUTORIZADOS for the payables.
std::vector<TSchemaIndex> CuentasIndexes(std::string_view prefix) {
  const std::string p(prefix);
  std::vector<TSchemaIndex> indexes = {
      {p + "_KEYAUTOINC", p + "_CODIGOUNICO", true},
      {p + "_KEYAUTORIZADOS", p + "_CODIGO;" + (p == "FCC" ? p + "_CODAUTORIZADO;" : "") + p + "_FECHAEMISION"},
      {p + "_KEYNUMERO2", p + "_CODIGO;" + p + "_NUMERO2"},
      {p + "_KEYTIPO", p + "_CODIGO;" + p + "_TIPOTRANSACCION;" + p + "_NUMERO"},
      {p + "_KEYFECHA", p + "_FECHAEMISION"},
  };
  if (p == "FCC") {
    indexes.push_back({"FCC_KEYAPARTADOS", "FCC_CODIGO;FCC_DOCUMENTOAPARTADO;FCC_TIPOTRANSACCION"});
    // A document's own entry by its number, as on the payables (annulment).
    indexes.push_back({"FCC_KEYPAGOSFACT", "FCC_CODIGO;FCC_NUMERO;FCC_TIPOTRANSACCION"});
  } else {
    // The names are written out in full, so this branch fits only the prefix "FCP".
    indexes.push_back({"FCP_KEYPAGOSFACT", "FCP_CODIGO;FCP_NUMERO;FCP_TIPOTRANSACCION"});
  }
  // The entries settled against an entry (annulment).
  indexes.push_back({p + "_KEYCIERRE", p + "_CODIGO;" + p + "_CODIGOUNICO2"});
  return indexes;
}

// Appends "config" to the table's name, the ending SchemaFileName looks for when it places the
// inventory suffix.
TSchemaTable Dictionary(std::string_view name, std::string_view module, bool inventory_suffix) {
  TSchemaTable table;
  table.Name = std::string(name) + "config";
  table.Module = std::string(module);
  table.Folder = TSchemaFolder::Config;
  table.InventorySuffix = inventory_suffix;
  table.Fields = DictionaryFields();
  // A field's row is found by a key search for its internal name.
  table.Primary = "FS_CAMPO";
  return table;
}

}  // namespace schema
