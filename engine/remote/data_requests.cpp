// The main listener's data requests: the dispatcher, the handle and right
// checks every handler starts with, and the requests of the session, its
// databases, passwords and transactions. Cursor requests are in
// cursor_requests.cpp.
#include <algorithm>
#include <cstring>

#include "engine/cursor/data_cursor.h"
#include "engine/remote/data_server.h"
#include "engine/remote/server_thread.h"
#include "engine/remote/session_objects.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/remote/server_log.h"

namespace nuxtor {

namespace {

// At or above this version a client sends a list of table names with its start request (110).
// DoTransactionRequest must not read one for an older client, as the bytes are not in the message.
constexpr int64_t kVersionRestrictedTransactions = 40600;
constexpr int64_t kVersionKeepTablesOpen = 41700;

void PackNames(TRemoteCodec& codec, const TNameList& names) {
  codec.PackI32(static_cast<int32_t>(names.size()));
  for (const std::string& name : names) codec.PackString(name);
}

}  // namespace

// ---- Handles, rights and bounded reads --------------------------------------------

TServerDatabase& TServerThread::DatabaseParam() {
  // The handle is the next integer of the request, so this has to run at the point where the
  // message carries it. A null entry becomes TInvalidHandle, which DoDataRequest turns into the
  // answer for an invalid request.
  TServerDatabase* entry = FSession->FObjects.FindDatabase(FCodec.UnpackI32());
  if (entry == nullptr) throw TInvalidHandle();
  return *entry;
}

TServerCursor& TServerThread::CursorParam() {
  TServerCursor* entry = FSession->FObjects.FindCursor(FCodec.UnpackI32());
  if (entry == nullptr) throw TInvalidHandle();
  return *entry;
}

TServerCursor& TServerThread::OpenCursorParam() {
  TServerCursor& entry = CursorParam();
  // A cursor that has no table open yet answers nothing about one.
  if (!entry.Cursor->GetIsOpen()) throw TInvalidHandle();
  return entry;
}

TServerDatabase& TServerThread::DatabaseOf(const TServerCursor& cursor) {
  // The cursor stores the handle it belongs to, not a pointer, so the lookup is made afresh and
  // throws once that handle is out of the table.
  TServerDatabase* entry = FSession->FObjects.FindDatabase(cursor.DatabaseHandle);
  if (entry == nullptr) throw TInvalidHandle();
  return *entry;
}

// The enum value is a bit position, not a mask: a right with value 3 tests 1 << 3, which is 8. The
// mask is the one DoOpenDatabase stored with the handle, so the check is per handle.
void TServerThread::CheckRight(const TServerDatabase& database, TDatabaseRight right) {
  if ((database.Rights & (1u << right)) != 0) return;
  FDataServer->Engine()->RaiseError(NUXTOR_REMOTENOTAUTH, "", SessionUserName(), database.Name, "", "", "", "", "",
                                    "", 0, 0);
}

// Turns the name of an open database into the place a copy is written to. An empty target comes
// back unchanged; otherwise the name must match, ignoring case, a database this session has open,
// and the session needs drCreate on it.
std::string TServerThread::CopyDestination(const std::string& target) {
  if (target.empty()) return target;
  const TServerDatabase* destination = nullptr;
  for (int32_t i = 0; i < FSession->FDataSession->DataDirectoryCount() && destination == nullptr; ++i) {
    TDataDirectory* open = FSession->FDataSession->DataDirectory(i);
    if (SameTextIgnoringCase(open->GetName(), target)) destination = FSession->FObjects.EntryOf(open);
  }
  if (destination == nullptr)
    FDataServer->Engine()->RaiseError(NUXTOR_REMOTENODB, "", "", target, "", "", "", "", "", "", 0, 0);
  CheckRight(*destination, drCreate);
  return CopyDestinationOf(*destination);
}

std::string TServerThread::CopyDestinationOf(const TServerDatabase& database) {
  // The engine's copy opens its destination by directory, and a database's
  // name means nothing as a path on the server.
  const TDataDirectory& open = *database.Database;
  return open.GetInMemory() ? open.GetName() : open.GetDirectory();
}

void TServerThread::UnpackExact(void* buffer, size_t width) {
  if (FCodec.Unpack(buffer, width) != static_cast<int32_t>(width)) NUXTORError(NUXTOR_UNCOMPRESS);
}

int32_t TServerThread::UnpackCount(size_t smallest_item, int32_t maximum) {
  const int32_t count = FCodec.UnpackI32();
  CheckCount(count, smallest_item, maximum);
  return count;
}

// Checks a count from the message against the bytes that are left before a caller reserves memory
// or loops by it. With smallest_item 0 and 40 bytes left, 10 items pass, while 11 need 44 and
// raise NUXTOR_UNCOMPRESS. The product is formed in 64 bits, so a large 32-bit count does not
// wrap.
void TServerThread::CheckCount(int64_t count, size_t smallest_item, int64_t maximum) {
  // Each item takes at least its 4-byte length before its bytes.
  if (count < 0 || count > maximum ||
      count * static_cast<int64_t>(smallest_item + 4) > FCodec.RemainingReplySize()) {
    NUXTORError(NUXTOR_UNCOMPRESS);
  }
}

std::vector<std::string> TServerThread::UnpackNames() {
  const int32_t count = UnpackCount(0, kMaxRemoteMessageSize);
  std::vector<std::string> names;
  // Memory is reserved only after UnpackCount has tied the count to the message size, so a wrong
  // count cannot reserve more names than the message could hold.
  names.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) names.push_back(FCodec.UnpackText());
  return names;
}

