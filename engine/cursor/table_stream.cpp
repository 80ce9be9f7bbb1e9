// The stream image of a table's records: saved from a cursor, loaded into a
// table. Every length and count read from an image is checked against the
// bytes that remain before it is used.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/cursor/cursor_read_section.h"
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/table_rebuild.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/error_codes.h"

namespace nuxtor {

namespace {

constexpr uint16_t kRequestLoadFromStream = 580;
constexpr uint16_t kRequestSaveToStream = 590;
// Versions carry four implied decimals, so 4.32 is 43200, and the loader compares them as plain
// integers.
constexpr int64_t kStreamVersion = 43200;       // 4.32 as currency
constexpr int64_t kWideSizeVersion = 40200;     // 2-byte data sizes from 4.02
constexpr int64_t kRecordHashVersion = 41800;   // record hashes from 4.18
// The count field is 16 bits wide and could claim 65,535 fields; this cap is applied before the
// loader sizes its field list from it.
constexpr int32_t kMaxStreamFields = 1024;
// Floor for the loader's conversion buffer; a larger stream or target field raises it.
constexpr size_t kStreamConversionSize = 520;

// Callers spell out T because its size is the width written: a bare Append(out, blank ? 0 : 1)
// would deduce int and write four bytes instead of one.
template <typename T>
void Append(std::vector<uint8_t>& out, T value) {
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));  // little-endian hosts only, as the files
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

// Reads from the image with every read bounded.
class TStreamReader {
 public:
  // Borrows the image without copying it, so the bytes must outlive the reader.
  TStreamReader(const uint8_t* data, int64_t size) : FData(data), FSize(size) {}
  int64_t Remaining() const { return FSize - FPos; }
  int64_t Position() const { return FPos; }
  // Compares with what remains instead of adding to the position, so a huge count cannot overflow;
  // a negative count is refused.
  bool Has(int64_t count) const { return count >= 0 && Remaining() >= count; }
  // Does no check of its own: call Has with the same count first. The result points into the image
  // and is not a copy.
  const uint8_t* Take(int64_t count) {
    const uint8_t* at = FData + FPos;
    FPos += count;
    return at;
  }
  // Copies through memcpy because values lie at arbitrary offsets; after a one-byte flag, a BLOB's
  // 32-bit length need not be aligned. Needs a prior Has, as Take does.
  template <typename T>
  T Read() {
    T value;
    std::memcpy(&value, Take(sizeof(T)), sizeof(T));
    return value;
  }

 private:
  const uint8_t* FData;
  int64_t FSize;
  int64_t FPos = 0;
};

// Type, size and decimals are those the stream declares, which may differ from the table's; Target
// and Position say where the value goes in the table.
struct TStreamField {
  uint8_t DataType = 0;
  uint16_t DataSize = 0;
  uint8_t DataDecimals = 0;
  const TFieldDefinition* Target = nullptr;
  int32_t Position = 0;
};

}  // namespace

