/*
 * Turns a filter condition on the first key field of an index into a low and a high key, then
 * either marks the records between them in a bitmap or counts their keys. FindIndexForFilterNode
 * picks the index, and a TKeyRangeBitmaps made for that position takes the node through Build or
 * Count. Both shape their keys alike: ValueBytes or Filled gives the first field's bytes, and
 * Stretch widens them to whole keys. Build then walks the range in Collect, while Count asks the
 * tree for its size in CountIndexedRecords, so a change to the bounds has to reach both.
 */
#include "engine/cursor/key_range.h"

#include <algorithm>
#include <cstring>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/index_tree.h"
#include "engine/storage/data_bitmap.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_locale.h"
#include "engine/storage/data_table.h"
#include "engine/storage/field_types.h"
#include "engine/storage/locale_tables.h"

namespace nuxtor {

namespace {

bool IsNarrowText(const TFieldDefinition& field) {
  return field.DataType == kFieldTypeString && field.SubType != kWideStringSubType;
}

// Boolean and byte types fail here and lose only BETWEEN; a BLOB field is turned away before this
// is asked.
bool IsOrdered(uint8_t data_type) {
  return data_type != kFieldTypeBoolean && data_type != kFieldTypeBytes && data_type != kFieldTypeVarBytes &&
         data_type != kFieldTypeBlob;
}

}  // namespace

int32_t FindIndexForFilterNode(TDataCursor& cursor, const TFilterNode& node) {
  if (node.Kind == TFilterNode::fkTextSearch) {
    return node.FieldNumber >= 1 && node.FieldNumber <= cursor.GetPhysicalFieldCount() &&
                   cursor.IsTextIndexed(node.FieldNumber)
               ? kFullTextIndexPos
               : -1;
  }
  if (node.Kind != TFilterNode::fkCompare && node.Kind != TFilterNode::fkBetween && node.Kind != TFilterNode::fkIn)
    return -1;
  if (node.FieldNumber < 1 || node.FieldNumber > cursor.GetFieldCount()) return -1;
  const TFieldDefinition& field = cursor.GetFieldDefinition(node.FieldNumber);
  // The constant must already have the field's own type, because ValueBytes copies its bytes into
  // the field's layout without converting them.
  if (field.ExpressionField || field.DataType != node.DataType || field.DataType == kFieldTypeBlob) return -1;
  if (field.DataType == kFieldTypeString && !IsNarrowText(field)) return -1;
  if (node.PartialLength > 0 && field.DataType != kFieldTypeString) return -1;
  if (node.Kind == TFilterNode::fkBetween && !IsOrdered(field.DataType)) return -1;
  TDataTable& table = *cursor.GetDataTable();
  int32_t best = -1;
  int32_t best_size = 0;
  // The bound includes GetIndexCount() itself, since position 0 is tried as well; the second limit
  // keeps the full-text position out of this search.
  for (int32_t pos = 0; pos <= table.GetIndexCount() && pos < kFullTextIndexPos; ++pos) {
    const TIndexDefinition& definition = cursor.GetIndexDefinition(pos);
    if (definition.KeyFieldCount < 1) continue;
    TKeyInformation keys;
    keys.Assign(pos, definition, table.DataFile());
    if (keys.KeyField(0) != field.FieldNum) continue;
    if (field.DataType == kFieldTypeString) {
      // Text keys give prefixes and order only in byte order, and only
      // with the comparison's own case sensitivity.
      if (keys.LocaleID() != 0 || keys.KeyCaseInsensitive() != node.CaseInsensitive) continue;
    }
    // Other keys have no case: any index led by the field serves.
    if (best < 0 || keys.KeySize() < best_size) {
      // Only a strictly smaller key replaces the best so far: sizes 24, 12, 12 at positions 0, 1,
      // 2 give position 1.
      best = pos;
      best_size = keys.KeySize();
    }
  }
  return best;
}

TKeyRangeBitmaps::TKeyRangeBitmaps(TDataCursor& cursor, int32_t index_pos, int32_t bit_count)
    : FCursor(cursor), FIndexPos(index_pos), FBitCount(bit_count) {
  // FKeys comes first: the first field, its text flag and its byte count are all read from it.
  FKeys.Assign(index_pos, cursor.GetIndexDefinition(index_pos), cursor.GetDataTable()->DataFile());
  FField = &cursor.GetPhysicalFieldDefinitionByNumber(FKeys.KeyField(0));
  FText = IsNarrowText(*FField);
  FFieldBytes = FKeys.KeyFieldSize(0);
}

TKeyRangeBitmaps::~TKeyRangeBitmaps() = default;

std::vector<uint8_t> TKeyRangeBitmaps::Filled(uint8_t not_null, uint8_t fill) const {
  std::vector<uint8_t> bytes(static_cast<size_t>(FFieldBytes), fill);
  // The not-null byte does not take the fill, so Filled(1, 0xFF) gives 01 FF FF and so on.
  bytes[0] = not_null;
  return bytes;
}

std::vector<uint8_t> TKeyRangeBitmaps::ValueBytes(const std::vector<uint8_t>& value, int32_t prefix,
                                                  uint8_t fill) const {
  // One zero byte more than the field holds: a short value is padded with zeros, a longer one is
  // cut to DataSize, and a zero still follows a value of full length.
  std::vector<uint8_t> data(static_cast<size_t>(std::max<int32_t>(FField->DataSize, 1)) + 1, 0);
  std::memcpy(data.data(), value.data(), std::min(value.size(), data.size() - 1));
  std::vector<uint8_t> bytes(static_cast<size_t>(FFieldBytes), 0);
  bytes[0] = 1;
  PrepareDataForIndex(*FField, data.data(), bytes.data() + 1, FKeys.LocaleID(), FKeys.KeyCaseInsensitive());
  if (prefix > 0) {
    // Byte 0 is the not-null byte, so a prefix of 3 keeps bytes 1 to 3 and fills from byte 4. A
    // prefix as long as the key part or longer changes nothing.
    for (size_t at = static_cast<size_t>(prefix) + 1; at < bytes.size(); ++at) bytes[at] = fill;
  }
  return bytes;
}

void TKeyRangeBitmaps::Stretch(const std::vector<uint8_t>& lowest, const std::vector<uint8_t>& highest,
                               std::vector<uint8_t>& low, std::vector<uint8_t>& high) const {
  const size_t key_size = static_cast<size_t>(FKeys.KeySize());
  low.assign(key_size, 0);
  high.assign(key_size, 0);
  // A descending first field lists its highest values first.
  const bool descending = FKeys.KeyFieldDescending(0);
  // For the values 3 to 7 on a descending field the low key starts with 7 and the high key with 3,
  // because 7 is met first.
  const std::vector<uint8_t>& first = descending ? highest : lowest;
  const std::vector<uint8_t>& last = descending ? lowest : highest;
  std::memcpy(low.data(), first.data(), static_cast<size_t>(FFieldBytes));
  std::memcpy(high.data(), last.data(), static_cast<size_t>(FFieldBytes));
  // Every later field open from its first key to its last.
  const TLocaleList* locales = EngineLocaleList(*DataEngine());
  const uint8_t* char_map = locales != nullptr ? locales->GetLocaleCharMap(FKeys.LocaleID()) : kAnsiCharMap;
  int32_t start = FFieldBytes;
  for (int32_t i = 1; i < FKeys.KeyFieldCount(); ++i) {
    const int32_t size = FKeys.KeyFieldSize(i);
    const uint16_t number = FKeys.KeyField(i);
    bool text = false;
    // Record ID and record hash key parts count as non-text without a definition lookup.
    if (number != kRecordIDKeyField && number != kRecordHashFieldNum) {
      text = IsNarrowText(FCursor.GetPhysicalFieldDefinitionByNumber(number));
    }
    const bool descending_field = FKeys.KeyFieldDescending(i);
    for (int32_t at = start; at < start + size; ++at) {
      for (const bool up : {false, true}) {
        std::vector<uint8_t>& key = up ? high : low;
        // The high key takes the top byte of an ascending field and the bottom byte of a
        // descending one; the low key does the reverse.
        const bool top = up != descending_field;
        if (at == start || !text) {
          key[static_cast<size_t>(at)] = top ? 0xFF : 0x00;
        } else {
          // Text takes the map's entries for characters 255 and 0; raw FF and 00 remain for the
          // not-null byte and for other types.
          key[static_cast<size_t>(at)] = top ? char_map[255] : char_map[0];
        }
      }
    }
    start += size;
  }
  // Key bytes behind the last field are opened too, so that nothing stored there can push a key
  // out of the range.
  for (size_t at = static_cast<size_t>(start); at < key_size; ++at) {
    low[at] = 0x00;
    high[at] = 0xFF;
  }
}

void TKeyRangeBitmaps::Collect(const std::vector<uint8_t>& low, const std::vector<uint8_t>& high,
                               TDataBitmap& result) {
  result.SetBitCount(FBitCount);
  TIndexTree tree(&FCursor.GetDataTable()->IndexFile(), FIndexPos, &FKeys, &FCursor);
  tree.SetTotalRecordCount(FCursor.GetDataTable()->GetRecordCount());
  tree.NavigateIndexedRecords(low.data(), high.data(), result);
}

void TKeyRangeBitmaps::AllRecords(TDataBitmap& result) {
  std::vector<uint8_t> low;
  std::vector<uint8_t> high;
  // Starting at not-null byte 0 brings in the records whose first field is null.
  Stretch(Filled(0, 0x00), Filled(1, 0xFF), low, high);
  Collect(low, high, result);
}

void TKeyRangeBitmaps::Without(TDataBitmap& result, const TDataBitmap& removed) {
  TDataBitmap kept;
  // NotBits works in place, so the complement is made on a copy and the caller's bitmap stays as
  // it was.
  kept.Assign(removed);
  kept.NotBits();
  result.AndBits(kept);
}

void TKeyRangeBitmaps::CompareStretch(TFilterNode::TCompareOp op, const std::vector<uint8_t>& value, int32_t prefix,
                                      std::vector<uint8_t>& low, std::vector<uint8_t>& high) const {
  // Without a prefix both are the same bytes. With one they are the lowest and highest key bytes
  // that begin with it, so equality covers every text starting with the prefix.
  const std::vector<uint8_t> at_least = ValueBytes(value, prefix, 0x00);
  const std::vector<uint8_t> at_most = ValueBytes(value, prefix, 0xFF);
  switch (op) {
    case TFilterNode::coGE:
    case TFilterNode::coGT:
      // The stretch still holds the equal keys for GT, as the one below does for LT; Compare and
      // CountCompare take them out.
      Stretch(at_least, Filled(1, 0xFF), low, high);
      return;
    case TFilterNode::coLE:
    case TFilterNode::coLT:
      // A null text is the empty text, below every value.
      Stretch(Filled(FText ? 0 : 1, 0x00), at_most, low, high);
      return;
    case TFilterNode::coEQ:
    case TFilterNode::coNE:
      Stretch(at_least, at_most, low, high);
      return;
  }
}

void TKeyRangeBitmaps::Compare(TFilterNode::TCompareOp op, const std::vector<uint8_t>& value, int32_t prefix,
                               TDataBitmap& result) {
  std::vector<uint8_t> low;
  std::vector<uint8_t> high;
  if (op == TFilterNode::coNE) {
    // Starting from the records that have keys, not from a bitmap of all ones, keeps numbers
    // without a record out of the result.
    AllRecords(result);
  } else {
    CompareStretch(op, value, prefix, low, high);
    Collect(low, high, result);
  }
  if (op == TFilterNode::coEQ || op == TFilterNode::coGE || op == TFilterNode::coLE) return;
  TDataBitmap equal;
  // Goes one level deep, as EQ returns above. With the values 3, 5, 5, 8, GT 5 collects 5, 5, 8
  // and then loses both fives.
  Compare(TFilterNode::coEQ, value, prefix, equal);
  Without(result, equal);
}

int32_t TKeyRangeBitmaps::CountIndexedRecords(const std::vector<uint8_t>& low, const std::vector<uint8_t>& high) {
  // Reversed bounds, as in BETWEEN 9 AND 3, end here with no keys.
  if (FKeys.CompareKeys(low.data(), high.data(), FKeys.KeySize()) > 0) return 0;
  // The range's sequence numbers, from the lower-key counts of the pages
  // met on the two descents.
  TIndexTree tree(&FCursor.GetDataTable()->IndexFile(), FIndexPos, &FKeys, &FCursor);
  tree.SetTotalRecordCount(FCursor.GetDataTable()->GetRecordCount());
  // Both ends must be set before the range is activated and updated; the count is read last.
  tree.SetBeginIndexRange(low.data());
  tree.SetEndIndexRange(high.data());
  tree.ActivateRange();
  tree.UpdateRange();
  return std::max(tree.GetRecordCount(), 0);
}

int32_t TKeyRangeBitmaps::CountAll() {
  std::vector<uint8_t> low;
  std::vector<uint8_t> high;
  // The same bounds as in AllRecords, so that counts and bitmaps speak of the same set.
  Stretch(Filled(0, 0x00), Filled(1, 0xFF), low, high);
  return CountIndexedRecords(low, high);
}

int32_t TKeyRangeBitmaps::CountCompare(TFilterNode::TCompareOp op, const std::vector<uint8_t>& value,
                                       int32_t prefix) {
  std::vector<uint8_t> low;
  std::vector<uint8_t> high;
  CompareStretch(op, value, prefix, low, high);
  const int32_t stretch = CountIndexedRecords(low, high);
  switch (op) {
    case TFilterNode::coEQ:
    case TFilterNode::coGE:
    case TFilterNode::coLE: return stretch;
    case TFilterNode::coNE: return std::max(CountAll() - stretch, 0);
    case TFilterNode::coGT:
    case TFilterNode::coLT: break;
  }
  // Mirrors Compare: a GT stretch of 3 keys with 2 equal ones counts 1.
  return std::max(stretch - CountCompare(TFilterNode::coEQ, value, prefix), 0);
}

int32_t TKeyRangeBitmaps::Count(const TFilterNode& node) {
  // The 0 for missing statistics looks just like a count of no records; a caller that must tell
  // them apart has to check the index definition.
  if (FCursor.GetIndexDefinition(FIndexPos).NoKeyStatistics) return 0;
  int32_t count = 0;
  switch (node.Kind) {
    case TFilterNode::fkCompare:
      if (node.Values.size() != 1) return 0;
      return CountCompare(node.Operator, node.Values[0], node.PartialLength);
    case TFilterNode::fkBetween: {
      if (node.Values.size() != 2) return 0;
      std::vector<uint8_t> low;
      std::vector<uint8_t> high;
      Stretch(ValueBytes(node.Values[0], 0, 0), ValueBytes(node.Values[1], 0, 0), low, high);
      count = CountIndexedRecords(low, high);
      break;
    }
    case TFilterNode::fkIn:
      for (const std::vector<uint8_t>& value : node.Values) count += CountCompare(TFilterNode::coEQ, value, 0);
      break;
    default: return 0;
  }
  // Negation reaches only BETWEEN and IN, as a comparison has returned above.
  return node.Negated ? std::max(CountAll() - count, 0) : count;
}

int64_t TKeyRangeBitmaps::IndexCost(int32_t count) const {
  // Compressed keys take fewer bytes per key but cost their expansion.
  const int64_t bytes = int64_t{count} * FKeys.KeySize();
  const bool compressed = FCursor.GetIndexDefinition(FIndexPos).KeyCompressionType != 0;
  return bytes + bytes * (compressed ? 3 : 4) / 10;
}

void TKeyRangeBitmaps::Build(const TFilterNode& node, TDataBitmap& result) {
  result.SetBitCount(FBitCount);
  result.ClearBits();
  switch (node.Kind) {
    case TFilterNode::fkCompare:
      if (node.Values.size() != 1) break;
      Compare(node.Operator, node.Values[0], node.PartialLength, result);
      return;
    case TFilterNode::fkBetween: {
      if (node.Values.size() != 2) break;
      std::vector<uint8_t> low;
      std::vector<uint8_t> high;
      Stretch(ValueBytes(node.Values[0], 0, 0), ValueBytes(node.Values[1], 0, 0), low, high);
      Collect(low, high, result);
      break;
    }
    case TFilterNode::fkIn: {
      TDataBitmap one;
      for (const std::vector<uint8_t>& value : node.Values) {
        Compare(TFilterNode::coEQ, value, 0, one);
        // A union, so a value listed twice only sets the same bits again.
        result.OrBits(one);
      }
      break;
    }
    default: return;
  }
  if (node.Negated) {
    // The complement is taken within the records that have keys, for the same reason as NE in
    // Compare.
    TDataBitmap all;
    AllRecords(all);
    TDataBitmap inside;
    inside.Assign(result);
    result.Assign(all);
    Without(result, inside);
  }
}

}  // namespace nuxtor
