// A count sheet posted as an adjustment document on the demo company: the
// header, lines, stock rows and product totals worked out by hand, the
// detail units, the product-wide row, serial mode, training, and all or
// nothing under a failure at every write and a kill at every commit step.
#include "documents/worksheets/adjustment_posting.h"

#include <gtest/gtest.h>

#include "core/cost_record.h"
#include "tests/documents_worksheets/worksheet_fixture.h"
#include "tests/support/write_faults.h"

namespace {

// One row of the working table.
struct SheetRow {
  std::string Code;
  // 0 stands for a product not kept per warehouse; AddRow then clears FA_DEPOSITOS.
  int32_t Warehouse = 1;
  // Amounts are given as text and parsed to Currency, so that no binary fraction slips into the
  // expected figures.
  const char* Stock = "0";
  const char* Count = "0";
  const char* Detail = "0";
  const char* DetailCount = "0";
  std::string Lot = "";
  int32_t LotId = 0;
  bool Managed = false;
  // A row with false stays on the sheet but is not posted, whatever its count.
  bool Changed = true;
  std::string Puesto = "";
  // Above 0 it ties the row to the counted serials whose RandomTrans has the same number.
  int32_t SerialLine = 0;
};

void AddRow(nuxtor::TNUXTORTable& sheet, const SheetRow& r) {
  sheet.Append();
  posting::TRowWriter w{sheet};
  w.S("FA_CODIGO", r.Code);
  w.S("FA_LOTE", r.Lot);
  w.I("FA_LOTERANDOM", r.LotId);
  w.I("FA_DEPOSITOSOURCE", r.Warehouse);
  w.B("FA_DEPOSITOS", r.Warehouse > 0);
  w.C("FA_EXISTENCIATEORICA", Currency::Parse(r.Stock));
  w.C("FA_EXISTENCIAFISICA", Currency::Parse(r.Count));
  w.C("FA_EXISTENCIADETALLADA", Currency::Parse(r.Detail));
  w.C("FA_EXISTENCIAFISICADETALLADA", Currency::Parse(r.DetailCount));
  w.B("FA_MANAGEDETALLADO", r.Managed);
  w.B("FA_HASUPDATE", r.Changed);
  w.S("FA_PUESTO", r.Puesto);
  // The serial line travels in the two stock limit columns: 7 is written as minimum 7 and maximum
  // 1, and a row without serials as 0 and 0.
  w.C("FA_EXISTENCIAMINIMA", Currency::FromInteger(r.SerialLine));
  w.C("FA_EXISTENCIAMAXIMA", Currency::FromInteger(r.SerialLine > 0 ? 1 : 0));
  sheet.Post();
}

class AdjustmentPostingTest : public WorksheetTest {
 protected:
  void SetUp() override {
    WorksheetTest::SetUp();
    Settings().LenDocument = 8;
    // With eight digits the next document must be "00000041" and the counter must then stand at
    // 42; the tests rely on both.
    SetCounter("NO_AJUSTESINV", 41);
    modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
    sheet_ = std::make_unique<TWorksheetTable>(modules->SistemaFiles);
    ASSERT_EQ(sheet_->Open('A'), TWorksheetTable::TOpen::Ok);
  }
  void TearDown() override {
    // The sheet can be missing here, when SetUp failed before making it (TearDown runs even then)
    // or when the kill test has already released it.
    if (sheet_) sheet_->Close(false);
    // Released before the base class tears down, because the sheet was built on the modules'
    // SistemaFiles.
    sheet_.reset();
    modules->DataModuleTrans.TransaccionesDeInventarioCloseFiles();
    WorksheetTest::TearDown();
  }

  nuxtor::TNUXTORTable& Sheet() { return sheet_->Table(); }

