// A one-row table of a master's columns in a temporary folder: the BLOB
// "_TOLERANCIA" and tables, the bit set and the commissions of a seller
// ("FV_") and a department ("FD_", also its margins and discounts).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/pascal_format.h"
#include "core/settings.h"
#include "engine/dataset/field_type.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_blob_stream.h"
#include "engine/dataset/nuxtor_table.h"
#include "masters/price_level_values.h"
#include "tests/support/temp_dir.h"

// Every test gets its own folder, table and single row, so bits or BLOBs written by one are not
// seen by another. The current row stays on that record.
class MasterRowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings and number formats are global; resetting them keeps an earlier test from changing
    // how amounts are written.
    ResetSettings();
    ResetFormatSettings();
    table = std::make_unique<nuxtor::TNUXTORTable>();
    table->SetSessionName("");
    table->SetDatabaseName(dir.path() + "/");
    table->SetTableName("Smaster");
    auto& defs = table->NUXTORFieldDefs();
    defs.Add("Codigo", nuxtor::ftString, 10, true);
    for (const char* prefix : {"FV", "FD"}) {
      const std::string p = prefix;
      defs.Add(p + "_INDEXPORCENT", nuxtor::ftInteger, 0, false);
      defs.Add(p + "_TOLERANCIA", nuxtor::ftBlob, 0, false);
      // The suffix brings its own underscore: "FV" and "_COMISIONVTA1" give FV_COMISIONVTA1.
      for (const char* suffix : kComisionSuffixes) defs.Add(p + suffix, nuxtor::ftCurrency, 0, false);
    }
    for (int level = 1; level <= 6; ++level) {
      defs.Add("FD_PORCENTAJEUTILIDAD" + std::to_string(level), nuxtor::ftCurrency, 0, false);
      defs.Add("FD_PORCENTAJEDESCUENTO" + std::to_string(level), nuxtor::ftCurrency, 0, false);
    }
    defs.Add("FV_TABLACOMVOLUMEN", nuxtor::ftBlob, 0, false);
    table->CreateTable();
    table->Open();
    table->Append();
    // The other columns are left unset, so BLOBs start empty and amounts read as zero.
    table->FieldByName("Codigo")->SetAsString("V01");
    table->Post();
  }
  void TearDown() override {
    table->Close();
    ResetSettings();
  }

  // Returns the stored bytes of the current row; an unset BLOB gives an empty vector.
  std::vector<uint8_t> Blob(const std::string& field) {
    nuxtor::TNUXTORBlobStream stream(table->FieldByName(field), nuxtor::bmRead);
    return stream.ReadAll();
  }
  // Does its own Edit and Post, so call it outside a test's own edit.
  void SetBlob(const std::string& field, const std::vector<uint8_t>& bytes) {
    table->Edit();
    {
      // The inner block destroys the stream before Post, so the write is finished when the row is
      // stored.
      nuxtor::TNUXTORBlobStream stream(table->FieldByName(field), nuxtor::bmWrite);
      stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    table->Post();
  }

  // Declared before the table and therefore destroyed after it: the folder outlives the table that
  // has files in it.
  kelvo_test::TempDir dir;
  std::unique_ptr<nuxtor::TNUXTORTable> table;
};
