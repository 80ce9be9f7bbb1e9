// The initial inventory of the new period on the demo company: each stock
// row valued at its own cost (loose units by the package), open delivery
// notes adjusting the row of their own warehouse only, products not valued
// by their classification, and the department and warehouse sums put in
// their rows' statistics.
#include <gtest/gtest.h>

#include "closing/cierre_totales.h"
#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/statistics_record.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_query.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/dataset/variant.h"
#include "tests/core/installed_company.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// Amounts are given as text so that expected values such as 10.5 or 21.00 are compared as Currency
// with Currency, never through a double.
Currency Money(const char* text) { return Currency::Parse(text); }

// Prepares stock and costs with known results. Stock() opens its own table on the data folder,
// while Fixed() and Statistics() read through the shared FX_FIXED table, which they leave standing
// on the row they found.
class CierreTotalesTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    data = folder + "/Empre001/Data";
    // P0001: 10 per package, cost 2.00, in warehouses 1 (10 boxes and 5
    // loose) and 2 (empty); P0002 a service (classification 1); the others
    // not valued either, so the sums are P0001's alone.
    Sql("UPDATE Sinventario SET FI_CLASIFICACION = 1, FI_MANEJOINVENTARIO = 0, FI_CAPACIDAD = 0");
    // Has to follow the update of all products above, which would otherwise put P0001 back to
    // classification 1 and capacity 0.
    Sql("UPDATE Sinventario SET FI_CLASIFICACION = 0, FI_CAPACIDAD = 10 WHERE FI_CODIGO = 'P0001'");
    // With 10 per package this is 10 + 5/10 = 10.5, worth 21.00 at the cost of 2.00. It runs
    // before the row for warehouse 2 is inserted, so that row keeps its zeros.
    Sql("UPDATE SinvDep SET FT_EXISTENCIA = 10, FT_EXISTENCIADETALLADA = 5 WHERE FT_CODIGOPRODUCTO = 'P0001'");
    Sql("INSERT INTO SinvDep (FT_TIPO, FT_CODIGOPRODUCTO, FT_CODIGODEPOSITO, FT_LOTEAUTOINCREMENT, FT_EXISTENCIA, "
        "FT_EXISTENCIADETALLADA, FT_VISIBLE) VALUES (4, 'P0001', 2, 0, 0, 0, TRUE)");
    sistema().InitConexionesDatos(false);
    sistema().SistemaOpenFiles();
    TNUXTORTable& fixed = sistema().FX_FIXED;
    // Two different figures in slot 16, at positions 0 and 3. The tests expect to find them in
    // slot 11 after the run, so a mix-up of the positions would show.
    TStatisticsRecord marked;
    marked.Set(0, 16, 0, 7);
    marked.Set(0, 16, 3, 9);
    const std::string blob = marked.ToBlob();
    RegCostos costos{};
    costos.CostoPromedioBs = Money("2.00");
    const auto image = FixedCostosImage(costos);
    // Each row of FX_FIXED gets the same statistics, whether product, department, warehouse or
    // customer; only P0001 gets a cost.
    for (fixed.First(); !fixed.Eof(); fixed.Next()) {
      fixed.Edit();
      fixed.FieldByName("FX_ESTADISTICA")->SetAsBytes(std::vector<uint8_t>(blob.begin(), blob.end()));
      if (fixed.FieldByName("FX_CODIGO")->AsString() == "P0001")
        fixed.FieldByName("FX_COSTOS")->SetAsBytes(std::vector<uint8_t>(image.begin(), image.end()));
      // A starting value that no valuation in these tests gives: a row still holding 5 afterwards
      // was not valued, and one holding 0 was valued at zero.
      fixed.FieldByName("FX_COSTOINICIALINV")->SetAsCurrency(Money("5"));
      fixed.Post();
    }
  }
  // Each statement runs through a query of its own on the data folder, not through the module's
  // open tables.
  void Sql(const std::string& statement) {
    nuxtor::TNUXTORQuery query;
    query.SetDatabaseName(data);
    query.SetSQLText(statement);
    query.ExecSQL();
  }
  // A stock row's four initial values.
  std::vector<Currency> Stock(int deposito) {
    TNUXTORTable stock;
    stock.SetDatabaseName(data);
    stock.SetTableName("SinvDep.DAT");
    stock.Open();
    // The key is type, product, warehouse, lot and lot key, so this finds only the row without a
    // lot. A missing row is reported with EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(stock.FindKey({Variant(4), Variant(std::string("P0001")), Variant(deposito), Variant(std::string()),
                               Variant(0)}));
    // Quantity and value come first with the open delivery notes counted in, then the same pair
    // without them. The two pairs are equal when there are no such notes.
    std::vector<Currency> values;
    for (const char* f : {"FT_INVENTARIOINICIALUND", "FT_INVENTARIOINICIALBS", "FT_INVENTARIOINICIALCIERRE",
                          "FT_INVENTARIOINICIALBSCIERRE"})
      values.push_back(stock.FieldByName(f)->AsCurrency());
    return values;
  }
  // The first part of the key tells the kinds of row apart: the tests look up products under "B",
  // departments under "1", warehouses under "3" and customers under "9".
  TStatisticsRecord Statistics(const char* tipo, const char* code) {
    TNUXTORTable& fixed = sistema().FX_FIXED;
    // The table is shared with the code under test, so the index is set again before each search
    // instead of relying on the one last used.
    fixed.SetIndexName("");
    EXPECT_TRUE(fixed.FindKey({Variant(std::string(tipo)), Variant(std::string(code))}));
    const std::vector<uint8_t> bytes = fixed.FieldByName("FX_ESTADISTICA")->AsBytes();
    return TStatisticsRecord::FromBlob(std::string(bytes.begin(), bytes.end()));
  }
  Currency Fixed(const char* code, const char* field) {
    TNUXTORTable& fixed = sistema().FX_FIXED;
    fixed.SetIndexName("");
    EXPECT_TRUE(fixed.FindKey({Variant(std::string("B")), Variant(std::string(code))}));
    return fixed.FieldByName(field)->AsCurrency();
  }
  std::string data;
};

