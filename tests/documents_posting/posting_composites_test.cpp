// Composite products posted on a copied demo company: the derived charge
// and discharge documents of a sales line, the parts' stock and
// composite-parts rows, and the cost a purchased part carries into its
// composites, read back from the tables.
#include <gtest/gtest.h>

#include <signal.h>

#include "tests/documents_posting/posting_steps_fixture.h"
#include "tests/support/scenario.h"

namespace {

using RowValues = std::map<std::string, std::string>;

// A sales document of `kind` with one line of `quantity` x K (P0005), number
// 00000125.
std::unique_ptr<TStepsRun> CompositeSale(TKelvoDataModules& modules, TOpInventario kind, const char* quantity = "2") {
  auto line = StepItem("P0005", quantity, "0");
  line->TipoProducto = 2;
  line->RealCostoEnVentas = Curr("34");
  line->RandomPosTran = 55;
  line->PrecioConDescuento = Curr("50");
  auto run = StepsDocument(modules, kind, {line});
  RegEncOperacion& h = run->EncabezadoOperacion;
  h.NumeroDocumento = "00000125";
  h.Responsable = "C0001";
  h.Total_PersonaContacto = "Ana";
  return run;
}

// A purchase of 5 x A at 14.00 that updates the prices of A and of K.
std::unique_ptr<TStepsRun> PurchaseWithPrices(TKelvoDataModules& modules) {
  auto run = StepsDocument(modules, _Compras, {StepItem("P0001", "5", "14")});
  run->UpdatePrecios = true;
  run->UpdateCostCompuesto = true;
  run->UpdatePrecCompuesto = true;
  return run;
}

// Posts the composite invoice (args[1] "invoice") or the purchase with
// prices and stops in its last step, inside the transaction.
KELVO_SCENARIO(post_composite_and_hang) {
  ChildCompany company(args.at(0));
  auto run = args.at(1) == "invoice" ? CompositeSale(*company.modules, _Ventas) : PurchaseWithPrices(*company.modules);
  HoldInLastStep(*run);
  run->DeriveSwitches();
  run->Run();
  return 0;
}

// The same, killed at the step given in args[2] (commit_kill.h).
KELVO_SCENARIO(post_composite_killed_at) {
  ChildCompany company(args.at(0));
  auto run = args.at(1) == "invoice" ? CompositeSale(*company.modules, _Ventas) : PurchaseWithPrices(*company.modules);
  run->DeriveSwitches();
  SameRunEveryTime();
  kelvo_test::KillAtCommitStep(std::stoi(args.at(2)));
  run->Run();
  return run->OkUpdate ? 0 : 1;
}

// K (P0005) is made of 3 x A (P0001, average 10.00) and 1 x B (P0002,
// average 4.00); both are stocked per warehouse.
class PostingCompositesTest : public PostingStepsTest {
 protected:
  void SetUp() override {
    PostingStepsTest::SetUp();
    SetProduct("P0005", "FI_CLASIFICACION", 2);
    SetCosts("P0001", "10");
    SetCosts("P0002", "4");
    SetCosts("P0005", "34");
    AddPart("P0005", "P0001", "3", "10");
    AddPart("P0005", "P0002", "1", "4");
  }
  void SetProduct(const char* code, const char* field, int32_t value) {
    nuxtor::TNUXTORTable& products = Open(products_, "Sinventario" + Settings().PREFIJOINV);
    ASSERT_TRUE(products.FindKey({nuxtor::Variant(code)}));
    products.Edit();
    products.FieldByName(field)->SetAsInteger(value);
    products.Post();
    products.Close();
  }
  void AddPart(const char* composite, const char* part, const char* quantity, const char* last_cost) {
    nuxtor::TNUXTORTable& table = Open(products_, "Scompuesto");
    table.Insert();
    table.FieldByName("FC_CODIGOC")->SetAsString(composite);
    table.FieldByName("FC_CODIGOP")->SetAsString(part);
    table.FieldByName("FC_CANTIDAD")->SetAsCurrency(Curr(quantity));
    table.FieldByName("FC_LASTCOSTO")->SetAsCurrency(Curr(last_cost));
    table.FieldByName("FC_VISIBLE")->SetAsBoolean(true);
    table.Post();
    table.Close();
  }
  std::unique_ptr<TStepsRun> CompositeSale(TOpInventario kind) { return ::CompositeSale(*modules, kind); }
  // Every row of `file` whose `field` is `value`, the fields `fields`.
  std::vector<RowValues> RowsWhere(const std::string& file, const char* field, const std::string& value,
                             const std::vector<std::string>& fields) {
    nuxtor::TNUXTORTable& table = Open(rows_, file);
    std::vector<RowValues> rows;
    for (table.First(); !table.Eof(); table.Next()) {
      if (table.FieldByName(field)->AsString() != value) continue;
      RowValues row;
      for (const std::string& name : fields) row[name] = table.FieldByName(name)->AsString();
      rows.push_back(row);
    }
    table.Close();
    return rows;
  }
  std::vector<RowValues> DerivedHeaders() {
    return RowsWhere("SOperacionInv", "FTI_FROMCOMPUESTOS", "True",
                     {"FTI_TIPO", "FTI_DOCUMENTO", "FTI_TOTALITEMS", "FTI_TOTALCOSTO", "FTI_RESPONSABLE",
                      "FTI_AUTOINCREMENT", "FTI_PROPOSITO", "FTI_TIPOOPERACIONORIGEN", "FTI_DOCUMENTOORIGEN"});
  }
  std::vector<RowValues> Items(const std::string& header) {
    return RowsWhere("SDetalleInv", "FDI_OPERACION_AUTOINCREMENT", header,
                     {"FDI_CODIGO", "FDI_CANTIDAD", "FDI_COSTO", "FDI_LINEA", "FDI_LINEAORIGEN", "FDI_TIPOOPERACION",
                      "FDI_DOCUMENTOORIGEN", "FDI_DEPOSITOSOURCE"});
  }
  std::vector<RowValues> Parts() {
    return RowsWhere("SDetallePartes", "FDC_CODEPRODUCTO", "P0005",
                     {"FDC_LINEA", "FDC_CODEPARTE", "FDC_CANTIDAD", "FDC_CANTIDADPRODUCTO", "FDC_TIPOOPERACION",
                      "FDC_DOCUMENTOORIGEN", "FDC_COSTOOPERACION"});
  }
  std::string Stock(const char* code) {
    const auto rows = RowsWhere("SinvDep", "FT_CODIGOPRODUCTO", code, {"FT_CODIGODEPOSITO", "FT_EXISTENCIA"});
    for (const RowValues& row : rows)
      if (row.at("FT_CODIGODEPOSITO") == "1") return row.at("FT_EXISTENCIA");
    return "-";
  }

