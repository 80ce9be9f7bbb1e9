// A product transformation read back from the tables: the charge document
// of the outputs with their share of the discharge's cost, their stock,
// average cost and statistics; all or nothing under failing posts and kills.
#include <gtest/gtest.h>

#include "tests/documents_posting/posting_steps_fixture.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// CapacidadItem is 1, so a quantity counts whole units; a test that needs packages overrides it
// together with TipoUnd.
TNodoTotales Output(const char* code, const char* quantity, const char* percent) {
  TNodoTotales node;
  node.Code = code;
  node.Cantidad = Curr(quantity);
  node.Porcent = Curr(percent);
  node.CapacidadItem = Curr("1");
  return node;
}

// The real charge of a transformation on top of the real stock steps.
class TTransformationRun : public TStepsRun {
 public:
  using TStepsRun::TStepsRun;
  // The qualified call goes straight to the PostingRun step and passes over whatever TStepsRun
  // puts in its place.
  void UpdateCargoXTransformacion() override { PostingRun::UpdateCargoXTransformacion(); }
};

// Discharge "D-7" of 10 x P0005 at 100.00 (cost 1,000.00) turned into
// `outputs`.
std::unique_ptr<TStepsRun> Transformation(TKelvoDataModules& modules, const std::vector<TNodoTotales>& outputs) {
  // The caller still has to call DeriveSwitches and Run, either through Post or by hand as the
  // kill scenario does.
  auto run = std::make_unique<TTransformationRun>(modules);
  run->TipoOperacion = _Descargos;
  RegEncOperacion& h = run->EncabezadoOperacion;
  h.Tipo_Documento = _Descargos;
  h.StatusOp = StatusProcesada;
  h.Dep_Source = 1;
  h.MonedaOp = 1;
  h.Total_FactorCambio = Curr("1");
  auto input = StepItem("P0005", "10", "100");
  // The list ends with an entry that has an empty code and a null item, so a loop over ListUpdate
  // has to test the pointer.
  run->ListUpdate = {{"P0005", input}, {"", nullptr}};
  h.NameDocumento = "NO_DESCARGOS";
  h.NumeroDocumento = "D-7";
  h.Total_NumeroDocumento = "D-7";
  h.Responsable = "PLANTA";
  // This is the amount the outputs share: 60 % of it is 600.00, which over 10 units gives a unit
  // cost of 60.00.
  h.TotalCosto = Curr("1000");
  run->AumentaCorrelativo = false;
  // Only the address is kept, so the vector must outlive the run.
  run->ListaTransformacion = &outputs;
  return run;
}

KELVO_SCENARIO(post_transformation_killed_at) {
  ChildCompany company(args.at(0));
  // Static storage keeps the outputs alive for as long as the run points to them.
  static const std::vector<TNodoTotales> outputs = {Output("P0001", "10", "60"), Output("P0002", "20", "40")};
  auto run = Transformation(*company.modules, outputs);
  run->DeriveSwitches();
  SameRunEveryTime();
  // Set after the company is open and the switches are derived, so that the kill falls inside Run;
  // args.at(1) chooses the commit step.
  kelvo_test::KillAtCommitStep(std::stoi(args.at(1)));
  run->Run();
  return run->OkUpdate ? 0 : 1;
}