  // The product's average cost in its stored cost record.
  void SetAverageCost(const std::string& code, const char* cost) {
    nuxtor::TNUXTORTable& fixed = modules->SistemaFiles.FX_FIXED;
    // The guard is taken first, ahead of the index change and the search that move the shared
    // table.
    TTableStateGuard guard(fixed);
    fixed.SetIndexName("");
    // A failed ASSERT leaves only this helper; the test itself runs on with the old cost.
    ASSERT_TRUE(fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)}));
    nuxtor::TField& field = *fixed.FieldByName("FX_COSTOS");
    // The stored record is read whole, an empty field counting as no bytes, and written back with
    // just the average cost replaced, so the other costs survive.
    RegCostos costs = CostosFromImage(field.IsNull() ? std::vector<uint8_t>() : field.AsBytes());
    ReadFixedCostos(costs);
    costs.CostoPromedioBs = Currency::Parse(cost);
    const auto image = FixedCostosImage(costs);
    fixed.Edit();
    field.SetAsBytes({image.begin(), image.end()});
    fixed.Post();
  }
  void SetFixed(const std::string& code, const char* field, const char* value) {
    nuxtor::TNUXTORTable& fixed = modules->SistemaFiles.FX_FIXED;
    TTableStateGuard guard(fixed);
    fixed.SetIndexName("");
    ASSERT_TRUE(fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)}));
    fixed.Edit();
    fixed.FieldByName(field)->SetAsCurrency(Currency::Parse(value));
    fixed.Post();
  }
  Currency Fixed(const std::string& code, const char* field) {
    nuxtor::TNUXTORTable& fixed = modules->SistemaFiles.FX_FIXED;
    TTableStateGuard guard(fixed);
    fixed.SetIndexName("");
    // Read again from the table, so that the value is the one the posting left and not an earlier
    // copy.
    fixed.Refresh();
    // An EXPECT because gtest's ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)}));
    return fixed.FieldByName(field)->AsCurrency();
  }
  // The stock row's field as plain text; "-" when the row is missing.
  std::string Stock(const std::string& code, int32_t warehouse, const char* field = "FT_EXISTENCIA",
                    const std::string& lot = "", int32_t id = 0) {
    nuxtor::TNUXTORTable& t = inv().FT_INVDEPO;
    TTableStateGuard guard(t);
    t.SetIndexName("");
    t.Refresh();
    // The lot and its id are part of the key, so two lots in one warehouse are two stock rows; the
    // defaults look up the row kept without a lot.
    if (!t.FindKey({nuxtor::Variant(int32_t{4}), nuxtor::Variant(code), nuxtor::Variant(warehouse),
                    nuxtor::Variant(lot), nuxtor::Variant(id)})) {
      return "-";
    }
    return t.FieldByName(field)->AsCurrency().ToPlainString();
  }

  std::unique_ptr<TAdjustmentPosting> Posting(bool detailed = false) {
    // The posting works on the open sheet itself. Each call gives a new one, which matters because
    // a posting that has run once writes nothing on a second Run.
    auto posting = std::make_unique<TAdjustmentPosting>(*modules, Sheet());
    posting->UpdateDetallado = detailed;
    posting->Dep_Source = 1;
    posting->EncabezadoOperacion.NameDocumento = "NO_AJUSTESINV";
    posting->EncabezadoOperacion.StatusOp = 1;
    posting->EncabezadoOperacion.Dep_Source = 1;
    posting->EncabezadoOperacion.MonedaOp = 1;
    posting->EncabezadoOperacion.Total_FactorCambio = Currency::FromInteger(1);
    return posting;
  }

  // The posted lines of the last document: field values by name.
  std::vector<std::map<std::string, std::string>> Lines(const std::vector<const char*>& fields) {
    nuxtor::TNUXTORTable& t = modules->DataModuleTrans.FTI_ITEMINV;
    t.Refresh();
    std::vector<std::map<std::string, std::string>> lines;
    for (t.First(); !t.Eof(); t.Next()) {
      // The table also holds other operations, so only type 4 is taken. Lines of earlier
      // adjustments are included, and a test that posts more than once must take the last.
      if (t.FieldByName("FDI_TIPOOPERACION")->AsInteger() != 4) continue;
      std::map<std::string, std::string> line;
      for (const char* field : fields) line[field] = t.FieldByName(field)->AsString();
      lines.push_back(line);
    }
    return lines;
  }
  std::map<std::string, std::string> Header(const std::vector<const char*>& fields) {
    nuxtor::TNUXTORTable& t = modules->DataModuleTrans.FTI_OPERACIONINV;
    t.Refresh();
    std::map<std::string, std::string> header;
    for (t.First(); !t.Eof(); t.Next()) {
      if (t.FieldByName("FTI_TIPO")->AsInteger() != 4) continue;
      // Each later adjustment overwrites the values, so the last one in table order remains. With
      // no adjustment the map is empty and at() throws.
      for (const char* field : fields) header[field] = t.FieldByName(field)->AsString();
    }
    return header;
  }

  std::unique_ptr<TWorksheetTable> sheet_;
};

