// TDataCursor: the full-text index. Each distinct word of a text-indexed
// string or memo field is one key of index position 31 (field number, word
// upper-cased, record ID); stop words are never keys. The table's stop
// words and character sets are a byte stream in a chain of data pages of
// the index file, whose head is the full-text slot's data root page:
//
//   stop-word count (4), per word its length (4) and bytes, the space set's
//   length (4, = 32) and its 32 bytes, the include set's length and bytes.
//
// No item is split between pages: an item that does not fit the rest of a
// page starts at offset 0 of the next one. Reading trusts nothing of it: a
// page of another type, a length outside a page, a missing or repeated
// next page is 8965.
//
// The record upkeep runs inside the cursor's writes, under the write lock,
// before the BLOB values are posted, so that a failed write drops these
// changes with all its others.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/cursor/cursor_read_section.h"
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/full_text_words.h"
#include "engine/cursor/index_key.h"
#include "engine/cursor/index_tree.h"
#include "engine/storage/blob_buffer.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_header.h"
#include "engine/storage/index_page.h"
#include "engine/storage/locale_collation.h"

namespace nuxtor {

namespace {

constexpr int32_t kCharSetBytes = 32;

// A page of the cache held for the length of a scope.
class THeldTextPage {
 public:
  explicit THeldTextPage(TDataCursor& cursor) : FCursor(cursor) {}
  ~THeldTextPage() { Release(); }
  THeldTextPage(const THeldTextPage&) = delete;
  THeldTextPage& operator=(const THeldTextPage&) = delete;
  TPage*& Slot() { return FPage; }
  TPage* operator->() const { return FPage; }
  TPage* Get() const { return FPage; }
  void Release() {
    if (FPage != nullptr) FCursor.PutPage(FPage);
    FPage = nullptr;
  }

