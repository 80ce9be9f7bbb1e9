/*
 * Serves records to TDataSet from a vector of rows. Each record buffer holds a row image, then the
 * calculated fields, then an Info whose ID ties the buffer to its row even after rows move.
 * FPosition is the cursor that fetching moves and that edit, post and delete act on. Field changes
 * are made in the active buffer and reach FRows in InternalPost; BLOB changes wait in
 * FPendingBlobs until then. Columns must be added before opening, because their layout fixes the
 * buffer size.
 */
#include "memory_dataset.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/dataset/streams.h"
#include "engine/storage/ansi_codec.h"
#include "engine/storage/error_codes.h"

namespace nuxtor::testing {

namespace {

// Bytes of a value in the record image, without the not-null byte that LayOut adds. Text has room
// for a terminator: ftString of size 10 takes 11 bytes, ftWideString of size 10 takes 22.
int32_t NativeSize(TFieldType type, int32_t size) {
  switch (type) {
    case ftString:
    case ftFixedChar:
      return size + 1;
    case ftGuid:
      return 39;
    case ftWideString:
      return 2 * size + 2;
    case ftSmallint:
    case ftWord:
    case ftBoolean:
      return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime:
      return 4;
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
      return 8;
    case ftBCD:
      return 34;
    case ftBytes:
      return size;
    case ftVarBytes:
      return size + 2;
    default:
      return 0;  // BLOBs live beside the image
  }
}

// Values of these types are kept in Row::Blobs by column number. A type added here must also give
// 0 in NativeSize, so that its slot in the image is the not-null byte alone.
bool IsBlobType(TFieldType type) {
  return type == ftBlob || type == ftMemo || type == ftGraphic || type == ftFmtMemo || type == ftTypedBinary;
}

// A BLOB stream over a string kept by the dataset; writes go to the
// target only while it lives (the pending edit's contents).
class TTestBlobStream : public TStream {
 public:
  // Loads a private copy and rewinds it, so reading starts at the first byte. A null target makes
  // the stream read-only: Write returns 0 and SetSize does nothing.
  TTestBlobStream(std::string contents, std::string* target) : FContents(std::move(contents)), FTarget(target) {
    FStream.WriteBuffer(FContents.data(), static_cast<int64_t>(FContents.size()));
    FStream.SetPosition(0);
  }
  int64_t Read(void* buffer, int64_t count) override { return FStream.Read(buffer, count); }
  int64_t Write(const void* buffer, int64_t count) override {
    if (FTarget == nullptr) return 0;
    const int64_t written = FStream.Write(buffer, count);
    // The whole stream is copied to the target after each write, so the pending contents are up to
    // date without a flush.
    const auto& memory = FStream.Memory();
    FTarget->assign(memory.begin(), memory.end());
    return written;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return FStream.Seek(offset, origin); }
  int64_t Size() override { return FStream.Size(); }
  void SetSize(int64_t size) override {
    if (FTarget == nullptr) return;
    FStream.SetSize(size);
    const auto& memory = FStream.Memory();
    FTarget->assign(memory.begin(), memory.end());
  }

