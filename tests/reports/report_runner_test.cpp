/*
 * Runs the fixture's test report through the library runner and checks each output, from prepared
 * pages to finished files. A block filled as a launcher would fill it goes in with a report code
 * and an output number; a result code comes back, and pages, previews, messages or files are left
 * for inspection. Page content is compared with pages prepared directly from the same data at a
 * fixed time. The later tests cover refusals, a stopped selection, an unwritable folder and a
 * process killed while it writes, where an older or complete file must survive.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <csignal>

#include "core/system_messages.h"
#include "printing/export.h"
#include "reports/runner/report_layout.h"
#include "tests/reports/report_fixture.h"
#include "tests/support/scenario.h"

namespace {

using namespace reports_test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The block a launcher would hand over for the test content.
class RunnerTest : public ReportFixture {
 protected:
  // The base fixture is built first, so Settings() is ready when the common part is filled. The
  // two dates are the report's own filters, which the common part does not set.
  RunnerTest() : block_(bytes_) {
    TCommonFields fields;
    fields.Title = "Ventas de prueba";
    fields.ExportName = "Prueba";
    FillCommonPart(block_, Settings(), fields);
    block_.SetText(dll_block::Dll_FiltroDesde, "01/03/2026");
    block_.SetText(dll_block::Dll_FiltroHasta, "15/03/2026");
  }
  // Output numbers used here: 0 preview, 1 printer, 2 to 6 and 8 files, 7 saved pages. The default
  // code is the registered one; another code tests the refusal.
  int16_t Run(uint8_t output, int32_t code = kCode) {
    return TReportLibraryRunner::Run(kLibrary, block_, code, output, true);
  }
  std::string ReportFile(const std::string& name) const { return Disk(Settings().REPORTPATH, name); }

  // Has to stay declared before block_: members are initialised in order of declaration, and
  // block_ is built from these bytes.
  std::vector<uint8_t> bytes_ = std::vector<uint8_t>(dll_block::kSize, 0);
  TReportBlock block_;
};

TEST_F(RunnerTest, ThePagesHoldTheSheetThenTheGroupsWithExactTotals) {
  ASSERT_EQ(Run(7), kReportDone) << (messages.empty() ? "" : messages[0]);
  const QByteArray json = ReadFile(Disk(Settings().TMPPATH, "Prueba" + Settings().EXTSAVEREPORT));
  ASSERT_TRUE(json.startsWith("{")) << json.left(40).toStdString();

  // Recomputed the same way, the pages are the oracle.
  TReportSheet sheet;
  PreparedPages pages;
  {
    TScriptedProgress progress(-1);
    TTestContent content;
    const TReportRequest request{block_, kCode, true, std::nullopt};
    FontTextMeasurer measurer;
    TReportTable table = content.Select(request, progress);
    // A fixed time makes the "Emitido" line exact. The runner's own file is compared only on texts
    // that do not depend on the time.
    const QDateTime now(QDate(2026, 3, 15), QTime(10, 30, 0));
    TReportDates dates;
    dates.DesdeText = "01/03/2026";
    dates.HastaText = "15/03/2026";
    sheet = MakeReportSheet(block_, {"x"}, dates, now);
    pages = PrepareReportPages(table, sheet, TReportPageSetup{}, measurer, now);
  }
  ASSERT_EQ(pages.PageCount(), 2);

  // Page 1 is the sheet alone.
  const QString sheet_text = pages.TextsOf(0, "Hoja").join("|");
  EXPECT_THAT(sheet_text.toStdString(), HasSubstr("Comercial Demo, C.A."));
  // Each number after its own caption (the block holds "N.I.T." first).
  EXPECT_THAT(sheet_text.toStdString(), HasSubstr("R.I.F. J-12345678-9"));
  // Expected from the settings, because the common part of the block is filled from them.
  EXPECT_THAT(sheet_text.toStdString(), HasSubstr("N.I.T. " + Settings().NIT));
  EXPECT_THAT(sheet_text.toStdString(), HasSubstr("Ventas de prueba"));
  EXPECT_THAT(sheet_text.toStdString(), HasSubstr("Emitido: 15/03/2026 10:30:00"));
  EXPECT_THAT(sheet_text.toStdString(), HasSubstr("Usuario: ADMIN"));
  EXPECT_THAT(sheet_text.toStdString(), HasSubstr("Parámetros del reporte"));
  EXPECT_TRUE(pages.TextsOf(0, "Lineas").isEmpty());
  EXPECT_TRUE(pages.TextsOf(0, "Columnas").isEmpty());

  // Page 2: its heading, the column titles, then groups, rows and totals.
  EXPECT_EQ(pages.TextsOf(1, "Encabezado"),
            (QStringList{"Comercial Demo, C.A.", "Página 2 de 2", "Ventas de prueba", "Desde 01/03/2026 Hasta 15/03/2026"}));
  EXPECT_EQ(pages.TextsOf(1, "Columnas"), (QStringList{"Código", "Monto"}));
  // Group A adds 10,00 and 2,50 to 12,50 over 2 records, B has 7,25 over 1, and the grand total is
  // 19,75 over 3. Group totals and row amounts share one list, so their order is checked as well.
  EXPECT_EQ(pages.TextsOf(1, "Lineas"),
            (QStringList{"Grupo: A", "P1", "10,00", "P2", "2,50", "Total A  Registros: 2", "12,50", "Grupo: B", "P3",
                         "7,25", "Total B  Registros: 1", "7,25", "Total general  Registros: 3", "19,75"}));
  // The runner's own file holds the same pages.
  EXPECT_THAT(json.toStdString(), HasSubstr("Usuario: ADMIN"));
  EXPECT_THAT(json.toStdString(), HasSubstr("19,75"));
}

// Dll_IdentFiscal1 is the caption of the N.I.T. and Dll_IdentFiscal2 that of the R.I.F., yet the
// R.I.F. prints first. Empty captions fall back to the usual two, and the blank at the end of
// "R.U.T. " does not double the space before the number.
TEST_F(RunnerTest, TheFiscalNumbersPrintAfterTheirOwnCaptions) {
  const QDateTime now(QDate(2026, 3, 15), QTime(10, 30, 0));
  const struct {
    const char *nit_caption, *rif_caption, *line;
  } cases[] = {
      {"N.I.T.", "R.I.F.", "R.I.F. J-12345678-9   N.I.T. 0-111"},
      {"", "", "R.I.F. J-12345678-9   N.I.T. 0-111"},
      {"C.I.", "R.U.T. ", "R.U.T. J-12345678-9   C.I. 0-111"},
  };
  for (const auto& c : cases) {
    block_.SetText(dll_block::Dll_IdentFiscal1, c.nit_caption);
    block_.SetText(dll_block::Dll_IdentFiscal2, c.rif_caption);
    block_.SetText(dll_block::Dll_NIT, "0-111");
    EXPECT_EQ(MakeReportSheet(block_, {}, std::nullopt, now).FiscalLine, c.line) << c.rif_caption;
  }
}

TEST_F(RunnerTest, ALongNameIsCutAtItsColumn) {
  // A 60-character name in a column of 30: its start fits before the next
  // column, whose figure keeps every digit.
  TReportTable table;
  table.Columns = {{"Nombre", TReportColumnKind::Text, 30}, {"Monto", TReportColumnKind::Amount, 14}};
  const std::string name = "DISTRIBUIDORA DE ALIMENTOS Y VIVERES LA ESPERANZA DEL SUR CA";
  ASSERT_EQ(name.size(), 60u);
  table.AddRow({}, {{name, {}}, {{}, Curr("1234567.89")}});
  const QDateTime now(QDate(2026, 3, 15), QTime(10, 30, 0));
  FontTextMeasurer measurer;
  const PreparedPages pages =
      PrepareReportPages(table, MakeReportSheet(block_, {}, std::nullopt, now), TReportPageSetup{}, measurer, now);
  ASSERT_EQ(pages.PageCount(), 2);
  const PageItem* cell = nullptr;
  const PageItem* amount = nullptr;
  // Page 1 is the parameter sheet, so the rows are on index 1. The first item of each column is
  // taken.
  for (const PageItem& item : pages.Pages[1].Items) {
    if (item.Component == "Celda0" && cell == nullptr) cell = &item;
    if (item.Component == "Celda1" && amount == nullptr) amount = &item;
  }
  ASSERT_NE(cell, nullptr);
  ASSERT_NE(amount, nullptr);
  // Only bounds are checked, since how many characters fit depends on the font's widths. The text
  // must also be a plain beginning of the name, which rules out an added ellipsis.
  EXPECT_GT(cell->Text.size(), 10);
  EXPECT_LT(cell->Text.size(), 60);
  EXPECT_TRUE(QString::fromStdString(name).startsWith(cell->Text)) << cell->Text.toStdString();
  // Measured with the same measurer that laid out the page: the cut text has to end at or before
  // the start of the amount column.
  EXPECT_LE(cell->Rect.left() + measurer.TextWidth(cell->Font, cell->Text), amount->Rect.left());
  EXPECT_EQ(amount->Text, "1.234.567,89");
}

TEST_F(RunnerTest, EveryOutputReachesItsDevice) {
  // 0: the modal preview; "Imprimir" only for a user who may print.
  ASSERT_EQ(Run(0), kReportDone);
  // Withdraws the right to print between two previews, so the pair of recorded flags shows the
  // effect: true, then false.
  block_.SetFlag(dll_block::Dll_AllowPrinter, false);
  ASSERT_EQ(Run(0), kReportDone);
  ASSERT_EQ(previews.size(), 2u);
  EXPECT_EQ(preview_titles[0], "Ventas de prueba");
  EXPECT_THAT(preview_could_print, ElementsAre(true, false));
  EXPECT_TRUE(previews[0].TextsOf(1, "Lineas").contains("19,75"));

  // 1: the printer; with the choice allowed the printer window comes first,
  // and cancelling it prints nothing.
  TPrinterCatalogue::Shared().SetPdfPrinter(true);
  ui_->ChoosePrinter = false;
  EXPECT_EQ(Run(1), kReportCancelled);
  EXPECT_EQ(ui_->SelectPrinterCalls, 1);
  EXPECT_TRUE(ReportFiles().empty());
  ui_->ChoosePrinter = true;
  EXPECT_EQ(Run(1), kReportDone);
  // A print takes its file name from the report title, whereas the exports below use the export
  // name "Prueba".
  EXPECT_THAT(ReportFiles(), ElementsAre("Ventas de prueba.Pdf"));
  // Removed so that the next listing holds the exports alone.
  QFile::remove(QString::fromStdString(ReportFile("Ventas de prueba.Pdf")));

  // 2-6 and 8: the files, named with the export name and their extension.
  for (const uint8_t output : {2, 3, 4, 5, 6, 8}) ASSERT_EQ(Run(output), kReportDone) << int(output);
  EXPECT_THAT(ReportFiles(), ElementsAre("Prueba.Doc", "Prueba.Html", "Prueba.Pdf", "Prueba.TXT", "Prueba.Xml"));
  EXPECT_TRUE(ReadFile(ReportFile("Prueba.Doc")).startsWith("{\\rtf1"));
  EXPECT_TRUE(ReadFile(ReportFile("Prueba.Xml")).contains("19,75"));
  EXPECT_TRUE(ReadFile(ReportFile("Prueba.Html")).contains("19,75"));
  // Output 8 replaced output 2's file of the same name: the data lines only.
  EXPECT_EQ(ReadFile(ReportFile("Prueba.TXT")),
            QByteArray("C\xf3" "digo\tMonto\t\r\nP1\t10,00\t\r\nP2\t2,50\t\r\nP3\t7,25\t\r\n"));

  // Needs the pdftotext program on the machine. The "-" sends its text to standard output, where
  // the check reads it.
  QProcess text;
  text.start(QStringLiteral("pdftotext"), {QString::fromStdString(ReportFile("Prueba.Pdf")), QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(30000));
  const std::string pdf = text.readAllStandardOutput().toStdString();
  EXPECT_THAT(pdf, HasSubstr("19,75"));
  EXPECT_THAT(pdf, HasSubstr("Usuario: ADMIN"));
  // The message text is evaluated only if the check fails, so indexing an empty list cannot happen
  // here.
  EXPECT_TRUE(messages.empty()) << messages[0];
}

TEST_F(RunnerTest, AnExportNameWithItsOwnExtensionKeepsIt) {
  // The name already has an extension, so ".TXT" is not added to it, although output 8 would
  // otherwise use that.
  block_.SetText(dll_block::Dll_FileNameExport, "ventas.csv");
  ASSERT_EQ(Run(8), kReportDone);
  EXPECT_THAT(ReportFiles(), ElementsAre("ventas.csv"));
}

// Three refusals in turn, with the messages cleared between them. An unknown code and a bad date
// count as failures, while an empty selection has a result of its own. The file and preview checks
// at the end cover all three.
TEST_F(RunnerTest, NothingIsWrittenWhenThereIsNothingToPrint) {
  // Unregistered code.
  EXPECT_EQ(Run(6, 991), kReportFailed);
  EXPECT_THAT(messages, ElementsAre("Reporte no disponible en esta versión: Ventas de prueba"));
  // No rows: message 9.
  messages.clear();
  TTestContent::Rows.clear();
  EXPECT_EQ(Run(6), kReportNoRows);
  EXPECT_THAT(messages, ElementsAre(KelvoMessageString()[kArchivoSinInformacion].substr(1)));
  // A date that is not one.
  messages.clear();
  // Puts a row back, so that the next run cannot end as an empty selection and has to fail on the
  // date. The 31st of February has the right form but does not exist.
  TTestContent::Rows = {{"A", "P1", "1.00"}};
  block_.SetText(dll_block::Dll_FiltroHasta, "31/02/2026");
  EXPECT_EQ(Run(6), kReportFailed);
  EXPECT_THAT(messages, ElementsAre("Fecha no válida: 31/02/2026"));
  EXPECT_TRUE(ReportFiles().empty());
  EXPECT_TRUE(previews.empty());
}

TEST_F(RunnerTest, AStoppedSelectionLeavesTheOlderFileAsItWas) {
  const std::string path = ReportFile("Prueba.Pdf");
  ASSERT_TRUE(WriteFileReplacing(QString::fromStdString(path), "older"));
  // The selection could take 10000 steps and is told to stop after 100. It ends at step 101, so
  // the stop is noticed at the very next step and not at the end.
  TTestContent::Generated = 10000;
  ui_->StopAfter = 100;
  EXPECT_EQ(Run(6), kReportCancelled);
  EXPECT_EQ(TTestContent::StepsTaken, 101);
  EXPECT_EQ(ReadFile(path), "older");
  EXPECT_THAT(ReportFiles(), ElementsAre("Prueba.Pdf"));
  // Cancelling is the user's own doing and brings no message, unlike a failure.
  EXPECT_TRUE(messages.empty());
}

TEST_F(RunnerTest, AFileThatCannotBeWrittenIsAFailureToldOnce) {
  // The report folder is a file.
  QDir(QString::fromStdString(Disk(Settings().REPORTPATH))).removeRecursively();
  // With a plain file where the report folder should be, no export can be created below it.
  ASSERT_TRUE(WriteFileReplacing(QString::fromStdString(Disk("Empre001\\", "Reports")), "x"));
  EXPECT_EQ(Run(8), kReportFailed);
  // Exactly one message: the failure must not be reported again on its way up through the runner.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], HasSubstr(std::string(kReportErrorText) + "\r"));
}

// A child that writes the export over and over and is killed while it
// does: the folder holds the whole new file, and no temporary.
KELVO_SCENARIO(ReportExportKilled) {
  const QString path = QString::fromStdString(args.at(0));
  const QByteArray big(8 << 20, 'x');
  // One complete write comes before "go", so from the moment the parent may kill this process a
  // whole new file is in place. The endless loop then makes it likely that the kill lands within a
  // write; 8 << 20 is 8388608 bytes, large enough to take some time.
  if (!WriteFileReplacing(path, big)) return 1;
  kelvo_test::ScenarioSay("go");
  for (;;) WriteFileReplacing(path, big);
}

TEST_F(RunnerTest, AKilledExportLeavesTheWholeFileAndNoTemporary) {
  const std::string path = ReportFile("Prueba.TXT");
  ASSERT_TRUE(WriteFileReplacing(QString::fromStdString(path), "older"));
  // The moment of the kill varies from run to run, so three attempts give it more chances to hit a
  // critical step.
  for (int attempt = 0; attempt < 3; ++attempt) {
    kelvo_test::ScenarioProcess child("ReportExportKilled", {path});
    // Waits for the signal that the first write is done; killing earlier could still leave "older"
    // in place.
    ASSERT_EQ(child.ReadLine(), "go");
    ::kill(child.Pid(), SIGKILL);
    // The child has to be gone before the folder is looked at, or it might still be replacing the
    // file.
    child.Wait();
    EXPECT_EQ(ReadFile(path), QByteArray(8 << 20, 'x'));
    // SIGKILL lets the child run no cleanup code, so the absence of a temporary cannot depend on
    // the child removing it.
    EXPECT_THAT(ReportFiles(), ElementsAre("Prueba.TXT"));
  }
}

}  // namespace