 private:
  TDataCursor& FCursor;
  TPage* FPage = nullptr;
};

bool IsMemo(const TFieldDefinition& field) {
  return field.DataType == kFieldTypeBlob && field.SubType == kMemoSubType;
}

void CharSetToBytes(const TCharSet& set, uint8_t* bytes) {
  std::memset(bytes, 0, kCharSetBytes);
  for (size_t c = 0; c < 256; ++c)
    if (set.test(c)) bytes[c / 8] |= static_cast<uint8_t>(1u << (c % 8));
}

TCharSet BytesToCharSet(const uint8_t* bytes) {
  TCharSet set;
  for (size_t c = 0; c < 256; ++c)
    if ((bytes[c / 8] >> (c % 8)) & 1u) set.set(c);
  return set;
}

// The word of a full-text key: up to its first zero, at most 61 bytes.
std::string_view KeyWord(const uint8_t* key) {
  const char* word = reinterpret_cast<const char*>(key + kTextKeyWordAt);
  return {word, strnlen(word, kMaxTextWordLength)};
}

}  // namespace

// ---- Fields ---------------------------------------------------------------------------

bool TDataCursor::IsTextIndexed(int32_t FieldNum) const {
  if (FDataTable == nullptr || FieldNum <= 0) return false;
  const TIndexDefinition& text = GetIndexDefinition(kFullTextIndexPos);
  for (int32_t i = 0; i < kMaxKeyFields && text.KeyFields[static_cast<size_t>(i)] != 0; ++i)
    if (text.KeyFields[static_cast<size_t>(i)] == FieldNum) return true;
  return false;
}

std::string TDataCursor::TextIndexMemoValue(const TFieldDefinition& Field, const uint8_t* RecordBuffer) {
  if (RecordBuffer[Field.Offset] != 1) return {};
  const int32_t value = ReadI32({RecordBuffer + Field.Offset + 1, 8}, 0);
  if (value < 0) {
    const TBlobBuffer* open = value != INT32_MIN ? FindBlobBuffer(-value) : nullptr;
    if (open == nullptr) RaiseError(NUXTOR_INVALIDBLOBOFFSET, Field.FieldName);
    return {reinterpret_cast<const char*>(open->Buffer()), static_cast<size_t>(std::max(open->Size(), 0))};
  }
  if (value == 0) return {};
  // The stored chain, read into a buffer of this call's own: the caller's
  // open values are not touched.
  TBlobBuffer buffer(this);
  buffer.SetFieldDefinition(&Field);
  buffer.SetBlockNumber(value);
  buffer.SetRecordNumber(GetRecordNo(RecordBuffer));
  buffer.SetSignature(ReadI32({RecordBuffer + Field.Offset + 1, 8}, 4));
  bool changed = false;
  ReadBlob(buffer, changed);
  if (changed) RaiseError(NUXTOR_MEMOCORRUPT, Field.FieldName);
  return {reinterpret_cast<const char*>(buffer.Buffer()), static_cast<size_t>(std::max(buffer.Size(), 0))};
}

std::string TDataCursor::TextIndexFieldValue(const TFieldDefinition& Field, const uint8_t* RecordBuffer) {
  if (IsMemo(Field)) return TextIndexMemoValue(Field, RecordBuffer);
  if (Field.DataType != kFieldTypeString) return {};
  bool blank = true;
  std::vector<uint8_t> value(static_cast<size_t>(std::max<int32_t>(Field.DataSize, 1)) + 1, 0);
  InternalGetField(Field, RecordBuffer, blank, value.data());
  if (blank) return {};
  const char* text = reinterpret_cast<const char*>(value.data());
  return {text, strnlen(text, static_cast<size_t>(Field.DataSize))};
}

// ---- Parameters -----------------------------------------------------------------------

const TTextIndexParams& TDataCursor::GetTextIndexParams() {
  if (FTextParams == nullptr) {
    if (GetIsRemote()) {
      RemoteReadTextIndexParams();
    } else {
      ReadTextIndexParams();
    }
  }
  return *FTextParams;
}

void TDataCursor::ReadTextIndexParams() {
  auto params = std::make_unique<TTextIndexParams>();
  params->StopWords.SetLocaleID(FLocaleID);
  TCursorReadSection section(*this, false);
  if (GetDataRootPageNumber() == 0) {
    GetDefaultTextIndexParams(*params, FLocaleID);
    FTextParams = std::move(params);
    FTextParamsDirty = false;
    return;
  }
  const int32_t pages_used = FDataTable->IndexFile().GetHeader().NextEndingPage - 1;
  THeldTextPage page(*this);
  int32_t visited = 1;
  auto read_page = [&](int32_t number) {
    if (number <= 0 || !FDataTable->IndexFile().CheckPageNumber(number)) RaiseError(NUXTOR_INDEXCORRUPT);
    page.Release();
    int32_t tries = 0;
    while (!GetDataPage(number, page.Slot()))
      if (++tries >= kPageReadTries) RaiseError(NUXTOR_INDEXCORRUPT);
    if (page->GetPageType() != kDataPage) RaiseError(NUXTOR_INDEXCORRUPT);
  };
  read_page(GetDataRootPageNumber());
  int32_t offset = 0;
  // Makes room for an item of `size` bytes: the rest of this page, or the
  // start of the next one.
  auto need = [&](int64_t size) -> const uint8_t* {
    const std::span<uint8_t> data = page->GetPageData();
    const auto capacity = static_cast<int64_t>(data.size());
    if (size < 0 || size > capacity) RaiseError(NUXTOR_INDEXCORRUPT);
    if (offset + size > capacity) {
      const int32_t next = page->GetRightNumber();
      // A chain longer than the pages in use goes round in a circle.
      if (next == 0 || ++visited > pages_used) RaiseError(NUXTOR_INDEXCORRUPT);
      read_page(next);
      offset = 0;
    }
    const uint8_t* at = page->GetPageData().data() + offset;
    offset += static_cast<int32_t>(size);
    return at;
  };
  auto read_int = [&]() { return ReadI32({need(4), 4}, 0); };
  const int32_t count = read_int();
  if (count < 0) RaiseError(NUXTOR_INDEXCORRUPT);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t length = read_int();
    const uint8_t* bytes = need(length);
    params->StopWords.Add(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)));
  }
  for (TCharSet* set : {&params->SpaceChars, &params->IncludeChars}) {
    if (read_int() != kCharSetBytes) RaiseError(NUXTOR_INDEXCORRUPT);
    *set = BytesToCharSet(need(kCharSetBytes));
  }
  FTextParams = std::move(params);
  FTextParamsDirty = false;
}

