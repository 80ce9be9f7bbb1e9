// A final batch run on the demo company: C0002 (monthly, P0004) and C0003
// (biweekly, P0001 × 2, three instalments) are due from the first of this
// month; C0001 has no charge. Each document is posted with its date advance
// in one transaction; a posting that fails lists its customer and leaves
// it unbilled, with no number lost.
#include "documents/batch/batch_run.h"

#include "documents/batch/batch_print.h"
#include "documents/batch/batch_tables.h"

#include <gtest/gtest.h>

#include "core/kelvo_library.h"
#include "documents/posting/posting_run.h"
#include "tests/inventory_editors/editors_fixture.h"
#include "tests/support/scenario.h"

#include <csignal>

namespace {

// Reads results back from the tables themselves, not only from the run's outcome, so that a test
// sees what was really written.
class BatchRunTest : public EditorsTest {
 protected:
  // Also sets the member first, which the date checks and Invoices() use, so each test calls it
  // before either. The cut-off and working date are the 11th of the current month.
  TBatchRunSettings Settings_() {
    TBatchRunSettings s;
    int year = 0, month = 0, day = 0;
    DecodeDate(Date(), year, month, day);
    first = EncodeDate(year, month, 1);
    s.CutOff = first + 10;
    s.WorkingDate = first + 10;
    s.DiasVencimiento = 30;
    return s;
  }
  // The batch invoices: customer, number, purchase-order text, batch.
  std::vector<std::string> Invoices() {
    std::vector<std::string> out;
    nuxtor::TNUXTORTable& t = Open("SOperacionInv");
    for (t.First(); !t.Eof(); t.Next()) {
      // Kind 11 is the invoice; quotes and other kinds are left out, so an empty result means no
      // invoice was posted.
      if (t.FieldByName("FTI_TIPO")->AsInteger() != 11) continue;
      // One text per invoice, in table order. The due date becomes "vence+30" when it is the
      // working date plus 30 days, that is first + 40, and "?" otherwise, so a wrong date shows up
      // in the comparison.
      out.push_back(t.FieldByName("FTI_RESPONSABLE")->AsString() + " " + t.FieldByName("FTI_DOCUMENTO")->AsString() +
                    " " + t.FieldByName("FTI_ORDENCOMPRA")->AsString() + " " +
                    t.FieldByName("FTI_FACTURASLOTERANDOM")->AsString() + " " +
                    (t.FieldByName("FTI_FECHAVENCIDO")->AsDateTime() == first + 40 ? "vence+30" : "?") + " " +
                    t.FieldByName("FTI_TOTALBRUTO")->AsCurrency().ToPlainString('.') + "/" +
                    t.FieldByName("FTI_TOTALNETO")->AsCurrency().ToPlainString('.'));
    }
    t.Close();
    return out;
  }
  // Returns -1 when the customer has no row and 0 when the row has no date yet, so the two cases
  // can be told apart.
  TDateTime Corte(const std::string& customer) {
    nuxtor::TNUXTORTable& f = Open("SFixed");
    const bool found = f.FindKey({nuxtor::Variant("9"), nuxtor::Variant(customer)});
    const TDateTime date = found ? f.FieldByName("FX_ULTIMOCORTE")->AsDateTime() : -1;
    f.Close();
    return date;
  }
  int Cuotas(const std::string& customer) {
    nuxtor::TNUXTORTable& c = Open("Scargosfijos");
    int used = -1;
    // Reads through to the end, so with several charges the last one of the customer counts; -1
    // means that there is none.
    for (c.First(); !c.Eof(); c.Next())
      if (c.FieldByName("FCF_CLIENTE")->AsString() == customer) used = c.FieldByName("FCF_CUOTASAPLICADAS")->AsInteger();
    c.Close();
    return used;
  }
  // Returns the field as text, which is why the tests compare counters with "2" and an amount with
  // "8.6".
  std::string Sistema(const char* field) {
    nuxtor::TNUXTORTable& s = Open("SSistema");
    s.First();
    const std::string value = s.FieldByName(field)->AsString();
    s.Close();
    return value;
  }