class TransformationTest : public PostingStepsTest {
 protected:
  void SetUp() override {
    PostingStepsTest::SetUp();
    Settings().DecimalAllowMto = 2;
    // The charge takes its number from this counter: 70 becomes "00000070" and the counter is left
    // at 71.
    SetCounter("NO_CARGOS", 70);
  }
  // Sets a field of the product `code`.
  void SetProduct(const char* code, const char* field, int32_t value) {
    TNUXTORTable products;
    Open(products, "Sinventario" + Settings().PREFIJOINV);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(products.FindKey({Variant(code)}));
    products.Edit();
    // The capacity is written as Currency, while the other fields set here are integers.
    if (std::string(field) == "FI_CAPACIDAD") {
      products.FieldByName(field)->SetAsCurrency(Currency::FromInteger(value));
    } else {
      products.FieldByName(field)->SetAsInteger(value);
    }
    products.Post();
    products.Close();
  }
  // (FT_EXISTENCIA, FT_EXISTENCIADETALLADA) of `code` in warehouse 1.
  std::pair<Currency, Currency> Stock(const char* code) {
    Open(stock_, "SinvDep");
    // A missing row leaves both amounts at zero, so a caller cannot tell it from a row without
    // stock.
    std::pair<Currency, Currency> out;
    if (stock_.FindKey({Variant(4), Variant(code), Variant(1), Variant(""), Variant(0)}))
      out = {stock_.FieldByName("FT_EXISTENCIA")->AsCurrency(),
             stock_.FieldByName("FT_EXISTENCIADETALLADA")->AsCurrency()};
    stock_.Close();
    return out;
  }
  // The item rows of the charge `number`: (code, unit cost, quantity).
  std::vector<std::tuple<std::string, Currency, double>> Items(const std::string& number) {
    TNUXTORTable items;
    Open(items, "SDetalleInv");
    std::vector<std::tuple<std::string, Currency, double>> out;
    // Type 2 is the charge, the same value as FTI_TIPO in its header; filtering on it keeps out
    // rows of other operations with an equal number. Rows come in table order, which the expected
    // lists rely on.
    for (items.First(); !items.Eof(); items.Next())
      if (items.FieldByName("FDI_DOCUMENTO")->AsString() == number && items.FieldByName("FDI_TIPOOPERACION")->AsInteger() == 2)
        out.emplace_back(items.FieldByName("FDI_CODIGO")->AsString(), items.FieldByName("FDI_COSTOOPERACION")->AsCurrency(),
                         items.FieldByName("FDI_CANTIDAD")->AsFloat());
    items.Close();
    return out;
  }
};

TEST_F(TransformationTest, TheOutputsTakeTheirShareOfTheDischargeCost) {
  SetStock("P0001", "10");
  SetCosts("P0001", "50");
  // P0002 keeps the stock of the demo company, so the test compares the difference and not a fixed
  // total.
  const Currency y_stock = Stock("P0002").first;
  const std::vector<TNodoTotales> outputs = {Output("P0001", "10", "60"), Output("P0002", "20", "40")};
  auto run = Post(Transformation(*modules, outputs));
  ASSERT_TRUE(run->OkUpdate);
  EXPECT_EQ(run->DocTransformacion, "00000070");
  EXPECT_EQ(Counter("NO_CARGOS"), 71);
  TNUXTORTable& header = LastHeader();
  EXPECT_EQ(header.FieldByName("FTI_AUTOINCREMENT")->AsInteger(), run->AutoTransformacion);
  EXPECT_EQ(header.FieldByName("FTI_TIPO")->AsInteger(), 2);
  EXPECT_EQ(header.FieldByName("FTI_DOCUMENTO")->AsString(), "00000070");
  EXPECT_EQ(header.FieldByName("FTI_PROPOSITO")->AsString(), "Transformación de Productos");
  EXPECT_EQ(header.FieldByName("FTI_TOTALITEMS")->AsInteger(), 2);
  EXPECT_EQ(header.FieldByName("FTI_TOTALCOSTO")->AsCurrency(), Curr("1000"));
  EXPECT_EQ(header.FieldByName("FTI_DOCUMENTOORIGEN")->AsString(), "D-7");
  // The text is built from the discharge number "D-7", "-CARGO", the responsible "PLANTA" and a
  // closing dash.
  EXPECT_EQ(header.FieldByName("FTI_RESPONSABLE")->AsString(), "D-7-CARGOPLANTA-");
  using Row = std::tuple<std::string, Currency, double>;
  // P0001 costs 600.00 / 10 = 60.00 and P0002 costs 400.00 / 20 = 20.00.
  EXPECT_EQ(Items("00000070"), (std::vector<Row>{Row{"P0001", Curr("60"), 10}, Row{"P0002", Curr("20"), 20}}));
  EXPECT_EQ(Stock("P0001").first, Curr("20"));
  EXPECT_EQ(Stock("P0002").first - y_stock, Curr("20"));
  const RegCostos x = Costs("P0001");
  EXPECT_EQ(x.CostoAnteriorBs, Curr("50"));
  // The average weighs old stock against new: (10 x 50 + 10 x 60) / 20 = 55. The previous cost
  // stays at 50 and the latest becomes 60.
  EXPECT_EQ(x.CostoPromedioBs, Curr("55"));
  EXPECT_EQ(x.CostoActualBs, Curr("60"));
  EXPECT_DOUBLE_EQ(Stat("B", "P0001", CargosUnidades_), 10);
  EXPECT_DOUBLE_EQ(Stat("B", "P0002", CargosUnidades_), 20);
}

