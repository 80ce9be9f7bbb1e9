// What every reprint run does on every way out: the meter hidden, the
// table's range gone and, when the run changed it, its index given back.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "engine/dataset/nuxtor_table.h"

class TReprintRunEnd {
 public:
  TReprintRunEnd(nuxtor::TNUXTORTable& table, std::function<void(int)> meter,
                 std::optional<std::string> index = std::nullopt)
      : table_(table), meter_(std::move(meter)), index_(std::move(index)) {}
  TReprintRunEnd(const TReprintRunEnd&) = delete;
  TReprintRunEnd& operator=(const TReprintRunEnd&) = delete;
  ~TReprintRunEnd() {
    meter_(-1);
    try {
      table_.CancelRange();
      if (index_) table_.SetIndexName(*index_);
    } catch (const std::exception&) {
      // A run's own error is the one the user sees.
    }
  }

 private:
  nuxtor::TNUXTORTable& table_;
  std::function<void(int)> meter_;
  std::optional<std::string> index_;
};