// The difference is 8 - 10 = -2, and at 2.50 the document costs -5. The second product is
// unchanged, so the document has one item.
TEST_F(AdjustmentPostingTest, ACountOfEightAgainstTenAtTwoFifty) {
  SetStock("P0001", 1, "", 0, "10", "0", "A-1");
  SetAverageCost("P0001", "2.50");
  const Currency before = Fixed("P0001", "FX_EXISTENCIA");
  // Posted at 10:20:30.045: the header keeps its hour, which the reprint prints.
  TDateTime posted = EncodeDate(2026, 3, 15);
  TDateTime hour = 0;
  ASSERT_TRUE(TryEncodeTime(10, 20, 30, 45, hour));
  posted += hour;
  // The moment is captured by value, so the clock stands still for the whole posting.
  Environment().Now = [posted] { return posted; };
  AddRow(Sheet(), {.Code = "P0001", .Stock = "10", .Count = "8", .Puesto = "A-1"});
  AddRow(Sheet(), {.Code = "P0002", .Stock = "80", .Count = "80", .Changed = false});
  auto posting = Posting();
  ASSERT_TRUE(posting->Run());

  const auto header = Header({"FTI_TIPO", "FTI_DOCUMENTO", "FTI_TOTALCOSTO", "FTI_TOTALITEMS", "FTI_AUTOINCREMENT"});
  EXPECT_EQ(header.at("FTI_TIPO"), "4");
  EXPECT_EQ(header.at("FTI_DOCUMENTO"), "00000041");
  EXPECT_EQ(Currency::Parse(header.at("FTI_TOTALCOSTO")), Currency::Parse("-5"));
  EXPECT_EQ(header.at("FTI_TOTALITEMS"), "1");
  {
    nuxtor::TNUXTORTable& t = modules->DataModuleTrans.FTI_OPERACIONINV;
    t.Refresh();
    // The loop stops on the first adjustment header; the end of the table is tested first, so no
    // field is read past it.
    for (t.First(); !t.Eof() && t.FieldByName("FTI_TIPO")->AsInteger() != 4;) t.Next();
    ASSERT_FALSE(t.Eof());
    int32_t h = 0, n = 0, sec = 0, ms = 0;
    DecodeTime(t.FieldByName("FTI_HORA")->AsDateTime(), h, n, sec, ms);
    // Compared down to the millisecond, because a header that kept only whole seconds would lose
    // the 45.
    EXPECT_EQ(std::vector<int32_t>({h, n, sec, ms}), std::vector<int32_t>({10, 20, 30, 45}));
  }
  // The document takes the number the counter held, 41, and leaves the next one behind.
  EXPECT_EQ(Counter("NO_AJUSTESINV"), 42);
  EXPECT_EQ(posting->EncabezadoOperacion.NumeroDocumento.str(), "00000041");
  EXPECT_EQ(std::to_string(posting->EncabezadoOperacion.AutoCode), header.at("FTI_AUTOINCREMENT"));

  const auto lines = Lines({"FDI_LINEA", "FDI_CANTIDAD", "FDI_COSTO", "FDI_COSTOACTUALNACIONAL",
                            "FDI_PORCENTDESCUENTO1", "FDI_CTOCOSTOSTR", "FDI_DOCUMENTO"});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].at("FDI_LINEA"), "0");
  EXPECT_EQ(std::stod(lines[0].at("FDI_CANTIDAD")), -2.0);
  EXPECT_EQ(Currency::Parse(lines[0].at("FDI_COSTO")), Currency::Parse("-5.0000"));
  // Adjustment lines reuse columns with other names: this one holds the stock before the count,
  // 10, and FDI_PORCENTDESCUENTO1 the counted 8.
  EXPECT_EQ(Currency::Parse(lines[0].at("FDI_COSTOACTUALNACIONAL")), Currency::FromInteger(10));
  EXPECT_EQ(Currency::Parse(lines[0].at("FDI_PORCENTDESCUENTO1")), Currency::FromInteger(8));
  EXPECT_EQ(lines[0].at("FDI_CTOCOSTOSTR"), "A-1");
  EXPECT_EQ(lines[0].at("FDI_DOCUMENTO"), "00000041");

  EXPECT_EQ(Stock("P0001", 1), "8");
  // The product total must fall by the same 2 as the stock row. It is compared as a difference, so
  // the demo company's own total does not matter.
  EXPECT_EQ(before - Fixed("P0001", "FX_EXISTENCIA"), Currency::FromInteger(2));
  // Posted once: a second run writes nothing more.
  EXPECT_TRUE(posting->Run());
  EXPECT_EQ(Counter("NO_AJUSTESINV"), 42);
}

