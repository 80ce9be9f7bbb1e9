// The financing bills of a sale: which runs print, the order of the prints
// over formats and lists, each bill's header, a cancel ending the run, and
// the financing defaults read over zeros.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/path_mapper.h"
#include "core/settings.h"
#include "documents/framework/print_plan.h"
#include "documents/sales/giros_financiamiento.h"
#include "tests/core/core_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// One bill as it stood when its form was shown. Of and In come from the header's Dep_Source and
// Dep_Target, which carry the bill's place in its list and the length of that list: 3 and 6 for
// G3.
struct TPrinted {
  std::string Format, Bill;
  int32_t Of = 0, In = 0;
  RegEncOperacion Header;
};

// Takes the place of the real print form: showing it records the header instead of opening a
// window. The records go to the fixture's list through a reference, so they are still there once
// the form is destroyed, and that list must outlive the form.
class TBillForm : public IPrintForm {
 public:
  TBillForm(std::string format, std::vector<TPrinted>& out, int cancel_at)
      : format_(std::move(format)), out_(out), cancel_at_(cancel_at) {}
  bool OkCondicionales(const std::string&, int32_t&) override { return true; }
  void ShowModal() override {
    out_.push_back({format_, FormatEnc.NumeroDocumento.str(), FormatEnc.Dep_Source, FormatEnc.Dep_Target, FormatEnc});
    OkImpresion = true;
    // The size is that of the shared list, so cancel_at counts the prints of the whole run,
    // whichever form made them. With 3 the third print asks to stop; 0 never matches, because the
    // record above has already made the size at least 1.
    ContinuarImpresion = static_cast<int>(out_.size()) != cancel_at_;
  }

 private:
  std::string format_;
  std::vector<TPrinted>& out_;
  int cancel_at_;
};

class GirosTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    Settings().DATABASEPATH = dir.path() + "/";
    // The company's data folder exists but starts empty, so the test of the defaults can first
    // read without a stored file and then write one.
    std::filesystem::create_directories(dir.path() + "/Empre001/Data");
  }
  // Bills numbered from 1 whose amount and due date depend on the number, so a header filled from
  // the wrong bill shows. Bill 3 is "Cuota 3", 103, due on 46000 + 90 = 46090.
  static std::vector<TDataExtra> Bills(const char* prefix, int n) {
    std::vector<TDataExtra> out;
    for (int i = 1; i <= n; ++i) {
      TDataExtra b;
      b.Documento = prefix + std::to_string(i);
      b.Detalle = "Cuota " + std::to_string(i);
      b.MontoCuota = Currency::FromInteger(100 + i);
      b.Vencimiento = 46000 + 30 * i;
      out.push_back(b);
    }
    return out;
  }
  // A run in which every condition for printing holds, so a test has to break just the one it is
  // about. It keeps pointers to the fixture's lists and its callbacks capture the fixture, so it
  // must not be used after the fixture is gone.
  TGirosRun Run(int cancel_at = 0) {
    TGirosRun run;
    run.AllowFinanciamiento = run.PrintGiros = run.PagoFinanciado = true;
    run.Giros = &giros;
    run.Especiales = &especiales;
    run.Documento.Responsable = "C0001";
    run.Documento.Contacto = "COMERCIAL LOS ANDES";
    run.Documento.RifCliente = "J-40222333-4";
    run.Documento.KeyAutorizado = "3";
    run.Documento.Emision = 46000;
    run.Documento.MonedaOp = 1;
    // The callback is called after this method has returned, so cancel_at is captured by value; a
    // reference to the parameter would dangle.
    run.CreatePrintForm = [this, cancel_at](const RegLoadFormatos& f) {
      return std::make_unique<TBillForm>(f.FileName, printed, cancel_at);
    };
    run.Progress = [this] { ++progress; };
    return run;
  }
  // Two formats are needed to tell "all bills on one format, then the next" from "each bill on all
  // formats". The list owns its entries, so each test builds a new one.
  static TListaFormatos Formats() {
    TListaFormatos list;
    for (const char* name : {"GIRO1", "GIRO2"}) {
      auto f = std::make_unique<RegLoadFormatos>();
      f->FileName = name;
      list.push_back(std::move(f));
    }
    return list;
  }

  kelvo_test::TempDir dir;
  // The two lists differ in length, so the 6 or 2 in a header also tells which list the bill was
  // counted in.
  std::vector<TDataExtra> giros = Bills("G", 6), especiales = Bills("E", 2);
  std::vector<TPrinted> printed;
  int progress = 0;
};