void TDataCursor::SetTextIndexParams(const std::vector<std::string>* StopWords, const TCharSet& SpaceChars,
                                     const TCharSet& IncludeChars) {
  // They are written when the cursor closes: refused now, not then.
  CheckNotReadOnly();
  auto params = std::make_unique<TTextIndexParams>();
  params->StopWords.SetLocaleID(FLocaleID);
  if (StopWords != nullptr)
    for (const std::string& word : *StopWords)
      if (!word.empty()) params->StopWords.Add(word);
  params->SpaceChars = SpaceChars;
  params->IncludeChars = IncludeChars;
  FTextParams = std::move(params);
  FTextParamsDirty = true;
}

void TDataCursor::WriteTextIndexParams() {
  if (!FTextParamsDirty || FTextParams == nullptr) return;
  // A failed write is reported once; the close that called it goes on.
  FTextParamsDirty = false;
  // A remote table takes new parameters only with an alteration.
  if (GetIsRemote()) DataEngine()->RaiseUnsupported("writing the full-text parameters of a remote table");
  CheckNotReadOnly();
  EnterWriteSection();
  try {
    const int32_t pages_used = FDataTable->IndexFile().GetHeader().NextEndingPage - 1;
    THeldTextPage page(*this);
    auto take_new = [&](TPage*& taken) {
      int32_t tries = 0;
      while (!GetNextFreeDataPage(taken))
        if (++tries >= kPageReadTries) RaiseError(NUXTOR_INDEXCORRUPT);
      taken->SetPageType(kDataPage);
      taken->AllocateBuffer();
      taken->SetDirty();
    };
    auto read_page = [&](int32_t number, TPage*& read) {
      if (!FDataTable->IndexFile().CheckPageNumber(number)) RaiseError(NUXTOR_INDEXCORRUPT);
      int32_t tries = 0;
      while (!GetDataPage(number, read))
        if (++tries >= kPageReadTries) RaiseError(NUXTOR_INDEXCORRUPT);
      if (read->GetPageType() != kDataPage) {
        PutPage(read);
        read = nullptr;
        RaiseError(NUXTOR_INDEXCORRUPT);
      }
    };
    if (GetDataRootPageNumber() == 0) {
      take_new(page.Slot());
      SetDataRootPageNumber(page->Number());
    } else {
      read_page(GetDataRootPageNumber(), page.Slot());
    }
    int32_t visited = 1;
    int32_t offset = 0;
    auto need = [&](int32_t size) -> uint8_t* {
      const auto capacity = static_cast<int32_t>(page->GetPageData().size());
      if (offset + size > capacity) {
        TPage* next = nullptr;
        if (page->GetRightNumber() != 0) {
          if (++visited > pages_used) RaiseError(NUXTOR_INDEXCORRUPT);
          read_page(page->GetRightNumber(), next);
        } else {
          take_new(next);
          page->SetRightNumber(next->Number());
        }
        page->SetDirty();
        page.Release();
        page.Slot() = next;
        offset = 0;
      }
      page->SetDirty();
      uint8_t* at = page->GetPageData().data() + offset;
      offset += size;
      return at;
    };
    const int32_t capacity = GetIndexPageBufferSize();
    const TTextIndexParams& params = *FTextParams;
    WriteI32({need(4), 4}, 0, params.StopWords.Count());
    for (int32_t i = 0; i < params.StopWords.Count(); ++i) {
      const std::string& word = params.StopWords.Strings(i);
      const int32_t length = std::min(static_cast<int32_t>(word.size()), capacity);
      WriteI32({need(4), 4}, 0, length);
      if (length > 0) std::memcpy(need(length), word.data(), static_cast<size_t>(length));
    }
    for (const TCharSet* set : {&params.SpaceChars, &params.IncludeChars}) {
      WriteI32({need(4), 4}, 0, kCharSetBytes);
      CharSetToBytes(*set, need(kCharSetBytes));
    }
    page.Release();
    FlushBuffers(true, false, false, true, false);
  } catch (...) {
    DiscardFailedWrite();
    LeaveWriteSection();
    throw;
  }
  LeaveWriteSection();
}

