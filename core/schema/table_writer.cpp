/*
 * Opens a company's folders as engine databases, creates and checks tables in them, and appends
 * records. A TTableWriter holds one open cursor and one record buffer: New prepares the buffer,
 * the field setters fill it, and Append hands it to the engine, so calls go in that order for each
 * record. Field names and texts are converted from UTF-8 to Windows-1252 before they reach the
 * engine. The directory pointers belong to the session, which has to outlive the cursors built on
 * them.
 */
#include "core/schema/table_writer.h"

#include <algorithm>
#include <cmath>

#include "core/settings.h"
#include "core/text_codec.h"
#include "engine/cursor/data_cursor.h"
#include "engine/storage/byte_order.h"
#include "engine/sql/expression_engine_services.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/date_time_parts.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_definition.h"

namespace {

constexpr double kMillisecondsPerDay = 86400000.0;

}  // namespace

TInstallSession::TInstallSession(const std::string& local, const std::string& data, const std::string& config)
    : data_folder_(data), config_folder_(config) {
  // The program's engine component names its lock file so; the installer
  // leaves the same one behind.
  if (!nuxtor::DataEngine()->Initialized()) {
    // Altering a table checks its defaults and limits through the
    // expression engine.
    nuxtor::InstallExpressionServices(*nuxtor::DataEngine());
    nuxtor::DataEngine()->Initialize("qzServer.lck");
  }
  session_ = std::make_unique<nuxtor::TDataSession>(nuxtor::DataEngine());
  // Everything the installer wrote is on disk when it reports success.
  session_->SetForceBufferFlush(true);
  local_ = session_->OpenDataDirectory("mkempresa_local", local, false, false, false);
  data_ = session_->OpenDataDirectory("mkempresa_data", data, false, false, false);
  config_ = session_->OpenDataDirectory("mkempresa_config", config, false, false, false);
}

TInstallSession::~TInstallSession() = default;

nuxtor::TDataDirectory* TInstallSession::Sucursales() const {
  // The directory is opened once and the pointer kept, which is why the member is mutable in a
  // const method. A folder "/x" with a setting of "A\B" opens "/x/A/B".
  if (sucursales_ == nullptr) {
    std::string folder = data_folder_;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    std::string sub = TKelvoSettings().SUCURSALPATH;
    std::replace(sub.begin(), sub.end(), '\\', '/');
    sucursales_ = session_->OpenDataDirectory("mkempresa_sucursales", folder + sub, false, false, false);
  }
  return sucursales_;
}

void CreateEngineTable(nuxtor::TDataDirectory* database, const std::string& name, nuxtor::TTableCreateParams& params) {
  nuxtor::TDataCursor cursor(database);
  cursor.SetTableName(name);
  cursor.SetExclusive(true);
  cursor.CreateTable(params, false, false);
}

int32_t CheckEngineTable(nuxtor::TDataDirectory* database, const std::string& name,
                         const std::vector<std::string>& indexes) {
  nuxtor::TDataCursor cursor(database);
  cursor.SetTableName(name);
  cursor.SetReadOnly(true);
  cursor.OpenCursor();
  // Selecting is itself the test, since a missing index raises the engine's error and ends the
  // check. The empty name then leaves the named indexes before the count is taken.
  for (const std::string& index : indexes) cursor.SelectIndex(index);
  cursor.SelectIndex("");
  const int32_t count = cursor.GetRecordCount();
  cursor.CloseCursor(false);
  return count;
}

std::vector<std::string> ReadTextField(nuxtor::TDataDirectory* database, const std::string& name,
                                       std::string_view field) {
  nuxtor::TDataCursor cursor(database);
  cursor.SetTableName(name);
  cursor.SetReadOnly(true);
  cursor.OpenCursor();
  std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
  const std::string stored = Utf8ToWin1252(field);
  const nuxtor::TFieldDefinition& definition = cursor.GetFieldDefinitionByName(stored);
  // Two spare zero bytes keep a text that fills the whole field terminated, because the conversion
  // below is handed only a pointer and no length.
  std::vector<uint8_t> value(static_cast<std::size_t>(std::max(definition.Length, definition.DataSize)) + 2, 0);
  std::vector<std::string> texts;
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) {
    bool blank = false;
    // The buffer is shared by all records, so it is cleared each time; otherwise bytes of a longer
    // earlier text could stay behind a shorter one, as "Sur" over "Norte" leaving "Surte".
    std::fill(value.begin(), value.end(), uint8_t{0});
    cursor.GetFieldByName(stored, record.data(), blank, value.data());
    // A blank field still adds an empty string, so positions in the result match the records read.
    texts.push_back(blank ? std::string() : Win1252ToUtf8(reinterpret_cast<const char*>(value.data())));
  }
  cursor.CloseCursor(false);
  return texts;
}

