// The run: its checks and confirmations, its refusals before anything is
// copied, the backup, the journal and the settings it writes (runs stopped
// and resumed are in reconversion_kill_test.cpp).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "closing/exclusive_access.h"
#include "closing/reconversion_files.h"
#include "core/cost_record.h"
#include "closing/reconversion_login_journal.h"
#include "closing/reconversion_simulation.h"
#include "core/backup/backup_volumes.h"
#include "engine/storage/table_journal.h"
#include "engine/storage/table_replacement.h"
#include "tests/closing/reconversion_fixture.h"
#include "tests/support/scenario.h"

namespace {

namespace fs = std::filesystem;
using nuxtor::TNUXTORTable;

// Every table a run writes, as rows, and the marker's presence.
std::map<std::string, std::vector<std::string>> Snapshot(ReconversionTest& test);

// A receivable and a payment form of known amounts, and a report work file.
void AddKnownRows(ReconversionTest& test) {
  // The document number RECON identifies this row in later lookups. With a factor of 1000, the
  // amount shows the two-place rule (1234.57) and the reference factor the four-place rule
  // (4.5679).
  test.Add("Scuentasxcobrar", [](TNUXTORTable& t) {
    t.FieldByName("FCC_CODIGO")->SetAsString("C0001");
    t.FieldByName("FCC_NUMERO")->SetAsString("RECON");
    t.FieldByName("FCC_MONTODOCUMENTO")->SetAsCurrency(Curr("1234567.89"));
    t.FieldByName("FCC_FACTORREFERENCIA")->SetAsCurrency(Curr("4567.8912"));
  });
}

// Drives the whole run against a company on disk. NewRun replaces exclusive access with counters,
// TFakeSteps records the steps taken, and the inherited queues typed and answers feed the dialogs,
// whose texts collect in inputs and prompts. Tests queue their replies before the call that
// consumes them.
class ReconversionRunTest : public ReconversionTest {
 protected:
  void SetUp() override {
    ReconversionTest::SetUp();
    AddKnownRows(*this);
    // A leftover report work file, which a completed conversion has to delete. The unnamed stream
    // closes at the end of the statement, so the file is complete before any run starts.
    std::ofstream(ResolvePath(Settings().DATABASEPATH + Settings().REPORTPATH) + "/FCOMVEND01.TMP") << "x";
  }
  std::string Parent() const { return ResolvePath(Settings().DATABASEPATH + "EMPRE001\\"); }
  // Backups are looked for beside the data folder, not inside it, and are recognised by their name
  // prefix.
  std::vector<std::string> BackupFolders() const {
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(Parent()))
      if (entry.path().filename().string().starts_with(kBackupPrefix)) found.push_back(entry.path().string());
    return found;
  }
  // Builds a run that is set to convert and has its currencies loaded; the simulation tests switch
  // conversion off afterwards. The two callbacks capture the fixture, so a run must not outlive
  // its test.
  std::unique_ptr<TReconversionRun> NewRun(TReconversionSteps& steps) {
    auto run = std::make_unique<TReconversionRun>(steps);
    run->TomarAccesoExclusivo = [this] {
      ++exclusive_taken;
      // As TExclusiveAccess answers: its refusals first, then other users.
      const std::string refusal = !TExclusiveAccess::Refusal().empty() ? TExclusiveAccess::Refusal()
                                  : exclusive_granted                 ? std::string()
                                                                      : std::string(kUsuariosActivos);
      if (!refusal.empty()) MessageDlg(refusal, mtError, mbOK);
      // Attempts and grants are counted apart. A refused request raises only exclusive_taken, so
      // comparing exclusive_given with exclusive_released shows whether granted access was
      // returned.
      if (refusal.empty()) ++exclusive_given;
      return refusal.empty();
    };
    run->DejarAccesoExclusivo = [this] { ++exclusive_released; };
    run->SetConversion(true);
    run->LoadMonedasActivas();
    return run;
  }
  // Returns zero when the RECON row is missing, which then shows up as a failed comparison because
  // the expected amounts are not zero.
  Currency Receivable(const std::string& field) {
    TNUXTORTable t;
    EXPECT_TRUE(OpenFolderTable(t, Data(), "Scuentasxcobrar", true));
    for (t.First(); !t.Eof(); t.Next())
      if (t.FieldByName("FCC_NUMERO")->AsString() == "RECON") return t.FieldByName(field)->AsCurrency();
    return Currency();
  }
  TFakeSteps steps;
  bool exclusive_granted = true;
  int exclusive_taken = 0, exclusive_given = 0, exclusive_released = 0;
};