  // The first of the current month once Settings_() has run; zero before that.
  TDateTime first = 0;
};

// Fails while posting the document of `customer`.
class TFailingRun : public PostingRun {
 public:
  TFailingRun(TKelvoDataModules& modules, std::string customer) : PostingRun(modules), customer_(std::move(customer)) {}
  // The check comes before the base step, and by then the header's customer is filled in. Other
  // customers go through the normal step, so one document fails and the rest of the run is real.
  void UpdateRealCostoDeVentas() override {
    if (EncabezadoOperacion.Responsable == customer_) throw std::runtime_error("fallo simulado");
    PostingRun::UpdateRealCostoDeVentas();
  }

 private:
  std::string customer_;
};

TEST_F(BatchRunTest, DueCustomersGetOneNumberedDocumentEachAndTheirDatesMoveOnePeriod) {
  TBatchRun run(*modules, Settings_());
  const TBatchOutcome outcome = run.Run();
  // The message is read from Failed[0] only when the check fails, and then the list has at least
  // one element.
  ASSERT_TRUE(outcome.Failed.empty()) << outcome.Failed[0].Message;
  EXPECT_EQ(outcome.Documents, 2);
  EXPECT_EQ(outcome.Lote, "00000001");
  ASSERT_EQ(outcome.Numbers.size(), 2u);
  EXPECT_EQ(Invoices(), (std::vector<std::string>{
                            // 5.60 + 16 % (0.896 -> 0.90); 2 x (1.50 + 0.24).
                            "C0002 " + outcome.Numbers[0] + " Facturas en lote : 00000001 00000001 vence+30 5.6/6.5",
                            "C0003 " + outcome.Numbers[1] + " Facturas en lote : 00000001 00000001 vence+30 3/3.48"}));
  // The total is taken before tax: 5.60 + 3.00 = 8.60, where the net amounts would give 9.98.
  EXPECT_EQ(outcome.Total, Currency::Parse("8.60"));
  EXPECT_EQ(std::stoi(outcome.Numbers[1]), std::stoi(outcome.Numbers[0]) + 1);
  EXPECT_EQ(Corte("C0002"), NextBillingDate(first, kMensual)) << "monthly";
  EXPECT_EQ(Corte("C0003"), first + 15) << "biweekly from the 1st";
  EXPECT_EQ(Corte("C0001"), 0) << "no charge, never written";
  // One of the three instalments is used by one billing, although the line has a quantity of 2.
  EXPECT_EQ(Cuotas("C0003"), 1);
  EXPECT_EQ(Sistema("CANTIDAD_ULTIMAFACTURA"), "2");
  EXPECT_EQ(Sistema("MONTO_ULTIMAFACTURA"), "8.6");
  {
    nuxtor::TNUXTORTable& s = Open("SSistema");
    s.First();
    // The date kept for the last batch is the working date of the settings, not the day on which
    // the test runs.
    EXPECT_EQ(s.FieldByName("FECHA_ULTIMAFACTURA")->AsDateTime(), first + 10);
    s.Close();
  }
  EXPECT_EQ(Sistema("NO_FACTURALOTE"), "2");

  TBatchRun again(*modules, Settings_());
  // Nothing is due any more: C0002 has moved to next month and C0003 to the 16th, both after the
  // cut-off on the 11th.
  const TBatchOutcome second = again.Run();
  EXPECT_EQ(second.Documents, 0) << "the same cut-off bills nothing again";
  EXPECT_EQ(Sistema("NO_FACTURALOTE"), "2") << "no document, no batch number";
}

TEST_F(BatchRunTest, AFailedPostingListsItsCustomerAndTheOthersKeepConsecutiveNumbers) {
  TBatchRun run(*modules, Settings_());
  // The run gets its posting object from this function, which makes it possible to put a failing
  // one in its place.
  run.MakePosting = [](TKelvoDataModules& m) { return std::make_unique<TFailingRun>(m, "C0002"); };
  const TBatchOutcome outcome = run.Run();
  ASSERT_EQ(outcome.Failed.size(), 1u);
  EXPECT_EQ(outcome.Failed[0].Customer, "C0002");
  EXPECT_EQ(outcome.Failed[0].Message, "fallo simulado");
  ASSERT_EQ(outcome.Documents, 1);
  // C0002 comes first and fails, yet C0003 still gets batch 00000001: the number drawn inside the
  // failed transaction went back with it.
  EXPECT_EQ(outcome.Lote, "00000001") << "the failed document gave its batch number back";
  EXPECT_EQ(Invoices(), std::vector<std::string>{"C0003 " + outcome.Numbers[0] +
                                                 " Facturas en lote : 00000001 00000001 vence+30 3/3.48"});
  EXPECT_EQ(Corte("C0002"), first) << "unbilled, unchanged";

  // The next run bills exactly the customer left, with the next number.
  TBatchRun rerun(*modules, Settings_());
  // Only C0002 is still due, since C0003 moved to the 16th when it was posted. The following
  // number shows that the failure left no gap.
  const TBatchOutcome second = rerun.Run();
  ASSERT_EQ(second.Documents, 1);
  EXPECT_EQ(std::stoi(second.Numbers[0]), std::stoi(outcome.Numbers[0]) + 1);
  EXPECT_EQ(Corte("C0002"), NextBillingDate(first, kMensual));
}

// Printing comes after the commit: C0002's print fails, its invoice stays
// posted with its date advanced and is listed for the reprint; the run goes
// on and prints C0003. Without "Imprimir Documentos" nothing prints.
TEST_F(BatchRunTest, APrintFailureKeepsThePostingAndTheDateAndListsTheNumberForTheReprint) {
  TBatchRunSettings settings = Settings_();
  settings.Imprimir = true;
  TBatchRun run(*modules, settings);
  std::vector<std::string> asked;
  // Stands in for the printer: it notes each number asked for and throws on the first, which is
  // C0002's document.
  run.PrintDocument = [&](const std::string& number) {
    asked.push_back(number);
    if (asked.size() == 1) throw std::runtime_error("impresora fuera de línea");
    return true;
  };
  const TBatchOutcome outcome = run.Run();
  ASSERT_TRUE(outcome.Failed.empty()) << outcome.Failed[0].Message;
  ASSERT_EQ(outcome.Documents, 2);
  EXPECT_EQ(asked, outcome.Numbers) << "each document printed once, after its posting";
  // A failed print goes into Unprinted and not into Failed: the document exists and only its paper
  // is missing.
  EXPECT_EQ(outcome.Unprinted, std::vector<std::string>{outcome.Numbers[0]});
  EXPECT_EQ(Invoices().size(), 2u);
  EXPECT_EQ(Corte("C0002"), NextBillingDate(first, kMensual)) << "the date moved with the posting";
  EXPECT_EQ(Corte("C0003"), first + 15);

  // The reprint of the range: both ends included, in number order.
  nuxtor::TNUXTORTable& headers = Open("SOperacionInv");
  // The same range call that a reprint uses, with the first and last number of this run.
  const std::vector<TBatchDocumentRef> range = BatchInvoicesInRange(headers, outcome.Numbers[0], outcome.Numbers[1]);
  ASSERT_EQ(range.size(), 2u);
  EXPECT_EQ(range[0].Number, outcome.Numbers[0]);
  EXPECT_EQ(range[1].Number, outcome.Numbers[1]);
  EXPECT_EQ(BatchInvoicesInRange(headers, outcome.Numbers[1], outcome.Numbers[1]).size(), 1u);
  EXPECT_TRUE(BatchInvoicesInRange(headers, "", "").empty()) << "both edits empty reprint nothing";
  headers.Close();

  // 40 days later the cut-off lies beyond the new dates, so there are documents that could be
  // printed; Imprimir is left unset.
  TBatchRunSettings quiet = Settings_();
  quiet.CutOff += 40;
  quiet.WorkingDate += 40;
  TBatchRun second(*modules, quiet);
  bool printed = false;
  second.PrintDocument = [&](const std::string&) { return printed = true; };
  // Without a document in this run the next check would pass for no reason.
  EXPECT_GT(second.Run().Documents, 0);
  EXPECT_FALSE(printed) << "unticked: nothing printed";
}

// The editor's document kind: quotes are kind 9, open (status 4), numbered
// from their own counter; the invoice counter does not move.
TEST_F(BatchRunTest, QuotesAreOpenAndNumberedFromTheirOwnCounter) {
  // With Documento 1 the run makes quotes. Both counters are noted beforehand, because their
  // starting values belong to the demo company.
  TBatchRunSettings settings = Settings_();
  settings.Options.Documento = 1;
  const std::string facturas = Sistema("NO_FACTURA");
  const int presupuestos = std::stoi(Sistema("NO_PRESUPUESTO"));
  TBatchRun run(*modules, settings);
  const TBatchOutcome outcome = run.Run();
  ASSERT_TRUE(outcome.Failed.empty()) << outcome.Failed[0].Message;
  ASSERT_EQ(outcome.Documents, 2);
  EXPECT_TRUE(Invoices().empty());
  nuxtor::TNUXTORTable& t = Open("SOperacionInv");
  std::vector<std::string> quotes;
  // No filter on the kind here: the list must match exactly, so the table holds these two quotes
  // and nothing else.
  for (t.First(); !t.Eof(); t.Next())
    quotes.push_back(t.FieldByName("FTI_TIPO")->AsString() + "/" + t.FieldByName("FTI_STATUS")->AsString() + " " +
                     t.FieldByName("FTI_DOCUMENTO")->AsString());
  t.Close();
  EXPECT_EQ(quotes, (std::vector<std::string>{"9/4 " + outcome.Numbers[0], "9/4 " + outcome.Numbers[1]}));
  EXPECT_EQ(std::stoi(Sistema("NO_PRESUPUESTO")), presupuestos + 2);
  EXPECT_EQ(Sistema("NO_FACTURA"), facturas);
  EXPECT_EQ(Corte("C0002"), NextBillingDate(first, kMensual)) << "billed: the date moves";
}

TEST_F(BatchRunTest, APreliminaryRunWritesOnlyItsTablesAndMovesNoDate) {
  TBatchPreliminary preliminary(*modules);
  ASSERT_TRUE(preliminary.Take());
  TBatchRunSettings settings = Settings_();
  // With this pointer set, Run() fills the preliminary tables instead of posting. The settings do
  // not own the object, so it must outlive the run.
  settings.Preliminary = &preliminary;
  const std::string counter = Sistema("NO_FACTURA");
  TBatchRun run(*modules, settings);
  const TBatchOutcome outcome = run.Run();
  ASSERT_TRUE(outcome.Failed.empty()) << outcome.Failed[0].Message;
  EXPECT_EQ(outcome.Documents, 2);
  ASSERT_EQ(outcome.Review.size(), 2u);
  EXPECT_EQ(outcome.Review[0].Codigo, "C0002");
  // The review lists amounts with tax: 5.60 + 0.90 = 6.50, and 2 × 1.74 = 3.48 for C0003.
  EXPECT_EQ(outcome.Review[0].MontoNeto, Currency::Parse("6.50"));
  EXPECT_EQ(outcome.Review[1].MontoNeto, Currency::Parse("3.48"));
  EXPECT_EQ(preliminary.Headers().RecordCount(), 2);
  EXPECT_EQ(preliminary.Lines().RecordCount(), 2);
  EXPECT_FALSE(preliminary.AllPosted());
  // Released before the company's tables are read, and so that the Load below has to take and read
  // the stored rows afresh.
  preliminary.Release();
  EXPECT_TRUE(Invoices().empty()) << "nothing posted";
  EXPECT_EQ(Sistema("NO_FACTURA"), counter) << "nothing numbered";
  EXPECT_EQ(Corte("C0002"), first);
  // No instalment is used up either; a preliminary leaves no trace in the customers' charges.
  EXPECT_EQ(Cuotas("C0003"), 0);
  // Read back as the review lists it.
  nuxtor::TNUXTORTable& customers = Open("Sclientes");
  TBatchTables::TTables t;
  t.Fixed = &modules->SistemaFiles.FX_FIXED;
  TBatchTables reads(t);
  std::vector<TRegFactLote> list;
  ASSERT_EQ(preliminary.Load(reads, customers, "1", false, list), TBatchPreliminary::TState::Stored);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Codigo, "C0002");
  EXPECT_EQ(list[0].MontoNeto, Currency::Parse("6.50"));
  // Items counts lines, not units: the single line of C0003 has a quantity of 2.
  EXPECT_EQ(list[1].Items, 1);
  EXPECT_EQ(list[1].MontoNeto, Currency::Parse("3.48"));
}