  nuxtor::TNUXTORTable products_, rows_;
};

TEST_F(PostingCompositesTest, AnInvoiceChargesTheCompositeAndDischargesItsParts) {
  const int32_t charges = Counter("NO_CARGOS");
  const int32_t discharges = Counter("NO_DESCARGOS");
  Post(CompositeSale(_Ventas));
  const auto headers = DerivedHeaders();
  ASSERT_EQ(headers.size(), 2u);
  const RowValues& charge = headers[0];
  EXPECT_EQ(charge.at("FTI_TIPO"), "2");
  EXPECT_EQ(charge.at("FTI_TOTALITEMS"), "1");
  EXPECT_EQ(charge.at("FTI_TOTALCOSTO"), "68");
  EXPECT_EQ(charge.at("FTI_RESPONSABLE"), "00000125-FACT:C0001-Ana");
  EXPECT_EQ(charge.at("FTI_PROPOSITO"), "Transacción proveniente del manejo de compuestos");
  EXPECT_EQ(charge.at("FTI_TIPOOPERACIONORIGEN"), "11");
  EXPECT_EQ(charge.at("FTI_DOCUMENTOORIGEN"), "00000125");
  EXPECT_EQ(Counter("NO_CARGOS"), charges + 1);
  auto items = Items(charge.at("FTI_AUTOINCREMENT"));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["FDI_CODIGO"], "P0005");
  EXPECT_EQ(items[0]["FDI_CANTIDAD"], "2");
  EXPECT_EQ(items[0]["FDI_COSTO"], "34");
  EXPECT_EQ(items[0]["FDI_DOCUMENTOORIGEN"], "00000125");

