// TDataCursor::AlterTable: a new structure for an existing table.
//
// Three ways, the cheapest that does the job:
//  - nothing that records or keys depend on changed (names, descriptions,
//    user versions, the description of the table, the last auto-increment
//    value): the definitions and the data header are written in place;
//  - only index definitions or full-text parameters changed: in a copy of
//    the table's files the changed indexes alone are emptied and rebuilt
//    over the records (records that a unique index refuses leave only once
//    the walk is complete), and the copy is put in place through the safe
//    replacement;
//  - anything else: the table is rebuilt whole as a work table beside it,
//    each record's values converted field by field into the new layout
//    with its record ID kept, every index built by the appends, and the
//    work table put in place through the safe replacement (old files kept
//    under the backup extensions unless suppressed). Until the last rename
//    the old table is untouched: a stop, an error or a killed process
//    leaves it as it was.
// What cannot be carried over is reported through the data-lost callback,
// whose answer decides whether the alteration goes on.
#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "engine/cursor/full_text_words.h"
#include "engine/cursor/index_tree.h"
#include "engine/cursor/table_rebuild.h"
#include "engine/cursor/table_work.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/expression_services.h"
#include "engine/storage/field_types.h"
#include "engine/storage/index_file.h"
#include "engine/storage/locale_string_list.h"
#include "engine/storage/text_helpers.h"

namespace nuxtor {

namespace {

// Text conversions write up to 512 characters and their terminator.
constexpr size_t kConversionBufferSize = 520;

int32_t RoundedUp8(int32_t value) { return (value + 7) / 8 * 8; }

bool SameAsciiText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool FieldDefinitionHasChanged(const TFieldDefinition& old_field, const TFieldDefinition& new_field) {
  return old_field.FieldNum != new_field.FieldNum || old_field.DataType != new_field.DataType ||
         old_field.DataSize != new_field.DataSize || old_field.DataDecimals != new_field.DataDecimals ||
         old_field.Required != new_field.Required || old_field.CharCase != new_field.CharCase ||
         old_field.Compression != new_field.Compression ||
         (old_field.SubType == 0 && new_field.SubType == kAutoIncSubType) ||
         !SameAsciiText(old_field.Default, new_field.Default) || !SameAsciiText(old_field.Minimum, new_field.Minimum) ||
         !SameAsciiText(old_field.Maximum, new_field.Maximum);
}

const TFieldDefinition* FindByNumber(const std::vector<TFieldDefinition>& fields, uint16_t number) {
  for (const TFieldDefinition& field : fields) {
    if (field.FieldNum == number) return &field;
  }
  return nullptr;
}

}  // namespace

void TDataCursor::SetDataLostCallback(void* client_data, TDataLostCallback callback) {
  FDataLostClientData = client_data;
  FDataLostCallback = callback;
}

namespace {

// The stored index definition against a new one: `old_fields` are the
// table's (key fields by position), `new_fields` the new definitions (key
// fields by number). 9985 for a key field that is no new field.
bool IndexDefinitionHasChanged(const TIndexDefinition& stored, const TIndexDefinition& wanted,
                               const std::vector<TFieldDefinition>& old_fields,
                               const std::vector<TFieldDefinition>& new_fields, auto raise_unknown) {
  if (stored.KeySize != wanted.KeySize || stored.KeyFieldCount != wanted.KeyFieldCount ||
      stored.KeyCaseInsensitive != wanted.KeyCaseInsensitive || stored.KeyUnique != wanted.KeyUnique ||
      stored.KeyCompressionType != wanted.KeyCompressionType || stored.NoKeyStatistics != wanted.NoKeyStatistics) {
    return true;
  }
  for (size_t i = 0; i < static_cast<size_t>(kMaxKeyFields) && wanted.KeyFields[i] != 0; ++i) {
    const uint16_t number = wanted.KeyFields[i];
    const bool pseudo = number == kRecordIDKeyField || number == kRecordHashKeyField;
    const TFieldDefinition* new_field = pseudo ? nullptr : FindByNumber(new_fields, number);
    if (!pseudo && new_field == nullptr) {
      raise_unknown(number);
      return true;
    }
    if (stored.KeyFields[i] != number) return true;
    if (stored.KeyDescendingFields[i] != wanted.KeyDescendingFields[i]) return true;
    if (!pseudo) {
      const uint16_t position = stored.KeyFields[i];
      if (position < 1 || position > old_fields.size()) return true;
      if (FieldDefinitionHasChanged(old_fields[position - 1], *new_field)) return true;
    }
  }
  return false;
}

// The losses of one alteration, told to the callback until it stops asking.
class TDataLossReport {
 public:
  TDataLossReport(TDataCursor::TDataLostCallback callback, void* client_data)
      : FCallback(callback), FClientData(client_data) {}
  // False when the alteration must stop.
  bool Report(uint8_t cause, const std::string& context) {
    if (FCallback == nullptr || FStopAsking) return true;
    bool go_on = true;
    FCallback(FClientData, cause, context, go_on, FStopAsking);
    return go_on;
  }