// ---- Keys of one value ------------------------------------------------------------------

namespace {

// The tree of the full-text index, for the upkeep of one record.
struct TTextTree {
  TTextTree(TDataCursor& cursor, TDataTable& table) {
    keys.Assign(kFullTextIndexPos, cursor.GetIndexDefinition(kFullTextIndexPos), table.DataFile());
    tree = std::make_unique<TIndexTree>(&table.IndexFile(), kFullTextIndexPos, &keys, &cursor);
  }
  TKeyInformation keys;
  std::unique_ptr<TIndexTree> tree;
  uint8_t key[kFullTextKeySize] = {};
};

}  // namespace

bool TDataCursor::ForEachTextKey(uint16_t FieldNum, std::string_view FieldName, std::string_view Text,
                                 int32_t RecordID, const std::function<bool(TIndexTree&, const uint8_t*)>& Visit) {
  const TTextIndexParams& params = GetTextIndexParams();
  const std::string filtered = DataEngine()->TextIndexFilter(GetProperTableName(), FieldName, Text);
  TTextWordList words(FLocaleID);
  BuildWordList(GetProperTableName(), FieldName, filtered, words, params.SpaceChars, params.IncludeChars, false,
                false);
  TTextTree text(*this, *FDataTable);
  for (const TTextWord& word : words.Words()) {
    if (params.IsStopWord(word.Word)) continue;
    BuildTextKey(FieldNum, word.Word, RecordID, FLocaleID, text.key);
    if (!Visit(*text.tree, text.key)) return false;
  }
  return true;
}

void TDataCursor::AddTextKeyValues(uint16_t FieldNum, std::string_view FieldName, std::string_view Text,
                                   int32_t RecordID, int32_t RecordNumber) {
  ForEachTextKey(FieldNum, FieldName, Text, RecordID, [&](TIndexTree& tree, const uint8_t* key) {
    tree.AddIndexKey(key, RecordNumber);
    return true;
  });
}

void TDataCursor::RemoveTextKeyValues(uint16_t FieldNum, std::string_view FieldName, std::string_view Text,
                                      int32_t RecordID) {
  ForEachTextKey(FieldNum, FieldName, Text, RecordID, [&](TIndexTree& tree, const uint8_t* key) {
    if (tree.SearchIndexKeys(key)) tree.RemoveIndexKey(key);
    return true;
  });
}

bool TDataCursor::VerifyTextKeyValues(uint16_t FieldNum, std::string_view FieldName, std::string_view Text,
                                      int32_t RecordID, int32_t RecordNumber) {
  return ForEachTextKey(FieldNum, FieldName, Text, RecordID, [&](TIndexTree& tree, const uint8_t* key) {
    return tree.VerifyIndexKey(key, RecordNumber);
  });
}

// ---- Records ------------------------------------------------------------------------------

