// Sales commissions posted on a copied demo company: the item rows' rate,
// base and amount, the header's commission and collected share, and the
// salesman's statistics, read back from the tables.
#include <gtest/gtest.h>

#include "tests/documents_posting/posting_steps_fixture.h"

namespace {

constexpr int32_t kNivel(int level) { return 1 << (17 + level); }  // level 1..6 is a percentage

class PostingCommissionsTest : public PostingStepsTest {
 protected:
  // A salesman paid by level (or, with `by_category`, by his lines'
  // categories): level 2 at 5 %, the minimum a fixed 2.00.
  void AddSalesman(const char* code, bool by_category = false) {
    nuxtor::TNUXTORTable& table = Open(vendedores_, "Svendedores");
    table.Insert();
    table.FieldByName("FV_CODIGO")->SetAsString(code);
    table.FieldByName("FV_DESCRIPCION")->SetAsString(std::string("Vendedor ") + code);
    table.FieldByName("FV_TIENEVENTA")->SetAsBoolean(true);
    table.FieldByName("FV_TIENECATEGORIA")->SetAsBoolean(by_category);
    table.FieldByName("FV_COMISIONVTA2")->SetAsCurrency(Curr("5"));
    table.FieldByName("FV_COMISIONVTAMIN")->SetAsCurrency(Curr("2"));
    table.FieldByName("FV_INDEXPORCENT")->SetAsInteger(kNivel(2));
    table.Post();
    table.Close();
    AddFixed("5", code);
  }
  // A sales line of salesman `salesman` at price level `level`.
  std::shared_ptr<RegItemsProducto> Line(const char* code, const char* quantity, const char* price,
                                         const char* salesman, int level) {
    auto item = StepItem(code, quantity, "1");
    item->PrecioConDescuento = Curr(price);
    item->PrecioDeVenta = Curr(price);
    item->VendedorAsignado = salesman;
    item->PriceForComision = level;
    return item;
  }
  // The item rows of the last document, in line order.
  std::vector<std::map<std::string, std::string>> Rows(const std::vector<std::string>& fields) {
    nuxtor::TNUXTORTable& header = LastHeader();
    const int32_t key = header.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    nuxtor::TNUXTORTable& items = modules->DataModuleTrans.FTI_ITEMSVTA;
    items.Refresh();
    std::vector<std::map<std::string, std::string>> rows;
    for (items.First(); !items.Eof(); items.Next()) {
      if (items.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsInteger() != key) continue;
      std::map<std::string, std::string> row;
      for (const std::string& field : fields) row[field] = items.FieldByName(field)->AsString();
      rows.push_back(row);
    }
    return rows;
  }
  std::string HeaderField(const char* field) { return LastHeader().FieldByName(field)->AsString(); }

  nuxtor::TNUXTORTable vendedores_;
};

TEST_F(PostingCommissionsTest, AnInvoiceAndItsReturnCarryTheCommissionToRowsHeaderAndSalesman) {
  AddSalesman("V01");
  auto run = Document(_Ventas, {Line("P0001", "3", "200", "V01", 2)});
  run->EncabezadoOperacion.Total_Dcto1Porcent = Curr("10");
  Post(std::move(run));
  const std::vector<std::string> fields{"FDI_VENDEDORASIGNADO", "FDI_COMISIONFIJA",  "FDI_COMISIONFIJAP",
                                        "FDI_PRECIOBASECOMISION", "FDI_MONTOCOMISION", "FDI_COMISIONBLOQUEADA"};
  auto rows = Rows(fields);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["FDI_VENDEDORASIGNADO"], "V01");
  EXPECT_EQ(rows[0]["FDI_COMISIONFIJA"], "5");
  EXPECT_EQ(rows[0]["FDI_COMISIONFIJAP"], "True");
  EXPECT_EQ(rows[0]["FDI_PRECIOBASECOMISION"], "180");  // 200 less 10 %
  EXPECT_EQ(rows[0]["FDI_MONTOCOMISION"], "27");        // 3 x 180 x 5 %
  EXPECT_EQ(rows[0]["FDI_COMISIONBLOQUEADA"], "False");
  EXPECT_EQ(HeaderField("FTI_COMISIONVENTA"), "27");
  EXPECT_EQ(HeaderField("FTI_MONTOPERIODO"), "27");
  EXPECT_EQ(HeaderField("FTI_PORCENTPERIODO"), "100");
  EXPECT_DOUBLE_EQ(Stat("5", "V01", 0), 1);
  EXPECT_DOUBLE_EQ(Stat("5", "V01", 1), 180);
  EXPECT_DOUBLE_EQ(Stat("5", "V01", 3), 27);
  EXPECT_DOUBLE_EQ(Stat("5", "V01", 5), 27);