std::string TServerThread::ServerFilePath(const TServerDatabase& database, std::string_view file_name) {
  const std::string user = SessionUserName();
  return database.Database->ClientFilePath(file_name, !FDataServer->Config().CheckForAdministrator(user), user);
}

// ---- Dispatch ------------------------------------------------------------------------------

void TServerThread::DoDataRequest(uint16_t code) {
  // A handler can give up on a bad handle from any depth by throwing TInvalidHandle; other
  // exceptions pass through to the caller. The catch answers through DoInvalidRequest, so handles
  // are best resolved before a handler calls BeginReply.
  try {
    switch (code) {
      case 41: DoDeleteMemoryTables(); return;
      case 50: case 70: DoDatabaseRequest(code); return;
      case 60: DoOpenDatabase(); return;
      case 80: case 90: case 100: DoPasswordRequest(code); return;
      case 110: case 120: case 130: DoTransactionRequest(code); return;
      case 131: case 132: case 133: DoBackupRequest(code); return;
      case 840: case 900: case 901: case 990: case 1090: case 1100: case 1240: case 1250:
        DoUserRequest(code);
        return;
      case 1251: DoProcedure(); return;
      default:
        break;
    }
    if (!DoStatementRequest(code) && !DoFilterRequest(code) && !DoCursorRequest(code)) DoInvalidRequest();
  } catch (const TInvalidHandle&) {
    DoInvalidRequest();
  }
}

// ---- Session and databases ---------------------------------------------------------------

void TServerThread::DoDeleteMemoryTables() {
  const std::string name = FCodec.UnpackText();
  // Only this address's folders, and never all of them at once.
  if (!name.empty()) {
    const std::string folder = MemoryFolderName(name, FClientAddress);
    // The split is at the last '@', which stays with the second part: "x@y" gives the prefix "x"
    // and the suffix "@y", so the suffix ties the deletion to the folders of one address.
    const size_t at = folder.rfind('@');
    FDataServer->DeleteMemoryTables(std::string_view(folder).substr(0, at), std::string_view(folder).substr(at));
  }
  BeginReply(0);
  EndReply();
}

void TServerThread::DoOpenDatabase() {
  const std::string name = FCodec.UnpackText();
  // The version test comes first so that the flag is read only when the client sent it; reading it
  // for an older client would run past its request.
  const bool keep_tables_open = FClientVersion >= kVersionKeepTablesOpen && FCodec.UnpackBool();
  TDataSession& session = *FSession->FDataSession;
  std::string path;
  session.DoGetPath(name, path);  // 11294 for a database the user may not use
  uint32_t rights = 0;
  session.DoGetRights(name, rights);
  TDataDirectory* database = session.OpenDataDirectory(name, path, keep_tables_open, true, true);
  int32_t handle = 0;
  try {
    // A handle of 0 in the catch block means AddDatabase itself failed and there is no entry to
    // take back. If a later step fails, the entry is removed before the directory is closed, so no
    // handle leads to a closed directory.
    handle = FSession->FObjects.AddDatabase({database, name, rights});
    BeginReply(0);
    FCodec.PackI32(handle);
    FCodec.PackBool(database->GetReadOnly());
    EndReply();
  } catch (...) {
    if (handle != 0) FSession->FObjects.RemoveDatabase(handle);
    CloseDatabase(database);
    throw;
  }
}