TEST_F(GirosTest, EveryBillPrintsOnEveryFormatInOrder) {
  // 2 formats x (6 + 2) bills = 16 prints.
  EXPECT_EQ(Run().Print(Formats()), 16);
  ASSERT_EQ(printed.size(), 16u);
  std::vector<std::string> order;
  for (const TPrinted& p : printed) order.push_back(p.Format + ":" + p.Bill + " " + std::to_string(p.Of) + "/" + std::to_string(p.In));
  const std::vector<std::string> one = {"G1 1/6", "G2 2/6", "G3 3/6", "G4 4/6", "G5 5/6", "G6 6/6", "E1 1/2", "E2 2/2"};
  // The same eight bills are expected for each format, so i % 8 picks the bill and i < 8 the
  // format: i = 9 expects "GIRO2:G2 2/6".
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(order[i], (i < 8 ? "GIRO1:" : "GIRO2:") + one[i % 8]);
  // Index 2 is G3 on the first format, so the values below are those of bill 3 in Bills().
  const RegEncOperacion& h = printed[2].Header;
  EXPECT_EQ(h.Responsable, "C0001");
  EXPECT_EQ(h.Total_PersonaContacto, "COMERCIAL LOS ANDES");
  EXPECT_EQ(h.Total_RifCliente.str(), "J-40222333-4");
  EXPECT_EQ(h.Total_Autorizado, "3");
  EXPECT_EQ(h.TotalF_Emision, 46000);
  EXPECT_EQ(h.TotalF_Vencimiento, 46090);
  for (Currency v : {h.TotalCosto, h.Total_SaldoOperacion, h.Total_Neto}) EXPECT_EQ(v, Currency::FromInteger(103));
  EXPECT_EQ(h.Total_DetalleComentario[0].str(), "Cuota 3");
  // Run() sets no exchange factor, only currency 1, and the header still gets a factor of 1.
  EXPECT_EQ(h.Total_FactorCambio, Currency::FromInteger(1));
  EXPECT_EQ(progress, 16);
}

TEST_F(GirosTest, ACancelEndsTheRun) {
  // The print that cancels still counts, hence 3. The rest of the first list, the second list and
  // the second format are all dropped, so a cancel does not merely skip to the next list.
  EXPECT_EQ(Run(3).Print(Formats()), 3);
  EXPECT_EQ(printed.back().Bill, "G3");
}

TEST_F(GirosTest, NothingPrintsUnlessEveryConditionHolds) {
  const struct {
    const char* why;
    std::function<void(TGirosRun&)> change;
  } cases[] = {
      {"training", [](TGirosRun& r) { r.InTraining = true; }},
      {"bills off in the defaults", [](TGirosRun& r) { r.PrintGiros = false; }},
      {"the user may not finance", [](TGirosRun& r) { r.AllowFinanciamiento = false; }},
      {"no financed payment line", [](TGirosRun& r) { r.PagoFinanciado = false; }},
      {"no bills", [](TGirosRun& r) { r.Giros = r.Especiales = nullptr; }},
  };
  // Each case starts again from a complete run and breaks a single condition, so a 0 can only come
  // from that condition. The list of prints is shared by the cases and must stay empty through all
  // of them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TGirosRun run = Run();
    c.change(run);
    EXPECT_EQ(run.Print(Formats()), 0);
    EXPECT_TRUE(printed.empty());
  }
}

