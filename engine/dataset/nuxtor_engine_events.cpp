// The engine instance's trigger, write-error, compression and cipher
// routines, and the setters that install the latter only while assigned.
#include "engine/dataset/nuxtor_engine_events.h"

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/dataset/engine_instance.h"
#include "engine/dataset/nuxtor_database.h"
#include "engine/dataset/nuxtor_params.h"
#include "engine/dataset/nuxtor_record_dataset.h"
#include "engine/dataset/nuxtor_session.h"
#include "engine/dataset/registered_session.h"
#include "engine/sql/value_conversion.h"
#include "engine/storage/ansi_codec.h"
#include "engine/storage/bcd.h"
#include "engine/storage/date_time_parts.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/parameter_block.h"

namespace nuxtor {

namespace {

// The cast is unchecked: each routine here relies on being registered with the engine instance as
// its client, as the setters at the end do by passing `this`.
TNUXTOREngineInstance& Instance(void* client) { return *static_cast<TNUXTOREngineInstance*>(client); }

// The record kept with the cursor, made on first use and freed with it.
class TRecordHolder : public TDataCursor::THostObject {
 public:
  // Outlives a single hook call, so an edit opened by a before-trigger or an error event is still
  // there when a later call for the same cursor continues or ends it.
  TNUXTORRecord Record;
  // A copy of the record an update or delete replaces, its BLOBs read
  // into memory before the write frees or rewrites their blocks, so that
  // the before- and after-trigger both read the stored values as old ones.
  std::vector<uint8_t> OldCopy;
  std::vector<int32_t> CopiedBlobs;  // physical field numbers open on OldCopy

  // Copies the whole record, then opens each BLOB against the copy. Opening and freeing both name
  // the field number and the address of OldCopy, so the vector must not be resized or reassigned
  // while CopiedBlobs has entries; earlier copies are therefore released first. That also clears
  // what a write left behind if it never reached its after-trigger.
  uint8_t* CopyOldBlobs(TDataCursor& cursor, const uint8_t* old_buffer) {
    ReleaseOldBlobs(cursor);
    OldCopy.assign(old_buffer, old_buffer + cursor.GetRecordSize());
    for (int32_t position = 1; position <= cursor.GetPhysicalFieldCount(); ++position) {
      const TFieldDefinition& field = cursor.GetPhysicalFieldDefinitionByPos(position);
      if (field.DataType != kFieldTypeBlob) continue;
      int32_t size = 0;
      cursor.OpenBlob(field.FieldNum, OldCopy.data(), TDataCursor::kBlobCopy, true, false, size);
      // Listed only once OpenBlob has returned, so a field that fails to open is not released
      // later.
      CopiedBlobs.push_back(field.FieldNum);
    }
    return OldCopy.data();
  }

  // Null tells TriggerRoutine that no copy was made and that the engine's own buffer has to serve.
  uint8_t* OldBlobCopy() { return OldCopy.empty() ? nullptr : OldCopy.data(); }

