// The real reconversion (the company's own steps) of the demo company with a
// posted credit invoice, an offer, a sales template, open documents and a
// bank voucher, killed with SIGKILL in a child process at points counted
// deterministically: every journal line and durable file, every step of
// every table swap, the backup, the engine's durable writes inside each
// in-place step (the currencies step included) and the record-level
// conversions of invoice headers, item prices, ledger lines, offers, lots and
// templates. After each kill the company is started as the program starts
// it (interrupted swaps finished first), "Reanudar" is offered and run, and
// every table, every field and the data folder's files equal an unkilled
// run's.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "closing/reconversion_files.h"
#include "closing/reconversion_login_journal.h"
#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/data/terminator.h"
#include "core/startup/interrupted_swaps.h"
#include "documents/batch/template_prices.h"
#include "engine/storage/table_journal.h"
#include "engine/storage/table_replacement.h"
#include "tests/closing/reconversion_fixture.h"
#include "tests/documents_posting/posting_fixture.h"
#include "tests/support/scenario.h"

namespace {

namespace fs = std::filesystem;
using nuxtor::TNUXTORTable;

// ---- The kill point: the n-th event of the chosen kind ends the process.

int& Count() {
  static int count = 0;
  return count;
}
int& At() {
  static int at = 0;
  return at;
}
void Tick() {
  if (++Count() == At()) ::kill(::getpid(), SIGKILL);
}

// The company's steps, counting the record-level conversions of one kind of
// the catalogue (each a kill point when `kind` is set).
class TCountingSteps : public TCompanyReconversionSteps {
 public:
  void ConvertEspecial(TReconversionContext& context, const TReconversionKind& entry, TNUXTORTable& record,
                       TNUXTORTable* lookup) override {
    if (entry.Kind == kind) Tick();
    TCompanyReconversionSteps::ConvertEspecial(context, entry, record, lookup);
  }
  int kind = -1;
};

// The last whole line of the journal in `native` ("" without one).
std::string LastJournalLine(const std::string& native) {
  std::ifstream in(native, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  if (text.empty() || text.back() != '\n') {
    const size_t cut = text.find_last_of('\n');
    text = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
  }
  if (text.empty()) return {};
  text.pop_back();
  const size_t start = text.find_last_of('\n');
  return start == std::string::npos ? text : text.substr(start + 1);
}

// The options of every run here: a conversion by 1,000 with the summary,
// the open documents deleted, the documents recalculated and the dollar's
// factor 36.50 made 0.0365.
void PrepareRun(TReconversionRun& run) {
  run.TomarAccesoExclusivo = [] { return true; };
  run.SetConversion(true);
  run.LoadMonedasActivas();
  run.Options.Reporte = true;
  run.Options.Presupuestos = run.Options.Pedidos = run.Options.OrdenCompra = TTransitChoice::Eliminar;
  run.Options.Recalculo = true;
  for (TNodoMonedas& moneda : run.Options.Monedas) moneda.NewFactor = 0.0365;
}

void AnswerYesAndSi() {
  SetMessageDlgHandler([](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrYes; });
  SetInputQueryHandler([](const std::string&, const std::string&, std::string& value) {
    value = "SI";
    return true;
  });
}

// The run on the company the settings point at, or its resume when a
// journal is there; the summary's five rows when it ended, else empty.
std::vector<std::pair<Currency, Currency>> RunOrResume(TReconversionSteps& steps) {
  TReconversionRun run(steps);
  run.TomarAccesoExclusivo = [] { return true; };
  bool ended = false;
  if (run.ReanudacionPendiente()) {
    ended = run.Reanudar();
  } else {
    PrepareRun(run);
    ended = run.ProcesarReconversion();
  }
  std::vector<std::pair<Currency, Currency>> totals;
  if (ended)
    for (int row = 0; row < kResumenFilas; ++row) totals.push_back(run.Total(row));
  return totals;
}

// args: company folder, mode, n. Modes: "w" journal lines and durable
// files; "r" steps of the table swaps; "b" the backup's progress lines
// (before the journal exists); "u<unit>" the engine's durable writes while
// the journal's last line is "<unit> inicio" (the unit's work running);
// "k<kind>" the record-level conversions of that kind of the catalogue.
KELVO_SCENARIO(reconversion_real_killed_at) {
  ResetSettings();
  UseReconversionCompany(args.at(0));
  AnswerYesAndSi();
  const std::string mode = args.at(1);
  At() = std::stoi(args.at(2));
  TCountingSteps steps;
  static std::string journal;
  journal = ResolvePath(Settings().DATABASEPATH + Settings().DATAPATH) + "/" + kJournalName;
  static std::string unit_running;
  if (mode == "w") SetReconversionWriteHook([](const std::string&) { Tick(); });
  if (mode == "r") nuxtor::SetReplacementStepHook([](nuxtor::TReplacementStep, const std::string&) { Tick(); });
  if (mode[0] == 'u') {
    unit_running = EscapeJournalText(mode.substr(1)) + "\tinicio";
    nuxtor::SetFlushStepHook([](nuxtor::TFlushStep) {
      if (LastJournalLine(journal) == unit_running) Tick();
    });
  }
  if (mode[0] == 'k') steps.kind = std::stoi(mode.substr(1));
  TReconversionRun run(steps);
  PrepareRun(run);
  if (mode == "b") run.LineTwo = [](const std::string&) {
    if (!fs::exists(journal)) Tick();
  };
  if (!run.ProcesarReconversion()) return 1;
  return Count() < At() ? 0 : 2;
}

// Every table of the data folder, every field of every row as text (the
// cost records of the running totals by their values: they are stored with
// random decoys), in primary order.
std::map<std::string, std::vector<std::string>> Tables(ReconversionTest& test) {
  std::map<std::string, std::vector<std::string>> snapshot;
  for (const fs::directory_entry& entry : fs::directory_iterator(test.DataDir())) {
    std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || entry.path().extension() != ".dat") continue;
    name = entry.path().stem().string();
    TNUXTORTable table;
    if (!OpenFolderTable(table, test.Data(), name, true)) continue;
    std::vector<std::string>& rows = snapshot[name];
    for (table.First(); !table.Eof(); table.Next()) {
      std::string row;
      for (int i = 0; i < table.FieldCount(); ++i) {
        nuxtor::TField* field = table.Fields()[i];
        if (field->FieldName() == "FX_COSTOS" && !field->IsNull()) {
          RegCostos costs = CostosFromImage(field->AsBytes());
          ReadFixedCostos(costs);
          row += costs.CostoPromedioBs.ToPlainString() + "/" + costs.CostoActualBs.ToPlainString();
          for (const RegUnPrecio& level : costs.Precios)
            row += "/" + level.SinImpuesto.ToPlainString() + ":" + level.TotalPrecio.ToPlainString() + ":" +
                   level.Utilidad.ToPlainString();
        } else {
          row += field->FieldName() + "=" + (field->IsNull() ? std::string("<null>") : field->AsString());
        }
        row += '|';
      }
      rows.push_back(row);
    }
    table.Close();
  }
  return snapshot;
}

// The files of the data folder and of the folder above it (the backups),
// by name in lower case, the engine's lock file left out.
std::set<std::string> Files(ReconversionTest& test) {
  std::set<std::string> names;
  fs::path data = test.DataDir();
  if (data.filename().empty()) data = data.parent_path();
  for (const fs::path& root : {data, data.parent_path()}) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
      std::string name = fs::relative(entry.path(), root).string();
      if (root == data.parent_path() && name.starts_with(data.filename().string())) continue;
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      if (name.ends_with("qzserver.lck")) continue;
      names.insert((root == data ? "data/" : "../") + name);
    }
  }
  return names;
}