TEST_F(AdjustmentPostingTest, DetailUnitsMoveOntoTheCountedRow) {
  // 3 units and 5 detail units counted against 3 and 2 (1 + 1 over the
  // warehouse's two lot rows), capacity 12, lot cost 24: the line costs
  // (3 - 3) × 24 + (5 - 2) × 24 / 12 = 6.
  struct Case {
    const char* Name;
    bool OtherWarehouse;  // 4 more detail units kept in warehouse 2
    // The product's total of detail units before and after; both cases gain 5 - 2 = 3, so 2
    // becomes 5 and 6 becomes 9.
    const char* Before;
    const char* After;
  } cases[] = {{"one warehouse", false, "2", "5"}, {"another warehouse keeps its own", true, "6", "9"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The row of the previous case would otherwise be posted again with this one.
    sheet_->Empty();
    EditProduct("P0006", [](posting::TRowWriter& w) { w.C("FI_CAPACIDAD", Currency::FromInteger(12)); });
    {
      nuxtor::TNUXTORTable& lots = inv().FL_INVLOTES;
      TTableStateGuard guard(lots);
      lots.SetIndexName("");
      ASSERT_TRUE(lots.FindKey({nuxtor::Variant("P0006"), nuxtor::Variant("A100"), nuxtor::Variant(int32_t{1001})}));
      lots.Edit();
      // The cost is set on the lot, since the line of a product with lots is priced from it.
      lots.FieldByName("FL_COSTO")->SetAsCurrency(Currency::FromInteger(24));
      lots.Post();
    }
    SetStock("P0006", 1, "A100", 1001, "3", "1");
    SetStock("P0006", 1, "B200", 2002, "5", "1");
    SetStock("P0006", 2, "A100", 1001, "0", c.OtherWarehouse ? "4" : "0");
    // The total has to agree with the stock rows just set: 1 + 1 = 2, or 6 with the 4 of warehouse
    // 2.
    SetFixed("P0006", "FX_EXISTENCIADETALLADA", c.Before);
    AddRow(Sheet(), {.Code = "P0006", .Stock = "3", .Count = "3", .Detail = "2", .DetailCount = "5", .Lot = "A100",
                     .LotId = 1001, .Managed = true});
    auto posting = Posting(true);
    ASSERT_TRUE(posting->Run());
    const auto lines = Lines({"FDI_COSTO", "FDI_CANTIDADPENDIENTE", "FDI_DOCUMENTO"});
    ASSERT_FALSE(lines.empty());
    // The last line is taken because the line of the first case is still in the table during the
    // second.
    EXPECT_EQ(Currency::Parse(lines.back().at("FDI_COSTO")), Currency::Parse("6.0000"));
    EXPECT_EQ(std::stod(lines.back().at("FDI_CANTIDADPENDIENTE")), 3.0);
    // The counted row takes all 5 detail units and the warehouse's other lot row drops to 0, so
    // the warehouse adds up to the count. Warehouse 2 was not counted and keeps its own.
    EXPECT_EQ(Stock("P0006", 1, "FT_EXISTENCIADETALLADA", "A100", 1001), "5");
    EXPECT_EQ(Stock("P0006", 1, "FT_EXISTENCIADETALLADA", "B200", 2002), "0");
    EXPECT_EQ(Stock("P0006", 2, "FT_EXISTENCIADETALLADA", "A100", 1001), c.OtherWarehouse ? "4" : "0");
    EXPECT_EQ(Fixed("P0006", "FX_EXISTENCIADETALLADA"), Currency::Parse(c.After));
  }
}

TEST_F(AdjustmentPostingTest, MissingProductAndTheProductWideRow) {
  const Currency p0003 = Fixed("P0003", "FX_EXISTENCIA");
  // This code has no product record: the line is still posted, at cost zero, and a stock row is
  // created for it.
  AddRow(Sheet(), {.Code = "ZZZ9", .Stock = "0", .Count = "3"});
  // Not kept per warehouse: the product-wide row, created, with an entry in
  // the audit table.
  AddRow(Sheet(), {.Code = "P0003", .Warehouse = 0, .Stock = "0", .Count = "4"});
  auto posting = Posting();
  ASSERT_TRUE(posting->Run());
  const auto lines = Lines({"FDI_CODIGO", "FDI_COSTO", "FDI_CANTIDAD"});
  ASSERT_EQ(lines.size(), 2u);
  // ZZZ9 is second although it was added first, so the lines do not follow the order in which the
  // rows were added.
  EXPECT_EQ(lines[1].at("FDI_CODIGO"), "ZZZ9");
  EXPECT_EQ(Currency::Parse(lines[1].at("FDI_COSTO")), Currency());
  EXPECT_EQ(Stock("ZZZ9", 1), "3");
  // Warehouse 0 on the sheet becomes -1 in the stock row's key.
  EXPECT_EQ(Stock("P0003", -1), "4");
  EXPECT_EQ(Fixed("P0003", "FX_EXISTENCIA") - p0003, Currency::FromInteger(4));
  nuxtor::TNUXTORTable audit;
  modules->SistemaFiles.Openfiles(audit, "qzAuditDepositos" + Settings().EXTDATOS,
                                  Settings().DATABASEPATH + Settings().DATAPATH, nullptr, true);
  std::vector<std::string> entries;
  for (audit.First(); !audit.Eof(); audit.Next()) {
    entries.push_back(audit.FieldByName("FAU_MODULO")->AsString() + " " +
                      audit.FieldByName("FAU_VALORDEPOSITO")->AsString());
  }
  // Exactly one entry: creating the product-wide row is recorded, while ZZZ9's new warehouse row
  // is not.
  EXPECT_EQ(entries, std::vector<std::string>{"KelvoUnitUpdateAjustesForm.IncrementaDeposito -1"});
}

// Three cases in one posting: AB1 is visible and counted and stays untouched, AB2 is hidden but
// counted and comes back, AB3 is visible but not counted and is hidden.
TEST_F(AdjustmentPostingTest, SerialModeBringsTheSerialsInLine) {
  nuxtor::TNUXTORTable& serials = inv().FS_SERIALES;
  for (const auto& [serial, visible] : {std::pair{"AB1", true}, std::pair{"AB2", false}, std::pair{"AB3", true}}) {
    serials.Append();
    posting::TRowWriter w{serials};
    w.I("FS_TIPO", 2);
    w.S("FS_CODIGOP", "P0003");
    w.S("FS_SERIAL", serial);
    w.B("FS_VISIBLE", visible);
    serials.Post();
  }
  std::vector<TNodosSeriales> counted(2);
  for (int i = 0; i < 2; ++i) {
    counted[i].ProductoOrigen = "P0003";
    // The same 7 as the row's SerialLine below; it binds these serials to that row.
    counted[i].RandomTrans = 7;
    counted[i].Data.Code = i == 0 ? "AB1" : "AB2";
  }
  // Stock and count are equal, so the quantity does not move; the row is posted for its serials
  // because it is marked as changed.
  AddRow(Sheet(), {.Code = "P0003", .Stock = "2", .Count = "2", .SerialLine = 7});
  auto posting = Posting();
  posting->AjusteDeSeriales = true;
  // Only the address is handed over, so the vector has to live until Run is over.
  posting->ListSerialesUpdate = &counted;
  ASSERT_TRUE(posting->Run());
  const int32_t key = posting->EncabezadoOperacion.AutoCode;
  std::map<std::string, std::string> seen;
  serials.Refresh();
  for (serials.First(); !serials.Eof(); serials.Next()) {
    seen[serials.FieldByName("FS_SERIAL")->AsString()] =
        std::string(serials.FieldByName("FS_VISIBLE")->AsBoolean() ? "visible" : "hidden") + " " +
        serials.FieldByName("FS_TIPOOPERACION")->AsString() + " " +
        serials.FieldByName("FS_OPERACIONAUTOINCREMENT")->AsString() + " " +
        serials.FieldByName("FS_RANDOMITEM")->AsString();
  }
  const std::string k = std::to_string(key);
  // Visibility, type, document key and line are joined by spaces, so the bare spaces mean that the
  // last three are still empty.
  EXPECT_EQ(seen.at("AB1"), "visible   ");
  // A serial brought back gets the document key and the line but no type, whereas the hidden AB3
  // gets type 4 as well.
  EXPECT_EQ(seen.at("AB2"), "visible  " + k + " 7");
  EXPECT_EQ(seen.at("AB3"), "hidden 4 " + k + " 7");
  const auto lines = Lines({"FDI_USASERIALES", "FDI_SERIALNUMBER"});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].at("FDI_SERIALNUMBER"), "7");
}