  // Has to run while OldCopy still has the address the BLOBs were opened on, so both vectors are
  // cleared last. TriggerRoutine calls this from a destructor, where an escaping exception would
  // end the program; a failure on one field is swallowed and the next field is tried.
  void ReleaseOldBlobs(TDataCursor& cursor) {
    for (const int32_t field_no : CopiedBlobs) {
      try {
        // The cursor may have let go of every value meanwhile (closing).
        while (cursor.ValidBlobHandle(field_no, OldCopy.data(), true)) cursor.FreeBlob(field_no, OldCopy.data(), true);
      } catch (...) {
        // A copy that cannot be released is the cursor's to free.
      }
    }
    CopiedBlobs.clear();
    OldCopy.clear();
  }
};

// A host object of another type counts as absent and is replaced. The raw pointer is taken before
// the unique_ptr moves into the cursor, which owns the holder from then on.
TRecordHolder& HolderOf(TDataCursor& cursor) {
  auto* holder = dynamic_cast<TRecordHolder*>(cursor.GetHostObject());
  if (holder == nullptr) {
    auto created = std::make_unique<TRecordHolder>();
    holder = created.get();
    cursor.SetHostObject(std::move(created));
  }
  return *holder;
}

TNUXTORRecord& RecordOf(TDataCursor& cursor) { return HolderOf(cursor).Record; }

// Unlike RecordOf, this never creates a holder, so ending an edit on a cursor that no event has
// used costs nothing. A null cursor is allowed.
TNUXTORRecord* ExistingRecordOf(TDataCursor* cursor) {
  if (cursor == nullptr) return nullptr;
  auto* holder = dynamic_cast<TRecordHolder*>(cursor->GetHostObject());
  return holder != nullptr ? &holder->Record : nullptr;
}

// The session component whose engine session this is, and its database
// component on the directory; null where none is registered.
void FindComponents(TNUXTOREngineInstance& instance, TEngineCallbackSession* engine_session,
                    TDataDirectory* directory, TNUXTORSession*& session, TNUXTORDatabase*& database) {
  // Both outputs are reset first, so an early return leaves nulls and not the caller's old values.
  session = nullptr;
  database = nullptr;
  auto* data_session = dynamic_cast<TDataSession*>(engine_session);
  if (data_session == nullptr) return;
  for (TRegisteredSession* registered : instance.GetSessionList()) {
    auto* candidate = dynamic_cast<TNUXTORSession*>(registered);
    // Inactive components are passed over and the first active one with this engine session wins.
    // Its database can still stay null when none of its databases has the directory as its handle.
    if (candidate == nullptr || !candidate->Active() || candidate->Handle() != data_session) continue;
    session = candidate;
    for (int i = 0; i < candidate->DatabaseCount(); ++i) {
      if (candidate->Databases(i)->Handle() == directory) {
        database = candidate->Databases(i);
        break;
      }
    }
    return;
  }
}

// Runs a handler; what it raises leaves as the engine expects (step 4).
template <typename Handler>
void CallHandler(TDataCursor& cursor, Handler&& handler) {
  // Engine errors pass with their own code. Another std::exception becomes NUXTOR_TRIGGERERROR
  // with its message in ANSI form and the directory and table names; a thrown object of any other
  // kind passes through as it is.
  try {
    handler();
  } catch (const ENUXTOREngineError&) {
    throw;
  } catch (const std::exception& error) {
    DataEngine()->RaiseError(NUXTOR_TRIGGERERROR, "", "", cursor.GetProperDataDirectoryName(),
                             cursor.GetTableName(), "", "", Utf8ToAnsi(error.what()), "", "", 0, 0);
  }
}

void EndQuietly(TNUXTORRecord& record) {
  try {
    record.EndUpdateableTrigger();
  } catch (...) {
    // The handler's own error is the one the operation fails with.
  }
}

}  // namespace

namespace engine_events {

// Even trigger types are before-triggers and odd ones after-triggers, in the order of the events
// array: 2 is before update, 3 after update. The two calls of a write share the cursor's holder:
// the even one may copy old BLOBs and leaves the record open for editing, the odd one ends that
// edit, reads the copies and frees them.
void TriggerRoutine(void* client, uint8_t trigger_type, TEngineCallbackSession* session, TDataDirectory* database,
                    TDataCursor* cursor, int32_t record_number, uint8_t* record_buffer,
                    const uint8_t* previous_record_buffer) {
  TNUXTOREngineInstance& instance = Instance(client);
  // An edit a before-trigger or an error event began ends with the write,
  // whatever events are assigned now.
  if (trigger_type % 2 == 1) {
    // A failure to end the edit is let out here, unlike in EndQuietly, and reaches the caller of
    // the after-trigger.
    if (TNUXTORRecord* record = ExistingRecordOf(cursor); record != nullptr && record->Updating())
      record->EndUpdateableTrigger();
  }
  const TNUXTOREngineInstance::TTriggerEvent* events[6] = {
      &instance.BeforeInsertTrigger, &instance.AfterInsertTrigger, &instance.BeforeUpdateTrigger,
      &instance.AfterUpdateTrigger,  &instance.BeforeDeleteTrigger, &instance.AfterDeleteTrigger};
  bool any = false;
  for (const auto* event : events) any = any || static_cast<bool>(*event);
  // One assigned event is enough to go on, even if it is not the one for this call: a
  // before-update with only an after-update handler still has to copy the BLOBs. The upper bound
  // on trigger_type keeps the array index below within its six entries.
  if (!any || cursor == nullptr || trigger_type > kTriggerAfterDelete) return;

  TNUXTORSession* session_component = nullptr;
  TNUXTORDatabase* database_component = nullptr;
  FindComponents(instance, session, database, session_component, database_component);
  TRecordHolder& holder = HolderOf(*cursor);
  TNUXTORRecord& record = holder.Record;
  const std::string table_name = AnsiToUtf8(cursor->GetTableName());
  const TNUXTOREngineInstance::TTriggerEvent& event = *events[trigger_type];
  // The old values: the stored record where the engine gives one. An
  // update or delete that a trigger watches reads its BLOBs first, while
  // their blocks still hold them.
  const bool replaces = trigger_type >= kTriggerBeforeUpdate;
  // Clearing and setting the lowest bit gives both halves of a pair: type 2 yields indexes 2 and
  // 3, so a handler on either side of the update makes it watched.
  const bool watched = replaces && (*events[trigger_type & ~1] || *events[trigger_type | 1]);
  uint8_t* old_buffer =
      previous_record_buffer != nullptr ? const_cast<uint8_t*>(previous_record_buffer) : record_buffer;
  // Tables without BLOB fields skip the copy, and their after-trigger keeps the buffer chosen
  // above.
  if (trigger_type % 2 == 0 && watched && previous_record_buffer != nullptr && cursor->GetBlobFieldCount() > 0)
    old_buffer = holder.CopyOldBlobs(*cursor, previous_record_buffer);
  else if (trigger_type % 2 == 1 && holder.OldBlobCopy() != nullptr)
    old_buffer = holder.OldBlobCopy();
  // The copies last until the after-trigger has read them.
  struct TReleaseCopies {
    TRecordHolder& holder;
    TDataCursor& cursor;
    bool after;
    // Also runs when the after-trigger has no handler or its handler throws.
    ~TReleaseCopies() {
      if (after) holder.ReleaseOldBlobs(cursor);
    }
  } release{holder, *cursor, trigger_type % 2 == 1};

  if (trigger_type % 2 == 0) {
    if (!event) return;
    // An open edit on another buffer is left over from an earlier write and is ended. One on the
    // same buffer, such as an error event that answered daRetry leaves, is carried on without
    // initialising the record again.
    if (record.Updating() && record.DataSet().RecordBuffer() != record_buffer) EndQuietly(record);
    if (!record.Updating()) {
      record.Initialize(cursor, record_number, record_buffer, old_buffer, true);
      record.StartUpdateableTrigger();
    }
    // On success the edit stays open until the after-trigger or ErrorRoutine ends it; on failure
    // it is closed here before the exception goes on.
    try {
      CallHandler(*cursor, [&] { event(instance, session_component, database_component, table_name, record); });
    } catch (...) {
      EndQuietly(record);
      throw;
    }
    return;
  }
  if (!event) return;
  // The record is set up anew but no edit is started, so an after-trigger leaves nothing open to
  // be ended.
  record.Initialize(cursor, record_number, record_buffer, old_buffer, true);
  CallHandler(*cursor, [&] { event(instance, session_component, database_component, table_name, record); });
}

// The action starts as daFail, which is also the answer for a null cursor, an unassigned event or
// an error type without a branch. The handler is called without CallHandler, so its exception
// leaves untranslated and the answer is then not written.
void ErrorRoutine(void* client, uint8_t error_type, TEngineCallbackSession* session, TDataDirectory* database,
                  TDataCursor* cursor, int32_t record_number, uint8_t* record_buffer, const std::exception& error,
                  uint8_t& answer) {
  TNUXTOREngineInstance& instance = Instance(client);
  TDataAction action = daFail;
  const TNUXTOREngineInstance::TErrorEvent* event = nullptr;
  if (error_type == kErrorTypeAppend) event = &instance.OnInsertError;
  else if (error_type == kErrorTypeModify) event = &instance.OnUpdateError;
  else if (error_type == kErrorTypeDelete) event = &instance.OnDeleteError;
  if (cursor != nullptr && event != nullptr && *event) {
    TNUXTORSession* session_component = nullptr;
    TNUXTORDatabase* database_component = nullptr;
    FindComponents(instance, session, database, session_component, database_component);
    TNUXTORRecord& record = RecordOf(*cursor);
    // A before-trigger's edit on this same buffer is carried on. Otherwise a new one starts, with
    // the one buffer serving as both old and new values.
    if (record.Updating() && record.DataSet().RecordBuffer() != record_buffer) EndQuietly(record);
    if (!record.Updating()) {
      record.Initialize(cursor, record_number, record_buffer, record_buffer, true);
      record.StartUpdateableTrigger();
    }
    const std::string table_name = AnsiToUtf8(cursor->GetTableName());
    try {
      (*event)(instance, session_component, database_component, table_name, record, error, action);
    } catch (...) {
      EndQuietly(record);
      throw;
    }
  }
  answer = static_cast<uint8_t>(action);
  // Unless the operation runs again, an edit a before-trigger began ends.
  if (action != daRetry) {
    if (TNUXTORRecord* record = ExistingRecordOf(cursor); record != nullptr && record->Updating()) EndQuietly(*record);
  }
}

}  // namespace engine_events

// ---- Compression and ciphers: installed only while assigned ---------------------------

namespace {

// This routine and those down to CryptoResetRoutine do not test for an empty handler: their
// setters register them only while one is assigned.
void CompressRoutine(void* client, const uint8_t* input, size_t input_size, int32_t level,
                     std::vector<uint8_t>& output) {
  Instance(client).OnCompress()(Instance(client), input, input_size, level, output);
}

void DecompressRoutine(void* client, const uint8_t* input, size_t input_size, std::vector<uint8_t>& output) {
  Instance(client).OnDecompress()(Instance(client), input, input_size, output);
}

// The state and its size are references, so the handler can hand back a context of its own; the
// block and reset routines take such a state pointer.
void CryptoInitRoutine(void* client, const void* key, uint32_t key_size, void*& state, uint32_t& state_size) {
  Instance(client).OnCryptoInit()(Instance(client), key, key_size, state, state_size);
}

// The block comes without a size or a separate output, so the handler must know the block length
// and change the bytes in place.
void EncryptBlockRoutine(void* client, void* state, void* block) {
  Instance(client).OnEncryptBlock()(Instance(client), state, block);
}

void DecryptBlockRoutine(void* client, void* state, void* block) {
  Instance(client).OnDecryptBlock()(Instance(client), state, block);
}

void CryptoResetRoutine(void* client, void* state) { Instance(client).OnCryptoReset()(Instance(client), state); }

// Bytes of a value of `type` once converted; texts end at their zero.
size_t ConvertedSize(uint8_t type, const std::vector<uint8_t>& buffer) {
  switch (type) {
    case kFieldTypeString:
      // The buffer must not be empty, or size() - 1 would wrap. The search stops one byte before
      // the end, so the result never exceeds the buffer: "abc" gives 4, and 513 bytes without a
      // zero give 513.
      return strnlen(reinterpret_cast<const char*>(buffer.data()), buffer.size() - 1) + 1;
    case kFieldTypeBoolean:
    case kFieldTypeSmallInt:
    case kFieldTypeWord:
      return 2;
    case kFieldTypeDate:
    case kFieldTypeTime:
    case kFieldTypeInteger:
      return 4;
    case kFieldTypeFloat:
    case kFieldTypeTimeStamp:
    case kFieldTypeLargeInt:
      return 8;
    case kFieldTypeBCD:
      return kBCDSize;
    default:
      return buffer.size();
  }
}

template <typename T>
void WriteNative(std::vector<uint8_t>& buffer, T value) {
  // There is no bounds check; the caller's buffer has at least 513 bytes, and the widest value
  // written takes 8.
  std::memcpy(buffer.data(), &value, sizeof value);
}

// The result is emptied first and filled only at the two successful ends, so every other return
// hands back no value.
void CustomFunctionRoutine(void* client, std::string_view function_name, uint16_t argument_count,
                           const TFieldDefinition* argument_fields, int32_t argument_limit,
                           const uint8_t* argument_record, uint8_t result_type, uint8_t result_subtype,
                           std::optional<std::vector<uint8_t>>& result) {
  TNUXTOREngineInstance& instance = Instance(client);
  result.reset();
  if (!instance.OnCustomFunction()) return;
  // 1-2: the arguments as parameters, the handler's value.
  TNUXTORParams params(nullptr);
  // Becomes the furthest end of any argument: a field at Offset 5 with DataSize 4 gives 5 + 1 + 4
  // = 10. Taking the maximum makes the order of the fields irrelevant, and without arguments it
  // stays 0.
  size_t data_size = 0;
  for (uint16_t i = 0; i < argument_count; ++i)
    data_size = std::max<size_t>(data_size, static_cast<size_t>(argument_fields[i].Offset) + 1 +
                                                argument_fields[i].DataSize);
  (void)argument_limit;
  params.PutNativeBuffer(argument_count, std::span<const TFieldDefinition>(argument_fields, argument_count),
                         std::span<const uint8_t>(argument_record, data_size));
  Variant value = Variant::Null();
  instance.OnCustomFunction()(instance, AnsiToUtf8(function_name), params, value);
  // 3: no value.
  if (value.IsClear() || (value.VarType() == varString && value.AsString().empty())) return;
  const bool text = value.VarType() == varString;
  const std::string ansi = text ? Utf8ToAnsi(value.AsString()) : std::string();
  // 4: long texts and BLOBs are handed over as they are.
  if ((result_type == kFieldTypeString && ansi.size() > 512) || result_type == kFieldTypeBlob) {
    if (!text) return;
    std::vector<uint8_t> bytes(ansi.begin(), ansi.end());
    if (result_type == kFieldTypeString || result_subtype == 22) bytes.push_back(0);
    result = std::move(bytes);
    return;
  }
  // 5: the value in the engine type of its variant type. A text is sized to
  // itself, so a long one for a declared number never overruns the buffer.
  std::vector<uint8_t> buffer(std::max<size_t>(513, ansi.size() + 1), 0);
  // Type and size must match the bytes the switch writes, because ConvertExpression reads the
  // source from the buffer and leaves the converted value in it.
  uint8_t source_type = 0;
  int32_t source_size = 0;
  switch (value.VarType()) {
    case varSmallint:
    case varWord:
      source_type = kFieldTypeSmallInt;
      source_size = 2;
      WriteNative(buffer, static_cast<int16_t>(value.AsInteger()));
      break;
    case varInteger:
      source_type = kFieldTypeInteger;
      source_size = 4;
      WriteNative(buffer, value.AsInteger());
      break;
    case varInt64:
      source_type = kFieldTypeLargeInt;
      source_size = 8;
      WriteNative(buffer, value.AsInt64());
      break;
    case varDouble:
      source_type = kFieldTypeFloat;
      source_size = 8;
      WriteNative(buffer, value.AsDouble());
      break;
    // The scaled amount counts ten-thousandths, 12.34 being 123400, and the 4 places the decimal
    // point; the conversion below is given the same 4.
    case varCurrency: {
      source_type = kFieldTypeBCD;
      source_size = static_cast<int32_t>(kBCDSize);
      WriteTBCD(buffer, 0, CurrToTBCD(value.AsCurrency().Scaled(), 4));
      break;
    }
    // The value is milliseconds over whole days: Date 2 and Time 500 give 2 * 86,400,000 + 500 =
    // 172,800,500. The day is made a double before multiplying, since 25 days of milliseconds
    // already pass the signed 32-bit range.
    case varDate: {
      source_type = kFieldTypeTimeStamp;
      source_size = 8;
      const TTimeStamp stamp = DateTimeToTimeStamp(value.AsDateTime());
      WriteNative(buffer, static_cast<double>(stamp.Date) * kMSecsPerDay + stamp.Time);
      break;
    }
    case varBoolean:
      source_type = kFieldTypeBoolean;
      source_size = 2;
      WriteNative(buffer, static_cast<int16_t>(value.AsBoolean() ? 1 : 0));
      break;
    // Only the characters are copied; the zero behind them comes from the zero-filled buffer and
    // is counted in the size, so "abc" gives 4.
    case varString:
      source_type = kFieldTypeString;
      source_size = static_cast<int32_t>(ansi.size() + 1);
      std::memcpy(buffer.data(), ansi.data(), ansi.size());
      break;
    default:
      return;
  }
  // 6: converted to the declared type; a failed conversion is NULL.
  if (!ConvertExpression(source_type, source_size, source_type == kFieldTypeBCD ? 4 : 0, result_type,
                         static_cast<int32_t>(buffer.size()), 0, buffer))
    return;
  // Cuts the work buffer down to the value, so an integer result hands over 4 bytes and not 513;
  // the minimum keeps the resize from growing it.
  buffer.resize(std::min(buffer.size(), ConvertedSize(result_type, buffer)));
  result = std::move(buffer);
}

// The server procedure hook: the client's parameters go into the
// RemoteParams of a session component wrapping the client's engine session,
// the handler runs, and the parameters it leaves there go back.
void ServerProcedureRoutine(void* client, TEngineCallbackSession* engine_session, std::string_view procedure_name,
                            const TParameterBlock& parameters, TParameterBlock& results) {
  TNUXTOREngineInstance& instance = *static_cast<TNUXTOREngineInstance*>(client);
  auto* data_session = dynamic_cast<TDataSession*>(engine_session);
  if (!instance.OnServerProcedure() || data_session == nullptr) return;
  // The wrapper lives on the stack for this one call, so a handler must not keep a reference to
  // it. If the handler throws, nothing is copied back into the results.
  TNUXTORSession session;
  session.SetHandle(data_session);
  session.RemoteParams().PutParameterBlock(parameters);
  instance.OnServerProcedure()(instance, session, AnsiToUtf8(procedure_name));
  session.RemoteParams().GetParameterBlock(results, TNUXTORSession::kMaxProcedureParams);
}

}  // namespace

// The event is stored before the hook is set, and the tests read the member because `value` has
// been moved from. An empty event passes null for client and routine, which takes the hook out.
// The setters below work the same way.
void TNUXTOREngineInstance::SetOnServerProcedure(TServerProcedureEvent value) noexcept {
  FOnServerProcedure = std::move(value);
  FHandle->SetServerProcedureCallback(FOnServerProcedure ? this : nullptr,
                                      FOnServerProcedure ? ServerProcedureRoutine : nullptr);
}

void TNUXTOREngineInstance::SetOnCustomFunction(TCustomFunctionEvent value) noexcept {
  FOnCustomFunction = std::move(value);
  FHandle->SetCustomFunctionCallback(FOnCustomFunction ? this : nullptr,
                                     FOnCustomFunction ? CustomFunctionRoutine : nullptr);
}

void TNUXTOREngineInstance::SetOnCompress(TCompressEvent value) noexcept {
  FOnCompress = std::move(value);
  FHandle->SetCompressCallback(FOnCompress ? this : nullptr, FOnCompress ? CompressRoutine : nullptr);
}

void TNUXTOREngineInstance::SetOnDecompress(TDecompressEvent value) noexcept {
  FOnDecompress = std::move(value);
  FHandle->SetDecompressCallback(FOnDecompress ? this : nullptr, FOnDecompress ? DecompressRoutine : nullptr);
}

// Each cipher event has a hook of its own, so assigning one leaves the other three as they were.
void TNUXTOREngineInstance::SetOnCryptoInit(TCryptoInitEvent value) noexcept {
  FOnCryptoInit = std::move(value);
  FHandle->SetCryptoInitCallback(FOnCryptoInit ? this : nullptr, FOnCryptoInit ? CryptoInitRoutine : nullptr);
}

void TNUXTOREngineInstance::SetOnEncryptBlock(TCryptoBlockEvent value) noexcept {
  FOnEncryptBlock = std::move(value);
  FHandle->SetEncryptBlockCallback(FOnEncryptBlock ? this : nullptr, FOnEncryptBlock ? EncryptBlockRoutine : nullptr);
}

void TNUXTOREngineInstance::SetOnDecryptBlock(TCryptoBlockEvent value) noexcept {
  FOnDecryptBlock = std::move(value);
  FHandle->SetDecryptBlockCallback(FOnDecryptBlock ? this : nullptr, FOnDecryptBlock ? DecryptBlockRoutine : nullptr);
}

void TNUXTOREngineInstance::SetOnCryptoReset(TCryptoResetEvent value) noexcept {
  FOnCryptoReset = std::move(value);
  FHandle->SetCryptoResetCallback(FOnCryptoReset ? this : nullptr, FOnCryptoReset ? CryptoResetRoutine : nullptr);
}

}  // namespace nuxtor
