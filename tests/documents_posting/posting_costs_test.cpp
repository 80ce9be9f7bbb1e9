// Costs and sale prices after a document, posted on a copied demo company:
// the product's cost record (average, previous and last cost, margins,
// prices), the lot row and the estimated cost of sale, read back from the
// tables. Amounts worked out by hand.
#include <gtest/gtest.h>

#include "tests/documents_posting/posting_steps_fixture.h"

namespace {

using PostingCostsTest = PostingStepsTest;
using TCostRun = TStepsRun;

// Ten in stock at 5.00 and ten bought at 7.00 give (50 + 70) / 20 = 6.00. The net price stays at
// 10.00, so its margin has to be worked out again: (10 - 6) / 10 = 40 %.
TEST_F(PostingCostsTest, APurchaseWeighsItsCostAgainstTheStockAndMovesTheMargins) {
  SetStock("P0001", "10");
  SetCosts("P0001", "5");
  auto line = StepItem("P0001", "10", "7");
  auto run = Post(Document(_Compras, {line}));
  const RegCostos c = Costs("P0001");
  EXPECT_EQ(c.CostoPromedioBs, Curr("6"));
  EXPECT_EQ(c.CostoAnteriorBs, Curr("5"));
  EXPECT_EQ(c.CostoActualBs, Curr("7"));
  EXPECT_EQ(c.Precios[0].SinImpuesto, Curr("10"));  // prices stay
  EXPECT_EQ(c.Precios[0].Utilidad, Curr("40"));
  // The line keeps the average as it stood before this purchase, while the run's NewCosto holds
  // the one that replaces it.
  EXPECT_EQ(run->Line(0).CostoReal, Curr("5"));
  EXPECT_EQ(run->NewCosto, Curr("6"));

  // At the average itself: the average stays, the last cost is set.
  SetStock("P0002", "10");
  SetCosts("P0002", "5");
  Post(Document(_Compras, {StepItem("P0002", "10", "5")}));
  EXPECT_EQ(Costs("P0002").CostoPromedioBs, Curr("5"));
  EXPECT_EQ(Costs("P0002").CostoActualBs, Curr("5"));
}

TEST_F(PostingCostsTest, WeightedAverageCases) {
  struct Case {
    const char* name;
    TOpInventario kind;
    const char* stock;
    const char* average;
    const char* quantity;
    const char* cost;
    const char* expected_average;
    const char* expected_last;
    // Optional change to the run between its building and its posting, for cases that need more
    // than stock, quantity and cost; nullptr leaves the run as Document built it.
    std::function<void(TCostRun&)> adjust;
  };
  // Expected averages are rounded to two decimals: the first case is (20 x 6 - 5 x 7) / 15 =
  // 5.6667, so 5.67. In the second, taking -4 at face value would give (70 - 20) / 6 = 8.33
  // instead of 7.
  const std::vector<Case> cases = {
      {"return of 5 at 7.00 from 20 at 6.00: 85 / 15", _DevCompras, "20", "6", "5", "7", "5.67", "7", nullptr},
      {"negative stock counts as none", _Compras, "-4", "5", "10", "7", "7", "7", nullptr},
      {"8 of 10 already in through an open delivery note", _Compras, "18", "5", "10", "7", "6", "7",
       [](TCostRun& run) {
         // The 18 in stock already hold the 8 that came with the note, so only 10 count as old
         // stock: (10 x 5 + 10 x 7) / 20 = 6. Counting all 18 would give 160 / 28 = 5.71.
         RegItemsProducto& line = run.Line(0);
         line.OrigenTrans = _NEntregaCompras;
         line.OrigenStatus = StatusPendiente;
         line.DocumentoOrigen = "NE-1";
         line.CantOrigen = Curr("8");
       }},
      {"header discounts 10 % and 5 % from stock 0", _Compras, "0", "5", "2", "100", "85.5", "85.5",
       [](TCostRun& run) {
         // The discounts apply one after the other, 100 x 0.90 x 0.95 = 85.50, not as a single 15
         // %, which would give 85. The last cost is the discounted one too.
         run.EncabezadoOperacion.Total_Dcto1Porcent = Curr("10");
         run.EncabezadoOperacion.Total_Dcto2Porcent = Curr("5");
       }},
      // The divisor is 0: the average stays instead of falling to 0.
      {"a return of the whole stock keeps the average", _DevCompras, "5", "6", "5", "7", "6", "7", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one product, so stock and costs are set again each time; otherwise a case
    // would start from the average the one before it left.
    SetStock("P0003", c.stock);
    SetCosts("P0003", c.average, "20");
    auto run = Document(c.kind, {StepItem("P0003", c.quantity, c.cost)});
    if (c.adjust) c.adjust(*run);
    Post(std::move(run));
    const RegCostos costs = Costs("P0003");
    EXPECT_EQ(costs.CostoPromedioBs, Curr(c.expected_average));
    EXPECT_EQ(costs.CostoActualBs, Curr(c.expected_last));
    EXPECT_EQ(costs.CostoAnteriorBs, Curr(c.average));
  }
}

TEST_F(PostingCostsTest, WithUpdatePreciosThePricesFollowTheCostOrTakeTheEditedOnes) {
  // With no stock the old average of 50 has no weight, and the new average is the purchase cost
  // itself, 75.
  SetStock("P0004", "0");
  RegCostos record = Costs("P0004");
  record.CostoPromedioBs = Curr("50");
  RegUnPrecio& first = record.Precios[0];
  first.PorcUtil = true;
  first.Utilidad = Curr("30");
  first.TipoRound = 3;
  SaveCosts("P0004", record);
  auto run = Document(_Compras, {StepItem("P0004", "1", "75")});
  run->UpdatePrecios = true;
  Post(std::move(run));
  RegCostos c = Costs("P0004");
  EXPECT_EQ(c.CostoPromedioBs, Curr("75"));
  // A 30 % margin on the price gives 75 / 0.70 = 107.14, or 124.29 with 16 % tax. Rounding takes
  // the total to 125, and the net price and tax are worked back from it: 125 / 1.16 = 107.76 and
  // 17.24.
  EXPECT_EQ(c.Precios[0].SinImpuesto, Curr("107.76"));
  EXPECT_EQ(c.Precios[0].MtoImpuesto1, Curr("17.24"));
  EXPECT_EQ(c.Precios[0].TotalPrecio, Curr("125"));
  EXPECT_EQ(c.Precios[0].TipoRound, 3);
  EXPECT_TRUE(c.Precios[0].PorcUtil);

  // Edited prices: the line's six sets are taken, margins over the new
  // average (1 at 75.00 in stock, 1 more at 85.00: 80.00).
  auto edited = std::make_shared<RegCostos>();
  for (int i = 0; i < kPriceLevels; ++i) {
    RegUnPrecio& set = edited->Precios[i];
    set.PorcUtil = i % 2 == 0;
    set.SinImpuesto = Curr("120") + Currency::FromInteger(i);
    // The same tax at every level, although 16 % of 121 would be 19.36: the totals match below
    // only if the edited sets are copied and not calculated again.
    set.MtoImpuesto1 = Curr("19.2");
    set.TotalPrecio = set.SinImpuesto + set.MtoImpuesto1;
    set.TipoRound = 0;
  }
  SetStock("P0004", "1");
  auto line = StepItem("P0004", "1", "85");
  line->NewCostos = edited;
  run = Document(_Compras, {line});
  run->UpdatePrecios = true;
  run->EditPrices = true;
  Post(std::move(run));
  c = Costs("P0004");
  EXPECT_EQ(c.CostoPromedioBs, Curr("80"));
  for (int i = 0; i < kPriceLevels; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(c.Precios[i].SinImpuesto, edited->Precios[i].SinImpuesto);
    EXPECT_EQ(c.Precios[i].TotalPrecio, edited->Precios[i].TotalPrecio);
    EXPECT_EQ(c.Precios[i].PorcUtil, edited->Precios[i].PorcUtil);
  }
  // Utilidad is a percentage of the price where PorcUtil is set (even levels) and a plain amount
  // where it is not (odd levels).
  EXPECT_EQ(c.Precios[0].Utilidad, Curr("33.3333"));  // (120 - 80) / 120
  EXPECT_EQ(c.Precios[1].Utilidad, Curr("41"));     // 121 - 80
}

// A price past the range (99.99 % margin on 100,000,000,000.00) stops the
// calculator: the posting ends and nothing of the document stays.
TEST_F(PostingCostsTest, ACalculatorErrorEndsThePostingWithNoPriceHalfComputed) {
  SetStock("P0004", "0");
  RegCostos record = Costs("P0004");
  record.Precios[0].PorcUtil = true;
  record.Precios[0].Utilidad = Curr("99.99");
  SaveCosts("P0004", record);
  // Both readings come after the cost record is saved, so the margin set above belongs to the
  // expected state. SFixed is read apart because CompanySnapshot does not include it.
  const auto start = CompanySnapshot(*modules);
  const auto fixed = TableRows(*modules, "SFixed");
  // The price would be 100,000,000,000 / (1 - 0.9999), about 10 to the 15th.
  auto run = Document(_Compras, {StepItem("P0004", "1", "100000000000")});
  run->UpdatePrecios = true;
  EXPECT_THROW(Post(std::move(run)), std::exception);
  EXPECT_EQ(CompanySnapshot(*modules), start);
  EXPECT_EQ(TableRows(*modules, "SFixed"), fixed);
}

TEST_F(PostingCostsTest, AChargeSetsTheAverageAndTheReferenceCost) {
  SetStock("P0005", "10");
  SetCosts("P0005", "5");
  Post(Document(_Cargos, {StepItem("P0005", "10", "7")}));
  const RegCostos c = Costs("P0005");
  EXPECT_EQ(c.CostoPromedioBs, Curr("6"));
  EXPECT_EQ(c.CostoAnteriorBs, Curr("5"));
  EXPECT_EQ(c.CostoActualBs, Curr("7"));
  // CostoReferencia is a double, unlike the Currency costs, and takes the charge's unit cost, not
  // the average.
  EXPECT_DOUBLE_EQ(c.CostoReferencia, 7);
}

TEST_F(PostingCostsTest, AProductCostedPerLotReCostsItsLot) {
  {
    nuxtor::TNUXTORTable& products = Open(lots_, "Sinventario" + Settings().PREFIJOINV);
    ASSERT_TRUE(products.FindKey({nuxtor::Variant("P0003")}));
    products.Edit();
    // The value 1 makes this a product costed per lot; the table is closed before the same
    // component is opened on the lots.
    products.FieldByName("FI_MANEJOINVENTARIO")->SetAsInteger(1);
    products.Post();
    products.Close();
  }
  nuxtor::TNUXTORTable& lots = Open(lots_, "Sinvlote" + Settings().PREFIJOINV);
  lots.Insert();
  lots.FieldByName("FL_CODIGO")->SetAsString("P0003");
  lots.FieldByName("FL_LOTE")->SetAsString("L1");
  // Code, lot and this number form the key of the lot row, so the stock row and the line below
  // must carry the same 77.
  lots.FieldByName("FL_RANDOM")->SetAsInteger(77);
  lots.FieldByName("FL_TIPO")->SetAsInteger(3);
  lots.FieldByName("FL_VISIBLE")->SetAsBoolean(true);
  lots.FieldByName("FL_COSTO")->SetAsCurrency(Curr("5"));
  lots.FieldByName("FL_PRECIOSINIMPUESTO")->SetAsCurrency(Curr("10"));
  lots.FieldByName("FL_PORCENTUTILIDAD")->SetAsBoolean(true);
  lots.FieldByName("FL_UTILIDAD")->SetAsCurrency(Curr("50"));
  lots.Post();
  lots.Close();
  SetStock("P0003", "10", "L1", 77);
  // Set apart from the lot's 5.00 on purpose: from the lot the average is (50 + 70) / 20 = 6, from
  // the product's record it would be (30 + 70) / 20 = 5.
  SetCosts("P0003", "3");
  auto line = StepItem("P0003", "10", "7");
  line->NloteMatriz = "L1";
  line->RandomLote = 77;
  auto run = Post(Document(_Compras, {line}));
  Open(lots_, "Sinvlote" + Settings().PREFIJOINV);
  ASSERT_TRUE(lots_.FindKey({nuxtor::Variant("P0003"), nuxtor::Variant("L1"), nuxtor::Variant(77)}));
  EXPECT_EQ(lots_.FieldByName("FL_COSTO")->AsCurrency(), Curr("6"));
  // The lot's price stays at 10.00, so its margin falls from 50 % to (10 - 6) / 10 = 40 %.
  EXPECT_EQ(lots_.FieldByName("FL_UTILIDAD")->AsCurrency(), Curr("40"));
  lots_.Close();
  EXPECT_EQ(run->Line(0).CostoReal, Curr("5"));
  // The product's own record is not costed for a product costed per lot.
  EXPECT_EQ(Costs("P0003").CostoPromedioBs, Curr("3"));
}

// A sales line without cost of sale takes the cost its price level's margin
// leaves: 30 % on the price, or a 30 % markup on the cost.
TEST_F(PostingCostsTest, AnInvoiceLineWithoutCostOfSaleGetsTheOneItsMarginLeaves) {
  RegCostos record = Costs("P0001");
  record.Precios[1].PorcUtil = true;
  record.Precios[1].Utilidad = Curr("30");
  SaveCosts("P0001", record);
  struct Case {
    int32_t scheme;
    const char* cost;
  };
  // On a price of 100.00 the schemes give 100 x (1 - 0.30) = 70 and 100 / 1.30 = 76.92.
  for (const Case& c : {Case{0, "70"}, Case{1, "76.92"}}) {
    SCOPED_TRACE(c.scheme);
    Settings().TipoCalculoUtilidad = c.scheme;
    auto run = TestInvoice(*modules);
    // TestInvoice returns a run that only records its cost step, so its header and lines move to a
    // run that carries the step out.
    auto costed = std::make_unique<TCostRun>(*modules);
    costed->TipoOperacion = run->TipoOperacion;
    costed->AumentaCorrelativo = true;
    costed->EncabezadoOperacion = run->EncabezadoOperacion;
    costed->EncabezadoOperacion.Total_FactorCambio = Curr("1");
    costed->EncabezadoOperacion.Total_CostoDeVenta = Curr("60");  // the other line's
    costed->ListUpdate = std::move(run->ListUpdate);
    RegItemsProducto& line = costed->Line(0);
    line.PrecioConDescuento = Curr("100");
    // Picks Precios[1], the level given the 30 % margin above.
    line.PosIndexPrices = 1;
    costed->Line(2).RealCostoEnVentas = Curr("60");
    Post(std::move(costed));
    nuxtor::TNUXTORTable& header = LastHeader();
    // The unit cost is rounded before it is multiplied by the 3 units: 60 + 3 x 76.92 = 290.76 in
    // the second scheme.
    EXPECT_EQ(header.FieldByName("FTI_COSTODEVENTA")->AsCurrency(), Curr("60") + Curr(c.cost) * 3);
    nuxtor::TNUXTORTable& items = modules->DataModuleTrans.FTI_ITEMSVTA;
    items.Refresh();
    // Walks back from the end to the nearest row numbered 0, the first line of the invoice just
    // posted; a search from the front could stop at the one of an earlier invoice.
    for (items.Last(); !items.Bof() && items.FieldByName("FDI_LINEA")->AsInteger() != 0;) items.Prior();
    EXPECT_EQ(items.FieldByName("FDI_COSTODEVENTAS")->AsCurrency(), Curr(c.cost));
    EXPECT_EQ(items.FieldByName("FDI_COSTO")->AsCurrency(), Curr(c.cost));
  }
  // The scheme is a global setting, so it is put back for whatever runs next.
  Settings().TipoCalculoUtilidad = 0;
}

// Every post of a purchase with UpdatePrecios failing in turn: the company,
// its cost records and stock included, stays as it was.
TEST_F(PostingCostsTest, APurchaseFailingAtAnyPostLeavesEverythingAsItWas) {
  SetStock("P0001", "10");
  SetCosts("P0001", "5");
  const int posts = FailEveryPost(
      [this]() -> std::unique_ptr<PostingRun> {
        // Two products, so that some failures come after the first has already been worked on.
        // Each attempt needs a run of its own.
        auto run = Document(_Compras, {StepItem("P0001", "10", "7"), StepItem("P0002", "4", "2")});
        run->UpdatePrecios = true;
        return run;
      },
      [this](PostingRun& run) {
        // PostedTables does not list these two components, so without them no failure would be
        // tried on the cost records or the stock rows.
        return std::vector<nuxtor::TNUXTORTable*>{&sistema().FX_FIXED, &run.StockPoster().Stock()};
      },
      {"SFixed", "SinvDep"});
  // Guards the test itself: if the hooks saw no posts, the loop would try no failure and still
  // pass.
  EXPECT_GE(posts, 7);
}

}  // namespace