TEST_F(CierreTotalesTest, StockRowsAreValuedAtTheirCostWithLooseUnitsByThePackage) {
  TCierreTotales totales(sistema());
  totales.ProcessFixed();
  // 10 boxes and 5 loose of 10 give 10.5, and 10.5 x 2.00 = 21.00. No delivery note is open, so
  // both pairs agree.
  EXPECT_EQ(Stock(1), (std::vector<Currency>{Money("10.5"), Money("21.00"), Money("10.5"), Money("21.00")}));
  // The product's row holds the sum over its warehouses: 21.00 from warehouse 1 and nothing from
  // the empty warehouse 2.
  EXPECT_EQ(Fixed("P0001", "FX_COSTOINICIALINV"), Money("21.00"));
  EXPECT_EQ(Fixed("P0001", "FX_EXISTENCIAINICIAL"), Money("10.5"));
  // Rotated, and the product's value starts its running slot.
  TStatisticsRecord p1 = Statistics("B", "P0001");
  // The 7 and 9 set in slot 16 have moved to slot 11. Slot 16 then starts again, with the value 21
  // at position 0 and zero at position 3.
  EXPECT_EQ(p1.Get(0, 11, 0), 7);
  EXPECT_EQ(p1.Get(0, 11, 3), 9);
  EXPECT_EQ(p1.Get(0, 16, 0), 21);
  EXPECT_EQ(p1.Get(0, 16, 3), 0);
  // A service is rotated but not valued, nor added to its department.
  EXPECT_EQ(Fixed("P0002", "FX_COSTOINICIALINV"), Money("5"));
  EXPECT_EQ(Statistics("B", "P0002").Get(0, 11, 0), 7);
  // The running slot starts from the 5 the row already held, since an unvalued product keeps its
  // initial cost.
  EXPECT_EQ(Statistics("B", "P0002").Get(0, 16, 0), 5);
  // Any 5 carried over from an unvalued product would make this sum larger than 21.
  EXPECT_EQ(Statistics("1", "GEN").Get(0, 16, 0), 21);
  EXPECT_EQ(Statistics("3", "1").Get(0, 16, 0), 21);
  EXPECT_EQ(Statistics("3", "2").Get(0, 16, 0), 0);
  // A customer's rotated, its running slot started at zero.
  EXPECT_EQ(Statistics("9", "C0001").Get(0, 11, 0), 7);
  // This row was also given an initial cost of 5 in SetUp, so the zero shows that the field is not
  // carried into a customer's statistics.
  EXPECT_EQ(Statistics("9", "C0001").Get(0, 16, 0), 0);
}

