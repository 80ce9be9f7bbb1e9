// What optimize, copy and alter share: the parameters of an existing
// table, the copy of one record's BLOB values into a new record, and the
// percentage progress of a record walk. Internal to the cursor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/full_text_words.h"
#include "engine/storage/data_table.h"

namespace nuxtor {

class TTableRebuild {
 public:
  // The open table's parameters, field definitions and index definitions
  // (0 .. the index count, and the full-text one), as CreateTable takes them.
  static TTableCreateParams ParamsOf(TDataCursor& cursor);
  // The parameters of a copy of what `cursor` shows: its visible fields in
  // order (calculated ones stored), and with `copy_indexes` the indexes
  // whose key fields all remain, the first kept one primary, and the
  // full-text one. `source_positions` gets each copied field's position
  // in the cursor.
  static TTableCreateParams CopyParamsOf(TDataCursor& cursor, bool copy_indexes,
                                         std::vector<int32_t>& source_positions);
  // The whole value of BLOB field `source_field` of `source_record` (a
  // record of `source`; `physical` numbering), empty for none.
  static std::vector<uint8_t> ReadBlob(TDataCursor& source, int32_t source_field, uint8_t* source_record,
                                       bool physical);
  // Opens a new value on `target_field` of `target_record` and writes
  // `value` into it; the append posts it. Nothing for an empty value.
  static void WriteBlob(TDataCursor& target, int32_t target_field, uint8_t* target_record,
                        const std::vector<uint8_t>& value);
  // Frees every value opened on `record` by WriteBlob once it was appended.
  static void FreeWrittenBlobs(TDataCursor& target, uint8_t* record);
  // Appends `record` keeping its record ID and hash, without key checks or
  // auto-increment assignment.
  static void AppendCopy(TDataCursor& target, uint8_t* record);
  // The full-text parameters of `source` (open) become those of `target`
  // (open), written into its index file.
  static void CopyTextIndexParams(TDataCursor& source, TDataCursor& target);
  // Repairs the closed table of `cursor` (exclusive) in place, its log and
  // progress to the cursor's callbacks, and closes it; true when it was
  // found valid. What the caller puts in place is its own affair.
  static bool RepairClosed(TDataCursor& cursor, bool FixBlobSignatures, bool RecoverDeletedRecords,
                           bool ForceIndexRebuild);
  // The stop words of a parameter set as a list.
  static std::vector<std::string> StopWordsOf(const TTextIndexParams& params);
  static int32_t RecordSize(const TDataCursor& cursor) { return cursor.FRecordSize; }
  static TDataTable* Table(const TDataCursor& cursor) { return cursor.FDataTable; }
  static TDataDirectory& Directory(const TDataCursor& cursor) { return *cursor.FDataDirectory; }
  [[noreturn]] static void RaiseError(const TDataCursor& cursor, uint16_t code, std::string_view field = "",
                                      std::string_view index = "") {
    cursor.RaiseError(code, field, index);
  }
  static void SetRecordSize(TDataCursor& cursor, int32_t size) { cursor.FRecordSize = size; }
  static bool& AlteringStructure(TDataCursor& cursor) { return cursor.FAlteringStructure; }
  static TDataCursor::TDataLostCallback DataLostCallback(const TDataCursor& cursor, void*& client_data) {
    client_data = cursor.FDataLostClientData;
    return cursor.FDataLostCallback;
  }
};

// Percentage progress of a walk over `total` items to the cursor's
// progress callback: reported when it grew by the session's progress step,
// 100 at the end unless that was the last report.
class TRebuildProgress {
 public:
  TRebuildProgress(TCursorProgressCallback callback, void* client_data, uint16_t step, int64_t total)
      : FCallback(callback), FClientData(client_data), FStep(step == 0 ? 1 : step), FTotal(total) {}
  void Step(int64_t done) {
    if (FCallback == nullptr || FTotal <= 0) return;
    const auto percent = static_cast<uint16_t>(done * 100 / FTotal);
    if (percent > FLast && percent >= FLast + FStep) {
      FLast = percent;
      FCallback(FClientData, percent);
    }
  }
  void Finish() {
    if (FCallback != nullptr && FLast != 100) FCallback(FClientData, 100);
    FLast = 100;
  }

 private:
  TCursorProgressCallback FCallback;
  void* FClientData;
  uint16_t FStep;
  int64_t FTotal;
  uint16_t FLast = 0;
};

}  // namespace nuxtor