TEST_F(ReconversionRunTest, ZerosOtherThanThreeNeedExactlySi) {
  auto run = NewRun(steps);
  run->Options.Zeros = 3;
  EXPECT_TRUE(run->ConfirmarDigitos());
  EXPECT_TRUE(inputs.empty()) << "three zeros are not asked";
  run->Options.Zeros = 2;
  // The replies are used up in order: the lower-case one is refused on the first call and the
  // exact SI accepted on the second.
  typed = {"si", "SI"};
  EXPECT_FALSE(run->ConfirmarDigitos()) << "not upper-cased";
  EXPECT_TRUE(run->ConfirmarDigitos());
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0], "Eliminar <00         (DOS) >. Para Confirmar escriba la palabra SI");
}

TEST_F(ReconversionRunTest, ConfirmationsAskThe2008QuestionBeforeAWorkingDateOf2008AndUpperCaseTheSi) {
  auto run = NewRun(steps);
  Settings().FechaSistema = "31/12/2007";
  // Here the lower-case reply is enough, unlike in the confirmation of the zeros, where the text
  // is compared as typed.
  typed = {"si"};
  EXPECT_TRUE(run->ConfirmarReconversion());
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[0],
            "La reconversión monetaria entra en vigencia el 01/01/2008, esta seguro de que desea \rejecutar el proceso "
            "al día de hoy 31/12/2007. Confirme sus selección ?");
  EXPECT_EQ(inputs.back(), "Escriba SI para confirmar la reconversión.");
  prompts.clear();
  // The first day of 2008 is the boundary: the extra question belongs to earlier dates only, so a
  // single prompt remains and its No ends the confirmation before any word is typed.
  Settings().FechaSistema = "01/01/2008";
  answers = {mrNo};
  EXPECT_FALSE(run->ConfirmarReconversion());
  ASSERT_EQ(prompts.size(), 1u) << "no 2008 question, and No stops";
  // With the question accepted, a typed word other than SI still refuses.
  typed = {"NO"};
  EXPECT_FALSE(run->ConfirmarReconversion());
}

TEST_F(ReconversionRunTest, AnUnchangedForeignFactorAsksAndNoStaysOnTheCurrencyPage) {
  auto run = NewRun(steps);
  ASSERT_TRUE(run->MonedasEnabled());
  EXPECT_EQ(run->Options.Monedas[0].CodeMoneda, "2");
  EXPECT_EQ(run->Mask(), "00101");
  // The first call returns false because it only moves from the main page to the currencies. The
  // second one, on the currency page, checks the factors and asks.
  EXPECT_FALSE(run->Siguiente());
  EXPECT_EQ(run->Page(), TReconversionPage::Monedas);
  EXPECT_EQ(run->Mask(), "01100");
  answers = {mrNo};
  EXPECT_FALSE(run->Siguiente());
  EXPECT_EQ(run->Page(), TReconversionPage::Monedas);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_TRUE(prompts[0].starts_with("Si existen operaciones multimonedas es importante")) << prompts[0];
  prompts.clear();
  // Once the new factor differs from the current one, the check passes without a question.
  run->Options.Monedas[0].NewFactor = 0.0365;
  EXPECT_TRUE(run->VerifyFactores());
  EXPECT_TRUE(prompts.empty());
  run->Atras();
  EXPECT_EQ(run->Page(), TReconversionPage::Principal);
}

