// TDataTransaction: the application's one transaction scope over the data
// database (qzDataBaseI). Everything that writes several tables of the
// company (a posting, a master save or delete, a void) runs inside one, so
// that it lands whole or not at all.
//
// Invariants:
//  1. Before anything starts, every table the work will write is open
//     through that database; otherwise EDataTransactionError names the
//     first one that is not (for instance while a closed period is shown,
//     when the document tables come from the history folder).
//  2. When the database already is in a transaction (the caller's own), the
//     scope joins it and owns nothing: Commit and Rollback do nothing and
//     the owner of that transaction decides.
//  3. Otherwise the scope starts an unrestricted transaction, commits it
//     with a forced flush on Commit, and rolls it back when it is left
//     uncommitted (an exception passing through).
//
// Nothing modal may run while a scope is open: questions come before it,
// messages after it.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace nuxtor {
class TNUXTORDatabase;
class TNUXTORTable;
}  // namespace nuxtor

class EDataTransactionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "La tabla <name> no está abierta en los datos de la empresa; no puede
// actualizarse." (invariant 1).
std::string TablaFueraDeTransaccionText(const std::string& table_name);

class TDataTransaction {
 public:
  // Checks `tables` (invariant 1), then joins or starts (2, 3).
  TDataTransaction(nuxtor::TNUXTORDatabase& database, const std::vector<nuxtor::TNUXTORTable*>& tables);
  // Rolls back a transaction this scope started and did not commit; a
  // failure there is dropped (nothing can be reported from a destructor, and
  // the rollback has released what it could).
  ~TDataTransaction();
  TDataTransaction(const TDataTransaction&) = delete;
  TDataTransaction& operator=(const TDataTransaction&) = delete;

  // Commits with a forced flush when this scope started the transaction.
  // A failed commit leaves it to Rollback or the destructor.
  void Commit();
  // Rolls back a transaction this scope started and has not ended.
  void Rollback();
  // This scope started the transaction (it did not join one).
  bool Owner() const { return owner_; }

 private:
  nuxtor::TNUXTORDatabase& database_;
  bool owner_ = false;   // started here
  bool active_ = false;  // started here and not yet ended
};
