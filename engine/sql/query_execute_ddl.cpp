// Table, index and transaction statements: their clauses become the
// engine's field and index definitions, and the cursor's table maintenance
// and the database's transactions do the work. CREATE TABLE never replaces
// a table, a unique CREATE INDEX over duplicate keys fails, and an ALTER
// TABLE that changes nothing leaves the table alone.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/data_query.h"
#include "engine/sql/expression_verifier.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/index_definition.h"
#include "engine/storage/os_layer.h"

namespace nuxtor {

namespace {

// Parsed clauses are first turned into complete field and index definitions, and only then does
// one cursor call change the table, so a clause error found on the way ends the statement before
// that call. Fields are always built before indexes, because index keys are stored as field
// numbers looked up in the field list. ExecuteTableStatement resets the target cursor, opens it
// where the current structure or rows are needed, and relies on a guard to close it on every exit.
// ExecuteTransactionStatement uses no cursor and works on the database directly.
constexpr size_t kMaxNameLength = 60;
constexpr size_t kMaxTextLength = 100;
// The last index slot is reserved for the text index; slot 0 holds the primary index and secondary
// indexes follow it.
constexpr int32_t kTextIndexPos = kIndexSlotCount - 1;

// Closes the target cursor whatever happens.
struct TCloseTarget {
  TDataCursor& cursor;
  ~TCloseTarget() {
    // The destructor may run while another exception unwinds the stack, where a second one leaving
    // it would end the process, so a failing close is swallowed.
    try {
      if (cursor.GetIsOpen()) cursor.CloseCursor(false);
    } catch (...) {
    }
  }
};

// Names are cut to 60 bytes and the description, default, minimum and maximum texts to 100. The
// caller supplies the field number, which index keys refer to.
TFieldDefinition FieldFromClause(const TCreateField& column, uint16_t number) {
  TFieldDefinition field;
  field.FieldNum = number;
  field.FieldName = column.FFieldName.substr(0, kMaxNameLength);
  field.DataType = column.FDataType;
  field.SubType = column.FSubType;
  // Length is taken over for these three types only and Decimals for BCD only; other types keep
  // the definition's initial values.
  if (column.FDataType == kFieldTypeString || column.FDataType == kFieldTypeBytes ||
      column.FDataType == kFieldTypeVarBytes)
    field.Length = column.FLength;
  if (column.FDataType == kFieldTypeBCD) field.Decimals = column.FDecimals;
  field.Description = column.FDescription.substr(0, kMaxTextLength);
  field.CharCase = column.FCharCase;
  field.Required = column.FRequired;
  field.Default = column.FDefaultValue.substr(0, kMaxTextLength);
  field.Minimum = column.FMinimumValue.substr(0, kMaxTextLength);
  field.Maximum = column.FMaximumValue.substr(0, kMaxTextLength);
  field.Compression = column.FCompression;
  return field;
}

// The number of the index field `name` among `fields`; RecordID -1 and
// RecordHash -2; 0 when none.
int32_t IndexFieldNumber(const std::vector<TFieldDefinition>& fields, const std::string& name) {
  // Real columns are searched before the two pseudo names, so a column actually called RecordID is
  // found as itself. The result is the field's number, not its position in the list.
  for (const TFieldDefinition& field : fields)
    if (OSCompareFileNames(field.FieldName, name) == 0) return field.FieldNum;
  if (OSCompareFileNames(name, "RecordID") == 0) return kRecordIDFieldNum;
  if (OSCompareFileNames(name, "RecordHash") == 0) return kRecordHashFieldNum;
  return 0;
}

void FillKeyFields(TExpressionVerifier& verifier, const std::vector<TFieldDefinition>& fields,
                   const TCreateIndex& clause, TIndexDefinition& index, bool descending_allowed) {
  index.KeyFieldCount = 0;
  index.KeyDescending = false;
  for (const auto& item : clause.FFieldsList) {
    const int32_t number = IndexFieldNumber(fields, item->FFieldName);
    // The lines below rely on this call not returning: 0 stands for no field and must not be
    // stored as a key.
    if (number == 0) verifier.ExpectedTokenTypesError(item->FExpressionTokens.get(), 1u << etFIELD);
    // The key arrays have a fixed size, so this check must stay ahead of the writes.
    if (index.KeyFieldCount >= kMaxKeyFields) break;
    // The key number is unsigned, so the pseudo fields' negative numbers wrap: -1 is stored as
    // 65535 and -2 as 65534.
    index.KeyFields[index.KeyFieldCount] = static_cast<uint16_t>(number);
    const bool descending = descending_allowed && item->FDescending;
    index.KeyDescendingFields[index.KeyFieldCount] = descending;
    // The index-wide flag is set as soon as one key descends; the array tells which ones do.
    if (descending) index.KeyDescending = true;
    ++index.KeyFieldCount;
  }
}

TIndexDefinition IndexFromClause(TExpressionVerifier& verifier, const std::vector<TFieldDefinition>& fields,
                                 const TCreateIndex& clause) {
  TIndexDefinition index;
  FillKeyFields(verifier, fields, clause, index, true);
  index.IndexName = clause.FIndexName.substr(0, kMaxNameLength);
  index.KeyUnique = clause.FUnique;
  index.KeyCaseInsensitive = clause.FCaseInsensitive;
  index.KeyCompressionType = clause.FCompressionLevel;
  index.NoKeyStatistics = clause.FNoKeyStats;
  return index;
}

TIndexDefinition TextIndexFromClause(TExpressionVerifier& verifier, const std::vector<TFieldDefinition>& fields,
                                     const TCreateIndex& clause) {
  // The preset definition supplies everything but the keys. FillKeyFields resets the key count
  // before adding the clause's columns, and passing false makes it ignore a descending mark.
  TIndexDefinition index = FullTextIndexDefinition();
  FillKeyFields(verifier, fields, clause, index, false);
  return index;
}

// The statement's callbacks, attached to the target cursor for the run.
void ForwardProgress(void* client, uint16_t percent) { static_cast<TDataQuery*>(client)->Progress(percent); }
void ForwardSteppedProgress(void* client, const std::string& step, uint16_t percent) {
  static_cast<TDataQuery*>(client)->SteppedProgress(step, percent);
}
void ForwardLog(void* client, const std::string& text) { static_cast<TDataQuery*>(client)->Log(text); }
// The answers go back to the cursor through the two references, so they must be passed on as
// references and not as copies.
void ForwardDataLost(void* client, uint8_t cause, const std::string& context, bool& go_on, bool& stop_asking) {
  static_cast<TDataQuery*>(client)->DataLost(cause, context, go_on, stop_asking);
}

// The query pointer given here is what the forwarding functions cast back to TDataQuery, so
// nothing else may be passed as the client.
void AttachCallbacks(TDataCursor& cursor, TDataQuery* query) {
  cursor.SetProgressCallback(query, ForwardProgress);
  cursor.SetSteppedProgressCallback(query, ForwardSteppedProgress);
  cursor.SetLogCallback(query, ForwardLog);
  cursor.SetDataLostCallback(query, ForwardDataLost);
}

// Closes the cursor before setting the open modes, so that flags left from an earlier use do not
// carry over into the next OpenCursor.
void PrepareTarget(TDataCursor& cursor, bool exclusive) {
  if (cursor.GetIsOpen()) cursor.CloseCursor(false);
  cursor.SetExclusive(exclusive);
  cursor.SetTemporary(false);
  cursor.SetResultSet(false);
  cursor.SetSystemOpen(false);
}

// Asks the directory and does not open the table, so it can be called before OpenCursor.
bool TableExists(TDataCursor& cursor) {
  return cursor.GetDataDirectory()->DataTableExists(cursor.GetTableName(), false, false);
}

}  // namespace

// Works in two stages. The first switch handles the statements that need their own preparation,
// and each of its cases returns; the remaining types leave it through default and share the
// preparation before the second switch.
void TDataQuery::ExecuteTableStatement() {
  TDataCursor& target = *FResultTable;
  TExpressionVerifier& verifier = Verifier();
  // Declared before anything is opened, so that the early returns and exceptions below all close
  // the cursor.
  TCloseTarget closer{target};
  FRowsAffected = 0;
  switch (FQueryType) {
    case kStatementCreateTable: {
      PrepareTarget(target, true);
      // This return comes before the clauses are translated, so an unknown index column is not
      // reported when the table already exists.
      if (FOnlyIfNotExists && TableExists(target)) return;
      TTableCreateParams params;
      uint16_t number = 0;
      // Numbers start at 1 and follow the order of the clauses, since 0 means no field in
      // IndexFieldNumber.
      for (const auto& column : FCreateFields) params.FieldDefinitions.push_back(FieldFromClause(*column, ++number));
      // The primary key clause (the unnamed one) takes position 0; without
      // one the primary index is the automatic one and every UNIQUE column
      // is a secondary index.
      std::vector<const TCreateIndex*> clauses;
      for (const auto& clause : FCreateIndexes)
        if (clause->FIndexName.empty()) clauses.push_back(clause.get());
      // The null entry holds slot 0 for the automatic primary index. With two named clauses A and
      // B and no primary key the list becomes null, A, B.
      if (clauses.empty()) clauses.push_back(nullptr);
      for (const auto& clause : FCreateIndexes)
        if (!clause->FIndexName.empty()) clauses.push_back(clause.get());
      for (size_t i = 0; i < clauses.size() && i + 1 < static_cast<size_t>(kTextIndexPos); ++i) {
        if (clauses[i] == nullptr) {
          params.IndexDefinitions[i] = AutoPrimaryIndexDefinition();
          continue;
        }
        params.IndexDefinitions[i] = IndexFromClause(verifier, params.FieldDefinitions, *clauses[i]);
        // A primary key is unique whether or not its clause says so.
        if (i == 0) params.IndexDefinitions[i].KeyUnique = true;
      }
      // Only secondary indexes are counted, so the entry for slot 0 is taken off: null, A, B gives
      // 3 - 1 = 2. The minimum matches the bound of the loop above, so the count never covers a
      // slot the loop did not fill.
      params.NumberOfIndexes = static_cast<int32_t>(std::min<size_t>(clauses.size(), kTextIndexPos - 1)) - 1;
      if (FCreateTextIndex)
        params.IndexDefinitions[kTextIndexPos] =
            TextIndexFromClause(verifier, params.FieldDefinitions, *FCreateTextIndex);
      params.NewLocaleID = FLocaleID;
      params.NewUserMajorVersion = FUserMajorVersion;
      params.NewUserMinorVersion = FUserMinorVersion;
      params.NewLastAutoIncID = FLastAutoInc;
      params.NewBlobBlockSize = FBlobBlockSize;
      params.NewDescription = FDescription;
      params.NewPassword = FEncryptionPassword;
      params.NewEncrypted = FEncrypted;
      // A page size given in the statement is used as it is. Otherwise the default is raised when
      // the keys call for more: a default of 4096 against a computed 8192 gives 8192. The
      // computation reads the fields, indexes and index count, so it must follow them.
      params.NewIndexPageSize =
          FIndexPageSizeSet
              ? FIndexPageSize
              : std::max(FIndexPageSize, TDataCursor::GetMaxPageSize(params.FieldDefinitions, params.NumberOfIndexes,
                                                                      params.IndexDefinitions));
      const bool words = FStopWordsSet || FSpaceCharsSet || FIncludeCharsSet;
      // Never over an existing table: that is an error (13060), not a
      // replacement.
      target.CreateTable(params, false, words);
      // The word settings are written once the table exists. A null stop word list tells that none
      // was given, while the two character sets are passed either way.
      if (words) {
        target.SetTextIndexParams(FStopWordsSet ? &FStopWords : nullptr, FSpaceChars, FIncludeChars);
        target.WriteTextIndexParams();
      }
      return;
    }
    case kStatementAlterTable: {
      PrepareTarget(target, true);
      if (FOnlyIfExists && !TableExists(target)) return;
      // The system open is for reading the current structure only; it is switched off again before
      // the table is altered.
      target.SetSystemOpen(true);
      target.OpenCursor();
      TTableCreateParams params;
      bool altered = false;
      // Passes the flag through and notes that an option was given. Naming an option counts as a
      // change even when its value equals the current one, unlike the column attributes handled by
      // replace.
      const auto option = [&](bool set) {
        if (set) altered = true;
        return set;
      };
      params.NewEncrypted = option(FEncryptedSet) ? FEncrypted : target.GetEncrypted();
      // The password follows the encryption clause: both come from the statement or both from the
      // table.
      params.NewPassword = FEncryptedSet ? FEncryptionPassword : target.GetPassword();
      params.NewLocaleID = option(FLocaleIDSet) ? FLocaleID : target.GetLocaleID();
      params.NewIndexPageSize = option(FIndexPageSizeSet) ? FIndexPageSize : target.GetIndexPageSize();
      params.NewBlobBlockSize = option(FBlobBlockSizeSet) ? FBlobBlockSize : target.GetBlobBlockSize();
      params.NewDescription = option(FDescriptionSet) ? FDescription : target.GetDescription();
      params.NewUserMajorVersion = option(FUserMajorVersionSet) ? FUserMajorVersion : target.GetUserMajorVersion();
      params.NewUserMinorVersion = option(FUserMinorVersionSet) ? FUserMinorVersion : target.GetUserMinorVersion();
      params.NewLastAutoIncID = -1;
      if (FStopWordsSet || FSpaceCharsSet || FIncludeCharsSet) altered = true;
      std::vector<TFieldDefinition>& fields = params.FieldDefinitions;
      // New columns are numbered above the highest number among the copied fields, so they take no
      // number that a kept index key refers to. With fields 1, 2 and 5 the next column gets 6,
      // even if 5 is dropped in the same statement.
      int32_t highest = 0;
      for (int32_t position = 1; position <= target.GetFieldCount(); ++position) {
        const TFieldDefinition& field = target.GetFieldDefinitionByPos(position);
        if (field.Hidden) continue;
        fields.push_back(field);
        highest = std::max<int32_t>(highest, field.FieldNum);
      }
      // Gives the 0-based place in the list as edited so far, or -1. Because earlier clauses have
      // already taken effect, a column dropped by one clause can be added again by a later one.
      const auto find = [&](const std::string& name) {
        for (size_t i = 0; i < fields.size(); ++i)
          if (OSCompareFileNames(fields[i].FieldName, name) == 0) return static_cast<int32_t>(i);
        return -1;
      };
      // Clauses are applied in the order written, and each position is counted in the list the
      // previous clause left.
      for (const auto& clause : FCreateFields) {
        TExpToken* at = clause->FExpressionTokens.get();
        if (clause->FAddField) {
          if (find(clause->FFieldName) >= 0) {
            // Skipped without marking a change, so a statement made only of such clauses does not
            // rebuild the table.
            if (clause->FOnlyIfNotExists) continue;
            verifier.GeneralError(at, "Duplicate " + clause->FFieldName + " column not allowed");
          }
          altered = true;
          const TFieldDefinition added = FieldFromClause(*clause, static_cast<uint16_t>(++highest));
          // Positions count from 1. With three columns, position 2 inserts at index 1 and position
          // 4 appends; 0, meaning none given, and anything above 4 append as well.
          if (clause->FAtPos >= 1 && clause->FAtPos <= fields.size() + 1)
            fields.insert(fields.begin() + (clause->FAtPos - 1), added);
          else
            fields.push_back(added);
          continue;
        }
        const int32_t index = find(clause->FFieldName);
        if (index < 0) {
          if (clause->FOnlyIfExists) continue;
          verifier.ExpectedTokenTypesError(at, 1u << etFIELD);
        }
        if (clause->FDropField) {
          altered = true;
          fields.erase(fields.begin() + index);
          continue;
        }
        // REDEFINE.
        TFieldDefinition field = fields[static_cast<size_t>(index)];
        // The column is taken out before its new place is worked out, so the position is the one
        // it ends up at. For A, B, C, D, moving A to 3 leaves B, C, D, inserts at index 2 and
        // gives B, C, A, D. A position past the end is limited to the end.
        fields.erase(fields.begin() + index);
        size_t place = static_cast<size_t>(index);
        if (clause->FAtPos >= 1) place = std::min<size_t>(clause->FAtPos - 1u, fields.size());
        // A move alone is a change too: doing nothing would report one not made.
        if (place != static_cast<size_t>(index)) altered = true;
        // A data type of 0 means the clause names no type. Length and decimals are compared only
        // for types that use them, so restating the current type is not a change.
        if (clause->FDataType != 0 &&
            (clause->FDataType != field.DataType || clause->FSubType != field.SubType ||
             ((field.DataType == kFieldTypeString || field.DataType == kFieldTypeBytes ||
               field.DataType == kFieldTypeVarBytes) && clause->FLength != field.Length) ||
             (field.DataType == kFieldTypeBCD && clause->FDecimals != field.Decimals))) {
          field.DataType = clause->FDataType;
          field.SubType = clause->FSubType;
          // Values the new type does not use are zeroed, so that a string of length 30 turned into
          // an integer does not keep the 30.
          field.Length = (clause->FDataType == kFieldTypeString || clause->FDataType == kFieldTypeBytes ||
                          clause->FDataType == kFieldTypeVarBytes)
                             ? clause->FLength
                             : 0;
          field.Decimals = clause->FDataType == kFieldTypeBCD ? clause->FDecimals : 0;
          altered = true;
        }
        // Compared byte for byte, not through OSCompareFileNames as the lookup is, so any
        // difference in spelling counts as a rename.
        if (!clause->FNewFieldName.empty() && clause->FNewFieldName != field.FieldName) {
          field.FieldName = clause->FNewFieldName.substr(0, kMaxNameLength);
          altered = true;
        }
        // Marks a change only when the value really differs. The texts are cut to 100 before they
        // get here, so repeating a 120-byte default compares equal to the 100 bytes already
        // stored.
        const auto replace = [&](bool set, auto& member, const auto& value) {
          if (!set || member == value) return;
          member = value;
          altered = true;
        };
        replace(clause->FDescriptionSet, field.Description, clause->FDescription.substr(0, kMaxTextLength));
        replace(clause->FCharCaseSet, field.CharCase, clause->FCharCase);
        replace(clause->FRequiredSet, field.Required, clause->FRequired);
        replace(clause->FDefaultValueSet, field.Default, clause->FDefaultValue.substr(0, kMaxTextLength));
        replace(clause->FMinimumValueSet, field.Minimum, clause->FMinimumValue.substr(0, kMaxTextLength));
        replace(clause->FMaximumValueSet, field.Maximum, clause->FMaximumValue.substr(0, kMaxTextLength));
        replace(clause->FCompressionSet, field.Compression, clause->FCompression);
        // The copy goes back as an ordinary stored column, without the expression pointer taken
        // over from the cursor's definition.
        field.ExpressionField = false;
        field.ExpressionTokens = nullptr;
        fields.insert(fields.begin() + static_cast<std::ptrdiff_t>(place), field);
      }
      const int32_t count = target.GetIndexCount();
      // The count leaves out the primary index, hence the inclusive bound: a count of 2 copies
      // slots 0, 1 and 2. The text index has its own slot and is copied separately.
      for (int32_t i = 0; i <= count && i < kTextIndexPos; ++i)
        params.IndexDefinitions[i] = target.GetIndexDefinition(i);
      params.NumberOfIndexes = count;
      params.IndexDefinitions[kTextIndexPos] = target.GetIndexDefinition(kTextIndexPos);
      bool primary_dropped = false;
      // In ALTER TABLE each of these clauses acts on slot 0, the primary index; secondary indexes
      // are carried over as copied.
      for (const auto& clause : FCreateIndexes) {
        altered = true;
        if (clause->FDropIndex) {
          // Dropping the primary key puts the automatic index in its place, so slot 0 stays
          // filled.
          params.IndexDefinitions[0] = AutoPrimaryIndexDefinition();
          primary_dropped = true;
          continue;
        }
        // ADD is accepted when the table has only the automatic primary index, or when an earlier
        // clause of this statement dropped the key, as in a drop followed by an add.
        if (clause->FAddIndex && !primary_dropped && !target.GetAutoPrimaryIndex())
          verifier.GeneralError(clause->FLine, clause->FColumn,
                                "Cannot REDEFINE an existing primary index using the ADD keyword");
        // Keys are looked up in the edited list, so a primary key may name a column that this same
        // statement adds or renames.
        params.IndexDefinitions[0] = IndexFromClause(verifier, fields, *clause);
        params.IndexDefinitions[0].KeyUnique = true;
      }
      if (FCreateTextIndex) {
        altered = true;
        params.IndexDefinitions[kTextIndexPos] = TextIndexFromClause(verifier, fields, *FCreateTextIndex);
      }
      // Set before the early return, so that it also tells when the statement found nothing to do.
      FStructureAltered = altered;
      // Everything needed has been copied into params by now, so the structure can be read no
      // further from here on.
      target.CloseCursor(false);
      target.SetSystemOpen(false);
      if (!altered) return;
      target.SetExclusive(true);
      AttachCallbacks(target, this);
      // The word settings are passed as pointers, null when the clause is absent, which keeps an
      // absent setting distinct from an empty one.
      target.AlterTable(params, FNoBackups, true, true, FStopWordsSet ? &FStopWords : nullptr,
                        FSpaceCharsSet ? &FSpaceChars : nullptr, FIncludeCharsSet ? &FIncludeChars : nullptr);
      return;
    }
    case kStatementCreateIndex: {
      // The first open is shared, enough to check for the index and resolve its columns. The
      // exclusive open comes only when there is an index to build.
      PrepareTarget(target, false);
      target.OpenCursor();
      if (FCreateIndexes.empty()) return;
      const TCreateIndex& clause = *FCreateIndexes.front();
      if (FOnlyIfNotExists && target.IndexExists(clause.FIndexName)) return;
      std::vector<TFieldDefinition> fields;
      for (int32_t position = 1; position <= target.GetFieldCount(); ++position)
        fields.push_back(target.GetFieldDefinitionByPos(position));
      // Built while the cursor is still open, from copies of the fields; a bad column name is
      // therefore reported before exclusive access is requested.
      const TIndexDefinition index = IndexFromClause(verifier, fields, clause);
      target.CloseCursor(false);
      target.SetExclusive(true);
      target.OpenCursor();
      // No data-lost callback: a duplicate key in a unique index fails the
      // statement (9729) and the table is left as it was.
      target.SetProgressCallback(this, ForwardProgress);
      target.SetDataLostCallback(nullptr, nullptr);
      target.AddSecondaryIndex(index, false);
      return;
    }
    case kStatementDropIndex: {
      PrepareTarget(target, true);
      if (FOnlyIfExists && !TableExists(target)) return;
      target.OpenCursor();
      // PRIMARY is a reserved name here and addresses the index by position 0, because a primary
      // key clause has no name.
      if (OSCompareFileNames(FResultIndexName, "PRIMARY") == 0) {
        // An automatic primary index counts as no primary key, so IF EXISTS leaves it alone.
        if (FOnlyIfExists && target.GetAutoPrimaryIndex()) return;
        target.DeleteIndexByPos(0, true, true);
        return;
      }
      if (FOnlyIfExists && !target.IndexExists(FResultIndexName)) return;
      target.DeleteIndex(FResultIndexName);
      return;
    }
    default: break;
  }

  const bool file_statement = FQueryType == kStatementExportTable || FQueryType == kStatementImportTable;
  // Export and import use the exclusive mode asked for in the statement; the other types reaching
  // this point always get exclusive access.
  PrepareTarget(target, file_statement ? FResultExclusive : true);
  if (FOnlyIfExists && !TableExists(target)) return;
  AttachCallbacks(target, this);
  switch (FQueryType) {
    case kStatementEmptyTable: {
      target.OpenCursor();
      // Read before the table is emptied, since afterwards the count of removed rows would be
      // lost.
      FRowsAffected = target.GetRecordCount();
      target.EmptyTable();
      return;
    }
    case kStatementOptimizeTable:
      // This and the other maintenance calls below run on the closed cursor; only emptying, export
      // and import open it here.
      FRowsAffected = target.OptimizeTable(FResultIndexName, FNoBackups, true);
      return;
    case kStatementExportTable:
    case kStatementImportTable: {
      // A server session names files on the server machine: only names
      // inside the table's database folder may be used, unless the user is
      // an administrator. A relative name is one in that folder.
      const TDataSession& session = *GetDataSession();
      const std::string file = target.GetDataDirectory()->ClientFilePath(
          FResultFile, session.GetIsServer() && !session.GetServerAdministrator(), session.GetServerUserName());
      target.OpenCursor();
      std::vector<std::string> names;
      if (FFields && !FFields->empty()) {
        names = *FFields;
      } else {
        // Without a column list the visible columns are used in position order, at most 1023 of
        // them.
        for (int32_t position = 1; position <= target.GetFieldCount() && names.size() < 1023; ++position) {
          const TFieldDefinition& field = target.GetFieldDefinitionByPos(position);
          if (!field.Hidden) names.push_back(field.FieldName);
        }
      }
      // An export passes the names whether or not headers are wanted. An import with headers
      // passes an empty list in place of the names gathered above.
      if (FQueryType == kStatementExportTable)
        FRowsAffected = target.ExportTable(file, FDelimiter, names, FDateFormat, FTimeFormat, FDecSeparator,
                                           FHeaders, true);
      else
        FRowsAffected = target.ImportTable(file, FDelimiter, FHeaders ? std::vector<std::string>() : names,
                                           FDateFormat, FTimeFormat, FDecSeparator, FHeaders, true);
      return;
    }
    // Verify and repair share one cursor method: the first argument is true for a verify, and only
    // a repair passes on the forced index rebuild.
    case kStatementVerifyTable: target.RepairTable(true, false, false, false, true, true); return;
    case kStatementRepairTable: target.RepairTable(false, false, false, FForceIndexRebuild, true, true); return;
    case kStatementUpgradeTable: target.UpgradeTable(true, true); return;
    case kStatementDropTable: target.DeleteTable(); return;
    case kStatementRenameTable: target.RenameTable(FNewResultTableName); return;
    default: return;
  }
}

// Each case checks the transaction state first and relies on ExecuteError not returning. The name
// is fetched only for those messages.
void TDataQuery::ExecuteTransactionStatement() {
  TDataDirectory& database = *GetDataDirectory();
  const std::string name = GetQueryStatement()->GetProperDataDirectoryName();
  FRowsAffected = 0;
  switch (FQueryType) {
    case kStatementStartTransaction:
      if (database.GetInTransaction()) ExecuteError("Transaction already in progress for " + name + " database");
      // Without a table list an empty one is passed, so the call has the same form either way.
      database.StartTransaction(false, FTransactionTables ? *FTransactionTables : std::vector<std::string>());
      return;
    case kStatementRollback:
      if (!database.GetInTransaction()) ExecuteError("No transaction in progress for " + name + " database");
      database.RollbackTransaction(false);
      return;
    case kStatementCommit:
      if (!database.GetInTransaction()) ExecuteError("No transaction in progress for " + name + " database");
      database.CommitTransaction(FCommitFlush, true, false);
      return;
    default: return;
  }
}

}  // namespace nuxtor