void TServerThread::CloseDatabase(TDataDirectory* database) {
  TDataSession& session = *FSession->FDataSession;
  session.CloseDataDirectory(database, true);
  // The close may leave the directory open for other users of it, so the session's list is asked
  // whether it is still there. The pointer is only compared, not followed, as the directory may be
  // gone; in that case the cursor entries that refer to it are dropped.
  for (int32_t i = 0; i < session.DataDirectoryCount(); ++i)
    if (session.DataDirectory(i) == database) return;
  FSession->FObjects.ForgetCursorsOf(database);
}

void TServerThread::FreeObjectsOf(TDataDirectory* database) {
  TSessionObjects& objects = FSession->FObjects;
  // Statements first: their result cursors are theirs.
  for (int32_t handle : objects.StatementsOf(database)) FreeStatement(handle);
  for (int32_t handle : objects.CursorsOf(database)) {
    TDataCursor* cursor = objects.FindCursor(handle)->Cursor;
    // The entry goes before the cursor is deleted, so no handle leads to freed memory.
    objects.RemoveCursor(handle);
    delete cursor;
  }
}

void TServerThread::DoDatabaseRequest(uint16_t code) {
  const int32_t handle = FCodec.UnpackI32();
  TServerDatabase* entry = FSession->FObjects.FindDatabase(handle);
  if (entry == nullptr) throw TInvalidHandle();
  if (code == 50) {
    std::vector<std::string> names;
    entry->Database->ListTableNames(names, false);
    BeginReply(0);
    PackNames(FCodec, names);
    EndReply();
    return;
  }
  TDataDirectory* database = entry->Database;
  // The entry must go first, because EntryOf below then tells whether another handle on the same
  // folder is left. With two handles, closing the first leaves the cursors alone and closing the
  // second frees them.
  FSession->FObjects.RemoveDatabase(handle);
  // The client's last handle on the folder takes its statements and cursors
  // with it. A statement's own tables keep the folder open after this close,
  // and when the statement went later the folder freed the cursors under
  // handles the client still held.
  if (FSession->FObjects.EntryOf(database) == nullptr) FreeObjectsOf(database);
  CloseDatabase(database);
  BeginReply(0);
  EndReply();
}

void TServerThread::DoPasswordRequest(uint16_t code) {
  TDataSession& session = *FSession->FDataSession;
  if (code == 100) {
    session.DeleteAllPasswords();
  } else {
    const std::string password = FCodec.UnpackText();
    if (code == 80) {
      session.AddPassword(password);
    } else {
      session.DeletePassword(password);
    }
  }
  BeginReply(0);
  EndReply();
}

void TServerThread::DoTransactionRequest(uint16_t code) {
  TServerDatabase& entry = DatabaseParam();
  if (code == 110) {
    std::vector<std::string> tables;
    if (FClientVersion >= kVersionRestrictedTransactions) tables = UnpackNames();
    entry.Database->StartTransaction(true, tables);
  } else if (code == 120) {
    // The flag is still read, because the force-flush flag comes after it in the message.
    FCodec.UnpackBool();  // release-locks: a server commit always releases them
    const bool force_flush = FCodec.UnpackBool();
    entry.Database->CommitTransaction(force_flush, true, true);
  } else {
    entry.Database->RollbackTransaction(true);
  }
  BeginReply(0);
  EndReply();
}

void TServerThread::DoBackupRequest(uint16_t code) {
  TServerDatabase& entry = DatabaseParam();
  // Reading a backup's contents (132) is the first step of a restore.
  CheckRight(entry, code == 131 ? drBackup : drRestore);
  // The backup file lies in the database's folder unless an administrator
  // named another place.
  const std::string path = ServerFilePath(entry, FCodec.UnpackText());
  TDataDirectory& database = *entry.Database;
  // Code 132 carries nothing after the file name, so it answers and returns before the fields that
  // only a backup or restore sends are read.
  if (code == 132) {
    std::string description;
    double date_time = 0;
    std::vector<std::string> tables;
    const bool result = database.BackupInfo(path, description, date_time, tables);
    BeginReply(0);
    FCodec.PackBool(result);
    FCodec.PackString(description);
    FCodec.PackDouble(date_time);
    PackNames(FCodec, tables);
    EndReply();
    return;
  }
  std::string description;
  uint8_t compression = 0;
  if (code == 131) {
    description = FCodec.UnpackText();
    compression = FCodec.UnpackU8();
  }
  const std::vector<std::string> tables = UnpackNames();
  const bool send_progress = FCodec.UnpackBool();
  const bool send_log = FCodec.UnpackBool();
  // Lives until the end of the method, so the callbacks are in place while the engine works and
  // are taken down even when Backup or Restore throws.
  TDatabaseCallbacks callbacks(*this, database, send_progress, send_log);
  const bool result = code == 131 ? database.Backup(path, description, compression, tables, send_progress, send_log)
                                  : database.Restore(path, tables, send_progress, send_log);
  BeginReply(0);
  FCodec.PackBool(result);
  EndReply();
}

