// Invoices totalled and posted headless by other processes on one company:
// two stations posting at once draw distinct consecutive numbers; a station
// killed inside its posting, before or during the commit, leaves the
// company with all of the invoice or none of it.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <set>

#include "documents/sales/sales_header_builder.h"
#include "engine/storage/commit_journal.h"
#include "tests/documents_posting/posting_fixture.h"
#include "tests/support/scenario.h"

namespace {

// A run whose last step, inside the transaction, can kill its process.
class TKillableRun : public PostingRun {
 public:
  using PostingRun::PostingRun;
  bool KillInLastStep = false;
  void UpdateCargoXTransformacion() override {
    PostingRun::UpdateCargoXTransformacion();
    if (KillInLastStep) ::kill(::getpid(), SIGKILL);
  }
};

// The clerk's invoice, totalled headless: P0001 × 10 at 1.50 and P0003 × 2
// at 3.80 to C0001 from warehouse 1, gross 22.60, tax 3.62, paid 30.00 in
// cash (change 3.78).
std::unique_ptr<TKillableRun> HeadlessInvoice(TKelvoDataModules& modules) {
  TKelvoSettings& s = Settings();
  s.DecimalAllowMto = 2;
  s.Impuesto1 = s.PorcentImpuesto1 = true;
  s.MtoIva1 = Curr("16");
  s.Impuesto2 = false;
  s.ManageCentimos = true;
  s.CodigoMonedaLocal = "1";
  auto run = std::make_unique<TKillableRun>(modules);
  run->TipoOperacion = _Ventas;
  run->AumentaCorrelativo = true;
  auto line = [](const char* code, const char* quantity, const char* price, const char* tax, const char* cost) {
    auto item = std::make_shared<RegItemsProducto>();
    item->Code = item->RealCode = code;
    item->Cantidad = Curr(quantity);
    item->PrecioSinDescuento = item->PrecioConDescuento = Curr(price);
    item->MontoImpuesto1 = Curr(tax);
    item->IVA1 = Curr("16");
    item->PrecioDeVenta = item->CostoPrecio = Curr(price) + Curr(tax);
    item->CostoReal = Curr(cost);
    item->DepositoUpdateS = 1;
    return item;
  };
  run->ListUpdate = {{"P0001", line("P0001", "10", "1.50", "0.24", "1.20")},
                     {"P0003", line("P0003", "2", "3.80", "0.61", "3.00")},
                     {"", nullptr}};
  TTotalVentasCalculator c;
  c.Reg.T_Neto = c.Reg.T_BaseImponible = Curr("22.60");
  c.Reg.T_Impuesto1 = Curr("3.62");
  c.Edit_Impuesto2.Visible = false;
  c.Edit_DescuentoCuadre.Visible = false;
  c.MonedasReg._AllowCredito = true;
  c.InitFields();
  TTotalVentasCalculator::SetValue(c.Edit_TotalCancelado, Curr("30"));
  TTotalVentasCalculator::SetValue(c.Edit_Vuelto, Curr("3.78"));
  TTotalVentasCalculator::SetValue(c.Edit_Saldo, Currency());
  c.Edit_Condiciones = "Contado";
  TSalesHeaderBuilder b;
  b.Window.PrxDocumento = "NO_FACTURA";
  b.Window.DepSource = 1;
  b.Window.MonedaOperacion = 1;
  b.Window.KeyCliente = "C0001";
  b.Window.CostoOperacion = Curr("22.60");
  b.Totals.Calc = &c;
  TRegMontoCancelado cash;
  cash.Monto = Curr("30");
  b.Totals.Pagos.Exists = true;
  b.Totals.Pagos.Lines = {cash};
  run->EncabezadoOperacion.StatusOp = StatusProcesada;
  b.Build(run->EncabezadoOperacion);
  TryEncodeDate(2026, 3, 15, run->EncabezadoOperacion.TotalF_Emision);
  return run;
}

KELVO_SCENARIO(post_headless_invoices) {
  ChildCompany company(args.at(0));
  const int count = std::stoi(args.at(1));
  company.modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&company.modules->SistemaFiles.qzDataBaseI,
                                                                     false);
  company.modules->SistemaFiles.SistemaOpenFiles();
  kelvo_test::ScenarioWait();  // both stations start together
  int refused = 0;
  for (int i = 0; i < count;) {
    auto run = HeadlessInvoice(*company.modules);
    run->DeriveSwitches();
    try {
      run->Run();
    } catch (const nuxtor::EDatabaseError&) {
      // Locked past the engine's retries: rolled back whole, posted again.
      if (++refused > 100) return 2;
      continue;
    }
    if (!run->OkUpdate) return 1;
    ++i;
  }
  return 0;
}