TEST_F(AdjustmentPostingTest, TrainingWritesNothing) {
  Settings().InTraining = true;
  AddRow(Sheet(), {.Code = "P0001", .Stock = "120", .Count = "100"});
  const auto before = CompanySnapshot(*modules);
  const std::string stock = Stock("P0001", 1);
  auto posting = Posting();
  // Run reports success although nothing is stored, so a caller cannot tell training from its
  // result.
  EXPECT_TRUE(posting->Run());
  EXPECT_EQ(CompanySnapshot(*modules), before);
  EXPECT_EQ(Stock("P0001", 1), stock);
  EXPECT_EQ(Counter("NO_AJUSTESINV"), 41);
  // Reached even after a failed check, since this test uses only EXPECT, so the mode is not left
  // on for the next test.
  Settings().InTraining = false;
}

// With no changed row there are no lines, yet the header is written with 0 items and the counter
// moves from 41 to 42.
TEST_F(AdjustmentPostingTest, AnEmptySheetStillSpendsANumber) {
  AddRow(Sheet(), {.Code = "P0001", .Stock = "120", .Count = "120", .Changed = false});
  ASSERT_TRUE(Posting()->Run());
  EXPECT_EQ(Header({"FTI_TOTALITEMS"}).at("FTI_TOTALITEMS"), "0");
  EXPECT_EQ(Counter("NO_AJUSTESINV"), 42);
}

