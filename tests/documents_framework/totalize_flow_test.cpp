// "Totalizar" of a document on a recording window: the order of the
// totals window, the checks, the preliminary print, printing and posting
// in both orders, the follow-ups, and what a failure leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "documents/framework/totalize_flow.h"

namespace {

// Checks TTotalizeFlow against a scripted window that stands in for the user interface, printer
// and database. The window writes the steps it is asked for into one log, and the tests compare
// that log with an expected sequence, so a step that is missing, extra or out of order fails the
// test. A test sets the answers and failures first, then runs TotalizaLaTransaccion. Running the
// same flow again shows what it remembers of a document that was posted but not printed, or
// printed but not posted. Between such runs a test clears the log, while the counter, the header
// count and the current number carry on.
class FakeWindow : public ITotalizeWindow {
 public:
  std::vector<std::string> calls;
  std::map<std::string, bool> answer;  // a check's answer (true unless set)
  // Counts down on each try: with 2, the first two calls of CreateTotalsWindow throw and the third
  // succeeds.
  int create_failures = 0;
  int payment_lines = 1;
  bool first_print = false;
  bool print_fails = false;
  TPost post = TPost::Posted;
  bool exists = false;
  // headers counts the successful postings; counter holds the next number to draw, so its growth
  // shows how many numbers were used up.
  int headers = 0, counter = 1;
  std::string number;

