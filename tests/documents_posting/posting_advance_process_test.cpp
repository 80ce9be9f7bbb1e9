// A child killed anywhere in the commit of an invoice paid with a customer's
// advance, or of a paid purchase, leaves all of the document or none of it:
// header, lines, stock, ledger rows, the advance, its note and the party's
// balances move together.
#include <gtest/gtest.h>

#include <signal.h>

#include <vector>

#include <QApplication>

#include "engine/storage/commit_journal.h"
#include "engine/storage/table_journal.h"
#include "tests/documents_posting/advance_documents.h"
#include "tests/support/scenario.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

int32_t hook_calls = 0;
int32_t kill_at_call = 0;
void CountHookCall() {
  if (++hook_calls == kill_at_call) ::kill(::getpid(), SIGKILL);
}

void DocumentSettings() {
  TKelvoSettings& s = Settings();
  s.DecimalAllowMto = 2;
  s.CodigoMonedaLocal = "1";
  s.ManageMonedas = true;
  s.MtoIva1 = Curr("16");
}

// args: company folder, "factura" or "compra", the advance ticked, the hook
// call to die at (0: never). Says "committed" and the hook calls.
KELVO_SCENARIO(post_advance_document_killed_at) {
  // The payment window of the session is a widget.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "posting";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  ChildCompany company(args.at(0));
  DocumentSettings();
  PaymentSession session;
  std::unique_ptr<PostingRun> run;
  if (args.at(1) == "factura") {
    run = AdvanceInvoice(*company.modules, session, "4.5", "100", {std::stoi(args.at(2))});
  } else {
    run = PurchaseOfPR001(*company.modules, session, "81.2");
  }
  kill_at_call = std::stoi(args.at(3));
  nuxtor::SetFlushStepHook([](nuxtor::TFlushStep) { CountHookCall(); });
  nuxtor::SetCommitStepHook([](nuxtor::TCommitStep, int32_t) { CountHookCall(); });
  run->DeriveSwitches();
  run->Run();
  nuxtor::SetFlushStepHook(nullptr);
  nuxtor::SetCommitStepHook(nullptr);
  kelvo_test::ScenarioSay("committed " + std::to_string(hook_calls));
  return 0;
}

class PostingAdvanceProcessTest : public PostingStepsTest {
 protected:
  void SetUp() override {
    PostingStepsTest::SetUp();
    DocumentSettings();
    SetStock("P0001", "50");
    SetStock("P0002", "50");
  }

  // What a posting of `document` moves: row counts, the open advances, the
  // party's balances and statistics, the stock and the counters.
  std::vector<double> Observed(const std::string& document) {
    std::vector<double> values;
    for (const char* name : {"SOperacionInv", "SDetalleVenta", "SDetalleCompra", "SRetencionProveedor"})
      values.push_back(static_cast<double>(TableRows(*modules, name).size()));
    for (const char* prefix : {"FCC", "FCP"}) {
      const auto rows = ledger_test::Rows(*modules, prefix);
      values.push_back(static_cast<double>(rows.size()));
      double open = 0;
      for (const ledger_test::TRow& row : rows)
        if (row.Tipo == 6) open += row.SaldoExt.ToDouble() + row.Saldo.ToDouble();
      values.push_back(open);
    }
    Open(fixed_, "SFixed");
    const bool invoice = document == "factura";
    EXPECT_TRUE(fixed_.FindKey({Variant(invoice ? "9" : "A"), Variant(invoice ? "C0001" : "PR001")}));
    values.push_back(fixed_.FieldByName("FX_SALDOADELANTO")->AsCurrency().ToDouble());
    values.push_back(fixed_.FieldByName("FX_SALDOADELANTOEXT")->AsCurrency().ToDouble());
    // Column 0 of plane 0, row 16 of the party's statistics (as Stat reads it).
    nuxtor::TField& statistics = *fixed_.FieldByName("FX_ESTADISTICA");
    const std::vector<uint8_t> bytes = statistics.IsNull() ? std::vector<uint8_t>() : statistics.AsBytes();
    fixed_.Close();
    values.push_back(
        TStatisticsRecord::FromBlob(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
            .Get(0, 16, 0));
    Open(stock_, "SinvDep");
    double stock = 0;
    for (stock_.First(); !stock_.Eof(); stock_.Next()) stock += stock_.FieldByName("FT_EXISTENCIA")->AsCurrency().ToDouble();
    stock_.Close();
    values.push_back(stock);
    for (const int32_t counter : Counters({"NO_FACTURA", "NO_NOTASCREDITO", "NO_RECIBOCAJA"})) values.push_back(counter);
    return values;
  }

  static std::vector<double> Minus(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i] - b[i];
    return out;
  }

  // Posts `document` in a child dying at hook call `kill_at` (0: never; a
  // commit with fewer calls than that ends normally); what the posting
  // moved. `said` gets the child's last line, `killed` whether it died.
  std::vector<double> PostInChild(const std::string& document, int32_t kill_at, std::string* said = nullptr,
                                  bool* killed = nullptr) {
    const int32_t advance = document == "factura" ? CustomerForeignAdvance(*modules) : 0;
    const std::vector<double> before = Observed(document);
    modules.reset();
    std::vector<std::string> lines;
    const int status = children_.Run({folder, document, std::to_string(advance), std::to_string(kill_at)}, &lines);
    const std::string line = lines.empty() ? std::string() : lines.front();
    if (said != nullptr) *said = line;
    if (killed != nullptr) *killed = status == 128 + SIGKILL;
    EXPECT_TRUE(status == 0 || (kill_at > 0 && status == 128 + SIGKILL)) << status << " " << line;
    CreateModules();
    ConnectCompany(*modules);
    DocumentSettings();
    return Minus(Observed(document), before);
  }

  // The children, each forked from one started once (scenario.h).
  kelvo_test::ScenarioServer children_{"post_advance_document_killed_at"};
};

TEST_F(PostingAdvanceProcessTest, AChildKilledDuringTheCommitLeavesAllOrNothing) {
  for (const std::string document : {"factura", "compra"}) {
    SCOPED_TRACE(document);
    std::string said;
    const std::vector<double> whole = PostInChild(document, 0, &said);
    ASSERT_EQ(said.rfind("committed ", 0), 0u) << said;
    const int32_t calls = std::stoi(said.substr(10));
    ASSERT_GT(calls, 5);
    const std::vector<double> nothing(whole.size(), 0.0);
    ASSERT_NE(whole, nothing);
    // Six points spread over the journaled flushes and the commit's steps
    // (a later posting may flush a table or two fewer than the first).
    constexpr int32_t kPoints = 6;
    int killed_runs = 0;
    for (int32_t i = 1; i <= kPoints; ++i) {
      const int32_t kill_at = std::max(1, (calls - 2) * i / kPoints);
      SCOPED_TRACE(kill_at);
      bool killed = false;
      const std::vector<double> moved = PostInChild(document, kill_at, nullptr, &killed);
      EXPECT_TRUE(moved == whole || moved == nothing) << "a half-written posting";
      killed_runs += killed ? 1 : 0;
    }
    EXPECT_GE(killed_runs, kPoints - 1);
  }
}

}  // namespace
