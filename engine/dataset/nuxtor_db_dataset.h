// TNUXTORDBDataSet: a dataset bound to a database component and a session
// by name. The database is held through usage flags: the first flag set
// opens it through the session (OpenDatabase) and registers the dataset as
// its client; clearing the last flag unregisters and hands it back
// (CloseDatabase), so a database shared by several datasets stays connected
// until the last of them lets go.
//
// Flags in use: 0 cursor open, 1 query prepared, 3 a table information or
// maintenance call, 4 loading field definitions, 5 loading or changing
// index definitions, 6 a provider transaction or statement.
//
// Invariants:
//  1. FDatabase is set exactly while FDBFlags is not empty, and the dataset
//     is then a client of it.
//  2. A failed open of the database leaves no flag set.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "engine/dataset/custom_connection.h"
#include "engine/dataset/nuxtor_dataset.h"
#include "engine/storage/engine_error.h"

namespace nuxtor {

class TDataDirectory;
class TNUXTORDatabase;
class TNUXTORParams;
class TNUXTORQuery;
class TNUXTORSession;

// A failed record update as the provider layer reports it.
class EUpdateError : public EDatabaseError {
 public:
  EUpdateError(const std::string& message, int32_t error_code, int32_t previous_error)
      : EDatabaseError(message), FErrorCode(error_code), FPreviousError(previous_error) {}
  int32_t ErrorCode() const { return FErrorCode; }
  int32_t PreviousError() const { return FPreviousError; }

 private:
  int32_t FErrorCode;
  int32_t FPreviousError;
};

class TNUXTORDBDataSet : public TNUXTORDataSet, public TConnectionDataSet {
 public:
  explicit TNUXTORDBDataSet(TComponent* owner = nullptr) : TNUXTORDataSet(owner) {}
  // Closes and releases the database (errors go to the application).
  ~TNUXTORDBDataSet() override;

  const std::string& DatabaseName() const { return FDatabaseName; }
  // "/" becomes "\"; the same name does nothing. REQUIRES closed
  // ("Cannot perform this operation on an open dataset"); while a database
  // is held "Cannot perform this operation on an open database".
  void SetDatabaseName(std::string_view value);
  const std::string& SessionName() const { return FSessionName; }
  // REQUIRES closed.
  void SetSessionName(std::string_view value);

  // The database in use (null while no flag is set).
  TNUXTORDatabase* Database() const { return FDatabase; }
  // Its engine database, or null.
  TDataDirectory* DBHandle() const;
  // The database's session; else the session named SessionName; else the
  // default session.
  TNUXTORSession* DBSession() const;

  bool DBFlag(int32_t flag) const { return (FDBFlags & (1u << flag)) != 0; }
  // REQUIRES 0 <= flag <= 15. See the header.
  virtual void SetDBFlag(int32_t flag, bool value);
  // Closes the dataset and lets go of the database.
  void Disconnect() override;

  // ---- Provider support, as plain methods.
  bool PSIsSQLBased() const { return false; }
  bool PSIsSQLSupported() const { return true; }
  std::string PSGetQuoteChar() const { return "\""; }
  // True when the session named SessionName has a connected database named
  // DatabaseName in a transaction.
  bool PSInTransaction() const;
  // Flag 6 on, then the database starts a transaction (flag 6 off again
  // when that fails).
  void PSStartTransaction();
  // Commits or rolls back; flag 6 goes off also after an error.
  void PSEndTransaction(bool commit);
  // Runs `sql` with `params` (when given) on the database under flag 6 (its
  // earlier state restored); with `result`, through a new query left there,
  // which shows a SELECT's rows. The rows affected.
  int32_t PSExecuteStatement(std::string_view sql, const TNUXTORParams* params = nullptr,
                             std::unique_ptr<TNUXTORQuery>* result = nullptr);
  // Re-reads the records around the current one from a refreshed cursor.
  void PSReset();
  // Hands one record update to OnUpdateRecord (with `delta`, the record
  // to apply); true when the handler answered uaApplied, false without a
  // handler or for any other answer.
  bool PSUpdateRecord(TUpdateKind kind, TDataSet& delta);
  // The update error that reports `error`: an engine error's message and
  // code, any other error's message with code 0; the previous update
  // error's code (0 without one) goes with it.
  EUpdateError PSGetUpdateException(const std::exception& error, const EUpdateError* previous) const;

 protected:
  void OpenCursor(bool info_query) override;
  void CloseCursor() override;

 private:
  std::string FDatabaseName;
  std::string FSessionName;
  TNUXTORDatabase* FDatabase = nullptr;  // invariant 1
  uint16_t FDBFlags = 0;
};

}  // namespace nuxtor
