// The run: its checks and confirmations, its refusals before anything is
// copied, the backup, the journal and the settings it writes, and a run
// stopped at every write or swap and finished by "Reanudar".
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
  test.Add("Scuentasxcobrar", [](TNUXTORTable& t) {
    t.FieldByName("FCC_CODIGO")->SetAsString("C0001");
    t.FieldByName("FCC_NUMERO")->SetAsString("RECON");
    t.FieldByName("FCC_MONTODOCUMENTO")->SetAsCurrency(Curr("1234567.89"));
    t.FieldByName("FCC_FACTORREFERENCIA")->SetAsCurrency(Curr("4567.8912"));
  });
}

// Answers every question Yes and types "SI".
void AnswerYesAndSi() {
  SetMessageDlgHandler([](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrYes; });
  SetInputQueryHandler([](const std::string&, const std::string&, std::string& value) {
    value = "SI";
    return true;
  });
}

// The options of the runs of these tests: factor 1,000, no summary; with
// `recalc` the open documents deleted and the documents recalculated, so
// that steps 7-11 all write.
void PrepareRun(TReconversionRun& run, bool recalc) {
  run.TomarAccesoExclusivo = [] { return true; };
  run.SetConversion(true);
  run.LoadMonedasActivas();
  run.Options.Reporte = false;
  for (TNodoMonedas& moneda : run.Options.Monedas) moneda.NewFactor = moneda.FactorActual / 1000;
  if (recalc) {
    run.Options.Presupuestos = run.Options.Pedidos = run.Options.OrdenCompra = TTransitChoice::Eliminar;
    run.Options.Recalculo = true;
  }
}

// A real run (or its resume) with the fake steps; true when it ended.
bool RunOrResume(TFakeSteps& steps, bool recalc = false) {
  TReconversionRun run(steps);
  run.TomarAccesoExclusivo = [] { return true; };
  if (run.ReanudacionPendiente()) return run.Reanudar();
  PrepareRun(run, recalc);
  return run.ProcesarReconversion();
}

// The step of 7-11 running now (0: none), for the kill hook.
int& RecalcStepRunning() {
  static int step = 0;
  return step;
}

// With `real`, the real recalculations for steps 7-11 and the fake steps
// for the others; else only the fake steps.
class TRecalcSteps : public TFakeSteps {
 public:
  explicit TRecalcSteps(bool real) : real_(real) {}
  TUnitFigures Run(TReconversionStep step, TReconversionContext& context, TReconversionUnits& units) override {
    const int number = static_cast<int>(step);
    if (!real_ || number < 7 || number > 11) return TFakeSteps::Run(step, context, units);
    Ran.push_back(number);
    RecalcStepRunning() = number;
    const TUnitFigures figures = TCompanyReconversionSteps().Run(step, context, units);
    RecalcStepRunning() = 0;
    return figures;
  }

 private:
  bool real_;
};

