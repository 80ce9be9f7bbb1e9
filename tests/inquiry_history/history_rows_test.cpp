/*
 * Checks how a document line becomes a row of the history view and how the row's columns become
 * text. ConstructNodoOperaciones fills a THistoryRow from a line and the lookup tables, GetMontoOp
 * works out an amount by operation kind, and GetFieldToPrint formats one column of the row
 * NodoDisplay points to. FakeLine and FakeTable take the place of the database and also record
 * what the lookups did. PrepareFormats runs in the fixture before a column is printed.
 */
#include "inquiry/history/history_rows.h"

#include <map>

#include "tests/core/core_fixture.h"

namespace {

// A document line of the history query.
class FakeLine : public THistoryRecordSource {
 public:
  // Texts and amounts are kept apart, so a field set as one is not seen through the other. A
  // missing field reads as empty or zero. std::less<> lets find take a string_view without
  // building a string.
  std::map<std::string, std::string, std::less<>> texts;
  std::map<std::string, Currency, std::less<>> amounts;
  std::string database = "DATA";

  FakeLine& Set(const std::string& field, const char* value) {
    texts[field] = value;
    return *this;
  }
  // The flag's value is ignored; its presence alone sends the value to the amounts.
  FakeLine& Set(const std::string& field, const char* value, bool /*amount*/) {
    amounts[field] = Currency::Parse(value);
    return *this;
  }
  std::string Text(std::string_view field) const override {
    auto it = texts.find(field);
    return it == texts.end() ? std::string() : it->second;
  }
  Currency Amount(std::string_view field) const override {
    auto it = amounts.find(field);
    return it == amounts.end() ? Currency() : it->second;
  }
  // Kinds and statuses are stored as amounts; dividing the scaled value by the scale drops any
  // fraction.
  int32_t Integer(std::string_view field) const override {
    return static_cast<int32_t>(Amount(field).Scaled() / Currency::kScale);
  }
  TDateTime Date(std::string_view field) const override { return Amount(field).ToDouble(); }
  std::string DatabaseName() const override { return database; }
};

// A lookup table keyed on one field, which remembers how it was used.
class FakeTable : public THistoryLookupTable {
 public:
  // Keyed by the lookup value, then by field name. The index in force plays no part in the search;
  // it is just recorded.
  std::map<std::string, std::map<std::string, std::string, std::less<>>> rows;
  bool active = true;
  std::string index = "PRIMERO";
  std::vector<std::string> indexes_used;
  int finds = 0;
  std::string database = "DATA";
  std::vector<std::string> reopened;

  bool Active() const override { return active; }
  std::string IndexName() const override { return index; }
  void SetIndexName(const std::string& name) override {
    index = name;
    indexes_used.push_back(name);
  }
  bool FindKey(const std::string& key) override {
    ++finds;
    auto it = rows.find(key);
    // Points into rows, so an entry must not be erased while it is current. A failed search clears
    // it, and Text then gives an empty string.
    current_ = it == rows.end() ? nullptr : &it->second;
    return current_ != nullptr;
  }
  std::string Text(std::string_view field) const override {
    if (current_ == nullptr) return {};
    auto it = current_->find(field);
    return it == current_->end() ? std::string() : it->second;
  }
  Currency Amount(std::string_view field) const override { return Currency::Parse(Text(field)); }
  std::string DatabaseName() const override { return database; }
  void Reopen(const std::string& table_name, const std::string& db) override {
    reopened.push_back(table_name);
    // Takes on the new database name, so the next line of the same period finds the right table
    // already open.
    database = db;
  }

 private:
  const std::map<std::string, std::string, std::less<>>* current_ = nullptr;
};

class HistoryRowsTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    rows.PrepareFormats();
  }
  std::string Field(const THistoryRow& row, int id) {
    // Keeps a pointer, not a copy: the row must still exist at later direct calls of
    // GetFieldToPrint too.
    rows.NodoDisplay = &row;
    bool numeric = false;
    return rows.GetFieldToPrint(id, numeric);
  }

  THistoryRows rows;
};

Currency C(const char* text) { return Currency::Parse(text); }

