// The engine objects a server session's client names by handle: its open
// databases (with the user's rights on each) and its cursors. The objects
// themselves live in the session's engine session; these tables only map
// the 32-bit handles the client holds to them.
//
// Invariants:
//  1. A handle is non-zero and unique among the live objects of the
//     session, of every kind.
//  2. A cursor entry's database entry exists; closing a database for good
//     drops the entries of its cursors (the engine frees the cursors).
//  3. Tables are used only by the thread that holds the session's busy
//     mark.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/data_session.h"

namespace nuxtor {

class TDataCursor;
class TDataDirectory;
class TQueryStatement;

struct TServerDatabase {
  TDataDirectory* Database = nullptr;
  std::string Name;     // as the client named it
  uint32_t Rights = 0;  // bit n: TDatabaseRight n
};

struct TServerCursor {
  TDataCursor* Cursor = nullptr;
  int32_t DatabaseHandle = 0;
  TDataDirectory* Database = nullptr;  // its owner, compared without following the cursor
  // The server's position is the client's; cleared after a read of more
  // than one record, so the next request's position is applied again.
  bool Synchronized = false;
};

// A statement the client created; its database owns it (and frees it when
// closed for good). A prepared SELECT's result cursor has a cursor handle
// of its own, so the client's cursor requests reach it.
struct TServerStatement {
  TQueryStatement* Statement = nullptr;
  int32_t DatabaseHandle = 0;
  TDataDirectory* Database = nullptr;
  int32_t ResultCursorHandle = 0;
  std::string SqlText;  // as prepared, for the log of a failure
};

// A filter the client added to one of its cursors; the cursor owns it.
struct TServerFilter {
  TDataCursor::TFilter* Filter = nullptr;
  int32_t CursorHandle = 0;
};

class TSessionObjects {
 public:
  // Gives candidate handles; the table skips 0 and those in use. Tests
  // and the fuzzer install a predictable one.
  using THandleGenerator = std::function<int32_t()>;

  TSessionObjects();
  void SetHandleGenerator(THandleGenerator generator) { FGenerator = std::move(generator); }

  int32_t AddDatabase(TServerDatabase entry);
  int32_t AddCursor(TServerCursor entry);
  int32_t AddStatement(TServerStatement entry);
  int32_t AddFilter(TServerFilter entry);
  // Null for an unknown handle.
  TServerDatabase* FindDatabase(int32_t handle);
  TServerCursor* FindCursor(int32_t handle);
  TServerStatement* FindStatement(int32_t handle);
  void RemoveStatement(int32_t handle) { FStatements.erase(handle); }
  TServerFilter* FindFilter(int32_t handle);
  void RemoveFilter(int32_t handle) { FFilters.erase(handle); }
  // Drops the cursor's entry and those of its filters.
  void RemoveCursor(int32_t handle);
  // Drops the entries of the cursor's filters.
  void ForgetFiltersOf(int32_t cursor_handle);
  void RemoveDatabase(int32_t handle) { FDatabases.erase(handle); }
  // Drops every cursor and statement entry of `database` (the engine freed
  // them).
  void ForgetCursorsOf(const TDataDirectory* database);
  // The entry of a database of the session already opened on `database`.
  TServerDatabase* EntryOf(const TDataDirectory* database);
  // The handles of the statements and of the cursors of `database`.
  std::vector<int32_t> StatementsOf(const TDataDirectory* database) const;
  std::vector<int32_t> CursorsOf(const TDataDirectory* database) const;

 private:
  int32_t NewHandle();

  THandleGenerator FGenerator;
  std::map<int32_t, TServerDatabase> FDatabases;
  std::map<int32_t, TServerCursor> FCursors;
  std::map<int32_t, TServerStatement> FStatements;
  std::map<int32_t, TServerFilter> FFilters;
};

// The in-memory folder of a client process: its process text with every
// character other than letters, digits, "-", "_" and "." made "_", then
// "@" and the peer's address, so no client reaches another's folder.
std::string MemoryFolderName(std::string_view process, std::string_view address);

// `sql_text` as the log may show it: the password of every ENCRYPTED WITH
// made "***".
std::string MaskStatementPasswords(std::string_view sql_text);

}  // namespace nuxtor
