// Base fixture of the exchange tests: the program-wide objects at their
// defaults, a company folder in a fresh directory, and small engine tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/core/core_fixture.h"
#include "tests/support/temp_dir.h"

namespace nuxtor {
class TNUXTORTable;
}

class ExchangeTest : public CoreTest {
 protected:
  void SetUp() override;

  // The company's data folder (a file-system path ending with "/").
  std::string DataFolder() const;
  // A table `name` in `folder` with a key FK_CODIGO, a text FK_NOMBRE and a
  // memo FK_MEMO, holding one row per name of `rows`.
  static void MakeTable(const std::string& folder, const std::string& name, const std::vector<std::string>& rows,
                        const std::string& memo = {});
  // Opens the table `name` of `folder`.
  static void Open(nuxtor::TNUXTORTable& table, const std::string& folder, const std::string& name);
  static std::vector<uint8_t> Bytes(const std::string& path);
  static void Store(const std::string& path, const std::vector<uint8_t>& bytes);

  kelvo_test::TempDir dir;
};