TEST_F(HistoryRowsTest, GlobalDiscountsApplyOneAfterTheOtherAndReduceTheProfit) {
  FakeLine line;
  line.Set("FDI_PRECIOCONDESCUENTO", "100", true)
      .Set("FDI_PORCENTDESCUENTO1", "10", true)
      .Set("FDI_PORCENTDESCUENTO2", "10", true)
      .Set("FDI_COSTODEVENTAS", "60", true)
      .Set("FDI_FACTORCAMBIO", "1", true);
  // The second 10 percent is taken from what the first left: 100, 90, 81, so the discount is 19
  // and not 20. The profit is then 100 - 19 - 60 = 21.
  EXPECT_EQ(THistoryRows::DescuentosGlobales(line), C("19"));
  EXPECT_EQ(rows.GetMontoOp(line, 3, 11), C("21"));
  EXPECT_EQ(rows.GetMontoOp(line, 2, 11), C("60"));
  EXPECT_EQ(rows.GetMontoOp(line, 3, 6), Currency());  // profit only for sales
  line.Set("FDI_PORCENTDESCUENTO1", "0", true);
  EXPECT_EQ(THistoryRows::DescuentosGlobales(line), C("10"));
}

TEST_F(HistoryRowsTest, AmountsByKind) {
  FakeTable products;
  products.rows["P0001"] = {{"FI_CAPACIDAD", "3"}};
  rows.SourceInventarioFile = &products;
  FakeLine line;
  line.Set("FDI_CODIGO", "P0001")
      .Set("FDI_COSTOOPERACION", "100", true)
      .Set("FDI_CANTIDAD", "2", true)
      .Set("FDI_CANTIDADPENDIENTE", "6", true)
      .Set("FDI_MONTOIMPUESTO1", "1.2", true)
      .Set("FDI_MONTOIMPUESTO2", "0.4", true)
      .Set("FDI_PRECIOCONDESCUENTO", "50", true)
      .Set("FDI_FACTORCAMBIO", "2", true);
  // An adjustment: 100 / (2 + 6 / 3), with or without tax.
  EXPECT_EQ(rows.GetMontoOp(line, 0, 4), C("25"));
  // The factor of 2 plays no part for an adjustment, otherwise the result would be 50.
  EXPECT_EQ(rows.GetMontoOp(line, 1, 4), C("25"));
  // Transfers, charges and discharges: the cost as stored.
  EXPECT_EQ(rows.GetMontoOp(line, 1, 2), C("100"));
  // Sales: the price, the taxes added before the factor.
  EXPECT_EQ(rows.GetMontoOp(line, 0, 11), C("100"));
  // (50 + 1.2 + 0.4) * 2 = 103.2.
  EXPECT_EQ(rows.GetMontoOp(line, 1, 11), C("103.2"));
  EXPECT_EQ(rows.GetMontoOp(line, 1, 30), Currency());
  // A purchase: cost 10, taxes 1.60, factor 2.
  line.Set("FDI_COSTOOPERACION", "10", true);
  for (int kind : {5, 6, 7, 8, 23}) {
    EXPECT_EQ(rows.GetMontoOp(line, 0, kind), C("20")) << kind;
    // (10 + 1.6) * 2 = 23.2, the same for all five kinds.
    EXPECT_EQ(rows.GetMontoOp(line, 1, kind), C("23.2")) << kind;
  }
  // No capacity, no pending or an unknown product: the quantity alone.
  line.Set("FDI_COSTOOPERACION", "100", true);
  products.rows["P0001"]["FI_CAPACIDAD"] = "0";
  // With capacity 0 the 6 pending units are left out instead of divided by zero, which gives 100 /
  // 2.
  EXPECT_EQ(rows.GetMontoOp(line, 0, 4), C("50"));
  line.Set("FDI_CANTIDAD", "0", true).Set("FDI_CANTIDADPENDIENTE", "0", true);
  EXPECT_EQ(rows.GetMontoOp(line, 0, 4), Currency());  // divisor 0
}