 private:
  std::string FContents;
  std::string* FTarget;
  TMemoryStream FStream;
};

}  // namespace

TMemoryDataSet::~TMemoryDataSet() {
  // The base cannot reach this part from its own destructor.
  if (Active()) {
    // An exception leaving a destructor would end the program, so a failing close goes to
    // InternalHandleException.
    try {
      Close();
    } catch (...) {
      InternalHandleException();
    }
  }
}

void TMemoryDataSet::AddColumn(const std::string& name, TFieldType type, int32_t size, bool required) {
  CheckInactive();
  Column column;
  column.Name = name;
  column.Type = type;
  column.Size = size;
  column.Required = required;
  column.DataSize = NativeSize(type, size);
  FColumns.push_back(column);
  LayOut();
  // The new column lies behind the old ones, so offsets in stored rows still hold. The bytes added
  // are zero, which reads as null.
  for (Row& row : FRows) row.Image.resize(static_cast<size_t>(FRecordSize));
}

// Places the columns one after another, each with its not-null byte first. An ftString of size 10
// followed by an ftInteger gives offsets 0 and 12 and a record size of 17.
void TMemoryDataSet::LayOut() {
  FRecordSize = 0;
  for (Column& column : FColumns) {
    column.Offset = FRecordSize;
    FRecordSize += 1 + column.DataSize;
  }
}

void TMemoryDataSet::EncodeText(Row& row, int32_t column, const std::string& value) const {
  const Column& c = FColumns.at(static_cast<size_t>(column - 1));
  if (IsBlobType(c.Type)) {
    row.Blobs[column] = Utf8ToAnsi(value);
    return;
  }
  uint8_t* slot = row.Image.data() + c.Offset;
  // Clearing the whole slot removes the tail of a longer earlier value and leaves a zero byte
  // behind the new text.
  std::memset(slot, 0, static_cast<size_t>(1 + c.DataSize));
  // Empty text leaves the cleared slot as null. This comes before the switch, so a column type
  // without a text form still accepts a null.
  if (value.empty()) return;
  slot[0] = 1;
  // The argument's type decides how many bytes are copied, so each case casts to the width
  // NativeSize gives for its type.
  auto put = [&](auto number) { std::memcpy(slot + 1, &number, sizeof(number)); };
  switch (c.Type) {
    case ftString:
    case ftFixedChar: {
      // The cut is made after conversion, so Size counts ANSI bytes, not UTF-8 ones: with size 5,
      // "abcdefg" is stored as "abcde".
      const std::string ansi = Utf8ToAnsi(value).substr(0, static_cast<size_t>(c.Size));
      std::memcpy(slot + 1, ansi.data(), ansi.size());
      break;
    }
    case ftSmallint:
      put(static_cast<int16_t>(std::stoi(value)));
      break;
    case ftWord:
    case ftBoolean:
      put(static_cast<uint16_t>(std::stoi(value)));
      break;
    case ftInteger:
    case ftAutoInc:
      put(static_cast<int32_t>(std::stol(value)));
      break;
    case ftLargeint:
      put(static_cast<int64_t>(std::stoll(value)));
      break;
    case ftFloat:
    case ftCurrency:
      put(std::stod(value));
      break;
    default:
      throw std::invalid_argument("no text form for this column in the test dataset");
  }
}

std::string TMemoryDataSet::DecodeText(const Row& row, int32_t column) const {
  const Column& c = FColumns.at(static_cast<size_t>(column - 1));
  if (IsBlobType(c.Type)) {
    auto found = row.Blobs.find(column);
    return found == row.Blobs.end() ? std::string() : AnsiToUtf8(found->second);
  }
  const uint8_t* slot = row.Image.data() + c.Offset;
  if (slot[0] == 0) return {};
  // The argument only supplies the type to read; its value is overwritten.
  auto get = [&](auto number) {
    std::memcpy(&number, slot + 1, sizeof(number));
    return number;
  };
  switch (c.Type) {
    case ftString:
    case ftFixedChar:
      return AnsiToUtf8(std::string(reinterpret_cast<const char*>(slot + 1),
                                    strnlen(reinterpret_cast<const char*>(slot + 1), static_cast<size_t>(c.Size))));
    case ftSmallint:
      return std::to_string(get(int16_t{}));
    case ftWord:
    case ftBoolean:
      return std::to_string(get(uint16_t{}));
    case ftInteger:
    case ftAutoInc:
      return std::to_string(get(int32_t{}));
    case ftLargeint:
      return std::to_string(get(int64_t{}));
    case ftFloat:
    case ftCurrency:
      // Six decimals are always written, so a stored 1.5 comes back as "1.500000" and expected
      // values must be spelled that way.
      return std::to_string(get(double{}));
    default:
      throw std::invalid_argument("no text form for this column in the test dataset");
  }
}

// Columns without a value stay null because the image starts as zeros; surplus values are ignored.
// The row is added only after all its values are encoded, so a bad value leaves FRows unchanged.
void TMemoryDataSet::AddRow(const std::vector<std::string>& values) {
  Row row;
  row.ID = FNextID++;
  row.Image.assign(static_cast<size_t>(FRecordSize), 0);
  for (size_t i = 0; i < values.size() && i < FColumns.size(); ++i)
    EncodeText(row, static_cast<int32_t>(i + 1), values[i]);
  FRows.push_back(std::move(row));
}

std::string TMemoryDataSet::RowValue(int32_t row, int32_t column) const {
  return DecodeText(FRows.at(static_cast<size_t>(row)), column);
}

void TMemoryDataSet::WriteRowValue(int32_t row, int32_t column, const std::string& value) {
  EncodeText(FRows.at(static_cast<size_t>(row)), column, value);
}

// ------------------------------------------------------------------ Opening

void TMemoryDataSet::InternalInitFieldDefs() {
  FieldDefs().Clear();
  // The definitions follow the order of FColumns, since the field accessors find a column by
  // FieldNo() - 1.
  for (const Column& column : FColumns) {
    TFieldDef* definition = FieldDefs().AddFieldDef();
    definition->SetName(column.Name);
    definition->SetDataType(column.Type);
    if (column.Size != 0) definition->SetSize(column.Size);
    definition->SetRequired(column.Required);
  }
}

// The order matters: definitions come before the fields made from them, and the old-record buffer
// comes after the fields, because its size includes the calculated area. The cursor starts before
// the first row.
void TMemoryDataSet::InternalOpen() {
  Trace("open");
  InternalInitFieldDefs();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  FOldRecordBuffer = AllocRecordBuffer();
  FPosition = -1;
  FOpen = true;
}

// Only the state of the open cursor is dropped. The rows stay, so opening again shows the same
// data.
void TMemoryDataSet::InternalClose() {
  FPendingBlobs.clear();
  FOldRecordBuffer.reset();
  BindFields(false);
  DestroyFields();
  FOpen = false;
}

std::unique_ptr<uint8_t[]> TMemoryDataSet::AllocRecordBuffer() {
  return std::make_unique<uint8_t[]>(static_cast<size_t>(BufferSize()));
}

// Info follows areas of arbitrary length and may be unaligned, so it is copied out and in with
// memcpy rather than reached through a cast pointer.
TMemoryDataSet::Info TMemoryDataSet::ReadInfo(const uint8_t* buffer) const {
  Info info;
  std::memcpy(&info, buffer + FRecordSize + CalcFieldsSize(), sizeof(Info));
  return info;
}

void TMemoryDataSet::WriteInfo(uint8_t* buffer, const Info& info) const {
  std::memcpy(buffer + FRecordSize + CalcFieldsSize(), &info, sizeof(Info));
}

// Row IDs start at 1 and are not reused, so 0 matches no row and the ID of a deleted row gives -1
// instead of some other row.
int32_t TMemoryDataSet::IndexOfID(int32_t id) const {
  for (size_t i = 0; i < FRows.size(); ++i) {
    if (FRows[i].ID == id) return static_cast<int32_t>(i);
  }
  return -1;
}

// ----------------------------------------------------------------- Fetching

TGetResult TMemoryDataSet::GetRecord(uint8_t* buffer, TGetMode mode, bool) {
  // The cursor may rest one step outside the rows at either end. With 3 rows, gmNext from -1
  // visits 0, 1 and 2, then stops at 3 with grEOF; gmPrior from 3 starts again at 2.
  if (mode == gmNext) {
    if (FPosition >= RowCount() - 1) {
      FPosition = RowCount();
      return grEOF;
    }
    ++FPosition;
  } else if (mode == gmPrior) {
    if (FPosition <= 0) {
      FPosition = -1;
      return grBOF;
    }
    --FPosition;
  } else if (FPosition < 0 || FPosition >= RowCount()) {
    // gmCurrent does not move the cursor; outside the rows it reports the end at which the cursor
    // stands.
    return FPosition < 0 ? grBOF : grEOF;
  }
  const Row& row = FRows[static_cast<size_t>(FPosition)];
  std::memcpy(buffer, row.Image.data(), static_cast<size_t>(FRecordSize));
  // The record number is a snapshot. Rows inserted or deleted earlier in the list do not change it
  // until the record is fetched again.
  WriteInfo(buffer, Info{row.ID, FPosition + 1, bfCurrent});
  GetCalcFields(buffer);
  return grOK;
}

void TMemoryDataSet::InternalSetToRecord(uint8_t* buffer) {
  const int32_t index = IndexOfID(ReadInfo(buffer).ID);
  // If the buffer's row is gone, the cursor stays where it was.
  if (index >= 0) FPosition = index;
}

void TMemoryDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
  int32_t id = 0;
  // A bookmark of the wrong length leaves the ID at 0, which no row has, so it ends in the same
  // error as a deleted row.
  if (bookmark.size() == sizeof(id)) std::memcpy(&id, bookmark.data(), sizeof(id));
  const int32_t index = IndexOfID(id);
  if (index < 0) DatabaseErrorFmt(kRecordNotFoundText, {}, this);
  FPosition = index;
}

