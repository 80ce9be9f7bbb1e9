// Result tables and live results: where a statement's result or target
// table lives and what it is called, the structure of a canned result
// (columns, hidden bookkeeping columns, indexes), the conditions for a live
// result, an existing index that gives an ORDER BY, and the field mapping
// through which a live result shows its columns.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/path_helpers.h"

namespace nuxtor {

namespace {

constexpr int32_t kMaxOrderKeyFields = 127;  // RecordID takes the last key place
constexpr int32_t kMaxGroupKeyFields = 128;

// The database origin of a column: a server's database name, else the path.
std::string DatabaseOrigin(const TDataQuery& query, const TSourceTable& table) {
  // The origin on a server is a database name, so clients do not see the path. Elsewhere the
  // table's directory name serves when no directory object is attached.
  if (query.GetDataSession()->GetIsServer()) return table.FDirectoryName;
  return table.FDataDirectory != nullptr ? table.FDataDirectory->GetDirectory() : table.FDirectoryName;
}

void AppendKey(TIndexDefinition& index, uint16_t field, bool descending) {
  // A field past the last key place is dropped without an error. Callers that need the record ID
  // at the end must stop early enough to leave room for it.
  if (index.KeyFieldCount >= kMaxKeyFields) return;
  index.KeyFields[index.KeyFieldCount] = field;
  index.KeyDescendingFields[index.KeyFieldCount] = descending;
  ++index.KeyFieldCount;
}

TFieldDefinition BookkeepingField(uint16_t number, const std::string& name, uint8_t type) {
  TFieldDefinition field;
  field.FieldNum = number;
  // The field's own number is part of its name, so two averages in one result do not get the same
  // bookkeeping name.
  field.FieldName = name + std::to_string(number);
  field.DataType = type;
  field.Hidden = true;
  return field;
}

// True for a column that is just a source field. Only such a column can take over the definition
// or the index position of that field.
bool IsPlainColumn(const TResultField& field) { return !field.FIsExpression && field.FCalculationType == rcNone; }

}  // namespace

// Both directory and table name must match, so tables of the same name in different databases are
// different tables.
bool TDataQuery::SameSourceTable(const TSourceTable* table) const {
  for (const auto& source : FSourceTables)
    if (OSCompareFileNames(source->FDirectoryName, table->FDirectoryName) == 0 &&
        OSCompareFileNames(source->FTableName, table->FTableName) == 0)
      return true;
  return false;
}

// Settles the directory and name of the result table and creates its cursor; CreateResultTable
// then builds the table. An empty target name gives an in-memory result. Otherwise the text up to
// the last separator chooses the database, and a bare name uses the database of the statement.
void TDataQuery::AssignResultTableParams() {
  TDataSession* session = GetDataSession();
  TDataDirectory* database = GetDataDirectory();
  std::string name = FResultTableName;
  // Both kinds of slash are accepted; after this only "/" has to be looked for.
  std::replace(name.begin(), name.end(), '\\', '/');
  const std::string& extension = DataEngine()->DataExtension();
  // The result of an earlier run goes first, before its cursor and directory pointers are
  // overwritten below.
  FreeResultTable();
  if (name.empty()) {
    // A result of its own lives in memory (spilling past the budget): a
    // statement run again opens, creates and removes no file for it.
    std::string path;
    session->DoGetPath(kMemoryDatabaseName, path);
    FResultDataDirectory = session->OpenDataDirectory(kMemoryDatabaseName, path, false, false, false);
    FResultTable = new TDataCursor(FResultDataDirectory);
    FResultTable->SetTableName(ExtractFileRoot(FResultDataDirectory->GetTempDataTableName(), extension));
    FResultTable->SetErrorTableName("query (" + FResultTable->GetTableName() + ")");
    return;
  }
  // For "/data/out/Sales" the directory part becomes "/data/out/" and the table "Sales". A colon
  // separates too, so a memory or drive prefix may stand directly before the table name.
  const size_t separator = name.find_last_of("/:");
  const std::string table_name = ExtractFileRoot(name.substr(separator == std::string::npos ? 0 : separator + 1),
                                                 extension);
  if (separator != std::string::npos) {
    std::string directory = name.substr(0, separator + 1);
    if (session->GetIsServer()) {
      // On a server the part before the table is a database name and not a path: "Sales/Orders"
      // gives the name "Sales", and DoGetPath supplies where it lies.
      directory.erase(std::remove(directory.begin(), directory.end(), '/'), directory.end());
      std::string path;
      session->DoGetPath(directory, path);
      FResultDataDirectory = session->OpenDataDirectory(directory, path, false, false, true);
      uint32_t rights = 0;
      session->DoGetRights(directory, rights);
      // Checked before the result cursor exists, so nothing is created in a database where the
      // check fails.
      CheckResultRights(FResultDataDirectory);
    } else if (MemoryDirectory(directory)) {
      std::string path;
      session->DoGetPath(kMemoryDatabaseName, path);
      FResultDataDirectory = session->OpenDataDirectory(kMemoryDatabaseName, path, false, false, false);
    } else {
      while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
      FResultDataDirectory = session->OpenDataDirectory("", directory, false, false, false);
    }
  } else if (session->GetIsServer()) {
    FResultDataDirectory =
        session->OpenDataDirectory(database->GetName(), database->GetDirectory(), false, false, true);
    uint32_t rights = 0;
    session->DoGetRights(database->GetName(), rights);
    CheckResultRights(FResultDataDirectory);
  } else {
    FResultDataDirectory = session->OpenDataDirectory(database->GetInMemory() ? std::string(kMemoryDatabaseName)
                                                                             : database->GetName(),
                                                      database->GetDirectory(), false, false, false);
  }
  // SELECT ... INTO creates a permanent table: on a server that takes the
  // create and insert rights, not only the read right.
  if (FQueryType == kStatementSelect && session->GetIsServer()) {
    session->DoCheckRights(FResultDataDirectory, drCreate);
    session->DoCheckRights(FResultDataDirectory, drInsert);
  }
  FResultTable = new TDataCursor(FResultDataDirectory);
  FResultTable->SetTableName(table_name);
}

// Defines the columns, the bookkeeping fields and the indexes, and then creates the table. It
// relies on the result numbers from VerifyResultFields and on the cursor made by
// AssignResultTableParams.
void TDataQuery::CreateResultTable() {
  TTableCreateParams params;
  std::vector<TFieldDefinition>& fields = params.FieldDefinitions;
  if (FIdentityOnly) {
    TFieldDefinition identity;
    identity.FieldNum = 1;
    identity.FieldName = "Identity";
    identity.DataType = dtInteger;
    fields.push_back(identity);
  } else {
    for (const auto& column : FResultFields) {
      const TResultField& field = *column;
      TFieldDefinition definition;
      TSourceTable* source = field.FSourceTable;
      // The result takes the largest BLOB block size among the open source cursors. A closed
      // cursor is not asked.
      if (source != nullptr && source->FDataCursor != nullptr && source->FDataCursor->GetIsOpen())
        FBlobBlockSize = std::max(FBlobBlockSize, source->FDataCursor->GetBlobBlockSize());
      // A plain column copies the definition of its source field, which keeps its type, length and
      // decimals exactly. A computed one is described from the types found during verification.
      if (IsPlainColumn(field) && source != nullptr && field.FFieldNum > 0) {
        definition = source->FDataCursor->GetPhysicalFieldDefinition(field.FFieldNum);
      } else {
        definition.DataType = field.FResultDataType;
        definition.SubType = field.FResultSubType;
        if (field.FResultDataType == dtString)
          definition.Length = static_cast<uint16_t>(std::max(field.FResultDataSize - 1, 1));
        else if (field.FResultDataType == dtBytes || field.FResultDataType == dtVarBytes)
          definition.Length = field.FResultDataSize;
        else if (field.FResultDataType == dtBCD)
          definition.Decimals = field.FResultDataDecimals;
      }
      // The definition copied above still describes the source field. Number and name are replaced
      // by those of the result, and the source's rules for values are cleared: they apply to rows
      // of that table, and a required flag, for example, could refuse a null that the result has
      // to hold.
      definition.FieldNum = field.FResultNum;
      definition.FieldName = field.FResultName;
      definition.ExpressionField = false;
      definition.ExpressionTokens = nullptr;
      definition.CharCase = 0;
      definition.Required = false;
      definition.Default.clear();
      definition.Minimum.clear();
      definition.Maximum.clear();
      definition.Compression = 0;
      definition.Hidden = field.FIsHidden;
      definition.FieldOrigin.clear();
      definition.FieldDatabaseOrigin.clear();
      // An expression has no single source field, so its origins stay empty. An aggregate of a
      // field still names that field.
      if (!field.FIsExpression && source != nullptr) {
        definition.FieldOrigin = source->FTableName + "." + field.FFieldName;
        definition.FieldDatabaseOrigin = DatabaseOrigin(*this, *source);
      }
      fields.push_back(std::move(definition));
    }
    // A second pass, so that the bookkeeping fields come behind all result columns and leave their
    // numbers alone. With three columns, of which the second is an average and the third a
    // standard deviation, the count of the average is field 4, and the count and sum of the
    // deviation are 5 and 6.
    for (const auto& column : FResultFields) {
      if (column->FCalculationType == rcAvg) {
        column->FCountNum = static_cast<uint16_t>(fields.size() + 1);
        fields.push_back(BookkeepingField(column->FCountNum, "Sys__Avg__Count", dtInteger));
      } else if (column->FCalculationType == rcStdDev) {
        column->FCountNum = static_cast<uint16_t>(fields.size() + 1);
        fields.push_back(BookkeepingField(column->FCountNum, "Sys__StdDev__Count", dtInteger));
        column->FSumNum = static_cast<uint16_t>(fields.size() + 1);
        fields.push_back(BookkeepingField(column->FSumNum, "Sys__StdDev__Sum", dtFloat));
      }
    }
    const bool intersect = std::any_of(FMergeQueries.begin(), FMergeQueries.end(), [](const auto& merge) {
      return merge->FMergeType == mtIntersect || merge->FMergeType == mtIntersectAll;
    });
    // One mark field is enough for the whole result, however many INTERSECT partners there are.
    if (intersect)
      fields.push_back(BookkeepingField(static_cast<uint16_t>(fields.size() + 1), "Sys__Intersect__Mark", dtBoolean));
  }

  // The primary index: the ORDER BY, else the master table's key order.
  TIndexDefinition& primary = params.IndexDefinitions[0];
  // Uniqueness comes from the record ID appended as the last key field; rows with equal ORDER BY
  // values would otherwise collide.
  primary.KeyUnique = true;
  primary.KeyCompressionType = icFull;
  if (!FOrderByFields.empty() && !FIdentityOnly) {
    primary.KeyCaseInsensitive = FOrderByCaseInsensitive;
    bool all_descending = true;
    for (const auto& item : FOrderByFields) {
      // Stops one place early so that the record ID still fits.
      if (primary.KeyFieldCount >= kMaxOrderKeyFields) break;
      AppendKey(primary, item->FFieldNum, item->FDescending);
      all_descending = all_descending && item->FDescending;
    }
    // The index as a whole is marked descending only if every item is; mixed directions are kept
    // per key field.
    primary.KeyDescending = all_descending;
  } else if (TSourceTable* master = GetMasterSourceTable(); master != nullptr && !FIdentityOnly) {
    const TIndexDefinition& key = master->FDataCursor->GetIndexDefinition(0);
    for (int32_t k = 0; k < key.KeyFieldCount && k < kMaxKeyFields; ++k) {
      for (const auto& column : FResultFields) {
        // Key fields are table field numbers, while the new index needs result numbers, so each
        // one is translated through the column that shows it. BLOB columns are left out of the
        // key.
        if (column->FSourceTable == master && IsPlainColumn(*column) && column->FFieldNum == key.KeyFields[k] &&
            column->FResultDataType != dtBlob)
          AppendKey(primary, column->FResultNum, key.KeyDescendingFields[k]);
      }
    }
  }
  AppendKey(primary, static_cast<uint16_t>(kRecordIDFieldNum), false);

  // Second index: the grouping or the distinct rows.
  if (FGroupedResult && !FSingleRowResult && !FGroupByFields.empty()) {
    // Slot 0 is the primary index, so the first further index goes in slot 1 and NumberOfIndexes
    // counts only the further ones.
    TIndexDefinition& group = params.IndexDefinitions[1];
    group.IndexName = "GroupBy";
    group.KeyUnique = false;
    group.KeyCompressionType = icFull;
    for (const auto& item : FGroupByFields) {
      if (group.KeyFieldCount >= kMaxGroupKeyFields) break;
      AppendKey(group, item->FFieldNum, false);
    }
    params.NumberOfIndexes = 1;
    // Without an ORDER BY the grouping also replaces the primary key built above, so the rows come
    // out in group order. The copy has no name and ends in the record ID, which makes it unique.
    if (FOrderByFields.empty()) {
      TIndexDefinition copy = group;
      copy.IndexName.clear();
      copy.KeyUnique = true;
      AppendKey(copy, static_cast<uint16_t>(kRecordIDFieldNum), false);
      primary = copy;
    }
  } else if (FDistinctResult) {
    TIndexDefinition& distinct = params.IndexDefinitions[1];
    distinct.IndexName = "Distinct";
    // Not unique, because two different rows can have the same hash; a unique key would refuse the
    // second of them.
    distinct.KeyUnique = false;
    distinct.KeyCompressionType = icDuplicateByte;
    AppendKey(distinct, static_cast<uint16_t>(kRecordHashFieldNum), false);
    params.NumberOfIndexes = 1;
  }

  FResultTable->SetExclusive(true);
  // Only a result without a target name is temporary; a table named by the statement stays.
  FResultTable->SetTemporary(FResultTableName.empty());
  FResultTable->SetResultSet(true);
  params.NewLocaleID = FLocaleID;
  params.NewUserMajorVersion = FUserMajorVersion;
  params.NewUserMinorVersion = FUserMinorVersion;
  params.NewBlobBlockSize = FBlobBlockSize;
  params.NewDescription = FDescription;
  params.NewEncrypted = FEncrypted;
  params.NewPassword = FEncryptionPassword;
  params.NewLastAutoIncID = -1;
  // The page size depends on the fields and all key definitions, so it is computed after both are
  // complete.
  params.NewIndexPageSize = TDataCursor::GetMaxPageSize(fields, params.NumberOfIndexes, params.IndexDefinitions);
  FResultTable->CreateTable(params, false, true);
}

// A live result shows the source table's own rows, so anything that joins, groups, merges or
// limits rows rules it out. CheckForLiveOrderBy must have run before, as its flags are read here.
bool TDataQuery::CanReturnLiveResult() {
  // A negative FTopRows means that no row limit was given; a limit of 0 is still a limit and rules
  // out a live result.
  if (!FWantLiveResult || !FResultTableName.empty() || FDistinctResult || FJoinedResult || FSourceTables.size() != 1 ||
      FGroupedResult || FHavingExpressionTokens || FHasBlobExpressions || FTopRows >= 0 || !FMergeQueries.empty() ||
      !FSubQueries.empty())
    return false;
  // A live result has no table of its own to sort, so its order must come from an index the source
  // table already has.
  if (!FOrderByFields.empty() && (!FOrderByExistingIndex || FOrderByContainsExpressions)) return false;
  // A calculated column of a live result is evaluated by the cursor over its
  // mapped fields, while the expression names the table's own field
  // numbers: such a result is canned until the two agree.
  if (FHasExpressions) return false;
  if (FSubSelectType == stSubSelect) return true;
  // An INSERT that selects from its own target must not read it live: rows just inserted could
  // turn up in the selection and be inserted again. A canned result fixes the rows first.
  if (FSubSelectType == stInsertSelect) {
    const TDataQuery* parent = FParentQuery;
    const TSourceTable* target = parent != nullptr ? parent->GetMasterSourceTable() : nullptr;
    return target == nullptr || !SameSourceTable(target);
  }
  return true;
}

// Looks for an index of the master table that already gives the ORDER BY. All three members are
// reset first, so each early return leaves the answer that there is none.
void TDataQuery::CheckForLiveOrderBy() {
  FOrderByContainsExpressions = false;
  FOrderByIndexPos = 0;
  FOrderByExistingIndex = false;
  if (FOrderByFields.empty()) return;
  TSourceTable* master = GetMasterSourceTable();
  TIndexDefinition candidate;
  candidate.KeyCaseInsensitive = FOrderByCaseInsensitive;
  for (const auto& item : FOrderByFields) {
    if (item->FFieldNum < 1 || item->FFieldNum > FResultFields.size()) return;
    const TResultField& column = *FResultFields[item->FFieldNum - 1u];
    // An index of the master can only order by the master's own fields, so one computed column or
    // one from another table ends the search.
    if (!IsPlainColumn(column) || column.FSourceTable != master) {
      FOrderByContainsExpressions = true;
      break;
    }
    // The candidate key uses the table's field number, not the result number: ordering by result
    // column 1 that shows table field 4 puts 4 in the key, because it is compared with the table's
    // indexes.
    AppendKey(candidate, column.FFieldNum, item->FDescending);
    if (item->FDescending) candidate.KeyDescending = true;
  }
  if (!FMergeQueries.empty() || FOrderByContainsExpressions || master == nullptr) return;
  TDataCursor& cursor = *master->FDataCursor;
  const int32_t count = cursor.GetDataTable()->GetIndexCount();
  // The upper bound is inclusive because position 0 is the primary index and the others follow
  // from 1. The first match is taken, so the primary index is preferred.
  for (int32_t pos = 0; pos <= count && pos < kIndexSlotCount - 1; ++pos) {
    const TIndexDefinition& index = cursor.GetIndexDefinition(pos);
    if (index.KeyFieldCount == 0) continue;
    if (cursor.CompareIndexDefinitions(candidate, index, !FAutoOrderedResult, true)) {
      FOrderByExistingIndex = true;
      FOrderByIndexPos = static_cast<uint8_t>(pos);
      return;
    }
  }
}

// Gives the master's own cursor the column list of the statement instead of copying rows. It needs
// a master table; CanReturnLiveResult requires exactly one source table.
void TDataQuery::SetupLiveMapping() {
  TSourceTable& master = *GetMasterSourceTable();
  TDataCursor& cursor = *master.FDataCursor;
  std::vector<TFieldDefinition> definitions;
  for (const auto& column : FResultFields) {
    const TResultField& field = *column;
    TFieldDefinition definition;
    if (field.FIsExpression || field.FCalculationType != rcNone) {
      definition.DataType = field.FResultDataType;
      definition.SubType = field.FResultSubType;
      if (field.FResultDataType == dtString)
        definition.Length = static_cast<uint16_t>(std::max(field.FResultDataSize - 1, 1));
      else if (field.FResultDataType == dtBytes || field.FResultDataType == dtVarBytes)
        definition.Length = field.FResultDataSize;
      else if (field.FResultDataType == dtBCD)
        definition.Decimals = field.FResultDataDecimals;
      definition.ExpressionField = true;
      // The pointer is borrowed from the result field, so FResultFields must outlive the mapping
      // that uses it.
      definition.ExpressionTokens = field.FExpressionTokens.get();
      definition.FieldNum = field.FResultNum;
      definition.FieldName = field.FResultName;
    } else {
      definition = cursor.GetPhysicalFieldDefinition(field.FFieldNum);
      definition.FieldOrigin = master.FTableName + "." + field.FFieldName;
      // Keeps the link back to the table: a column shown first that reads table field 4 has
      // OriginFieldNum 4 and FieldNum 1. Unlike in CreateResultTable, the rules for values copied
      // from the source field are kept.
      definition.OriginFieldNum = field.FFieldNum;
      definition.FieldDatabaseOrigin = DatabaseOrigin(*this, master);
      definition.FieldName = field.FResultName;
      definition.FieldNum = field.FResultNum;
    }
    definitions.push_back(std::move(definition));
  }
  // Installed in one call once all definitions are ready, in the order of the result columns.
  cursor.SetFieldMapping(std::move(definitions));
}

}  // namespace nuxtor