  const RowValues& discharge = headers[1];
  EXPECT_EQ(discharge.at("FTI_TIPO"), "3");
  EXPECT_EQ(discharge.at("FTI_TOTALITEMS"), "2");
  EXPECT_EQ(discharge.at("FTI_TOTALCOSTO"), "68");  // 6 x 10.00 + 2 x 4.00
  EXPECT_EQ(Counter("NO_DESCARGOS"), discharges + 1);
  items = Items(discharge.at("FTI_AUTOINCREMENT"));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["FDI_CODIGO"], "P0001");
  EXPECT_EQ(items[0]["FDI_CANTIDAD"], "6");
  EXPECT_EQ(items[0]["FDI_COSTO"], "10");
  EXPECT_EQ(items[0]["FDI_LINEAORIGEN"], "0");
  EXPECT_EQ(items[0]["FDI_DEPOSITOSOURCE"], "1");
  EXPECT_EQ(items[1]["FDI_CODIGO"], "P0002");
  EXPECT_EQ(items[1]["FDI_CANTIDAD"], "2");
  EXPECT_EQ(items[1]["FDI_LINEA"], "1");

  EXPECT_EQ(Stock("P0001"), "114");
  EXPECT_EQ(Stock("P0002"), "78");
  EXPECT_EQ(Stock("P0005"), "60");  // the composite's own stock stays
  const auto parts = Parts();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].at("FDC_LINEA"), "1");
  EXPECT_EQ(parts[0].at("FDC_CANTIDAD"), "6");
  EXPECT_EQ(parts[0].at("FDC_CANTIDADPRODUCTO"), "3");
  EXPECT_EQ(parts[0].at("FDC_TIPOOPERACION"), "3");
  EXPECT_EQ(parts[0].at("FDC_DOCUMENTOORIGEN"), discharge.at("FTI_DOCUMENTO"));
  EXPECT_EQ(parts[1].at("FDC_LINEA"), "2");
  EXPECT_EQ(parts[1].at("FDC_CANTIDAD"), "2");
  // The statistics of the derived rows, in their slots of the products.
  EXPECT_DOUBLE_EQ(Stat("B", "P0005", CargosUnidades_), 2);
  EXPECT_DOUBLE_EQ(Stat("B", "P0001", DescargoUnidades_), 6);
  EXPECT_DOUBLE_EQ(Stat("B", "P0001", DescargoUnidades_ + 1), 60);
}

TEST_F(PostingCompositesTest, AReturnSwapsTheDocumentsAndRaisesThePartsStock) {
  Post(CompositeSale(_DevVentas));
  const auto headers = DerivedHeaders();
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers[0].at("FTI_TIPO"), "3");
  EXPECT_EQ(Items(headers[0].at("FTI_AUTOINCREMENT"))[0]["FDI_CANTIDAD"], "2");
  EXPECT_EQ(headers[1].at("FTI_TIPO"), "2");
  EXPECT_EQ(Stock("P0001"), "126");
  EXPECT_EQ(Stock("P0002"), "82");
}

TEST_F(PostingCompositesTest, AQuoteWritesOnlyTheCompositePartsRows) {
  const auto stock = TableRows(*modules, "SinvDep");
  Post(CompositeSale(_Presupuestos));
  EXPECT_TRUE(DerivedHeaders().empty());
  EXPECT_EQ(TableRows(*modules, "SinvDep"), stock);
  const auto parts = Parts();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].at("FDC_DOCUMENTOORIGEN"), "");
  EXPECT_EQ(parts[1].at("FDC_CANTIDAD"), "2");
}

TEST_F(PostingCompositesTest, AServicePartMovesNoStockAndEditedPartsAreThisLinesOnly) {
  SetProduct("P0002", "FI_CLASIFICACION", 1);
  Post(CompositeSale(_Ventas));
  auto headers = DerivedHeaders();
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(Items(headers[1].at("FTI_AUTOINCREMENT")).size(), 2u);
  EXPECT_EQ(Stock("P0001"), "114");
  EXPECT_EQ(Stock("P0002"), "80");
  EXPECT_DOUBLE_EQ(Stat("B", "P0002", DescargoUnidades_), 2);

  // The window's parts: only the entries of this line (key 55) count.
  auto node = [](const char* part, int32_t line_key) {
    TNodosCompuestos n;
    n.ProductoOrigen = "P0005";
    n.SubProducto = part;
    n.RandomTrans = line_key;
    n.PCantidad = Curr("1");
    return n;
  };
  const std::vector<TNodosCompuestos> nodes = {node("P0003", 55), node("P0004", 99)};
  auto run = CompositeSale(_Ventas);
  run->AllowCambiarPartes = true;
  run->ListCompuestosUpdate = &nodes;
  Post(std::move(run));
  headers = DerivedHeaders();
  ASSERT_EQ(headers.size(), 4u);
  const auto items = Items(headers[3].at("FTI_AUTOINCREMENT"));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].at("FDI_CODIGO"), "P0003");
  EXPECT_EQ(Stock("P0003"), "43");
  EXPECT_EQ(Stock("P0004"), "30");
}

