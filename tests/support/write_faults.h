// A failure at every write of a save: the posts and deletes of some tables
// are counted, the k-th one raises "fallo simulado", and the test expects
// the tables as they were before each failed save (a snapshot it takes).
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/dataset/nuxtor_table.h"

namespace kelvo_test {

class TWriteFaults {
 public:
  static constexpr const char* kFailure = "fallo simulado";

  // Hooks the posts (and, with `deletes`, the deletes) of `tables` (null
  // entries skipped) until destroyed.
  explicit TWriteFaults(std::vector<nuxtor::TNUXTORTable*> tables, bool deletes = true)
      : tables_(std::move(tables)), deletes_(deletes) {
    for (nuxtor::TNUXTORTable* table : tables_) {
      if (table == nullptr) continue;
      table->BeforePost = [this](nuxtor::TDataSet&) { Write(); };
      if (deletes_) table->BeforeDelete = [this](nuxtor::TDataSet&) { Write(); };
    }
  }
  ~TWriteFaults() {
    for (nuxtor::TNUXTORTable* table : tables_) {
      if (table == nullptr) continue;
      table->BeforePost = nullptr;
      if (deletes_) table->BeforeDelete = nullptr;
    }
  }
  TWriteFaults(const TWriteFaults&) = delete;
  TWriteFaults& operator=(const TWriteFaults&) = delete;

  // Counts from 0 again; the k-th write from now on fails (0: none does).
  void FailAt(int k) {
    writes_ = 0;
    fail_at_ = k;
  }
  // The writes since the last FailAt.
  int Writes() const { return writes_; }

  // Runs `act` with no failure and gives the writes it made.
  template <class Act>
  int Count(Act&& act) {
    FailAt(0);
    act();
    return writes_;
  }

  // For k = 1 … writes: `arrange` (the starting point again), a `snapshot`,
  // `act` with the k-th write failing, the same snapshot expected, then
  // `check` (what the window kept, the error shown).
  template <class Arrange, class Act, class Snapshot, class Check>
  void EachWriteFails(int writes, Arrange&& arrange, Act&& act, Snapshot&& snapshot, Check&& check) {
    for (int k = 1; k <= writes; ++k) {
      SCOPED_TRACE("write " + std::to_string(k));
      arrange();
      const auto before = snapshot();
      FailAt(k);
      act();
      EXPECT_EQ(snapshot(), before);
      check();
    }
    FailAt(0);
  }

 private:
  void Write() {
    if (++writes_ == fail_at_) throw std::runtime_error(kFailure);
  }

  std::vector<nuxtor::TNUXTORTable*> tables_;
  bool deletes_;
  int writes_ = 0;
  int fail_at_ = 0;
};

}  // namespace kelvo_test