// A reviewed preliminary is posted in two goes, the first with a failure at C0002. It shows that
// rows are marked one by one and that the tables are emptied only when all are marked.
TEST_F(BatchRunTest, PostingTheReviewedPreliminaryMarksOnlyWhatCommittedAndEmptiesTheTablesAtTheEnd) {
  TBatchPreliminary preliminary(*modules);
  ASSERT_TRUE(preliminary.Take());
  TBatchRunSettings settings = Settings_();
  settings.Preliminary = &preliminary;
  // The first run only fills the tables; PostPreliminary then works from these rows.
  ASSERT_EQ(TBatchRun(*modules, settings).Run().Documents, 2);

  TBatchRun post(*modules, settings);
  post.MakePosting = [](TKelvoDataModules& m) { return std::make_unique<TFailingRun>(m, "C0002"); };
  const TBatchOutcome first_post = post.PostPreliminary(preliminary);
  ASSERT_EQ(first_post.Failed.size(), 1u);
  EXPECT_EQ(first_post.Failed[0].Customer, "C0002");
  ASSERT_EQ(first_post.Documents, 1);
  // The batch number belongs to the posting of this preliminary, and the second go below uses it
  // again, as both invoices show.
  EXPECT_EQ(first_post.Lote, "00000001") << "the number its run drew";
  EXPECT_FALSE(preliminary.AllPosted());
  EXPECT_EQ(preliminary.Headers().RecordCount(), 2) << "kept while a row is unmarked";
  EXPECT_EQ(Corte("C0003"), first + 15);
  EXPECT_EQ(Cuotas("C0003"), 1);
  // The failed customer's date stays, so the row left in the tables is still due.
  EXPECT_EQ(Corte("C0002"), first);

  // No MakePosting this time, so the normal posting is used and C0002 goes through.
  TBatchRun again(*modules, settings);
  const TBatchOutcome second_post = again.PostPreliminary(preliminary);
  ASSERT_TRUE(second_post.Failed.empty()) << second_post.Failed[0].Message;
  ASSERT_EQ(second_post.Documents, 1) << "only the row left";
  EXPECT_EQ(std::stoi(second_post.Numbers[0]), std::stoi(first_post.Numbers[0]) + 1);
  // With the last row marked, PostPreliminary itself empties both tables, without a call to
  // Empty().
  EXPECT_EQ(preliminary.Headers().RecordCount(), 0);
  EXPECT_EQ(preliminary.Lines().RecordCount(), 0);
  preliminary.Release();
  // C0003 now comes before C0002, because it was posted in the first go and has the lower number.
  EXPECT_EQ(Invoices(), (std::vector<std::string>{
                            "C0003 " + first_post.Numbers[0] + " Facturas en lote : 00000001 00000001 vence+30 3/3.48",
                            "C0002 " + second_post.Numbers[0] + " Facturas en lote : 00000001 00000001 vence+30 5.6/6.5"}));
  EXPECT_EQ(Corte("C0002"), NextBillingDate(first, kMensual));
}