TEST_F(PostingCompositesTest, APurchasedPartCarriesItsCostIntoTheComposite) {
  SetStock("P0001", "0");
  auto run = Document(_Compras, {StepItem("P0001", "5", "12")});
  run->UpdateCostCompuesto = true;
  Post(std::move(run));
  EXPECT_EQ(Costs("P0005").CostoPromedioBs, Curr("40"));  // 34 - 3 x 10 + 3 x 12
  EXPECT_EQ(Costs("P0005").CostoAnteriorBs, Curr("34"));
  EXPECT_EQ(Costs("P0005").Precios[0].Utilidad, Curr("-300"));  // (10 - 40) / 10
  const auto parts = RowsWhere("Scompuesto", "FC_CODIGOP", "P0001", {"FC_LASTCOSTO"});
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].at("FC_LASTCOSTO"), "12");

  // With UpdatePrecCompuesto the prices follow the new cost, margins kept.
  RegCostos record = Costs("P0005");
  record.Precios[0].Utilidad = Curr("20");
  SaveCosts("P0005", record);
  SetStock("P0001", "0");
  run = Document(_Compras, {StepItem("P0001", "5", "14")});
  run->UpdateCostCompuesto = true;
  run->UpdatePrecCompuesto = true;
  Post(std::move(run));
  const RegCostos c = Costs("P0005");
  EXPECT_EQ(c.CostoPromedioBs, Curr("46"));
  EXPECT_EQ(c.Precios[0].Utilidad, Curr("20"));
  EXPECT_EQ(c.Precios[0].SinImpuesto, Curr("57.5"));  // 46 / (1 - 20 %)
}

// Every post of the composite invoice failing in turn: nothing of it stays,
// neither the derived documents nor the parts' stock and rows.
TEST_F(PostingCompositesTest, FailingAtAnyPostLeavesEverythingAsItWas) {
  const int posts = FailEveryPost([this]() -> std::unique_ptr<PostingRun> { return CompositeSale(_Ventas); },
                                  [this](PostingRun& run) {
                                    return std::vector<nuxtor::TNUXTORTable*>{&sistema().FX_FIXED,
                                                                              &run.StockPoster().Stock(),
                                                                              &modules->DataModuleTrans.FTI_PARTES};
                                  },
                                  {"SFixed", "SinvDep", "SDetallePartes"});
  EXPECT_GE(posts, 10);
}

// A child killed inside the composite invoice's posting, or inside a
// purchase that updates prices, before its commit, leaves none of it.
TEST_F(PostingCompositesTest, AChildKilledInsideThePostingLeavesNothing) {
  for (const char* document : {"invoice", "purchase"}) {
    SCOPED_TRACE(document);
    auto snapshot = [this] {
      auto rows = CompanySnapshot(*modules);
      for (const char* file : {"SFixed", "SinvDep", "SDetallePartes", "Scompuesto"}) rows[file] = TableRows(*modules, file);
      return rows;
    };
    const auto before = snapshot();
    modules.reset();
    kelvo_test::ScenarioProcess child("post_composite_and_hang", {folder, document});
    ASSERT_EQ(child.ReadLine(), "held");
    ::kill(child.Pid(), SIGKILL);
    child.Wait();
    CreateModules();
    ConnectCompany(*modules);
    EXPECT_EQ(snapshot(), before);
  }
}

// Killed at every step of its commit, between the tables written in place
// too, the composite invoice or the purchase with prices leaves all of it
// or nothing: documents, derived documents, stock, costs and parts.
TEST_F(PostingCompositesTest, AChildKilledAtEveryStepOfTheInvoiceCommitLeavesAllOrNothing) {
  EXPECT_GE(KillAtEveryCommitStep("post_composite_killed_at", {"invoice"},
                                  {"SFixed", "SinvDep", "SDetallePartes", "Scompuesto"}),
            5);
}

TEST_F(PostingCompositesTest, AChildKilledAtEveryStepOfThePurchaseCommitLeavesAllOrNothing) {
  EXPECT_GE(KillAtEveryCommitStep("post_composite_killed_at", {"purchase"},
                                  {"SFixed", "SinvDep", "SDetallePartes", "Scompuesto"}),
            5);
}

}  // namespace
