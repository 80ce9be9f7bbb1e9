// Tables the browser tests browse: a customer table of any size (codes two
// letters and four digits, so a range on "GA" has a known size), a currency
// table and a zone table for lookups.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/money.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "core/browser/browser_search.h"
#include "tests/support/temp_dir.h"

namespace inquiry_test {

inline std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The code of customer i: two letters then four digits (AA0000, AB0000 ...).
inline std::string CustomerCode(int i) {
  std::string code;
  code += static_cast<char>('A' + (i % 676) / 26);
  code += static_cast<char>('A' + i % 26);
  return code + Format("%4.4d", {i / 676});
}

inline const char* const kNames[] = {"Ana Pérez", "Luis Gómez", "María Díaz", "Pedro Ruiz", "Rosa Mora",
                                     "Juan Ana Luis", "Carmen Soto", "José Vera"};

// Sclientes: FC_CODIGO (primary), FC_DESCRIPCION (index FC_KEYDESCRIPCION),
// FC_CIUDAD, FC_ZONA (lookup into Szonas), FC_MONEDA (lookup into Smoneda),
// FC_SALDO (currency), FC_LIMITE (float), FC_DIAS (integer), FC_ACTIVO
// (Boolean), FC_FECHA (date-time, left empty).
inline std::unique_ptr<nuxtor::TNUXTORTable> MakeCustomers(const std::string& folder, int count) {
  auto table = std::make_unique<nuxtor::TNUXTORTable>();
  table->SetDatabaseName(folder + "/");
  table->SetTableName("Sclientes");
  auto& defs = table->NUXTORFieldDefs();
  defs.Add("FC_CODIGO", nuxtor::ftString, 10);
  defs.Add("FC_DESCRIPCION", nuxtor::ftString, 40);
  defs.Add("FC_CIUDAD", nuxtor::ftString, 20);
  defs.Add("FC_ZONA", nuxtor::ftString, 4);
  defs.Add("FC_MONEDA", nuxtor::ftString, 4);
  defs.Add("FC_SALDO", nuxtor::ftCurrency, 0);
  defs.Add("FC_LIMITE", nuxtor::ftFloat, 0);
  defs.Add("FC_DIAS", nuxtor::ftInteger, 0);
  defs.Add("FC_ACTIVO", nuxtor::ftBoolean, 0);
  defs.Add("FC_FECHA", nuxtor::ftDateTime, 0);
  table->IndexDefs().Add("", "FC_CODIGO", {nuxtor::ixPrimary, nuxtor::ixUnique});
  table->IndexDefs().Add("FC_KEYDESCRIPCION", "FC_DESCRIPCION", {nuxtor::ixCaseInsensitive});
  table->IndexDefs().Add("FC_KEYDIAS", "FC_DIAS", {});
  table->CreateTable();
  table->Open();
  const char* cities[] = {"Caracas", "Valencia", "Maracay", "Mérida"};
  // One transaction: the rows reach the disk once, not at every Post.
  table->PSStartTransaction();
  for (int i = 0; i < count; ++i) {
    table->Append();
    table->FieldByName("FC_CODIGO")->SetAsString(CustomerCode(i));
    table->FieldByName("FC_DESCRIPCION")->SetAsString(kNames[i % 8]);
    table->FieldByName("FC_CIUDAD")->SetAsString(cities[i % 4]);
    table->FieldByName("FC_ZONA")->SetAsString(i % 3 == 0 ? "Z1" : "Z2");
    table->FieldByName("FC_MONEDA")->SetAsString("BS");
    table->FieldByName("FC_SALDO")->SetAsCurrency(Currency::FromScaled(static_cast<int64_t>(i) * 1234500));
    table->FieldByName("FC_LIMITE")->SetAsFloat(1000.5 + i);
    table->FieldByName("FC_DIAS")->SetAsInteger(i % 90);
    table->FieldByName("FC_ACTIVO")->SetAsBoolean(i % 2 == 0);
    table->Post();
  }
  table->PSEndTransaction(true);
  return table;
}

// A two-column lookup table `name` (code field, name field) with its rows.
inline std::unique_ptr<nuxtor::TNUXTORTable> MakeLookup(const std::string& folder, const std::string& name,
                                                        const std::string& code_field, const std::string& name_field,
                                                        const std::vector<std::pair<std::string, std::string>>& rows) {
  auto table = std::make_unique<nuxtor::TNUXTORTable>();
  table->SetDatabaseName(folder + "/");
  table->SetTableName(name);
  table->NUXTORFieldDefs().Add(code_field, nuxtor::ftString, 10);
  table->NUXTORFieldDefs().Add(name_field, nuxtor::ftString, 40);
  table->IndexDefs().Add("", code_field, {nuxtor::ixPrimary, nuxtor::ixUnique});
  table->IndexDefs().Add("BYNAME", name_field, {});
  table->CreateTable();
  table->Open();
  for (const auto& [code, text] : rows) {
    table->Append();
    table->FieldByName(code_field)->SetAsString(code);
    table->FieldByName(name_field)->SetAsString(text);
    table->Post();
  }
  return table;
}

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    ResetSettings();
    ResetFormatSettings();
    ResetPathMapper();
    SetMessageDlgHandler(nullptr);
    ActiveIndex = 0;
    FirstIndex = 0;
  }
  kelvo_test::TempDir dir;
};

}  // namespace inquiry_test