namespace {

// The text-indexed fields of the table, in the order the index lists them.
template <typename Visit>
void ForEachTextField(TDataCursor& cursor, Visit visit) {
  const TIndexDefinition& text = cursor.GetIndexDefinition(kFullTextIndexPos);
  for (int32_t i = 0; i < kMaxKeyFields && text.KeyFields[static_cast<size_t>(i)] != 0; ++i) {
    const uint16_t number = text.KeyFields[static_cast<size_t>(i)];
    if (number > cursor.GetPhysicalFieldCount()) continue;
    const TFieldDefinition& field = cursor.GetPhysicalFieldDefinitionByPos(number);
    if (field.DataType != kFieldTypeString && !IsMemo(field)) continue;
    if (!visit(number, field)) return;
  }
}

}  // namespace

void TDataCursor::AddTextIndexes(const uint8_t* StoredRecord, int32_t RecordNumber) {
  // Without a text index (most tables) there is nothing to add.
  if (GetIndexDefinition(kFullTextIndexPos).KeyFields[0] == 0) return;
  const int32_t number = RecordNumber;
  const int32_t id = GetRecordID(StoredRecord);
  ForEachTextField(*this, [&](uint16_t field_num, const TFieldDefinition& field) {
    const std::string value = TextIndexFieldValue(field, StoredRecord);
    if (!value.empty()) AddTextKeyValues(field_num, field.FieldName, value, id, number);
    return true;
  });
}

void TDataCursor::CreateTextIndexes(const uint8_t* StoredRecord, int32_t RecordNumber) {
  AddTextIndexes(StoredRecord, RecordNumber);
}

bool TDataCursor::ModifyTextIndexes(const uint8_t* NewRecord, const uint8_t* OldRecord, int32_t RecordNumber) {
  // Without a text index (most tables) no record's IDs need reading.
  if (GetIndexDefinition(kFullTextIndexPos).KeyFields[0] == 0) return false;
  const int32_t number = RecordNumber;
  const int32_t old_id = GetRecordID(OldRecord);
  const int32_t new_id = GetRecordID(NewRecord);
  bool changed = false;
  ForEachTextField(*this, [&](uint16_t field_num, const TFieldDefinition& field) {
    const std::string old_value = TextIndexFieldValue(field, OldRecord);
    const std::string new_value = TextIndexFieldValue(field, NewRecord);
    if (old_value.empty() && new_value.empty()) return true;
    if (old_id == new_id && old_value == new_value) return true;
    const TTextIndexParams& params = GetTextIndexParams();
    const std::string table = GetProperTableName();
    TTextWordList old_words(FLocaleID);
    TTextWordList new_words(FLocaleID);
    BuildWordList(table, field.FieldName, DataEngine()->TextIndexFilter(table, field.FieldName, old_value), old_words,
                  params.SpaceChars, params.IncludeChars, false, false);
    BuildWordList(table, field.FieldName, DataEngine()->TextIndexFilter(table, field.FieldName, new_value), new_words,
                  params.SpaceChars, params.IncludeChars, false, false);
    if (old_id == new_id) {
      // Words in both texts keep their keys: only changed words touch the
      // index.
      for (int32_t i = old_words.Count(); i-- > 0;) {
        const TTextWord* kept = new_words.Find(old_words[i].Word);
        if (kept == nullptr) continue;
        const std::string word = kept->Word;
        old_words.Delete(i);
        for (int32_t j = 0; j < new_words.Count(); ++j)
          if (new_words[j].Word == word) {
            new_words.Delete(j);
            break;
          }
      }
    }
    TTextTree text(*this, *FDataTable);
    for (const TTextWord& word : old_words.Words()) {
      if (params.IsStopWord(word.Word)) continue;
      BuildTextKey(field_num, word.Word, old_id, FLocaleID, text.key);
      if (text.tree->SearchIndexKeys(text.key)) text.tree->RemoveIndexKey(text.key);
      changed = true;
    }
    for (const TTextWord& word : new_words.Words()) {
      if (params.IsStopWord(word.Word)) continue;
      BuildTextKey(field_num, word.Word, new_id, FLocaleID, text.key);
      text.tree->AddIndexKey(text.key, number);
      changed = true;
    }
    return true;
  });
  return changed;
}