TEST_F(ReconversionRunTest, AddOnFoldersMustHoldTheirConfiguration) {
  auto run = NewRun(steps);
  run->Options.DirectorioRMA = dir.File("NoRMA");
  EXPECT_FALSE(run->OkDirectorioRMA());
  EXPECT_EQ(prompts.back(), "Directorio de RMA no válido.");
  run->Options.DirectorioImportacion = dir.File("NoImport");
  // The RMA folder is still wrong at this point, so both checks fail and the import message is the
  // last one shown.
  EXPECT_FALSE(run->OkDirectorioRMA());
  EXPECT_EQ(prompts.back(), "Directorio de Importación no válido.") << "the second text when both fail";
  fs::create_directories(dir.File("RMA"));
  // The folder is accepted once this configuration file exists, even with meaningless contents.
  // The import folder is cleared below, and an empty path passes the check.
  std::ofstream(dir.File("RMA") + "/qzRMAConfig.Dat") << "x";
  run->Options.DirectorioRMA = dir.File("RMA");
  run->Options.DirectorioImportacion.clear();
  EXPECT_TRUE(run->OkDirectorioRMA());
  run->SetConversion(false);
  EXPECT_TRUE(run->Options.DirectorioRMA.empty()) << "cleared with the conversion options";
}

TEST_F(ReconversionRunTest, TheMarkerStopsEveryLaterRunWithItsDate) {
  // The marker is planted by hand, so the refusal is tested without a conversion having run first.
  std::ofstream(DataDir() / kMarkerName, std::ios::binary) << MarkerRecord("02/01/2008");
  auto run = NewRun(steps);
  EXPECT_TRUE(run->MarcarConversion(false, true, 0, Data()));
  EXPECT_EQ(prompts.back(), "El proceso de reconversión fue ejecutada el 02/01/2008");
  run->SetConversion(false);
  // The marker blocks conversions only. With the conversion option off, the same file stops
  // nothing.
  EXPECT_FALSE(run->MarcarConversion(true, true, 0, Data())) << "tied to a conversion";
  run->SetConversion(true);
  typed = {"SI"};
  prompts.clear();
  EXPECT_FALSE(run->ProcesarReconversion());
  EXPECT_EQ(prompts.back(), "El proceso de reconversión fue ejecutada el 02/01/2008");
  // The marker is checked before exclusive access is requested, so other users are not disturbed
  // by a run that cannot proceed.
  EXPECT_EQ(exclusive_taken, 0);
}

// Each case makes one precondition fail and then checks the whole state: no backup folder, no
// journal, unchanged tables and no access still held. The snapshot is taken once, before the
// cases, so damage done by one case would also show in the later ones.
TEST_F(ReconversionRunTest, RefusalsComeBeforeAnythingIsCopiedOrWritten) {
  const auto before = Snapshot(*this);
  struct TCase {
    const char* Name;
    std::function<void()> Arrange;
    std::string Message;
  };
  // Reports 1000 free bytes whatever the folder, which is too little for the backup. It replaces
  // the real volumes through a global pointer.
  struct TFullDisk : TMountedVolumes {
    uint64_t FreeBytes(const std::string&) override { return 1000; }
  } full_disk;
  const TCase cases[] = {
      {"other users", [&] { exclusive_granted = false; }, kUsuariosActivos},
      {"database server", [&] { Settings().DB_TIPOSERVIDOR = true; }, kProcesoServidorText},
      {"full disk", [&] { SetBackupVolumes(&full_disk); }, kEspacioInsuficiente},
  };
  for (const TCase& c : cases) {
    // The state is reset before each case is arranged, so that a refusal comes from that case
    // alone and not from the one before it.
    exclusive_granted = true;
    exclusive_given = exclusive_released = 0;
    Settings().DB_TIPOSERVIDOR = false;
    c.Arrange();
    auto run = NewRun(steps);
    // Without currencies there is no unchanged factor to ask about, so the last prompt is the
    // refusal itself.
    run->Options.Monedas.clear();
    typed = {"SI"};
    prompts.clear();
    EXPECT_FALSE(run->ProcesarReconversion()) << c.Name;
    EXPECT_EQ(prompts.back(), c.Message) << c.Name;
    // The global pointer refers to a local object, so it has to be cleared before the test ends,
    // and before the checks below.
    SetBackupVolumes(nullptr);
    Settings().DB_TIPOSERVIDOR = false;
    EXPECT_TRUE(BackupFolders().empty()) << c.Name;
    EXPECT_FALSE(fs::exists(DataDir() / kJournalName)) << c.Name;
    EXPECT_EQ(Snapshot(*this), before) << c.Name;
    EXPECT_EQ(exclusive_given, exclusive_released) << c.Name << ": access given back";
  }
}