TEST_F(CierreTotalesTest, OpenDeliveryNotesAdjustTheirOwnWarehouseOnly) {
  // A customer's note of 3 boxes of 12 from warehouse 2, a supplier's note
  // of 4 pending into warehouse 1, and a closed one that counts for nothing.
  Sql("INSERT INTO SDetalleVenta (FDI_TIPOOPERACION, FDI_LINEA, FDI_DOCUMENTO, FDI_CODIGO, FDI_STATUS, FDI_VISIBLE, FDI_CANTIDADPENDIENTE, "
      "FDI_UNDDESCARGA, FDI_DEPOSITOSOURCE, FDI_LOTERANDOM, FDI_UNDDETALLADA) "
      "VALUES (13, 1, 'NE1', 'P0001', 4, TRUE, 3, 12, 2, 0, FALSE)");
  // Differs from the open note in its status, 2 instead of 4. If it counted, its 50 x 12 = 600
  // units would swamp the result of warehouse 1.
  Sql("INSERT INTO SDetalleVenta (FDI_TIPOOPERACION, FDI_LINEA, FDI_DOCUMENTO, FDI_CODIGO, FDI_STATUS, FDI_VISIBLE, FDI_CANTIDADPENDIENTE, "
      "FDI_UNDDESCARGA, FDI_DEPOSITOSOURCE, FDI_LOTERANDOM, FDI_UNDDETALLADA) "
      "VALUES (13, 2, 'NE1', 'P0001', 2, TRUE, 50, 12, 1, 0, FALSE)");
  // Goods still pending from a supplier are taken off: the 4 here lower warehouse 1 from 10 boxes
  // to 6, which with the 5 loose makes 6.5.
  Sql("INSERT INTO SDetalleCompra (FDI_TIPOOPERACION, FDI_LINEA, FDI_DOCUMENTO, FDI_CODIGO, FDI_STATUS, FDI_VISIBLE, FDI_CANTIDADPENDIENTE, "
      "FDI_DEPOSITOSOURCE, FDI_LOTERANDOM) VALUES (8, 1, 'NEP1', 'P0001', 4, TRUE, 4, 1, 0)");
  TCierreTotales totales(sistema());
  totales.ProcessFixed();
  // Warehouse 1: 10 - 4 boxes and 5 loose; at the closing's count 10.
  EXPECT_EQ(Stock(1), (std::vector<Currency>{Money("6.5"), Money("13.00"), Money("10.5"), Money("21.00")}));
  // Warehouse 2: 36 units on their way to the customer.
  EXPECT_EQ(Stock(2), (std::vector<Currency>{Money("36"), Money("72.00"), Money("0"), Money("0")}));
  // 13.00 from warehouse 1 plus 72.00 from warehouse 2, where 3 x 12 = 36 units are valued at 2.00
  // each. The product's total uses the adjusted figures, not the closing's count.
  EXPECT_EQ(Fixed("P0001", "FX_COSTOINICIALINV"), Money("85.00"));
  EXPECT_EQ(Statistics("3", "1").Get(0, 16, 0), 13);
  EXPECT_EQ(Statistics("3", "2").Get(0, 16, 0), 72);

  // The statistics closing values without the notes and writes no stock row.
  TCierreTotales estadisticas(sistema());
  // This second run works on the rows the first one left behind, which is what makes the last
  // check of the test meaningful.
  estadisticas.Options.AjustarNotasEntrega = false;
  estadisticas.Options.EscribirDepositos = false;
  estadisticas.ProcessFixed();
  EXPECT_EQ(Fixed("P0001", "FX_COSTOINICIALINV"), Money("21.00"));
  // Without the notes warehouse 2 would come to 0, so the 36 still there from the first run proves
  // that the row was not written.
  EXPECT_EQ(Stock(2)[0], Money("36"));
}

