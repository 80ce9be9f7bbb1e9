// Key ranges of an index from comparisons with constants, and the records
// inside them as a record bitmap.
//
// A condition on the first key field of an index is a set of that field's
// key values, and so a stretch of the index: the keys between a low key and
// a high key, both included. The low key carries the condition's lowest
// admitted value of the first field (not-null byte and prepared bytes, a
// prefix filled up with the lowest bytes) and the lowest bytes of every
// later field; the high key the highest. A descending first field swaps
// them. Strict comparisons and <> take the equal stretch away again, so no
// key byte is ever stepped up or down across a collation.
//
// Nulls follow evaluation: a text that is null orders as the empty text
// (below every value: inside < and <=); a null of any other type is equal
// only to null, so no comparison with a value admits it. <> and the NOT
// forms admit every record the condition does not, nulls included.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/cursor/index_key.h"
#include "engine/storage/expression_services.h"

namespace nuxtor {

class TDataBitmap;
class TDataCursor;

using TFilterNode = TExpressionServices::TFilterNode;

// One entry of a cursor's filter key list: the key of a record in the
// filtered set under the cursor's index, and that record's number.
struct TFilterKeyBuffer {
  std::vector<uint8_t> KeyBuffer;
  int32_t RecordNumber = 0;
};

// The full-text index (position 31) for a text search of a field it
// indexes. The index that answers a comparison, BETWEEN or IN on its first
// key field:
// led by the node's field, ascending or descending; for a text field
// ordered by bytes (locale 0), not wide, with the node's case sensitivity.
// Among several the one with the smallest keys, then the lowest position.
// -1 when no index can.
int32_t FindIndexForFilterNode(TDataCursor& cursor, const TFilterNode& node);

class TKeyRangeBitmaps {
 public:
  // Ranges of the index at `index_pos` of the open `cursor`; bitmaps cover
  // records 1 .. `bit_count`.
  TKeyRangeBitmaps(TDataCursor& cursor, int32_t index_pos, int32_t bit_count);
  ~TKeyRangeBitmaps();
  TKeyRangeBitmaps(const TKeyRangeBitmaps&) = delete;
  TKeyRangeBitmaps& operator=(const TKeyRangeBitmaps&) = delete;

  // `result` (sized here) becomes the records that satisfy `node`
  // (fkCompare, fkBetween or fkIn on this index's first field).
  void Build(const TFilterNode& node, TDataBitmap& result);
  // Every record that has a key: the table's live records.
  void AllRecords(TDataBitmap& result);
  // How many records satisfy `node` (as Build), counted from the keys'
  // lower-key counts without visiting them; 0 when the index keeps no key
  // statistics.
  int32_t Count(const TFilterNode& node);
  // The number of keys between `low` and `high` (whole keys, both
  // included); 0 when low is above high.
  int32_t CountIndexedRecords(const std::vector<uint8_t>& low, const std::vector<uint8_t>& high);
  // The estimated bytes read to walk `count` keys of this index.
  int64_t IndexCost(int32_t count) const;
  // The records whose keys lie between `low` and `high` (whole keys).
  void Collect(const std::vector<uint8_t>& low, const std::vector<uint8_t>& high, TDataBitmap& result);
  // Low and high key of a stretch of the first field given by its lowest
  // and highest key bytes (not-null byte and prepared bytes each).
  void Stretch(const std::vector<uint8_t>& lowest, const std::vector<uint8_t>& highest, std::vector<uint8_t>& low,
               std::vector<uint8_t>& high) const;

 private:
  // The first field's key bytes of a value (not-null byte 1); with a
  // `prefix`, that many characters, then `fill`.
  std::vector<uint8_t> ValueBytes(const std::vector<uint8_t>& value, int32_t prefix, uint8_t fill) const;
  std::vector<uint8_t> Filled(uint8_t not_null, uint8_t fill) const;
  // The low and high key of a comparison's stretch: of the values from
  // the comparison's value up (GE, GT), down (LE, LT), or equal to it (EQ;
  // also the stretch NE and the strict comparisons take away again).
  void CompareStretch(TFilterNode::TCompareOp op, const std::vector<uint8_t>& value, int32_t prefix,
                      std::vector<uint8_t>& low, std::vector<uint8_t>& high) const;
  // Records in the stretch of one comparison with `value`.
  void Compare(TFilterNode::TCompareOp op, const std::vector<uint8_t>& value, int32_t prefix, TDataBitmap& result);
  int32_t CountCompare(TFilterNode::TCompareOp op, const std::vector<uint8_t>& value, int32_t prefix);
  int32_t CountAll();
  void Without(TDataBitmap& result, const TDataBitmap& removed);

  TDataCursor& FCursor;
  int32_t FIndexPos;
  int32_t FBitCount;
  TKeyInformation FKeys;
  const TFieldDefinition* FField = nullptr;  // the first key field
  bool FText = false;
  int32_t FFieldBytes = 0;  // not-null byte and indexed size
};

}  // namespace nuxtor