// Every regular file of a folder with its bytes.
std::map<std::string, std::string> FilesOf(const fs::path& folder) {
  // Folders are skipped and not descended into, so a simulation folder created inside the data
  // folder does not count as a change. Reading in binary keeps the bytes as they are on disk.
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// Copies a single table into the simulation folder and leaves out the date file. An existing
// folder is not enough for an offer, and the user is not asked anything.
TEST_F(ReconversionRunTest, ASimulationStoppedHalfWayIsNotOffered) {
  fs::create_directories(DataDir() / "SIMULACION");
  for (const fs::directory_entry& entry : fs::directory_iterator(DataDir()))
    if (AnsiUpperCase(entry.path().filename().string()) == "SFIXED.DAT")
      fs::copy_file(entry.path(), DataDir() / "SIMULACION" / entry.path().filename());
  prompts.clear();
  EXPECT_FALSE(TReconversionSimulation::ActivarSimulacion(Data())) << "no date file: not whole";
  EXPECT_TRUE(prompts.empty());
}

TEST_F(ReconversionRunTest, OnlyNoAtTheSimulationBoxCancels) {
  const struct {
    const char* Typed;
    bool Cancels;
  } cases[] = {{"no", true}, {"NO", true}, {"si", false}, {"ok", false}, {"", false}};
  // Cancelling needs the word no in either case. An empty box or any other text lets the
  // simulation go on, the opposite of the conversion, where only SI proceeds.
  for (const auto& c : cases) {
    typed = {c.Typed};
    EXPECT_EQ(TReconversionSimulation::CancelarSimulacion(), c.Cancels) << c.Typed;
  }
  // Here the question box before the text box is refused, which cancels on its own.
  answers = {mrNo};
  EXPECT_TRUE(TReconversionSimulation::CancelarSimulacion()) << "No at the question";
}

// Follows three runs in one process: a simulation, a second simulation over the first copy, and a
// real conversion. State left by one run, whether on disk or in the settings, must not lead the
// next to convert the wrong folder or an already converted amount.
TEST_F(ReconversionRunTest, ASimulationConvertsTheCopyAndLeavesTheLiveFolderByteIdentical) {
  // The file is written before the live folder is recorded, so it belongs to the expected
  // contents. It must stay in the live folder and be absent from the copy.
  std::ofstream(DataDir() / "SOLO.DAT") << "a table without its index";
  const std::map<std::string, std::string> live_before = FilesOf(DataDir());
  const std::vector<std::string> factor_before = Column("SSistema", "ULTIMA_RECONVERSION");
  auto run = NewRun(steps);
  run->SetConversion(false);
  run->Options.Reporte = true;
  typed = {"si"};
  answers = {mrYes, mrYes};  // the simulation's question, then the summary
  ASSERT_TRUE(run->ProcesarReconversion()) << (prompts.empty() ? "" : prompts.back());
  EXPECT_EQ(exclusive_taken, 0) << "a simulation takes no exclusive access";
  // The maps are compared inside EXPECT_TRUE so that a failure does not print the bytes of the
  // table files.
  EXPECT_TRUE(FilesOf(DataDir()) == live_before) << "every live file as it was";
  EXPECT_EQ(Column("SSistema", "ULTIMA_RECONVERSION"), factor_before);
  EXPECT_TRUE(BackupFolders().empty()) << "no backup";

  const std::string copy = Data() + kSimulacionFolder;
  EXPECT_EQ(run->ConvertedFolder(), copy);
  const fs::path copy_dir = ResolvePath(copy);
  EXPECT_FALSE(fs::exists(copy_dir / "SOLO.DAT")) << "a table without its index is not copied";
  EXPECT_FALSE(fs::exists(copy_dir / kJournalName)) << "no journal";
  EXPECT_FALSE(fs::exists(copy_dir / kMarkerName)) << "no marker";
  TNUXTORTable receivables;
  ASSERT_TRUE(OpenFolderTable(receivables, copy, "Scuentasxcobrar", true));
  bool found = false;
  for (receivables.First(); !receivables.Eof(); receivables.Next()) {
    if (receivables.FieldByName("FCC_NUMERO")->AsString() != "RECON") continue;
    found = true;
    EXPECT_EQ(receivables.FieldByName("FCC_MONTODOCUMENTO")->AsCurrency(), Curr("1234.57"));
    EXPECT_EQ(receivables.FieldByName("FCC_FACTORREFERENCIA")->AsCurrency(), Curr("4.5679"));
  }
  EXPECT_TRUE(found);
  receivables.Close();
  EXPECT_EQ(Receivable("FCC_MONTODOCUMENTO"), Curr("1234567.89")) << "the live amount kept";
  TNUXTORTable sistema;
  ASSERT_TRUE(OpenFolderTable(sistema, copy, "SSistema", true));
  EXPECT_EQ(sistema.FieldByName("ULTIMA_RECONVERSION")->AsString(), "1000");
  sistema.Close();
  TNUXTORTable usuarios;
  ASSERT_TRUE(OpenFolderTable(usuarios, copy, "Susuarios", true));
  // The users in the copy must point at the copy. With the old folder left in place, a simulated
  // session would open live data.
  for (usuarios.First(); !usuarios.Eof(); usuarios.Next())
    EXPECT_EQ(usuarios.FieldByName("DIRECTORIO_DATOS")->AsString(), copy);
  usuarios.Close();
  EXPECT_EQ(TReconversionSimulation::CrearFechaSimulacion(1, Data()), "15/03/2026");
  EXPECT_TRUE(Settings().SimulandoBsF) << "viewing the summary activates the simulation";
  // Viewing the summary switched the settings to the simulation. The flag is cleared by hand so
  // that the offer to reactivate is tested from the normal state.
  Settings().SimulandoBsF = false;
  answers = {mrYes};
  EXPECT_TRUE(TReconversionSimulation::ActivarSimulacion(Data()));
  EXPECT_EQ(prompts.back(), "Existe un proceso de simulación generado el día 15/03/2026, desea activar la "
                            "simulación generada anteriormente, presione si para confirmar ?");

  // A second simulation copies over the first one and converts the live amounts once.
  auto again = NewRun(steps);
  again->SetConversion(false);
  again->Options.Reporte = false;
  typed = {""};
  answers = {mrYes, mrOk};
  ASSERT_TRUE(again->ProcesarReconversion()) << (prompts.empty() ? "" : prompts.back());
  TNUXTORTable copied;
  ASSERT_TRUE(OpenFolderTable(copied, copy, "Scuentasxcobrar", true));
  int recopied = 0;
  for (copied.First(); !copied.Eof(); copied.Next()) {
    if (copied.FieldByName("FCC_NUMERO")->AsString() != "RECON") continue;
    ++recopied;
    // Dividing the earlier copy again would turn 1234.57 into 1.23. The same amount as before
    // shows that the live tables were copied afresh first.
    EXPECT_EQ(copied.FieldByName("FCC_MONTODOCUMENTO")->AsCurrency(), Curr("1234.57"));
  }
  EXPECT_EQ(recopied, 1);
  copied.Close();

  // A conversion afterwards, in the same program run, converts the live folder.
  auto conversion = NewRun(steps);
  conversion->Options.Reporte = false;
  typed = {"SI"};
  answers = {mrYes, mrYes, mrNo};
  ASSERT_TRUE(conversion->ProcesarReconversion()) << (prompts.empty() ? "" : prompts.back());
  // The folder has to be chosen anew for each run. One remembered from the simulations would leave
  // the live amounts undivided.
  EXPECT_EQ(conversion->ConvertedFolder(), Data());
  EXPECT_EQ(Receivable("FCC_MONTODOCUMENTO"), Curr("1234.57"));
}

// Runs a complete conversion and checks what it leaves behind: divided amounts, a backup equal to
// the old data folder, the marker, the stored factor and the currency rows. The journal must be
// gone, because it is needed only while a run is unfinished.
TEST_F(ReconversionRunTest, ARealRunBacksUpConvertsOnceAndStoresTheFactor) {
  // The bytes are taken before the run because they are what the backup must hold afterwards. The
  // converted folder can no longer supply them.
  std::map<std::string, std::string> files_before;
  for (const fs::directory_entry& entry : fs::directory_iterator(DataDir())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files_before[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  auto run = NewRun(steps);
  run->Options.Monedas[0].NewFactor = 0.0365;
  run->Options.NameMoneda = "Bolívar Digital";
  // The symbol is only blanks, which must count as not given. The currency row then shows Bs.F
  // instead of an empty symbol.
  run->Options.SimboloMoneda = "  ";
  typed = {"SI"};
  answers = {mrYes, mrYes, mrNo};  // the two confirmations, then no summary
  ASSERT_TRUE(run->ProcesarReconversion()) << (prompts.empty() ? "" : prompts.back());
  EXPECT_EQ(exclusive_taken, 1);
  EXPECT_EQ(exclusive_released, 1);
  EXPECT_EQ(Receivable("FCC_MONTODOCUMENTO"), Curr("1234.57"));
  EXPECT_EQ(Receivable("FCC_FACTORREFERENCIA"), Curr("4.5679"));
  // The fake steps record their numbers in the order they were called, so this checks the sequence
  // as well as the selection.
  EXPECT_EQ(steps.Ran, (std::vector<int>{2, 4, 6, 7, 8, 10, 11})) << "no simulation, folders or recalculation";
  EXPECT_EQ(run->Total(2), std::make_pair(Curr("1234567.89"), Curr("1234.57"))) << "the receivables' figures of the unit";

  const std::vector<std::string> backups = BackupFolders();
  ASSERT_EQ(backups.size(), 1u);
  // The name is the prefix followed by the working date as year, month and day, so 15/03/2026
  // gives 20260315.
  EXPECT_EQ(fs::path(backups[0]).filename().string(), "RESPALDO_RECONVERSION_20260315");
  std::map<std::string, std::string> backed_up;
  for (const fs::directory_entry& entry : fs::directory_iterator(backups[0])) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    backed_up[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_TRUE(backed_up == files_before) << "the backup holds the data folder as it was";
  EXPECT_FALSE(fs::exists(DataDir() / kJournalName));
  std::string marker;
  ASSERT_TRUE(ReadWholeFile(Data() + kMarkerName, marker));
  EXPECT_EQ(MarkerDate(marker), "15/03/2026");
  EXPECT_EQ(Column("SSistema", "ULTIMA_RECONVERSION"), std::vector<std::string>{"1000"});
  EXPECT_EQ(Column("SSistema", "DIAS_RECONVERSION"), std::vector<std::string>{"90"});
  EXPECT_DOUBLE_EQ(Settings().FactorReconversion, 1000);
  // The former currency under the company's name of it, not the built-in
  // default ("Bolívares.") of settings nobody loaded.
  ASSERT_EQ(Settings().MonedaLocal, "Bolívares.");
  EXPECT_EQ(Column("Smoneda", "FM_DESCRIPCION"),
            (std::vector<std::string>{"Bolívar Digital", "Dólares", "Bolívares"}));
  EXPECT_EQ(Column("Smoneda", "FM_SIMBOLO"), (std::vector<std::string>{"Bs.F", "US$", "Bs"}))
      << "a blank symbol leaves the one of the update";
  // The local currency stays at 1, the dollar takes the factor entered above, and the former
  // currency is a third row worth 1000 to one. That last row is also the one marked in
  // FM_TIPOUPDATE.
  EXPECT_EQ(Column("Smoneda", "FM_FACTOR"), (std::vector<std::string>{"1", "0.0365", "1000"}));
  EXPECT_EQ(Column("Smoneda", "FM_TIPOUPDATE"), (std::vector<std::string>{"", "", "1"}));
  EXPECT_FALSE(fs::exists(ResolvePath(Settings().DATABASEPATH + Settings().REPORTPATH) + "/FCOMVEND01.TMP"));

  // The marker refuses a second run: nothing is divided twice.
  auto again = NewRun(steps);
  typed = {"SI"};
  EXPECT_FALSE(again->ProcesarReconversion());
  // A second division would have left 1.23 here.
  EXPECT_EQ(Receivable("FCC_MONTODOCUMENTO"), Curr("1234.57"));
}

// Turns the tables of the catalogue, two settings tables, SFixed and the marker's presence into
// text that can be compared as one value. Two snapshots are equal only if rows, their order and
// the marker agree.
std::map<std::string, std::vector<std::string>> Snapshot(ReconversionTest& test) {
  std::map<std::string, std::vector<std::string>> snapshot;
  for (const TReconversionKind& kind : ReconversionCatalogue())
    for (const std::string& table : kind.Tables) snapshot[table] = test.Rows(table);
  for (const char* table : {"SSistema", "Smoneda"}) snapshot[table] = test.Rows(table);
  // Cost records are stored with random decoys: compared by their values.
  TNUXTORTable fixed;
  // A table that does not open is passed over without a failure, so its rows are then absent from
  // the snapshot.
  if (OpenFolderTable(fixed, test.Data(), "SFixed", true)) {
    for (fixed.First(); !fixed.Eof(); fixed.Next()) {
      std::string row;
      for (int i = 0; i < fixed.FieldCount(); ++i) {
        nuxtor::TField* field = fixed.Fields()[i];
        if (field->FieldName() == "FX_COSTOS" && !field->IsNull()) {
          // The stored image is decoded into its cost and price values before it is written to the
          // row, since two images of equal costs may differ in their bytes.
          RegCostos costs = CostosFromImage(field->AsBytes());
          ReadFixedCostos(costs);
          row += costs.CostoPromedioBs.ToPlainString() + "/" + costs.CostoActualBs.ToPlainString();
          for (const RegUnPrecio& level : costs.Precios)
            row += "/" + level.SinImpuesto.ToPlainString() + ":" + level.TotalPrecio.ToPlainString() + ":" +
                   level.Utilidad.ToPlainString();
        } else {
          // A null gets its own text so that it does not compare equal to an empty string.
          row += field->IsNull() ? std::string("<null>") : field->AsString();
        }
        row += '|';
      }
      snapshot["SFixed"].push_back(row);
    }
  }
  snapshot["marker"] = {fs::exists(test.DataDir() / kMarkerName) ? "yes" : "no"};
  return snapshot;
}

}  // namespace