TBookmarkFlag TMemoryDataSet::GetBookmarkFlag(const uint8_t* buffer) const {
  return static_cast<TBookmarkFlag>(ReadInfo(buffer).Flag);
}

void TMemoryDataSet::SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag value) {
  Info info = ReadInfo(buffer);
  info.Flag = value;
  WriteInfo(buffer, info);
}

TBookmark TMemoryDataSet::GetBookmarkData(const uint8_t* buffer) const {
  const int32_t id = ReadInfo(buffer).ID;
  TBookmark bookmark(sizeof(id));
  std::memcpy(bookmark.data(), &id, sizeof(id));
  return bookmark;
}

void TMemoryDataSet::SetBookmarkData(uint8_t* buffer, const TBookmark& bookmark) {
  Info info = ReadInfo(buffer);
  if (bookmark.size() == sizeof(info.ID)) std::memcpy(&info.ID, bookmark.data(), sizeof(info.ID));
  WriteInfo(buffer, info);
}

// Compares the rows' present places, not their IDs: a row inserted at the front has the highest ID
// but sorts first. A bookmark whose row is gone has index -1 and sorts before existing rows.
int32_t TMemoryDataSet::CompareBookmarks(const TBookmark& first, const TBookmark& second) const {
  if (first.empty() || second.empty()) return TDataSet::CompareBookmarks(first, second);
  int32_t a = 0, b = 0;
  std::memcpy(&a, first.data(), sizeof(a));
  std::memcpy(&b, second.data(), sizeof(b));
  const int32_t ia = IndexOfID(a), ib = IndexOfID(b);
  return ia < ib ? -1 : (ia > ib ? 1 : 0);
}