 private:
  TDataCursor::TDataLostCallback FCallback;
  void* FClientData;
  bool FStopAsking = false;
};

}  // namespace

bool TDataCursor::RebuildAlteredIndexes(const TTableCreateParams& Params, const std::vector<int32_t>& Changed,
                                        bool TextChanged,
                                        const std::function<bool(uint8_t, const std::string&)>& Report) {
  TIndexFile& index_file = FDataTable->IndexFile();
  if (TextChanged) WriteTextIndexParams();
  EnterWriteSection();
  try {
    FIndexTree.reset();
    FWriteIndexes.clear();
    // Surplus positions go from the top down, changed ones are emptied and
    // take their new definitions, added ones are defined.
    auto free_pages = [&](int32_t position) {
      if (index_file.GetRootPageNumber(position) <= 0) return;
      std::vector<bool> visited;
      DeleteNextIndexPage(position, index_file.GetRootPageNumber(position), visited);
      index_file.SetRootPageNumber(position, 0);
    };
    for (int32_t position = index_file.GetIndexCount(); position > Params.NumberOfIndexes; --position) {
      free_pages(position);
      index_file.DeleteIndex(position, true);
    }
    for (int32_t position : Changed) {
      if (position <= index_file.GetIndexCount()) free_pages(position);
      index_file.SetIndexDefinition(position, Params.IndexDefinitions[static_cast<size_t>(position)]);
    }
    index_file.SetIndexCount(Params.NumberOfIndexes);
    if (TextChanged) {
      free_pages(kFullTextIndexPos);
      index_file.SetIndexDefinition(kFullTextIndexPos, Params.IndexDefinitions[kFullTextIndexPos]);
    }

    // Every live record into the rebuilt indexes. A record that a unique
    // one refuses is only noted, and leaves once the walk is complete.
    // Only dropped indexes: nothing to build.
    const int32_t used = Changed.empty() && !TextChanged ? 0 : FDataTable->GetPhysicalRecordsUsed();
    TRebuildProgress progress(FProgressCallback, FProgressClientData, FDataDirectory->GetProgressPercent(), used);
    std::vector<uint8_t> record(static_cast<size_t>(FRecordSize));
    std::vector<int32_t> duplicates;
    bool stopped = false;
    for (int32_t number = 1; number <= used && !stopped; ++number) {
      ReadRecordInto(number, record.data(), 1);
      if (GetRecordStatus(record.data()) == kRecordDeleted) continue;
      try {
        for (int32_t position : Changed) {
          TWriteIndex& index = WriteIndex(position);
          index.Keys.GetKeyValues({record.data(), record.size()}, index.NewKey);
          if (index.Keys.KeyUnique() && index.Tree->CheckForKeyViolation(index.NewKey.data())) {
            index.Tree->RaiseKeyViolationError();
          }
        }
        for (int32_t position : Changed) {
          TWriteIndex& index = WriteIndex(position);
          index.Tree->AddIndexKey(index.NewKey.data(), number);
        }
        if (TextChanged) CreateTextIndexes(record.data(), number);
      } catch (const ENUXTOREngineError& error) {
        if (error.ErrorCode == NUXTOR_READERR || error.ErrorCode == NUXTOR_WRITEERR ||
            (error.ErrorCode >= 8961 && error.ErrorCode <= 8965)) {
          throw;
        }
        if (error.ErrorCode == NUXTOR_KEYVIOL) {
          stopped = !Report(kDataLossKeyViolation, error.ErrorIndexName);
          duplicates.push_back(number);
        } else {
          stopped = !Report(kDataLossUnknown, "");
        }
      }
      progress.Step(number);
    }
    if (!stopped) {
      // The refused records leave the table with their keys in the indexes
      // that were not rebuilt (the rebuilt ones never took them).
      for (int32_t number : duplicates) RemoveDuplicateRecord(number, Changed, !TextChanged);
      FlushBuffers(true, false, true, true, FDataTable->HasBlobs());
      progress.Finish();
    }
    LeaveWriteSection();
    return !stopped;
  } catch (...) {
    try {
      LeaveWriteSection();
    } catch (...) {
      // The error that ended the rebuild is the one to report.
    }
    throw;
  }
}

void TDataCursor::AlterTable(TTableCreateParams& Params, bool SuppressBackups, bool SendProgress,
                             bool SendDataLost, const std::vector<std::string>* NewTextIndexStopWords,
                             const TCharSet* NewTextIndexSpaceChars, const TCharSet* NewTextIndexIncludeChars) {
  CheckTransaction();
  CheckNotOpen();
  CheckExclusive();
  CheckNotReadOnly();
  Params.NewIndexPageSize = RoundedUp8(Params.NewIndexPageSize);
  Params.NewBlobBlockSize = RoundedUp8(Params.NewBlobBlockSize);
  VerifyStructureInformation(Params, false);
  if (GetIsRemote()) {
    return RemoteAlterTable(Params, SuppressBackups, SendProgress, SendDataLost, NewTextIndexStopWords,
                            NewTextIndexSpaceChars, NewTextIndexIncludeChars);
  }

  const TCursorProgressCallback progress_callback = FProgressCallback;
  void* const progress_data = FProgressClientData;
  TDataLossReport losses(FDataLostCallback, FDataLostClientData);
  TDataSession& session = *GetDataSession();
  bool password_added = false;
  std::optional<TTableWork> work;
  try {
    OpenCursor();
    InternalSetIndexPos(kPhysicalOrderPos);
    TTableCreateParams old = TTableRebuild::ParamsOf(*this);
    if (Params.NewLastAutoIncID == -1) Params.NewLastAutoIncID = old.NewLastAutoIncID;
    const std::vector<TFieldDefinition>& new_fields = Params.FieldDefinitions;

    bool structure_changed = Params.NewEncrypted != old.NewEncrypted || Params.NewPassword != old.NewPassword ||
                             Params.NewIndexPageSize != old.NewIndexPageSize ||
                             Params.NewBlobBlockSize != old.NewBlobBlockSize ||
                             Params.NewLocaleID != old.NewLocaleID ||
                             new_fields.size() != old.FieldDefinitions.size();
    for (size_t i = 0; !structure_changed && i < new_fields.size(); ++i) {
      structure_changed = FieldDefinitionHasChanged(old.FieldDefinitions[i], new_fields[i]);
    }
    auto raise_unknown = [&](uint16_t number) { RaiseError(NUXTOR_OUTOFRANGE, std::to_string(number)); };

    // The full-text parameters of the result.
    const bool stored_text_params = GetDataRootPageNumber() != 0;
    const TTextIndexParams& current_text = GetTextIndexParams();
    const std::vector<std::string> current_words = TTableRebuild::StopWordsOf(current_text);
    const std::vector<std::string> new_words =
        NewTextIndexStopWords != nullptr ? *NewTextIndexStopWords : current_words;
    const TCharSet new_space = NewTextIndexSpaceChars != nullptr && NewTextIndexSpaceChars->any()
                                   ? *NewTextIndexSpaceChars
                                   : current_text.SpaceChars;
    const TCharSet new_include = NewTextIndexIncludeChars != nullptr && NewTextIndexIncludeChars->any()
                                     ? *NewTextIndexIncludeChars
                                     : current_text.IncludeChars;
    bool text_params_changed = new_space != current_text.SpaceChars || new_include != current_text.IncludeChars;
    if (!text_params_changed) {
      TLocaleStringList words;
      words.SetLocaleID(Params.NewLocaleID);
      for (const std::string& word : new_words) {
        if (!word.empty()) words.Add(word);
      }
      text_params_changed = words.Count() != current_text.StopWords.Count();
      for (int32_t i = 0; !text_params_changed && i < words.Count(); ++i) {
        text_params_changed = current_text.StopWords.IndexOf(words.Strings(i)) < 0;
      }
    }

    // The indexes to rebuild when the records stay as they are: changed
    // definitions, added positions, the full text.
    std::vector<int32_t> changed_indexes;
    bool text_index_changed = false;
    if (!structure_changed) {
      const int32_t common = std::min(old.NumberOfIndexes, Params.NumberOfIndexes);
      for (int32_t position = 0; position <= Params.NumberOfIndexes; ++position) {
        if (position > common ||
            IndexDefinitionHasChanged(old.IndexDefinitions[static_cast<size_t>(position)],
                                      Params.IndexDefinitions[static_cast<size_t>(position)], old.FieldDefinitions,
                                      new_fields, raise_unknown)) {
          changed_indexes.push_back(position);
        }
      }
      text_index_changed = text_params_changed ||
                           IndexDefinitionHasChanged(old.IndexDefinitions[kFullTextIndexPos],
                                                     Params.IndexDefinitions[kFullTextIndexPos], old.FieldDefinitions,
                                                     new_fields, raise_unknown);
    }
    const bool indexes_changed =
        !changed_indexes.empty() || text_index_changed || Params.NumberOfIndexes != old.NumberOfIndexes;

    // Names, descriptions, constants and table parameters, in place, on
    // this table or on its copy.
    auto write_definitions = [&](TDataCursor& cursor) {
      for (size_t i = 0; i < new_fields.size(); ++i) {
        cursor.FDataTable->DataFile().UpdateFieldDefinitionByPos(static_cast<int32_t>(i + 1), new_fields[i]);
      }
      for (int32_t position = 0; position <= Params.NumberOfIndexes; ++position) {
        cursor.UpdateIndexDefinition(position, Params.IndexDefinitions[static_cast<size_t>(position)]);
      }
      cursor.FDataTable->UpdateDataHeader(Params.NewLocaleID, Params.NewUserMajorVersion,
                                          Params.NewUserMinorVersion, Params.NewEncrypted, Params.NewPassword,
                                          Params.NewDescription, Params.NewIndexPageSize, Params.NewBlobBlockSize,
                                          Params.NewLastAutoIncID);
      cursor.FDataTable->FlushBuffers(false, true, true, false, true);
    };
    if (!structure_changed && !indexes_changed) {
      write_definitions(*this);
      CloseCursor(true);
      return;
    }
    if (!structure_changed) {
      // The indexes are rebuilt in a copy of the table's files, which the
      // safe replacement puts in place: a stop, an error or a killed
      // process leaves the table as it was; the old index file stays as
      // the table's index backup unless backups are suppressed.
      work.emplace(*FDataDirectory, FTableName);
      work->CopyFilesOf(*FDataTable);
      TDataCursor& target = work->Cursor(GetProperTableName());
      target.SetProgressCallback(progress_data, progress_callback);
      target.OpenCursor();
      target.InternalSetIndexPos(kPhysicalOrderPos);
      if (text_index_changed && (stored_text_params || text_params_changed)) {
        target.SetTextIndexParams(&new_words, new_space, new_include);
      }
      const bool completed = target.RebuildAlteredIndexes(
          Params, changed_indexes, text_index_changed,
          [&](uint8_t cause, const std::string& context) { return losses.Report(cause, context); });
      if (!completed) {
        work->Discard();
        CloseCursor(true);
        return;
      }
      write_definitions(target);
      target.CloseCursor(false);
      CloseCursor(true);
      work->ReplaceTable(SuppressBackups || FDataDirectory->GetInMemory());
      return;
    }

    // Whole rebuild.
    if (Params.NewEncrypted && !session.CheckForPassword(Params.NewPassword)) {
      session.AddPassword(Params.NewPassword);
      password_added = true;
    }
    const int32_t last_record_id = FDataTable->DataFile().GetLastRecordID();
    work.emplace(*FDataDirectory, FTableName);
    TDataCursor& target = work->Cursor(GetProperTableName());
    TTableCreateParams created = Params;
    target.CreateTable(created, true, false);
    target.SetSuppressRecordIDs(true);
    // Its fields carry the alteration's numbers until ResetFieldNumbers,
    // which the open's header checks would refuse.
    target.SetAlteringStructure(true);
    target.OpenCursor();
    target.InternalSetIndexPos(kPhysicalOrderPos);
    if (stored_text_params || text_params_changed) {
      target.SetTextIndexParams(&new_words, new_space, new_include);
      target.WriteTextIndexParams();
    }

    // Each old field's new place (null: dropped), by the new definitions'
    // numbers.
    TDataFile& old_file = FDataTable->DataFile();
    TDataFile& new_file = target.FDataTable->DataFile();
    std::vector<int32_t> targets;
    for (int32_t position = 1; position <= old_file.GetFieldCount(); ++position) {
      int32_t found = 0;
      for (int32_t candidate = 1; candidate <= new_file.GetFieldCount(); ++candidate) {
        if (new_file.GetFieldDefinitionByPos(candidate)->FieldNum == position) found = candidate;
      }
      targets.push_back(found);
    }

    TExpressionServices& conversions = DataEngine()->ExpressionServices();
    const int32_t records = FDataTable->GetRecordCount();
    TRebuildProgress progress(progress_callback, progress_data, FDataDirectory->GetProgressPercent(), records);
    std::vector<uint8_t> source(static_cast<size_t>(FRecordSize));
    std::vector<uint8_t> record(static_cast<size_t>(target.GetRecordSize()));
    std::vector<uint8_t> value;
    bool stopped = false;
    int32_t done = 0;
    SetToBegin();
    while (!stopped && GetNextRecord(source.data()) == 0) {
      target.InitRecord(record.data());
      PutRecordID(record.data(), GetRecordID(source.data()));
      for (int32_t position = 1; position <= old_file.GetFieldCount() && !stopped; ++position) {
        const TFieldDefinition& from = *old_file.GetFieldDefinitionByPos(position);
        if (from.Hidden) continue;
        const int32_t to_position = targets[static_cast<size_t>(position - 1)];
        if (to_position == 0) {
          stopped = !losses.Report(kDataLossFieldDeletion, from.FieldName);
          continue;
        }
        const TFieldDefinition* to = new_file.GetFieldDefinitionByPos(to_position);
        const bool has_value = source[from.Offset] == 1;
        if (!has_value) {
          target.InternalPutField(*to, record.data(), nullptr, false, false);
          continue;
        }
        if (from.DataType == kFieldTypeBlob) {
          if (to->DataType == kFieldTypeBlob) {
            // By field number: the new fields carry the alteration's
            // numbers, which differ from their places after a deleted one.
            TTableRebuild::WriteBlob(target, to->FieldNum, record.data(),
                                     TTableRebuild::ReadBlob(*this, from.FieldNum, source.data(), true));
          } else {
            stopped = !losses.Report(kDataLossFieldConversion, from.FieldName);
          }
          continue;
        }
        if (to->DataType == kFieldTypeBlob) {
          stopped = !losses.Report(kDataLossFieldConversion, from.FieldName);
          continue;
        }
        value.assign(std::max<size_t>({kConversionBufferSize, from.DataSize + 1u, to->DataSize + 1u}), 0);
        std::memcpy(value.data(), source.data() + from.Offset + 1, from.DataSize);
        bool converted = true;
        if (from.DataType != to->DataType || from.DataSize != to->DataSize || from.DataDecimals != to->DataDecimals) {
          converted = conversions.ConvertValue(from.DataType, from.DataSize, from.DataDecimals, to->DataType,
                                               to->DataSize, to->DataDecimals, value.data(), value.size());
        }
        if (converted) {
          target.InternalPutField(*to, record.data(), value.data(), false, false);
        } else {
          stopped = !losses.Report(kDataLossFieldConversion, from.FieldName);
        }
      }
      if (stopped) {
        TTableRebuild::FreeWrittenBlobs(target, record.data());
        break;
      }
      try {
        target.AppendRecord(record.data(), false, true, false, false, false);
        TTableRebuild::FreeWrittenBlobs(target, record.data());
      } catch (const ENUXTOREngineError& error) {
        TTableRebuild::FreeWrittenBlobs(target, record.data());
        if (error.ErrorCode == NUXTOR_KEYVIOL) {
          stopped = !losses.Report(kDataLossKeyViolation, error.ErrorIndexName);
        } else if (error.ErrorCode == NUXTOR_MINVALERR || error.ErrorCode == NUXTOR_MAXVALERR ||
                   error.ErrorCode == NUXTOR_REQDERR) {
          stopped = !losses.Report(kDataLossValidityCheckFail, error.ErrorFieldName);
        } else {
          stopped = !losses.Report(kDataLossUnknown, "");
        }
      }
      progress.Step(++done);
    }
    if (stopped) {
      work->Discard();
      CloseCursor(true);
      if (password_added) session.DeletePassword(Params.NewPassword);
      return;
    }

    target.ResetFieldNumbers();
    if (target.GetLastAutoIncID() < Params.NewLastAutoIncID) target.SetLastAutoIncID(Params.NewLastAutoIncID);
    target.SetLastRecordID(last_record_id);
    target.FlushBuffers(true, false, true, true, true);
    target.CloseCursor(false);
    CloseCursor(true);
    work->ReplaceTable(SuppressBackups || FDataDirectory->GetInMemory());
    progress.Finish();
  } catch (...) {
    if (work) work->Discard();
    CloseCursor(true);
    if (password_added) session.DeletePassword(Params.NewPassword);
    throw;
  }
  if (password_added) session.DeletePassword(Params.NewPassword);
}

}  // namespace nuxtor