// Detailed units count in units in the statistics, a service gets its row
// and statistics only, an output of nothing moves neither stock nor cost,
// and shares under 100 % are taken as given.
TEST_F(TransformationTest, DetailedUnitsServicesAndEmptyOutputs) {
  SetProduct("P0003", "FI_CAPACIDAD", 12);
  SetProduct("P0004", "FI_CLASIFICACION", 1);
  SetStock("P0003", "5");
  SetStock("P0002", "8");
  SetCosts("P0002", "1.10");
  const Currency service_stock = Stock("P0004").first;
  TNodoTotales detailed = Output("P0003", "24", "30");
  // With TipoUnd 1 the 24 are loose units of a package of 12, so they amount to two packages.
  detailed.TipoUnd = 1;
  detailed.CapacidadItem = Curr("12");
  // The shares add up to 60 %, that is 300.00, 200.00 and 100.00; they are not scaled up to cover
  // the whole 1,000.00.
  const std::vector<TNodoTotales> outputs = {detailed, Output("P0004", "2", "20"), Output("P0002", "0", "10")};
  auto run = Post(Transformation(*modules, outputs));
  ASSERT_TRUE(run->OkUpdate);
  using Row = std::tuple<std::string, Currency, double>;
  // 300.00 / 24, 200.00 / 2, nothing for nothing.
  EXPECT_EQ(Items("00000070"), (std::vector<Row>{Row{"P0003", Curr("12.5"), 24}, Row{"P0004", Curr("100"), 2},
                                                 Row{"P0002", Currency(), 0}}));
  // The 24 loose units go into the detailed stock as they are; they are not turned into two more
  // whole packages.
  EXPECT_EQ(Stock("P0003"), std::make_pair(Curr("5"), Curr("24")));
  EXPECT_DOUBLE_EQ(Stat("B", "P0003", CargosUnidades_), 2);
  EXPECT_EQ(Stock("P0004").first, service_stock);
  EXPECT_DOUBLE_EQ(Stat("B", "P0004", CargosUnidades_), 2);
  // A quantity of zero has no unit cost to divide out, so P0002 must keep both its stock of 8 and
  // its average of 1.10.
  EXPECT_EQ(Stock("P0002").first, Curr("8"));
  EXPECT_EQ(Costs("P0002").CostoPromedioBs, Curr("1.10"));
  // 5 units at 3.00 and 2 units for 300.00: (15 + 300) / 7.
  EXPECT_EQ(Costs("P0003").CostoPromedioBs, Curr("45"));
}

TEST_F(TransformationTest, EveryFailingPostLeavesTheCompanyAsItWas) {
  // The outputs live outside the builder below, because each run it makes holds only their
  // address.
  const std::vector<TNodoTotales> outputs = {Output("P0001", "10", "60")};
  const int posts = FailEveryPost(
      [&] { return Transformation(*modules, outputs); },
      [this](PostingRun& run) {
        return std::vector<TNUXTORTable*>{&run.StockPoster().Stock(), &sistema().FX_FIXED};
      },
      {"SinvDep", "SFixed"});
  // A lower bound on the posts keeps the test from passing when hardly a post was reached.
  EXPECT_GE(posts, 5);
}

TEST_F(TransformationTest, AChildKilledAtEveryStepOfTheCommitLeavesAllOrNothing) {
  // The name must match the KELVO_SCENARIO above, which the child process runs.
  EXPECT_GE(KillAtEveryCommitStep("post_transformation_killed_at", {}, {"SinvDep", "SFixed"}), 5);
}

}  // namespace
