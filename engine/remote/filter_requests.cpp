// The main listener's filter requests: a client's expression filter comes
// as a packed tree, read through the bounded unpacker and verified again
// against the server cursor's own fields before the cursor evaluates it.
// Filter handles live beside the cursor handles; the cursor owns the
// filters.
#include <algorithm>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/remote/data_server.h"
#include "engine/remote/server_thread.h"
#include "engine/sql/cursor_record_source.h"
#include "engine/sql/exp_token.h"
#include "engine/sql/expression_record.h"
#include "engine/sql/expression_tokens.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/expression_services.h"

namespace nuxtor {

namespace {

constexpr int64_t kVersionWithoutIOCheck = 41100;
constexpr int64_t kVersionFilterExecutionTime = 40600;
constexpr uint16_t kCallbackFilter = 1;

// The new filter's handle in the session; the filter is dropped when none
// can be given.
int32_t RegisterFilter(TBaseSession& session, TDataCursor& cursor, int32_t cursor_handle,
                       TDataCursor::TFilter* filter) {
  try {
    return session.FObjects.AddFilter({filter, cursor_handle});
  } catch (...) {
    cursor.DropFilter(filter);
    throw;
  }
}

}  // namespace

bool TServerThread::DoFilterRequest(uint16_t code) {
  switch (code) {
    case 720: DoAddExpressionFilter(); return true;
    case 730: DoAddCallbackFilter(); return true;
    case 740: case 750: case 760: DoSwitchFilter(code); return true;
    default:
      return false;  // 770: no server side
  }
}

void TServerThread::DoAddExpressionFilter() {
  const int32_t cursor_handle = FCodec.UnpackI32();
  TServerCursor* entry = FSession->FObjects.FindCursor(cursor_handle);
  if (entry == nullptr || !entry->Cursor->GetIsOpen()) throw TInvalidHandle();
  TDataCursor& cursor = *entry->Cursor;
  const int32_t size = FCodec.UnpackI32();
  std::vector<uint8_t> packed;
  FCodec.UnpackBytes(packed);
  if (size < 0 || static_cast<size_t>(size) != packed.size()) NUXTORError(NUXTOR_UNCOMPRESS);
  FCodec.UnpackBool();  // free-tokens: the server's copy is always its own
  FCodec.UnpackBool();  // use-existing-bitmaps: every filter is planned afresh
  if (FClientVersion < kVersionWithoutIOCheck) FCodec.UnpackBool();
  const bool get_counts = FCodec.UnpackBool();

  TExpToken* tokens = nullptr;
  UnpackExpressionTokensFromPeer(packed.data(), packed.size(), FClientVersion, tokens);
  TExpTokenTree tree(tokens);
  TExpressionErrorContext errors;
  errors.ErrorCode = NUXTOR_INVALIDFILTER;
  errors.DatabaseName = cursor.GetProperDataDirectoryName();
  errors.TableName = cursor.GetProperTableName();
  // The client checked it against its copy of the fields; the tree is
  // trusted only once its fields are this cursor's, by name, and its types
  // check again.
  TCursorRecordSource source(cursor);
  if (tokens != nullptr) DataEngine()->ExpressionServices().VerifyExpression(tokens, &source, ResolveRecordField, 1, 1,
                                                                            errors);
  if (tokens == nullptr || tokens->DataType != dtBoolean) {
    DataEngine()->RaiseError(errors.ErrorCode, "", "", errors.DatabaseName, errors.TableName, "", "",
                             "filter expression must be a boolean expression", "", "", 1, 1);
  }
  TDataCursor::TFilter* filter = cursor.AddFilter(tree.release(), get_counts);
  BeginReply(0);
  FCodec.PackI32(RegisterFilter(*FSession, cursor, cursor_handle, filter));
  FCodec.PackU8(cursor.GetFilterOptimizeLevel(filter));
  EndReply();
}


void TServerThread::DoAddCallbackFilter() {
  const int32_t cursor_handle = FCodec.UnpackI32();
  TServerCursor* entry = FSession->FObjects.FindCursor(cursor_handle);
  if (entry == nullptr || !entry->Cursor->GetIsOpen()) throw TInvalidHandle();
  TDataCursor& cursor = *entry->Cursor;
  FCodec.UnpackBool();  // use-existing-bitmaps: every filter is planned afresh
  if (FClientVersion < kVersionWithoutIOCheck) FCodec.UnpackBool();
  FCodec.UnpackBool();  // get-counts: a callback filter has no key counts
  // The session, not this thread: a reconnected session goes on with its
  // cursors on another connection.
  TDataCursor::TFilter* filter = cursor.AddCallbackFilter(FSession.get(), AskClientFilter);
  BeginReply(0);
  FCodec.PackI32(RegisterFilter(*FSession, cursor, cursor_handle, filter));
  EndReply();
}

bool TServerThread::AskClientFilter(void* session_data, int32_t record_size, const uint8_t* record,
                                    int32_t record_number) {
  // The filter runs inside a request of the session's own connection.
  auto* thread = dynamic_cast<TServerThread*>(static_cast<TBaseSession*>(session_data)->FThread);
  if (thread == nullptr) return false;
  const bool answered = thread->SendCallback(
      kCallbackFilter,
      [&] {
        thread->FCodec.Pack(record, static_cast<size_t>(std::max(record_size, 0)));
        thread->FCodec.PackI32(record_number);
      },
      true);
  // No answer: the record does not pass.
  return answered && thread->FCodec.UnpackBool();
}

void TServerThread::DoSwitchFilter(uint16_t code) {
  const int32_t cursor_handle = FCodec.UnpackI32();
  TServerCursor* entry = FSession->FObjects.FindCursor(cursor_handle);
  if (entry == nullptr || !entry->Cursor->GetIsOpen()) throw TInvalidHandle();
  TDataCursor& cursor = *entry->Cursor;
  ApplyPosition(*entry);
  const int32_t filter_handle = FCodec.UnpackI32();
  TDataCursor::TFilter* filter = nullptr;  // 0: all the cursor's filters
  if (filter_handle != 0) {
    TServerFilter* named = FSession->FObjects.FindFilter(filter_handle);
    if (named == nullptr || named->CursorHandle != cursor_handle) throw TInvalidHandle();
    filter = named->Filter;
  }
  if (code == 740) {
    cursor.DropFilter(filter);
    if (filter_handle != 0) {
      FSession->FObjects.RemoveFilter(filter_handle);
    } else {
      FSession->FObjects.ForgetFiltersOf(cursor_handle);
    }
  } else if (code == 750) {
    cursor.ActivateFilter(filter);
  } else {
    cursor.DeactivateFilter(filter);
  }
  BeginReply(0);
  if (code == 750 && FClientVersion >= kVersionFilterExecutionTime) FCodec.PackDouble(cursor.GetFilterExecutionTime());
  PackCursorInfo(cursor);
  EndReply();
  entry->Synchronized = true;
}

}  // namespace nuxtor
