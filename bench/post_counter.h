// The posts made through a set of table components while a counter lives:
// a benchmark shows by it that its bare comparison writes as many rows as
// the work it measures.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/dataset/nuxtor_table.h"

namespace kelvo_bench {

class TPostCounter {
 public:
  explicit TPostCounter(std::vector<nuxtor::TNUXTORTable*> tables) : tables_(std::move(tables)) {
    for (nuxtor::TNUXTORTable* table : tables_) table->AfterPost = [this](nuxtor::TDataSet&) { ++posts; };
  }
  ~TPostCounter() {
    for (nuxtor::TNUXTORTable* table : tables_) table->AfterPost = nullptr;
  }
  TPostCounter(const TPostCounter&) = delete;
  TPostCounter& operator=(const TPostCounter&) = delete;
  int64_t posts = 0;

 private:
  std::vector<nuxtor::TNUXTORTable*> tables_;
};

}  // namespace kelvo_bench
