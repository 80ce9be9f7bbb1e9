/*
 * Holds a named database open for as long as a dataset needs it, by keeping one bit per reason for
 * use. Opening a cursor, running a provider statement or starting a transaction sets a bit through
 * SetDBFlag, which finds the session by name and opens the database for the first bit. The
 * matching end of each operation clears its bit, on the error path too, and the last bit cleared
 * gives the database back. Code that uses FDatabase directly must therefore run while a bit is
 * set.
 */
#include "engine/dataset/nuxtor_db_dataset.h"

#include <algorithm>

#include "engine/dataset/engine_component.h"
#include "engine/dataset/engine_instance.h"
#include "engine/dataset/nuxtor_database.h"
#include "engine/dataset/nuxtor_query.h"
#include "engine/dataset/nuxtor_session.h"

namespace nuxtor {

namespace {

// Gives null both for a null session and for a registered session of another class, so callers
// test one result for both cases.
TNUXTORSession* AsSession(TRegisteredSession* session) { return dynamic_cast<TNUXTORSession*>(session); }

// The flag of a provider transaction or statement.
constexpr int32_t kProviderFlag = 6;

}  // namespace

TNUXTORDBDataSet::~TNUXTORDBDataSet() {
  // The base's destructor can no longer reach CloseCursor of this class.
  try {
    Disconnect();
  } catch (...) {
    InternalHandleException();
  }
}

void TNUXTORDBDataSet::SetDatabaseName(std::string_view value) {
  std::string name(value);
  std::replace(name.begin(), name.end(), '/', '\\');
  // The comparison comes after the slashes are converted: with "data\main" stored, assigning
  // "data/main" returns here, even while the dataset is open.
  if (name == FDatabaseName) return;
  CheckInactive();
  // A closed dataset can still hold a database, for example under the provider flag between
  // PSStartTransaction and PSEndTransaction.
  if (FDatabase != nullptr) DatabaseErrorFmt("Cannot perform this operation on an open database", {}, this);
  FDatabaseName = std::move(name);
  DataEvent(dePropertyChange, 0);
}

void TNUXTORDBDataSet::SetSessionName(std::string_view value) {
  if (value == FSessionName) return;
  CheckInactive();
  FSessionName = std::string(value);
  DataEvent(dePropertyChange, 0);
}

TDataDirectory* TNUXTORDBDataSet::DBHandle() const { return FDatabase == nullptr ? nullptr : FDatabase->Handle(); }

TNUXTORSession* TNUXTORDBDataSet::DBSession() const {
  if (FDatabase != nullptr && FDatabase->Session() != nullptr) return FDatabase->Session();
  if (TNUXTORSession* session = AsSession(EngineInstance()->FindSession(FSessionName))) return session;
  return AsSession(DefaultNUXTORSession());
}

void TNUXTORDBDataSet::SetDBFlag(int32_t flag, bool value) {
  // Flag 6 gives 1 << 6 = 0x40.
  const auto bit = static_cast<uint16_t>(1u << flag);
  if (value) {
    if ((FDBFlags & bit) != 0) return;
    if (FDBFlags == 0) {
      TNUXTORSession* session = AsSession(EngineInstance()->GetSessionByName(FSessionName));
      if (session == nullptr) DatabaseErrorFmt("Session name '%s' is not valid", {FSessionName}, this);
      TNUXTORDatabase* database = session->OpenDatabase(FDatabaseName);
      database->RegisterClient(this);
      FDatabase = database;
    }
    // The bit is stored last, so an exception from the session lookup or OpenDatabase leaves
    // FDBFlags at 0 and a later call tries again.
    FDBFlags |= bit;
    return;
  }
  if ((FDBFlags & bit) == 0) return;
  FDBFlags &= static_cast<uint16_t>(~bit);
  // With flags 0 and 6 set (0x41), clearing 6 leaves 0x01 and the database stays held; clearing 0
  // as well goes on to the release.
  if (FDBFlags != 0) return;
  TNUXTORDatabase* database = FDatabase;
  // The member is emptied before the calls below, so the dataset already counts as holding no
  // database while they run.
  FDatabase = nullptr;
  database->UnRegisterClient(this);
  if (database->Session() != nullptr) database->Session()->CloseDatabase(database);
}

void TNUXTORDBDataSet::Disconnect() {
  // Whatever else held the database lets go with the dataset, also when
  // closing fails: the database must never keep a client that is gone.
  auto release = [this] {
    // Clearing an unset flag does nothing, and the loop ends early once the last set flag has
    // emptied FDatabase.
    for (int32_t flag = 0; flag < 16 && FDatabase != nullptr; ++flag) SetDBFlag(flag, false);
  };
  try {
    Close();
  } catch (...) {
    release();
    throw;
  }
  release();
}

// Looks the session and database up by name without setting a flag, so asking neither opens a
// database nor needs this dataset to be open.
bool TNUXTORDBDataSet::PSInTransaction() const {
  TNUXTORSession* session = AsSession(EngineInstance()->FindSession(FSessionName));
  if (session == nullptr) return false;
  TNUXTORDatabase* database = session->FindDatabase(FDatabaseName);
  return database != nullptr && database->Connected() && database->InTransaction();
}

void TNUXTORDBDataSet::PSStartTransaction() {
  SetDBFlag(kProviderFlag, true);
  try {
    FDatabase->StartTransaction();
  } catch (...) {
    SetDBFlag(kProviderFlag, false);
    throw;
  }
}

void TNUXTORDBDataSet::PSEndTransaction(bool commit) {
  if (FDatabase == nullptr) DatabaseErrorFmt(kDataSetClosedText, {}, this);
  try {
    if (commit) FDatabase->Commit(); else FDatabase->Rollback();
  } catch (...) {
    SetDBFlag(kProviderFlag, false);
    throw;
  }
  SetDBFlag(kProviderFlag, false);
}

int32_t TNUXTORDBDataSet::PSExecuteStatement(std::string_view sql, const TNUXTORParams* params,
                                             std::unique_ptr<TNUXTORQuery>* result) {
  // Inside a provider transaction the flag is already on and must stay on afterwards; clearing it
  // could release the database before PSEndTransaction.
  const bool was_set = DBFlag(kProviderFlag);
  SetDBFlag(kProviderFlag, true);
  int32_t rows = 0;
  try {
    TNUXTORQuery* query = nullptr;
    if (result != nullptr) {
      *result = std::make_unique<TNUXTORQuery>();
      query = result->get();
    }
    rows = FDatabase->Execute(sql, params, query);
  } catch (...) {
    SetDBFlag(kProviderFlag, was_set);
    throw;
  }
  SetDBFlag(kProviderFlag, was_set);
  return rows;
}

void TNUXTORDBDataSet::PSReset() {
  if (!Active()) return;
  Refresh();
}

bool TNUXTORDBDataSet::PSUpdateRecord(TUpdateKind kind, TDataSet& delta) {
  if (!OnUpdateRecord()) return false;
  TUpdateAction action = uaFail;
  OnUpdateRecord()(delta, kind, action);
  return action == uaApplied;
}

EUpdateError TNUXTORDBDataSet::PSGetUpdateException(const std::exception& error,
                                                    const EUpdateError* previous) const {
  const int32_t previous_code = previous != nullptr ? previous->ErrorCode() : 0;
  const auto* engine = dynamic_cast<const ENUXTOREngineError*>(&error);
  return EUpdateError(error.what(), engine != nullptr ? engine->ErrorCode : 0, previous_code);
}

void TNUXTORDBDataSet::OpenCursor(bool info_query) {
  const int32_t flag = info_query ? 4 : 0;
  // Set before the base opens its cursor, so that DBHandle and Database already answer while the
  // cursor is being created.
  SetDBFlag(flag, true);
  try {
    TNUXTORDataSet::OpenCursor(info_query);
  } catch (...) {
    // Past dsOpening the base's CloseCursor lets go of the flag.
    if (info_query || State() != dsOpening) SetDBFlag(flag, false);
    throw;
  }
  if (info_query) SetDBFlag(flag, false);
}

void TNUXTORDBDataSet::CloseCursor() {
  try {
    TNUXTORDataSet::CloseCursor();
  } catch (...) {
    SetDBFlag(0, false);
    throw;
  }
  // Cleared after the base has closed the cursor, since this may be the last flag and give the
  // database back.
  SetDBFlag(0, false);
}

}  // namespace nuxtor