// What steps 7-11 work on, in amounts before the conversion: open quotes,
// orders and purchase orders with their items, invoices to recalculate,
// committed stock, a local bank account with movements and a voucher whose
// lines differ by 0.01 once converted.
void AddRecalcRows(ReconversionTest& test) {
  const std::pair<int, const char*> documents[] = {
      {9, "SDetalleVenta"}, {10, "SDetalleVenta"}, {5, "SDetalleCompra"}, {11, "SDetalleVenta"}};
  int serial = 0;
  for (int copy = 0; copy < 3; ++copy) {
    for (const auto& [kind, items] : documents) {
      const std::string number = "K" + std::to_string(++serial);
      TNUXTORTable t;
      ASSERT_TRUE(OpenFolderTable(t, test.Data(), "SOperacionInv", true));
      t.Append();
      t.FieldByName("FTI_TIPO")->SetAsInteger(kind);
      t.FieldByName("FTI_DOCUMENTO")->SetAsString(number);
      t.FieldByName("FTI_STATUS")->SetAsInteger(kind == 11 ? 1 : 4);
      t.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
      t.FieldByName("FTI_MONEDA")->SetAsInteger(1);
      t.FieldByName("FTI_IMPUESTO1MONTO")->SetAsCurrency(Curr("3200"));
      t.FieldByName("FTI_IMPUESTO1PORCENT")->SetAsCurrency(Curr("16"));
      t.FieldByName("FTI_SALDOOPERACION")->SetAsCurrency(Curr("99999"));
      t.Post();
      const int32_t id = t.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
      for (int line = 1; line <= 2; ++line) {
        test.Add(items, [&](TNUXTORTable& i) {
          i.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(id);
          i.FieldByName("FDI_DOCUMENTO")->SetAsString(number);
          i.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(kind);
          i.FieldByName("FDI_CODIGO")->SetAsString("P0001");
          i.FieldByName("FDI_LINEA")->SetAsInteger(line);
          i.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
          i.FieldByName("FDI_CANTIDAD")->SetAsFloat(2);
          i.FieldByName("FDI_PRECIOCONDESCUENTO")->SetAsCurrency(Curr("10002.5"));
          i.FieldByName("FDI_PRECIOSINDESCUENTO")->SetAsCurrency(Curr("10002.5"));
          i.FieldByName("FDI_COSTOOPERACION")->SetAsCurrency(Curr("6000"));
          i.FieldByName("FDI_MONTOIMPUESTO1")->SetAsCurrency(Curr("1600"));
        });
      }
    }
  }
  for (int warehouse = 1; warehouse <= 3; ++warehouse) {
    test.Add("SinvDep", [&](TNUXTORTable& t) {
      t.FieldByName("FT_TIPO")->SetAsInteger(4);
      t.FieldByName("FT_CODIGOPRODUCTO")->SetAsString("RECALC");
      t.FieldByName("FT_CODIGODEPOSITO")->SetAsInteger(warehouse);
      t.FieldByName("FT_EXISTENCIAPEDIDO")->SetAsCurrency(Curr("3"));
      t.FieldByName("FT_EXISTENCIAORDENCOMPRA")->SetAsCurrency(Curr("4"));
    });
  }
  const std::string account = "0102-RECALC";
  test.Add("Sbancos", [&](TNUXTORTable& t) {
    t.FieldByName("FB_NOCUENTA")->SetAsString(account);
    t.FieldByName("FB_MONEDA")->SetAsString("1");
    t.FieldByName("FB_DESCRIPCION")->SetAsString("Cuenta de prueba");
    t.FieldByName("FB_TIPOCUENTA")->SetAsInteger(0);
  });
  test.Add("SFixed", [&](TNUXTORTable& t) {
    t.FieldByName("FX_TIPO")->SetAsString("6");
    t.FieldByName("FX_CODIGO")->SetAsString(account);
    t.FieldByName("FX_COSTOINICIALINV")->SetAsCurrency(Curr("100000"));
  });
  int32_t voucher = 0;
  for (const auto& [type, amount] : {std::pair{2, "500000"}, std::pair{0, "200000"}, std::pair{3, "50000"}}) {
    TNUXTORTable t;
    ASSERT_TRUE(OpenFolderTable(t, test.Data(), "Stransbanco", true));
    t.Append();
    t.FieldByName("FTB_BANCO")->SetAsString(account);
    t.FieldByName("FTB_TIPO")->SetAsInteger(type);
    t.FieldByName("FTB_DOCUMENTO")->SetAsString("M" + std::to_string(type));
    t.FieldByName("FTB_MONTO")->SetAsCurrency(Curr(amount));
    t.FieldByName("FTB_STATUSLIBERACION")->SetAsBoolean(type == 3);
    t.Post();
    voucher = t.FieldByName("BASE_AUTOINCREMENT")->AsInteger();
  }
  for (const char* amount : {"100000", "-99990"}) {
    test.Add("STransCuentas", [&](TNUXTORTable& t) {
      t.FieldByName("FE_TIPOOPERACION")->SetAsInteger(0);
      t.FieldByName("FE_OPERACIONAUTOINC")->SetAsInteger(voucher);
      t.FieldByName("FE_CODECUENTA")->SetAsString("V");
      t.FieldByName("FE_MONTO")->SetAsCurrency(Curr(amount));
    });
  }
}

