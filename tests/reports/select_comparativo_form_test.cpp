// The comparatives and summaries dialog offscreen on the demo company: each
// option's caption and page, the moves of the currency and period groups,
// the sign boxes, the detail limit, the expense group stored on closing,
// the shared information windows, and the closed-period list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/data/data_modules.h"
#include "core/shell/module_registry.h"
#include "core/shell/window_factory.h"
#include "reports/pos_cut_archive.h"
#include "core/shell/document_browser.h"
#include "reports/payment_form_list.h"
#include "core/settings.h"
#include "engine/dataset/engine_component.h"
#include "reports/select_comparativo_form.h"
#include "reports/shared_info_windows.h"
#include "tests/core/installed_company.h"
#include "tests/support/built_tool.h"
#include "tests/core/period_summary.h"
#include "tests/reports/report_fixture.h"

namespace {

using namespace reports_test;
using Form = TKelvoSelectComparativoForm;

// Fixture for the dialog on a demo company. A test prepares settings, stored fields and files
// first and then calls Open, because the dialog takes them up while it is built and initialised.
// The dialog's public widgets are then driven directly.
class SelectComparativoTest : public ReportFixture {
 protected:
  // The company must be in place before the data modules are created on it.
  SelectComparativoTest() {
    UseSharedCompany("demo-comparativo", [](const std::string& to) { InstallCompany(to, true); });
    modules = std::make_unique<TKelvoDataModules>(terminator);
  }
  // The dialog holds a reference to the modules, so it is destroyed first, and the engine's
  // default components are freed last.
  ~SelectComparativoTest() override {
    form.reset();
    modules.reset();
    nuxtor::FreeDefaultComponents();
  }
  // Builds, initialises and shows the dialog for one option. The assignment constructs the new
  // dialog before it destroys an old one, so tests reset form themselves when the first must be
  // gone, as with the shared windows and the file saved on closing. Pending events are processed
  // so that sizes and visibility are settled before they are checked.
  void Open(int option) {
    form = std::make_unique<Form>(*modules, option);
    form->InicializarForma();
    form->show();
    QApplication::processEvents();
  }
  // Changes the settings in memory, both the switch and the local currency code, so it has to come
  // before Open.
  void Currencies(bool on) {
    Settings().ManageMonedas = on;
    Settings().CodigoMonedaLocal = on ? "1" : "";
  }
  // Reads a field from the first configuration row. The tables are opened and closed around the
  // read, and the value is copied out before they close.
  std::string Sistema(const char* field) {
    modules->SistemaFiles.SistemaOpenFiles();
    modules->SistemaFiles.F_CONFIGINIT.First();
    const std::string value = modules->SistemaFiles.F_CONFIGINIT.FieldByName(field)->AsString();
    modules->SistemaFiles.SistemaCloseFiles();
    return value;
  }
  // Counterpart of Sistema: edits the first configuration row and posts it, then closes the
  // tables, so the dialog opened next finds the stored value.
  void SetSistema(const char* field, const std::string& value) {
    modules->SistemaFiles.SistemaOpenFiles();
    nuxtor::TNUXTORTable& t = modules->SistemaFiles.F_CONFIGINIT;
    t.First();
    t.Edit();
    t.FieldByName(field)->SetAsString(value);
    t.Post();
    modules->SistemaFiles.SistemaCloseFiles();
  }

  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
  std::unique_ptr<Form> form;
};

TEST_F(SelectComparativoTest, EachOptionShowsItsCaptionAndOnlyItsPage) {
  struct Case {
    int option;
    const char* caption;
    int page;
  };
  // Options 6 and 7 share one page and differ in caption. Page is the one shown on opening, before
  // any tab is touched.
  for (const Case& c : {Case{0, "Comparativo período actual", Form::kFiltros},
                        Case{1, "Comparativo períodos anteriores", Form::kPeriodos},
                        Case{2, "Resumen de Ventas (Punto de Venta)", Form::kResumenZ},
                        Case{3, "Resumen de Operaciones", Form::kResumen}, Case{4, "Ordenes de Pago", Form::kOrdenes},
                        Case{5, "Resumen de Divisas", Form::kMonedas}, Case{6, "Ventas x Divisas", Form::kDivisas},
                        Case{7, "Compras x Divisas", Form::kDivisas}}) {
    Open(c.option);
    EXPECT_EQ(form->windowTitle().toStdString(), c.caption);
    if (c.option <= 1) {
      // The second page of the two comparatives is one tab away.
      EXPECT_EQ(form->Tabs->count(), 2);
      form->Tabs->setCurrentIndex(1);
      // The two comparatives use the filters page at opposite ends: option 0 opens on it and has
      // the months behind the second tab, while option 1 opens on the periods and has the filters
      // second.
      EXPECT_EQ(form->MainPage->currentIndex(), c.option == 0 ? Form::kMesActual : Form::kFiltros);
      // Back to the first tab, since the page check below expects the opening page.
      form->Tabs->setCurrentIndex(0);
    }
    EXPECT_EQ(form->MainPage->currentIndex(), c.page) << c.caption;
    // The title starts as the caption, except for payment orders, where it stays empty.
    EXPECT_EQ(form->Edit_Titulo->text().toStdString(), c.option == 4 ? "" : c.caption);
    // isVisibleTo asks whether the button would show if its parent were shown. Plain isVisible
    // would also be false when the page around it is not the current one.
    EXPECT_EQ(form->B_Signos->isVisibleTo(form->B_Signos->parentWidget()), c.option <= 1) << c.caption;
    EXPECT_EQ(form->Tabs->isVisible(), c.option <= 1) << c.caption;
    EXPECT_EQ(form->GroupFechas->isVisible(), c.option == 3 || c.option >= 5) << c.caption;
    EXPECT_EQ(form->LabelArqueo->isVisible(), c.option == 2) << c.caption;
    form.reset();
  }
}

TEST_F(SelectComparativoTest, GroupsMoveAndTheWindowResizesByOption) {
  Currencies(false);
  Open(0);
  // The filters dialog gives the reference height. It is measured at run time, so the next check
  // tests the difference of 150 and not an absolute size.
  const int base = form->Body->height();
  form.reset();
  Open(2);
  EXPECT_EQ(form->Body->height(), base + 150) << "the point-of-sale summary is 150 pixels taller";
  EXPECT_EQ(form->LabelArqueo->text(), "Tipo de Reporte :");
  form.reset();
  // The operations summary without currencies: the period group in their
  // place, the window as designed.
  Open(3);
  EXPECT_FALSE(form->GroupMonedas->isVisible());
  EXPECT_EQ(form->GroupFechas->pos(), form->GroupMonedas->pos());
  // QRect::bottom() is top + height - 1, hence the + 1 before the gap of 5. A group at y 40 with
  // height 50 has bottom 89, and the page starts at 95.
  EXPECT_EQ(form->MainPage->y(), form->GroupFechas->geometry().bottom() + 1 + 5);
  EXPECT_EQ(form->Body->height(), Form::kDesignHeight);
  form.reset();
  // Payment orders with currencies: the group where the title was.
  Currencies(true);
  Open(4);
  ASSERT_TRUE(form->GroupMonedas->isVisible()) << "the demo has currencies";
  EXPECT_FALSE(form->Edit_Titulo->isVisible());
  // The title is hidden and the currency group moves up to its y. The page follows with a gap of
  // 10, and the window loses 35 pixels of height.
  EXPECT_EQ(form->GroupMonedas->y(), form->Edit_Titulo->y());
  EXPECT_EQ(form->MainPage->y(), form->GroupMonedas->geometry().bottom() + 1 + 10);
  EXPECT_EQ(form->Body->height(), Form::kDesignHeight - 35);
}

TEST_F(SelectComparativoTest, SignBoxesAreAlwaysOppositeAndTheLimitFollowsTheDetail) {
  Open(0);
  for (std::size_t i = 0; i < 15; ++i) {
    // Of the fifteen signs, 8 and 12 start as minus and the others as plus. The same pattern is
    // sent to the library as a string of ones and zeros in EarlierPeriodsBlock.
    const bool plus = i != 8 && i != 12;
    EXPECT_EQ(form->ON[i]->isChecked(), plus) << i;
    EXPECT_EQ(form->OFF[i]->isChecked(), !plus) << i;
    EXPECT_FALSE(form->OFF[i]->isEnabled());
  }
  form->FiltrosClick(2);
  EXPECT_EQ(form->MainPage->currentIndex(), Form::kSigNos);
  // Clicks near the left edge, on the indicator. A check box reacts only over its indicator and
  // text, so a click at the centre of a wide box could miss.
  const auto click = [](QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); };
  click(form->ON[0]);
  EXPECT_FALSE(form->ON[0]->isChecked());
  EXPECT_TRUE(form->OFF[0]->isChecked());
  // The minus box is disabled and merely mirrors its plus box, so a pair can be changed from the
  // plus side alone.
  click(form->OFF[0]);  // takes no click
  EXPECT_TRUE(form->OFF[0]->isChecked());
  click(form->ON[8]);
  EXPECT_TRUE(form->ON[8]->isChecked());
  EXPECT_FALSE(form->OFF[8]->isChecked());
  QTest::mouseClick(form->B_AceptarSignos, Qt::LeftButton);
  EXPECT_EQ(form->MainPage->currentIndex(), Form::kFiltros);