TTableWriter::TTableWriter(nuxtor::TDataDirectory* database, const std::string& table)
    : cursor_(std::make_unique<nuxtor::TDataCursor>(database)) {
  cursor_->SetTableName(table);
  cursor_->OpenCursor();
  // The size comes from the open cursor, so the table is opened before the buffer is made.
  record_.resize(static_cast<std::size_t>(cursor_->GetRecordSize()));
}

TTableWriter::~TTableWriter() {
  // Pending BLOBs remain only when a record failed; that error is already on
  // its way to the caller, and the installer removes what the run wrote.
  try {
    // BLOBs are released while the cursor is still open. Engine errors stop here because an
    // exception leaving a destructor would end the program.
    for (int32_t number : blobs_) cursor_->FreeBlob(number, record_.data());
    cursor_->CloseCursor(false);
  } catch (const nuxtor::ENUXTOREngineError&) {
  }
}

TTableWriter& TTableWriter::New() {
  // BLOBs of a record that was never appended are released first, while the buffer they were
  // opened with still holds that record; InitRecord then overwrites it.
  for (int32_t number : blobs_) cursor_->FreeBlob(number, record_.data());
  blobs_.clear();
  cursor_->InitRecord(record_.data());
  return *this;
}

TTableWriter& TTableWriter::Text(std::string_view field, std::string_view utf8) {
  std::string bytes = Utf8ToWin1252(utf8);
  bytes.push_back('\0');
  return Put(field, reinterpret_cast<const uint8_t*>(bytes.data()));
}

TTableWriter& TTableWriter::Integer(std::string_view field, int64_t number) {
  uint8_t value[8] = {};
  // The field's type decides how many bytes are written: 2 for small and word fields, 8 for large
  // ones, 4 for the rest. The casts do not check the range, so the caller passes a number that
  // fits the field.
  switch (cursor_->GetFieldDefinitionByName(Utf8ToWin1252(field)).DataType) {
    case nuxtor::kFieldTypeSmallInt:
    case nuxtor::kFieldTypeWord:
      nuxtor::WriteI16(value, 0, static_cast<int16_t>(number));
      break;
    case nuxtor::kFieldTypeLargeInt:
      nuxtor::WriteI64(value, 0, number);
      break;
    default:
      nuxtor::WriteI32(value, 0, static_cast<int32_t>(number));
      break;
  }
  return Put(field, value);
}

TTableWriter& TTableWriter::Boolean(std::string_view field, bool flag) {
  uint8_t value[2] = {};
  nuxtor::WriteI16(value, 0, flag ? 1 : 0);
  return Put(field, value);
}

TTableWriter& TTableWriter::Amount(std::string_view field, Currency amount) {
  uint8_t value[8] = {};
  nuxtor::WriteDouble(value, 0, amount.ToDouble());
  return Put(field, value);
}

TTableWriter& TTableWriter::Date(std::string_view field, TDateTime date) {
  uint8_t value[8] = {};
  // floor drops the time of day, so 45000.75 counts as day 45000, and kDateDelta then shifts it to
  // the engine's day count. A date field stores that day number, a timestamp field the same day in
  // milliseconds.
  const int32_t day = static_cast<int32_t>(std::floor(date)) + nuxtor::kDateDelta;
  if (cursor_->GetFieldDefinitionByName(Utf8ToWin1252(field)).DataType == nuxtor::kFieldTypeTimeStamp) {
    nuxtor::WriteDouble(value, 0, day * kMillisecondsPerDay);
  } else {
    nuxtor::WriteI32(value, 0, day);
  }
  return Put(field, value);
}

TTableWriter& TTableWriter::Blob(std::string_view field, std::span<const uint8_t> bytes) {
  const int32_t number = cursor_->GetFieldDefinitionByName(Utf8ToWin1252(field)).FieldNum;
  int32_t size = 0;
  cursor_->OpenBlob(number, record_.data(), nuxtor::TDataCursor::kBlobWrite, false, false, size);
  // Noted after the open succeeds but before the bytes are written: a failed open leaves nothing
  // to release, while a failed write is still released by New or the destructor. The BLOB stays
  // open until Append has stored the record.
  blobs_.push_back(number);
  cursor_->PutBlob(number, record_.data(), 0, bytes.data(), static_cast<int32_t>(bytes.size()));
  return *this;
}

void TTableWriter::Append() {
  // If this raises, blobs_ keeps its entries for the later release and the record is not counted.
  cursor_->AppendRecord(record_.data());
  for (int32_t number : blobs_) cursor_->FreeBlob(number, record_.data());
  blobs_.clear();
  ++appended_;
}

TTableWriter& TTableWriter::Put(std::string_view field, const uint8_t* value) {
  // The value must already be in the field's stored form, because only a bare pointer is passed
  // on, without type or length.
  cursor_->PutFieldByName(Utf8ToWin1252(field), record_.data(), value);
  return *this;
}