TEST_F(GirosTest, TheDefaultsAreZerosWithTheCollectionCaptionWithoutAFile) {
  const RegConfigGiros none = ReadConfigFinanciamiento();
  EXPECT_TRUE(none.IsLoaded);
  EXPECT_EQ(none.NameExtras, "Gastos de Cobranza :");
  EXPECT_FALSE(none.PrintGiros);
  EXPECT_EQ(none.NoCuotas, 0) << "zeros, not the window's defaults";
  // These starting values have 12 instalments, against the 0 read without a file, so the 12 read
  // back below shows that the file was used.
  RegConfigGiros stored = InitValoresDefecto();
  stored.PrintGiros = true;
  stored.NameExtras = "Cobranza";
  WriteConfigGiros(stored);
  const RegConfigGiros read = ReadConfigFinanciamiento();
  EXPECT_TRUE(read.PrintGiros);
  EXPECT_EQ(read.NameExtras, "Cobranza");
  EXPECT_EQ(read.NoCuotas, 12);
  EXPECT_TRUE(read.IsLoaded);
}

TEST_F(GirosTest, AStoredFinancingIsPutBackIntoThePlan) {
  TFinanciamientoGuardado g;
  g.Cuotas = 6;
  g.Inicial = Currency::FromInteger(100);
  g.Saldo = Currency::FromInteger(600);
  g.InteresP = Currency::FromInteger(12);
  g.Cobranza = Currency::Parse("10.00");  // 1.6667 an instalment, shown 1.67
  g.PrimeraCuota = 46030;
  RegConfigGiros defaults = InitValoresDefecto();
  defaults.ModifExtra = true;
  // With fixed periods the string has one place per number of instalments, and the plan gets an
  // index among the marked places. "001001000001" marks 3, 6 and 12, so 6 instalments are index 1;
  // "001000000001" marks only 3 and 12, so 6 is not found and the index is -1.
  const struct {
    const char* why;
    bool fijo;
    const char* periodos;
    int32_t cuotas, periodo;
  } cases[] = {
      {"typed count", false, "", 6, -1},
      {"chosen from the periods", true, "001001000001", 12, 1},
      {"a count not among the periods", true, "001000000001", 12, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    defaults.ActivarFijo = c.fijo;
    defaults.StringGiros = c.periodos;
    // The load takes the defaults from the stored settings, so they must be written before it is
    // called.
    WriteConfigGiros(defaults);
    FinancingPlan plan;
    LoadFinanciamientoFromFile(plan, g);
    EXPECT_TRUE(plan.LoadDevolucion);
    EXPECT_FALSE(plan.ActivarManual);
    EXPECT_EQ(plan.EditInicial, Currency::FromInteger(100));
    EXPECT_EQ(plan.MtoInicial, Currency::FromInteger(100));
    EXPECT_EQ(plan.EditSaldo, Currency::FromInteger(600));
    EXPECT_EQ(plan.EditIntereses, Currency::FromInteger(12));
    // The stored charge is for the whole financing, and the plan shows the share of one
    // instalment: 10.00 / 6, rounded to 1.67.
    EXPECT_EQ(plan.EditExtra, Currency::Parse("1.67"));
    EXPECT_EQ(plan.EditFirstCuota, FormatDateTime("dd/mm/yyyy", 46030));
    if (c.fijo) {
      EXPECT_EQ(plan.PeriodoIndex, c.periodo);
    } else {
      EXPECT_EQ(plan.EditCuotas, c.cuotas);
    }
  }
  FinancingPlan untouched;
  LoadFinanciamientoFromFile(untouched, TFinanciamientoGuardado{});
  EXPECT_FALSE(untouched.LoadDevolucion) << "no instalments: nothing happens";
}

}  // namespace
