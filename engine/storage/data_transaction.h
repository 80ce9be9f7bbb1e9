// A transaction of one database held for the length of a scope.
#pragma once

#include <string>
#include <vector>

namespace nuxtor {

class TDataDirectory;

// Starts a transaction on construction (restricted to `tables` when any
// are named) and rolls it back on destruction unless Commit ended it. When
// the database already was in a transaction, or is read-only, the scope
// owns nothing and neither commits nor rolls back.
class TTransactionScope {
 public:
  explicit TTransactionScope(TDataDirectory& database, const std::vector<std::string>& tables = {});
  // Rolls back an uncommitted transaction; a failure there is swallowed
  // (the rollback has released what it could).
  ~TTransactionScope();
  TTransactionScope(const TTransactionScope&) = delete;
  TTransactionScope& operator=(const TTransactionScope&) = delete;

  // Commits and releases the locks. REQUIRES: not yet committed or rolled
  // back. A failed commit leaves the transaction for the destructor (or
  // Rollback) to undo.
  void Commit(bool force_flush = false);
  void Rollback();
  // True while this scope holds an uncommitted transaction.
  bool Active() const { return FActive; }

 private:
  TDataDirectory& FDatabase;
  bool FActive = false;  // this scope started the transaction and has not ended it
};

}  // namespace nuxtor