class ReconversionRunTest : public ReconversionTest {
 protected:
  void SetUp() override {
    ReconversionTest::SetUp();
    AddKnownRows(*this);
    std::ofstream(ResolvePath(Settings().DATABASEPATH + Settings().REPORTPATH) + "/FCOMVEND01.TMP") << "x";
  }
  std::string Parent() const { return ResolvePath(Settings().DATABASEPATH + "EMPRE001\\"); }
  std::vector<std::string> BackupFolders() const {
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(Parent()))
      if (entry.path().filename().string().starts_with(kBackupPrefix)) found.push_back(entry.path().string());
    return found;
  }
  std::unique_ptr<TReconversionRun> NewRun(TReconversionSteps& steps) {
    auto run = std::make_unique<TReconversionRun>(steps);
    run->TomarAccesoExclusivo = [this] {
      ++exclusive_taken;
      // As TExclusiveAccess answers: its refusals first, then other users.
      const std::string refusal = !TExclusiveAccess::Refusal().empty() ? TExclusiveAccess::Refusal()
                                  : exclusive_granted                 ? std::string()
                                                                      : std::string(kUsuariosActivos);
      if (!refusal.empty()) MessageDlg(refusal, mtError, mbOK);
      if (refusal.empty()) ++exclusive_given;
      return refusal.empty();
    };
    run->DejarAccesoExclusivo = [this] { ++exclusive_released; };
    run->SetConversion(true);
    run->LoadMonedasActivas();
    return run;
  }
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
  typed = {"si", "SI"};
  EXPECT_FALSE(run->ConfirmarDigitos()) << "not upper-cased";
  EXPECT_TRUE(run->ConfirmarDigitos());
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0], "Eliminar <00         (DOS) >. Para Confirmar escriba la palabra SI");
}

TEST_F(ReconversionRunTest, ConfirmationsAskThe2008QuestionBeforeAWorkingDateOf2008AndUpperCaseTheSi) {
  auto run = NewRun(steps);
  Settings().FechaSistema = "31/12/2007";
  typed = {"si"};
  EXPECT_TRUE(run->ConfirmarReconversion());
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[0],
            "La reconversión monetaria entra en vigencia el 01/01/2008, esta seguro de que desea \rejecutar el proceso "
            "al día de hoy 31/12/2007. Confirme sus selección ?");
  EXPECT_EQ(inputs.back(), "Escriba SI para confirmar la reconversión.");
  prompts.clear();
  Settings().FechaSistema = "01/01/2008";
  answers = {mrNo};
  EXPECT_FALSE(run->ConfirmarReconversion());
  ASSERT_EQ(prompts.size(), 1u) << "no 2008 question, and No stops";
  typed = {"NO"};
  EXPECT_FALSE(run->ConfirmarReconversion());
}

