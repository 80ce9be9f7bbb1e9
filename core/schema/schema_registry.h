// The schema registry: every table of the six data modules (system,
// inventory, suppliers, customers, banks, documents), with its name as the
// program opens it, its folder and naming rules, its fields in stored order
// and every index the program sets on it. The company installer creates the
// tables from it; the program itself never creates a table.
//
// Fields belong to one table: prefixes such as FC_ or FS_ serve several
// tables and say nothing about where a field lives.
//
// Invariants of the registry, which its tests check:
//  1. Table names are unique without regard to case; field names are
//     unique within their table, index names within theirs.
//  2. Every key of an index names a field of its table.
//  3. Every size passes the dataset layer's CheckTypeSize for its type.
//  4. A table's record fits the engine's record length.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dataset/field_type.h"

namespace nuxtor {
struct TTableCreateParams;
}

// Where a table lives, relative to DATABASEPATH.
enum class TSchemaFolder : uint8_t {
  Local,    // the program folder (LOCALPATH): the companies table
  Data,     // DATAPATH
  History,  // HISTORIADATAPATH: documents, receivables, payables
  Config,   // CONFIGPATH: field dictionaries
  Sucursales,  // DATAPATH + SUCURSALPATH: the branch register and stock
  // Outside the company tree, installed by other products: the accounting
  // product's tables and the point-of-sale change log.
  Accounting,
  PointOfSale,
};

struct TSchemaField {
  std::string Name{};
  nuxtor::TFieldType Type = nuxtor::ftUnknown;
  // Characters of a string, decimals of a BCD, 0 for every other type.
  uint16_t Size = 0;
  bool Required = false;

  // The engine assigns the value on insert. Two such fields of one table
  // share the table's one counter, so they get the same value.
  bool AutoIncrement() const { return Type == nuxtor::ftAutoInc; }
};

struct TSchemaIndex {
  std::string Name{};
  std::string Keys{};  // field names separated by ";", most significant first
  bool Unique = false;
  bool CaseInsensitive = false;
};

struct TSchemaTable {
  std::string Name{};    // as the program writes it, without suffix, prefix or extension
  std::string Module{};  // the data module that opens it (TSistemaFiles, …)
  TSchemaFolder Folder = TSchemaFolder::Data;
  bool InventorySuffix = false;  // PREFIJOINV goes before the extension (or before "config")
  bool HistoryPrefix = false;    // PREFIXHISTORICO goes before the name
  // Opened only when present (the audit, the VAT scale, the assemblies).
  bool Optional = false;
  // The field list was gathered from the fields the program uses, not from a
  // stored definition.
  bool Inferred = false;
  std::string Primary{};  // key fields of the primary index; empty: by record number
  std::vector<TSchemaField> Fields{};
  std::vector<TSchemaIndex> Indexes{};  // secondary indexes, in creation order

  const TSchemaField* FindField(std::string_view name) const;
  const TSchemaIndex* FindIndex(std::string_view name) const;
};

// Whether a company receives the table (those of the point-of-sale and
// accounting products are installed by them).
bool CompanyTable(const TSchemaTable& table);

// Every registered table, module by module.
const std::vector<TSchemaTable>& SchemaTables();
// The table registered under `name` (compared without regard to case), or
// null.
const TSchemaTable* FindSchemaTable(std::string_view name);

// The live tables whose copies the annulment folder (DATAPATH + ANULARPATH)
// keeps, with the same structures: the annulled documents as they were
// (item lines of both sides go to SDetalleInv). The two side item tables
// stay empty: the documents data module opens them when the viewer points
// it at the folder.
inline constexpr std::string_view kAnnulmentTables[] = {"SOperacionInv",  "SDetalleInv",   "SDetallePartes",
                                                        "Sseriales",      "SDetalleVenta", "SDetalleCompra"};
// The annulment folder's name inside the data folder.
inline constexpr std::string_view kAnnulmentFolder = "Anulaciones";

// The file name of `table` without folder: history prefix + name + inventory
// suffix (before "config" for a dictionary) + extension.
std::string SchemaFileName(const TSchemaTable& table, std::string_view inventory_suffix,
                           std::string_view history_prefix, std::string_view extension);

// The engine's creation parameters for `table`: fields numbered from 1 with
// the engine types of their dataset types, the primary index and the
// secondary ones. Raises std::invalid_argument for an index key that is not
// a field of the table.
nuxtor::TTableCreateParams SchemaCreateParams(const TSchemaTable& table);
