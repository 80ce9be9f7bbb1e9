/*
 * Checks the table registry both as a list and as input to the storage engine. Two tests walk each
 * registered table, looking for repeated names, keys that match no field, and sizes or index
 * counts beyond the engine's limits. The others pin chosen tables: column counts and positions,
 * file names, the engine type each dataset type turns into, and key order. SchemaCreateParams is
 * the bridge between the two sides, turning a registry entry into the field and index definitions
 * that are inspected here. Nothing is written to disk, and the tests share no state, so they can
 * run in any order.
 */
#include "core/schema/schema_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "engine/cursor/field_sizes.h"
#include "engine/dataset/nuxtor_defs.h"
#include "engine/storage/data_header.h"
#include "engine/storage/data_table.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/index_definition.h"

namespace {

// std::toupper is undefined for negative values, and a char above 127 can be negative, hence the
// cast to unsigned char before the call.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Names are folded to upper case before they enter a set, so two that differ only in case count as
// duplicates. A set's insert() returns false in `second` when the name was already there.
TEST(SchemaRegistryTest, NamesAreUniqueAndEveryIndexKeyIsAFieldOfItsTable) {
  std::set<std::string> tables;
  for (const TSchemaTable& table : SchemaTables()) {
    SCOPED_TRACE(table.Name);
    EXPECT_TRUE(tables.insert(Upper(table.Name)).second) << "table registered twice";
    EXPECT_FALSE(table.Fields.empty());
    std::set<std::string> fields;
    for (const TSchemaField& field : table.Fields) {
      EXPECT_TRUE(fields.insert(Upper(field.Name)).second) << "field " << field.Name << " twice";
    }
    // This set starts afresh for each table: two tables may use the same index name, but one table
    // may not use it twice.
    std::set<std::string> indexes;
    for (const TSchemaIndex& index : table.Indexes) {
      EXPECT_TRUE(indexes.insert(Upper(index.Name)).second) << "index " << index.Name << " twice";
    }
    // SchemaCreateParams refuses a key that is not a field of the table.
    EXPECT_NO_THROW(SchemaCreateParams(table));
  }
}

TEST(SchemaRegistryTest, SizesPassTheDatasetCheckAndRecordsFitTheEngine) {
  for (const TSchemaTable& table : SchemaTables()) {
    SCOPED_TRACE(table.Name);
    for (const TSchemaField& field : table.Fields) {
      EXPECT_NO_THROW(nuxtor::CheckTypeSize(field.Type, field.Size)) << field.Name;
    }
    nuxtor::TTableCreateParams params = SchemaCreateParams(table);
    // The sum is kept in 64 bits, so adding up many 16-bit sizes cannot wrap around and slip under
    // the limit.
    int64_t length = 0;
    for (nuxtor::TFieldDefinition& field : params.FieldDefinitions) {
      // DataSize is worked out and stored before the field's record size is asked for. The write
      // goes to this test's own `params`, not to the registry.
      field.DataSize = static_cast<uint16_t>(nuxtor::CalculateFieldDataSize(field));
      length += nuxtor::GetFieldRecordSize(field);
    }
    EXPECT_LE(length, nuxtor::kMaxRecordLength);
    EXPECT_LE(params.NumberOfIndexes, nuxtor::kMaxSecondaryIndexes);
  }
}

// The stored lists are complete: the column counts the lists state.
TEST(SchemaRegistryTest, StoredListsHaveTheirColumnCounts) {
  // A column added to or removed from one of these tables must be matched by a new count here.
  struct Case {
    const char* table;
    std::size_t columns;
  };
  for (const Case& c :
       {Case{"Sinventario", 72}, Case{"Sclientes", 89}, Case{"Svendedores", 66}, Case{"Sproveedor", 61},
        Case{"SOperacionInv", 127}, Case{"SDetalleInv", 84}, Case{"SDetalleCompra", 84}, Case{"SDetalleVenta", 86}}) {
    const TSchemaTable* table = FindSchemaTable(c.table);
    ASSERT_NE(table, nullptr) << c.table;
    EXPECT_EQ(table->Fields.size(), c.columns) << c.table;
  }
  // A sales line ends with the moved origin columns and its own price.
  const TSchemaTable* sales = FindSchemaTable("sdetalleventa");
  // The name was given all in lower case, while the list above has it as SDetalleVenta, so finding
  // it also shows that the lookup ignores case.
  ASSERT_NE(sales, nullptr);
  // With the 86 columns expected above, n - 6 is position 80, n - 5 is 81 and n - 1 is 85, the
  // last one. Counting from the end ties the check to the tail of the table.
  const std::size_t n = sales->Fields.size();
  EXPECT_EQ(sales->Fields[n - 6].Name, "FDI_MONTOLIQUIDADO");
  EXPECT_EQ(sales->Fields[n - 5].Name, "FDI_TIPODOCUMENTOORIGEN");
  EXPECT_EQ(sales->Fields[n - 1].Name, "FDI_PRECIODEVENTADCTO");
  // The same column is the seventh of SDetalleInv, though it sits near the end of SDetalleVenta:
  // position belongs to the table, so it cannot be carried over from one line table to another.
  EXPECT_EQ(FindSchemaTable("SDetalleInv")->Fields[6].Name, "FDI_TIPODOCUMENTOORIGEN");
}

TEST(SchemaRegistryTest, FieldsBelongToTheirTableNotToTheirPrefix) {
  // FC_ serves customers and composites, FS_ serials and dictionaries.
  EXPECT_NE(FindSchemaTable("Sclientes")->FindField("FC_RIF"), nullptr);
  // The next check finds another FC_ field in this same table, so the null here comes from the
  // missing field and not from the prefix.
  EXPECT_EQ(FindSchemaTable("Scompuesto")->FindField("FC_RIF"), nullptr);
  EXPECT_NE(FindSchemaTable("Scompuesto")->FindField("FC_CODIGOP"), nullptr);
  EXPECT_EQ(FindSchemaTable("Sseriales")->FindField("FS_CAMPO"), nullptr);
  EXPECT_NE(FindSchemaTable("Sinventarioconfig")->FindField("FS_MODIFICABLE"), nullptr);
  // Two counters of one table: both auto-increment.
  const TSchemaTable* monedas = FindSchemaTable("Smoneda");
  EXPECT_TRUE(monedas->FindField("FM_CODE")->AutoIncrement());
  EXPECT_TRUE(monedas->FindField("BASE_AUTOINCREMENT")->AutoIncrement());
  EXPECT_TRUE(FindSchemaTable("Susuarios")->FindField("Clave")->Required);
}

// The suffix goes before a trailing "config", not after it: Sinventarioconfig with "02" gives
// Sinventario02config.DAT. Prefix and suffix are independent: SinvDep takes both, SOperacionInv
// only the prefix, SFixed only the suffix and Sdepositos neither.
TEST(SchemaRegistryTest, FileNamesTakeSuffixAndPrefixWhereTheTableSaysSo) {
  struct Case {
    const char* table;
    const char* file;
  };
  for (const Case& c : {Case{"Sinventario", "Sinventario02.DAT"}, Case{"Sinventarioconfig", "Sinventario02config.DAT"},
                        Case{"Sdepositosconfig", "Sdepositosconfig.DAT"}, Case{"SinvDep", "HIST_SinvDep02.DAT"},
                        Case{"SOperacionInv", "HIST_SOperacionInv.DAT"}, Case{"SEnsambles", "SEnsambles.DAT"},
                        Case{"SFixed", "SFixed02.DAT"}, Case{"Sdepositos", "Sdepositos.DAT"}}) {
    EXPECT_EQ(SchemaFileName(*FindSchemaTable(c.table), "02", "HIST_", ".DAT"), c.file);
  }
}

// Dataset types become the engine's types: (data type, subtype, length,
// decimals) as the engine numbers them.
TEST(SchemaRegistryTest, FieldsBecomeEngineDefinitionsOfTheirType) {
  struct Case {
    const char* table;
    const char* field;
    uint8_t data_type, sub_type;
    uint16_t length;
    uint8_t decimals;
    bool required;
  };
  const Case cases[] = {
      {"Sclientes", "FC_CODIGO", 1, 0, 30, 0, true},            // string 30
      {"Sclientes", "FC_SALDO", 8, 0, 0, 4, false},             // BCD 4
      {"Sclientes", "FC_RETENCION", 7, 0, 0, 0, false},         // float
      {"Sclientes", "FC_IMAGEN", 3, 26, 0, 0, false},           // graphic
      {"Sclientes", "FC_DIRECCION1", 3, 22, 0, 0, false},       // memo
      {"Sclientes", "FC_TIPO", 5, 0, 0, 0, false},              // int16
      {"Sclientes", "FC_STATUS", 4, 0, 0, 0, false},            // boolean
      {"Sclientes", "FC_FECHAINICIO", 2, 0, 0, 0, false},       // date
      {"Smoneda", "FM_FACTOR", 7, 21, 0, 0, false},             // currency
      {"Smoneda", "FM_CODE", 6, 29, 0, 0, true},                // autoinc
      {"Smoneda", "FM_LASTUPDATE", 11, 0, 0, 0, false},         // date-time
      {"SOperacionInv", "FTI_HORA", 10, 0, 0, 0, false},        // time
      {"SOperacionInv", "FTI_FORMADEPAGO", 3, 0, 0, 0, false},  // blob
  };
  for (const Case& c : cases) {
    const TSchemaTable* table = FindSchemaTable(c.table);
    const nuxtor::TTableCreateParams params = SchemaCreateParams(*table);
    // The lookup is by name, and the iterator found also gives the position that FieldNum is
    // checked against below.
    const auto field = std::find_if(params.FieldDefinitions.begin(), params.FieldDefinitions.end(),
                                    [&](const nuxtor::TFieldDefinition& f) { return f.FieldName == c.field; });
    ASSERT_NE(field, params.FieldDefinitions.end()) << c.field;
    EXPECT_EQ(field->DataType, c.data_type) << c.field;
    EXPECT_EQ(field->SubType, c.sub_type) << c.field;
    EXPECT_EQ(field->Length, c.length) << c.field;
    EXPECT_EQ(field->Decimals, c.decimals) << c.field;
    EXPECT_EQ(field->Required, c.required) << c.field;
    // Field numbers count from 1 in list order: the field at offset 0 must have number 1. Index
    // keys refer to fields by these numbers.
    EXPECT_EQ(field->FieldNum, field - params.FieldDefinitions.begin() + 1) << c.field;
  }
  // Names are stored in Windows-1252.
  const nuxtor::TTableCreateParams users = SchemaCreateParams(*FindSchemaTable("Susuarios"));
  // The accented letter is the single byte F3 here, where UTF-8 would take two. The escape ends
  // before the n because n is not a hexadecimal digit.
  EXPECT_EQ(users.FieldDefinitions[4].FieldName, "FechaCreaci\xF3n");
  // Indexes: key field numbers in key order, options, the primary index.
  const nuxtor::TTableCreateParams stock = SchemaCreateParams(*FindSchemaTable("SinvDep"));
  // Slot 0 is the primary index. Its key is fields 1 to 5 in KeyFields[0] to KeyFields[4], and the
  // 0 in KeyFields[5] marks the end of the key.
  EXPECT_EQ(stock.IndexDefinitions[0].KeyFields[0], 1);
  EXPECT_EQ(stock.IndexDefinitions[0].KeyFields[4], 5);
  EXPECT_EQ(stock.IndexDefinitions[0].KeyFields[5], 0);
  // Secondary indexes start at slot 1, so slot 2 is the second of them.
  const nuxtor::TIndexDefinition& load = stock.IndexDefinitions[2];
  EXPECT_EQ(load.IndexName, "FT_KEYLOAD");
  // The key runs 3, 2 and not 2, 3: the order of the key's fields is kept and not sorted into
  // table order.
  EXPECT_EQ(load.KeyFields[0], 3);  // FT_CODIGODEPOSITO
  EXPECT_EQ(load.KeyFields[1], 2);  // FT_CODIGOPRODUCTO
  // The primary index is not counted, so this table fills slots 0 to 3.
  EXPECT_EQ(stock.NumberOfIndexes, 3);
}

TEST(SchemaRegistryTest, DocumentHeadersCarryTheUpgradedIndexSet) {
  const TSchemaTable* headers = FindSchemaTable("SOperacionInv");
  for (const char* name :
       {"FTI_KEYPERSONACONTACTO", "FTI_KEYDOCUMENTOSHARE", "FTI_KEYFECHASHARE", "FTI_KEYPERSONACONTACTOSHARE",
        "FTI_KEYLOTE", "FTI_KEYORIGEN", "FTI_KEYREPORT", "FTI_VENDEDOR"}) {
    ASSERT_NE(headers->FindIndex(name), nullptr) << name;
  }
  // The order of the names in Keys is the sort order of the index, so the whole string is compared
  // and not just the set of fields.
  EXPECT_EQ(headers->FindIndex("FTI_VENDEDOR")->Keys, "FTI_VENDEDORASIGNADO;FTI_FECHAEMISION;FTI_TIPO;FTI_RESPONSABLE");
  EXPECT_TRUE(headers->FindIndex("FTI_KEYPERSONACONTACTOSHARE")->CaseInsensitive);
  // File maintenance upgrades a table with fewer than 10 index names.
  EXPECT_GE(headers->Indexes.size() + 1, 10u);
}

}  // namespace