TEST_F(CierreTotalesTest, LotsAtTheirOwnCostAndAMissingProductAtZero) {
  // P0003 by lots: its lot L1 (key 7) of 3 units at 4.50; its row without
  // a lot has no lot to take a cost from. P0004 is gone from the products.
  Sql("UPDATE Sinventario SET FI_CLASIFICACION = 0, FI_MANEJOINVENTARIO = 1 WHERE FI_CODIGO = 'P0003'");
  // The 7 in FT_LOTEAUTOINCREMENT is the same key as FL_RANDOM in the lot's row below; together
  // with the lot's name it ties the stock to the cost of 4.50.
  Sql("INSERT INTO SinvDep (FT_TIPO, FT_CODIGOPRODUCTO, FT_CODIGODEPOSITO, FT_LOTE, FT_LOTEAUTOINCREMENT, "
      "FT_EXISTENCIA, FT_EXISTENCIADETALLADA, FT_VISIBLE) VALUES (4, 'P0003', 2, 'L1', 7, 3, 0, TRUE)");
  Sql("INSERT INTO Sinvlote (FL_TIPO, FL_CODIGO, FL_LOTE, FL_RANDOM, FL_COSTO, FL_VISIBLE) "
      "VALUES (3, 'P0003', 'L1', 7, 4.5, TRUE)");
  // Only the product's master row goes. Its stock and its FX_FIXED row stay, so the run still
  // meets the code.
  Sql("DELETE FROM Sinventario WHERE FI_CODIGO = 'P0004'");
  TCierreTotales totales(sistema());
  totales.ProcessFixed();
  // 3 units x 4.50 = 13.50; stock without a lot adds no value.
  EXPECT_EQ(Fixed("P0003", "FX_COSTOINICIALINV"), Money("13.50"));
  // The quantity does include the stock without a lot: 3 units of L1 and 45 others.
  EXPECT_EQ(Fixed("P0003", "FX_EXISTENCIAINICIAL"), Money("48"));
  // Zero and not the 5 from SetUp: a product missing from the master is still processed, its 30
  // units counted at no cost, unlike a service, whose row keeps its value.
  EXPECT_EQ(Fixed("P0004", "FX_COSTOINICIALINV"), Money("0"));
  EXPECT_EQ(Fixed("P0004", "FX_EXISTENCIAINICIAL"), Money("30"));
  // 21.00 of P0001 plus 13.50 of P0003; P0004 adds nothing.
  EXPECT_EQ(Statistics("1", "GEN").Get(0, 16, 0), 34.5);
  EXPECT_EQ(Statistics("3", "2").Get(0, 16, 0), 13.5);
}

TEST_F(CierreTotalesTest, ExpiredAgreementsAndOffersAreHidden) {
  const TDateTime start = EncodeDate(2024, 2, 1);
  // The demo rows are cleared first so that the number returned counts only the rows inserted
  // here.
  Sql("DELETE FROM Sconvenios");
  // Ends the day before the new period, on its first day, and with no end date. Only the first has
  // expired.
  for (const char* values : {"1, 'C0001', 'P0001', '2024-01-31', TRUE", "1, 'C0001', 'P0002', '2024-02-01', TRUE",
                             "1, 'C0002', 'P0001', NULL, TRUE"}) {
    Sql(std::string("INSERT INTO Sconvenios (FCV_TIPO, FCV_CLIENTE, FCV_DPTOPRODUCTO, FCV_FECHAFIN, FCV_VISIBLE) "
                    "VALUES (") + values + ")");
  }
  Sql("DELETE FROM SInvOferta");
  // The second offer is as old as the first but has price type 1, and it must stay; the third ends
  // on the first day of the period and is still valid.
  for (const char* values : {"'P0001', 'Vencida', 0, '2024-01-31', TRUE", "'P0002', 'Otro precio', 1, '2024-01-31', TRUE",
                             "'P0003', 'Vigente', 0, '2024-02-01', TRUE"}) {
    Sql(std::string("INSERT INTO SInvOferta (FO_PRODUCTO, FO_DESCRIPCION, FO_TIPOPRECIO, FO_FECHAFINAL, FO_VISIBLE) "
                    "VALUES (") + values + ")");
  }
  TCierreTotales totales(sistema());
  EXPECT_EQ(totales.ProcessConvenios(start), 1);
  EXPECT_EQ(totales.ProcessOfertas(start), 1);
  nuxtor::TNUXTORQuery query;
  query.SetDatabaseName(data);
  // The count alone would not tell which offer was hidden, so the hidden one is read back by its
  // description.
  query.SetSQLText("SELECT FO_DESCRIPCION FROM SInvOferta WHERE FO_VISIBLE = FALSE");
  query.Open();
  ASSERT_EQ(query.RecordCount(), 1);
  EXPECT_EQ(query.FieldByName("FO_DESCRIPCION")->AsString(), "Vencida");
}

// Rows of `table` passing `where`, counted through SQL.
int Count(const std::string& data, const std::string& table, const std::string& where) {
  nuxtor::TNUXTORQuery query;
  query.SetDatabaseName(data);
  // The table and the condition go into the SQL as they are, so callers put the quotes around text
  // values themselves.
  query.SetSQLText("SELECT COUNT(*) AS N FROM " + table + " WHERE " + where);
  query.Open();
  return query.FieldByName("N")->AsInteger();
}