struct TResult {
  std::map<std::string, std::vector<std::string>> tables;
  std::set<std::string> files;
  std::vector<std::pair<Currency, Currency>> totals;
};

// What the demo company gets before the runs: the credit invoice of the
// posting tests posted (net 148.77 on credit), an offer, a lot, a template with
// its price set, a quote and an order to delete, committed stock, and a
// local bank account with movements and a voucher off by 0.01 once
// converted.
void AddDocuments(ReconversionTest& test) {
  {
    TRecordingTerminator terminator;
    TKelvoDataModules modules(terminator);
    ConnectCompany(modules);
    auto posting = CreditInvoice(modules);
    // In the local currency, so that its totals are recalculated.
    posting->EncabezadoOperacion.MonedaOp = 1;
    posting->DeriveSwitches();
    posting->Run();
    ASSERT_TRUE(posting->OkUpdate);
  }
  nuxtor::FreeDefaultComponents();
  UseReconversionCompany(test.folder);
  test.Add("SInvOferta", [](TNUXTORTable& t) {
    t.FieldByName("FO_CODE")->SetAsString("901");
    t.FieldByName("FO_PRODUCTO")->SetAsString("P0001");
    t.FieldByName("FO_VISIBLE")->SetAsBoolean(true);
    t.FieldByName("FO_TIPOOFERTA")->SetAsInteger(1);
    t.FieldByName("FO_PORCENTCHAR")->SetAsBoolean(false);
    t.FieldByName("FO_PRECIODESC")->SetAsCurrency(Curr("10000"));
    t.FieldByName("FO_TIPOROUND")->SetAsInteger(3);
  });
  test.Add("Sinvlote", [](TNUXTORTable& t) {
    t.FieldByName("FL_TIPO")->SetAsInteger(0);
    t.FieldByName("FL_CODIGO")->SetAsString("P0001");
    t.FieldByName("FL_LOTE")->SetAsString("L9");
    t.FieldByName("FL_VISIBLE")->SetAsBoolean(true);
    t.FieldByName("FL_COSTO")->SetAsCurrency(Curr("6000"));
    t.FieldByName("FL_PRECIOSINIMPUESTO")->SetAsCurrency(Curr("8000"));
    t.FieldByName("FL_PORCENTUTILIDAD")->SetAsBoolean(true);
    t.FieldByName("FL_MONTOIMPUESTO1")->SetAsCurrency(Curr("1280"));
    t.FieldByName("FL_TIPOROUND")->SetAsInteger(2);
  });
  TPriceSet prices{};
  prices[0].SinImpuesto = Curr("10000");
  prices[0].MtoImpuesto1 = Curr("1600");
  prices[0].TipoRound = 2;
  test.Add("SPlantillaVentas", [&](TNUXTORTable& t) {
    t.FieldByName("FPV_CODIGO")->SetAsString("T1");
    t.FieldByName("FPV_COSTOS")->SetAsBytes(PriceSetImage(prices));
  });
  for (const auto& [kind, number] : {std::pair{9, "Q1"}, std::pair{10, "O1"}}) {
    TNUXTORTable t;
    ASSERT_TRUE(OpenFolderTable(t, test.Data(), "SOperacionInv", true));
    t.Append();
    t.FieldByName("FTI_TIPO")->SetAsInteger(kind);
    t.FieldByName("FTI_DOCUMENTO")->SetAsString(number);
    t.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
    t.FieldByName("FTI_MONEDA")->SetAsInteger(1);
    t.FieldByName("FTI_TOTALNETO")->SetAsCurrency(Curr("11600"));
    t.Post();
    const int32_t id = t.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    test.Add("SDetalleVenta", [&](TNUXTORTable& i) {
      i.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(id);
      i.FieldByName("FDI_DOCUMENTO")->SetAsString(number);
      i.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(kind);
      i.FieldByName("FDI_CODIGO")->SetAsString("P0001");
      i.FieldByName("FDI_LINEA")->SetAsInteger(1);
      i.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
      i.FieldByName("FDI_CANTIDAD")->SetAsFloat(2);
      i.FieldByName("FDI_PRECIOCONDESCUENTO")->SetAsCurrency(Curr("5000"));
    });
  }
  test.Add("SinvDep", [](TNUXTORTable& t) {
    t.FieldByName("FT_TIPO")->SetAsInteger(4);
    t.FieldByName("FT_CODIGOPRODUCTO")->SetAsString("RECALC");
    t.FieldByName("FT_CODIGODEPOSITO")->SetAsInteger(1);
    t.FieldByName("FT_EXISTENCIAPEDIDO")->SetAsCurrency(Curr("3"));
    t.FieldByName("FT_EXISTENCIAORDENCOMPRA")->SetAsCurrency(Curr("4"));
  });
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
  for (const auto& [type, amount] : {std::pair{2, "500000"}, std::pair{0, "200000"}}) {
    TNUXTORTable t;
    ASSERT_TRUE(OpenFolderTable(t, test.Data(), "Stransbanco", true));
    t.Append();
    t.FieldByName("FTB_BANCO")->SetAsString(account);
    t.FieldByName("FTB_TIPO")->SetAsInteger(type);
    t.FieldByName("FTB_DOCUMENTO")->SetAsString("M" + std::to_string(type));
    t.FieldByName("FTB_MONTO")->SetAsCurrency(Curr(amount));
    t.FieldByName("FTB_STATUSLIBERACION")->SetAsBoolean(false);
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

class ReconversionKillTest : public ReconversionTest {
 protected:
  ReconversionKillTest() : ReconversionTest(kelvo_test::TempDir::Place::Memory) {}

  void SetUp() override {
    ReconversionTest::SetUp();
    AddDocuments(*this);
    ASSERT_FALSE(HasFatalFailure());
    clean_ = Clean();
  }

  // A copy of the prepared company in a folder of its own.
  std::string CopyCompany(const std::string& name) {
    const std::string to = dir.File(name);
    nuxtor::FreeDefaultComponents();
    fs::remove_all(to);
    fs::copy(folder, to, fs::copy_options::recursive);
    return to;
  }
  TResult Result(std::vector<std::pair<Currency, Currency>> totals) {
    nuxtor::FreeDefaultComponents();
    return {Tables(*this), Files(*this), std::move(totals)};
  }
  // An unkilled run on a copy.
  TResult Clean() {
    const std::string clean = CopyCompany("clean");
    UseReconversionCompany(clean);
    AnswerYesAndSi();
    TCompanyReconversionSteps steps;
    TResult result = Result(RunOrResume(steps));
    UseReconversionCompany(folder);
    return result;
  }
  // The next start of the company in `work` as the program makes it: the
  // interrupted swaps finished, then the journal offered for "Reanudar"
  // and the run finished (or, without a journal, the run made again).
  TResult StartAndResume(const std::string& work, const std::string& what) {
    UseReconversionCompany(work);
    RecoverInterruptedSwaps(ResolvePath(Data()));
    const bool journal = fs::exists(DataDir() / kJournalName);
    EXPECT_EQ(TReconversionLoginJournal().Inspect(),
              journal ? TLoginJournal::TState::Unfinished : TLoginJournal::TState::Clear)
        << what;
    AnswerYesAndSi();
    TCompanyReconversionSteps steps;
    // A kill after the journal went leaves a finished run: the marker
    // refuses another one.
    const bool finished = !journal && fs::exists(DataDir() / kMarkerName);
    std::vector<std::pair<Currency, Currency>> totals = RunOrResume(steps);
    if (finished) totals = clean_.totals;
    EXPECT_EQ(totals.size(), 5u) << what << ": the run ended";
    EXPECT_FALSE(fs::exists(DataDir() / kJournalName)) << what;
    return Result(totals);
  }
  void ExpectClean(const TResult& result, const std::string& what) {
    for (const auto& [table, rows] : clean_.tables) {
      const auto found = result.tables.find(table);
      ASSERT_NE(found, result.tables.end()) << what << ": " << table;
      if (found->second == rows) continue;
      const size_t n = std::min(rows.size(), found->second.size());
      size_t i = 0;
      while (i < n && rows[i] == found->second[i]) ++i;
      ADD_FAILURE() << what << ": " << table << " row " << i << "\n  clean:  "
                    << (i < rows.size() ? rows[i] : "<none>") << "\n  killed: "
                    << (i < found->second.size() ? found->second[i] : "<none>");
    }
    EXPECT_EQ(result.tables.size(), clean_.tables.size()) << what;
    std::vector<std::string> extra, missing;
    std::set_difference(result.files.begin(), result.files.end(), clean_.files.begin(), clean_.files.end(),
                        std::back_inserter(extra));
    std::set_difference(clean_.files.begin(), clean_.files.end(), result.files.begin(), result.files.end(),
                        std::back_inserter(missing));
    EXPECT_TRUE(extra.empty()) << what << ": left behind " << extra.front();
    EXPECT_TRUE(missing.empty()) << what << ": missing " << missing.front();
    EXPECT_EQ(result.totals, clean_.totals) << what << ": the summary";
  }
  // A run killed at the n-th point of `mode` on a fresh copy, for n = 1, 2,
  // ... `dense`, then every `stride`-th, until the run ends unkilled; each
  // then started and resumed, equal to the clean run. Returns the points.
  int KillEverywhere(const std::string& mode, int dense, int stride) {
    if (const char* every = std::getenv("KELVO_KILL_EVERY")) dense = std::max(dense, std::atoi(every));
    kelvo_test::ScenarioServer server("reconversion_real_killed_at");
    int n = 1;
    for (;; n += n < dense ? 1 : stride) {
      const std::string what = mode + " " + std::to_string(n);
      const std::string work = CopyCompany("work");
      const int code = server.Run({work, mode, std::to_string(n)});
      if (code == 0) break;
      EXPECT_EQ(code, 128 + SIGKILL) << what;
      if (code != 128 + SIGKILL) break;
      ExpectClean(StartAndResume(work, what), what);
      nuxtor::FreeDefaultComponents();
      fs::remove_all(work);
      UseReconversionCompany(folder);
      if (HasFailure()) break;
    }
    RecordProperty("kill_points_" + mode, n);
    return n;
  }

  TResult clean_;
};

TEST_F(ReconversionKillTest, TheCleanRunsFiguresWorkedByHand) {
  const auto& t = clean_.tables;
  // The credit invoice's receivable: 148.77 becomes 0.15 (0.14877), its
  // base 128.25 becomes 0.13 (0.12825).
  auto field = [&](const std::string& table, const std::string& key, const std::string& name) {
    for (const std::string& row : t.at(table)) {
      if (row.find(key) == std::string::npos) continue;
      const size_t at = row.find("|" + name + "=");
      if (at == std::string::npos) continue;
      const size_t from = at + name.size() + 2;
      return row.substr(from, row.find('|', from) - from);
    }
    return std::string("<none>");
  };
  EXPECT_EQ(field("Scuentasxcobrar", "FCC_NUMERO=00000001", "FCC_SALDODOCUMENTO"), "0.15") << "148.77";
  EXPECT_EQ(field("Scuentasxcobrar", "FCC_NUMERO=00000001", "FCC_BASEIMPONIBLE"), "0.13") << "128.25";
  // The former currency is added under the company's name of it.
  EXPECT_EQ(field("Smoneda", "FM_TIPOUPDATE=1", "FM_DESCRIPCION"), "Bolívares");
  EXPECT_EQ(field("Smoneda", "FM_TIPOUPDATE=1", "FM_FACTOR"), "1000");
  EXPECT_EQ(field("Smoneda", "FM_CODE=2|", "FM_FACTOR"), "0.0365");
  // The summary: receivables 148.77 before, 0.15 after; no payables.
  ASSERT_EQ(clean_.totals.size(), 5u);
  EXPECT_EQ(clean_.totals[kResumenCobrar], std::make_pair(Curr("148.77"), Curr("0.15")));
  EXPECT_EQ(clean_.totals[kResumenPagar], std::make_pair(Currency(), Currency()));
  // The voucher lines 100.00 and -99.99 once converted: the negative one
  // made -100.00, and the bank entries' row counts it before its change.
  EXPECT_EQ(clean_.totals[kResumenConceptos], std::make_pair(Curr("99990"), Curr("99.99")));
  // One backup, under its own name.
  EXPECT_TRUE(clean_.files.contains("../respaldo_reconversion_20260315/sfixed.dat"));
  EXPECT_FALSE(std::any_of(clean_.files.begin(), clean_.files.end(),
                           [](const std::string& f) { return f.find("incompleto") != std::string::npos; }));
}

TEST_F(ReconversionKillTest, KilledAtAnyJournalLineOrDurableFile) { EXPECT_GT(KillEverywhere("w", 12, 7), 100); }

TEST_F(ReconversionKillTest, KilledAtAnyStepOfATableSwap) { EXPECT_GT(KillEverywhere("r", 16, 23), 300); }

TEST_F(ReconversionKillTest, KilledDuringTheBackup) { EXPECT_GT(KillEverywhere("b", 4, 23), 20); }

// The in-place steps (each a unit of the journal, redone after a kill): open
// documents, committed stock and document totals; then bank balances,
// vouchers, the currencies and the settings. The balances before the run
// only read, and the marker is a durable file: both are reached by the
// journal's kill points.
TEST_F(ReconversionKillTest, KilledAtAnyDurableWriteInsideTheDocumentSteps) {
  for (const char* unit : {"paso|7", "paso|8", "paso|9"}) {
    SCOPED_TRACE(unit);
    EXPECT_GT(KillEverywhere(std::string("u") + unit, 4, 9), 1) << "the step writes";
    if (HasFailure()) break;
  }
}

TEST_F(ReconversionKillTest, KilledAtAnyDurableWriteInsideTheBankCurrencyAndSettingsSteps) {
  for (const char* unit : {"paso|10", "paso|11", "paso|14", "paso|15"}) {
    SCOPED_TRACE(unit);
    EXPECT_GT(KillEverywhere(std::string("u") + unit, 4, 9), 1) << "the step writes";
    if (HasFailure()) break;
  }
}

// Record-level conversions: receivables (ledger lines), item prices,
// offers, lots, document headers with their payment lines, templates.
TEST_F(ReconversionKillTest, KilledInsideEachRecordLevelConversion) {
  for (int kind : {8, 10, 29, 30, 31, 39}) {
    SCOPED_TRACE(kind);
    EXPECT_GT(KillEverywhere("k" + std::to_string(kind), 3, 5), 1) << "the kind has records";
    if (HasFailure()) break;
  }
}

// A durable write that fails (a full disk) stops the run with its message;
// "Reanudar" then finishes it, equal to the clean run.
TEST_F(ReconversionKillTest, AFailedWriteStopsTheRunAndReanudarFinishesIt) {
  int n = 1;
  for (;; n += 9) {
    const std::string what = "falla " + std::to_string(n);
    const std::string work = CopyCompany("work");
    UseReconversionCompany(work);
    int count = 0;
    SetReconversionWriteHook([&](const std::string&) {
      if (++count == n) throw EReconversionError("disco lleno");
    });
    AnswerYesAndSi();
    TCompanyReconversionSteps steps;
    const bool ended = !RunOrResume(steps).empty();
    SetReconversionWriteHook(nullptr);
    if (ended) break;
    ExpectClean(StartAndResume(work, what), what);
    nuxtor::FreeDefaultComponents();
    fs::remove_all(work);
    UseReconversionCompany(folder);
    if (HasFailure()) break;
  }
  EXPECT_GT(n, 100) << "the run writes its journal";
  UseReconversionCompany(folder);
}

}  // namespace