int32_t TMemoryDataSet::RecNo() const {
  const uint8_t* buffer = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
  if (buffer == nullptr || IsEmpty()) return 0;
  return ReadInfo(buffer).RecordNumber;
}

int32_t TMemoryDataSet::RecordCount() const {
  CheckActive();
  return RowCount();
}

// ------------------------------------------------------------------ Fields

bool TMemoryDataSet::GetStoredFieldData(const uint8_t* buffer, const TField& field, void* destination) {
  const Column& column = FColumns.at(static_cast<size_t>(field.FieldNo() - 1));
  const uint8_t* slot = buffer + column.Offset;
  if (destination != nullptr) std::memcpy(destination, slot + 1, static_cast<size_t>(column.DataSize));
  return slot[0] != 0;
}

void TMemoryDataSet::PutStoredFieldData(uint8_t* buffer, const TField& field, const void* value) {
  const Column& column = FColumns.at(static_cast<size_t>(field.FieldNo() - 1));
  uint8_t* slot = buffer + column.Offset;
  // The first byte of the slot alone tells null from a value. The data is zeroed for null as well,
  // so nothing of the old value stays in the image.
  slot[0] = value != nullptr ? 1 : 0;
  if (value != nullptr) std::memcpy(slot + 1, value, static_cast<size_t>(column.DataSize));
  else std::memset(slot + 1, 0, static_cast<size_t>(column.DataSize));
}

// In the dsOldValue state, field reads are sent to the copy taken by InternalEdit or
// DoBeforeDelete.
uint8_t* TMemoryDataSet::GetActiveRecBuf() const {
  if (State() == dsOldValue) return FOldRecordBuffer.get();
  return TDataSet::GetActiveRecBuf();
}

std::unique_ptr<TStream> TMemoryDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  const uint8_t* buffer = GetActiveRecBuf();
  const int32_t column = field->FieldNo();
  if (buffer == nullptr) return std::make_unique<TTestBlobStream>(std::string(), nullptr);
  if (mode != bmRead) {
    if (!IsEditState(State())) DatabaseErrorFmt(NotEditingText(), {}, this);
    // The stream keeps a pointer to this entry. Map entries stay in place when other columns are
    // added, but post, cancel and close destroy them, so the stream must not be written after
    // that.
    std::string& pending = FPendingBlobs[column];
    if (mode == bmWrite) pending.clear();
    return std::make_unique<TTestBlobStream>(pending, &pending);
  }
  // During an edit, a BLOB already written reads back its pending contents, not the stored ones.
  if (IsEditState(State())) {
    auto found = FPendingBlobs.find(column);
    if (found != FPendingBlobs.end()) return std::make_unique<TTestBlobStream>(found->second, nullptr);
  }
  const int32_t index = IndexOfID(ReadInfo(buffer).ID);
  std::string contents;
  // In an insert, the ID in the buffer may belong to the row before which the new one goes, so
  // that row's BLOB must not be shown.
  if (index >= 0 && !(State() == dsInsert)) {
    auto found = FRows[static_cast<size_t>(index)].Blobs.find(column);
    if (found != FRows[static_cast<size_t>(index)].Blobs.end()) contents = found->second;
  }
  return std::make_unique<TTestBlobStream>(contents, nullptr);
}

// ----------------------------------------------------------------- Editing

void TMemoryDataSet::InternalInitRecord(uint8_t* buffer) {
  Trace("defaults");
  std::memset(buffer, 0, static_cast<size_t>(FRecordSize));
  FPendingBlobs.clear();
}