// ---- Interim callbacks of a database ----------------------------------------------------

TServerThread::TDatabaseCallbacks::TDatabaseCallbacks(TServerThread& thread, TDataDirectory& database,
                                                      bool progress, bool log)
    : FDatabase(database) {
  // The lambdas capture nothing and get the thread through the data pointer. Their messages go out
  // while the operation runs, ahead of the final reply.
  if (progress) {
    database.SetSteppedProgressCallback(&thread, [](void* data, const std::string& text, uint16_t percent) {
      static_cast<TServerThread*>(data)->SendSteppedProgressCallback(text, percent);
    });
  }
  if (log) {
    database.SetLogCallback(&thread, [](void* data, const std::string& text) {
      static_cast<TServerThread*>(data)->SendLogCallback(text);
    });
  }
}

TServerThread::TDatabaseCallbacks::~TDatabaseCallbacks() {
  // The directory can stay open after the request and would otherwise keep a pointer to a thread
  // that may have ended. Both callbacks are cleared, whichever were set.
  FDatabase.SetSteppedProgressCallback(nullptr, nullptr);
  FDatabase.SetLogCallback(nullptr, nullptr);
}

// ---- The session's user -----------------------------------------------------------------

void TServerThread::DoUserRequest(uint16_t code) {
  TServerConfiguration& config = FDataServer->Config();
  const std::string user = SessionUserName();
  TDataEngine& engine = *FDataServer->Engine();
  switch (code) {
    case 840: {
      const std::string named = FCodec.UnpackText();
      const std::string password = FCodec.UnpackText();
      // Users can change just their own password here: the name sent must equal the session's,
      // ignoring case. A different name and a failed change give the same error.
      if (!SameTextIgnoringCase(named, user) || !config.ModifyUserPassword(user, password)) {
        engine.RaiseError(NUXTOR_REMOTENOUSER, "", named, "", "", "", "", "", "", "", 0, 0);
      }
      BeginReply(0);
      break;
    }
    case 900:
    case 901: {
      TNameList names;
      if (code == 900) {
        config.GetDatabaseList(user, true, names);
      } else {
        config.GetProcedureList(user, true, names);
      }
      BeginReply(0);
      PackNames(FCodec, names);
      break;
    }
    case 990: {
      const std::string database = FCodec.UnpackText();
      const std::string named = FCodec.UnpackText();
      // Asked before the database is looked up, so a request about another user fails the same way
      // whether or not the database exists.
      if (!SameTextIgnoringCase(named, user))
        engine.RaiseError(NUXTOR_REMOTENODBUSER, "", named, database, "", "", "", "", "", "", 0, 0);
      std::string description, path;
      if (!config.GetDatabase(database, description, path))
        engine.RaiseError(NUXTOR_REMOTENODB, "", "", database, "", "", "", "", "", "", 0, 0);
      uint32_t rights = 0;
      if (!config.GetDatabaseUser(database, user, rights))
        engine.RaiseError(NUXTOR_REMOTENODBUSER, "", named, database, "", "", "", "", "", "", 0, 0);
      BeginReply(0);
      FCodec.PackI32(static_cast<int32_t>(rights));
      break;
    }
    case 1090:
      BeginReply(0);
      FCodec.PackString(FDataServer->Name());
      break;
    case 1100:
      BeginReply(0);
      FCodec.PackString(FDataServer->Description());
      break;
    // A code that DoDataRequest routes here without a case of its own would be answered with the
    // time, so a new code needs its case added as well.
    default:  // 1240, 1250
      BeginReply(0);
      FCodec.PackDouble(code == 1240 ? NowDateTime() : NowUTCDateTime());
      break;
  }
  // Each case above has begun its reply by the time it breaks. The error paths leave through
  // RaiseError before BeginReply, so no half-written reply is ended here.
  EndReply();
}

}  // namespace nuxtor
