// An annulment killed (SIGKILL) in a child process: inside the reversal's
// transaction, after the copy was written, the document stays as it was and
// the invisible copy is deleted when the window opens again; after the
// commit but before the copy became visible, the copy is made visible then.
#include <signal.h>

#include <gtest/gtest.h>

#include "tests/closing/anulacion_fixture.h"
#include "tests/support/scenario.h"

namespace {

using nuxtor::Variant;

// The child: annuls the document `args[1]` of the company `args[0]` and
// stops, saying "held", inside the transaction ("inside") or after the
// commit, before the copy becomes visible ("committed").
KELVO_SCENARIO(annul_and_hang) {
  ChildCompany company(args.at(0));
  Settings().FechaInitPeriodo = "01/03/2026";
  Settings().FechaFinPeriodo = "31/03/2026";
  TStandInRun run(*company.modules);
  const auto hold = [] {
    kelvo_test::ScenarioSay("held");
    kelvo_test::ScenarioWait();
  };
  int posts = 0;
  if (args.at(2) == "inside") {
    run.Inside = hold;
  } else {
    // The copy's header posts twice: written invisible, then made visible.
    run.Copia().Encabezados().BeforePost = [&posts, hold](nuxtor::TDataSet&) {
      if (++posts == 2) hold();
    };
  }
  if (!run.CheckDocumento("", std::stoi(args.at(1)))) return 2;
  run.AnularTransaccion("Motivo");
  return 0;
}

class AnulacionKillTest : public AnulacionTest {
 protected:
  // The copies' headers: visible flag by row.
  std::vector<bool> Copies() {
    std::vector<bool> visible;
    TAnulacionCopia copia(*modules);
    nuxtor::TNUXTORTable& h = copia.Encabezados();
    for (h.First(); !h.Eof(); h.Next()) visible.push_back(h.FieldByName("FTI_VISIBLE")->AsBoolean());
    return visible;
  }
  void KillChildAt(int32_t row, const char* where) {
    for (nuxtor::TNUXTORTable* t : {&header, &ventas, &compras, &cxc, &cxp, &serials, &parts}) t->Close();
    modules.reset();
    kelvo_test::ScenarioProcess child("annul_and_hang", {folder, std::to_string(row), where});
    ASSERT_EQ(child.ReadLine(), "held");
    ::kill(child.Pid(), SIGKILL);
    child.Wait();
    CreateModules();
    ConnectCompany(*modules);
  }
};

TEST_F(AnulacionKillTest, KilledInsideTheTransactionTheDocumentStaysAndTheCopyGoes) {
  const int32_t row = AddDocument(TDoc{});
  const auto before = Snapshot();
  KillChildAt(row, "inside");
  EXPECT_EQ(Copies(), std::vector<bool>{false});  // the copy a kill left invisible
  { TAnulacionRun opening(*modules); }           // the window opens again
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(AnulacionKillTest, KilledAfterTheCommitTheCopyBecomesVisible) {
  const int32_t row = AddDocument(TDoc{});
  KillChildAt(row, "committed");
  EXPECT_EQ(Copies(), std::vector<bool>{false});
  { TAnulacionRun opening(*modules); }
  EXPECT_EQ(Copies(), std::vector<bool>{true});
  nuxtor::TNUXTORTable h;
  modules->SistemaFiles.Openfiles(h, HistoryFile("SOperacionInv"), HistoryFolder(), &modules->SistemaFiles.qzDataBaseI,
                                  true);
  ASSERT_TRUE(h.FindKey({Variant(row)}));
  EXPECT_EQ(h.FieldByName("FTI_PERSONACONTACTO")->AsString(), kContactoAnulado);
}

}  // namespace
