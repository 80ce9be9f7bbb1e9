// The display-free units of the document framework: grid metrics files and
// column sizing, the print plan, and the document's lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/cost_record.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "documents/framework/document_lines.h"
#include "documents/framework/grid_metrics.h"
#include "documents/framework/print_plan.h"
#include "tests/core/core_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Gives each test a temporary program folder and points the settings at it, so the loads and saves
// below work on real files in prog/Metrics. Write and Read use the same folder directly, which
// lets a test compare exact bytes.
class MetricsTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    Settings().EXECPATH = dir.File("prog") + "/";
    // The setting keeps its backslash while the folder created below uses a slash, so TGridMetrics
    // has to map the separator to find its files.
    Settings().METRICSPATH = "Metrics\\";
    std::filesystem::create_directories(dir.File("prog/Metrics"));
  }
  void Write(const std::string& name, const std::string& text) {
    // Binary mode keeps the CRLF line ends exactly as the cases spell them.
    std::ofstream(dir.File("prog/Metrics/" + name), std::ios::binary) << text;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir.File("prog/Metrics/" + name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  kelvo_test::TempDir dir;
};

// Each case names the files present, and what LoadMetrics(11) must make of them. Metrics11.qz wins
// over Metrics.qz, and a missing or unusable line keeps its default.
TEST_F(MetricsTest, FilesAndTheirFallbacks) {
  struct Case {
    const char* name;
    const char* common;  // Metrics.qz, nullptr none
    const char* own;     // Metrics11.qz, nullptr none
    // A file holds five widths and then the colour on its sixth line, so the sixth width stays 20
    // in every case.
    std::array<int32_t, 6> widths;
    int32_t color;
  };
  // In the last case the 0 and the "x" fall back to 20 and 40, the widths 7, 8 and 9 are taken,
  // and "rojo" is no number, so the colour stays clWindow. When all widths are 0 the whole file is
  // dropped, even its valid colour 255.
  const Case cases[] = {
      {"no file", nullptr, nullptr, {20, 40, 20, 20, 20, 20}, clWindow},
      {"all widths 0: defaults, colour too", "0\r\n0\r\n0\r\n0\r\n0\r\n255\r\n", nullptr, {20, 40, 20, 20, 20, 20},
       clWindow},
      {"three lines", "30\r\n50\r\n10\r\n", nullptr, {30, 50, 10, 20, 20, 20}, clWindow},
      {"kind file first", "30\r\n50\r\n10\r\n", "11\r\n12\r\n13\r\n14\r\n15\r\n255\r\n", {11, 12, 13, 14, 15, 20},
       255},
      {"bad values keep defaults; zero code and description", "0\r\nx\r\n7\r\n8\r\n9\r\nrojo\r\n", nullptr,
       {20, 40, 7, 8, 9, 20}, clWindow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one folder, so files left by the case before must go first. Removing a file
    // that does not exist is no error.
    std::filesystem::remove(dir.File("prog/Metrics/Metrics.qz"));
    std::filesystem::remove(dir.File("prog/Metrics/Metrics11.qz"));
    if (c.common) Write("Metrics.qz", c.common);
    if (c.own) Write("Metrics11.qz", c.own);
    TGridMetrics metrics;
    // Starting from ones shows that LoadMetrics puts the defaults back itself: with no file the
    // result must be 20, 40, 20 and so on, not the old values.
    metrics.ArrayMetrics = {1, 1, 1, 1, 1, 1};
    metrics.LoadMetrics(11);
    EXPECT_EQ(metrics.ArrayMetrics, c.widths);
    EXPECT_EQ(metrics.ColorShape, c.color);
  }
}

TEST_F(MetricsTest, SavingWritesWholeFilesOrNothing) {
  // With false the target is the common Metrics.qz; with true the kind number goes into the name,
  // as in Metrics11.qz. The colour follows the five widths as a signed decimal.
  TGridMetrics::SaveMetrics(TGridMetrics::TargetFile("Metrics", 11, false), {20, 40, 20, 20, 20}, clWindow);
  EXPECT_EQ(Read("Metrics.qz"), "20\r\n40\r\n20\r\n20\r\n20\r\n-16777211\r\n");
  TGridMetrics::SaveMetrics(TGridMetrics::TargetFile("Metrics", 11, true), {1, 2, 3, 4, 5}, 255);
  EXPECT_EQ(Read("Metrics11.qz"), "1\r\n2\r\n3\r\n4\r\n5\r\n255\r\n");
  TGridMetrics::SaveDetalle(TGridMetrics::TargetFile("Detalle", 6, true), {"Gracias por su compra", "Ñandú"});
  // The file holds one byte per accented letter, D1 for Ñ and FA for ú, not UTF-8. The literal is
  // split after \xD1 because the "a" that follows is a hex digit and would be read as part of the
  // escape.
  EXPECT_EQ(Read("Detalle6.qz"), "Gracias por su compra\r\n\xD1" "and\xFA\r\n");
  EXPECT_EQ(TGridMetrics::LoadDetalle(6), (std::vector<std::string>{"Gracias por su compra", "Ñandú"}));
  // A folder that cannot take the file: the old one stays whole.
  std::filesystem::permissions(dir.File("prog/Metrics"), std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_exec);
  // An account that ignores folder permissions, such as root, can still write here. The probe
  // finds that out, and the failure check then does not run.
  const bool writable = std::ofstream(dir.File("prog/Metrics/probe")).good();
  if (!writable) {
    EXPECT_THROW(TGridMetrics::SaveMetrics(TGridMetrics::TargetFile("Metrics", 11, false), {9, 9, 9, 9, 9}, 0),
                 EMetricsWriteError);
    EXPECT_EQ(Read("Metrics.qz"), "20\r\n40\r\n20\r\n20\r\n20\r\n-16777211\r\n");
  }
  // Files in a folder without write permission cannot be deleted, so the rights are given back.
  // The checks above are EXPECTs, which do not end the test, so a failed one still reaches this
  // line.
  std::filesystem::permissions(dir.File("prog/Metrics"), std::filesystem::perms::owner_all);
}

TEST(GridResizeTest, SectionsFromMetricsAndTitles) {
  TGridMetrics metrics;
  metrics.ArrayMetrics = {300, 40, 2, 20, 20, 20};
  std::vector<TGridSection> sections;
  // Header 1000 wide: the code column is cut to 200; the quantity column of
  // width 2 is untitled; the rest is spread by share, the first column
  // taking the remainder.
  metrics.ResizeGrid(1000, 0.2, {"00010Código", "00030Descripción", "00010Cantidad", "00010Precio"}, sections);
  // The number of titles sets the number of sections: four here, although ArrayMetrics has six
  // entries. A wrong count must end the test before the indexing below.
  ASSERT_EQ(sections.size(), 4u);
  // The five digits in front of each title are not part of the text shown.
  EXPECT_EQ(sections[0].Text, "Código");
  // The title is lost because the metric is 2, even though the spread later widens the column to
  // 7.
  EXPECT_EQ(sections[2].Text, "");
  EXPECT_EQ(sections[1].Text, "Descripción");
  // S = 200 + 40 + 2 + 20 = 262, D = 738: parts 563, 112, 5, 56 (736), the
  // first column takes the 2 left over.
  EXPECT_EQ(sections[0].Width, 200 + 563 + 2);
  EXPECT_EQ(sections[1].Width, 40 + 112);
  EXPECT_EQ(sections[2].Width, 2 + 5);
  EXPECT_EQ(sections[3].Width, 20 + 56);
  // Equal minimum and maximum pin the column to its computed width.
  EXPECT_EQ(sections[0].MinWidth, sections[0].Width);
  EXPECT_EQ(sections[0].MaxWidth, sections[0].Width);
}

TEST(GridResizeTest, ExtraWidthCountsTitledColumns) {
  auto grid = [](int columns) {
    std::vector<TGridSection> sections;
    for (int i = 0; i < columns; ++i) sections.push_back({50, 50, 50, "Col"});
    return sections;
  };
  EXPECT_EQ(TGridMetrics::ExtraWidth(grid(3)), 0);
  EXPECT_EQ(TGridMetrics::ExtraWidth(grid(4)), 80);
  auto hidden = grid(5);
  // Four columns are still 50 wide, yet the answer is 0 and not the 80 of grid(4), so one narrowed
  // column changes more than the count.
  hidden[2].Width = 2;
  EXPECT_EQ(TGridMetrics::ExtraWidth(hidden), 0);
}

// ---- Lines.

std::shared_ptr<RegItemsProducto> Line(const char* code, const char* quantity, int detail, int warehouse) {
  auto item = std::make_shared<RegItemsProducto>();
  item->RealCode = code;
  item->Cantidad = Curr(quantity);
  // Detail unit and warehouse are, with the product code, what InsideTheList selects by.
  item->DetalleItem = detail;
  item->DepositoUpdateS = warehouse;
  return item;
}

TEST(DocumentLinesTest, InsideTheListAndCapacity) {
  TDocumentLines lines;
  // A document without lines still has one entry, the blank closing one. Its Item is null, so code
  // that walks Entries must check for that.
  EXPECT_EQ(lines.Count(), 1);
  lines.AddLine("a", Line("P1", "2", 0, 1));
  lines.AddLine("b", Line("P1", "3", 1, 1));
  lines.AddLine("c", Line("P1", "5", 0, 2));
  lines.AddLine("d", Line("P2", "7", 0, 1));
  auto edited = Line("P1", "11", 0, 1);
  // Marks the line as the one being edited. Its 11 units stay out of every sum below.
  edited->SameNodo = true;
  lines.AddLine("e", edited);
  EXPECT_EQ(lines.Count(), 6);
  EXPECT_EQ(lines.Entries.back().Item, nullptr);
  // 2 + 3 = 5: line "c" is in another warehouse, "d" is another product and "e" is being edited.
  EXPECT_EQ(lines.InsideTheList("P1", -1, 1, false), Curr("5"));  // every detail unit
  EXPECT_EQ(lines.InsideTheList("P1", 0, 1, false), Curr("2"));
  EXPECT_EQ(lines.InsideTheList("P1", 1, 1, false), Curr("3"));
  EXPECT_EQ(lines.InsideTheList("P1", -1, 2, false), Curr("5"));
  lines.Entries[0].Item->PesoUnitario = Curr("1.5");  // 2 x 1.5 = 3
  lines.Entries[1].Item->PesoUnitario = Curr("0.9");  // 3 x 0.9 = 2.7 → 2
  // 3 + 2 = 5. Lines without a PesoUnitario add nothing.
  EXPECT_EQ(lines.GetItemsXCapacidad(), 5);
}

TEST(DocumentLinesTest, AssignNodoItemKeepsAttachedRecords) {
  RegItemsProducto source = *Line("P1", "2", 0, 1);
  source.Descripcion = "Harina";
  source.NewCostos = std::make_shared<RegCostos>();
  source.FamiliaSipre = "F";
  RegItemsProducto target;
  target.FamiliaSipre = "T";
  TDocumentLines::AssignNodoItem(source, target);
  EXPECT_EQ(target.Descripcion, "Harina");
  EXPECT_EQ(target.Cantidad, Curr("2"));
  // The cost record is held by a shared pointer; copying it would leave both lines working on one
  // RegCostos.
  EXPECT_EQ(target.NewCostos, nullptr);
  EXPECT_EQ(target.FamiliaSipre, "T");
}

// ---- Print plan.

struct TPrinted {
  std::string Format;
  int32_t Labels;
  std::string Code;
  std::vector<std::string> Lines;
};

// Stands in for a print window. It copies what the plan handed it into the host's log, since the
// form itself is gone by the time a test looks. The log is held by reference, so the host must
// outlive the form.
class TRecordingForm : public IPrintForm {
 public:
  TRecordingForm(std::vector<TPrinted>& log, std::string format, int32_t labels, bool fail)
      : log_(log), format_(std::move(format)), labels_(labels), fail_(fail) {}
  bool OkCondicionales(const std::string&, int32_t&) override { return true; }
  // The plan has to fill CodeSolicitud and ArrayItems before this call and reads the outcome,
  // error text and page count after it.
  void ShowModal() override {
    TPrinted printed{format_, labels_, CodeSolicitud, {}};
    for (const TDocumentEntry& entry : ArrayItems) printed.Lines.push_back(entry.Text);
    log_.push_back(printed);
    OkImpresion = !fail_;
    ErrorPrintMsg = fail_ ? "sin papel" : "";
    TotalPaginas = 3;
  }

 private:
  std::vector<TPrinted>& log_;
  std::string format_;
  int32_t labels_;
  bool fail_;
};

// Answers the plan's questions from plain fields that a test sets beforehand, and counts the calls
// that matter. Only the printer match uses real code, PrinterAccepts.
class TFakeHost : public TPrintHost {
 public:
  std::vector<TPrinted> Printed;
  int Numbers = 0;
  int Retries = 0;
  bool RetryAnswer = false;
  bool FailPrint = false;
  int FiscalAnswer = -1;  // -1 not fiscal, 0 fails, 1 prints
  int32_t Copies = 1;
  // Returning false means no fiscal printer, and the plan goes on to its formats. Returning true
  // means the hook handled the document, with the outcome in ok.
  bool UtilizaImpresoraFiscal(bool&, bool& ok, bool, const std::string&) override {
    if (FiscalAnswer < 0) return false;
    ok = FiscalAnswer == 1;
    return true;
  }
  void UpdateCorrelativoOperacion(const std::string&) override { ++Numbers; }
  int32_t GetCopyFormatos(bool, const ArrayDetalle&) override { return Copies; }
  std::string InitDataProveedores(int32_t copy, const ArrayDetalle&) override { return "copia " + std::to_string(copy); }
  bool OkLoadPrinterXItems(const RegLoadFormatos& format, const RegItemsProducto& line) override {
    return PrinterAccepts(format.DataFile, line.Descripcion.str(), "");
  }
  int32_t GetItemsXCapacidad() override { return 7; }
  std::unique_ptr<IPrintForm> CreatePrintForm(const RegLoadFormatos& format, int32_t labels) override {
    // Printing fails only until the first retry question, whatever its answer. The value is fixed
    // when the form is made, so a repeat succeeds only because the plan asks for a new form.
    const bool fail = FailPrint && Retries == 0;
    return std::make_unique<TRecordingForm>(Printed, format.DataFile.NameReport.str(), labels, fail);
  }
  bool AskRetry(const std::string& error) override {
    // The text must be the ErrorPrintMsg the form left behind.
    EXPECT_EQ(error, "sin papel");
    ++Retries;
    return RetryAnswer;
  }
};

std::unique_ptr<RegLoadFormatos> FormatRecord(const char* name, bool main, bool preliminary, const char* printer = "") {
  auto format = std::make_unique<RegLoadFormatos>();
  format->FileName = std::string("FACTURAS\\") + name + ".SPR";
  format->DataFile.NameReport = name;
  format->DataFile.EsUnFormatoPrincipal = main;
  format->DataFile.ActivarPreliminar = preliminary;
  // Naming a printer is what turns verification on, so of the fixture's formats only "Cocina"
  // checks its lines.
  format->DataFile.VerificarImpresora = *printer != 0;
  format->DataFile.PrinterName = printer;
  return format;
}

class PrintPlanTest : public CoreTest {
 protected:
  // Sets up two main formats, one preliminary and one bound to the printer COCINA. The lines are
  // out of order on purpose and end with the blank entry. Only "a" matches that printer, without
  // regard to case.
  void SetUp() override {
    CoreTest::SetUp();
    formats.push_back(FormatRecord("Factura", true, false));
    formats.push_back(FormatRecord("FacturaCarta", true, false));
    formats.push_back(FormatRecord("Borrador", false, true));
    formats.push_back(FormatRecord("Cocina", false, false, "COCINA"));
    auto a = std::make_shared<RegItemsProducto>();
    a->Descripcion = "cocina";
    auto b = std::make_shared<RegItemsProducto>();
    lines = {{"b", b}, {"a", a}, {"", nullptr}};
  }
  std::vector<std::string> Names(const TFakeHost& host) {
    std::vector<std::string> names;
    for (const TPrinted& printed : host.Printed) names.push_back(printed.Format);
    return names;
  }
  TListaFormatos formats;
  TDocumentEntries lines;
  RegEncOperacion header;
};

TEST_F(PrintPlanTest, FormatsChosenByPassAndMainFormat) {
  struct Case {
    bool preliminary;
    const char* main;
    std::vector<std::string> printed;
  };
  // A named main format shuts out the other main one, but not "Cocina", which is no main format.
  // With no name both main formats print. The preliminary pass takes "Borrador" alone, whatever
  // name is set.
  const Case cases[] = {
      {false, "", {"Factura", "FacturaCarta", "Cocina"}},
      {false, "FacturaCarta", {"FacturaCarta", "Cocina"}},
      {true, "", {"Borrador"}},
      {true, "Factura", {"Borrador"}},
  };
  for (const Case& c : cases) {
    TFakeHost host;
    TPrintPlan plan;
    plan.Preliminar = c.preliminary;
    plan.MainFormatoImpresion = c.main;
    EXPECT_TRUE(plan.Run(host, formats, lines, header));
    EXPECT_EQ(Names(host), c.printed) << c.main;
  }
}

TEST_F(PrintPlanTest, CopiesLinesAndVerifiedPrinters) {
  TFakeHost host;
  host.Copies = 2;
  TPrintPlan plan;
  plan.MainFormatoImpresion = "Factura";
  plan.Sorted = true;
  ASSERT_TRUE(plan.Run(host, formats, lines, header));
  // Two formats by two copies, format by format: entries 0 and 1 are "Factura", 2 and 3 "Cocina".
  ASSERT_EQ(host.Printed.size(), 4u);
  EXPECT_EQ(host.Printed[0].Code, "copia 1");
  EXPECT_EQ(host.Printed[1].Code, "copia 2");
  // Sorted lines end with "A"; the verified format keeps the lines of its
  // printer only.
  EXPECT_EQ(host.Printed[0].Lines, (std::vector<std::string>{"a", "b", "A"}));
  EXPECT_EQ(host.Printed[2].Lines, (std::vector<std::string>{"a", "A"}));
  // Four forms reported 3 pages each, and the result is 3, not 12: the counts are not added up.
  EXPECT_EQ(plan.PaginasDocumento, 3);
  // Unsorted, the plain format gets the window's own lines.
  TFakeHost plain;
  TPrintPlan unsorted;
  unsorted.MainFormatoImpresion = "Factura";
  unsorted.Run(plain, formats, lines, header);
  // Window order is kept, and the closing entry stays blank instead of becoming "A".
  EXPECT_EQ(plain.Printed[0].Lines, (std::vector<std::string>{"b", "a", ""}));
}

TEST_F(PrintPlanTest, VerificationMatchingNoLinePrintsNothing) {
  // Now neither line matches COCINA. The closing entry alone is not worth a print, so "Cocina" is
  // skipped and the run still succeeds.
  lines[1].Item->Descripcion = "BAR";
  TFakeHost host;
  TPrintPlan plan;
  plan.MainFormatoImpresion = "Factura";
  EXPECT_TRUE(plan.Run(host, formats, lines, header));
  EXPECT_EQ(Names(host), (std::vector<std::string>{"Factura"}));
}

TEST_F(PrintPlanTest, FailuresRetriesAndTraining) {
  {
    SCOPED_TRACE("No to the retry still answers true");
    TFakeHost host;
    host.FailPrint = true;
    TPrintPlan plan;
    plan.MainFormatoImpresion = "Factura";
    EXPECT_TRUE(plan.Run(host, formats, lines, header));
    EXPECT_EQ(host.Retries, 1);
    // Declining gives up that copy only; the next format still prints.
    EXPECT_EQ(Names(host), (std::vector<std::string>{"Factura", "Cocina"}));
  }
  {
    SCOPED_TRACE("Yes prints the copy again");
    TFakeHost host;
    host.FailPrint = true;
    host.RetryAnswer = true;
    TPrintPlan plan;
    plan.MainFormatoImpresion = "Factura";
    EXPECT_TRUE(plan.Run(host, formats, lines, header));
    EXPECT_EQ(Names(host), (std::vector<std::string>{"Factura", "Factura", "Cocina"}));
  }
  {
    SCOPED_TRACE("a failing fiscal hook answers false");
    TFakeHost host;
    host.FiscalAnswer = 0;
    TPrintPlan plan;
    EXPECT_FALSE(plan.Run(host, formats, lines, header));
    // The fiscal failure ends the run before any format is opened.
    EXPECT_TRUE(host.Printed.empty());
  }
  {
    SCOPED_TRACE("training prints nothing and draws no number");
    TFakeHost host;
    TPrintPlan plan;
    plan.InTraining = true;
    plan.UpdateFiscalNumber = true;
    EXPECT_TRUE(plan.Run(host, formats, lines, header));
    EXPECT_TRUE(host.Printed.empty());
    EXPECT_EQ(host.Numbers, 0);
  }
  {
    SCOPED_TRACE("the number is drawn before printing");
    TFakeHost host;
    TPrintPlan plan;
    plan.UpdateFiscalNumber = true;
    plan.Run(host, formats, lines, header);
    // Three formats print in this run, yet it draws a single number.
    EXPECT_EQ(host.Numbers, 1);
  }
}

// The settings file is found from the format's own FileName: FACTURAS\Factura.SPR leads to
// ConfigR/FACTURAS/Factura.CFG below the database path.
TEST_F(PrintPlanTest, LabelsFromTheFormatsSettingsFile) {
  kelvo_test::TempDir dir;
  Settings().DATABASEPATH = dir.path() + "/";
  Settings().REPORTCONFIGPATH = "ConfigR\\";
  std::filesystem::create_directories(dir.File("ConfigR/FACTURAS"));
  // The blanks around the 1 must not keep it from being read.
  std::ofstream(dir.File("ConfigR/FACTURAS/Factura.CFG")) << " 1 \r\nx\r\n";
  TFakeHost host;
  TPrintPlan plan;
  plan.MainFormatoImpresion = "Factura";
  plan.Run(host, formats, lines, header);
  ASSERT_GE(host.Printed.size(), 1u);
  // The 1 in the file makes the plan ask the host for its capacity, which is 7. "Cocina", printed
  // last, has no settings file and gets 0 labels.
  EXPECT_EQ(host.Printed[0].Labels, 7);
  EXPECT_EQ(host.Printed.back().Labels, 0);
}

}  // namespace