  EXPECT_FALSE(form->EditMaxItems->isEnabled()) << "\"Sin Detalle\" by default";
  // The limit needs both conditions: detail choice 0 and a grouping other than 1. The steps below
  // break one condition at a time. Going back to detail 0 while still grouped by product leaves
  // the limit disabled, and grouping 2 enables it again.
  form->Detalle[0]->setChecked(true);
  EXPECT_TRUE(form->EditMaxItems->isEnabled());
  form->Agrupar[1]->setChecked(true);
  EXPECT_FALSE(form->EditMaxItems->isEnabled()) << "grouped by product";
  form->Detalle[1]->setChecked(true);
  EXPECT_FALSE(form->EditMaxItems->isEnabled());
  form->Detalle[0]->setChecked(true);
  EXPECT_FALSE(form->EditMaxItems->isEnabled());
  form->Agrupar[2]->setChecked(true);
  EXPECT_TRUE(form->EditMaxItems->isEnabled());
  EXPECT_EQ(form->Agrupar[0]->text(), "Operación");
  EXPECT_EQ(form->Express[1]->text(), "Monto Neto");
  EXPECT_TRUE(form->Express[1]->isChecked());
}

TEST_F(SelectComparativoTest, ClearingTheExpenseGroupStoresItEmptyOnClosing) {
  const TKelvoSettings& s = Settings();
  const std::string chart = ResolvePath(s.CONTABILIDADPATH + s.CONTABILIDADEMPRESAPATH + "DATA\\");
  std::filesystem::create_directories(chart);
  // The accounting integration is recognised by the presence of this file. Its content is a single
  // letter, so the dialog cannot be reading accounts from it here.
  std::ofstream(chart + std::string(FC_CUENTASCONTABLES) + s.EXTDATOS) << "x";
  // Stored before Open, so that the dialog loads "6" into both the edit and KeyGasto.
  SetSistema("NO_GRUPOGASTO", "6");
  Open(3);
  ASSERT_TRUE(form->OkIntegracion);
  ASSERT_TRUE(form->Edit_Gastos->isVisible());
  EXPECT_EQ(form->Edit_Gastos->text(), "6");
  EXPECT_EQ(form->KeyGasto, "6");
  form->Edit_Gastos->setFocus();
  // A real key press, so the edit's own handling runs. One Backspace empties the one-character
  // text, and KeyGasto must be emptied with it, not only the visible text.
  QTest::keyClick(form->Edit_Gastos, Qt::Key_Backspace);
  EXPECT_EQ(form->Edit_Gastos->text(), "");
  EXPECT_EQ(form->KeyGasto, "");
  // Closing is what writes the group. The dialog is then destroyed before the field is read back
  // from the table.
  form->close();
  form.reset();
  EXPECT_EQ(Sistema("NO_GRUPOGASTO"), "");
  // As the engine's own tool reads the file.
  int code = -1;
  const std::string out = kelvo_test::RunNxtool(
      "sql " + kelvo_test::ShellQuote(ResolvePath(s.DATABASEPATH + s.DATAPATH)) + " \"SELECT NO_GRUPOGASTO FROM SSistema\"",
      code);
  EXPECT_EQ(code, 0) << out;
  // The tool prints the column name and then the row. An empty field may appear as an empty line
  // or as NULL, and both are accepted.
  EXPECT_TRUE(out == "NO_GRUPOGASTO\n\n" || out == "NO_GRUPOGASTO\nNULL\n") << out;
  // Without the chart the group is not offered.
  std::filesystem::remove_all(chart);
  Open(3);
  EXPECT_FALSE(form->OkIntegracion);
  EXPECT_FALSE(form->Edit_Gastos->isVisible());
}