void TDataCursor::RemoveTextIndexes(const uint8_t* StoredRecord) {
  const int32_t id = GetRecordID(StoredRecord);
  ForEachTextField(*this, [&](uint16_t field_num, const TFieldDefinition& field) {
    const std::string value = TextIndexFieldValue(field, StoredRecord);
    if (!value.empty()) RemoveTextKeyValues(field_num, field.FieldName, value, id);
    return true;
  });
}

bool TDataCursor::VerifyTextIndexes(const uint8_t* StoredRecord, int32_t RecordNumber) {
  const int32_t number = RecordNumber;
  const int32_t id = GetRecordID(StoredRecord);
  bool complete = true;
  ForEachTextField(*this, [&](uint16_t field_num, const TFieldDefinition& field) {
    const std::string value = TextIndexFieldValue(field, StoredRecord);
    if (!value.empty() && !VerifyTextKeyValues(field_num, field.FieldName, value, id, number)) complete = false;
    return complete;
  });
  return complete;
}

// ---- Search -------------------------------------------------------------------------------

bool TDataCursor::TextSearch(int32_t FieldNum, std::string_view SearchText, std::string_view Value) {
  const std::string name = GetFieldDefinition(FieldNum).FieldName;
  return TextSearchValue(GetTextIndexParams(), FLocaleID, GetProperTableName(), name, SearchText, Value);
}

int32_t TDataCursor::TextOccurs(int32_t FieldNum, std::string_view SearchText, std::string_view Value) {
  const std::string name = GetFieldDefinition(FieldNum).FieldName;
  return TextOccursValue(GetTextIndexParams(), FLocaleID, GetProperTableName(), name, SearchText, Value);
}