  // Logs the question before answering it. The three names excluded here are those where true
  // stops or diverts the flow, so they default to false and an untouched fake goes all the way to
  // posting.
  bool Answer(const std::string& name) {
    calls.push_back(name);
    auto it = answer.find(name);
    return it == answer.end() ? name != "FechaPeriodoNoOk" && name != "NoExistenClientes" &&
                                    name != "ImprimirPreliminar"
                              : it->second;
  }
  bool NoExistenClientes() override { return Answer("NoExistenClientes"); }
  bool TotalsWindowExists() override { return exists; }
  // The try is logged before it can throw, so failed tries show in the log too. exists turns true
  // only on success.
  void CreateTotalsWindow() override {
    calls.push_back("Create");
    if (create_failures-- > 0) throw std::runtime_error("no window");
    exists = true;
  }
  void PrepareTotalsWindow() override { calls.push_back("Prepare"); }
  void InitDetalleTotal() override { calls.push_back("InitDetalleTotal"); }
  void ShowTotalsWindow() override { calls.push_back("Show"); }
  void TakeBackTotals() override { calls.push_back("TakeBack"); }
  bool SerialesIncluidos() override { return Answer("SerialesIncluidos"); }
  bool OkTotal() override { return Answer("OkTotal"); }
  bool OkClientes() override { return Answer("OkClientes"); }
  bool OkMontosBematech() override { return Answer("OkMontosBematech"); }
  bool FechaPeriodoNoOk() override { return Answer("FechaPeriodoNoOk"); }
  int PaymentLineCount() override { return payment_lines; }
  void Accepted() override { calls.push_back("Accepted"); }
  bool ImprimirPreliminar() override { return Answer("ImprimirPreliminar"); }
  void PrintPreliminar() override { calls.push_back("PrintPreliminar"); }
  bool OkPagoAdicional() override { return Answer("OkPagoAdicional"); }
  bool OkOpcionesDisponibles() override { return Answer("OkOpcionesDisponibles"); }
  bool FirstPrint() override { return first_print; }
  bool TieneCorrelativoFiscal() override { return true; }
  // With draw, the number is taken before the entry is logged, so the log shows the new one. It is
  // used up even when the print then fails. Without draw, the print repeats the current number.
  bool PrintTransaccion(bool draw) override {
    if (draw) number = std::to_string(counter++);  // the print draws the number
    calls.push_back(std::string("Print") + (draw ? " numero" : "") + " " + number);
    return !print_fails;
  }
  // A failed or refused posting returns before the number is drawn and the header counted, so it
  // leaves counter and headers as they were. The log tells only whether a number was asked for,
  // since the entry is written before the draw.
  TPost Post(bool increment) override {
    calls.push_back(std::string("Post") + (increment ? " incrementa" : ""));
    if (post != TPost::Posted) return post;
    if (increment) number = std::to_string(counter++);
    ++headers;
    return post;
  }
  void FollowUps() override { calls.push_back("FollowUps"); }
  void OpenGaveta() override { calls.push_back("OpenGaveta"); }
  void CleanTransaccion() override { calls.push_back("Clean"); }
  void RefreshLookups() override { calls.push_back("RefreshLookups"); }
  void UsersMessage(int n) override { calls.push_back("Message " + std::to_string(n)); }
  void FocusEntry() override { calls.push_back("Focus"); }
  void RefreshNumeroDocumento() override { calls.push_back("RefreshNumero"); }
  // The flag is logged as two different names, so the expected sequences can tell a finished
  // document from one that was accepted but not completed.
  void EndAccepted(bool completed) override { calls.push_back(completed ? "EndCompleted" : "EndAccepted"); }
  void FreeTotalsWindow() override {
    calls.push_back("Free");
    exists = false;
  }
};

using Calls = std::vector<std::string>;
// What a run logs when no check refuses, up to the acceptance. The last five entries are the
// acceptance checks in the order they are asked; the refusal test cuts this list by counting from
// its end, so a new check belongs in both lists.
const Calls kOpening{"NoExistenClientes", "Create", "Prepare", "InitDetalleTotal", "Show", "TakeBack",
                     "SerialesIncluidos", "OkTotal", "OkClientes", "OkMontosBematech", "FechaPeriodoNoOk"};

// Takes head by value, so kOpening can be extended again and again without changing.
Calls Then(Calls head, const Calls& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST(SalesTotalizeFlowTest, PostFirstThenPrintAndAReprintAfterAFailedPrint) {
  FakeWindow w;
  TTotalizeFlow flow(w);
  flow.TotalizaLaTransaccion();
  // first_print is false, so the posting draws number 1 and the print that follows only uses it.
  EXPECT_EQ(w.calls, Then(kOpening, {"Accepted", "ImprimirPreliminar", "OkPagoAdicional", "OkOpcionesDisponibles",
                                     "Post incrementa", "Print 1", "FollowUps", "OpenGaveta", "Clean",
                                     "RefreshLookups", "EndCompleted", "Free", "RefreshNumero"}));

  // The print after posting fails: message 37, the document stays posted.
  w.calls.clear();
  // The second document is posted as number 2 before its print fails. FollowUps, OpenGaveta and
  // Clean are missing from the log, because they wait for a successful print.
  w.print_fails = true;
  flow.TotalizaLaTransaccion();
  EXPECT_EQ(w.calls, Then(kOpening, {"Accepted", "ImprimirPreliminar", "OkPagoAdicional", "OkOpcionesDisponibles",
                                     "Post incrementa", "Print 2", "Message 37", "RefreshLookups", "EndAccepted",
                                     "Free", "RefreshNumero"}));
  EXPECT_TRUE(flow.Posted());
  // "Totalizar" again only prints it under its number: one header, the
  // counter advanced once.
  w.calls.clear();
  w.print_fails = false;
  flow.TotalizaLaTransaccion();
  // The opening, the checks and the posting are all skipped, and the steps held back by the failed
  // print now run.
  EXPECT_EQ(w.calls, (Calls{"Print 2", "FollowUps", "OpenGaveta", "Clean", "RefreshNumero"}));
  EXPECT_FALSE(flow.Posted());
  EXPECT_EQ(w.headers, 2);
  // Two documents drew 1 and 2, so 3 is next; the reprint drew nothing.
  EXPECT_EQ(w.counter, 3);
}

TEST(SalesTotalizeFlowTest, PrintFirstDrawsTheNumberAndPostingKeepsIt) {
  FakeWindow w;
  w.first_print = true;
  TTotalizeFlow flow(w);
  flow.TotalizaLaTransaccion();
  // Here the print draws the number, and Post is called without increment so that the document is
  // stored under the number already on paper.
  EXPECT_EQ(w.calls, Then(kOpening, {"Accepted", "ImprimirPreliminar", "OkPagoAdicional", "OkOpcionesDisponibles",
                                     "Print numero 1", "Post", "FollowUps", "OpenGaveta", "Clean", "RefreshLookups",
                                     "EndCompleted", "Free", "RefreshNumero"}));
  EXPECT_EQ(w.counter, 2) << "posting did not draw again";

  // A failed print posts nothing.
  w.calls.clear();
  // The print takes number 2 before it fails. That number is not reused: the next document prints
  // as 3.
  w.print_fails = true;
  flow.TotalizaLaTransaccion();
  EXPECT_EQ(w.calls, Then(kOpening, {"Accepted", "ImprimirPreliminar", "OkPagoAdicional", "OkOpcionesDisponibles",
                                     "Print numero 2", "Message 37", "RefreshLookups", "EndAccepted", "Free",
                                     "RefreshNumero"}));
  EXPECT_EQ(w.headers, 1);
  EXPECT_FALSE(flow.Posted());

  // A failed posting after the print: message 36.
  w.calls.clear();
  w.print_fails = false;
  w.post = ITotalizeWindow::TPost::Failed;
  flow.TotalizaLaTransaccion();
  // Unlike the failed print above, this log has no Free: the paper already carries number 3, so
  // the totals must survive until the posting succeeds.
  EXPECT_EQ(w.calls, Then(kOpening, {"Accepted", "ImprimirPreliminar", "OkPagoAdicional", "OkOpcionesDisponibles",
                                     "Print numero 3", "Post", "Message 36", "RefreshLookups", "EndAccepted",
                                     "RefreshNumero"}))
      << "the totals window is kept";
  EXPECT_TRUE(flow.Printed());
  EXPECT_TRUE(w.exists);

  // "Totalizar" again only posts it, with the kept totals, under the number
  // printed; still failing, it is still not printed again.
  w.calls.clear();
  flow.TotalizaLaTransaccion();
  EXPECT_EQ(w.calls, (Calls{"Post", "Message 36"}));
  w.calls.clear();
  w.post = ITotalizeWindow::TPost::Posted;
  flow.TotalizaLaTransaccion();
  // Once posted, the run finishes the document and only now frees the window that was kept.
  EXPECT_EQ(w.calls, (Calls{"Post", "FollowUps", "OpenGaveta", "Clean", "EndCompleted", "Free", "RefreshNumero"}));
  EXPECT_FALSE(flow.Printed());
  EXPECT_FALSE(w.exists);
  EXPECT_EQ(w.number, "3");
  EXPECT_EQ(w.counter, 4) << "one number drawn for the document";
  // Only documents 1 and 3 were posted; number 2 was lost with its failed print.
  EXPECT_EQ(w.headers, 2);

  // A cleared window forgets a printed document.
  w.post = ITotalizeWindow::TPost::Failed;
  flow.TotalizaLaTransaccion();
  // Forget proves something only if there is a printed document to forget, so this stops the test
  // when the setup did not produce one.
  ASSERT_TRUE(flow.Printed());
  flow.Forget();
  EXPECT_FALSE(flow.Printed());
}

// With posting first, a posting that does not succeed leaves nothing on paper, so the totals
// window is freed and Posted stays false. Only Failed brings message 36; Refused ends the same way
// without it.
TEST(SalesTotalizeFlowTest, FailedOrRefusedPostingPrintsNothing) {
  for (auto post : {ITotalizeWindow::TPost::Failed, ITotalizeWindow::TPost::Refused}) {
    FakeWindow w;
    w.post = post;
    TTotalizeFlow flow(w);
    flow.TotalizaLaTransaccion();
    Calls tail{"Accepted", "ImprimirPreliminar", "OkPagoAdicional", "OkOpcionesDisponibles", "Post incrementa"};
    if (post == ITotalizeWindow::TPost::Failed) tail.push_back("Message 36");
    for (const char* c : {"RefreshLookups", "EndAccepted", "Free", "RefreshNumero"}) tail.push_back(c);
    EXPECT_EQ(w.calls, Then(kOpening, tail));
    EXPECT_FALSE(flow.Posted());
  }
}

TEST(SalesTotalizeFlowTest, RefusalsStopBeforeAnythingIsPrintedOrPosted) {
  // Each check of the acceptance: the focus back on the entry.
  const std::vector<std::string> checks{"SerialesIncluidos", "OkTotal", "OkClientes", "OkMontosBematech",
                                        "FechaPeriodoNoOk"};
  for (std::size_t i = 0; i < checks.size(); ++i) {
    FakeWindow w;
    // Sets the refusing answer, which is true for FechaPeriodoNoOk and false for the others.
    w.answer[checks[i]] = checks[i] == "FechaPeriodoNoOk";
    TTotalizeFlow flow(w);
    flow.TotalizaLaTransaccion();
    // Keeps the opening up to and including the refusing check. With 11 entries and 5 checks, i =
    // 0 keeps 11 - 5 + 0 + 1 = 7, ending at SerialesIncluidos, and i = 4 keeps all 11.
    Calls expected(kOpening.begin(), kOpening.begin() + static_cast<long>(kOpening.size() - checks.size() + i + 1));
    for (const char* c : {"Focus", "Free", "RefreshNumero"}) expected.push_back(c);
    EXPECT_EQ(w.calls, expected) << checks[i];
  }
  // Payment references taken, or an option not in this version: nothing
  // printed or posted, the document stays.
  for (const char* refusal : {"OkPagoAdicional", "OkOpcionesDisponibles"}) {
    FakeWindow w;
    w.answer[refusal] = false;
    TTotalizeFlow flow(w);
    flow.TotalizaLaTransaccion();
    Calls tail{"Accepted", "ImprimirPreliminar", "OkPagoAdicional"};
    // OkOpcionesDisponibles is asked second, so it appears only when OkPagoAdicional has agreed.
    if (std::string(refusal) == "OkOpcionesDisponibles") tail.push_back("OkOpcionesDisponibles");
    for (const char* c : {"RefreshLookups", "EndAccepted", "Free", "RefreshNumero"}) tail.push_back(c);
    EXPECT_EQ(w.calls, Then(kOpening, tail)) << refusal;
  }
  // No customers at all: nothing happens.
  FakeWindow empty;
  empty.answer["NoExistenClientes"] = true;
  TTotalizeFlow none(empty);
  none.TotalizaLaTransaccion();
  EXPECT_EQ(empty.calls, (Calls{"NoExistenClientes"}));
}

TEST(SalesTotalizeFlowTest, PreliminaryPrintLeavesTheDocument) {
  FakeWindow w;
  w.answer["ImprimirPreliminar"] = true;
  TTotalizeFlow flow(w);
  flow.TotalizaLaTransaccion();
  // The preliminary print ends the run before any number is drawn or header stored, and the focus
  // returns to the entry after the totals window is freed.
  EXPECT_EQ(w.calls, Then(kOpening, {"Accepted", "ImprimirPreliminar", "PrintPreliminar", "EndAccepted", "Free",
                                     "Focus"}));
}

TEST(SalesTotalizeFlowTest, TenPaymentLinesAtMostAndThreeTriesForTheWindow) {
  FakeWindow w;
  // One line over the limit. The count is tested after all the checks have passed and before
  // Accepted, so the whole opening is still logged.
  w.payment_lines = 11;
  TTotalizeFlow flow(w);
  flow.TotalizaLaTransaccion();
  EXPECT_EQ(w.calls, Then(kOpening, {"Message 59", "Focus", "Free", "RefreshNumero"}));
  w.calls.clear();
  w.payment_lines = 10;
  flow.TotalizaLaTransaccion();
  EXPECT_EQ(w.headers, 1) << "ten lines fit";

  // Two failed tries, the third makes it.
  FakeWindow slow;
  slow.create_failures = 2;
  TTotalizeFlow second(slow);
  second.TotalizaLaTransaccion();
  EXPECT_EQ(std::count(slow.calls.begin(), slow.calls.end(), "Create"), 3);
  EXPECT_EQ(slow.headers, 1);
  // Three failed tries: message 59, nothing else.
  FakeWindow never;
  // The third failure ends the tries. No Focus, Free or RefreshNumero follows, as no totals window
  // came to exist.
  never.create_failures = 3;
  TTotalizeFlow third(never);
  third.TotalizaLaTransaccion();
  EXPECT_EQ(never.calls, (Calls{"NoExistenClientes", "Create", "Create", "Create", "Message 59"}));
}

}  // namespace