// Posts one invoice and dies: "before" in its last step, "during" once
// the commit has written its first table in place.
KELVO_SCENARIO(post_invoice_and_die) {
  ChildCompany company(args.at(0));
  auto run = HeadlessInvoice(*company.modules);
  if (args.at(1) == "before") {
    run->KillInLastStep = true;
  } else {
    nuxtor::SetCommitStepHook([](nuxtor::TCommitStep step, int32_t table) {
      if (step == nuxtor::TCommitStep::TableWritten && table == 1) ::kill(::getpid(), SIGKILL);
    });
  }
  run->DeriveSwitches();
  run->Run();
  return 0;  // not reached
}

class InvoiceProcessTest : public PostingTest {
 protected:
  int Headers() { return static_cast<int>(TableRows(*modules, "SOperacionInv").size()); }
};

TEST_F(InvoiceProcessTest, TwoStationsPostTwentyInvoicesEachWithConsecutiveNumbers) {
  SetCounter("NO_FACTURA", 1);
  modules.reset();
  kelvo_test::ScenarioProcess first("post_headless_invoices", {folder, "20"});
  kelvo_test::ScenarioProcess second("post_headless_invoices", {folder, "20"});
  first.SendLine("go");
  second.SendLine("go");
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);
  CreateModules();
  ConnectCompany(*modules);
  EXPECT_EQ(Counter("NO_FACTURA"), 41);
  std::set<std::string> numbers;
  nuxtor::TNUXTORTable& h = LastHeader();
  int headers = 0;
  for (h.First(); !h.Eof(); h.Next(), ++headers) numbers.insert(h.FieldByName("FTI_DOCUMENTO")->AsString());
  EXPECT_EQ(headers, 40);
  ASSERT_EQ(numbers.size(), 40u);
  EXPECT_EQ(*numbers.begin(), "00000001");
  EXPECT_EQ(*numbers.rbegin(), "00000040");
  EXPECT_EQ(TableRows(*modules, "SDetalleVenta").size(), 80u);
}

TEST_F(InvoiceProcessTest, AStationKilledBeforeItsCommitLeavesNothing) {
  const auto before = ReceivableSnapshot(*modules);
  modules.reset();
  kelvo_test::ScenarioProcess child("post_invoice_and_die", {folder, "before"});
  EXPECT_EQ(child.Wait(), 128 + SIGKILL);
  CreateModules();
  ConnectCompany(*modules);
  EXPECT_EQ(ReceivableSnapshot(*modules), before);
  EXPECT_EQ(Counter("NO_FACTURA"), 125);
}

TEST_F(InvoiceProcessTest, AStationKilledDuringItsCommitLeavesAllOrNothing) {
  const auto before = ReceivableSnapshot(*modules);
  modules.reset();
  kelvo_test::ScenarioProcess child("post_invoice_and_die", {folder, "during"});
  EXPECT_EQ(child.Wait(), 128 + SIGKILL);
  CreateModules();
  ConnectCompany(*modules);
  const auto after = ReceivableSnapshot(*modules);
  if (after == before) {
    EXPECT_EQ(Counter("NO_FACTURA"), 125);
    return;
  }
  // All of it: the header, both lines, the stock, the number drawn.
  EXPECT_EQ(Headers(), 1);
  EXPECT_EQ(TableRows(*modules, "SDetalleVenta").size(), 2u);
  EXPECT_EQ(Counter("NO_FACTURA"), 126);
  EXPECT_NE(after.at("SinvDep"), before.at("SinvDep"));
  EXPECT_NE(after.at("Scuentasxcobrar"), before.at("Scuentasxcobrar"));
}

}  // namespace
