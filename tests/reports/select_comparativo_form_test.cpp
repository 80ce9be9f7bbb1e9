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
#include <filesystem>
#include <fstream>

#include "core/data/data_modules.h"
#include "core/settings.h"
#include "engine/dataset/engine_component.h"
#include "reports/select_comparativo_form.h"
#include "reports/shared_info_windows.h"
#include "tests/core/installed_company.h"
#include "tests/core/period_summary.h"
#include "tests/reports/report_fixture.h"

namespace {

using namespace reports_test;
using Form = TKelvoSelectComparativoForm;

class SelectComparativoTest : public ReportFixture {
 protected:
  SelectComparativoTest() {
    UseSharedCompany("demo-comparativo", [](const std::string& to) { InstallCompany(to, true); });
    modules = std::make_unique<TKelvoDataModules>(terminator);
  }
  ~SelectComparativoTest() override {
    form.reset();
    modules.reset();
    nuxtor::FreeDefaultComponents();
  }
  void Open(int option) {
    form = std::make_unique<Form>(*modules, option);
    form->InicializarForma();
    form->show();
    QApplication::processEvents();
  }
  void Currencies(bool on) {
    Settings().ManageMonedas = on;
    Settings().CodigoMonedaLocal = on ? "1" : "";
  }
  std::string Sistema(const char* field) {
    modules->SistemaFiles.SistemaOpenFiles();
    modules->SistemaFiles.F_CONFIGINIT.First();
    const std::string value = modules->SistemaFiles.F_CONFIGINIT.FieldByName(field)->AsString();
    modules->SistemaFiles.SistemaCloseFiles();
    return value;
  }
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
      EXPECT_EQ(form->MainPage->currentIndex(), c.option == 0 ? Form::kMesActual : Form::kFiltros);
      form->Tabs->setCurrentIndex(0);
    }
    EXPECT_EQ(form->MainPage->currentIndex(), c.page) << c.caption;
    EXPECT_EQ(form->Edit_Titulo->text().toStdString(), c.option == 4 ? "" : c.caption);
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
  EXPECT_EQ(form->MainPage->y(), form->GroupFechas->geometry().bottom() + 1 + 5);
  EXPECT_EQ(form->Body->height(), Form::kDesignHeight);
  form.reset();
  // Payment orders with currencies: the group where the title was.
  Currencies(true);
  Open(4);
  ASSERT_TRUE(form->GroupMonedas->isVisible()) << "the demo has currencies";
  EXPECT_FALSE(form->Edit_Titulo->isVisible());
  EXPECT_EQ(form->GroupMonedas->y(), form->Edit_Titulo->y());
  EXPECT_EQ(form->MainPage->y(), form->GroupMonedas->geometry().bottom() + 1 + 10);
  EXPECT_EQ(form->Body->height(), Form::kDesignHeight - 35);
}

