// The real annulment of a posted credit invoice killed (SIGKILL) in a child
// process at every write it makes (the copy's rows, the reversal's rows,
// the copy made visible) and at every step of its commit: once the window
// opens again the company is as posted or as annulled, never between, and
// the annulled company holds the figures of the company before the posting.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/closing/anulacion_fixture.h"
#include "tests/support/commit_kill.h"
#include "tests/support/scenario.h"

namespace {

using nuxtor::Variant;

// The real run whose `kill_at`-th write (a post or a delete of any table it
// writes, the copies' included) ends the process; 0: none does.
class TKilledAnnulment : public TAnulacionRun {
 public:
  TKilledAnnulment(TKelvoDataModules& modules, int32_t kill_at) : TAnulacionRun(modules), kill_at_(kill_at) {
    TAnulacionCopia& copia = Copia();
    for (nuxtor::TNUXTORTable* t : {&copia.Encabezados(), &copia.Detalle(), &copia.Partes(), &copia.Seriales()})
      Hook(*t);
  }

 protected:
  std::vector<nuxtor::TNUXTORTable*> WrittenTables() override {
    std::vector<nuxtor::TNUXTORTable*> tables = TAnulacionRun::WrittenTables();
    for (nuxtor::TNUXTORTable* t : tables) Hook(*t);
    return tables;
  }

 private:
  void Hook(nuxtor::TNUXTORTable& table) {
    table.BeforePost = [this](nuxtor::TDataSet&) { Write(); };
    table.BeforeDelete = [this](nuxtor::TDataSet&) { Write(); };
  }
  void Write() {
    if (++writes_ == kill_at_) ::kill(::getpid(), SIGKILL);
  }
  int32_t kill_at_;
  int32_t writes_ = 0;
};

// The child: annuls invoice 00000125 of the company `args[0]`, killed at
// its `args[2]`-th write ("write") or commit step ("commit"); 0 when it
// ended annulled.
KELVO_SCENARIO(annul_killed_at) {
  ChildCompany company(args.at(0));
  Settings().FechaInitPeriodo = "01/03/2026";
  Settings().FechaFinPeriodo = "31/03/2026";
  const int32_t at = std::stoi(args.at(2));
  const bool writes = args.at(1) == "write";
  TKilledAnnulment run(*company.modules, writes ? at : 0);
  if (!run.CheckDocumento("00000125", 0)) return 2;
  if (!writes) kelvo_test::KillAtCommitStep(at);
  return run.AnularTransaccion("Anulada en la prueba").Fin == TAnulacionFin::Anulado ? 0 : 1;
}

class AnulacionKillTest : public AnulacionTest {
 protected:
  using TRows = std::map<std::string, std::vector<std::string>>;

  // The tables of the figures the annulment gives back.
  static std::vector<std::string> Figures() {
    return {"SDetalleVenta", "Scuentasxcobrar", "SRetencioncliente", "SinvDep", "SClientesDetalle"};
  }
  TRows Rows(const std::vector<std::string>& names) {
    TRows rows;
    for (const std::string& name : names) rows[name] = TableRows(*modules, name);
    return rows;
  }
  // A field of a product's stock row in warehouse 1, or of its total.
  Currency Stock(const char* code) {
    nuxtor::TNUXTORTable t;
    modules->SistemaFiles.Openfiles(t, HistoryFile("SinvDep"), HistoryFolder(), &modules->SistemaFiles.qzDataBaseI,
                                    true);
    EXPECT_TRUE(t.FindKey({Variant(4), Variant(code), Variant(1), Variant(""), Variant(0)})) << code;
    return t.FieldByName("FT_EXISTENCIA")->AsCurrency();
  }
  Currency Total(const char* code) {
    nuxtor::TNUXTORTable t;
    modules->SistemaFiles.Openfiles(t, "SFixed" + Settings().EXTDATOS, DataFolder(), &modules->SistemaFiles.qzDataBaseI,
                                    true);
    EXPECT_TRUE(t.FindKey({Variant("B"), Variant(code)})) << code;
    return t.FieldByName("FX_EXISTENCIA")->AsCurrency();
  }