// Holds inside the first document's transaction, its header, lines and
// receivable written.
class THeldRun : public PostingRun {
 public:
  using PostingRun::PostingRun;
  // The base step is done before the hold, so the parent kills a transaction that already has
  // writes in it.
  void UpdateCargoXTransformacion() override {
    PostingRun::UpdateCargoXTransformacion();
    kelvo_test::ScenarioSay("held");
    kelvo_test::ScenarioWait();
  }
};

// A batch run of the company at args[0] whose first document holds.
KELVO_SCENARIO(batch_run_held) {
  ChildCompany child(args.at(0));
  TBatchRunSettings settings;
  // The date arrives as text with six decimals; it is a whole day, so it comes back exactly.
  settings.CutOff = settings.WorkingDate = std::stod(args.at(1));
  TBatchPreliminary preliminary(*child.modules);
  if (args.size() > 2 && args[2] == "preliminar") {
    if (!preliminary.Take()) return 1;
    // The preliminary is declared before the run, so it is still there for as long as the run uses
    // this pointer.
    settings.Preliminary = &preliminary;
  }
  TBatchRun run(*child.modules, settings);
  run.MakePosting = [](TKelvoDataModules& m) { return std::make_unique<THeldRun>(m); };
  if (settings.Preliminary != nullptr)
    // A preliminary posting holds after its header and lines are written.
    run.MakePosting = [](TKelvoDataModules& m) {
      auto posting = std::make_unique<PostingRun>(m);
      // A step added to the posting object, so no subclass is needed here. It holds in the same
      // way, by saying the word and waiting to be killed.
      posting->AfterSteps.push_back([](PostingRun&) {
        kelvo_test::ScenarioSay("held");
        kelvo_test::ScenarioWait();
      });
      return posting;
    };
  run.Run();
  return 0;
}

