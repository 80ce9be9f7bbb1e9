// The serial and stock adjustment's display-free rules on the demo
// company: a repeated product refused, the stock on record per handling,
// the lot or size/colour position (a missing lot created), the serials an
// imported line takes, and the working-table row a line posts as.
#include "documents/worksheets/ajuste_seriales_rules.h"

#include <gtest/gtest.h>

#include "tests/documents_worksheets/worksheet_fixture.h"

namespace {

// Checks the adjustment's rules by calling them directly, with lines built in memory and stock
// rows written through the fixture. The cases follow a line's life: whether it may enter, what
// stock it is compared with, which lot or cell it belongs to, and the serials and row it finally
// yields. Amounts are parsed from text, so the expected values are exact.
Currency C(const char* text) { return Currency::Parse(text); }

class AjusteSerialesRulesTest : public WorksheetTest {};

// The given code fills both Code and RealCode, as for a product typed by its own code. The
// remaining members keep their defaults until a test sets them.
RegItemsProducto Line(const char* code, const char* lot) {
  RegItemsProducto line;
  line.Code = code;
  line.RealCode = code;
  line.NloteMatriz = lot;
  return line;
}

TEST_F(AjusteSerialesRulesTest, ARepeatedProductIsRefused) {
  const RegItemsProducto plain = Line("P0001", ""), lot = Line("P0006", "A100");
  // The list holds pointers, so both lines must outlive it. Their order matters too: `editing` is
  // an index into this list, and -1 means that no line is being edited.
  const std::vector<const RegItemsProducto*> lines = {&plain, &lot};
  const struct {
    const char* code;
    const char* lot;
    int editing;
    bool expected;
  } cases[] = {
      {"P0001", "", -1, false},     {"P0001", "X", -1, false},  // a line without lot takes every lot
      {"P0006", "a100", -1, false}, {"P0006", "B200", -1, true},
      {"P0001", "", 0, true},       {"P0002", "", -1, true},
  };
  for (const auto& c : cases) {
    // The line being edited is not compared with itself, so P0001 passes with editing 0 and is
    // refused with -1. Lots match without regard to case, so "a100" repeats A100 while B200 is
    // new.
    EXPECT_EQ(EsNuevoItem(lines, c.code, c.lot, c.editing), c.expected) << c.code << " " << c.lot << " " << c.editing;
  }
  EXPECT_STREQ(kProductoYaIncluido, "El producto ya se encuenta incluido en la transacción.");
}

TEST_F(AjusteSerialesRulesTest, StockOnRecordByHandling) {
  // Three figures that cannot be mistaken for one another: 2 without lot, 4 and 5 in visible lots,
  // and 3 hidden, which would turn a total of 9 into 12 if it were counted.
  SetStock("P0001", 1, "", 0, "2", "0");
  SetStock("P0006", 1, "A100", 1001, "4", "0");
  SetStock("P0006", 1, "A100", 1009, "3", "0", "", false);  // hidden: not counted
  SetStock("P0006", 1, "B200", 2002, "5", "0");
  nuxtor::TNUXTORTable& stock = inv().FT_INVDEPO;
  EXPECT_EQ(ObtenerExistencia(stock, 0, "P0001", 1, ""), C("2"));
  EXPECT_EQ(ObtenerExistencia(stock, 1, "P0006", 1, "A100"), C("4"));
  // Handling 0 ignores the lot and adds up the visible rows: 4 + 5 = 9. Handling 1 above stays
  // within its lot.
  EXPECT_EQ(ObtenerExistencia(stock, 0, "P0006", 1, ""), C("9"));
  EXPECT_EQ(ObtenerExistencia(stock, 7, "P0001", 1, ""), Currency());  // no such handling
  // A warehouse without stock gives zero and not an error.
  EXPECT_EQ(ObtenerExistencia(stock, 0, "P0001", 2, ""), Currency());
}

TEST_F(AjusteSerialesRulesTest, LotAndCellPositions) {
  TOrdenMatrizFinder finder(*modules);
  // Searched in small letters to show that the stored spelling is returned together with the lot's
  // position and random number.
  const TOrdenMatriz b200 = finder.Find(1, "MED", "P0006", "b200");
  EXPECT_EQ(b200.Texto, "B200");
  EXPECT_EQ(b200.Posicion, 2);
  EXPECT_EQ(b200.Random, 2002);
  EXPECT_FALSE(b200.Creado);
  // An unknown lot is created by the search itself, so Find is not a plain read for handling 1.
  const TOrdenMatriz created = finder.Find(1, "MED", "P0006", "Q7");
  EXPECT_TRUE(created.Creado);
  EXPECT_EQ(created.Posicion, 3);
  EXPECT_GT(created.Random, 0);
  // The same random number in another case proves that the first search stored the lot and the
  // second did not add another.
  EXPECT_EQ(finder.Find(1, "MED", "P0006", "q7").Random, created.Random);  // found now

  const TOrdenMatriz cell = finder.Find(2, "ROPA", "P0007", "m/azul");
  EXPECT_EQ(cell.Texto, "M/Azul");
  EXPECT_EQ(cell.Posicion, 3);  // L/Azul, L/Rojo, M/Azul, …
  // An unknown cell falls back to position 1 and is not created, unlike a lot.
  EXPECT_EQ(finder.Find(2, "ROPA", "P0007", "XL/Azul").Posicion, 1);
  EXPECT_EQ(finder.Find(0, "", "P0001", "").Posicion, 1);
}

TEST_F(AjusteSerialesRulesTest, ImportedSerialsAndTheWorkingRow) {
  // The number beside each serial is the item it belongs to. Asking for item 0 drops ZZ1, the
  // blank one is skipped, and the first two are the same serial once trimmed and compared without
  // case, which leaves two of the five.
  const std::vector<TNodoAjusteSerial> serials = {{" AB0098 ", 0}, {"ab0098", 0}, {"", 0}, {"AB0099", 0}, {"ZZ1", 1}};
  const std::vector<TNodosSeriales> nodes = GenerarSerialesOperacion(serials, 0, "S1", 77, 1);
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].Data.Code, "AB0098");
  EXPECT_EQ(nodes[1].Data.Code, "AB0099");
  EXPECT_EQ(nodes[0].ProductoOrigen, "S1");
  EXPECT_EQ(nodes[0].RandomTrans, 77);
  EXPECT_EQ(nodes[0].Data.Deposito, 1);

  TWorksheetTable sheet(modules->SistemaFiles);
  ASSERT_EQ(sheet.Open('X'), TWorksheetTable::TOpen::Ok);
  RegItemsProducto line = Line("P0006", "A100");
  line.Descripcion = "Jarabe";
  line._SourceItem = 1;
  line.RandomLote = 1001;
  line.DepositoUpdateS = 1;
  line.CostoPrecio = C("2");
  line.Cantidad = C("5");
  line.RandomPosTran = 77;
  line.UsaSeriales = true;
  InsertarFilaAjuste(sheet.Table(), line);
  nuxtor::TNUXTORTable& t = sheet.Table();
  t.First();
  EXPECT_EQ(t.FieldByName("FA_CODIGO")->AsString(), "P0006");
  EXPECT_EQ(t.FieldByName("FA_LOTE")->AsString(), "A100");
  EXPECT_EQ(t.FieldByName("FA_EXISTENCIATEORICA")->AsCurrency(), C("2"));
  EXPECT_EQ(t.FieldByName("FA_EXISTENCIAFISICA")->AsCurrency(), C("5"));
  // This column carries the line's random number, 77, and not a minimum stock. It is the number
  // the serial nodes above hold in RandomTrans.
  EXPECT_EQ(t.FieldByName("FA_EXISTENCIAMINIMA")->AsCurrency(), C("77"));
  EXPECT_EQ(t.FieldByName("FA_EXISTENCIAMAXIMA")->AsCurrency(), kUno);
  EXPECT_TRUE(t.FieldByName("FA_HASUPDATE")->AsBoolean());
  sheet.Close(false);
}

}  // namespace