TEST_F(ReconversionRunTest, AnUnchangedForeignFactorAsksAndNoStaysOnTheCurrencyPage) {
  auto run = NewRun(steps);
  ASSERT_TRUE(run->MonedasEnabled());
  EXPECT_EQ(run->Options.Monedas[0].CodeMoneda, "2");
  EXPECT_EQ(run->Mask(), "00101");
  EXPECT_FALSE(run->Siguiente());
  EXPECT_EQ(run->Page(), TReconversionPage::Monedas);
  EXPECT_EQ(run->Mask(), "01100");
  answers = {mrNo};
  EXPECT_FALSE(run->Siguiente());
  EXPECT_EQ(run->Page(), TReconversionPage::Monedas);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_TRUE(prompts[0].starts_with("Si existen operaciones multimonedas es importante")) << prompts[0];
  prompts.clear();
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
  EXPECT_FALSE(run->OkDirectorioRMA());
  EXPECT_EQ(prompts.back(), "Directorio de Importación no válido.") << "the second text when both fail";
  fs::create_directories(dir.File("RMA"));
  std::ofstream(dir.File("RMA") + "/qzRMAConfig.Dat") << "x";
  run->Options.DirectorioRMA = dir.File("RMA");
  run->Options.DirectorioImportacion.clear();
  EXPECT_TRUE(run->OkDirectorioRMA());
  run->SetConversion(false);
  EXPECT_TRUE(run->Options.DirectorioRMA.empty()) << "cleared with the conversion options";
}

TEST_F(ReconversionRunTest, TheMarkerStopsEveryLaterRunWithItsDate) {
  std::ofstream(DataDir() / kMarkerName, std::ios::binary) << MarkerRecord("02/01/2008");
  auto run = NewRun(steps);
  EXPECT_TRUE(run->MarcarConversion(false, true, 0, Data()));
  EXPECT_EQ(prompts.back(), "El proceso de reconversión fue ejecutada el 02/01/2008");
  run->SetConversion(false);
  EXPECT_FALSE(run->MarcarConversion(true, true, 0, Data())) << "tied to a conversion";
  run->SetConversion(true);
  typed = {"SI"};
  prompts.clear();
  EXPECT_FALSE(run->ProcesarReconversion());
  EXPECT_EQ(prompts.back(), "El proceso de reconversión fue ejecutada el 02/01/2008");
  EXPECT_EQ(exclusive_taken, 0);
}

