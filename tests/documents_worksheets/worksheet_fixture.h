// Fixture of the worksheet tests: a fresh copy of the demo company with its
// lot and size/colour products (P0006 by lots, P0007 in "Ropa"), connected
// and with the system and inventory areas open, helpers that shape products
// and stock rows, and the count sheet's working table.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/data/data_modules.h"
#include "core/data/stock_totals.h"
#include "core/data/table_state_guard.h"
#include "core/matrix_cells.h"
#include "core/schema/company_installer.h"
#include "core/settings.h"
#include "documents/posting/posting_support.h"
#include "documents/worksheets/worksheet_table.h"
#include "tests/documents_posting/posting_fixture.h"

class WorksheetTest : public PostingTest {
 protected:
  void SetUp() override {
    PostingTest::SetUp();
    SeedDemoLotsAndMatrix(folder);
    TKelvoSettings& s = Settings();
    s.FechaInitPeriodo = "01/01/2026";
    s.FechaFinPeriodo = "31/12/2026";
    s.TMPPATH = "Empre001\\Tmp\\";
    modules->SistemaFiles.SistemaOpenFiles();
    modules->InventarioFiles.InventarioOpenFiles();
  }
  void TearDown() override {
    modules->InventarioFiles.InventarioCloseFiles();
    modules->SistemaFiles.SistemaCloseFiles();
    PostingTest::TearDown();
  }

  TInventarioFiles& inv() { return modules->InventarioFiles; }

  // Edits product `code`: `edit` sets its fields.
  void EditProduct(const std::string& code, const std::function<void(posting::TRowWriter&)>& edit) {
    nuxtor::TNUXTORTable& t = inv().FI_INVENTARIOS;
    TTableStateGuard guard(t);
    t.SetIndexName("");
    ASSERT_TRUE(t.FindKey({nuxtor::Variant(code)})) << code;
    t.Edit();
    posting::TRowWriter w{t};
    edit(w);
    t.Post();
  }
  // A new product `code` in `category` with `handling`.
  void AddProduct(const std::string& code, const std::string& description, const std::string& category,
                  int handling) {
    nuxtor::TNUXTORTable& t = inv().FI_INVENTARIOS;
    t.Append();
    posting::TRowWriter w{t};
    w.S("FI_CODIGO", code);
    w.S("FI_DESCRIPCION", description);
    w.S("FI_CATEGORIA", category);
    w.I("FI_MANEJOINVENTARIO", handling);
    w.B("FI_STATUS", true);
    t.Post();
  }
  // A category whose axes hold `x` and `y`.
  void AddCategory(const std::string& code, const std::vector<std::string>& x, const std::vector<std::string>& y) {
    nuxtor::TNUXTORTable& t = inv().FD_CATEGORIAS;
    t.Append();
    posting::TRowWriter w{t};
    w.S("FD_CODIGO", code);
    w.S("FD_DESCRIPCION", code);
    w.I("FD_TALLAS_EJEX", static_cast<int32_t>(x.size()));
    w.I("FD_TALLAS_EJEY", static_cast<int32_t>(y.size()));
    w.S("FD_DETALLE_EJEX", EncodeAxis(x));
    w.S("FD_DETALLE_EJEY", EncodeAxis(y));
    t.Post();
  }
  void AddLot(const std::string& code, const std::string& lot, int32_t id, const char* cost) {
    nuxtor::TNUXTORTable& t = inv().FL_INVLOTES;
    t.Append();
    posting::TRowWriter w{t};
    w.I("FL_TIPO", 3);
    w.S("FL_CODIGO", code);
    w.S("FL_LOTE", lot);
    w.I("FL_RANDOM", id);
    w.B("FL_VISIBLE", true);
    w.B("FL_STATUS", true);
    w.C("FL_COSTO", Currency::Parse(cost));
    t.Post();
  }
  // Sets (or adds) the stock row of (code, warehouse, lot, lot id).
  void SetStock(const std::string& code, int32_t warehouse, const std::string& lot, int32_t id, const char* stock,
                const char* detail, const std::string& puesto = "", bool visible = true) {
    nuxtor::TNUXTORTable& t = inv().FT_INVDEPO;
    TTableStateGuard guard(t);
    t.SetIndexName("");
    if (t.FindKey({nuxtor::Variant(int32_t{4}), nuxtor::Variant(code), nuxtor::Variant(warehouse),
                   nuxtor::Variant(lot), nuxtor::Variant(id)})) {
      t.Edit();
    } else {
      t.Append();
    }
    posting::TRowWriter w{t};
    w.I("FT_TIPO", 4);
    w.S("FT_CODIGOPRODUCTO", code);
    w.I("FT_CODIGODEPOSITO", warehouse);
    w.S("FT_LOTE", lot);
    w.I("FT_LOTEAUTOINCREMENT", id);
    w.B("FT_VISIBLE", visible);
    w.S("FT_PUESTO", puesto);
    w.C("FT_EXISTENCIA", Currency::Parse(stock));
    w.C("FT_EXISTENCIADETALLADA", Currency::Parse(detail));
    t.Post();
    // A company's product total is the sum of its rows, as a posting leaves it.
    StoreStockTotals(t, modules->SistemaFiles.FX_FIXED, code);
  }
  void DeleteStock(const std::string& code, int32_t warehouse) {
    nuxtor::TNUXTORTable& t = inv().FT_INVDEPO;
    TTableStateGuard guard(t);
    t.SetIndexName("");
    if (t.FindKey({nuxtor::Variant(int32_t{4}), nuxtor::Variant(code), nuxtor::Variant(warehouse),
                   nuxtor::Variant(""), nuxtor::Variant(int32_t{0})})) {
      t.Delete();
    }
  }

  // The files of the stock table on disk, by name.
  std::map<std::string, std::string> StockFiles() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/Empre001/Data")) {
      std::string name = entry.path().filename().string();
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (!lower.starts_with("sinvdep.")) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      files[name] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
  }

  // The sheet's rows in its current order: code|lot|description|stock|
  // detail|location|detail flag|count|changed.
  static std::vector<std::string> SheetRows(nuxtor::TNUXTORTable& sheet) {
    std::vector<std::string> rows;
    for (sheet.First(); !sheet.Eof(); sheet.Next()) {
      auto text = [&](const char* field) { return sheet.FieldByName(field)->AsString(); };
      auto amount = [&](const char* field) { return sheet.FieldByName(field)->AsCurrency().ToPlainString(); };
      auto flag = [&](const char* field) { return std::string(sheet.FieldByName(field)->AsBoolean() ? "1" : "0"); };
      rows.push_back(text("FA_CODIGO") + "|" + text("FA_LOTE") + "|" + text("FA_DESCRIPCION") + "|" +
                     amount("FA_EXISTENCIATEORICA") + "|" + amount("FA_EXISTENCIADETALLADA") + "|" + text("FA_PUESTO") +
                     "|" + flag("FA_MANAGEDETALLADO") + "|" + amount("FA_EXISTENCIAFISICA") + "|" +
                     flag("FA_HASUPDATE"));
    }
    return rows;
  }
};