TEST_F(SelectComparativoTest, InformationWindowsMadeBeforeTheDialogOutliveIt) {
  // The windows live in process-wide slots, so the test first makes sure that no earlier test left
  // one there.
  ASSERT_EQ(KelvoInfoInventarioHelp(), nullptr);
  Open(0);
  // The return value tells whether the window already existed. False means that this dialog
  // created it and must free it on destruction.
  EXPECT_FALSE(form->PreloadInventario());
  ASSERT_NE(KelvoInfoInventarioHelp(), nullptr);
  form.reset();
  EXPECT_EQ(KelvoInfoInventarioHelp(), nullptr) << "the dialog made it, the dialog frees it";
  EXPECT_EQ(KelvoInfoCategoriaHelp(), nullptr);

  KelvoInfoInventarioHelp() = CreateProductInfoWindow(*modules);
  // The raw pointer is kept for identity: after the dialog has gone, the slot must hold the very
  // same window, not a new one.
  IProductInfoWindow* before = KelvoInfoInventarioHelp().get();
  Open(1);
  EXPECT_TRUE(form->PreloadInventario());
  // Ownership is kept per window. This dialog finds the product window but makes the category
  // window, so only the latter goes with it.
  EXPECT_FALSE(form->PreloadCategoria());
  form.reset();
  EXPECT_EQ(KelvoInfoInventarioHelp().get(), before);
  EXPECT_EQ(KelvoInfoCategoriaHelp(), nullptr);
  // The test made this window, so the test frees it, while the modules it was created with are
  // still alive.
  KelvoInfoInventarioHelp().reset();
}

