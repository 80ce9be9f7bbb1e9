/*
 * Checks the department report at two depths. Some tests turn a launcher state into a parameter
 * block and question the report object directly about rows, totals and sheet lines. Others drive
 * the launcher form with clicks and keys, then look at what reached the report library, or at the
 * PDF and the mail produced. The rest cover the lookups, the export name and the address box
 * around the form. The fixture gives each test its own copy of the demo company, and whatever a
 * test registers process-wide has to be undone before the next one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/shell/record_chooser.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "printing/document_mailer.h"
#include "printing/windows/report_library.h"
#include "reports/department_block.h"
#include "reports/report_lookups.h"
#include "reports/mail_library.h"
#include "reports/report_mail.h"
#include "reports/runner/department_report.h"
#include "printing/report_margins.h"
#include "reports/select_reportes_categoria_form.h"
#include "tests/core/installed_company.h"
#include "tests/reports/report_fixture.h"

namespace {

using namespace reports_test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The demo company with its composite ("Combos") and its lot and matrix
// departments ("Medicinas", "Ropa"), none of which holds stock: only
// "Víveres" (GEN) has the five products 335 units, 562.00 at cost and
// 709.00 at price 1 (120×1.20 + 80×1.10 + 45×3.00 + 30×4.50 + 60×1.00;
// 120×1.50 + 80×1.40 + 45×3.80 + 30×5.60 + 60×1.30).
class DepartmentTest : public ReportFixture {
 protected:
  // The company is built once through the callback's steps, then copied into the test's own
  // folder. Tests such as the dictionary one append records, and those must land in the copy.
  DepartmentTest() {
    const std::filesystem::path company = kelvo_test::SharedCompany("demo-departments", [](const std::string& to) {
      InstallCompany(to, true);
      AddDemoComposite(to);
      SeedDemoLotsAndMatrix(to);
    });
    // Without overwrite_existing the copy would throw at the first file that is already in dir_.
    std::filesystem::copy(company, dir_.path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    UseCompany(dir_.path());
    Settings().EXECPATH = dir_.path() + "/";
    // Created last, when the company and EXECPATH already point at the copy.
    modules = std::make_unique<TKelvoDataModules>(terminator);
  }
  // The launcher holds on to the modules it was built with, so it goes first. The chooser is
  // dropped because tests install lambdas that capture their own locals, which no longer exist at
  // this point.
  ~DepartmentTest() override {
    launcher.reset();
    modules.reset();
    nuxtor::FreeDefaultComponents();
    SetRecordChooser(nullptr);
    UnregisterReportContent("QZDLL01.DLL", 1);
  }

  // TReportBlock writes straight into the vector it is given, which is why the bytes come back
  // filled. A caller must therefore keep the vector alive for as long as it uses a block over it.
  std::vector<uint8_t> Block(const TDepartmentLauncherState& state) {
    std::vector<uint8_t> bytes(dll_block::kSize, 0);
    TReportBlock block(bytes);
    TCommonFields fields;
    fields.Title = DepartmentReportTitle(state);
    fields.TaxesPeriodAndCurrency = false;
    FillCommonPart(block, Settings(), fields);
    FillDepartmentBlock(block, state);
    return bytes;
  }
  // Goes to the report object without form or library, so a failure here lies in the selection
  // itself. With consolidated set the table gains stock columns, read below as cells 7 to 9;
  // without it there are only seven columns, 0 to 6.
  TReportTable Select(const TDepartmentLauncherState& state, bool consolidated) {
    std::vector<uint8_t> bytes = Block(state);
    TReportBlock block(bytes);
    TScriptedProgress progress(-1);
    const TReportRequest request{block, 1, consolidated, std::nullopt};
    return MakeDepartmentReport()->Select(request, progress);
  }
  // Keeps the row order, so an ElementsAre on the result checks the sorting as well as which rows
  // were chosen.
  static std::vector<std::string> Column(const TReportTable& table, std::size_t column) {
    std::vector<std::string> texts;
    for (const TReportRow& row : table.Rows) texts.push_back(row.Cells[column].Text);
    return texts;
  }

  // Waits for activation and not just for exposure, because keyboard focus needs an active window.
  // The ASSERT leaves only this function: the test body goes on after a failure.
  void Show() {
    launcher = std::make_unique<TKelvoSelectReportesCategoriaForm>(*modules);
    launcher->show();
    launcher->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(launcher.get()));
  }
  // The recording library answers "QZDLL01.DLL".
  void RecordRuns() {
    // Must run before the click that starts a report. The library asked for as "QZDLL01.DLL" is
    // found here as lib/qzdll01.so.
    QDir().mkpath(QString::fromStdString(dir_.File("lib")));
    SetModuleSearchFolders({QString::fromStdString(dir_.File("lib"))});
    // QFile::copy does not overwrite and returns false when the target exists, so this can succeed
    // only once per test folder.
    ASSERT_TRUE(QFile::copy(KELVO_TEST_REPORT_LIBRARY, QString::fromStdString(dir_.File("lib/qzdll01.so"))));
    log_ = dir_.File("report.log");
    // The variable belongs to the whole process, not to the fixture, so the tests that call this
    // unset it at their end.
    setenv("KELVO_TEST_REPORT_LOG", log_.c_str(), 1);
  }
  // A log that was never written gives an empty list, so a report that did not run shows up as a
  // mismatch and not as an error.
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    std::ifstream file(log_);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }
  // The block that went with the run lies beside the log, under the same name plus ".block".
  std::vector<uint8_t> Received() const {
    const QByteArray bytes = ReadFile(log_ + ".block");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }

  // Declared in order of dependence: the modules take the terminator and the launcher takes the
  // modules. Members are destroyed in reverse, so no one outlives what it refers to.
  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
  std::unique_ptr<TKelvoSelectReportesCategoriaForm> launcher;
  std::string log_;
};

TEST_F(DepartmentTest, ConsolidatedCountsUnitsAndBothValues) {
  // An empty state sets no range and sorts by code, hence CMP, GEN, MED, ROPA.
  const TReportTable table = Select({}, true);
  EXPECT_THAT(Column(table, 0), ElementsAre("CMP", "GEN", "MED", "ROPA"));
  const TReportRow& viveres = table.Rows[1];
  EXPECT_EQ(viveres.Cells[1].Text, "Víveres");
  EXPECT_EQ(viveres.Cells[2].Text, "Productos");
  EXPECT_EQ(viveres.Cells[3].Text, "Si");
  // Amounts are compared through Value, which leaves number formatting out of the check.
  EXPECT_EQ(viveres.Cells[4].Value, Curr("5"));
  EXPECT_EQ(viveres.Cells[7].Value, Curr("335"));
  EXPECT_EQ(viveres.Cells[8].Value, Curr("562"));
  EXPECT_EQ(viveres.Cells[9].Value, Curr("709"));
  EXPECT_EQ(table.Rows[0].Cells[2].Text, "Compuestos");
  EXPECT_EQ(table.Rows[0].Cells[4].Value, Curr("1"));
  // Sums is indexed by column like Cells. Since GEN alone holds stock, the totals must equal its
  // own row: 335, 562 and 709, over a count of 4 rows.
  const TReportLine summary = ReportLines(table).back();
  ASSERT_EQ(summary.LineKind, TReportLine::Kind::Summary);
  EXPECT_EQ(summary.Count, 4);
  EXPECT_EQ(summary.Sums[7], Curr("335"));
  EXPECT_EQ(summary.Sums[8], Curr("562"));
  EXPECT_EQ(summary.Sums[9], Curr("709"));

  // Without consolidation there are no stock columns.
  EXPECT_EQ(Select({}, false).Columns.size(), 7u);
}

TEST_F(DepartmentTest, RangesStatusesAndKindsChooseTheRows) {
  TDepartmentLauncherState by_description;
  by_description.ByDescription = true;
  // Of Combos, Medicinas, Ropa and Víveres, the first two lie between "C" and "N"; "Ropa" already
  // sorts after "N".
  by_description.Desde = "C";
  by_description.Hasta = "N";
  EXPECT_THAT(Column(Select(by_description, false), 1), ElementsAre("Combos", "Medicinas"));

  TDepartmentLauncherState by_code;
  by_code.Desde = "gen";  // compared upper-cased
  EXPECT_THAT(Column(Select(by_code, false), 0), ElementsAre("GEN", "MED", "ROPA"));
  // An empty end leaves the range open on that side. With only "F" as upper end, CMP passes and
  // GEN, the next code, does not.
  by_code.Desde.clear();
  by_code.Hasta = "F";
  EXPECT_THAT(Column(Select(by_code, false), 0), ElementsAre("CMP"));

  TDepartmentLauncherState composites;
  // The third flag stands for composites and the first for products, as the sheet lines of the
  // next test spell out.
  composites.Kinds = {false, false, true, false};
  EXPECT_THAT(Column(Select(composites, false), 0), ElementsAre("CMP"));

  TDepartmentLauncherState active;
  active.Status = {true, false, false};
  EXPECT_EQ(Select(active, false).Rows.size(), 4u);

  // Every demo department is active: "No" alone finds nothing.
  TDepartmentLauncherState inactive;
  inactive.Status = {false, true, false};
  std::vector<uint8_t> bytes = Block(inactive);
  // Puts the report behind the library name inside this process, so the runner needs no library
  // file. The fixture's destructor takes it out again.
  RegisterDepartmentReports();
  EXPECT_EQ(TReportLibraryRunner::Run("QZDLL01.DLL", TReportBlock(bytes), 1, 8, false), kReportNoRows);
  // The first character of the message string is not part of the text shown, so it is cut off
  // before comparing.
  EXPECT_THAT(messages, ElementsAre(KelvoMessageString()[9].substr(1)));
}

TEST_F(DepartmentTest, TheSheetListsTheFiltersSet) {
  // Hasta stays empty on purpose: a filter that is not set gets no line, so the expected list goes
  // from "Desde" straight to "Activo".
  TDepartmentLauncherState state;
  state.ByDescription = true;
  state.Desde = "C";
  state.Status = {true, false, false};
  state.Kinds = {true, false, true, false};
  state.TitleStatus = "Activo";
  std::vector<uint8_t> bytes = Block(state);
  TReportBlock block(bytes);
  // The "Opciones" line answers to the true given here, in the request; the state above says
  // nothing about consolidation.
  const TReportRequest request{block, 1, true, std::nullopt};
  EXPECT_THAT(MakeDepartmentReport()->SheetLines(request),
              ElementsAre("Orden: Descripción", "Desde: C", "Activo: Si", "Tipo de Categoria: Productos, Compuestos",
                          "Opciones: Incluir consolidado"));
}

TEST_F(DepartmentTest, FromTheDepartmentScreenTheWholeListRunsConsolidated) {
  // Show() is not used in this test because the properties have to be on the form before it
  // appears.
  RecordRuns();
  launcher = std::make_unique<TKelvoSelectReportesCategoriaForm>(*modules);
  // What the department screen's button 15 sets.
  launcher->setProperty("InsideModule", true);
  launcher->setProperty("CheckConsolidado", true);
  launcher->setProperty("CheckConsolidadoVisible", false);
  launcher->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(launcher.get()));
  EXPECT_FALSE(launcher->PanelDesde->isVisible());
  EXPECT_TRUE(launcher->B_Salida005->isVisible());
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  // The last figure follows consolidation: 1 here, where the property was set, and 0 in the lookup
  // test, where the box stays unchecked.
  EXPECT_THAT(Log(), ElementsAre("run 1 0 1"));
  std::vector<uint8_t> bytes = Received();
  // Stops the test on a short block, since the field reads below rely on the full size.
  ASSERT_EQ(bytes.size(), dll_block::kSize);
  TReportBlock block(bytes);
  EXPECT_EQ(block.Text(dll_block::Dll_FiltroDesde), "");
  EXPECT_EQ(block.Text(dll_block::Dll_FiltroHasta), "");
  EXPECT_EQ(block.Text(dll_block::Dll_TitleReport), "Departamentos ");
  QTest::mouseClick(launcher->B_Salida005, Qt::LeftButton);
  EXPECT_FALSE(launcher->isVisible());
  // Opened from the screen, the tables stay open for it.
  EXPECT_TRUE(modules->InventarioFiles.FD_CATEGORIAS.Active());
  unsetenv("KELVO_TEST_REPORT_LOG");
}

TEST_F(DepartmentTest, TheLookupFillsTheRangeAndTheBlockHoldsTheOrder) {
  RecordRuns();
  std::vector<std::string> captions;
  nuxtor::TNUXTORTable* shared = &modules->InventarioFiles.FD_CATEGORIAS;
  // Takes the place of the browser window and answers with a code whatever the order chosen. The
  // form has to turn it into a description when it sorts by name.
  SetRecordChooser([&captions, shared](QWidget*, const TRecordChoice& choice) {
    captions.push_back(choice.SourceName.toStdString());
    EXPECT_NE(choice.Table, shared);  // a private copy
    return std::string("GEN");
  });
  Show();
  EXPECT_EQ(launcher->windowTitle(), "Departamentos ");
  EXPECT_EQ(launcher->EditName->text(), "Departamentos");
  launcher->Orden_Nombre->setChecked(true);
  // This button fills both ends. The order is by name, so the code GEN arrives as "Víveres".
  QTest::mouseClick(launcher->DetalleCategoria006, Qt::LeftButton);
  EXPECT_THAT(captions, ElementsAre("Departamentos"));
  EXPECT_EQ(launcher->EditDesde->text(), "Víveres");
  EXPECT_EQ(launcher->EditHasta->text(), "Víveres");
  launcher->Orden_Codigo->setChecked(true);
  // In code order the answer goes in as it is, and this button touches the upper end alone.
  QTest::mouseClick(launcher->DetalleAutorizados006, Qt::LeftButton);
  EXPECT_EQ(launcher->EditDesde->text(), "Víveres");  // "Hasta" only
  EXPECT_EQ(launcher->EditHasta->text(), "GEN");
  // The chooser moved no cursor of the data module.
  EXPECT_EQ(modules->InventarioFiles.FD_CATEGORIAS.IndexName(), "");

  launcher->Orden_Nombre->setChecked(true);
  // Puts the upper end back to a name, as it still held the code "GEN" from the previous step.
  launcher->EditHasta->setText("Víveres");
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  ASSERT_THAT(Log(), ElementsAre("run 1 0 0"));
  std::vector<uint8_t> bytes = Received();
  TReportBlock block(bytes);
  EXPECT_EQ(block.Text(dll_block::Dll_FiltroOrden), "FD_KEYDESCRIPCION");
  EXPECT_EQ(block.Byte(dll_block::Dll_IndexName), 1);
  EXPECT_EQ(block.Text(dll_block::Dll_FiltroDesde), "Víveres");
  // Nobody touched the status or kind choices, so these are the form's defaults: three status
  // digits with the last one set, and all four kinds on.
  EXPECT_EQ(block.Text(dll_block::Dll_FiltroActivo), "001");
  EXPECT_EQ(block.Text(dll_block::Dll_FiltroClasifica), "1111");
  EXPECT_EQ(block.Text(dll_block::Dll_TitleCode), "Código ");
  EXPECT_EQ(block.Text(dll_block::Dll_FileNameExport), "Departamentos");
  EXPECT_EQ(block.Text(dll_block::Dll_InitPeriodo), "");
  unsetenv("KELVO_TEST_REPORT_LOG");
}

TEST_F(DepartmentTest, TheExportNameTakesLettersOnly) {
  Show();
  launcher->EditName->setFocus();
  // Moves the cursor to the end with nothing selected; keys typed over a selection would replace
  // the name instead of extending it.
  launcher->EditName->end(false);
  for (const char* key : {"1", " ", "-"}) QTest::keyClicks(launcher->EditName, key);
  EXPECT_EQ(launcher->EditName->text(), "Departamentos");
  // "Departamentos" has 13 letters. Dropping one leaves 12, so XYZ reaches the limit of 15 exactly
  // and the W that follows would be the sixteenth.
  QTest::keyClick(launcher->EditName, Qt::Key_Backspace);
  QTest::keyClicks(launcher->EditName, "XYZ");
  EXPECT_EQ(launcher->EditName->text(), "DepartamentoXYZ");
  QTest::keyClicks(launcher->EditName, "W");  // 15 at most
  EXPECT_EQ(launcher->EditName->text(), "DepartamentoXYZ");
}

TEST_F(DepartmentTest, TheDictionaryTitlesTheGroupsOrHidesThem) {
  // The demo's department dictionary has no titles: both groups go.
  Show();
  EXPECT_FALSE(launcher->GroupBoxActivos->isVisible());
  EXPECT_FALSE(launcher->GroupBoxTipo->isVisible());
  const int short_height = launcher->height();
  // Discards the form laid out without titles; Show() below builds a new one that meets the added
  // records.
  launcher.reset();

  nuxtor::TNUXTORTable& dictionary = modules->InventarioFiles.FD_CATEGCONFIG;
  modules->InventarioFiles.InventarioConfigOpenFiles();
  // The first title ends in " :" to check that the group box drops that ending and shows plain
  // "Activo". The other two are expected unchanged.
  for (const auto& [field, title] : {std::pair{"FD_STATUS", "Activo :"}, std::pair{"FD_CLASIFICACION", "Clase"},
                                      std::pair{"FD_CODIGO", "Cód. Depto."}}) {
    dictionary.Append();
    dictionary.FieldByName("FS_CAMPO")->SetAsString(field);
    dictionary.FieldByName("FS_TITULO")->SetAsString(title);
    dictionary.Post();
  }
  modules->InventarioFiles.InventarioConfigCloseFiles();
  Show();
  EXPECT_TRUE(launcher->GroupBoxActivos->isVisible());
  EXPECT_EQ(launcher->GroupBoxActivos->title(), "Activo");
  EXPECT_EQ(launcher->GroupBoxTipo->title(), "Clase");
  EXPECT_EQ(launcher->Orden_Codigo->text(), "Cód. Depto.");
  // The form gives up the space of hidden groups, so it has to be taller once both are back.
  EXPECT_GT(launcher->height(), short_height);
}

// The whole road: the built-in library to a PDF, then mailed through the
// spool.
TEST_F(DepartmentTest, AnExportedPdfIsWrittenAndMailed) {
  RegisterReportLibraries();
  InstallReportMail();
  // Without this the export panel hides its address box, as the address test shows.
  Settings().AllowEnvioEmail = true;
  QDir().mkpath(QString::fromStdString(ReportMetricsFolder()));
  RegMail account;
  account.NameCorreo = "caja@empresa.com.ve";
  account.Password = "guardada";
  account.TipoServidor = kOtra;
  account.IndyHost = "127.0.0.1";
  account.IndyPuerto = 1;
  GuardarCuentaCorreo(ArchivoCuentaCorreo(Settings().ActiveUser), account);
  // With a spool folder set, the mail ends as an .eml file there, so no server has to answer at
  // the account's host and port.
  MailSettings().Spool = dir_.File("spool");
  Show();
  launcher->CheckConsolidado->setChecked(true);
  // Only opens the export panel. The export itself starts with B_Aceptar001, after format and
  // address are filled in.
  QTest::mouseClick(launcher->B_Exportar019, Qt::LeftButton);
  launcher->AsciiSel->setCurrentIndex(4);  // Pdf
  launcher->ComboEmail->setEditText("gerencia@empresa.com");
  QTest::mouseClick(launcher->B_Aceptar001, Qt::LeftButton);
  // Mail hooks and spool are process-wide, so they are put back before the first ASSERT, which
  // could otherwise leave the test with them still in place.
  UninstallReportMail();
  MailSettings().Spool.clear();
  ASSERT_EQ(messages.size(), 2u) << (messages.empty() ? "" : messages.back());
  EXPECT_EQ(messages[0], kExportWarningText);
  EXPECT_EQ(messages[1], kCorreoEnviado);
  // The file takes its name from the form's export name, which this test leaves at the default.
  const std::string pdf = Disk(Settings().REPORTPATH, "Departamentos.Pdf");
  QProcess text;
  // Needs pdftotext on the path; the "-" sends the text to standard output. If the program cannot
  // start, waitForFinished returns false and the test fails there.
  text.start(QStringLiteral("pdftotext"), {QString::fromStdString(pdf), QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(30000));
  const std::string content = QString::fromUtf8(text.readAllStandardOutput()).toStdString();
  EXPECT_THAT(content, HasSubstr("Víveres"));
  // The sheet prints a decimal comma, so 562.00 is looked for as "562,00".
  EXPECT_THAT(content, HasSubstr("562,00"));
  EXPECT_THAT(content, HasSubstr("709,00"));
  EXPECT_EQ(QDir(QString::fromStdString(dir_.File("spool"))).entryList({"*.eml"}, QDir::Files).size(), 1);
}

// Stands for a browser leaf: answers the code it was told and keeps what it
// was given.
class TFakeLeaf : public QDialog {
 public:
  using QDialog::QDialog;
  // Runs no event loop, so the test never blocks. The caller must have set Title and CodeClient
  // before this call, and it reads the pick from RecFile afterwards.
  int exec() override {
    Seen.push_back(property("Title").toString().toStdString() + "|" + property("CodeClient").toString().toStdString());
    setProperty("RecFile", Pick);
    return QDialog::Accepted;
  }
  // Static because the lookup creates the dialog through the registered factory, and the test has
  // no pointer to it. The values outlast a test, so each use clears or sets them first.
  static inline std::vector<std::string> Seen;
  static inline QString Pick;
};

// The registration stays until UnregisterWindowClass is called with the same name, which the test
// does after each use.
void RegisterFakeLeaf(const char* class_name) {
  TWindowClass leaf;
  leaf.Subsystem = 16;
  leaf.Create = [](const TWindowRequest& request) -> QDialog* { return new TFakeLeaf(request.Owner); };
  RegisterWindowClass(class_name, std::move(leaf));
}

TEST_F(DepartmentTest, ChoosersUseTheLeafOnceRegisteredAndDescribeByCode) {
  TFakeLeaf::Seen.clear();
  std::vector<std::string> browsed;
  SetRecordChooser([&browsed](QWidget*, const TRecordChoice& choice) {
    browsed.push_back(choice.SourceName.toStdString());
    return std::string("C0003");
  });
  TReportLookups lookups(*modules);
  // Before the leaf: the record browser, same caption.
  TLookupChoice chosen = lookups.Choose(TLookupKind::Clientes, nullptr);
  EXPECT_THAT(browsed, ElementsAre("Clientes"));
  EXPECT_EQ(chosen.Code, "C0003");
  EXPECT_EQ(chosen.Description, "Distribuidora Oriente, S.R.L.");

  RegisterFakeLeaf("TKelvoInfoClientesForm");
  TFakeLeaf::Pick = "C0002";
  chosen = lookups.Choose(TLookupKind::Clientes, nullptr);
  // Nothing follows the bar because this choice was made without a client code.
  EXPECT_THAT(TFakeLeaf::Seen, ElementsAre("Clientes|"));
  EXPECT_EQ(chosen.Description, "Bodega El Sol");
  // The leaf still returns Accepted, so an empty RecFile alone has to count as nothing chosen.
  TFakeLeaf::Pick.clear();
  EXPECT_FALSE(lookups.Choose(TLookupKind::Clientes, nullptr).Chosen());
  UnregisterWindowClass("TKelvoInfoClientesForm");

  // The demo has no authorised persons: message 9 and no window.
  RegisterFakeLeaf("TKelvoInfoAutorizadosForm");
  TFakeLeaf::Seen.clear();
  // The leaf is registered and would record its opening. An empty Seen thus proves that the empty
  // list was noticed before any window was made.
  EXPECT_FALSE(lookups.Choose(TLookupKind::Autorizados, nullptr, "C0001").Chosen());
  EXPECT_TRUE(TFakeLeaf::Seen.empty());
  EXPECT_THAT(messages, ElementsAre(KelvoMessageString()[9].substr(1)));
  UnregisterWindowClass("TKelvoInfoAutorizadosForm");

  // Descriptions by code on the primary index; the table's index is put back.
  nuxtor::TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
  // Starts from an index other than the code one, so the lookup has to switch for its search and
  // then restore this one.
  products.SetIndexName("FI_KEYDESCRIPCION");
  EXPECT_EQ(lookups.Description(TLookupKind::Productos, "P0003"), "Aceite vegetal 1 l");
  EXPECT_EQ(products.IndexName(), "FI_KEYDESCRIPCION");
  // An unknown code yields an empty description and no failure.
  EXPECT_EQ(lookups.Description(TLookupKind::Productos, "NOEXISTE"), "");
  EXPECT_EQ(lookups.Description(TLookupKind::Usuarios, "1"), "ADMIN");
  EXPECT_EQ(lookups.Description(TLookupKind::Vendedores, "01"), "Vendedor de Mostrador");
  EXPECT_EQ(lookups.Title(TLookupKind::Productos, "FI_DESCRIPCION"), "Descripción");
  EXPECT_EQ(lookups.Caption(TLookupKind::Tarjetas), "Tarjetas de crédito");

  // Message 9 from the authorised persons is still in the list, and ElementsAre accepts no extra
  // entries.
  messages.clear();
  EXPECT_FALSE(lookups.Choose(TLookupKind::CentrosCosto, nullptr).Chosen());
  EXPECT_THAT(messages, ElementsAre("Centros de Costo: opción no disponible en esta versión."));
}

// The address box of the export panel, as the launcher base drives it.
TEST_F(DepartmentTest, TheAddressBoxLoadsAddsAndRemovesAddresses) {
  InstallReportMail();
  Settings().AllowEnvioEmail = false;
  Show();
  QTest::mouseClick(launcher->B_Exportar019, Qt::LeftButton);
  EXPECT_FALSE(launcher->ComboEmail->isVisible());
  EXPECT_FALSE(launcher->B_Load022->isVisible());
  launcher.reset();

  Settings().AllowEnvioEmail = true;
  Show();
  QTest::mouseClick(launcher->B_Exportar019, Qt::LeftButton);
  EXPECT_TRUE(launcher->ComboEmail->isVisible());
  EXPECT_FALSE(launcher->B_Load022->isEnabled());  // no saved list yet
  launcher.reset();

  QDir().mkpath(QString::fromStdString(ReportMetricsFolder()));
  // Saved before the form is shown, since the load button is enabled only when a list exists.
  SaveEmailLista({kAllAddresses, "uno@empresa.com", "dos@empresa.com"}, 1);
  Show();
  QTest::mouseClick(launcher->B_Exportar019, Qt::LeftButton);
  ASSERT_TRUE(launcher->B_Load022->isEnabled());
  QTest::mouseClick(launcher->B_Load022, Qt::LeftButton);
  // Loading works once: the button goes off as soon as the list is in the box.
  EXPECT_FALSE(launcher->B_Load022->isEnabled());
  EXPECT_THAT(ComboItems(*launcher->ComboEmail), ElementsAre(kAllAddresses, "uno@empresa.com", "dos@empresa.com"));

  // A valid typed address joins the list when it drops down.
  launcher->ComboEmail->setEditText("Tres@Empresa.com");
  // The typed address is turned to lower case at once, before it joins the list.
  EXPECT_EQ(launcher->ComboEmail->currentText(), "tres@empresa.com");
  launcher->ComboEmail->showPopup();
  // Three loaded entries plus the typed one.
  EXPECT_EQ(launcher->ComboEmail->count(), 4);
  // Delete in the open list removes the entry chosen, never the first.
  QAbstractItemView* view = launcher->ComboEmail->view();
  // Row 1 is the first real address; row 0 holds the entry for all addresses.
  view->setCurrentIndex(view->model()->index(1, 0));
  QTest::keyClick(view, Qt::Key_Delete);
  EXPECT_THAT(ComboItems(*launcher->ComboEmail), ElementsAre(kAllAddresses, "dos@empresa.com", "tres@empresa.com"));
  // Delete on row 0 must do nothing, so the count stays at the 3 left by the removal before.
  view->setCurrentIndex(view->model()->index(0, 0));
  QTest::keyClick(view, Qt::Key_Delete);
  EXPECT_EQ(launcher->ComboEmail->count(), 3);
  launcher->ComboEmail->hidePopup();
  UninstallReportMail();
}

}  // namespace