TEST_F(HistoryRowsTest, ColumnTextsFormatQuantitiesAmountsAndMargins) {
  THistoryRow row;
  row.TipoOperacion = 6;
  row.NumeroDocumento = "00000123";
  row.FechaDocumento = 46000;  // 2025-12-09
  row.FechaLibro = 46005;
  row.MontoSinImpuesto = C("1234.5");
  row.MontoConImpuesto = C("1432.02");
  row.Cantidad = C("2.5");
  row.CantidadDescarga = C("-2.5");
  row.FactorCambio = C("1");
  EXPECT_EQ(Field(row, 0), "COM");
  EXPECT_EQ(Field(row, 1), "00000123");
  EXPECT_EQ(Field(row, 2), "09/12/2025");
  rows.ActiveLibro = true;
  EXPECT_EQ(Field(row, 2), "14/12/2025");
  row.TipoOperacion = 11;
  EXPECT_EQ(Field(row, 2), "09/12/2025");  // the book date is for purchases only
  EXPECT_EQ(Field(row, 6), "1,234.50");
  // A quantity with a fraction gets two decimals; a whole one, such as the 3 further down, gets
  // none.
  EXPECT_EQ(Field(row, 12), "2.50");
  // No decimals in this column, and the half is rounded away from zero.
  EXPECT_EQ(Field(row, 14), "-3");
  // Amount times quantity: 1234.5 * 2.5 = 3086.25, and with tax 1432.02 * 2.5 = 3580.05.
  EXPECT_EQ(Field(row, 15), "3,086.25");
  EXPECT_EQ(Field(row, 16), "3,580.05");
  EXPECT_EQ(Field(row, 11), "0.00%");
  row.Utilidad = C("123.45");
  // Profit over the amount without tax: 123.45 / 1234.5. When that amount is zero the margin
  // prints as 0.00% instead of dividing.
  EXPECT_EQ(Field(row, 11), "10.00%");
  row.MontoSinImpuesto = Currency();
  EXPECT_EQ(Field(row, 11), "0.00%");
  row.Cantidad = C("3");
  EXPECT_EQ(Field(row, 12), "3");
  EXPECT_EQ(Field(row, 20), "");

  bool numeric = false;
  for (int id = 0; id < 20; ++id) {
    // The flag carries over from one id to the next, so the call has to set false as well as true:
    // 13 comes right after 12, which sets it.
    rows.GetFieldToPrint(id, numeric);
    const bool expected = (id >= 6 && id <= 12) || id == 14 || id == 15 || id == 16 || id == 18;
    EXPECT_EQ(numeric, expected) << id;
  }
  const struct {
    int kind;
    const char* text;
  } names[] = {{1, "TRA"}, {4, "AJU"}, {5, "O/C"},     {8, "NE/COMPRA"}, {9, "PRE"}, {12, "DEVVEN"},
               {13, "NE/VENTA"}, {14, "APA"}, {23, "O/S"}, {0, ""},          {15, ""}};
  for (const auto& n : names) EXPECT_EQ(THistoryRows::GetNameDocumento(n.kind), n.text) << n.kind;
}