  // The children for `mode`, each on the posted company put back; the
  // company read as the window opening again leaves it. The steps tried.
  int32_t KillAtEveryStep(const std::string& mode) {
    namespace fs = std::filesystem;
    for (nuxtor::TNUXTORTable* t : {&header, &ventas, &compras, &cxc, &cxp, &serials, &parts}) t->Close();
    modules.reset();
    const std::string posted = dir.File("posted-" + mode);
    fs::copy(folder, posted, fs::copy_options::recursive);
    const auto restore = [&] {
      fs::remove_all(folder);
      fs::copy(posted, folder, fs::copy_options::recursive);
    };
    kelvo_test::ScenarioServer children("annul_killed_at");
    const auto run_child = [&](int32_t at) { return children.Run({folder, mode, std::to_string(at)}); };
    std::vector<std::string> names = Figures();
    for (const char* name : {"SOperacionInv", "SFixed", "SHistoricoCliente"}) names.push_back(name);
    const auto snapshot = [&] {
      CreateModules();
      ConnectCompany(*modules);
      { TAnulacionRun opening(*modules); }  // settles a copy a kill left invisible
      TRows rows = Snapshot();
      for (const auto& [name, table] : Rows(names)) rows[name] = table;
      modules.reset();
      return rows;
    };
    const int32_t steps = kelvo_test::ExpectAllOrNothingAtEveryCommitStep<TRows>(restore, run_child, snapshot);
    restore();
    fs::remove_all(posted);
    CreateModules();
    ConnectCompany(*modules);
    return steps;
  }
};

TEST_F(AnulacionKillTest, KilledAtEveryWriteTheInvoiceIsAsPostedOrAsAnnulled) {
  const TRows before = Rows(Figures());
  const Currency p0001 = Stock("P0001"), p0002 = Stock("P0002");
  const Currency total1 = Total("P0001");
  PostCreditInvoice();
  EXPECT_EQ(Stock("P0001"), p0001 - Curr("3"));
  EXPECT_EQ(Stock("P0002"), p0002 - Curr("1"));
  EXPECT_EQ(Total("P0001"), total1 - Curr("3"));

  // The annulment makes 21 writes: its copy, the reversal (the receivable,
  // the header, the lines, the stock rows and their totals, the statistics)
  // and the copy made visible; a kill before each of them.
  EXPECT_EQ(KillAtEveryStep("write"), 21);

  // Put back as posted by the last step; annulled unkilled, the company has
  // the figures it had before the posting.
  kelvo_test::ScenarioServer children("annul_killed_at");
  ASSERT_EQ(children.Run({folder, "write", "0"}), 0);
  modules.reset();
  CreateModules();
  ConnectCompany(*modules);
  const TRows annulled = Rows(Figures());
  EXPECT_EQ(annulled, before) << kelvo_test::DescribeDifference(annulled, before);
  EXPECT_EQ(Stock("P0001"), p0001);
  EXPECT_EQ(Stock("P0002"), p0002);
  EXPECT_EQ(Total("P0001"), total1);
  nuxtor::TNUXTORTable h;
  modules->SistemaFiles.Openfiles(h, HistoryFile("SOperacionInv"), HistoryFolder(), &modules->SistemaFiles.qzDataBaseI,
                                  true);
  for (h.First(); !h.Eof() && h.FieldByName("FTI_DOCUMENTO")->AsString() != "00000125";) h.Next();
  ASSERT_FALSE(h.Eof());
  EXPECT_EQ(h.FieldByName("FTI_PERSONACONTACTO")->AsString(), kContactoAnulado);
}

TEST_F(AnulacionKillTest, KilledAtEveryCommitStepTheInvoiceIsAsPostedOrAsAnnulled) {
  PostCreditInvoice();
  // The reversal's commit of its tables, in 15 steps.
  EXPECT_EQ(KillAtEveryStep("commit"), 15);
}

}  // namespace
