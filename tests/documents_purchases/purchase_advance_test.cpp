// The change a supplier keeps from a purchase becomes his advance in the
// payables, written by the purchase's own posting: converted to local
// currency by its factor, under the purchase's number, and with the
// purchase or not at all.
#include <gtest/gtest.h>

#include <QApplication>

#include "core/environment.h"
#include "documents/posting/ledger_queue_poster.h"
#include "documents/sales/adelanto_x_cambio.h"
#include "tests/documents_posting/advance_documents.h"
#include "tests/support/commit_kill.h"
#include "tests/support/scenario.h"

namespace {

void PurchaseSettings() {
  TKelvoSettings& s = Settings();
  s.DecimalAllowMto = 2;
  s.CodigoMonedaLocal = "1";
  s.ManageMonedas = true;
  s.Impuesto1 = true;
  s.PorcentImpuesto1 = true;
  s.MtoIva1 = Curr("16");
  s.Impuesto2 = false;
  s.FechaSistema = "14/03/2026";
}

RegNodoVuelto Vuelto(const char* code, const char* amount, double factor, uint8_t tipo) {
  RegNodoVuelto v;
  v.CodeMoneda = code;
  v.MontoVuelto = Curr(amount);
  v.FactorVuelto = factor;
  v.FactorTipo = tipo;
  v.CodeVuelto = "6";
  return v;
}

// Purchase of PR001 numbered from NO_COMPRAS, paid 100.00 in cash
// (81.20 due), the change left as `vuelto`.
std::unique_ptr<TPayablesRun> PurchaseWithAdvance(TKelvoDataModules& modules, PaymentSession& session,
                                                  const RegNodoVuelto& vuelto, TAdelantoQueueRunner runner = {}) {
  auto run = PurchaseOfPR001(modules, session, "100");
  // No supplier's number: the purchase draws its own from the counter.
  run->EncabezadoOperacion.NameDocumento = "NO_COMPRAS";
  run->EncabezadoOperacion.NumeroDocumento = "";
  run->EncabezadoOperacion.Total_NumeroDocumento = "";
  run->AumentaCorrelativo = true;
  AgregarAdelantoXCambio(*run, modules, vuelto, TAdelantoContext{0, "", EncodeDate(2026, 3, 14), "1"},
                         std::move(runner), kAdelantoProveedor);
  return run;
}

// args: company folder, the commit step to die at.
KELVO_SCENARIO(purchase_advance_killed_at) {
  // The payment window of the session is a widget.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "posting";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  ChildCompany company(args.at(0));
  PurchaseSettings();
  // Every child writes the same clock and keys.
  Environment().Now = [] { return EncodeDate(2026, 3, 14) + 0.5; };
  int32_t next = 0;
  Environment().Random = [&next](int32_t range) { return range <= 0 ? 0 : next++ % range; };
  PaymentSession session;
  auto run = PurchaseWithAdvance(*company.modules, session, Vuelto("2", "10", 4, 1));
  kelvo_test::KillAtCommitStep(std::stoi(args.back()));
  run->DeriveSwitches();
  run->Run();
  return run->OkUpdate ? 0 : 1;
}

class PurchaseAdvanceTest : public PostingStepsTest {
 protected:
  void SetUp() override {
    PostingStepsTest::SetUp();
    PurchaseSettings();
    SetStock("P0001", "50");
    SetCosts("P0001", "7");
    SetCounter("NO_COMPRAS", 41);
  }
  std::unique_ptr<TPayablesRun> Purchase(PaymentSession& session, const RegNodoVuelto& vuelto,
                                         TAdelantoQueueRunner runner = {}) {
    return PurchaseWithAdvance(*modules, session, vuelto, std::move(runner));
  }
  std::vector<ledger_test::TRow> Advances() {
    std::vector<ledger_test::TRow> out;
    for (const ledger_test::TRow& row : ledger_test::OfKind(ledger_test::Rows(*modules, "FCP"), 6))
      if (row.Codigo == "PR001") out.push_back(row);
    return out;
  }
};

TEST_F(PurchaseAdvanceTest, TheChangeIsTheSuppliersAdvanceInLocalCurrency) {
  struct TCase {
    const char* what;
    RegNodoVuelto vuelto;
    const char *monto, *ext, *factor, *pago, *bs;
  } cases[] = {
      // 10 at a factor that divides by 4: 2.50 local.
      {"divide", Vuelto("2", "10", 4, 1), "2.5", "10", "4", "10", "2.5"},
      // 10 at 36.50 that multiplies: 365.00 local.
      {"multiply", Vuelto("2", "10", 36.5, 0), "365", "10", "36.5", "10", "365"},
      // Change in the local currency stays as it is.
      {"local", Vuelto("1", "18.8", 1, 0), "18.8", "0", "0", "18.8", "0"},
  };
  std::size_t seen = 0;
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.what);
    PaymentSession session;
    auto run = Purchase(session, k.vuelto);
    run->DeriveSwitches();
    run->Run();
    ASSERT_TRUE(run->OkUpdate);
    const std::string number = run->EncabezadoOperacion.NumeroDocumento.str();
    const auto rows = Advances();
    ASSERT_EQ(rows.size(), ++seen);
    const ledger_test::TRow& a = rows.back();
    EXPECT_EQ(a.Monto, Curr(k.monto));
    EXPECT_EQ(a.Saldo, Curr(k.monto));
    EXPECT_EQ(a.MontoExt, Curr(k.ext));
    EXPECT_EQ(a.SaldoExt, Curr(k.ext));
    EXPECT_EQ(a.Factor, Curr(k.factor));
    EXPECT_EQ(a.VieneDe, 1);
    EXPECT_EQ(ledger_test::FirstLine(a.Memo), "Adelanto x Cambio Documento #" + number + " ");
    EXPECT_EQ(a.Pagos[0].TipoPago, 0);
    EXPECT_EQ(a.Pagos[0].MontoPago, Curr(k.pago));
    EXPECT_EQ(a.Pagos[0].MontoBsViejos, Curr(k.bs));
  }
  EXPECT_EQ(Counter("NO_COMPRAS"), 44);
}