// Writes a 16-byte signature, an 8-byte version, a 2-byte field count, the field definitions, then
// entries up to the end with no count or terminator. The mode is not recorded, so a load must be
// given the same one. The image grows in a local buffer and replaces DestBuffer only at the end,
// so a failed save leaves the caller's bytes as they were.
void TDataCursor::SaveToStream(std::vector<uint8_t>& DestBuffer, uint8_t Mode, bool SendProgress) {
  if (GetIsRemote()) RemoteRequest(kRequestSaveToStream);
  const std::string remote = GetDataSession()->GetRemoteLocation();
  auto fail = [&](const std::string& message) {
    DataEngine()->RaiseError(NUXTOR_SAVESTREAMERROR, remote, "", GetProperDataDirectoryName(), GetProperTableName(),
                             "", "", message, "", "", 0, 0);
  };
  if (Mode > 2) RaiseError(NUXTOR_UNSUPPORTED);
  std::vector<uint8_t> out;
  const TMD5Digest& signature = DataEngine()->SignatureDigest();
  out.insert(out.end(), signature.begin(), signature.end());
  Append<int64_t>(out, kStreamVersion);
  const int32_t field_count = GetFieldCount();
  Append<uint16_t>(out, static_cast<uint16_t>(field_count));
  for (int32_t position = 1; position <= field_count; ++position) {
    const TFieldDefinition& field = GetFieldDefinitionByPos(position);
    // The length travels in one byte, hence the cut at 255. A field named "ID" takes 1 + 2 + 1 + 1
    // + 2 = 7 bytes.
    const std::string name = field.FieldName.substr(0, 255);
    Append<uint8_t>(out, field.DataType);
    Append<uint16_t>(out, field.DataSize);
    Append<uint8_t>(out, field.DataDecimals);
    Append<uint8_t>(out, static_cast<uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
  }

  // Shared by all entries so its storage can be reused from one BLOB to the next.
  std::vector<uint8_t> blob;
  constexpr auto kLimit = static_cast<size_t>(std::numeric_limits<int32_t>::max());
  // One entry: the statistics (modes 1 and 2), then the fields; a deleted
  // record of a cache travels without values, which loading skips anyway.
  const auto write_entry = [&](uint8_t* record, int32_t number) {
    const uint8_t status = GetRecordStatus(record);
    if (Mode != 0) {
      Append<int32_t>(out, number);
      Append<int32_t>(out, GetRecordID(record));
      const TMD5Digest hash = GetRecordHash(record);
      out.insert(out.end(), hash.begin(), hash.end());
      Append<uint8_t>(out, status);
    }
    for (int32_t position = 1; position <= field_count; ++position) {
      const TFieldDefinition& field = GetFieldDefinitionByPos(position);
      bool blank = true;
      // The zero byte per field is still required: the loader reads one flag for each field
      // whatever the status.
      if (Mode == 2 && status == kRecordDeleted) {
        Append<uint8_t>(out, 0);
        continue;
      }
      if (field.DataType == kFieldTypeBlob) {
        InternalGetField(field, record, blank, nullptr);
        if (blank) {
          Append<uint8_t>(out, 0);
          continue;
        }
        int32_t size = 0;
        OpenBlob(position, record, kBlobRead, false, true, size);
        blob.assign(static_cast<size_t>(std::max(size, 0)), 0);
        int32_t count = 0;
        // The BLOB opened above must be freed on both paths, so the error path frees it before
        // passing the exception on.
        try {
          if (size > 0) GetBlob(position, record, 0, blob.data(), size, count);
        } catch (...) {
          FreeBlob(position, record, false, true);
          throw;
        }
        FreeBlob(position, record, false, true);
        // Keeps only the bytes actually read, so the length prefix matches what follows: if 100
        // were announced and 80 read, 80 is written.
        blob.resize(static_cast<size_t>(std::max(count, 0)));
        // Checked before the copy, so an oversized BLOB does not first grow the image. The 5 is
        // the flag byte plus the 4-byte length.
        if (out.size() + 5 + blob.size() > kLimit) fail("The stream would exceed 2,147,483,647 bytes");
        Append<uint8_t>(out, 1);
        Append<int32_t>(out, static_cast<int32_t>(blob.size()));
        out.insert(out.end(), blob.begin(), blob.end());
        continue;
      }
      InternalGetField(field, record, blank, nullptr);
      Append<uint8_t>(out, blank ? 0 : 1);
      if (!blank) {
        // The value starts one byte past the field's offset.
        const uint8_t* value = record + field.Offset + 1;
        out.insert(out.end(), value, value + field.DataSize);
      }
    }
    // The size travels as 32 bits: refuse rather than wrap.
    if (out.size() > kLimit) fail("The stream would exceed 2,147,483,647 bytes");
  };

  std::vector<uint8_t> record(static_cast<size_t>(FRecordSize));
  int32_t done = 0;
  if (Mode == 2) {
    // Every slot of the copy, whatever the index, range and filters; the
    // header number of a copy record is its source record's.
    const int32_t used = FCachedUpdates ? FDataTable->GetPhysicalRecordsUsed() : 0;
    TRebuildProgress progress(SendProgress ? FProgressCallback : nullptr, FProgressClientData,
                              FDataDirectory->GetProgressPercent(), used);
    TSavedOrder saved;
    // From here the cursor is in physical order, and both the error path and the normal one must
    // call RestoreOrder.
    EnterPhysicalOrder(saved);
    try {
      for (int32_t slot = 1; slot <= used; ++slot) {
        {
          // The inner block ends the read section as soon as the slot is copied, so writing the
          // entry and reporting progress happen outside it.
          TCursorReadSection section(*this);
          ReadRecordInto(slot, record.data(), 1);
        }
        // Active records are unchanged by the cache and are left out, yet they still count as
        // progress, since the total is the number of slots used.
        if (GetRecordStatus(record.data()) != kRecordActive) write_entry(record.data(), GetRecordNo(record.data()));
        progress.Step(++done);
      }
    } catch (...) {
      try {
        RestoreOrder(saved);
      } catch (...) {
        // The save's own error is the one to report.
      }
      throw;
    }
    // Runs before DestBuffer is assigned, so an error while restoring also leaves the caller's
    // buffer untouched.
    RestoreOrder(saved);
    progress.Finish();
    DestBuffer = std::move(out);
    return;
  }
  TRebuildProgress progress(SendProgress ? FProgressCallback : nullptr, FProgressClientData,
                            FDataDirectory->GetProgressPercent(), GetRecordCount());
  // Modes 0 and 1 walk through the cursor's own navigation until GetNextRecord returns nonzero;
  // the number passed on is written only in mode 1.
  SetToBegin();
  while (GetNextRecord(record.data()) == 0) {
    write_entry(record.data(), GetPhysicalRecordNumber());
    progress.Step(++done);
  }
  progress.Finish();
  DestBuffer = std::move(out);
}

// Checks the header, matches stream fields to table fields by name, then reads entries until the
// bytes run out. Mode must be the one used to save, or statistics would be taken for field flags.
// Entries are applied as they are read, so those ahead of a damaged one have already gone in when
// the error is raised.
void TDataCursor::LoadFromStream(const uint8_t* SourceBuffer, int64_t SourceBufferSize, uint8_t Mode,
                                 bool SendProgress) {
  if (GetIsRemote()) RemoteRequest(kRequestLoadFromStream);
  const std::string remote = GetDataSession()->GetRemoteLocation();
  // The reads after each check assume this does not return: it has to leave by exception.
  auto fail = [&](const std::string& message, std::string_view field_name = "") {
    DataEngine()->RaiseError(NUXTOR_LOADSTREAMERROR, remote, "", GetProperDataDirectoryName(), GetProperTableName(),
                             field_name, "", message, "", "", 0, 0);
  };
  // Progress is measured in image bytes here, not in records.
  TRebuildProgress progress(SendProgress ? FProgressCallback : nullptr, FProgressClientData,
                            FDataDirectory->GetProgressPercent(), std::max<int64_t>(SourceBufferSize, 0));
  if (SourceBuffer == nullptr || SourceBufferSize < 1) {
    progress.Finish();
    return;
  }
  if (Mode > 2) RaiseError(NUXTOR_UNSUPPORTED);
  TStreamReader in(SourceBuffer, SourceBufferSize);
  if (!in.Has(16)) fail("Invalid signature in stream data");
  TMD5Digest signature;
  std::memcpy(signature.data(), in.Take(16), 16);
  // Accepts an image signed with this engine's signature or with the default one.
  if (signature != DataEngine()->SignatureDigest() && signature != TDataEngine::DefaultSignatureDigest())
    fail("Invalid signature in stream data");
  if (!in.Has(8)) fail("Invalid engine version number in stream data");
  const int64_t version = in.Read<int64_t>();
  if (!in.Has(2)) fail("Invalid field count in stream data");
  const uint16_t count = in.Read<uint16_t>();
  if (count > kMaxStreamFields) fail("Invalid field count in stream data");
  // The version only selects the layout. 40100 means 1-byte sizes and no hashes, 41000 means
  // 2-byte sizes without hashes, and 43200 has both.
  const int64_t size_width = version < kWideSizeVersion ? 1 : 2;
  std::vector<TStreamField> fields(count);
  for (TStreamField& field : fields) {
    if (!in.Has(1 + size_width + 1 + 1)) fail("Invalid field definitions in stream data");
    field.DataType = in.Read<uint8_t>();
    field.DataSize = size_width == 1 ? in.Read<uint8_t>() : in.Read<uint16_t>();
    field.DataDecimals = in.Read<uint8_t>();
    const uint8_t name_length = in.Read<uint8_t>();
    if (!in.Has(name_length)) fail("Invalid field definitions in stream data");
    const std::string name(reinterpret_cast<const char*>(in.Take(name_length)), name_length);
    // Matching by name lets the stream's field order differ from the table's. The BLOB calls need
    // a position, which the loop finds by comparing definition addresses.
    field.Target = &GetFieldDefinitionByName(name);
    for (int32_t position = 1; position <= GetFieldCount(); ++position)
      if (&GetFieldDefinitionByPos(position) == field.Target) field.Position = position;
    progress.Step(in.Position());
  }
  // An image with definitions but no entries is valid and adds nothing.
  if (in.Remaining() == 0) {
    progress.Finish();
    return;
  }

  const bool with_statistics = Mode != 0;
  const bool with_hash = version >= kRecordHashVersion;
  const bool was_suppressing = FSuppressRecordIDs;
  if (Mode == 1) FSuppressRecordIDs = true;
  // Puts the flag back on normal return and on exception alike. Being declared before
  // restore_order, it is destroyed after it, so the order comes back first.
  struct TRestore {
    bool& flag;
    bool value;
    ~TRestore() { flag = value; }
  } restore{FSuppressRecordIDs, was_suppressing};

  // The buffer must hold the value as it arrives and as converted. Sizes 600 and 20 give 601
  // bytes; sizes 20 and 30 leave the floor of 520.
  size_t value_size = kStreamConversionSize;
  for (const TStreamField& field : fields)
    value_size = std::max<size_t>({value_size, field.DataSize + 1u, field.Target->DataSize + 1u});
  // Mode 2 walks the table by record number, whatever its order, range
  // and filters, which come back at the end.
  TSavedOrder saved;
  if (Mode == 2) EnterPhysicalOrder(saved);
  // A null pointer means the order was not changed, as in modes 0 and 1. The destructor swallows
  // errors because one escaping while another exception unwinds would end the process.
  struct TRestoreOrder {
    TDataCursor& cursor;
    const TSavedOrder* saved;
    ~TRestoreOrder() {
      try {
        if (saved != nullptr) cursor.RestoreOrder(*saved);
        if (saved != nullptr) cursor.Refresh();
      } catch (...) {
        // The load's own result or error is the one to report.
      }
    }
  } restore_order{*this, Mode == 2 ? &saved : nullptr};
  std::vector<uint8_t> record(static_cast<size_t>(FRecordSize));
  std::vector<uint8_t> value(value_size);
  TExpressionServices& conversions = DataEngine()->ExpressionServices();
  while (in.Remaining() > 0) {
    // The buffer is reused, so without this reset a table field missing from the stream would keep
    // the previous entry's value.
    InitRecord(record.data());
    int32_t number = 0, id = 0;
    TMD5Digest hash{};
    // Stays 0 in mode 0, so the status tests below let the values through.
    uint8_t status = 0;
    if (with_statistics) {
      // A cut inside the statistics is damage like any other.
      if (!in.Has(4 + 4 + (with_hash ? 16 : 0) + 1)) fail("Invalid data value in stream data");
      number = in.Read<int32_t>();
      id = in.Read<int32_t>();
      if (with_hash) std::memcpy(hash.data(), in.Take(16), 16);
      status = in.Read<uint8_t>();
    }
    // Positions of the BLOBs opened for this entry, which stay open until the record has been
    // applied and are freed on success and failure alike.
    std::vector<int32_t> open_blobs;
    auto free_blobs = [&]() {
      for (int32_t position : open_blobs) FreeBlob(position, record.data());
      open_blobs.clear();
    };
    try {
      for (const TStreamField& field : fields) {
        const TFieldDefinition& target = *field.Target;
        if (!in.Has(1)) fail("Invalid NULL byte in stream data", target.FieldName);
        const bool has_value = in.Read<uint8_t>() != 0;
        if (!has_value) {
          // An entry with status 1 is read to its end but stores no values, here and in the
          // branches below.
          if (status != 1) InternalPutField(target, record.data(), nullptr, false, target.DataType == kFieldTypeBlob);
          continue;
        }
        if (target.DataType == kFieldTypeBlob) {
          if (field.DataType != kFieldTypeBlob) fail("Invalid data value in stream data", target.FieldName);
          if (!in.Has(4)) fail("Invalid BLOB field size in stream data", target.FieldName);
          const int32_t length = in.Read<int32_t>();
          if (length < 0) fail("Invalid BLOB field size in stream data", target.FieldName);
          if (!in.Has(length)) fail("Invalid BLOB data value in stream data", target.FieldName);
          // Taken before the status test so that the reader moves on to the next field even when
          // the bytes are not stored.
          const uint8_t* bytes = in.Take(length);
          if (status != 1) {
            int32_t size = 0;
            OpenBlob(field.Position, record.data(), kBlobWrite, false, false, size);
            // Recorded only once OpenBlob has succeeded, so cleanup touches just the BLOBs that
            // were opened. A zero-length BLOB is opened too, though nothing is put in it.
            open_blobs.push_back(field.Position);
            if (length > 0) PutBlob(field.Position, record.data(), 0, bytes, length);
          }
          continue;
        }
        // The mirror of the test above: BLOB and non-BLOB fields are not converted into each
        // other.
        if (field.DataType == kFieldTypeBlob) fail("Invalid data value in stream data", target.FieldName);
        // The stream's own size is what the entry holds.
        if (!in.Has(field.DataSize)) fail("Invalid data value in stream data", target.FieldName);
        const uint8_t* bytes = in.Take(field.DataSize);
        if (status == 1) continue;
        // Clears what the previous value left: after a 20-byte value, a 4-byte one would otherwise
        // be followed by 16 stale bytes.
        std::fill(value.begin(), value.end(), 0);
        std::memcpy(value.data(), bytes, field.DataSize);
        // A difference in type, size or decimals sends the value through an in-place conversion;
        // when all three match, the bytes are stored as they came.
        if (field.DataType != target.DataType || field.DataSize != target.DataSize ||
            field.DataDecimals != target.DataDecimals) {
          if (!conversions.ConvertValue(field.DataType, field.DataSize, field.DataDecimals, target.DataType,
                                        target.DataSize, target.DataDecimals, value.data(), value.size()))
            fail("Invalid data value in stream data", target.FieldName);
        }
        InternalPutField(target, record.data(), value.data(), false, false);
      }
      // Mode 2 applies the entry as a change to the record its number names, while modes 0 and 1
      // append. The statistics go into the record buffer before either call uses it.
      if (Mode == 2) {
        PutRecordNo(record.data(), number);
        PutRecordID(record.data(), id);
        PutRecordHash(record.data(), hash);
        ApplyCachedChange(record.data(), number, status);
      } else if (with_statistics) {
        PutRecordNo(record.data(), number);
        PutRecordID(record.data(), id);
        // Images older than 4.18 carry no hash, so none is put, and the third argument of
        // AppendRecord is true just for them.
        if (with_hash) PutRecordHash(record.data(), hash);
        AppendRecord(record.data(), true, !with_hash, false, false, true);
      } else {
        AppendRecord(record.data());
      }
      free_blobs();
    } catch (...) {
      try {
        free_blobs();
      } catch (...) {
        // The load's own error is the one to report.
      }
      throw;
    }
    progress.Step(in.Position());
  }
  progress.Finish();
}

}  // namespace nuxtor