TEST_F(ReconversionRunTest, RefusalsComeBeforeAnythingIsCopiedOrWritten) {
  const auto before = Snapshot(*this);
  struct TCase {
    const char* Name;
    std::function<void()> Arrange;
    std::string Message;
  };
  struct TFullDisk : TMountedVolumes {
    uint64_t FreeBytes(const std::string&) override { return 1000; }
  } full_disk;
  const TCase cases[] = {
      {"other users", [&] { exclusive_granted = false; }, kUsuariosActivos},
      {"database server", [&] { Settings().DB_TIPOSERVIDOR = true; }, kProcesoServidorText},
      {"full disk", [&] { SetBackupVolumes(&full_disk); }, kEspacioInsuficiente},
  };
  for (const TCase& c : cases) {
    exclusive_granted = true;
    exclusive_given = exclusive_released = 0;
    Settings().DB_TIPOSERVIDOR = false;
    c.Arrange();
    auto run = NewRun(steps);
    run->Options.Monedas.clear();
    typed = {"SI"};
    prompts.clear();
    EXPECT_FALSE(run->ProcesarReconversion()) << c.Name;
    EXPECT_EQ(prompts.back(), c.Message) << c.Name;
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
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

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
  for (const auto& c : cases) {
    typed = {c.Typed};
    EXPECT_EQ(TReconversionSimulation::CancelarSimulacion(), c.Cancels) << c.Typed;
  }
  answers = {mrNo};
  EXPECT_TRUE(TReconversionSimulation::CancelarSimulacion()) << "No at the question";
}

TEST_F(ReconversionRunTest, ASimulationConvertsTheCopyAndLeavesTheLiveFolderByteIdentical) {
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
  for (usuarios.First(); !usuarios.Eof(); usuarios.Next())
    EXPECT_EQ(usuarios.FieldByName("DIRECTORIO_DATOS")->AsString(), copy);
  usuarios.Close();
  EXPECT_EQ(TReconversionSimulation::CrearFechaSimulacion(1, Data()), "15/03/2026");
  EXPECT_TRUE(Settings().SimulandoBsF) << "viewing the summary activates the simulation";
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
  EXPECT_EQ(conversion->ConvertedFolder(), Data());
  EXPECT_EQ(Receivable("FCC_MONTODOCUMENTO"), Curr("1234.57"));
}

TEST_F(ReconversionRunTest, ARealRunBacksUpConvertsOnceAndStoresTheFactor) {
  std::map<std::string, std::string> files_before;
  for (const fs::directory_entry& entry : fs::directory_iterator(DataDir())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files_before[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  auto run = NewRun(steps);
  run->Options.Monedas[0].NewFactor = 0.0365;
  run->Options.NameMoneda = "Bolívar Digital";
  run->Options.SimboloMoneda = "  ";
  typed = {"SI"};
  answers = {mrYes, mrYes, mrNo};  // the two confirmations, then no summary
  ASSERT_TRUE(run->ProcesarReconversion()) << (prompts.empty() ? "" : prompts.back());
  EXPECT_EQ(exclusive_taken, 1);
  EXPECT_EQ(exclusive_released, 1);
  EXPECT_EQ(Receivable("FCC_MONTODOCUMENTO"), Curr("1234.57"));
  EXPECT_EQ(Receivable("FCC_FACTORREFERENCIA"), Curr("4.5679"));
  EXPECT_EQ(steps.Ran, (std::vector<int>{2, 4, 6, 7, 8, 10, 11})) << "no simulation, folders or recalculation";
  EXPECT_GE(run->Total(2).first, Curr("1234567.89")) << "the receivables' figures of the unit";
  EXPECT_LT(run->Total(2).second, run->Total(2).first);

  const std::vector<std::string> backups = BackupFolders();
  ASSERT_EQ(backups.size(), 1u);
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
  EXPECT_EQ(Column("Smoneda", "FM_DESCRIPCION"),
            (std::vector<std::string>{"Bolívar Digital", "Dólares", "Bolívares."}));
  EXPECT_EQ(Column("Smoneda", "FM_SIMBOLO"), (std::vector<std::string>{"Bs.F", "US$", "Bs"}))
      << "a blank symbol leaves the one of the update";
  EXPECT_EQ(Column("Smoneda", "FM_FACTOR"), (std::vector<std::string>{"1", "0.0365", "1000"}));
  EXPECT_EQ(Column("Smoneda", "FM_TIPOUPDATE"), (std::vector<std::string>{"", "", "1"}));
  EXPECT_FALSE(fs::exists(ResolvePath(Settings().DATABASEPATH + Settings().REPORTPATH) + "/FCOMVEND01.TMP"));

  // The marker refuses a second run: nothing is divided twice.
  auto again = NewRun(steps);
  typed = {"SI"};
  EXPECT_FALSE(again->ProcesarReconversion());
  EXPECT_EQ(Receivable("FCC_MONTODOCUMENTO"), Curr("1234.57"));
}

// ---- Stopped runs.

// Ends the process at the `at`-th journal write or table replacement step
// (mode "w" or "r"), or at the `at`-th progress line of the backup ("b").
int& KillCount() {
  static int count = 0;
  return count;
}
int& KillAt() {
  static int at = 0;
  return at;
}
int& KillStep() {
  static int step = 0;
  return step;
}
void CountKill() {
  if (++KillCount() == KillAt()) ::kill(::getpid(), SIGKILL);
}

KELVO_SCENARIO(reconversion_killed_at) {
  ResetSettings();
  UseReconversionCompany(args[0]);
  AnswerYesAndSi();
  KillAt() = std::stoi(args[2]);
  const std::string mode = args[1];
  if (mode == "w") SetReconversionWriteHook([](const std::string&) { CountKill(); });
  if (mode == "r") nuxtor::SetReplacementStepHook([](nuxtor::TReplacementStep, const std::string&) { CountKill(); });
  // A step number: killed at the n-th flush step of a table write inside
  // that step of 7-11, the real recalculations running.
  const bool recalc = !mode.empty() && std::isdigit(static_cast<unsigned char>(mode[0]));
  if (recalc) {
    KillStep() = std::stoi(mode);
    nuxtor::SetFlushStepHook([](nuxtor::TFlushStep) {
      if (RecalcStepRunning() == KillStep()) CountKill();
    });
  }
  TRecalcSteps steps(recalc);
  TReconversionRun run(steps);
  PrepareRun(run, recalc);
  // The backup's progress lines come before the journal exists.
  const std::string journal = ResolvePath(Settings().DATABASEPATH + Settings().DATAPATH) + "/" + kJournalName;
  if (mode == "b") run.LineTwo = [journal](const std::string&) {
    if (!fs::exists(journal)) CountKill();
  };
  if (!run.ProcesarReconversion()) return 1;
  return KillCount() < KillAt() ? 0 : 2;
}

class ReconversionStopTest : public ReconversionRunTest {
 protected:
  // A copy of the prepared company in a folder of its own.
  std::string CopyCompany(const std::string& name) {
    const std::string to = dir.File(name);
    nuxtor::FreeDefaultComponents();
    fs::remove_all(to);
    fs::copy(folder, to, fs::copy_options::recursive);
    return to;
  }
  // Runs a clean conversion on a copy; its snapshot.
  std::map<std::string, std::vector<std::string>> CleanResult() {
    const std::string clean = CopyCompany("clean");
    UseReconversionCompany(clean);
    AnswerYesAndSi();
    TRecalcSteps fake(recalc_);
    EXPECT_TRUE(RunOrResume(fake, recalc_));
    auto snapshot = Snapshot(*this);
    UseReconversionCompany(folder);
    return snapshot;
  }
  // For each n until the child is no longer killed: a run killed at the n-th
  // point of `mode` on a fresh copy, then "Reanudar" in this process; every
  // table must equal the clean run's. Returns the points tried.
  // The first `dense` points are each tried, then one in `stride`.
  int KillEverywhere(const std::string& mode, int dense, int stride) {
    recalc_ = std::isdigit(static_cast<unsigned char>(mode[0])) != 0;
    const auto clean = CleanResult();
    const auto pristine = Snapshot(*this);
    kelvo_test::ScenarioServer server("reconversion_killed_at");
    int n = 1;
    for (;; n += n < dense ? 1 : stride) {
      const std::string work = CopyCompany("work" + mode + std::to_string(n));
      const int code = server.Run({work, mode, std::to_string(n)});
      if (code == 0) break;
      EXPECT_EQ(code, 128 + SIGKILL) << mode << " " << n;
      UseReconversionCompany(work);
      const bool journal = fs::exists(DataDir() / kJournalName);
      if (journal) {
        EXPECT_EQ(TReconversionLoginJournal().Inspect(), TLoginJournal::TState::Unfinished) << n;
      } else {
        EXPECT_TRUE(Snapshot(*this) == pristine || fs::exists(DataDir() / kMarkerName))
            << mode << " " << n << ": without a journal the data is untouched";
      }
      AnswerYesAndSi();
      TRecalcSteps fake(recalc_);
      EXPECT_TRUE(RunOrResume(fake, recalc_)) << mode << " " << n;
      EXPECT_TRUE(Snapshot(*this) == clean) << mode << " " << n;
      EXPECT_FALSE(fs::exists(DataDir() / kJournalName));
      EXPECT_EQ(TReconversionLoginJournal().Inspect(), TLoginJournal::TState::Clear);
      nuxtor::FreeDefaultComponents();
      fs::remove_all(work);
      UseReconversionCompany(folder);
      if (HasFailure()) break;
    }
    return n;
  }
  bool recalc_ = false;  // the real steps 7-11 run, with their options
};

TEST_F(ReconversionStopTest, AKillAtAnyJournalWriteThenReanudarConvertsEveryTableOnce) {
  EXPECT_GT(KillEverywhere("w", 10, 9), 100);
}

TEST_F(ReconversionStopTest, AKillAtAnyStepOfASwapThenReanudarConvertsEveryTableOnce) {
  EXPECT_GT(KillEverywhere("r", 14, 23), 100);
}

TEST_F(ReconversionStopTest, AKillDuringTheBackupLeavesNoJournalAndTheDataUntouched) {
  EXPECT_GT(KillEverywhere("b", 3, 40), 3);
}

// A kill at the table writes inside each of steps 7-11 (items hidden and
// headers deleted, committed stock cleared, totals recalculated, bank
// balances, vouchers), then "Reanudar": the same tables as one clean run.
TEST_F(ReconversionStopTest, AKillInsideEachRecalculationStepThenReanudarEqualsACleanRun) {
  AddRecalcRows(*this);
  {
    // Each step writes: a clean run with them differs from one without
    // them in every table they write.
    const auto without = CleanResult();
    recalc_ = true;
    const auto with = CleanResult();
    for (const char* table : {"SOperacionInv", "SDetalleVenta", "SDetalleCompra", "SinvDep", "SFixed", "STransCuentas"})
      EXPECT_NE(with.at(table), without.at(table)) << table;
  }
  for (const char* step : {"7", "8", "9", "10", "11"}) {
    SCOPED_TRACE(step);
    const int points = KillEverywhere(step, 3, 13);
    RecordProperty(std::string("kill_points_") + step, points);
    EXPECT_GT(points, 3) << "the step writes";
    if (HasFailure()) break;
  }
}

TEST_F(ReconversionStopTest, AFailedWriteStopsTheRunAndReanudarFinishesIt) {
  const auto clean = CleanResult();
  for (int n = 1;; n += 5) {
    const std::string work = CopyCompany("fail" + std::to_string(n));
    UseReconversionCompany(work);
    int count = 0;
    SetReconversionWriteHook([&](const std::string&) {
      if (++count == n) throw EReconversionError("disco lleno");
    });
    TFakeSteps fake;
    AnswerYesAndSi();
    const bool ended = RunOrResume(fake);
    SetReconversionWriteHook(nullptr);
    if (ended) break;
    TFakeSteps again;
    EXPECT_TRUE(RunOrResume(again)) << n;
    EXPECT_TRUE(Snapshot(*this) == clean) << n;
    nuxtor::FreeDefaultComponents();
    fs::remove_all(work);
    if (HasFailure()) break;
  }
  UseReconversionCompany(folder);
}

std::map<std::string, std::vector<std::string>> Snapshot(ReconversionTest& test) {
  std::map<std::string, std::vector<std::string>> snapshot;
  for (const TReconversionKind& kind : ReconversionCatalogue())
    for (const std::string& table : kind.Tables) snapshot[table] = test.Rows(table);
  for (const char* table : {"SSistema", "Smoneda"}) snapshot[table] = test.Rows(table);
  // Cost records are stored with random decoys: compared by their values.
  TNUXTORTable fixed;
  if (OpenFolderTable(fixed, test.Data(), "SFixed", true)) {
    for (fixed.First(); !fixed.Eof(); fixed.Next()) {
      std::string row;
      for (int i = 0; i < fixed.FieldCount(); ++i) {
        nuxtor::TField* field = fixed.Fields()[i];
        if (field->FieldName() == "FX_COSTOS" && !field->IsNull()) {
          RegCostos costs = CostosFromImage(field->AsBytes());
          ReadFixedCostos(costs);
          row += costs.CostoPromedioBs.ToPlainString() + "/" + costs.CostoActualBs.ToPlainString();
          for (const RegUnPrecio& level : costs.Precios)
            row += "/" + level.SinImpuesto.ToPlainString() + ":" + level.TotalPrecio.ToPlainString() + ":" +
                   level.Utilidad.ToPlainString();
        } else {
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