TEST_F(SelectComparativoTest, ClosedPeriodsAreListedTickedAndChecked) {
  // Built without Open, because ActivePeriodos is asked before the dialog is initialised and
  // shown. Its answer decides whether there is anything to open.
  form = std::make_unique<Form>(*modules, 1);
  EXPECT_FALSE(form->ActivePeriodos()) << "no closed period: the menu says 9";
  form.reset();
  const TKelvoSettings& s = Settings();
  // Period 1 is the year 2020 and period 7 is 2026, so the row at index 6 in the list is the
  // latest.
  for (int i = 1; i <= 7; ++i)
    WritePeriodSummary(ResolvePath(s.DATABASEPATH + s.HISTORICOPATH) + "PERIODO_" + std::to_string(i),
                       EncodeDate(2019 + i, 1, 1), EncodeDate(2019 + i, 12, 31), "Año " + std::to_string(2019 + i));
  // A summary with zero dates. It is reported by name in a message and left out, so the list has
  // seven rows and the other periods remain usable.
  WritePeriodSummary(ResolvePath(s.DATABASEPATH + s.HISTORICOPATH) + "PERIODO_8", 0, 0, "roto", 10);
  form = std::make_unique<Form>(*modules, 1);
  ASSERT_TRUE(form->ActivePeriodos());
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.back().find("PERIODO_8"), std::string::npos) << messages.back();
  form->InicializarForma();
  form->show();
  ASSERT_EQ(form->FileList->topLevelItemCount(), 7);
  EXPECT_EQ(form->FileList->topLevelItem(6)->text(0), "Año 2026");
  EXPECT_EQ(form->FileList->topLevelItem(6)->text(1), "Del : 01/01/2026 Al 31/12/2026");
  EXPECT_EQ(form->FileList->currentItem(), form->FileList->topLevelItem(6));
  // The last five of the seven rows start ticked, indexes 2 to 6. With the current period that
  // makes six columns, the most a run accepts, and row 1 is the first one outside.
  EXPECT_EQ(form->FileList->topLevelItem(1)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(form->FileList->topLevelItem(2)->checkState(0), Qt::Checked);
  // Ticking a sixth period with the current one makes seven columns.
  form->FileList->topLevelItem(1)->setCheckState(0, Qt::Checked);
  messages.clear();
  QTest::mouseClick(form->B_Pantalla003, Qt::LeftButton);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(), "Solo pueden incluirse un máximo de 6 períodos.");
  // Takes the ticks off the list. The current period has a box of its own, which must be cleared
  // too before nothing is selected.
  form->MarcarPeriodos(0);
  EXPECT_EQ(form->EditGrupos->text(), "1");
  form->CheckActual->setChecked(false);
  messages.clear();
  QTest::mouseClick(form->B_Pantalla003, Qt::LeftButton);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(), "No existen períodos seleccionados.");
}

}  // namespace