TEST_F(AdjustmentPostingTest, AFailureAtEveryWriteLeavesNothing) {
  SetAverageCost("P0001", "2.50");
  AddRow(Sheet(), {.Code = "P0001", .Stock = "120", .Count = "100"});
  AddRow(Sheet(), {.Code = "P0003", .Warehouse = 0, .Stock = "0", .Count = "4"});
  AddRow(Sheet(), {.Code = "P0006", .Stock = "0", .Count = "2", .Lot = "A100", .LotId = 1001});
  TSistemaFiles& s = modules->SistemaFiles;
  TDataModuleTrans& t = modules->DataModuleTrans;
  // The serials are watched although the count below expects no write there; a stray one would
  // push the total above 13.
  kelvo_test::TWriteFaults faults({&s.F_CONFIGINIT, &t.FTI_OPERACIONINV, &t.FTI_ITEMINV, &inv().FT_INVDEPO,
                                   &s.FX_FIXED, &inv().FS_SERIALES, &s.FAuditoria});
  const std::vector<std::string> files = {"SSistema", "SOperacionInv", "SDetalleInv", "SinvDep", "SFixed",
                                          "qzAuditDepositos"};
  auto snapshot = [&] {
    std::map<std::string, std::vector<std::string>> rows;
    for (const std::string& name : files) rows[name] = TableRows(*modules, name);
    return rows;
  };
  // Taken after the cost and the sheet rows are set up, so these are not mistaken for leftovers of
  // a failed posting.
  const auto before = snapshot();
  // The writes of the clean posting: the counter; the header; P0001's
  // stock row, product totals and line; P0003's audit entry, new
  // product-wide row, totals and line; P0006's new stock row, totals and
  // line; the header's totals.
  constexpr int kWrites = 1 + 1 + 3 + 4 + 3 + 1;
  std::string error;
  // Kept outside the callbacks, so that the check can still look at the posting after its Run has
  // thrown.
  std::unique_ptr<TAdjustmentPosting> failed;
  faults.EachWriteFails(
      kWrites, [] {},
      [&] {
        // A new posting for every attempt, so that no state from the failed one before is carried
        // over.
        failed = Posting();
        try {
          failed->Run();
        } catch (const std::exception& e) {
          error = e.what();
        }
      },
      snapshot,
      [&] {
        EXPECT_EQ(error, kelvo_test::TWriteFaults::kFailure);
        // The object must look unposted as well: without a number, nobody can take the failed
        // document for a stored one.
        EXPECT_FALSE(failed->OkUpdate);
        EXPECT_EQ(failed->EncabezadoOperacion.NumeroDocumento.str(), "");
      });
  EXPECT_EQ(snapshot(), before);
  // Every write was reached: the clean posting makes as many.
  EXPECT_EQ(faults.Count([&] { ASSERT_TRUE(Posting()->Run()); }), kWrites);
}

}  // namespace