// Refuses before anything is changed. LockedRows holds row indexes, so the check uses the cursor
// and not the row ID.
void TMemoryDataSet::InternalEdit() {
  Trace("lock");
  const int32_t index = FPosition;
  if (index < 0 || index >= RowCount()) throw ENUXTOREngineError(NUXTOR_NOCURRREC);
  if (LockedRows.count(index) != 0) throw ENUXTOREngineError(NUXTOR_RECLOCKFAILED);
  // The record as stored now, which may be newer than the one shown.
  uint8_t* buffer = ActiveBuffer();
  std::memcpy(buffer, FRows[static_cast<size_t>(index)].Image.data(), static_cast<size_t>(FRecordSize));
  // Taken after the refresh above, so old values are those stored when the edit began.
  std::memcpy(FOldRecordBuffer.get(), buffer, static_cast<size_t>(BufferSize()));
  FPendingBlobs.clear();
}

void TMemoryDataSet::InternalPost() {
  TDataSet::InternalPost();
  // Fails before FRows is touched and keeps the pending BLOBs, so the same record can be posted
  // again. With KeyViolations at 2, two posts fail and the third is written.
  if (KeyViolations > 0) {
    --KeyViolations;
    Trace("key violation");
    throw ENUXTOREngineError(NUXTOR_KEYVIOL);
  }
  Trace("write");
  uint8_t* buffer = ActiveBuffer();
  Row* row = nullptr;
  if (State() == dsEdit) {
    row = &FRows.at(static_cast<size_t>(FPosition));
  } else {
    Row fresh;
    fresh.ID = FNextID++;
    fresh.Image.assign(static_cast<size_t>(FRecordSize), 0);
    int32_t at = RowCount();
    // A new row goes to the end unless the buffer's flag says otherwise: bfInserted puts it before
    // the row whose ID the buffer carries, bfBOF puts it first.
    if (GetBookmarkFlag(buffer) == bfInserted) {
      const int32_t before = IndexOfID(ReadInfo(buffer).ID);
      if (before >= 0) at = before;
    } else if (GetBookmarkFlag(buffer) == bfBOF) {
      at = 0;
    }
    FRows.insert(FRows.begin() + at, std::move(fresh));
    FPosition = at;
    // Fetched only after the insert, which may move the rows in memory.
    row = &FRows[static_cast<size_t>(at)];
    for (size_t i = 0; i < FColumns.size(); ++i) {
      const Column& column = FColumns[i];
      // Only a null counter column is numbered. A value given by the caller is kept and does not
      // advance FNextAutoInc.
      if (column.Type == ftAutoInc && buffer[column.Offset] == 0) {
        buffer[column.Offset] = 1;
        const int32_t value = FNextAutoInc++;
        std::memcpy(buffer + column.Offset + 1, &value, sizeof(value));
      }
    }
    // The buffer now stands for the new row, so later lookups by ID find it and not its neighbour.
    WriteInfo(buffer, Info{row->ID, at + 1, bfCurrent});
  }
  std::memcpy(row->Image.data(), buffer, static_cast<size_t>(FRecordSize));
  // Only BLOB columns opened for writing are replaced; the others keep their stored contents.
  for (auto& [column, contents] : FPendingBlobs) row->Blobs[column] = contents;
  FPendingBlobs.clear();
}

// Other field changes exist only in the record buffer, so the BLOBs are all that must be dropped
// here.
void TMemoryDataSet::InternalCancel() { FPendingBlobs.clear(); }

// Saves the record before the base step runs, so old values can be read while the deletion is
// being handled.
void TMemoryDataSet::DoBeforeDelete() {
  std::memcpy(FOldRecordBuffer.get(), ActiveBuffer(), static_cast<size_t>(BufferSize()));
  TDataSet::DoBeforeDelete();
}

void TMemoryDataSet::DoOnNewRecord() {
  // A new record has no earlier values.
  std::memset(FOldRecordBuffer.get(), 0, static_cast<size_t>(BufferSize()));
  TDataSet::DoOnNewRecord();
}

void TMemoryDataSet::InternalDelete() {
  Trace("delete");
  if (LockedRows.count(FPosition) != 0) throw ENUXTOREngineError(NUXTOR_RECLOCKFAILED);
  InternalCancel();
  // The cursor keeps its index and so stands on the following row, or at RowCount() if the last
  // one went. Indexes in LockedRows are not shifted.
  FRows.erase(FRows.begin() + FPosition);
}

void TMemoryDataSet::SetMasterValues() {
  if (OnMasterValues) {
    Trace("master values");
    OnMasterValues(*this);
  }
}

}  // namespace nuxtor::testing
