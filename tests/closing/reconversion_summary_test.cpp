// The reconversion summary: its rows' figures and difference, the records
// that feed rows 0 and 2-4 in a real run, a resumed run's whole totals, and
// the printout's prepared pages and PDF.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <signal.h>
#include <unistd.h>

#include <QRegularExpression>
#include <filesystem>

#include "closing/reconversion_files.h"
#include "closing/reconversion_recalc.h"
#include "closing/reconversion_report.h"
#include "closing/reconversion_summary.h"
#include "printing/report/printer_catalogue.h"
#include "printing/report/text_measurer.h"
#include "tests/closing/reconversion_fixture.h"
#include "tests/support/scenario.h"

namespace {

using nuxtor::TNUXTORTable;

// Stands in for the machine's printers, so the printing test gives the same result on any
// computer.
class TNoPrinters : public TPrinterSource {
 public:
  QStringList Printers() const override { return {}; }
  QString DefaultPrinter() const override { return {}; }
};

// The difference is the old total divided by the factor, less the new total, shown with two
// decimals. For 1,234,567.89 at 1,000 that is 1,234.56789 − 1,234.56 = 0.00789, shown as 0.01.
TEST(ReconversionSummaryRows, FiguresAndDifference) {
  struct TCase {
    const char *Antes, *Despues;
    double Factor;
    std::vector<std::string> Expected;
  };
  // The cases cover an exact conversion, an empty row, two losses from rounding and a factor other
  // than 1,000, which shows that the factor is taken from the argument.
  const TCase cases[] = {
      {"1000000", "1000", 1000, {"1,000,000.00", "1,000.00", "0.00"}},
      {"0", "0", 1000, {"0.00", "0.00", "0.00"}},
      {"1234567.89", "1234.56", 1000, {"1,234,567.89", "1,234.56", "0.01"}},
      {"500", "0.49", 1000, {"500.00", "0.49", "0.01"}},
      {"100000", "1", 100000, {"100,000.00", "1.00", "0.00"}},
  };
  for (const TCase& c : cases) {
    const TResumenFila row{2, "Saldo en Cuentas x Cobrar", Curr(c.Antes), Curr(c.Despues)};
    EXPECT_EQ(TReconversionSummary::Figuras(row, c.Factor), c.Expected) << c.Antes;
  }
  // A new summary already has its five rows, so totals can be added by index without creating a
  // row first.
  TReconversionSummary summary;
  ASSERT_EQ(summary.Rows().size(), 5u);
  EXPECT_EQ(summary.Rows()[0].Descripcion, "Bancos");
  EXPECT_EQ(summary.Rows()[4].Descripcion, "Cuentas o Conceptos de Banco");
  // The first argument selects the total (0 before, 1 after) and the second the row. Amounts
  // accumulate: 10 + 5 = 15, and the call for the other total in between does not disturb it.
  summary.IncludeResumen(0, 4, Curr("10"));
  summary.IncludeResumen(1, 4, Curr("0.01"));
  summary.IncludeResumen(0, 4, Curr("5"));
  EXPECT_EQ(summary.Rows()[4].Antes, Curr("15"));
  EXPECT_EQ(summary.Rows()[4].Despues, Curr("0.01"));
}

// Runs the real company steps over known rows, so each expected total can be added up by hand.
// Rows that must be left out are given amounts that would visibly alter a total if they were
// counted.
class ReconversionSummaryTest : public ReconversionTest {
 protected:
  void SetUp() override {
    ReconversionTest::SetUp();
    // These tables are emptied so that only the rows added below feed their totals. The stock is
    // left alone, which is why the inventory row rests on the demo company's figures.
    for (const char* name : {"Scuentasxcobrar", "Scuentasxpagar", "STransCuentas", "Sbancos", "Stransbanco"}) {
      TNUXTORTable table;
      ASSERT_TRUE(OpenFolderTable(table, Data(), name, false)) << name;
      table.SetExclusive(true);
      table.EmptyTable();
    }
    // Types 1 and 3 count: 600,000 + 400,000 = 1,000,000 before and 1,000 after. Counting type 4
    // as well would give 1,077,777.
    auto receivable = [this](const char* number, int type, const char* balance) {
      Add("Scuentasxcobrar", [&](TNUXTORTable& t) {
        t.FieldByName("FCC_CODIGO")->SetAsString("C0001");
        t.FieldByName("FCC_NUMERO")->SetAsString(number);
        t.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(type);
        t.FieldByName("FCC_SALDODOCUMENTO")->SetAsCurrency(Curr(balance));
      });
    };
    receivable("R1", 1, "600000");
    receivable("R2", 3, "400000");
    receivable("R4", 4, "77777");  // a payment: not a balance
    // Only the type 5 document counts, 2,000 before and 2 after; with the type 2 one the total
    // would be 11,999.
    auto payable = [this](const char* number, int type, const char* balance) {
      Add("Scuentasxpagar", [&](TNUXTORTable& t) {
        t.FieldByName("FCP_CODIGO")->SetAsString("P0001");
        t.FieldByName("FCP_NUMERO")->SetAsString(number);
        t.FieldByName("FCP_TIPOTRANSACCION")->SetAsInteger(type);
        t.FieldByName("FCP_SALDODOCUMENTO")->SetAsCurrency(Curr(balance));
      });
    };
    payable("P5", 5, "2000");
    payable("P2", 2, "9999");
    // Only negative amounts of type 0 count, and the summary shows them without the sign: −500
    // appears as 500.00 and becomes 0.50.
    auto entry = [this](const char* document, int type, const char* amount) {
      Add("STransCuentas", [&](TNUXTORTable& t) {
        t.FieldByName("FE_CODECUENTA")->SetAsString(document);
        t.FieldByName("FE_TIPOTRANSACCION")->SetAsInteger(type);
        t.FieldByName("FE_MONTO")->SetAsCurrency(Curr(amount));
      });
    };
    entry("E1", 0, "-500");
    entry("E2", 0, "300");  // positive: left out
    entry("E3", 1, "-100");  // another type: left out
    // A bank account needs two records: the account in Sbancos and its balance in SFixed, joined
    // by the account number. The balance goes into both SFixed fields, so the account's currency
    // is what decides whether it counts.
    auto bank = [this](const char* account, const char* currency, const char* balance) {
      Add("Sbancos", [&](TNUXTORTable& t) {
        t.FieldByName("FB_NOCUENTA")->SetAsString(account);
        t.FieldByName("FB_MONEDA")->SetAsString(currency);
        t.FieldByName("FB_DESCRIPCION")->SetAsString(account);
        t.FieldByName("FB_TIPOCUENTA")->SetAsInteger(0);
      });
      Add("SFixed", [&](TNUXTORTable& t) {
        t.FieldByName("FX_TIPO")->SetAsString("6");
        t.FieldByName("FX_CODIGO")->SetAsString(account);
        t.FieldByName("FX_COSTOINICIALINV")->SetAsCurrency(Curr(balance));
        t.FieldByName("FX_SALDOMONEDAEXT")->SetAsCurrency(Curr(balance));
      });
    };
    bank("CTA-LOCAL", "1", "100000");
    bank("CTA-DIVISA", "2", "50000");  // foreign: in neither total
  }
  // Prepares a run up to the point where it can start or resume. Exclusive access is granted by a
  // stub. The run is built on the fixture's `steps`, so it must not outlive the test.
  std::unique_ptr<TReconversionRun> NewRun() {
    auto run = std::make_unique<TReconversionRun>(steps);
    run->TomarAccesoExclusivo = [] { return true; };
    run->SetConversion(true);
    run->LoadMonedasActivas();
    return run;
  }
  // Shared by the clean and the resumed run, which is how both are held to the same figures. The
  // fatal assertion leaves this helper only, not the test that called it.
  void ExpectRows(const TReconversionSummary& summary) {
    const std::vector<std::vector<std::string>> expected = {
        {"100,000.00", "100.00", "0.00"},
        {},  // inventory: the demo's own stock
        {"1,000,000.00", "1,000.00", "0.00"},
        {"2,000.00", "2.00", "0.00"},
        {"500.00", "0.50", "0.00"},
    };
    ASSERT_EQ(summary.Rows().size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
      // An empty entry marks the inventory row, which is compared separately below.
      if (expected[i].empty()) continue;
      EXPECT_EQ(TReconversionSummary::Figuras(summary.Rows()[i], 1000), expected[i]) << summary.Rows()[i].Descripcion;
    }
    // Every converted cost rounds to 0.00, so the whole converted stock shows as difference: 562 ÷
    // 1,000 − 0 = 0.562, shown as 0.56.
    const TResumenFila& inventory = summary.Rows()[1];
    // The demo's stock at its average costs: 120 x 1.20 + 80 x 1.10 +
    // 45 x 3.00 + 30 x 4.50 + 60 x 1.00; each cost below half a cent once
    // divided by 1,000.
    EXPECT_EQ(TReconversionSummary::Figuras(inventory, 1000), (std::vector<std::string>{"562.00", "0.00", "0.56"}));
  }
  TCompanyReconversionSteps steps;
};

TEST_F(ReconversionSummaryTest, ARealRunTotalsTheFiveRowsAndShowsTheSummaryPage) {
  auto run = NewRun();
  typed = {"SI"};
  answers = {mrYes, mrYes, mrYes};  // the two confirmations, then the summary
  // If the run stops, the last prompt is printed, which tells how far it got.
  ASSERT_TRUE(run->ProcesarReconversion()) << (prompts.empty() ? "" : prompts.back());
  EXPECT_EQ(prompts.back(), kVerResumen);
  EXPECT_EQ(run->Page(), TReconversionPage::Resumen);
  EXPECT_EQ(run->Mask(), "00011");
  ExpectRows(run->Resumen());
}

TEST_F(ReconversionSummaryTest, WithoutTheSummaryTheBankRowHasNoBeforeTotal) {
  auto run = NewRun();
  // Must be set before the run starts. The run then ends with the closing message instead of the
  // question about the summary, and the bank row has a total after conversion (100) but none
  // before.
  run->Options.Reporte = false;
  typed = {"SI"};
  ASSERT_TRUE(run->ProcesarReconversion()) << (prompts.empty() ? "" : prompts.back());
  EXPECT_EQ(prompts.back(), kConcluido);
  EXPECT_NE(run->Page(), TReconversionPage::Resumen);
  EXPECT_EQ(run->Total(kResumenBancos).first, Currency());
  EXPECT_EQ(run->Total(kResumenBancos).second, Curr("100"));
}

// Runs in a process of its own, because it ends by being killed. It has no fixture, so it sets up
// the settings, the company and the answers to dialogs itself. The arguments are the company
// folder and the number of the write to stop at.
KELVO_SCENARIO(reconversion_summary_killed_at) {
  ResetSettings();
  UseReconversionCompany(args[0]);
  SetMessageDlgHandler([](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrYes; });
  SetInputQueryHandler([](const std::string&, const std::string&, std::string& value) {
    value = "SI";
    return true;
  });
  // Static variables can be used in the hook without being captured. The count starts at 1 with
  // the first write of this process.
  static int count = 0;
  static int at = std::stoi(args[1]);
  SetReconversionWriteHook([](const std::string&) {
    // SIGKILL cannot be caught, so no destructor or cleanup runs and the folder is left as a crash
    // would leave it.
    if (++count == at) ::kill(::getpid(), SIGKILL);
  });
  TCompanyReconversionSteps steps;
  TReconversionRun run(steps);
  run.TomarAccesoExclusivo = [] { return true; };
  run.SetConversion(true);
  run.LoadMonedasActivas();
  // Reached only if the run has fewer writes than asked for; the parent expects the code of a
  // killed process and fails on either value.
  return run.ProcesarReconversion() ? 0 : 1;
}

// Killed at journal writes early and late in the run, then resumed: the
// summary equals a clean run's, the units done before the stop included.
TEST_F(ReconversionSummaryTest, AResumedRunKeepsTheFiguresOfUnitsDoneBeforeTheStop) {
  kelvo_test::ScenarioServer server("reconversion_summary_killed_at");
  for (const int n : {3, 8, 30, 90}) {
    // Each stop works on a fresh copy, so `folder` stays unconverted for the next pass.
    const std::string work = dir.File("work" + std::to_string(n));
    std::filesystem::copy(folder, work, std::filesystem::copy_options::recursive);
    // 128 + 9 = 137, the usual exit code for a process ended by SIGKILL. It proves that the run
    // was cut short and did not finish.
    ASSERT_EQ(server.Run({work, std::to_string(n)}), 128 + SIGKILL) << n;
    UseReconversionCompany(work);
    nuxtor::FreeDefaultComponents();
    // The interrupted run lived in another process, so this one has none of its totals in memory;
    // they can only come from what was left in the folder.
    auto resumed = NewRun();
    ASSERT_TRUE(resumed->ReanudacionPendiente()) << n;
    typed = {"SI"};
    ASSERT_TRUE(resumed->Reanudar()) << n << (prompts.empty() ? "" : prompts.back());
    // The expectations inside ExpectRows do not know the stop, so the trace adds it to their
    // messages.
    SCOPED_TRACE(n);
    ExpectRows(resumed->Resumen());
    nuxtor::FreeDefaultComponents();
    UseReconversionCompany(folder);
  }
}

TEST_F(ReconversionSummaryTest, ThePrintoutShowsTheTitleCompanyAndTheFiveRows) {
  auto run = NewRun();
  typed = {"SI"};
  answers = {mrYes, mrYes, mrYes};
  ASSERT_TRUE(run->ProcesarReconversion());
  // Set after the run and before Prepare, since the heading of the report takes the company's
  // details from the settings.
  Settings().Nombre_Empresa = "EMPRESA DEMOSTRATIVA C.A.";
  Settings().Direccion01 = "AV. PRINCIPAL 1";
  Settings().Direccion02 = "CARACAS";
  Settings().Telefonos = "0212-5550000";
  FontTextMeasurer measurer;
  TqzReconversionReporteForm report(measurer);
  report.Factor = 1000;
  report.Simbolo = "Bs.S";
  // A named copy keeps the rows alive while the loop goes through them.
  const TReconversionSummary summary = run->Resumen();
  for (const TResumenFila& row : summary.Rows()) report.AddLine(row);
  const PreparedPages pages = report.Prepare();
  ASSERT_EQ(pages.Pages.size(), 1u);
  const QString json = pages.ToJson();
  for (const char* text : {"Resumen de Reconversión Monetaria", "EMPRESA DEMOSTRATIVA C.A.", "AV. PRINCIPAL 1",
                           " Monto Bs.", " Monto Bs.S", " Diferencia Bs.S", "Saldo en Cuentas x Pagar",
                           "1,000,000.00", "1,000.00", "2,000.00", "0.50"})
    EXPECT_TRUE(json.contains(QString::fromUtf8(text))) << text;

  // The shared catalogue now offers the PDF printer alone, so Print writes a file and returns its
  // path. The catalogue is handed over, and a later call to SetShared replaces it.
  auto catalogue = std::make_unique<TPrinterCatalogue>(std::make_unique<TNoPrinters>());
  catalogue->SetPdfPrinter(true);
  TPrinterCatalogue::SetShared(std::move(catalogue));
  const QString pdf = report.Print();
  ASSERT_TRUE(QFile::exists(pdf));
  QProcess text;
  // Needs the pdftotext tool on the machine. The -layout option keeps the columns of a row on one
  // line, which the patterns below rely on, and "-" sends the text to standard output.
  text.start("pdftotext", {"-layout", pdf, "-"});
  ASSERT_TRUE(text.waitForFinished());
  const QString printed = QString::fromUtf8(text.readAllStandardOutput());
  for (const char* line : {"Resumen de Reconversión Monetaria", "EMPRESA DEMOSTRATIVA C.A.", "CARACAS"})
    EXPECT_TRUE(printed.contains(QString::fromUtf8(line))) << line << "\n" << printed.toStdString();
  for (const char* row : {"Bancos", "Inventario", "Saldo en Cuentas x Cobrar", "Saldo en Cuentas x Pagar",
                          "Cuentas o Conceptos de Banco"}) {
    // Each label must be followed by three amounts with two decimals, of which only the difference
    // may be negative. The receivables row is then checked with its exact figures.
    EXPECT_TRUE(printed.contains(QRegularExpression(QString::fromUtf8(row) + R"(\s+[\d,]+\.\d\d\s+[\d,]+\.\d\d\s+-?[\d,]+\.\d\d)")))
        << row << "\n" << printed.toStdString();
  }
  EXPECT_TRUE(printed.contains(QRegularExpression(R"(Saldo en Cuentas x Cobrar\s+1,000,000\.00\s+1,000\.00\s+0\.00)")));

  // A catalogue with neither printers nor the PDF printer switched on: printing must throw and not
  // end quietly.
  TPrinterCatalogue::SetShared(std::make_unique<TPrinterCatalogue>(std::make_unique<TNoPrinters>()));
  EXPECT_THROW(report.Print(), EPrinterError) << "no printer at all";
  // The catalogue is shared by the whole process, so it is cleared to keep later tests from
  // inheriting one without printers.
  TPrinterCatalogue::SetShared(nullptr);
}

}  // namespace
