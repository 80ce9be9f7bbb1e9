// Postings of two processes on one company: numbers drawn under the
// counter's lock, a number held by an open transaction, and a child killed
// inside its posting (an invoice, a long transfer).
#include <gtest/gtest.h>

#include <signal.h>

#include <set>

#include "core/data/data_transaction.h"
#include "core/numbering_service.h"
#include "tests/documents_posting/posting_fixture.h"
#include "tests/support/scenario.h"

namespace {

// A stored purchase of one line, numbered from the pending purchase counter.
std::unique_ptr<TRecordingRun> StoredPurchase(TKelvoDataModules& modules) {
  auto run = std::make_unique<TRecordingRun>(modules);
  run->TipoOperacion = _Compras;
  run->AumentaCorrelativo = true;
  run->EncabezadoOperacion.NameDocumento = "NO_COMPRAS";
  run->EncabezadoOperacion.StatusOp = StatusPendiente;
  auto item = std::make_shared<RegItemsProducto>();
  item->Code = item->RealCode = "P0001";
  item->Cantidad = Curr("1");
  run->ListUpdate = {{"P0001", item}, {"", nullptr}};
  return run;
}

KELVO_SCENARIO(post_stored_purchases) {
  ChildCompany company(args.at(0));
  return PostSideBySide(company, std::stoi(args.at(1)), StoredPurchase);
}

// Draws one number inside a transaction and holds it until told to roll
// back.
KELVO_SCENARIO(hold_number) {
  ChildCompany company(args.at(0));
  TSistemaFiles& sistema = company.modules->SistemaFiles;
  sistema.SistemaOpenFiles();
  TDataTransaction transaction(sistema.qzDataBaseI, {&sistema.F_CONFIGINIT});
  NumberingService numbering(sistema);
  kelvo_test::ScenarioSay(numbering.Draw("NO_FACTURA", ""));
  kelvo_test::ScenarioWait();
  transaction.Rollback();
  kelvo_test::ScenarioSay("rolled back");
  kelvo_test::ScenarioWait();
  return 0;
}

// Posts the invoice and stops in its last step, inside the transaction.
KELVO_SCENARIO(post_and_hang) {
  ChildCompany company(args.at(0));
  auto run = TestInvoice(*company.modules);
  HoldInLastStep(*run);
  run->DeriveSwitches();
  run->Run();
  return 0;
}

// Posts the credit invoice with its receivable side and stops in its last
// step, inside the transaction.
KELVO_SCENARIO(post_credit_invoice_and_hang) {
  ChildCompany company(args.at(0));
  auto run = CreditInvoice(*company.modules);
  run->LastStep = [] {
    kelvo_test::ScenarioSay("held");
    kelvo_test::ScenarioWait();
  };
  run->DeriveSwitches();
  run->Run();
  return 0;
}

// The credit invoice, killed at the step given in args[1] (commit_kill.h).
KELVO_SCENARIO(post_credit_invoice_killed_at) {
  ChildCompany company(args.at(0));
  auto run = CreditInvoice(*company.modules);
  run->DeriveSwitches();
  SameRunEveryTime();
  kelvo_test::KillAtCommitStep(std::stoi(args.at(1)));
  run->Run();
  return run->OkUpdate ? 0 : 1;
}

// A numbered transfer of 200 lines from warehouse 1 to 2 through the real
// stock step, killed at the step given in args[1] (commit_kill.h).
KELVO_SCENARIO(post_transfer_killed_at) {
  ChildCompany company(args.at(0));
  PostingRun run(*company.modules);
  run.TipoOperacion = _Traslados;
  run.AumentaCorrelativo = true;
  RegEncOperacion& h = run.EncabezadoOperacion;
  h.Tipo_Documento = _Traslados;
  h.NameDocumento = "NO_TRANSFERENCIAS";
  h.StatusOp = StatusProcesada;
  h.Dep_Source = 1;
  h.Dep_Target = 2;
  h.Total_FactorCambio = Curr("1");
  for (int32_t i = 0; i < 200; ++i) {
    auto item = std::make_shared<RegItemsProducto>();
    item->Code = item->RealCode = i % 2 == 0 ? "P0001" : "P0002";
    item->Cantidad = item->CantOriginal = item->CantDescarga = Curr("1");
    item->CostoPrecio = item->CostoReal = Curr("1.2");
    item->UsaDepositos = true;
    item->DepositoUpdateS = 1;
    item->DepositoUpdateD = 2;
    item->RandomPosTran = i + 1;
    run.ListUpdate.push_back({item->RealCode.str(), item});
  }
  run.ListUpdate.push_back({"", nullptr});
  run.DeriveSwitches();
  SameRunEveryTime();
  kelvo_test::KillAtCommitStep(std::stoi(args.at(1)));
  run.Run();
  return run.OkUpdate ? 0 : 1;
}

class PostingProcessTest : public PostingTest {};

TEST_F(PostingProcessTest, TwoProcessesDrawDistinctContiguousNumbers) {
  SetCounter("NO_COMPRASPENDIENTE", 1);
  modules.reset();
  EXPECT_EQ(kelvo_test::RunSideBySide("post_stored_purchases", {folder, "20"}), std::make_pair(0, 0));
  CreateModules();
  ConnectCompany(*modules);
  EXPECT_EQ(Counter("NO_COMPRASPENDIENTE"), 41);
  std::set<std::string> numbers;
  nuxtor::TNUXTORTable& h = LastHeader();
  for (h.First(); !h.Eof(); h.Next()) numbers.insert(h.FieldByName("FTI_DOCUMENTO")->AsString());
  ASSERT_EQ(numbers.size(), 40u);
  EXPECT_EQ(*numbers.begin(), "00000001");
  EXPECT_EQ(*numbers.rbegin(), "00000040");
}

TEST_F(PostingProcessTest, AHeldNumberWaitsForTheRollback) {
  modules.reset();
  kelvo_test::ScenarioProcess holder("hold_number", {folder});
  EXPECT_EQ(holder.ReadLine(), "00000125");
  Settings()._MAXRETRYCOUNT = 2;
  Settings()._MAXWAITTIME = 10;
  CreateModules();
  ConnectCompany(*modules);
  NumberingService numbering(sistema());
  try {
    numbering.Draw("NO_FACTURA", "");
    ADD_FAILURE() << "drew a number held by another transaction";
  } catch (const nuxtor::EDatabaseError& error) {
    // The engine's lock refusal (record locked, or the lock not obtained).
    const std::string text = error.what();
    EXPECT_TRUE(text.find("10241") != std::string::npos || text.find("10258") != std::string::npos) << text;
  }
  holder.SendLine("rollback");
  EXPECT_EQ(holder.ReadLine(), "rolled back");
  EXPECT_EQ(numbering.Draw("NO_FACTURA", ""), "00000125");
  holder.SendLine("end");
  EXPECT_EQ(holder.Wait(), 0);
}

// Killed in its last step, before the commit.
TEST_F(PostingProcessTest, AChildKilledBeforeTheCommitLeavesNothing) {
  const auto before = CompanySnapshot(*modules);
  modules.reset();
  kelvo_test::ScenarioProcess child("post_and_hang", {folder});
  ASSERT_EQ(child.ReadLine(), "held");
  ::kill(child.Pid(), SIGKILL);
  child.Wait();
  CreateModules();
  ConnectCompany(*modules);
  EXPECT_EQ(CompanySnapshot(*modules), before);
  EXPECT_EQ(Counter("NO_FACTURA"), 125);
}

TEST_F(PostingProcessTest, AChildKilledInsideACreditInvoiceLeavesNoLedgerRowOrStatistic) {
  const auto before = ReceivableSnapshot(*modules);
  modules.reset();
  kelvo_test::ScenarioProcess child("post_credit_invoice_and_hang", {folder});
  ASSERT_EQ(child.ReadLine(), "held");
  ::kill(child.Pid(), SIGKILL);
  child.Wait();
  CreateModules();
  ConnectCompany(*modules);
  EXPECT_EQ(ReceivableSnapshot(*modules), before);
  EXPECT_EQ(Counter("NO_FACTURA"), 125);
}

// Killed at every step of its commit, between the tables written in place
// too: header, lines, ledger rows, statistics and counters all there or
// none.
TEST_F(PostingProcessTest, AChildKilledAtEveryStepOfACreditInvoiceCommitLeavesAllOrNothing) {
  EXPECT_GE(KillAtEveryCommitStep("post_credit_invoice_killed_at", {},
                                  {"Scuentasxcobrar", "SRetencioncliente", "SFixed", "SHistoricoCliente",
                                   "Scargosfijos", "SClientesDetalle", "SinvDep"}),
            5);
}

// A 200-line transfer killed at every step of its commit: document, lines,
// both warehouses' stock, statistics and the counter all there or none.
TEST_F(PostingProcessTest, AChildKilledAtEveryStepOfALongTransferCommitLeavesAllOrNothing) {
  EXPECT_GE(KillAtEveryCommitStep("post_transfer_killed_at", {}, {"SinvDep", "SFixed"}), 5);
}

}  // namespace