TEST_F(HistoryRowsTest, AProductHistoryRowTakesThePartyFromTheHeaderOfItsPeriod) {
  FakeTable headers, warehouses, sellers, users, centres;
  headers.rows["7"] = {{"FTI_PERSONACONTACTO", "Ana"}, {"FTI_RESPONSABLE", "Luis"}};
  warehouses.rows["01"] = {{"FDP_DESCRIPCION", "Principal"}};
  sellers.rows["V1"] = {{"FV_CODIGO", "V1"}, {"FV_DESCRIPCION", "Pedro"}};
  users.rows["1"] = {{"DESCRIPCION", "Supervisor"}};
  centres.active = false;
  rows.SourceDataOp = &headers;
  rows.SourceDepositoFile = &warehouses;
  rows.SourceVendedorFile = &sellers;
  rows.SourceUserFile = &users;
  rows.SourceCentroFile = &centres;

  FakeLine line;
  // Differs from the header table's "DATA", which makes the lookup reopen the headers for that
  // period.
  line.database = "PERIODO_2024";
  line.Set("FDI_OPERACION_AUTOINCREMENT", "7")
      .Set("FDI_CLIENTEPROVEEDOR", "C001")
      .Set("FDI_DOCUMENTO", "00000042")
      .Set("FDI_DEPOSITOSOURCE", "01")
      .Set("FDI_VENDEDORASIGNADO", "V1")
      .Set("FDI_USER", "1")
      .Set("FDI_CTOCOSTOSTR", "CC1")
      .Set("FDI_TIPOOPERACION", "11", true)
      .Set("FDI_STATUS", "4", true)
      .Set("FDI_CANTIDAD", "5", true)
      .Set("FDI_CANTIDADPENDIENTE", "3", true)
      .Set("FDI_DESCUENTOPARCIAL", "1.5", true)
      .Set("FDI_FACTORCAMBIO", "2", true);
  THistoryRow row;
  // The prefix goes in front of the header table's name. The row is reused by the later calls, so
  // each must write the party name anew.
  rows.ConstructNodoOperaciones("2024_", line, row);
  EXPECT_EQ(headers.reopened, std::vector<std::string>{"2024_SOperacionInv.DAT"});
  EXPECT_EQ(row.NameCliente, "C001-Ana");
  EXPECT_EQ(row.NumeroDocumento, "00000042");
  EXPECT_EQ(row.NameDepositoOrigen, "Principal");
  EXPECT_EQ(row.NameVendedorAsignado, "V1-Pedro");
  EXPECT_EQ(row.NameUser, "Supervisor");
  // The line has a cost centre code, but the centre table is not active, so nothing shows.
  EXPECT_EQ(row.CentroDeCosto, "");
  EXPECT_EQ(row.Cantidad, C("3"));  // in transit: the pending quantity
  // The discount times the factor, 1.5 * 2.
  EXPECT_EQ(row.DescuentoParcial, C("3"));
  // Every lookup put the index back.
  EXPECT_EQ(users.indexes_used, (std::vector<std::string>{"CODIGO", "PRIMERO"}));
  EXPECT_EQ(headers.index, "PRIMERO");
  EXPECT_EQ(warehouses.index, "PRIMERO");

  // An inventory document: the person responsible, or the line's party
  // code when its header is missing.
  line.Set("FDI_TIPOOPERACION", "2", true);
  rows.ConstructNodoOperaciones("2024_", line, row);
  EXPECT_EQ(row.NameCliente, "Luis");
  line.Set("FDI_OPERACION_AUTOINCREMENT", "8");
  rows.ConstructNodoOperaciones("2024_", line, row);
  EXPECT_EQ(row.NameCliente, "C001");
  EXPECT_EQ(headers.reopened.size(), 1u);  // same period: no reopening
  line.Set("FDI_TIPOOPERACION", "11", true);
  rows.ConstructNodoOperaciones("2024_", line, row);
  EXPECT_EQ(row.NameCliente, "C001");
}

TEST_F(HistoryRowsTest, ACustomerHistoryNamesTheProductWithEachLinesLot) {
  FakeTable products;
  products.rows["P0001"] = {{"FI_CODIGO", "P0001"}, {"FI_DESCRIPCION", "Harina de maíz 1 kg"}};
  rows.SourceProductoFile = &products;
  rows.OrigenDisplay = 2;
  FakeLine line;
  line.Set("FDI_CODIGO", "P0001").Set("FDI_LOTE", "L1").Set("FDI_TIPOOPERACION", "11", true);
  THistoryRow first, second, missing;
  // The other lookup tables are not set in this test, so building a row has to do without them.
  rows.ConstructNodoOperaciones("", line, first);
  line.Set("FDI_LOTE", "L2");
  rows.ConstructNodoOperaciones("", line, second);
  EXPECT_EQ(first.NameCliente, "P0001-Harina de maíz 1 kg L1");
  // The lot is the line's own and is not part of what the cache keeps; otherwise this row would
  // show L1.
  EXPECT_EQ(second.NameCliente, "P0001-Harina de maíz 1 kg L2");
  EXPECT_EQ(products.finds, 1);  // the second row came from the cache
  line.Set("FDI_CODIGO", "P0009");
  rows.ConstructNodoOperaciones("", line, missing);
  // For an unknown product just the code is left, without the lot L2 still set on the line.
  EXPECT_EQ(missing.NameCliente, "P0009");
  products.active = false;
  // The product is in the table, yet an inactive table gives empty text, as a null one does.
  EXPECT_EQ(THistoryRows::GetDataFile(&products, "P0001", "", "FI_CODIGO"), "");
  EXPECT_EQ(THistoryRows::GetDataFile(nullptr, "P0001", "", "FI_CODIGO"), "");
}

}  // namespace
