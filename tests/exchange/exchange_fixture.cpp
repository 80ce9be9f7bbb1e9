/*
 * Gives each test a company folder inside its own temporary directory, and helpers that fill it
 * with small tables or raw files. SetUp() points the program's settings at that directory, and
 * DataFolder() builds its path from the same directory, so program code and test code meet in one
 * place. The table helpers take the folder as an argument and use the default session. Before any
 * test runs, a static initializer lowers the sealing cost for the whole process.
 */
#include "tests/exchange/exchange_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/crypto/sealing.h"
#include "engine/dataset/nuxtor_table.h"

namespace {
// Initialization packages sealed at the lowest cost keep the suite fast;
// the child processes of the kill tests run this too.
const bool kLowSealCost = (sealing::SetSealCostForTests({1, 8192}), true);
}  // namespace

// The base set-up runs before the path is assigned, so no default it puts into the settings can
// replace the temporary directory.
void ExchangeTest::SetUp() {
  CoreTest::SetUp();
  Settings().DATABASEPATH = dir.path() + "/";
  std::filesystem::create_directories(DataFolder());
}

std::string ExchangeTest::DataFolder() const { return dir.path() + "/Empre001/Data/"; }

void ExchangeTest::MakeTable(const std::string& folder, const std::string& name,
                             const std::vector<std::string>& rows, const std::string& memo) {
  nuxtor::TNUXTORTable table;
  table.SetSessionName("");
  table.SetDatabaseName(folder);
  table.SetTableName(name);
  table.NUXTORFieldDefs().Add("FK_CODIGO", nuxtor::ftString, 20);
  table.NUXTORFieldDefs().Add("FK_NOMBRE", nuxtor::ftString, 60);
  table.NUXTORFieldDefs().Add("FK_MEMO", nuxtor::ftMemo, 0);
  // The unnamed index is the primary key and is unique, so the names in `rows` must differ. Fields
  // and index have to be defined before CreateTable().
  table.IndexDefs().Add("", "FK_CODIGO", {nuxtor::ixPrimary, nuxtor::ixUnique});
  table.CreateTable();
  table.Open();
  for (const std::string& row : rows) {
    table.Append();
    table.FieldByName("FK_CODIGO")->SetAsString(row);
    table.FieldByName("FK_NOMBRE")->SetAsString("Nombre " + row);
    // Without a memo text the field is never assigned, rather than being set to an empty string.
    if (!memo.empty()) table.FieldByName("FK_MEMO")->SetAsString(memo);
    table.Post();
  }
  table.Close();
}

void ExchangeTest::Open(nuxtor::TNUXTORTable& table, const std::string& folder, const std::string& name) {
  table.SetSessionName("");
  table.SetDatabaseName(folder);
  table.SetTableName(name);
  table.Open();
}

// A file that cannot be opened gives an empty vector, just like an empty file, so a test that
// cares must check existence separately.
std::vector<uint8_t> ExchangeTest::Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces any earlier content. The folder must already exist, since opening the stream does not
// create it.
void ExchangeTest::Store(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
