// Fixture of the received-document tests: a demo company connected through
// the data modules, and package tables made in a folder from the company's
// own structures (optionally without some fields), filled row by row.
#pragma once

#include <filesystem>
#include <cctype>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"
#include "tests/core/installed_company.h"
#include "tests/exchange/reception_areas.h"

// The stock of `product` in `warehouse`, every batch (FT_INVDEPO open).
inline Currency StockDeposito(TKelvoDataModules& modules, const std::string& product, int warehouse) {
  Currency total;
  nuxtor::TNUXTORTable& stock = modules.InventarioFiles.FT_INVDEPO;
  TTableStateGuard guard(stock);
  stock.SetIndexName("FT_KEYLOAD");
  stock.SetRange({nuxtor::Variant(warehouse), nuxtor::Variant(product)},
                 {nuxtor::Variant(warehouse), nuxtor::Variant(product)});
  for (stock.First(); !stock.Eof(); stock.Next()) total += stock.FieldByName("FT_EXISTENCIA")->AsCurrency();
  return total;
}

class ReceivedTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    Connect();
    package = dir.File("paquete") + "/";
    std::filesystem::create_directories(package);
  }
  // The settings of the tests and the areas the loaders read, open.
  void Connect() { OpenReceptionAreas(*modules); }
  void TearDown() override {
    for (auto& table : opened) table->Close();
    opened.clear();
    InstalledCompanyTest::TearDown();
  }

  std::string Data() const { return folder + "/Empre001/Data/"; }

  // An empty package table `name` in `target` with the company table's
  // structure less the fields `drop` (and the indexes that use them).
  void MakeTable(const std::string& name, const std::string& target, const std::set<std::string>& drop = {}) {
    nuxtor::TNUXTORTable local;
    local.SetSessionName("");
    local.SetDatabaseName(Data());
    local.SetTableName(name + ".DAT");
    local.Open();
    local.InitFieldDefs();
    local.IndexDefs().Update();
    for (const auto& entry : std::filesystem::directory_iterator(target)) {
      std::string base = entry.path().stem().string();
      for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      std::string wanted = name;
      for (char& c : wanted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (base == wanted) std::filesystem::remove(entry.path());
    }
    nuxtor::TNUXTORTable copy;
    copy.SetSessionName("");
    copy.SetDatabaseName(target);
    copy.SetTableName(name + ".DAT");
    for (int32_t i = 0; i < local.NUXTORFieldDefs().Count(); ++i) {
      if (drop.count(local.NUXTORFieldDefs().Items(i)->Name()) != 0) continue;
      copy.NUXTORFieldDefs().AddFieldDef()->Assign(*local.NUXTORFieldDefs().Items(i));
    }
    for (int32_t i = 0; i < local.IndexDefs().Count(); ++i) {
      const std::string fields = ";" + local.IndexDefs().Items(i)->Fields() + ";";
      bool uses = false;
      for (const std::string& f : drop) uses = uses || fields.find(";" + f + ";") != std::string::npos;
      if (!uses) copy.IndexDefs().AddIndexDef()->Assign(*local.IndexDefs().Items(i));
    }
    nuxtor::TNUXTORTableSettings settings;
    settings.IndexPageSize = 4096;
    settings.BlobBlockSize = 512;
    copy.CreateTable(settings);
    local.Close();
  }

  // The six document tables in the package folder.
  void MakeDocumentSet(const std::set<std::string>& drop = {}) {
    for (const char* name : {"SOperacionInv", "SDetalleInv", "SDetalleCompra", "SDetalleVenta", "SDetallePartes",
                             "Sseriales"}) {
      MakeTable(name, package, drop);
    }
  }

  // Opens a package table for filling; kept open until TearDown.
  nuxtor::TNUXTORTable& Table(const std::string& name) {
    auto table = std::make_unique<nuxtor::TNUXTORTable>();
    table->SetSessionName("");
    table->SetDatabaseName(package);
    table->SetTableName(name + ".DAT");
    table->Open();
    opened.push_back(std::move(table));
    return *opened.back();
  }

  // Appends a row set by `fill`; returns the row's FTI_AUTOINCREMENT (or 0).
  static int32_t Add(nuxtor::TNUXTORTable& table, const std::function<void(nuxtor::TNUXTORTable&)>& fill) {
    table.Append();
    fill(table);
    table.Post();
    nuxtor::TField* key = table.FindField("FTI_AUTOINCREMENT");
    return key != nullptr ? key->AsInteger() : 0;
  }

  Currency Stock(const std::string& product, int warehouse) { return StockDeposito(*modules, product, warehouse); }


  std::string package;
  std::vector<std::unique_ptr<nuxtor::TNUXTORTable>> opened;
};

// Field setters for the rows of the tests.
inline void S(nuxtor::TNUXTORTable& t, const char* f, const std::string& v) { t.FieldByName(f)->SetAsString(v); }
inline void I(nuxtor::TNUXTORTable& t, const char* f, int32_t v) { t.FieldByName(f)->SetAsInteger(v); }
inline void B(nuxtor::TNUXTORTable& t, const char* f, bool v) { t.FieldByName(f)->SetAsBoolean(v); }
inline void C(nuxtor::TNUXTORTable& t, const char* f, const char* v) { t.FieldByName(f)->SetAsCurrency(Curr(v)); }