namespace {

using namespace dll_block;

// The runs, with the recording library in place of "QZDLL25.DLL".
class ComparativoRunTest : public SelectComparativoTest {
 protected:
  // Runs before the base destructor, while the dialog may still exist. The spy may refer to a
  // local variable of a test body that has already ended, so it is removed here, and the variable
  // is unset so that later tests do not write to this log.
  ~ComparativoRunTest() override {
    unsetenv("KELVO_TEST_REPORT_LOG");
    SetWindowFactorySpy(nullptr);
  }
  // Puts the recording library under the name the dialog loads, in a folder that becomes the sole
  // search folder, and tells it through the environment where to write. QFile::copy does not
  // overwrite, so a test calls this once.
  void RecordRuns() {
    QDir().mkpath(QString::fromStdString(dir_.File("lib")));
    SetModuleSearchFolders({QString::fromStdString(dir_.File("lib"))});
    ASSERT_TRUE(QFile::copy(KELVO_TEST_REPORT_LIBRARY, QString::fromStdString(dir_.File("lib/qzdll25.so"))));
    log_ = dir_.File("report.log");
    setenv("KELVO_TEST_REPORT_LOG", log_.c_str(), 1);
  }
  // One entry per line of the log. A log that does not exist gives an empty list, which is how
  // tests show that the library was not used.
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The raw block that the library received, read in binary mode. After a second run it holds that
  // run's values, so tests read it right after the click they check.
  std::vector<uint8_t> Received() const {
    std::ifstream in(log_ + ".block", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // Writes consecutive closed years from 2019 on: P1 is 2019 and P7 is 2025.
  void WritePeriods(int count) {
    const TKelvoSettings& s = Settings();
    for (int i = 1; i <= count; ++i)
      WritePeriodSummary(ResolvePath(s.DATABASEPATH + s.HISTORICOPATH) + "PERIODO_" + std::to_string(i),
                         EncodeDate(2018 + i, 1, 1), EncodeDate(2018 + i, 12, 31), "P" + std::to_string(i));
  }
  std::string log_;
};

TEST_F(ComparativoRunTest, EarlierPeriodsBlock) {
  RecordRuns();
  WritePeriods(7);
  form = std::make_unique<Form>(*modules, 1);
  ASSERT_TRUE(form->ActivePeriodos());
  form->InicializarForma();
  form->show();
  // Groups of two periods, which decides how the ticked ones are split over the three lists
  // checked below.
  form->EditGrupos->setText(QStringLiteral("2"));
  QTest::mouseClick(form->B_Pantalla003, Qt::LeftButton);
  ASSERT_EQ(Log(), (std::vector<std::string>{"run 8 0 1"}));
  std::vector<uint8_t> bytes = Received();
  ASSERT_EQ(bytes.size(), kSize);
  TReportBlock block(bytes);
  const std::string status = block.Text(Dll_StatusOperaciones);
  // Stops the test on a wrong length, since single positions are indexed below.
  ASSERT_EQ(status.size(), 12u) << status;
  // One character per choice. Read from the left: 001 for the states, 0 for grouping by operation,
  // 1 for net amount, 2 for no detail, 1 for the current period included, 00 for style and
  // orientation, 1 for this option, 1 and 0 for the last two.
  EXPECT_EQ(status, "001012100110") << "pending, transit, processed; grouping, value, detail; current; style, "
                                       "orientation; option; costs tool; annulled";
  EXPECT_EQ(status[6], '1');
  EXPECT_EQ(status[9], '1');
  // Periods 3 to 7 are the ones ticked by default. In groups of two they become 3,4 then 5,6 and a
  // last group with 7 alone. Each number is followed by a comma, the last one too.
  EXPECT_EQ(block.Text(Dll_Precios1), "3,4,");
  EXPECT_EQ(block.Text(Dll_Precios2), "5,6,");
  EXPECT_EQ(block.Text(Dll_Precios3), "7,");
  // The default signs, with zeros at indexes 8 and 12.
  EXPECT_EQ(block.Text(Dll_FiltroClasifica), "111111110111011");
  EXPECT_EQ(block.Text(Dll_NameCriterio), "2");
  EXPECT_EQ(block.Text(Dll_NameOferta), "Operación");
  EXPECT_EQ(block.Text(Dll_FiltroActivo), "20");
  EXPECT_EQ(block.Text(Dll_TitleReport), "Comparativo períodos anteriores");
  EXPECT_EQ(block.Text(Dll_CONTABILIDADPATH), Settings().CONTABILIDADPATH);
}

TEST_F(ComparativoRunTest, CurrentPeriodSendsItsSevenDates) {
  RecordRuns();
  Open(0);
  // Only the third date is changed. The other six must keep their defaults, and a tab follows each
  // date, including the last.
  form->EditFecha[2]->setText(QStringLiteral("10/03/2026"));
  QTest::mouseClick(form->B_Pantalla003, Qt::LeftButton);
  ASSERT_EQ(Log(), (std::vector<std::string>{"run 8 0 1"}));
  std::vector<uint8_t> bytes = Received();
  TReportBlock block(bytes);
  EXPECT_EQ(block.Text(Dll_TitleDescripcion),
            "01/01/2026\t01/02/2026\t10/03/2026\t01/04/2026\t01/05/2026\t01/06/2026\t30/06/2026\t");
  // Both comparatives run report 8. Position 9 tells them apart: 0 for the current period, 1 for
  // the earlier ones.
  EXPECT_EQ(block.Text(Dll_StatusOperaciones).substr(9, 1), "0");
}

TEST_F(ComparativoRunTest, PaymentOrdersAndOperationsSummaryRows) {
  RecordRuns();
  Open(4);
  // The title typed here must not reach the report, which keeps its fixed title for payment
  // orders.
  form->Edit_Titulo->setText(QStringLiteral("Otro título"));
  form->EditOrden->setText(QStringLiteral("00000012"));
  QTest::mouseClick(form->B_Pantalla003, Qt::LeftButton);
  ASSERT_EQ(Log(), (std::vector<std::string>{"run 11 0 1"}));
  {
    std::vector<uint8_t> bytes = Received();
    TReportBlock block(bytes);
    EXPECT_EQ(block.Text(Dll_TitleReport), "Ordenes de Pago");
    EXPECT_EQ(block.Text(Dll_StatusOperaciones), "10000");
    EXPECT_EQ(block.Text(Dll_TitleField4), "00000012");
    EXPECT_EQ(block.Text(Dll_FiltroDesde), Settings().FechaInitPeriodo);
  }
  form.reset();
  const TKelvoSettings& s = Settings();
  const std::string chart = ResolvePath(s.CONTABILIDADPATH + s.CONTABILIDADEMPRESAPATH + "DATA\\");
  std::filesystem::create_directories(chart);
  std::ofstream(chart + std::string(FC_CUENTASCONTABLES) + s.EXTDATOS) << "x";
  // With the chart present but no group stored, the block carries "@" in place of a group.
  SetSistema("NO_GRUPOGASTO", "");
  Open(3);
  ASSERT_TRUE(form->Edit_Gastos->isVisible());
  form->EditDesde->setText(QStringLiteral("01/02/2026"));
  QTest::mouseClick(form->B_Pantalla003, Qt::LeftButton);
  // The log already has the line of the payment orders run, so the last line is the one to
  // compare.
  ASSERT_EQ(Log().back(), "run 10 0 1");
  std::vector<uint8_t> bytes = Received();
  TReportBlock block(bytes);
  EXPECT_EQ(block.Text(Dll_FiltroOrden), "@");
  EXPECT_EQ(block.Text(Dll_FiltroDesde), "01/02/2026");
  EXPECT_EQ(block.Text(Dll_FiltroHasta), Settings().FechaFinPeriodo);
  EXPECT_EQ(block.Text(Dll_StatusOperaciones), "0001011000");
}

TEST_F(ComparativoRunTest, RefusalsAndTheMissingLibrary) {
  // A catalogue without printers refuses the run, even though the preview button is the one
  // pressed.
  TPrinterCatalogue::SetShared(std::make_unique<TPrinterCatalogue>(std::make_unique<TFakePrinters>(QStringList{})));
  Open(0);
  QTest::mouseClick(form->B_Pantalla003, Qt::LeftButton);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "No existe impresora instalada para elaborar la tarea");
  form.reset();
  // One printer is enough to get past that refusal, so the next attempt gets as far as loading the
  // library.
  TPrinterCatalogue::SetShared(
      std::make_unique<TPrinterCatalogue>(std::make_unique<TFakePrinters>(QStringList{"HP LaserJet"})));
  // No library at all.
  SetModuleSearchFolders({QString::fromStdString(dir_.File("nada"))});
  Open(0);
  messages.clear();
  QTest::mouseClick(form->B_Pantalla003, Qt::LeftButton);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "QZDLL25.DLL No puede ser Cargado");
  // A failed load must leave the dialog usable, with its panel enabled again.
  EXPECT_TRUE(form->PanelBack->isEnabled());
  form.reset();
  // The point-of-sale summary is only previewed; the cash count only from
  // the preview.
  RecordRuns();
  Open(2);
  messages.clear();
  QTest::mouseClick(form->B_Impresora004, Qt::LeftButton);
  QTest::mouseClick(form->B_Exportar019, Qt::LeftButton);
  EXPECT_EQ(messages, (std::vector<std::string>{"Operación no disponible.", "Operación no disponible."}));
  EXPECT_FALSE(form->Panelmportacion->isVisible());
  // Choosing the cash count switches the inner page and changes the refusal: the printer button
  // now gives a message of its own, and the preview asks for a cut.
  form->DbComboArqueo->setCurrentIndex(1);
  EXPECT_EQ(form->PageTipoCorte->currentIndex(), 1);
  messages.clear();
  QTest::mouseClick(form->B_Impresora004, Qt::LeftButton);
  EXPECT_EQ(messages, (std::vector<std::string>{"Opción no disponible para <Arqueo de Caja>"}));
  messages.clear();
  QTest::mouseClick(form->B_Pantalla003, Qt::LeftButton);
  EXPECT_EQ(messages, (std::vector<std::string>{"Seleccione un corte disponible."}));
  EXPECT_TRUE(Log().empty()) << "the library is not used";
  EXPECT_TRUE(form->PanelBack->isEnabled());
  // Back on the summary, the same preview button runs report 9, the first line in the log.
  form->DbComboArqueo->setCurrentIndex(0);
  QTest::mouseClick(form->B_Pantalla003, Qt::LeftButton);
  EXPECT_EQ(Log(), (std::vector<std::string>{"run 9 0 1"}));
}

TEST_F(ComparativoRunTest, TheCutBrowserOpensTheCashCountOfTheChosenCut) {
  const TKelvoSettings& s = Settings();
  const std::string root = ResolvePath(s.DATABASEPATH + s.DATAPATH) + "CORTEZ/";
  // Five months, of which the dates below let through March to May. April and May stay without
  // cuts and are listed all the same.
  for (const char* month : {"202102", "202103", "202104", "202105", "202106"})
    std::filesystem::create_directories(root + "CORTECAJA00000003/" + month);
  // The later cut is written first, so the order found in the list does not come from the order of
  // creation.
  std::ofstream(root + "CORTECAJA00000003/202103/CORTE20210315") << "x";
  std::ofstream(root + "CORTECAJA00000003/202103/CORTE20210301") << "x";
  // Lower case and without a number, yet it counts as a station in the list. It is refused later,
  // when a cut of it is opened.
  std::filesystem::create_directories(root + "cortecajaXY");
  std::vector<TWindowRequest> opened;
  SetWindowFactorySpy([&opened](const TWindowRequest& r) { opened.push_back(r); });
  Open(2);
  form->DbComboArqueo->setCurrentIndex(1);
  ASSERT_EQ(form->ListaCajas->count(), 2);
  EXPECT_EQ(form->ListaCajas->item(0)->text(), "CAJA - 00000003");
  form->FechaDesde->setText(QStringLiteral("15/03/2021"));
  form->FechaHasta->setText(QStringLiteral("10/05/2021"));
  form->ListaCajas->setCurrentRow(0);
  // The first argument is the level clicked, and true opens it, which fills the list below. The
  // row must be selected beforehand.
  form->CutListClick(0, true);
  ASSERT_EQ(form->ListaCortes->count(), 3);
  EXPECT_EQ(form->ListaCortes->item(0)->text(), "2021-Marzo");
  EXPECT_EQ(form->ListaCortes->item(2)->text(), "2021-Mayo");
  form->ListaCortes->setCurrentRow(0);
  form->CutListClick(1, true);
  // The dates filter whole months: the cut of 01/03/2021 is listed although the range starts on
  // the 15th.
  ASSERT_EQ(form->ListaDetalle->count(), 2);
  EXPECT_EQ(form->ListaDetalle->item(1)->text(), "Cierre Al 15/03/2021");
  form->ListaDetalle->setCurrentRow(1);
  // The path comes back as the settings write it, with backslashes and unresolved, unlike the root
  // used above to create the files.
  EXPECT_EQ(form->GetFileArqueo(), s.DATABASEPATH + s.DATAPATH + "CORTEZ\\CORTECAJA00000003\\202103\\CORTE20210315");
  QTest::mouseClick(form->B_Pantalla003, Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].ClassName, "TqzNewArqueoDeCajaForm");
  // The station number comes from the digits of the folder name: 00000003 becomes 3.
  EXPECT_EQ(opened[0].Properties.value(QStringLiteral("NoEstacion")).toInt(), 3);
  EXPECT_TRUE(opened[0].Properties.value(QStringLiteral("HideHistorico")).toBool());
  // A click on a station empties the lists below; an empty "Fecha Desde :"
  // lists no month.
  form->CutListClick(0, false);
  EXPECT_FALSE(form->ListaCortes->isEnabled());
  EXPECT_FALSE(form->ListaDetalle->isEnabled());
  EXPECT_EQ(form->GetFileArqueo(), "");
  form->FechaDesde->clear();
  form->CutListClick(0, true);
  EXPECT_FALSE(form->ListaCortes->isEnabled());
  // A station folder not ending in eight digits.
  form->FechaDesde->setText(QStringLiteral("01/01/2021"));
  form->ListaCajas->setCurrentRow(1);
  std::filesystem::create_directories(root + "cortecajaXY/202101");
  std::ofstream(root + "cortecajaXY/202101/C20210101") << "x";
  form->CutListClick(0, true);
  form->ListaCortes->setCurrentRow(0);
  form->CutListClick(1, true);
  messages.clear();
  QTest::mouseClick(form->B_Pantalla003, Qt::LeftButton);
  // XY cannot be turned into a station number, so the run stops with a message and no second
  // window is requested.
  EXPECT_EQ(messages, (std::vector<std::string>{"Estación no válida: CAJA - XY"}));
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ComparativoRunTest, SalesByCurrencyNeedsAFormAndSendsItsChoices) {
  RecordRuns();
  Open(6);
  ASSERT_GT(form->ChekListaPagos->count(), 9);
  QTest::mouseClick(form->B_Pantalla003, Qt::LeftButton);
  EXPECT_TRUE(Log().empty()) << "no form ticked: nothing, without a message";
  EXPECT_TRUE(messages.empty());
  form->ChekListaPagos->item(0)->setCheckState(Qt::Checked);  // Efectivo
  form->EditTercero->setText(QStringLiteral("C0001"));
  // Called directly in place of leaving the field. It looks up the code and fills the label.
  form->TerceroExit();
  EXPECT_FALSE(form->LabelTercero->text().isEmpty());
  // Stands in for the document browser: it checks the request and returns a chosen row at once. It
  // is removed right after its use.
  SetSalesDocumentBrowser([](QWidget*, const TDocumentBrowserRequest& request) {
    EXPECT_EQ(request.SourceName, "Información de Ventas");
    EXPECT_TRUE(request.GotoEnd);
    TDocumentBrowserResult result;
    RegUnicoOperacion row;
    row.NAutoInc = 77;
    row.U_Code = "00000012";
    result.Chosen = row;
    return result;
  });
  form->DocumentoClick();
  SetSalesDocumentBrowser(nullptr);
  // The edit shows the document number, but the block carries the row's internal number, 77, in
  // the third field.
  EXPECT_EQ(form->EditDocumento->text(), "00000012");
  QTest::mouseClick(form->B_Pantalla003, Qt::LeftButton);
  ASSERT_EQ(Log(), (std::vector<std::string>{"run 17 0 1"}));
  std::vector<uint8_t> bytes = Received();
  TReportBlock block(bytes);
  EXPECT_EQ(block.Text(Dll_TitleField1), "6101");
  EXPECT_EQ(block.Text(Dll_TitleField2), "C0001");
  EXPECT_EQ(block.Text(Dll_TitleField3), "77");
  EXPECT_EQ(block.Text(Dll_TitleField4), "");
  // The run saved the form ticked.
  const auto saved = [] {
    // The file name depends on the option and the active user. Binary mode keeps the line ends, so
    // the CR LF pairs are compared as well.
    std::ifstream in(ResolvePath(TPaymentFormList::FileName(6, Settings().ActiveUser)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(saved(), "0,0,Efectivo\r\n");
  // Two more ticked and the third dragged to the top (the list's move),
  // then closed: they come back first, in that order.
  form->ChekListaPagos->item(1)->setCheckState(Qt::Checked);  // Cheque
  form->ChekListaPagos->item(3)->setCheckState(Qt::Checked);  // Transferencias
  // takeItem hands the row over to the caller, and insertItem gives it back to the list, so the
  // row is neither leaked nor freed twice.
  QListWidgetItem* third = form->ChekListaPagos->takeItem(3);
  form->ChekListaPagos->insertItem(0, third);
  form->close();
  form.reset();
  // Ticked rows alone are saved, in their order on screen. The middle number stays with its form
  // when the row is moved.
  EXPECT_EQ(saved(), "0,8,Transferencias\r\n0,0,Efectivo\r\n0,1,Cheque\r\n");
  Open(6);
  EXPECT_EQ(form->ChekListaPagos->item(0)->text(), "Transferencias");
  EXPECT_EQ(form->ChekListaPagos->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(form->ChekListaPagos->item(2)->text(), "Cheque");
  EXPECT_EQ(form->ChekListaPagos->item(3)->checkState(), Qt::Unchecked);
  // The unticked forms follow the saved ones. Débito stood at index 2, and with three ticked rows
  // ahead of it now stands at 3.
  EXPECT_EQ(form->ChekListaPagos->item(3)->text(), "Débito");
}

TEST_F(ComparativoRunTest, CurrencySummaryDefaultsAndSeries) {
  modules->SistemaFiles.SistemaOpenFiles();
  // Each added configuration row is a series named by its key. With the entry for all series, the
  // list has three items.
  for (const char* serie : {"A", "B"}) {
    nuxtor::TNUXTORTable& t = modules->SistemaFiles.F_CONFIGINIT;
    t.Append();
    t.FieldByName("DUMMYKEY")->SetAsString(serie);
    t.Post();
  }
  modules->SistemaFiles.SistemaCloseFiles();
  RecordRuns();
  Open(5);
  ASSERT_GE(form->ListaMonedas->count(), 2) << "the demo's currencies";
  EXPECT_EQ(form->ListaMonedas->item(0)->checkState(), Qt::Checked);
  ASSERT_EQ(form->ComboSeriesMoneda->count(), 3);
  EXPECT_EQ(form->ComboSeriesMoneda->itemText(0), "<Todas Las Series>");
  EXPECT_TRUE(form->ComboSeriesMoneda->isEnabled());
  QTest::mouseClick(form->B_Pantalla003, Qt::LeftButton);
  ASSERT_EQ(Log(), (std::vector<std::string>{"run 16 0 1"}));
  {
    std::vector<uint8_t> bytes = Received();
    TReportBlock block(bytes);
    EXPECT_EQ(block.Text(Dll_TitleField1), "10001");
    std::string codes;
    // Each code takes five characters and they are joined without a separator, so the test cuts
    // the first five from each row. The full list is expected because all currencies start ticked.
    for (int i = 0; i < form->ListaMonedas->count(); ++i) codes += form->ListaMonedas->item(i)->text().left(5).toStdString();
    EXPECT_EQ(block.Text(Dll_TitleField2), codes);
    EXPECT_EQ(block.Text(Dll_TitleField2).substr(0, 5), form->ListaMonedas->item(0)->text().left(5).toStdString());
    EXPECT_EQ(block.Text(Dll_FiltroDesde), Settings().FechaInitPeriodo);
    EXPECT_EQ(block.Text(Dll_TitleField4), "");
  }
  form->ComboSeriesMoneda->setCurrentIndex(form->ComboSeriesMoneda->findText(QStringLiteral("B")));
  QTest::mouseClick(form->B_Pantalla003, Qt::LeftButton);
  std::vector<uint8_t> bytes = Received();
  TReportBlock block(bytes);
  // A chosen series is sent by name, while the entry for all of them is sent as an empty text.
  EXPECT_EQ(block.Text(Dll_TitleField4), "B");
}

TEST(PosCutArchive, MonthFilter) {
  struct Case {
    const char *folder, *desde, *hasta;
    bool passes;
  };
  // Months are compared whole: March passes from the 15th and May passes up to the 10th. An empty
  // start rejects the month, whereas an empty end leaves the range open. February is tried in
  // 2024, a leap year, and in 2100, which is not one. Folders that are not six digits or have
  // month 13 are rejected.
  for (const Case& c : {Case{"202103", "15/03/2021", "10/05/2021", true}, Case{"202105", "15/03/2021", "10/05/2021", true},
                        Case{"202102", "15/03/2021", "10/05/2021", false}, Case{"202106", "15/03/2021", "10/05/2021", false},
                        Case{"202103", "", "10/05/2021", false}, Case{"209912", "01/01/2021", "", true},
                        Case{"202402", "01/01/2024", "10/02/2024", true}, Case{"210002", "01/01/2100", "01/02/2100", true},
                        Case{"2021AB", "01/01/2021", "", false}, Case{"202113", "01/01/2021", "", false}}) {
    EXPECT_EQ(TPosCutArchive::MonthPasses(c.folder, c.desde, c.hasta), c.passes) << c.folder << " " << c.desde;
  }
}

}  // namespace
