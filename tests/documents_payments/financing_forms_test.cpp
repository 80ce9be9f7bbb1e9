// The two financing windows driven offscreen with a clerk's keys.
#include <filesystem>
#include <fstream>

#include <QAction>
#include <QCheckBox>
#include <QRadioButton>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>

#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/payments/config_financiamiento_form.h"
#include "documents/payments/monto_financiar_form.h"
#include "engine/storage/byte_order.h"
#include "tests/core_widgets/widget_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class FinancingFormsTest : public WidgetTest {
 protected:
  // The base SetUp runs first so that nothing it does can replace the path and system date set
  // here.
  void SetUp() override {
    WidgetTest::SetUp();
    Settings().DATABASEPATH = dir.path() + "/";
    Settings().FechaSistema = "31/01/2024";
    fs::create_directories(dir.path() + "/Empre001/Data");
  }
  std::string File() const { return dir.path() + "/Empre001/Data/SFinanciamiento.CFG"; }
  std::vector<uint8_t> Bytes() const {
    std::ifstream in(File(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Selecting everything first makes the typed text replace the old value, and Return enters it as
  // a clerk would. The cast is unchecked, so the widget passed in must be a QLineEdit.
  static void TypeText(QWidget* edit, const QString& text) {
    edit->setFocus();
    static_cast<QLineEdit*>(edit)->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }

  kelvo_test::TempDir dir;
};

TEST_F(FinancingFormsTest, PlanTypedWithEnterAndAcceptedThroughItsBills) {
  TKelvoMontoFinanciarForm form;
  form.FormCreate();
  // Balance and date are set before LoadConfig, which calculates from them.
  form.Plan.SaldoFinanciar = Currency::FromInteger(1000);
  form.Plan.FechaActual = EncodeDate(2024, 1, 31);
  form.LoadConfig();
  Activate(form);
  EXPECT_EQ(form.windowTitle(), "Financiamiento");
  TypeText(form.EditIntereses, "24");
  TypeText(form.EditManejo, "2");
  TypeText(form.EditCuotas, "12");
  // 24% a year on 1000 over 12 months is 240, and 2% handling is 20. The total of 1260 over 12
  // instalments gives 105.
  EXPECT_EQ(form.LabelInteres->text(), "240.00");
  EXPECT_EQ(form.LabelCuota->text(), "105.00");
  EXPECT_EQ(form.EditTotal->Value(), Currency::FromInteger(1260));

  QTest::mouseClick(form.ButtonMostrarGiros, Qt::LeftButton);
  EXPECT_EQ(form.Pages->currentWidget(), form.TabGiros);
  EXPECT_FALSE(form.PanelBack->isVisible());
  EXPECT_EQ(form.ListaGiros->topLevelItemCount(), 12);
  EXPECT_EQ(form.ListaGiros->topLevelItem(11)->text(1), "105.00");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_TRUE(form.isVisible()) << "Esc on the bills page does not close";
  QTest::mouseClick(form.ButtonBorrarGiro, Qt::LeftButton);  // the fixture answers OK, not Yes
  EXPECT_EQ(form.ListaGiros->topLevelItemCount(), 12);
  QTest::mouseClick(form.ButtonIncluirTodas, Qt::LeftButton);
  QTest::mouseClick(form.ButtonSalir, Qt::LeftButton);
  EXPECT_EQ(form.Pages->currentWidget(), form.TabSimple);
  // Accepting works at the first press because the bills page has already built the bills. Without
  // them the plan opens that page and refuses.
  QTest::mouseClick(form.ButtonAceptar, Qt::LeftButton);
  EXPECT_TRUE(form.OkFinanciamiento());
  EXPECT_EQ(form.result(), mrOk);
  EXPECT_EQ(form.TotalFinanciamiento(), Currency::FromInteger(260));
  // The delete question is the only message of the whole run, so including all on a full list and
  // accepting the plan both passed silently.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Eliminar emisión de Cuotas ?");
}

TEST_F(FinancingFormsTest, DefaultsDialogOpensFromTheCommandMenuOnlyForUserOne) {
  for (const char* user : {"2", "1"}) {
    // The user is set before FormCreate, and the form is built anew for each user, so each menu
    // reflects its own user.
    Settings().ActiveUser = user;
    Settings().EXECPATH = dir.path() + "/";
    fs::create_directories(dir.path() + "/Metrics");
    TKelvoMontoFinanciarForm form;
    form.FormCreate();
    bool found = false;
    for (QAction* action : form.CommandMenu()->actions()) found = found || action->text() == "Configurar Ventana";
    EXPECT_EQ(found, std::string(user) == "1") << user;
  }
  // The loop ends with user 1 active, so this form is one that offers the entry.
  TKelvoMontoFinanciarForm form;
  form.FormCreate();
  bool opened = false;
  // The timer is queued before the command because the modal dialog runs its own event loop and
  // WMSysCommand does not return until it closes. The callback fires inside that loop, checks the
  // dialog and ends it with mrCancel; otherwise the test would wait forever.
  QTimer::singleShot(0, [&] {
    auto* config = qobject_cast<TKelvoConfigFinanciamientoForm*>(QApplication::activeModalWidget());
    opened = config != nullptr && config->windowTitle() == "Configurando Financiamiento";
    if (config != nullptr) config->done(mrCancel);
  });
  form.WMSysCommand(kCmdVentanaInfo);
  EXPECT_TRUE(opened);
  EXPECT_FALSE(fs::exists(File())) << "Cancelar writes nothing";
}

TEST_F(FinancingFormsTest, DefaultsWrittenFromTheDialog) {
  {
    // Accepting an untouched dialog stores the defaults: kind 0, the four modify flags on, and
    // both strings with length 0.
    TKelvoConfigFinanciamientoForm config;
    config.FormCreate();
    Activate(config);
    QTest::mouseClick(config.ButtonAceptar, Qt::LeftButton);
  }
  std::vector<uint8_t> bytes = Bytes();
  ASSERT_EQ(bytes.size(), 1112u);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[82], 1) << "bill printing";
  for (size_t at : {24, 40, 56, 80}) EXPECT_EQ(bytes[at], 1) << at;
  EXPECT_EQ(bytes[83], 0);
  EXPECT_EQ(bytes[352], 0);
  // The stored name is empty, yet the plan shows a label, so the plan supplies its own text when
  // the record has none.
  FinancingPlan plan;
  plan.LoadConfig();
  EXPECT_EQ(plan.NameExtras, "Gastos de Cobranza :");

  // Fixed choices with none ticked: the message, the file unchanged.
  {
    TKelvoConfigFinanciamientoForm config;
    config.FormCreate();
    Activate(config);
    config.CheckGirosFijos->setChecked(true);
    QTest::mouseClick(config.ButtonAceptar, Qt::LeftButton);
    // One message in total also shows that the first dialog was accepted without any.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Debe indicar los períodos que se deben aplicar.");
    EXPECT_EQ(config.Pages->currentWidget(), config.TabCuotas);
    EXPECT_EQ(Bytes(), bytes);
    // Tick 6, 12 and 24 on the choice page.
    config.MarcarTodas(false);
    // Rows count from zero, so period 6 is row 5.
    for (int i : {6, 12, 24}) config.ListCuotas->item(i - 1)->setCheckState(Qt::Checked);
    // Two accepts are needed: the first confirms the choice page, the second stores the record.
    QTest::mouseClick(config.ButtonAceptarCuotas, Qt::LeftButton);
    QTest::mouseClick(config.ButtonAceptar, Qt::LeftButton);
  }
  bytes = Bytes();
  EXPECT_EQ(bytes[83], 240);
  // Period n is the character at 84 + n - 1, so 6, 12 and 24 land on bytes 89, 95 and 107.
  for (size_t i = 84; i < 84 + 240; ++i) EXPECT_EQ(bytes[i], (i == 89 || i == 95 || i == 107) ? '1' : '0') << i;
  // A fresh plan makes sure the periods come from the file and not from the load above.
  plan = FinancingPlan();
  plan.LoadConfig();
  EXPECT_EQ(plan.Periodos, (std::vector<int32_t>{6, 12, 24}));

  {
    TKelvoConfigFinanciamientoForm config;
    config.FormCreate();
    Activate(config);
    EXPECT_TRUE(config.ButtonConfigurar->isEnabled());
    EXPECT_EQ(config.ListCuotas->item(11)->text(), "12 Cuota(s)");
    EXPECT_EQ(config.ListCuotas->count(), 240);
    // Something is changed before cancelling; otherwise a wrong write could produce the same bytes
    // and go unnoticed.
    config.RadioFuturo->setChecked(true);
    QTest::mouseClick(config.ButtonCancelar, Qt::LeftButton);
  }
  EXPECT_EQ(Bytes(), bytes) << "Cancelar leaves the file as it was";
}

}  // namespace