  // The return: the whole commission in the header, taken off the salesman.
  run = Document(_DevVentas, {Line("P0001", "3", "200", "V01", 2)});
  run->EncabezadoOperacion.Total_Dcto1Porcent = Curr("10");
  run->EncabezadoOperacion.Total_Neto = Curr("540");
  run->EncabezadoOperacion.Total_SaldoOperacion = Curr("540");
  Post(std::move(run));
  EXPECT_EQ(HeaderField("FTI_COMISIONVENTA"), "27");
  EXPECT_EQ(HeaderField("FTI_PORCENTPERIODO"), "100");
  EXPECT_DOUBLE_EQ(Stat("5", "V01", 0), 0);
  EXPECT_DOUBLE_EQ(Stat("5", "V01", 1), 0);
  EXPECT_DOUBLE_EQ(Stat("5", "V01", 3), 0);
}

TEST_F(PostingCommissionsTest, RatesFromTheLineTheTableTheMinimumOrACategory) {
  AddSalesman("V01");
  AddSalesman("V02", true);  // paid by category; the lines' category is not there
  auto own = Line("P0001", "4", "10", "V01", 2);
  own->TipoComision = 1;
  own->Comision_Fija = Curr("1.5");  // per unit, whatever the table says
  auto minimum = Line("P0002", "2", "10", "V01", 0);
  minimum->TipoComision = 8;
  auto level1 = Line("P0003", "2", "10", "V01", 1);  // level 1 pays nothing
  auto category = Line("P0004", "2", "10", "V02", 2);
  category->CategoriaProducto = "NOEXISTE";
  auto header_salesman = Line("P0005", "1", "100", "", 2);
  auto run = Document(_Ventas, {own, minimum, level1, category, header_salesman});
  run->EncabezadoOperacion.Total_VendedorActivo = "V01";
  Post(std::move(run));
  auto rows = Rows({"FDI_VENDEDORASIGNADO", "FDI_MONTOCOMISION", "FDI_COMISIONFIJA", "FDI_COMISIONFIJAP"});
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0]["FDI_MONTOCOMISION"], "6");
  EXPECT_EQ(rows[1]["FDI_MONTOCOMISION"], "4");  // 2.00 a unit
  EXPECT_EQ(rows[1]["FDI_COMISIONFIJAP"], "False");
  EXPECT_EQ(rows[2]["FDI_MONTOCOMISION"], "0");
  EXPECT_EQ(rows[3]["FDI_MONTOCOMISION"], "0");
  EXPECT_EQ(rows[4]["FDI_VENDEDORASIGNADO"], "V01");
  EXPECT_EQ(rows[4]["FDI_MONTOCOMISION"], "5");
  EXPECT_EQ(HeaderField("FTI_COMISIONVENTA"), "15");
}

// Earned on collection: the lines are held and the period takes the share
// already paid, 400.00 of 1,000.00.
TEST_F(PostingCommissionsTest, ACreditInvoiceHoldsItsCommissionsAndEarnsTheCollectedShare) {
  AddSalesman("V01");
  auto line = Line("P0001", "4", "10", "V01", 0);
  line->TipoComision = 1;
  line->Comision_Fija = Curr("12.5");
  auto run = Document(_Ventas, {line});
  run->EncabezadoOperacion.Total_Neto = Curr("1000");
  run->EncabezadoOperacion.Total_SaldoOperacion = Curr("600");
  Post(std::move(run));
  EXPECT_EQ(Rows({"FDI_COMISIONBLOQUEADA"})[0]["FDI_COMISIONBLOQUEADA"], "True");
  EXPECT_EQ(HeaderField("FTI_COMISIONVENTA"), "50");
  EXPECT_EQ(HeaderField("FTI_PORCENTPERIODO"), "40");
  EXPECT_EQ(HeaderField("FTI_MONTOPERIODO"), "20");
}

// Lines of one salesman read his row once; another salesman reads again.
TEST_F(PostingCommissionsTest, TheTableIsReadOncePerSalesman) {
  AddSalesman("V01");
  AddSalesman("V02");
  auto reads = [&](std::vector<std::shared_ptr<RegItemsProducto>> lines) {
    int count = 0;
    modules->ClientesFiles.FV_VENDEDORE.AfterScroll = [&count](nuxtor::TDataSet&) { ++count; };
    Post(Document(_Ventas, std::move(lines)));
    modules->ClientesFiles.FV_VENDEDORE.AfterScroll = nullptr;
    return count;
  };
  const int one = reads({Line("P0001", "1", "10", "V01", 2)});
  EXPECT_GT(one, 0);
  EXPECT_EQ(reads({Line("P0001", "1", "10", "V01", 2), Line("P0002", "1", "10", "V01", 2)}), one);
  EXPECT_GT(reads({Line("P0001", "1", "10", "V01", 2), Line("P0002", "1", "10", "V02", 2)}), one);
}

}  // namespace
