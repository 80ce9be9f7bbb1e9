// TStatementReadLocks: the read locks of every table a SELECT reads, its
// sub-queries' and partners' included, held for its whole run, so that
// each read, range or join step under it takes no lock of its own and
// finds the table as the step before left it.
#pragma once

#include <vector>

namespace nuxtor {

class TDataCursor;
class TDataQuery;

// The locks are taken in ascending table-ID order, the order in which a
// commit of several tables takes its write locks, so that a reader waiting
// for one table never holds another that such a commit waits for. A cursor
// whose lock is held already (by a caller) is left to its holder.
class TStatementReadLocks {
 public:
  explicit TStatementReadLocks(const TDataQuery& query);
  ~TStatementReadLocks();
  TStatementReadLocks(const TStatementReadLocks&) = delete;
  TStatementReadLocks& operator=(const TStatementReadLocks&) = delete;

 private:
  void Gather(const TDataQuery& query);
  void Release() noexcept;

  std::vector<TDataCursor*> FCursors;
};

}  // namespace nuxtor