TEST_F(CierreTotalesTest, ProductsWithoutMovementForMoreThanTheDaysArePurged) {
  const TDateTime start = EncodeDate(2024, 2, 1);
  // The limit itself and one day more: counted back from 2024-02-01 they give 2023-11-03, which
  // stays, and 2023-11-02, which is purged. The case of 91 has to come last because it deletes the
  // product.
  for (int days : {90, 91}) {
    SCOPED_TRACE(days);
    // Stock is zero in both cases, so the date of the last movement is all that decides between
    // them.
    Sql("UPDATE SinvDep SET FT_EXISTENCIA = 0, FT_EXISTENCIADETALLADA = 0 WHERE FT_CODIGOPRODUCTO = 'P0005'");
    Sql("INSERT INTO Sprovinvent (FTP_TIPO, FTP_CODEPRODUCTO, FTP_CODPROVEEDOR) VALUES (0, 'P0005', 'PR00" +
        std::to_string(days) + "')");
    Sql("INSERT INTO Sconvenios (FCV_TIPO, FCV_CLIENTE, FCV_DPTOPRODUCTO, FCV_VISIBLE) VALUES (1, 'C" +
        std::to_string(days) + "', 'P0005', TRUE)");
    Sql("INSERT INTO SInvOferta (FO_PRODUCTO, FO_DESCRIPCION, FO_TIPOPRECIO, FO_VISIBLE) VALUES "
        "('P0005', 'Oferta', 1, TRUE)");
    Sql("INSERT INTO Scargosfijos (FCF_TIPO, FCF_CLIENTE, FCF_CODIGOPRODUCTO, FCF_VISIBLE) VALUES (0, 'C" +
        std::to_string(days) + "', 'P0005', TRUE)");
    Sql("INSERT INTO Scompuesto (FC_CODIGOC, FC_CODIGOP, FC_VISIBLE) VALUES ('P0001', 'P0005', TRUE)");
    Sql("INSERT INTO Sinvlote (FL_TIPO, FL_CODIGO, FL_LOTE, FL_RANDOM, FL_VISIBLE) VALUES (3, 'P0005', 'L" +
        std::to_string(days) + "', 1, TRUE)");
    Sql("INSERT INTO SCodeBar (FBARRA_CODE, FBARRA_PRODUCTO, FBARRA_TIPO, FBARRA_LOTETALLA) VALUES ('B" +
        std::to_string(days) + "', 'P0005', 0, '')");
    TNUXTORTable& fixed = sistema().FX_FIXED;
    fixed.SetIndexName("");
    ASSERT_TRUE(fixed.FindKey({Variant(std::string("B")), Variant(std::string("P0005"))}));
    fixed.Edit();
    fixed.FieldByName("FX_ULTIMOCORTE")->SetAsDateTime(start - days);
    fixed.Post();

    TCierreTotales totales(sistema());
    // The purge is an option of ProcessFixed; the days are counted back from NuevoInicio, not from
    // today's date.
    totales.Options.CheckDias = true;
    totales.Options.EditDias = 90;
    totales.Options.NuevoInicio = start;
    totales.ProcessFixed();
    const bool purged = days == 91;
    // Reads the table again so that the search below sees the rows as the run left them.
    fixed.Refresh();
    EXPECT_EQ(fixed.FindKey({Variant(std::string("B")), Variant(std::string("P0005"))}), !purged);
    // Here and in the next four checks the rows must be gone altogether, as no condition on
    // visibility is given.
    EXPECT_EQ(Count(data, "Sinventario", "FI_CODIGO = 'P0005'"), purged ? 0 : 1);
    EXPECT_EQ(Count(data, "SinvDep", "FT_CODIGOPRODUCTO = 'P0005'"), purged ? 0 : 1);
    EXPECT_EQ(Count(data, "Sprovinvent", "FTP_CODEPRODUCTO = 'P0005'"), purged ? 0 : 1);
    EXPECT_EQ(Count(data, "Sinvlote", "FL_CODIGO = 'P0005'"), purged ? 0 : 1);
    EXPECT_EQ(Count(data, "SCodeBar", "FBARRA_PRODUCTO = 'P0005'"), purged ? 0 : 1);
    // From here on only visible rows are counted, so a row that was hidden instead of deleted also
    // counts as purged.
    EXPECT_EQ(Count(data, "Sconvenios", "FCV_DPTOPRODUCTO = 'P0005' AND FCV_VISIBLE = TRUE"), purged ? 0 : 1);
    EXPECT_EQ(Count(data, "SInvOferta", "FO_PRODUCTO = 'P0005' AND FO_VISIBLE = TRUE"), purged ? 0 : 1);
    EXPECT_EQ(Count(data, "Scargosfijos", "FCF_CODIGOPRODUCTO = 'P0005' AND FCF_VISIBLE = TRUE"), purged ? 0 : 1);
    EXPECT_EQ(Count(data, "Scompuesto", "FC_CODIGOP = 'P0005' AND FC_VISIBLE = TRUE"), purged ? 0 : 1);
    // Every other product stays.
    EXPECT_EQ(Count(data, "Sinventario", "FI_CODIGO <> 'P0005'"), 4);
    // The product and its stock row are kept for the case of 91 days; only what this pass inserted
    // is removed, or the counts of 1 and 0 would be off.
    if (!purged) {
      // The next case starts again without the rows this one added.
      for (const char* cleanup : {"DELETE FROM Sprovinvent", "DELETE FROM Sconvenios", "DELETE FROM SInvOferta",
                                  "DELETE FROM Scargosfijos", "DELETE FROM Scompuesto WHERE FC_CODIGOP = 'P0005'",
                                  "DELETE FROM Sinvlote WHERE FL_CODIGO = 'P0005'",
                                  "DELETE FROM SCodeBar WHERE FBARRA_PRODUCTO = 'P0005'"}) {
        Sql(cleanup);
      }
    }
  }
}