TEST_F(PurchaseAdvanceTest, OnlyChangeLeftAsAnAdvanceIsOne) {
  RegNodoVuelto v = Vuelto("2", "10", 4, 1);
  EXPECT_TRUE(EsAdelantoXCambio(true, true, v));
  EXPECT_FALSE(EsAdelantoXCambio(false, true, v));
  EXPECT_FALSE(EsAdelantoXCambio(true, false, v));
  v.CodeVuelto = "0";  // given back in cash
  EXPECT_FALSE(EsAdelantoXCambio(true, true, v));
  v = Vuelto("2", "10", 4, 1);
  v.OrigenVuelto = 1;
  EXPECT_FALSE(EsAdelantoXCambio(true, true, v));
  v = Vuelto("2", "0", 4, 1);
  EXPECT_FALSE(EsAdelantoXCambio(true, true, v));
}

TEST_F(PurchaseAdvanceTest, AFailedAdvanceTakesThePurchaseWithIt) {
  const auto headers = TableRows(*modules, "SOperacionInv");
  const auto payables = ledger_test::Rows(*modules, "FCP").size();
  PaymentSession session;
  // The advance is written, then fails: nothing of either stays.
  auto run = Purchase(session, Vuelto("2", "10", 4, 1), [](std::unique_ptr<LedgerQueuePoster> queue, std::string& e) {
    queue->ActualizarTransacciones();
    e = "fallo simulado";
    return false;
  });
  run->DeriveSwitches();
  EXPECT_THROW(run->Run(), std::exception);
  EXPECT_FALSE(run->OkUpdate);
  EXPECT_EQ(TableRows(*modules, "SOperacionInv"), headers);
  EXPECT_EQ(ledger_test::Rows(*modules, "FCP").size(), payables);
  EXPECT_EQ(Counter("NO_COMPRAS"), 41);
}

TEST_F(PurchaseAdvanceTest, AFailureAtAnyWriteLeavesNothing) {
  std::vector<std::unique_ptr<PaymentSession>> sessions;
  const int posts = FailEveryPost([&]() -> std::unique_ptr<PostingRun> {
    sessions.push_back(std::make_unique<PaymentSession>());
    return Purchase(*sessions.back(), Vuelto("2", "10", 4, 1));
  });
  EXPECT_GE(posts, 2);
}

TEST_F(PurchaseAdvanceTest, AKillAtEveryCommitStepLeavesAllOrNothing) {
  EXPECT_GE(KillAtEveryCommitStep("purchase_advance_killed_at", {},
                                  {"SinvDep", "SFixed", "Scuentasxpagar", "SDetalleCompra"}),
            3);
}

}  // namespace
