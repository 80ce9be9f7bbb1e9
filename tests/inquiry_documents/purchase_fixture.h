// Fixture of the purchase browser's tests: a copy of the demo company
// (P0001 120, P0003 45, P0005 60 units in warehouse 1), stored purchase
// documents written straight into its tables, and the rows read back.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/data/module_support.h"
#include "core/document_kinds.h"
#include "core/document_records.h"
#include "documents/posting/posting_support.h"
#include "tests/documents_posting/posting_fixture.h"

// Stores purchase documents by writing their rows directly, without the program's own posting, and
// reads back what the code under test made of them. The fixture keeps its own five table objects
// on the modules' database, so its readers refresh before they look. AddDocument posts the header
// first, because the lines and serials refer to the key it receives. A line's amounts are given as
// text and converted with Curr; left at its defaults it is a regular line of warehouse 1 without
// serials.
struct TCompraLine {
  const char* Code;
  const char* Cantidad;
  const char* Pendiente;
  int32_t Deposito = 1;
  bool Detallada = false;
  const char* Capacidad = "0";
  int32_t SerialSet = 0;
  const char* Costo = "0";
};

class PurchaseTest : public PostingTest {
 protected:
  void SetUp() override {
    PostingTest::SetUp();
    // Needs the modules and the company folder that the base SetUp prepares.
    OpenTables();
  }
  void TearDown() override {
    CloseTables();
    PostingTest::TearDown();
  }
  void OpenTables() {
    const TKelvoSettings& s = Settings();
    // Taken from modules at each call, so the tables can be opened again after a test has rebuilt
    // the modules.
    TSistemaFiles& f = modules->SistemaFiles;
    nuxtor::TNUXTORDatabase* db = &f.qzDataBaseI;
    f.Openfiles(header, HistoryFile("SOperacionInv"), HistoryFolder(), db, true);
    f.Openfiles(lines, HistoryFile("SDetalleCompra"), HistoryFolder(), db, true);
    f.Openfiles(stock, HistoryFile("SinvDep" + s.PREFIJOINV), HistoryFolder(), db, true);
    f.Openfiles(fixed, "SFixed" + s.PREFIJOINV + s.EXTDATOS, DataFolder(), db, true);
    f.Openfiles(serials, "Sseriales" + s.PREFIJOINV + s.EXTDATOS, DataFolder(), db, true);
  }
  void CloseTables() {
    // Skips tables already closed, so a test may call this itself before TearDown does.
    for (nuxtor::TNUXTORTable* t : {&header, &lines, &stock, &fixed, &serials})
      if (t->Active()) t->Close();
  }

