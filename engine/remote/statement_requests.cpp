// The main listener's SQL statement requests: each client statement is a
// TQueryStatement of the session, on the session's database, named by a
// handle beside its cursors. A prepared SELECT's result cursor gets a cursor
// handle too, so the client reads it with ordinary cursor requests.
#include <cstring>
#include <exception>

#include "engine/cursor/data_cursor.h"
#include "engine/remote/data_server.h"
#include "engine/remote/server_configuration.h"
#include "engine/remote/server_thread.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/field_types.h"
#include "engine/storage/remote_session.h"

namespace nuxtor {

namespace {

constexpr int64_t kVersionPrepareTableName = 40100;
// Tested with `>`, unlike the other versions here: a client at 40300 gets no count, one at 40301
// does.
constexpr int64_t kVersionWithoutParametersCount = 40300;  // sent above it
constexpr int64_t kVersionTransactionTables = 40600;
constexpr int64_t kVersionPrepareOffsets = 40900;
constexpr int64_t kVersionExecuteFlags = 41100;
constexpr int64_t kVersionResultDatabaseHandle = 42400;

constexpr uint16_t kCallbackAbortProgress = 3;

// A BLOB slot as the statement reads it: after the has-value byte a 32-bit
// length, padding, and at 8 the address of the bytes.
constexpr int32_t kLocalBlobDataSize = 16;
// Counted from the start of the slot: has-value byte at 0, length at 1 to 4, padding at 5 to 8,
// address from 9. With 8-byte addresses the slot ends at 17, which is kLocalBlobDataSize plus the
// has-value byte.
constexpr size_t kLocalBlobPointerAt = 1 + 8;
// The wire's BLOB slot: length at 1, index of the BLOB copy at 5.
constexpr size_t kWireBlobIndexAt = 5;
// A slot shorter than this can't hold a whole index, so LocalParameters reads none from it.
constexpr size_t kWireBlobSlotSize = 9;

// The wire's parameter block made into what the statement binds: slots
// laid end to end, each BLOB slot pointing at its copy in `wire` (which
// must outlive the statement's binding).
struct TLocalParameters {
  // Definitions holds the addresses of these areas' bytes. Moving the struct keeps them valid,
  // because a moved vector takes its storage along; a copy would still point into the original.
  std::vector<std::vector<uint8_t>> DefinitionAreas;
  std::vector<const uint8_t*> Definitions;
  std::vector<uint8_t> Buffer;
};

// Works in two passes: the first gives each slot its new offset and adds up the size, the second
// copies the values from the wire's offsets to the new ones. A 4-byte integer followed by a BLOB
// gets offsets 0 and 5; the BLOB slot takes 17 bytes, so Buffer has 22.
TLocalParameters LocalParameters(const TParameterBlock& wire) {
  TLocalParameters local;
  std::vector<TFieldDefinition> definitions;
  size_t size = 0;
  for (TFieldDefinition definition : wire.Definitions) {
    if (definition.DataType == kFieldTypeBlob) definition.DataSize = kLocalBlobDataSize;
    definition.Offset = static_cast<int32_t>(size);
    size += static_cast<size_t>(definition.DataSize) + 1;
    definitions.push_back(definition);
  }
  // The zeros matter: a BLOB slot that is null, or too short to carry an index, gets only its
  // has-value byte below and so keeps length 0 and a null address.
  local.Buffer.assign(size, 0);
  for (size_t i = 0; i < definitions.size(); ++i) {
    const TFieldDefinition& source = wire.Definitions[i];
    const TFieldDefinition& target = definitions[i];
    const uint8_t* slot = wire.Record.data() + source.Offset;
    uint8_t* into = local.Buffer.data() + target.Offset;
    into[0] = slot[0];
    if (source.DataType != kFieldTypeBlob) {
      std::memcpy(into + 1, slot + 1, static_cast<size_t>(source.DataSize));
    } else if (slot[0] != 0 && static_cast<size_t>(source.DataSize) + 1 >= kWireBlobSlotSize) {
      int32_t index = -1;
      std::memcpy(&index, slot + kWireBlobIndexAt, sizeof index);
      // The index names one of this request's copies, never memory.
      if (index < 0 || static_cast<size_t>(index) >= wire.Blobs.size()) NUXTORError(NUXTOR_UNCOMPRESS);
      const std::vector<uint8_t>& blob = wire.Blobs[static_cast<size_t>(index)];
      // The length comes from the copy itself; the one stated in the wire's slot isn't read, so
      // length and bytes can't disagree.
      const auto length = static_cast<int32_t>(blob.size());
      const uint8_t* data = blob.data();
      std::memcpy(into + 1, &length, sizeof length);
      std::memcpy(into + kLocalBlobPointerAt, &data, sizeof data);
    }
    local.DefinitionAreas.emplace_back(kFieldDefinitionSize);
    PackFieldDefinition(target, local.DefinitionAreas.back().data(), TFieldPacking::Complete);
  }
  for (const auto& area : local.DefinitionAreas) local.Definitions.push_back(area.data());
  return local;
}

}  // namespace

// Takes the next number of the request as the handle, so it must be called where the handle
// stands, ahead of the request's other fields. An unknown handle throws, which lets callers use
// the reference without a test.
TServerStatement& TServerThread::StatementParam() {
  TServerStatement* entry = FSession->FObjects.FindStatement(FCodec.UnpackI32());
  if (entry == nullptr) throw TInvalidHandle();
  return *entry;
}

// Each case reads its fields in wire order, does the work and only then begins the reply, so an
// error in the work leaves before any reply is started. A code that isn't listed returns false
// with nothing read from the request.
bool TServerThread::DoStatementRequest(uint16_t code) {
  switch (code) {
    case 790: {
      const int32_t database_handle = FCodec.UnpackI32();
      TServerDatabase* database = FSession->FObjects.FindDatabase(database_handle);
      if (database == nullptr) throw TInvalidHandle();
      auto* statement = new TQueryStatement(database->Database);  // the database frees it if closed first
      int32_t handle = 0;
      // Without a handle the client could neither use nor free the statement, so a failed
      // AddStatement deletes it at once.
      try {
        handle = FSession->FObjects.AddStatement({statement, database_handle, database->Database, 0, {}});
      } catch (...) {
        delete statement;
        throw;
      }
      BeginReply(0);
      FCodec.PackI32(handle);
      EndReply();
      return true;
    }
    case 800: DoPrepareStatement(); return true;
    case 810: DoExecuteStatement(); return true;
    case 820: {
      const int32_t handle = FCodec.UnpackI32();
      // FreeStatement dereferences the entry it looks up without a test, so the handle has to be
      // proved here first.
      if (FSession->FObjects.FindStatement(handle) == nullptr) throw TInvalidHandle();
      FreeStatement(handle);
      BeginReply(0);
      EndReply();
      return true;
    }
    case 830: {
      TServerStatement& entry = StatementParam();
      TServerDatabase* database = FSession->FObjects.FindDatabase(entry.DatabaseHandle);
      if (database == nullptr) throw TInvalidHandle();
      // The right is checked on the statement's own database even when a target database is named
      // below; the named one is looked at in addition, not instead.
      CheckRight(*database, drCreate);
      const std::string database_name = FCodec.UnpackText();
      const std::string table_name = FCodec.UnpackText();
      const bool send_progress = FCodec.UnpackBool();
      // Like a table copy: a named target database must grant the create
      // right as well. Without a name the table lands in the statement's
      // database, where the right was checked, and not in the folder of a
      // copied result (the server's temporary folder).
      const std::string target_name =
          database_name.empty() ? CopyDestinationOf(*database) : CopyDestination(database_name);
      TQueryStatement& statement = *entry.Statement;
      // Passed as an optimise and not as the statement's own type: that puts it in the transfer
      // group of InstallStatementCallbacks, which reports plain percentages. With the type of a
      // SELECT, the abort callback would be installed instead.
      InstallStatementCallbacks(statement, kStatementOptimizeTable, send_progress, false, false);
      try {
        statement.SaveResultToTable(target_name, table_name, send_progress);
      } catch (...) {
        // Type 0 with every flag false only clears. It is done on both ways out, so that later
        // work on this statement doesn't report into some other request.
        InstallStatementCallbacks(statement, 0, false, false, false);
        throw;
      }
      InstallStatementCallbacks(statement, 0, false, false, false);
      BeginReply(0);
      EndReply();
      return true;
    }
    default:
      return false;
  }
}

// Handles go before the objects behind them: first the result cursor's, then the statement's, then
// the statement itself. In the reverse order a handle would for a while lead to a deleted object.
// The caller must have checked the handle.
void TServerThread::FreeStatement(int32_t handle) {
  TServerStatement& entry = *FSession->FObjects.FindStatement(handle);
  ForgetResultCursor(entry);
  TQueryStatement* statement = entry.Statement;
  // Taken while the entry is still in the session's table; after RemoveStatement the reference
  // isn't used again, and the log still needs the text.
  const std::string sql_text = MaskStatementPasswords(entry.SqlText);
  FSession->FObjects.RemoveStatement(handle);
  try {
    delete statement;
  } catch (const std::exception& error) {
    LogException(error, sql_text);
  }
}

// Handle 0 means that there is no result cursor, so calling this twice does no harm. Only the
// handle in the session's table is given up here, before a new prepare or the end of the
// statement.
void TServerThread::ForgetResultCursor(TServerStatement& entry) {
  if (entry.ResultCursorHandle != 0) FSession->FObjects.RemoveCursor(entry.ResultCursorHandle);
  entry.ResultCursorHandle = 0;
}

// Reads the whole request first, then gives up the former result's handle before PrepareStatement
// can replace the cursor behind it. The reply depends on the statement and the client's version: a
// SELECT is described by its result cursor, anything else by its table name, from version 40100
// on.
void TServerThread::DoPrepareStatement() {
  TServerStatement& entry = StatementParam();
  const int32_t size = FCodec.UnpackI32();
  std::string sql_text = FCodec.UnpackText();
  // The size repeats the text's length in bytes: 12 sent with a text of 11 ends the request before
  // the statement is touched.
  if (size < 0 || static_cast<size_t>(size) != sql_text.size()) NUXTORError(NUXTOR_UNCOMPRESS);
  const bool want_live_result = FCodec.UnpackBool();
  const int32_t max_rows = FCodec.UnpackI32();
  int32_t line_offset = 0;
  int32_t column_offset = 0;
  if (FClientVersion >= kVersionPrepareOffsets) {
    line_offset = FCodec.UnpackI32();
    column_offset = FCodec.UnpackI32();
  }
  TQueryStatement& statement = *entry.Statement;
  ForgetResultCursor(entry);
  // Stored ahead of the try, so that the catch reports the text that failed and not the one
  // prepared before it.
  entry.SqlText = std::move(sql_text);
  try {
    statement.SetWantLiveResult(want_live_result);
    statement.SetMaxNumOfRows(max_rows);
    statement.PrepareStatement(entry.SqlText, line_offset, column_offset);
    BeginReply(0);
    FCodec.PackU8(statement.GetStatementType());
    FCodec.PackBool(statement.GetIsLiveResult());
    FCodec.PackBool(statement.GetInplaceResult());
    FCodec.PackBool(statement.GetSelectAllColumns());
    if (FClientVersion > kVersionWithoutParametersCount) FCodec.PackI32(statement.GetParametersCount());
    if (statement.GetStatementType() == kStatementSelect) {
      PackResultDescription(entry);
    } else if (FClientVersion >= kVersionPrepareTableName) {
      FCodec.PackString(statement.GetTableName());
    }
    EndReply();
  } catch (const std::exception& error) {
    // PackResultDescription registers the cursor before it packs the rest; a failure after that
    // point would leave a handle for a result the prepare didn't deliver.
    ForgetResultCursor(entry);
    ProcessException(error, MaskStatementPasswords(entry.SqlText));
  }
}

// Gives the result cursor its handle and packs what the client needs to open it. Several parts are
// conditional (live result, client version, use count), so the order of the calls is the layout of
// the reply and can't be changed on one side alone.
void TServerThread::PackResultDescription(TServerStatement& entry) {
  TQueryStatement& statement = *entry.Statement;
  TDataCursor* result = statement.GetResultTable();
  if (result == nullptr || !result->GetIsOpen()) NUXTORError(NUXTOR_REMOTEINVREQUEST);
  TServerDatabase* database = FSession->FObjects.FindDatabase(entry.DatabaseHandle);
  if (database == nullptr) throw TInvalidHandle();
  const bool live = statement.GetIsLiveResult();
  // A copied result, or one in memory, is the client's to change at will.
  TServerDatabase result_rights{result->GetDataDirectory(), database->Name, database->Rights};
  // Only this local entry gets all the rights; the session's entry for the database keeps what was
  // granted.
  if (!live || result->GetDataDirectory()->GetInMemory()) result_rights.Rights = kAllDatabaseRights;
  entry.ResultCursorHandle =
      FSession->FObjects.AddCursor({result, entry.DatabaseHandle, entry.Database, true});
  if (live) {
    FCodec.PackString(database->Name);
    if (FClientVersion >= kVersionResultDatabaseHandle) FCodec.PackI32(entry.DatabaseHandle);
  }
  FCodec.PackI32(entry.ResultCursorHandle);
  FCodec.PackString(result->GetTableName());
  FCodec.PackBool(result->GetExclusive());
  FCodec.PackBool(result->GetTemporary());
  FCodec.PackBool(result->GetResultSet());
  FCodec.PackBool(result->GetSourceTable());
  // A live result on a table with a client use count of 2 goes without the table info; a copied
  // result gets it whatever the count.
  if (!live || result->GetDataTable()->GetClientUseCount() <= 1) PackTableInfo(*result, result_rights);
  PackCursorInfo(*result);
  FCodec.PackU8(result->GetIndexPos());
  if (live && !statement.GetSelectAllColumns()) {
    // The server computes calculated columns: the client gets their
    // definitions as plain fields.
    const int32_t count = result->GetFieldCount();
    FCodec.PackU16(static_cast<uint16_t>(count));
    std::vector<uint8_t> area(kFieldDefinitionSize);
    // Field positions count from 1, so the loop includes count itself.
    for (int32_t position = 1; position <= count; ++position) {
      TFieldDefinition definition = result->GetFieldDefinition(position);
      definition.ExpressionField = false;
      PackFieldDefinition(definition, area.data(), TFieldPacking::Complete);
      FCodec.Pack(area.data(), area.size());
    }
  }
}

// Every parameter and flag is read before the run, because the answers to callbacks arrive through
// the same FCodec while the statement works. For the same reason the final reply begins only after
// the run: interim replies are packed there too.
void TServerThread::DoExecuteStatement() {
  TServerStatement& entry = StatementParam();
  TParameterBlock wire;
  UnpackParameterBlock(FCodec, wire);
  bool generate_plan = false, want_progress = false, want_data_lost = false, want_log = false;
  // Older clients send none of the four flags; reading them anyway would run past the request.
  // They stay false, so such a run makes no plan and no callbacks.
  if (FClientVersion >= kVersionExecuteFlags) {
    generate_plan = FCodec.UnpackBool();
    want_progress = FCodec.UnpackBool();
    want_data_lost = FCodec.UnpackBool();
    want_log = FCodec.UnpackBool();
  }
  TQueryStatement& statement = *entry.Statement;
  const uint8_t type = statement.GetStatementType();
  // Type 0 stands for a statement that isn't prepared. This stands outside the try, so the error
  // goes to the caller and not to the ProcessException call below.
  if (type == 0) statement.ExecuteError("SQL statement not prepared");
  // The BLOB addresses in local.Buffer lead into wire.Blobs, so both stay in scope until the
  // method ends, past the run that reads them.
  const TLocalParameters local = LocalParameters(wire);
  InstallStatementCallbacks(statement, type, want_progress, want_data_lost, want_log);
  try {
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, static_cast<uint16_t>(local.Definitions.size()), local.Definitions.data(),
                               local.Buffer.data(), generate_plan, plan);
    // Cleared before the reply begins, so that no interim reply can get into FCodec among the
    // fields of the final one.
    InstallStatementCallbacks(statement, 0, false, false, false);
    BeginReply(0);
    FCodec.PackDouble(statement.GetExecutionTime());
    FCodec.PackI32(statement.GetRowsAffected());
    if (FClientVersion >= kVersionExecuteFlags && generate_plan) {
      FCodec.PackI32(static_cast<int32_t>(plan.size()));
      FCodec.PackString(plan);
    }
    if (type == kStatementSelect && result != nullptr) {
      // The client's result cursor keeps its handle; the run may have made
      // the statement a new result cursor.
      if (TServerCursor* cursor = FSession->FObjects.FindCursor(entry.ResultCursorHandle)) {
        cursor->Cursor = result;
        cursor->Synchronized = true;
      }
      PackCursorInfo(*result);
    } else if (type == kStatementStartTransaction && FClientVersion >= kVersionTransactionTables) {
      const auto& tables = statement.GetDataQuery()->FTransactionTables;
      // An absent list and an empty one both send 0, with no names after it.
      FCodec.PackI32(tables ? static_cast<int32_t>(tables->size()) : 0);
      if (tables)
        for (const std::string& name : *tables) FCodec.PackString(name);
    }
    EndReply();
  } catch (const std::exception& error) {
    InstallStatementCallbacks(statement, 0, false, false, false);
    ProcessException(error, MaskStatementPasswords(entry.SqlText));
  }
}