// A count posted by a second process, killed at commit step n (args: the
// company's folder, n).
KELVO_SCENARIO(post_count_killed_at) {
  ChildCompany company(args.at(0));
  TKelvoDataModules& modules = *company.modules;
  Settings().LenDocument = 8;
  // A separate process has none of the fixture's open tables, so it opens them itself, the system
  // files first because the sheet is built on them.
  modules.SistemaFiles.SistemaOpenFiles();
  modules.InventarioFiles.InventarioOpenFiles();
  TWorksheetTable sheet(modules.SistemaFiles);
  // The exit code tells the cases apart: 2 when the sheet does not open, 1 when the posting is not
  // done, 0 when it is.
  if (sheet.Open('A') != TWorksheetTable::TOpen::Ok) return 2;
  TAdjustmentPosting posting(modules, sheet.Table());
  posting.Dep_Source = 1;
  posting.EncabezadoOperacion.NameDocumento = "NO_AJUSTESINV";
  posting.EncabezadoOperacion.StatusOp = 1;
  SameRunEveryTime();
  // Set only after the tables and the sheet are open, so that the steps counted are those of the
  // posting.
  kelvo_test::KillAtCommitStep(std::stoi(args.at(1)));
  posting.Run();
  return posting.OkUpdate ? 0 : 1;
}

namespace {

TEST_F(AdjustmentPostingTest, AKillAtEveryCommitStepLeavesAllOrNothing) {
  AddRow(Sheet(), {.Code = "P0001", .Stock = "120", .Count = "100"});
  AddRow(Sheet(), {.Code = "P0003", .Warehouse = 0, .Stock = "0", .Count = "4"});
  // The child adds no rows of its own and posts what it finds on the sheet, so the parent closes
  // the sheet and then its tables, in the reverse order of opening, before a child starts.
  sheet_->Close(true);
  sheet_.reset();
  modules->DataModuleTrans.TransaccionesDeInventarioCloseFiles();
  inv().InventarioCloseFiles();
  modules->SistemaFiles.SistemaCloseFiles();
  // At least three steps must be reached, otherwise the test could pass with hardly any kill
  // taking place.
  EXPECT_GE(KillAtEveryCommitStep("post_count_killed_at", {}, {"SinvDep", "SFixed", "qzAuditDepositos"}), 3);
  // Opened again because TearDown closes these tables; the sheet stays released and TearDown
  // passes over it.
  modules->SistemaFiles.SistemaOpenFiles();
  inv().InventarioOpenFiles();
  modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
}

}  // namespace