  // A document of `kind` with `status` for supplier PR001; its key.
  int32_t AddDocument(int kind, const std::string& number, const std::vector<TCompraLine>& items, int status = 4,
                      const std::string& supplier = "PR001") {
    header.Append();
    posting::TRowWriter w{header};
    w.S("FTI_DOCUMENTO", number);
    w.I("FTI_TIPO", kind);
    w.I("FTI_STATUS", status);
    w.B("FTI_VISIBLE", true);
    w.S("FTI_RESPONSABLE", supplier);
    w.I("FTI_USER", 1);
    w.I("FTI_DEPOSITOSOURCE", 1);
    w.I("FTI_MONEDA", 1);
    w.C("FTI_FACTORCAMBIO", Curr("1"));
    w.I("FTI_TOTALITEMS", static_cast<int32_t>(items.size()));
    w.D("FTI_FECHAEMISION", EncodeDate(2026, 3, 1));
    header.Post();
    // Read after Post, when the row has its key; the lines below carry it as their link to the
    // header.
    const int32_t row = header.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    int n = 0;
    for (const TCompraLine& line : items) {
      lines.Append();
      posting::TRowWriter l{lines};
      l.I("FDI_TIPOOPERACION", kind);
      l.S("FDI_CODIGO", line.Code);
      l.I("FDI_LINEA", ++n);
      l.S("FDI_DOCUMENTO", number);
      l.I("FDI_OPERACION_AUTOINCREMENT", row);
      l.I("FDI_STATUS", status);
      l.B("FDI_VISIBLE", true);
      l.C("FDI_CANTIDAD", Curr(line.Cantidad));
      l.C("FDI_CANTIDADPENDIENTE", Curr(line.Pendiente));
      l.C("FDI_COSTOOPERACION", Curr(line.Costo));
      l.B("FDI_UNDDETALLADA", line.Detallada);
      l.C("FDI_UNDCAPACIDAD", Curr(line.Capacidad));
      l.I("FDI_DEPOSITOSOURCE", line.Deposito);
      l.S("FDI_LOTE", "");
      l.I("FDI_LOTERANDOM", 0);
      l.I("FDI_SERIALNUMBER", line.SerialSet);
      // Derived from the set number: 0 means no serials, while 77 marks the line as using them.
      l.B("FDI_USASERIALES", line.SerialSet != 0);
      l.C("FDI_FACTORCAMBIO", Curr("1"));
      lines.Post();
    }
    return row;
  }
  void AddSerial(const std::string& code, const std::string& serial, int tipo, int32_t set, int32_t row,
                 bool visible = true) {
    serials.Append();
    posting::TRowWriter w{serials};
    w.I("FS_TIPO", tipo);
    w.S("FS_SERIAL", serial);
    w.S("FS_CODIGOP", code);
    w.B("FS_VISIBLE", visible);
    // The set joins a serial to its line: it must equal the line's SerialSet, stored there as
    // FDI_SERIALNUMBER.
    w.I("FS_RANDOMITEM", set);
    w.I("FS_OPERACIONAUTOINCREMENT", row);
    serials.Post();
  }
  // (FS_TIPO, FS_VISIBLE) of every row of `serial`.
  std::vector<std::pair<int, bool>> SerialRows(const std::string& serial) {
    // The whole table is read and filtered by serial, hidden rows included. A serial whose rows
    // were deleted gives an empty list.
    serials.Refresh();
    std::vector<std::pair<int, bool>> rows;
    for (serials.First(); !serials.Eof(); serials.Next())
      if (serials.FieldByName("FS_SERIAL")->AsString() == serial)
        rows.emplace_back(serials.FieldByName("FS_TIPO")->AsInteger(), serials.FieldByName("FS_VISIBLE")->AsBoolean());
    return rows;
  }
  void SetFixed(const std::string& code, const char* field, const char* value) {
    // Stops before Edit when the item is missing; otherwise the value would go into whatever row
    // is current.
    ASSERT_TRUE(fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)}));
    fixed.Edit();
    fixed.FieldByName(field)->SetAsCurrency(Curr(value));
    fixed.Post();
  }
  Currency Fixed(const std::string& code, const char* field) {
    fixed.Refresh();
    // ASSERT cannot be used in a function that returns a value, so a missing row is reported and
    // the reading goes on.
    EXPECT_TRUE(fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)}));
    return fixed.FieldByName(field)->AsCurrency();
  }
  void SetStock(const std::string& code, const char* field, const char* value) {
    // The key ends in warehouse 1, so stock in another warehouse is out of reach of this helper
    // and of Stock.
    ASSERT_TRUE(stock.FindKey({nuxtor::Variant(4), nuxtor::Variant(code), nuxtor::Variant(1)}));
    stock.Edit();
    stock.FieldByName(field)->SetAsCurrency(Curr(value));
    stock.Post();
  }
  Currency Stock(const std::string& code, const char* field) {
    stock.Refresh();
    EXPECT_TRUE(stock.FindKey({nuxtor::Variant(4), nuxtor::Variant(code), nuxtor::Variant(1)}));
    return stock.FieldByName(field)->AsCurrency();
  }
  int HeaderStatus(int32_t row) {
    header.Refresh();
    EXPECT_TRUE(header.FindKey({nuxtor::Variant(row)}));
    return header.FieldByName("FTI_STATUS")->AsInteger();
  }
  std::vector<int> LineStatus(int32_t row) {
    lines.Refresh();
    std::vector<int> status;
    // Goes through the lines of every document and keeps those linked to this header, one status
    // for each line.
    for (lines.First(); !lines.Eof(); lines.Next())
      if (lines.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsInteger() == row)
        status.push_back(lines.FieldByName("FDI_STATUS")->AsInteger());
    return status;
  }
  // The tables an annulment writes, row for row.
  std::map<std::string, std::vector<std::string>> Snapshot() {
    std::map<std::string, std::vector<std::string>> rows;
    // Reads through the modules and not the fixture's tables, so it also works while those are
    // closed.
    for (const std::string& name : VoidTables()) rows[name] = TableRows(*modules, name);
    return rows;
  }
  static std::vector<std::string> VoidTables() {
    // Read at each call, as three of the names end in the company's inventory prefix.
    const std::string inv = Settings().PREFIJOINV;
    return {"SOperacionInv", "SDetalleCompra", "SFixed" + inv, "SinvDep" + inv, "Sseriales" + inv};
  }

  // Closed in TearDown before the base fixture ends, while the database they were opened on still
  // exists.
  nuxtor::TNUXTORTable header, lines, stock, fixed, serials;
};