TEST_F(CierreTotalesTest, ExhaustedLotsGoUnlessAnOpenDocumentNamesThem) {
  // Three lots of P0003 without stock; L2 named by an open order, L3 still
  // in stock in warehouse 2.
  for (const char* lot : {"'L1', 1", "'L2', 2", "'L3', 3"}) {
    Sql(std::string("INSERT INTO Sinvlote (FL_TIPO, FL_CODIGO, FL_LOTE, FL_RANDOM, FL_VISIBLE) VALUES (3, 'P0003', ") +
        lot + ", TRUE)");
    Sql(std::string("INSERT INTO SinvDep (FT_TIPO, FT_CODIGOPRODUCTO, FT_CODIGODEPOSITO, FT_LOTE, "
                    "FT_LOTEAUTOINCREMENT, FT_EXISTENCIA, FT_EXISTENCIADETALLADA, FT_VISIBLE) VALUES (4, 'P0003', 1, ") +
        lot + ", 0, 0, TRUE)");
  }
  // The rows above were all inserted with zero stock; this gives L3 its 4 units, so it is not
  // exhausted.
  Sql("UPDATE SinvDep SET FT_EXISTENCIA = 4 WHERE FT_LOTE = 'L3'");
  // A bar code that belongs to L1, to see that it is deleted together with its lot.
  Sql("INSERT INTO SCodeBar (FBARRA_CODE, FBARRA_PRODUCTO, FBARRA_TIPO, FBARRA_LOTETALLA) VALUES "
      "('BL1', 'P0003', 0, 'L1')");
  // An open document holds the lot by its name and its key, L2 and 2, the same pair as in
  // Sinvlote.
  Sql("INSERT INTO SDetalleVenta (FDI_TIPOOPERACION, FDI_LINEA, FDI_DOCUMENTO, FDI_CODIGO, FDI_STATUS, FDI_VISIBLE, "
      "FDI_LOTE, FDI_LOTERANDOM) VALUES (10, 1, 'PED1', 'P0003', 4, TRUE, 'L2', 2)");
  TCierreTotales totales(sistema());
  // Returns the number of lots deleted, L1 alone, not the number of stock rows hidden.
  EXPECT_EQ(totales.ProcessLotes(), 1);
  EXPECT_EQ(Count(data, "Sinvlote", "FL_CODIGO = 'P0003'"), 2);
  EXPECT_EQ(Count(data, "Sinvlote", "FL_LOTE = 'L1'"), 0);
  EXPECT_EQ(Count(data, "SCodeBar", "FBARRA_CODE = 'BL1'"), 0);
  // L2's stock rows are hidden though its lot stays; L3's stay visible.
  EXPECT_EQ(Count(data, "SinvDep", "FT_LOTE = 'L2' AND FT_VISIBLE = FALSE"), 1);
  EXPECT_EQ(Count(data, "SinvDep", "FT_LOTE = 'L3' AND FT_VISIBLE = TRUE"), 1);
}

}  // namespace