TEST_F(SelectComparativoTest, SignBoxesAreAlwaysOppositeAndTheLimitFollowsTheDetail) {
  Open(0);
  for (std::size_t i = 0; i < 15; ++i) {
    const bool plus = i != 8 && i != 12;
    EXPECT_EQ(form->ON[i]->isChecked(), plus) << i;
    EXPECT_EQ(form->OFF[i]->isChecked(), !plus) << i;
    EXPECT_FALSE(form->OFF[i]->isEnabled());
  }
  form->FiltrosClick(2);
  EXPECT_EQ(form->MainPage->currentIndex(), Form::kSigNos);
  const auto click = [](QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); };
  click(form->ON[0]);
  EXPECT_FALSE(form->ON[0]->isChecked());
  EXPECT_TRUE(form->OFF[0]->isChecked());
  click(form->OFF[0]);  // takes no click
  EXPECT_TRUE(form->OFF[0]->isChecked());
  click(form->ON[8]);
  EXPECT_TRUE(form->ON[8]->isChecked());
  EXPECT_FALSE(form->OFF[8]->isChecked());
  QTest::mouseClick(form->B_AceptarSignos, Qt::LeftButton);
  EXPECT_EQ(form->MainPage->currentIndex(), Form::kFiltros);

  EXPECT_FALSE(form->EditMaxItems->isEnabled()) << "\"Sin Detalle\" by default";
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
  std::ofstream(chart + std::string(FC_CUENTASCONTABLES) + s.EXTDATOS) << "x";
  SetSistema("NO_GRUPOGASTO", "6");
  Open(3);
  ASSERT_TRUE(form->OkIntegracion);
  ASSERT_TRUE(form->Edit_Gastos->isVisible());
  EXPECT_EQ(form->Edit_Gastos->text(), "6");
  EXPECT_EQ(form->KeyGasto, "6");
  form->Edit_Gastos->setFocus();
  QTest::keyClick(form->Edit_Gastos, Qt::Key_Backspace);
  EXPECT_EQ(form->Edit_Gastos->text(), "");
  EXPECT_EQ(form->KeyGasto, "");
  form->close();
  form.reset();
  EXPECT_EQ(Sistema("NO_GRUPOGASTO"), "");
  // Without the chart the group is not offered.
  std::filesystem::remove_all(chart);
  Open(3);
  EXPECT_FALSE(form->OkIntegracion);
  EXPECT_FALSE(form->Edit_Gastos->isVisible());
}

TEST_F(SelectComparativoTest, InformationWindowsMadeBeforeTheDialogOutliveIt) {
  ASSERT_EQ(KelvoInfoInventarioHelp(), nullptr);
  Open(0);
  EXPECT_FALSE(form->PreloadInventario());
  ASSERT_NE(KelvoInfoInventarioHelp(), nullptr);
  form.reset();
  EXPECT_EQ(KelvoInfoInventarioHelp(), nullptr) << "the dialog made it, the dialog frees it";
  EXPECT_EQ(KelvoInfoCategoriaHelp(), nullptr);

  KelvoInfoInventarioHelp() = CreateProductInfoWindow(*modules);
  IProductInfoWindow* before = KelvoInfoInventarioHelp().get();
  Open(1);
  EXPECT_TRUE(form->PreloadInventario());
  EXPECT_FALSE(form->PreloadCategoria());
  form.reset();
  EXPECT_EQ(KelvoInfoInventarioHelp().get(), before);
  EXPECT_EQ(KelvoInfoCategoriaHelp(), nullptr);
  KelvoInfoInventarioHelp().reset();
}

TEST_F(SelectComparativoTest, ClosedPeriodsAreListedTickedAndChecked) {
  form = std::make_unique<Form>(*modules, 1);
  EXPECT_FALSE(form->ActivePeriodos()) << "no closed period: the menu says 9";
  form.reset();
  const TKelvoSettings& s = Settings();
  for (int i = 1; i <= 7; ++i)
    WritePeriodSummary(ResolvePath(s.DATABASEPATH + s.HISTORICOPATH) + "PERIODO_" + std::to_string(i),
                       EncodeDate(2019 + i, 1, 1), EncodeDate(2019 + i, 12, 31), "Año " + std::to_string(2019 + i));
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
  EXPECT_EQ(form->FileList->topLevelItem(1)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(form->FileList->topLevelItem(2)->checkState(0), Qt::Checked);
  // Ticking a sixth period with the current one makes seven columns.
  form->FileList->topLevelItem(1)->setCheckState(0, Qt::Checked);
  messages.clear();
  QTest::mouseClick(form->B_Pantalla003, Qt::LeftButton);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(), "Solo pueden incluirse un máximo de 6 períodos.");
  form->MarcarPeriodos(0);
  EXPECT_EQ(form->EditGrupos->text(), "1");
  form->CheckActual->setChecked(false);
  messages.clear();
  QTest::mouseClick(form->B_Pantalla003, Qt::LeftButton);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(), "No existen períodos seleccionados.");
}

}  // namespace
