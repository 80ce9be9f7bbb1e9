// The customer and supplier launcher offscreen on the demo company: every
// mode of both sides opens, a caller's fixed customer locks the range and
// leaves the data-module tables open, the withholding list of "A&vanzado",
// mode 8 and the program's currencies, and the voucher and label outputs
// without layouts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <filesystem>
#include <sstream>

#include "core/data/data_modules.h"
#include "core/shell/window_factory.h"
#include "core/document_kinds.h"
#include "core/path_mapper.h"
#include "core/pascal_format.h"
#include "printing/band_events.h"
#include "printing/document_variables.h"
#include "printing/labels.h"
#include "printing/master_fields.h"
#include "printing/variable_registry.h"
#include "printing/report/layout_cache.h"
#include "printing/report/preview_seam.h"
#include "printing/report/printer_catalogue.h"
#include "reports/filtro_clientes_form.h"
#include "reports/select_reportes_clientes_form.h"
#include "tests/core/installed_company.h"
#include "tests/printing/print_job_fixture.h"
#include "tests/reports/report_fixture.h"
#include "tests/support/shipped_formats_install.h"

namespace {

using namespace reports_test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Fixture that opens the launcher on a private copy of the installed company. A test picks mode
// and side with Open, shows the window, works its widgets and checks their state or the texts
// gathered in messages. The window uses the data modules and these use the terminator, so the
// members are declared in that order and torn down in reverse.
class CustomerLauncherTest : public ReportFixture {
 protected:

  CustomerLauncherTest() {
    kelvo_test::CopyInstalledCompany(true, dir_.path() + "/co");
    UseCompany(dir_.path() + "/co");
    // The program folder is pointed at the test's own directory, so files written beside the
    // program, such as the aging brackets, land there. The paths are set before the data modules
    // are built.
    Settings().EXECPATH = dir_.path() + "/";
    modules = std::make_unique<TKelvoDataModules>(terminator);
  }
  ~CustomerLauncherTest() override {
    // The window goes first because it holds a reference to the modules, and the default
    // components are freed once both are gone.
    launcher.reset();
    modules.reset();
    nuxtor::FreeDefaultComponents();
  }
  // make_unique builds the new window before the old one is released, so tests that open a second
  // one call launcher.reset() first.
  void Open(int mode, bool clientes) {
    launcher = std::make_unique<TKelvoSelectReportesClientesForm>(*modules, mode, clientes);
  }
  void Show() {
    launcher->show();
    // A failed ASSERT leaves Show but not the test that called it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(launcher.get()));
  }

  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
  std::unique_ptr<TKelvoSelectReportesClientesForm> launcher;
};

// Captions are compared exactly, trailing spaces included. Visibility is read after Show because
// isVisible is false for a child of a hidden window. The filter button is missing in mode 0 of the
// supplier side alone, and the overdue group appears in mode 3 of both sides.
TEST_F(CustomerLauncherTest, EveryMenuModeOfBothSidesOpens) {
  struct Case {
    int Mode;
    bool Clientes;
    const char* Caption;
  } cases[] = {
      {0, true, "GENERAL DE CLIENTES "},         {1, true, "ESTADO DE CUENTA "},
      {2, true, "CUENTAS POR COBRAR "},           {3, true, "ANÁLISIS DE VENCIMIENTOS "},
      {5, true, "RELACIÓN DE COBROS "},           {6, true, "RETENCIÓN DE IMPUESTOS "},
      {7, true, "Etiquetas de Clientes "},        {0, false, "GENERAL DE PROVEEDORES "},
      {1, false, "ESTADO DE CUENTAS "},           {2, false, "CUENTAS POR PAGAR "},
      {3, false, "ANÁLISIS DE VENCIMIENTOS "},    {5, false, "RELACIÓN DE PAGOS  "},
      {6, false, "RETENCIONES EN LA FUENTE "},    {8, false, "RELACIÓN DE FACTURAS "},
  };
  for (const Case& c : cases) {
    Open(c.Mode, c.Clientes);
    Show();
    EXPECT_EQ(launcher->windowTitle().toStdString(), c.Caption);
    EXPECT_EQ(launcher->B_Filtros007->isVisible(), c.Clientes || c.Mode != 0) << c.Caption;
    EXPECT_EQ(launcher->GroupVencidas->isVisible(), c.Mode == 3) << c.Caption;
    launcher->close();
    launcher.reset();
  }
}

TEST_F(CustomerLauncherTest, AFixedCustomerLocksTheRangeAndKeepsTheTablesOpen) {
  // The caller's part: the tables are open before the launcher exists, and the checks at the end
  // expect to find them open after it is destroyed.
  modules->ClientesFiles.ClientesOpenFiles(false);
  Open(1, true);
  // Both values are set by property name between construction and Show. Qt accepts an undeclared
  // name as a dynamic property without an error, so a misspelt name would show up only in the
  // checks below.
  launcher->setProperty("ActivarClientes", QStringLiteral("C0002"));
  launcher->setProperty("InsideModule", true);
  Show();
  EXPECT_EQ(launcher->EditDesde->text(), "C0002");
  EXPECT_EQ(launcher->EditHasta->text(), "C0002");
  EXPECT_FALSE(launcher->EditDesde->isEnabled());
  EXPECT_FALSE(launcher->DetalleAutorizados006->isEnabled());
  EXPECT_FALSE(launcher->Option(TCustomerOption::Consolida)->isEnabled());
  QTest::mouseClick(launcher->B_Salida005, Qt::LeftButton);
  launcher.reset();
  EXPECT_TRUE(modules->ClientesFiles.FC_CLIENTE.Active());
  EXPECT_TRUE(modules->ClientesFiles.FCA_AUTORIZADO.Active());
}

TEST_F(CustomerLauncherTest, TheWithholdingListOfTheDemoAndAnEmptyOne) {
  Open(6, true);
  Show();
  TKelvoFiltroClientesForm& filter = launcher->Filter();
  // The filter window itself is not shown, so isVisibleTo asks whether the control would appear if
  // it were.
  EXPECT_TRUE(filter.B_Filtro025->isVisibleTo(&filter));
  EXPECT_FALSE(filter.GroupTransacciones->isVisibleTo(&filter));
  filter.B_Filtro025Click();
  // An ASSERT, because item(0) and item(1) are dereferenced next.
  ASSERT_EQ(filter.ListaRetencion->count(), 2);
  EXPECT_EQ(filter.ListaRetencion->item(0)->text(), "Honorarios");
  EXPECT_EQ(filter.ListaRetencion->item(1)->text(), "Servicios");
  EXPECT_EQ(filter.ListaRetencion->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(filter.ListaRetencion->item(1)->checkState(), Qt::Checked);
  EXPECT_EQ(filter.Pages->currentIndex(), 1);
  // With "Honorarios" unticked, the state keeps just the code of "Servicios", which comes out as
  // "2/".
  filter.ListaRetencion->item(0)->setCheckState(Qt::Unchecked);
  const TCustomerFilterState state = filter.State();
  EXPECT_TRUE(state.RetencionesLoaded);
  EXPECT_EQ(WithholdingFields(state), std::vector<std::string>{"2/"});

  TCustomerFilterContext context;
  context.Mode = 6;
  // The loader passed in returns no withholdings, so the button gives the message and the filter
  // stays on its first page instead of turning to the list.
  TKelvoFiltroClientesForm empty(context, nullptr, [] { return std::vector<std::pair<std::string, std::string>>(); });
  empty.B_Filtro025Click();
  EXPECT_THAT(messages, ElementsAre("Archivo sin información."));
  EXPECT_EQ(empty.Pages->currentIndex(), 0);
}

// The launcher keeps its own ManageMonedas, which mode 8 turns off. The program's setting has to
// stay true, since other windows read it as well.
TEST_F(CustomerLauncherTest, ModeEightLeavesTheProgramsCurrenciesAsTheyWere) {
  Settings().ManageMonedas = true;
  Open(8, false);
  Show();
  EXPECT_FALSE(launcher->GroupMonedas->isVisible());
  EXPECT_FALSE(launcher->GroupBoxOrder->isVisible());
  EXPECT_TRUE(Settings().ManageMonedas);
  EXPECT_FALSE(launcher->State().ManageMonedas);
  EXPECT_TRUE(launcher->Filter().GroupEgresos->isVisibleTo(&launcher->Filter()));
  EXPECT_EQ(launcher->Filter().FechaDesde->text(), "01/01/2026");
}

TEST_F(CustomerLauncherTest, VouchersAndLabelsWithoutLayoutsSaySo) {
  Open(6, true);
  Show();
  // Entry 2 of the type list is the voucher output. Without layouts a click gives one message and
  // leaves LastResult empty, so nothing counts as printed.
  launcher->Edit_Tipo->setCurrentIndex(2);
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  EXPECT_THAT(messages, ElementsAre("No existen formatos de Retenciones configurados."));
  EXPECT_FALSE(launcher->LastResult.has_value());
  launcher.reset();
  messages.clear();
  Open(6, false);
  Show();
  launcher->Edit_Tipo->setCurrentIndex(4);
  // Entry 4 on the supplier side leaves the printer and export buttons disabled, so this half
  // checks the buttons and clicks nothing.
  EXPECT_FALSE(launcher->B_Impresora004->isEnabled());
  EXPECT_FALSE(launcher->B_Exportar019->isEnabled());
}

TEST_F(CustomerLauncherTest, LabelsWithoutFormatsSaySo) {
  Open(7, true);
  Show();
  EXPECT_EQ(launcher->EditFormatos->count(), 0);  // the test company has no shipped formats
  EXPECT_FALSE(launcher->EditFormatos->isEnabled());
  EXPECT_EQ(launcher->AsciiSel->count(), 5);  // no "Texto - Solo Datos"
  // The format list is empty and disabled, but the screen button still takes the click and answers
  // with the message.
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  EXPECT_THAT(messages, ElementsAre("No existen formatos de Etiquetas configurados."));
}

TEST_F(CustomerLauncherTest, AgingLoadsTheBracketsAndTheAuthorisedPersonNeedsOneCustomer) {
  Open(3, false);
  Show();
  TKelvoFiltroClientesForm& filter = launcher->Filter();
  EXPECT_EQ(filter.PanelFechas->title(), "Vencimiento del documento");
  EXPECT_FALSE(filter.Kinds[static_cast<int>(TCustomerKind::Pagos)]->isVisibleTo(&filter));
  // On the supplier side this kind is labelled as credit notes although the enumerator says debit.
  EXPECT_EQ(filter.Kinds[static_cast<int>(TCustomerKind::NotasDebito)]->text(), "Notas de Crédito (Pendientes)");
  // The same button that loads the withholding list in mode 6 opens the bracket panel in mode 3.
  filter.B_Filtro025Click();
  EXPECT_TRUE(filter.PanelVence->isVisibleTo(&filter));
  // The folder is created first so that accepting the brackets has somewhere to write the file.
  QDir().mkpath(QString::fromStdString(ResolvePath(Settings().EXECPATH + Settings().METRICSPATH)));
  // Changing the end of a bracket to 45 moves the start of the next to 46 on accepting. The file
  // then holds the six limits from 45 on, one to a line with CR LF endings.
  filter.EditVence[1]->setValue(45);
  filter.B_AceptarVence->click();
  EXPECT_EQ(filter.EditVence[2]->value(), 46);
  EXPECT_EQ(ReadFile(ResolvePath(Settings().EXECPATH + Settings().METRICSPATH) + "SVenceP.qz"),
            "45\r\n46\r\n60\r\n61\r\n90\r\n91\r\n");
  launcher.reset();

  Open(1, true);
  Show();
  // The range was not narrowed to a single customer, so asking for the authorised persons is
  // refused with a message.
  launcher->Filter().DetallarCliente006Click(0);
  EXPECT_THAT(messages,
              ElementsAre("Debe especificarse los mismos valores en desde y hasta para el campo de Clientes"));
}

}  // namespace

namespace {

// The shipped voucher and label layouts printed from the launcher, their
// pages read back through a PDF.
class CustomerLayoutPrintTest : public CustomerLauncherTest {
 protected:
  // The base constructor has already copied the company, so the shipped layouts go into that copy.
  // The shared layout cache is emptied so that a layout read by an earlier test is not used in
  // place of these files, and the PDF printer is switched on for PreviewText.
  CustomerLayoutPrintTest() {
    InstallShippedFormats(QStringLiteral(KELVO_SHIPPED_FORMATS));
    LayoutCache::Shared().Clear();
    InstallBandEvents();
    RegisterDocumentVariables();
    RegisterMasterFields();
    RegisterLabelVariables();
    TPrinterCatalogue::Shared().SetPdfPrinter(true);
  }
  ~CustomerLayoutPrintTest() override {
    // This destructor runs before the base one, so the window is closed here while the printing
    // hooks it may use are still in place. The hooks and registered values are shared by the
    // process and are reset for the tests that follow.
    launcher.reset();
    print_job_test::ResetPrintingSeams({_CtasClientes, _CtasProveedores, _EtiquetasClie});
    TVariableRegistry::Shared().RegisterFieldValues(nullptr);
  }
  // The text of the first preview's pages, laid out as on paper.
  std::string PreviewText(const char* name) {
    EXPECT_EQ(previews.size(), 1u);
    if (previews.empty()) return {};
    // The captured pages are printed to a PDF and turned back into text. The -layout option keeps
    // columns side by side, which the label test depends on to find two labels on one line.
    const QString pdf = TPrinterCatalogue::Shared().PrintPages(previews[0], QStringLiteral("PDF"), name, 1);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.waitForFinished(60000));
    return QString::fromUtf8(text.readAllStandardOutput()).toStdString();
  }
};

// A tax-1 voucher prints its own rate with every layout of its list; the
// company's rate is never changed for it, not even while it prints.
TEST_F(CustomerLayoutPrintTest, TheVoucherPrintsItsOwnRateAndTheCompanyKeepsItsOwn) {
  // The shipped tax-1 layout with the voucher's rate 1 beside its totals.
  const TKelvoSettings& s = Settings();
  const QString layout = QString::fromStdString(
      ResolvePath(s.DATABASEPATH + s.REPORTCONFIGPATH + "CUENTASXPAGAR\\RETENCIONESIVA\\RetencionIVA" + s.EXTPRINT));
  QFile file(layout);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << layout.toStdString();
  QJsonDocument document = QJsonDocument::fromJson(file.readAll());
  file.close();
  QJsonObject root = document.object();
  QJsonArray bands = root.value("Bands").toArray();
  // The Qt JSON getters return copies, so the change has to be carried back step by step:
  // components into the band, the band into the array through the reference, and the array into
  // the root. Missing one of these would write the file unchanged.
  for (QJsonValueRef band : bands) {
    QJsonObject b = band.toObject();
    if (b.value("BandType").toString() != "Summary") continue;
    QJsonArray components = b.value("Components").toArray();
    components.append(QJsonObject{{"Class", "Label"}, {"Name", "Label_tasa_1_8"}, {"Caption", ""}, {"Left", 10},
                                  {"Top", 4}, {"Width", 80}, {"Height", 18}});
    b["Components"] = components;
    band = b;
  }
  root["Bands"] = bands;
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(QJsonDocument(root).toJson());
  file.close();

  Settings().MtoIva1 = Curr("16");
  Settings().FechaSistema = "15/03/2024";
  Settings().FechaInitPeriodo = "01/01/2024";
  Settings().FechaFinPeriodo = "31/12/2024";
  modules->SistemaFiles.SistemaOpenFiles();
  modules->ProveedoresFiles.ProveedoresOpenFiles(false);
  nuxtor::TNUXTORTable& vouchers = modules->ProveedoresFiles.FCP_RETENCION;
  vouchers.Append();
  vouchers.FieldByName("FCP_CODIGO")->SetAsString("PR001");
  vouchers.FieldByName("FCP_NUMERO")->SetAsString("IVA-77");
  vouchers.FieldByName("FCP_ESRETENCION")->SetAsBoolean(false);
  // Base 100 and tax 12 make a voucher rate of 12 percent, set apart from the company's 16. None
  // of the amounts contains 16, so a "16,00" on the page could come only from the company's rate.
  vouchers.FieldByName("FCP_BASERETENCION")->SetAsCurrency(Curr("100"));
  vouchers.FieldByName("FCP_MONTODOCUMENTO")->SetAsCurrency(Curr("105"));
  vouchers.FieldByName("FCP_IMPUESTO1")->SetAsCurrency(Curr("12"));
  vouchers.FieldByName("FCP_MONTORETENCION")->SetAsCurrency(Curr("9"));
  vouchers.FieldByName("FCP_FECHAEMISION")->SetAsDateTime(StrToDate("10/03/2024"));
  vouchers.Post();
  // The tables are closed with the voucher posted, before the launcher opens.
  modules->ProveedoresFiles.ProveedoresCloseFiles();
  modules->SistemaFiles.SistemaCloseFiles();

  std::vector<std::string> rates_while_printing;
  // The hook runs while the report is being shown, so it catches the company's rate at that moment
  // and not just after the job. It also has to store the pages, as PreviewText reads them from
  // previews. It refers to a local vector and is good only while this test runs.
  SetPreviewSeam([&](const PreparedPages& pages, const QString&, bool, std::function<void()>) {
    rates_while_printing.push_back(Settings().MtoIva1.ToFixedString(2));
    previews.push_back(pages);
  });
  Open(6, false);
  Show();
  launcher->Edit_Tipo->setCurrentIndex(2);  // "Formato de Retención"
  ASSERT_GE(launcher->SpecialVoucherLayouts, 1);
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  // The streamed text is evaluated only if the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(messages.empty()) << messages.front();
  // A single entry also proves that the click led to exactly one preview.
  EXPECT_THAT(rates_while_printing, ElementsAre("16.00"));
  const std::string text = PreviewText("Voucher");
  EXPECT_THAT(text, HasSubstr("IVA-77"));
  EXPECT_THAT(text, HasSubstr("12,00")) << text;
  EXPECT_THAT(text, ::testing::Not(HasSubstr("16,00")));
  EXPECT_EQ(Settings().MtoIva1, Curr("16"));
}

// Two customers, two labels each, two labels to a row of the shipped format.
TEST_F(CustomerLayoutPrintTest, LabelsOfARangeInTheirQuantityTwoToARow) {
  Open(7, true);
  Show();
  ASSERT_EQ(launcher->EditFormatos->count(), 1);
  launcher->EditDesde->setText("C0002");
  launcher->EditHasta->setText("C0003");
  launcher->Edit_DiasCantidad->clear();
  // The field drops the letter and the dash, leaving 2 as the number of labels for each customer.
  QTest::keyClicks(launcher->Edit_DiasCantidad, "x2-");  // digits only
  EXPECT_EQ(launcher->Edit_DiasCantidad->value(), 2);
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  EXPECT_TRUE(messages.empty()) << messages.front();
  const std::string text = PreviewText("Etiquetas");
  // Counts the places where a name starts, searching on from one character past the last hit.
  const auto count = [&text](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Bodega El Sol"), 2u) << text;
  EXPECT_EQ(count("Distribuidora Oriente, S.R.L."), 2u) << text;
  // Each customer's two labels side by side on one line.
  std::istringstream lines(text);
  int rows_with_both = 0;
  for (std::string line; std::getline(lines, line);) {
    for (const char* name : {"Bodega El Sol", "Distribuidora Oriente, S.R.L."}) {
      const std::size_t first = line.find(name);
      // A line counts when the same name occurs in it twice. Two customers with two labels each
      // give 2 such lines; labels set one below the other would give 0.
      if (first != std::string::npos && line.find(name, first + 1) != std::string::npos) ++rows_with_both;
    }
  }
  EXPECT_EQ(rows_with_both, 2) << text;
}

}  // namespace