bool TDataCursor::TextSearchIndexedRecords(int32_t FieldNum, std::string_view SearchText, TDataBitmap& Bitmap) {
  // The server searches its own index through a filter.
  if (GetIsRemote()) DataEngine()->RaiseUnsupported("searching the full-text index of a remote table directly");
  if (FieldNum <= 0 || FieldNum > 0xFFFF || !IsTextIndexed(FieldNum)) return false;
  const TTextIndexParams& params = GetTextIndexParams();
  const std::string name = GetPhysicalFieldDefinitionByPos(FieldNum).FieldName;
  TTextWordList words(FLocaleID);
  BuildWordList(GetProperTableName(), name, SearchText, words, params.SpaceChars, params.IncludeChars, false, true);

  TCursorReadSection section(*this);
  TDataTable& table = *FDataTable;
  const int32_t used = table.GetPhysicalRecordsUsed();
  Bitmap.SetBitCount(used);
  Bitmap.ClearBits();
  const int32_t pages_used = table.IndexFile().GetHeader().NextEndingPage - 1;
  TKeyInformation keys;
  keys.Assign(kFullTextIndexPos, GetIndexDefinition(kFullTextIndexPos), table.DataFile());
  const uint32_t locale = static_cast<uint32_t>(FLocaleID);

  // Walks the keys from the first not below `low` along the leaf level;
  // `take` answers 1 (the key's record matches), 0 (skip) or -1 (stop).
  auto walk = [&](const uint8_t* low, auto take, TDataBitmap& found) {
    for (int32_t attempt = 0;; ++attempt) {
      if (attempt >= kPageReadTries) RaiseError(NUXTOR_INDEXCORRUPT);
      found.ClearBits();
      int32_t number = table.IndexFile().GetRootPageNumber(kFullTextIndexPos);
      if (number == 0) return;
      THeldTextPage page(*this);
      bool restart = false;
      int32_t visited = 0;
      auto fetch = [&](int32_t page_number) {
        if (page_number <= 0 || !table.IndexFile().CheckPageNumber(page_number) || ++visited > pages_used) {
          RaiseError(NUXTOR_INDEXCORRUPT);
        }
        page.Release();
        if (!GetDataPage(page_number, page.Slot())) {
          restart = true;
          return false;
        }
        if (page->IsDataPage() || page->GetNumberOfKeys() == 0 || page->KeySize() != kFullTextKeySize) {
          RaiseError(NUXTOR_INDEXCORRUPT);
        }
        return true;
      };
      // Down to the leaf that holds the first key not below `low`.
      if (!fetch(number)) continue;
      int32_t depth = 1;
      while (page->IsBranch()) {
        if (++depth > 64) RaiseError(NUXTOR_INDEXCORRUPT);
        int32_t chosen = 1;
        for (int32_t c = 2; c <= page->GetNumberOfKeys(); ++c) {
          if (keys.CompareKeys(page->GetKey(c), low, kFullTextKeySize) > 0) break;
          chosen = c;
        }
        if (!fetch(page->GetRecordNumber(chosen))) break;
      }
      if (restart) continue;
      if (!page->IsLeaf()) RaiseError(NUXTOR_INDEXCORRUPT);
      int32_t c = 1;
      while (c <= page->GetNumberOfKeys() && keys.CompareKeys(page->GetKey(c), low, kFullTextKeySize) < 0) ++c;
      bool stop = false;
      while (!stop) {
        for (; c <= page->GetNumberOfKeys(); ++c) {
          const int32_t answer = take(page->GetKey(c));
          if (answer < 0) {
            stop = true;
            break;
          }
          if (answer == 0) continue;
          const int32_t record = page->GetRecordNumber(c);
          if (record < 1 || record > used) RaiseError(NUXTOR_INDEXCORRUPT);
          found.SetBit(record);
        }
        if (stop) break;
        const int32_t right = page->GetRightNumber();
        if (right == 0) break;
        if (!fetch(right)) break;
        if (!page->IsLeaf()) RaiseError(NUXTOR_INDEXCORRUPT);
        c = 1;
      }
      if (restart) continue;
      return;
    }
  };

  uint8_t low[kFullTextKeySize];
  const uint8_t field_high = static_cast<uint8_t>(FieldNum >> 8);
  const uint8_t field_low = static_cast<uint8_t>(FieldNum & 0xFF);
  bool any = false;
  for (const TTextWord& entry : words.Words()) {
    const bool prefix = !entry.Word.empty() && entry.Word.back() == '*';
    std::string word = prefix ? entry.Word.substr(0, entry.Word.size() - 1) : entry.Word;
    if (!prefix && params.IsStopWord(word)) continue;
    BuildTextKey(static_cast<uint16_t>(FieldNum), word, INT32_MIN, FLocaleID, low);
    OSUpperString(locale, word);
    TDataBitmap found;
    found.SetBitCount(used);
    walk(
        low,
        [&](const uint8_t* key) {
          if (key[0] != 1 || key[1] != field_high || key[2] != field_low) return -1;
          const std::string_view key_word = KeyWord(key);
          if (prefix) {
            if (TextWordHasPrefix(key_word, word, FLocaleID)) return 1;
            // Past every word that begins with the prefix.
            const std::string_view head = key_word.substr(0, std::min(key_word.size(), word.size()));
            return CompareLocaleStrings(locale, head, word, 0, true) > 0 ? -1 : 0;
          }
          const int32_t result = CompareLocaleStrings(locale, key_word, word, 0, true);
          return result == 0 ? 1 : (result > 0 ? -1 : 0);
        },
        found);
    if (any) {
      Bitmap.AndBits(found);
    } else {
      Bitmap.Assign(found);
      any = true;
    }
  }
  return true;
}

}  // namespace nuxtor