// Clears all five callbacks first, so the outcome depends on this call's arguments alone. Then
// each group of statements gets its kinds: row statements a percentage that asks whether to abort,
// restructuring and transfers a plain percentage, checks a text with percentage and log lines. A
// flag that doesn't suit the type is ignored: log with a SELECT installs nothing.
void TServerThread::InstallStatementCallbacks(TQueryStatement& statement, uint8_t type, bool progress,
                                              bool data_lost, bool log) {
  // A range test: it holds only as long as the types of the row statements lie together from
  // Select to Delete.
  const bool rows = type >= kStatementSelect && type <= kStatementDelete;
  const bool restructure = type == kStatementAlterTable || type == kStatementCreateIndex;
  const bool transfer = type == kStatementOptimizeTable || type == kStatementExportTable ||
                        type == kStatementImportTable;
  const bool checking = type == kStatementVerifyTable || type == kStatementRepairTable ||
                        type == kStatementUpgradeTable;
  statement.SetAbortProgressCallback(nullptr, nullptr);
  statement.SetProgressCallback(nullptr, nullptr);
  statement.SetSteppedProgressCallback(nullptr, nullptr);
  statement.SetDataLostCallback(nullptr, nullptr);
  statement.SetLogCallback(nullptr, nullptr);
  if (progress && rows) {
    // The lambdas capture nothing, so they can be passed as plain functions; the thread comes back
    // to them through `data`.
    statement.SetAbortProgressCallback(this, [](void* data, uint16_t percent, bool& abort) {
      auto* self = static_cast<TServerThread*>(data);
      const bool answered = self->SendCallback(
          kCallbackAbortProgress,
          [&] {
            self->FCodec.PackU16(percent);
            self->FCodec.PackBool(abort);
          },
          true);
      // The answer must be read straight after SendCallback, before FCodec is used for anything
      // else. Without an answer the run is aborted, since there is no client to go on for.
      abort = answered ? self->FCodec.UnpackBool() : true;
    });
  }
  if (progress && (restructure || transfer)) {
    statement.SetProgressCallback(this, [](void* data, uint16_t percent) {
      static_cast<TServerThread*>(data)->SendProgressCallback(percent);
    });
  }
  if (data_lost && restructure) {
    statement.SetDataLostCallback(this, [](void* data, TDataLossCause cause, const std::string& context,
                                           bool& go_on, bool& stop_asking) {
      static_cast<TServerThread*>(data)->AskDataLost(cause, context, go_on, stop_asking);
    });
  }
  if (progress && checking) {
    statement.SetSteppedProgressCallback(this, [](void* data, const std::string& text, uint16_t percent) {
      static_cast<TServerThread*>(data)->SendSteppedProgressCallback(text, percent);
    });
  }
  if (log && checking) {
    statement.SetLogCallback(this, [](void* data, const std::string& text) {
      static_cast<TServerThread*>(data)->SendLogCallback(text);
    });
  }
}

}  // namespace nuxtor