// The child is killed inside its first posting. After reopening, no invoice, date or number may
// have changed, and a new run must bill both customers.
TEST_F(BatchRunTest, AKilledRunLeavesItsDocumentWholeOrAbsentAndARerunBillsTheRest) {
  const TBatchRunSettings settings = Settings_();
  // Read now, because the modules are given up before the child starts.
  const std::string counter = Sistema("NO_FACTURA");
  // The company is let go in this process first, so that the child can work on it alone.
  tables.clear();
  modules.reset();
  {
    kelvo_test::ScenarioProcess child("batch_run_held", {folder, std::to_string(settings.CutOff)});
    ASSERT_EQ(child.ReadLine(), "held");
    ::kill(child.Pid(), SIGKILL);
    child.Wait();
  }
  modules = std::make_unique<TKelvoDataModules>(terminator);
  ConnectCompany(*modules);
  EXPECT_TRUE(Invoices().empty());
  EXPECT_EQ(Corte("C0002"), first);
  EXPECT_EQ(Sistema("NO_FACTURA"), counter);
  // Still 1: the batch number drawn by the killed run was undone together with its document.
  EXPECT_EQ(Sistema("NO_FACTURALOTE"), "1");
  TBatchRun rerun(*modules, Settings_());
  // Both documents, since the killed run got no further than its first one.
  EXPECT_EQ(rerun.Run().Documents, 2);
  EXPECT_EQ(Corte("C0002"), NextBillingDate(first, kMensual));
}

// The same for a preliminary document: killed inside its transaction, its
// header and lines are both absent.
TEST_F(BatchRunTest, AKilledPreliminaryLeavesNoHeaderWithoutItsLines) {
  const TBatchRunSettings settings = Settings_();
  tables.clear();
  modules.reset();
  {
    // The third argument makes the child fill the preliminary tables instead of posting invoices.
    kelvo_test::ScenarioProcess child("batch_run_held", {folder, std::to_string(settings.CutOff), "preliminar"});
    ASSERT_EQ(child.ReadLine(), "held");
    ::kill(child.Pid(), SIGKILL);
    child.Wait();
  }
  modules = std::make_unique<TKelvoDataModules>(terminator);
  ConnectCompany(*modules);
  // Both tables are checked, since a row left in either one would mean half a document.
  for (const char* name : {"SFactLote", "SDetalleLote"}) {
    nuxtor::TNUXTORTable& t = Open(name);
    EXPECT_EQ(t.RecordCount(), 0) << name;
    t.Close();
  }
  EXPECT_TRUE(Invoices().empty());
}

}  // namespace
