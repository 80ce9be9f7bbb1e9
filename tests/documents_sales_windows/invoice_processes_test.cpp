// Invoices totalled and posted headless by other processes on one company:
// two stations posting at once draw distinct consecutive numbers (and so do
// quotes, orders and delivery notes, each from its own counter); a station
// killed inside its posting, before or during the commit, leaves the
// company with all of the invoice or none of it.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <set>

#include "documents/sales/sales_header_builder.h"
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
  return PostSideBySide(company, std::stoi(args.at(1)), HeadlessInvoice);
}

// The same lines posted open as another kind (args: the company, how many,
// the kind, its counter): a quote, an order or a delivery note.
KELVO_SCENARIO(post_headless_open_documents) {
  ChildCompany company(args.at(0));
  const int32_t kind = std::stoi(args.at(2));
  const std::string counter = args.at(3);
  return PostSideBySide(company, std::stoi(args.at(1)), [&](TKelvoDataModules& modules) {
    std::unique_ptr<TKillableRun> run = HeadlessInvoice(modules);
    run->TipoOperacion = static_cast<TOpInventario>(kind);
    RegEncOperacion& h = run->EncabezadoOperacion;
    h.NameDocumento = counter;
    h.StatusOp = StatusTransito;
    h.Total_RegistroCancelado = AFormadePago{};
    return std::unique_ptr<PostingRun>(std::move(run));
  });
}

// Posts one invoice and dies in its last step, before the commit.
KELVO_SCENARIO(post_invoice_and_die) {
  ChildCompany company(args.at(0));
  auto run = HeadlessInvoice(*company.modules);
  run->KillInLastStep = true;
  run->DeriveSwitches();
  run->Run();
  return 0;  // not reached
}

// Posts one invoice killed at the step given in args[1] (commit_kill.h).
KELVO_SCENARIO(post_invoice_killed_at) {
  ChildCompany company(args.at(0));
  SameRunEveryTime();
  auto run = HeadlessInvoice(*company.modules);
  run->DeriveSwitches();
  kelvo_test::KillAtCommitStep(std::stoi(args.at(1)));
  run->Run();
  return run->OkUpdate ? 0 : 1;
}

class InvoiceProcessTest : public PostingTest {};

TEST_F(InvoiceProcessTest, TwoStationsPostTwentyInvoicesEachWithConsecutiveNumbers) {
  SetCounter("NO_FACTURA", 1);
  modules.reset();
  EXPECT_EQ(kelvo_test::RunSideBySide("post_headless_invoices", {folder, "20"}), std::make_pair(0, 0));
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

// Quotes, orders and delivery notes posted open by two stations at once:
// each kind's own counter gives every document a number of its own, in
// turn.
TEST_F(InvoiceProcessTest, TwoStationsPostOpenDocumentsOfEachKindWithConsecutiveNumbers) {
  const struct {
    int32_t kind;
    const char* counter;
  } kinds[] = {{_Presupuestos, "NO_PRESUPUESTO"}, {_Pedidos, "NO_PEDIDO"}, {_NEntregaClientes, "NO_NOTAENTREGA"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.counter);
    SetCounter(k.counter, 1);
    modules.reset();
    {
      const std::vector<std::string> args{folder, "10", std::to_string(k.kind), k.counter};
      EXPECT_EQ(kelvo_test::RunSideBySide("post_headless_open_documents", args), std::make_pair(0, 0));
    }
    CreateModules();
    ConnectCompany(*modules);
    EXPECT_EQ(Counter(k.counter), 21);
    std::set<std::string> numbers;
    int headers = 0;
    nuxtor::TNUXTORTable& h = LastHeader();
    for (h.First(); !h.Eof(); h.Next()) {
      if (h.FieldByName("FTI_TIPO")->AsInteger() != k.kind) continue;
      ++headers;
      numbers.insert(h.FieldByName("FTI_DOCUMENTO")->AsString());
    }
    EXPECT_EQ(headers, 20);
    ASSERT_EQ(numbers.size(), 20u);
    EXPECT_EQ(*numbers.begin(), "00000001");
    EXPECT_EQ(*numbers.rbegin(), "00000020");
  }
}

TEST_F(InvoiceProcessTest, AStationKilledBeforeItsCommitLeavesNothing) {
  const auto before = ReceivableSnapshot(*modules);
  modules.reset();
  kelvo_test::ScenarioProcess child("post_invoice_and_die", {folder});
  EXPECT_EQ(child.Wait(), 128 + SIGKILL);
  CreateModules();
  ConnectCompany(*modules);
  EXPECT_EQ(ReceivableSnapshot(*modules), before);
  EXPECT_EQ(Counter("NO_FACTURA"), 125);
}

// Killed at every step of its commit, between the tables written in place
// too: header, lines, stock, ledger rows, statistics and the number all
// there or none.
TEST_F(InvoiceProcessTest, AStationKilledAtEveryStepOfItsCommitLeavesAllOrNothing) {
  EXPECT_GE(KillAtEveryCommitStep("post_invoice_killed_at", {},
                                  {"Scuentasxcobrar", "SRetencioncliente", "SFixed", "SHistoricoCliente",
                                   "Scargosfijos", "SClientesDetalle", "SinvDep"}),
            5);
}

}  // namespace
