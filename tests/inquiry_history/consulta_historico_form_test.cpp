// The history query dialog on an installed company, opened through the
// window factory as the master screens ask for it: the origin's boxes and
// rows, the user's menu, the saved choices, the keys that close it, and
// "&Iniciar" opening the view over what it chose.
#include "inquiry/history/consulta_historico_form.h"

#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/shell/window_factory.h"
#include "core/widgets/kelvo_date_edit.h"
#include "engine/dataset/nuxtor_table.h"
#include "inquiry/history/display_historico_form.h"
#include "tests/core/installed_company.h"

namespace {

class ConsultaHistoricoTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    TKelvoSettings& s = Settings();
    s.EXECPATH = folder + "/";
    s.FechaInitPeriodo = "01/01/2026";
    s.FechaFinPeriodo = "31/12/2026";
    s.CONTABILIDADPATH = folder + "/Contab/";
    std::filesystem::create_directories(folder + "/Metrics");
    ResetWindowFactory();
    RegisterHistoryWindows(*modules);
  }
  void TearDown() override {
    dialog.reset();
    SetMenuOptionQuery(nullptr);
    SetHistoryPrintHandler(nullptr);
    ResetWindowFactory();
    InstalledCompanyTest::TearDown();
  }
  // The dialog as the master screens request it, shown and active.
  TKelvoConsultaHistoricoForm& Open(int origin, const QString& code, const QString& caption) {
    TWindowRequest request;
    request.ClassName = "TKelvoConsultaHistoricoForm";
    request.Caption = caption;
    const TWindowClass* window_class = FindWindowClass(request.ClassName);
    EXPECT_NE(window_class, nullptr);
    dialog.reset(qobject_cast<TKelvoConsultaHistoricoForm*>(window_class->Create(request)));
    dialog->setProperty("OrigenModulo", origin);
    dialog->setProperty("SourceCode", code);
    dialog->show();
    dialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    return *dialog;
  }
  static std::vector<bool> Checks(const TKelvoConsultaHistoricoForm& d, int group) {
    std::vector<bool> checks;
    for (QCheckBox* box : d.Casillas[group]) checks.push_back(box->isChecked());
    return checks;
  }
  // Sale lines of P0001 for customer C0001, one a day from 02/03/2026.
  void AddSales(int count) {
    nuxtor::TNUXTORTable t;
    sistema().Openfiles(t, "SDetalleVenta" + Settings().EXTDATOS, Settings().DATABASEPATH + Settings().DATAPATH,
                        &sistema().qzDataBaseI, true);
    for (int i = 0; i < count; ++i) {
      t.Append();
      t.FieldByName("FDI_CODIGO")->SetAsString("P0001");
      t.FieldByName("FDI_CLIENTEPROVEEDOR")->SetAsString("C0001");
      t.FieldByName("FDI_DOCUMENTO")->SetAsString(Format("%8.8d", {i + 1}));
      t.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(11);
      t.FieldByName("FDI_STATUS")->SetAsInteger(1);
      t.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
      t.FieldByName("FDI_CANTIDAD")->SetAsFloat(1);
      t.FieldByName("FDI_FECHAOPERACION")->SetAsDateTime(EncodeDate(2026, 3, 2) + i);
      t.FieldByName("FDI_FECHALIBRO")->SetAsDateTime(EncodeDate(2026, 3, 2) + i);
      t.FieldByName("FDI_LINEA")->SetAsInteger(0);
      t.Post();
    }
  }
  // Alt + a button's letter: the button clicks once its press is shown
  // (animateClick), so this waits for that click.
  static void Alt(QPushButton* button, Qt::Key key) {
    bool clicked = false;
    const QMetaObject::Connection c = QObject::connect(button, &QPushButton::clicked, [&] { clicked = true; });
    QWidget* window = button->window();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr ? focus : window, key, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked; }, 2000)) << button->text().toStdString();
    QObject::disconnect(c);
  }
  // "&Iniciar" by its key; `look` sees the view once it filled, then it closes.
  void Iniciar(const std::function<void(TKelvoDisplayHistoricoForm&)>& look) {
    bool seen = false;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
      auto* view = qobject_cast<TKelvoDisplayHistoricoForm*>(QApplication::activeModalWidget());
      if (view == nullptr || view->TimerSQL->isActive()) return;
      probe.stop();
      seen = true;
      look(*view);
      if (view->isVisible()) view->close();
    });
    probe.start();
    Alt(dialog->B_Iniciar, Qt::Key_I);
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen; }, 5000));
  }

  std::unique_ptr<TKelvoConsultaHistoricoForm> dialog;
};

TEST_F(ConsultaHistoricoTest, ASupplierHistoryWithoutSettingsAsksPurchasesProcessedAndClosesWithItsKeys) {
  TKelvoConsultaHistoricoForm& d = Open(1, "PR001", "PR001 Proveedor Uno");
  EXPECT_EQ(d.windowTitle(), "PR001 Proveedor Uno");
  EXPECT_EQ(d.Paginas->currentWidget(), d.TabBasico);
  TDateTime desde = 0;
  ASSERT_TRUE(d.FechaDesde->Date(desde));
  EXPECT_EQ(desde, EncodeDate(2026, 1, 1));
  EXPECT_TRUE(d.Grupos[kGrupoVentas]->isHidden());
  EXPECT_TRUE(d.Grupos[kGrupoInventario]->isHidden());
  EXPECT_FALSE(d.Grupos[kGrupoCompras]->isHidden());
  // Compras in control order: orders, notes, purchases, returns, services.
  EXPECT_EQ(Checks(d, kGrupoCompras), (std::vector<bool>{false, false, true, true, false}));
  EXPECT_EQ(Checks(d, kGrupoStatus), (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(Checks(d, kGrupoVentas), std::vector<bool>(6, false));
  EXPECT_TRUE(d.Filas[kFilaCliente]->isHidden());
  EXPECT_TRUE(d.Filas[kFilaVendedor]->isHidden());
  EXPECT_FALSE(d.Filas[kFilaUsuario]->isHidden());
  EXPECT_EQ(d.Etiquetas[kFilaOtro]->text(), "Inventario ");  // the other party is a product
  EXPECT_TRUE(d.Filas[kFilaCentro]->isHidden());               // no accounting

  // Pages by their keys.
  Alt(d.B_Operaciones, Qt::Key_O);
  EXPECT_EQ(d.Paginas->currentWidget(), d.TabOperaciones);
  EXPECT_TRUE(d.B_Operaciones->isHidden());
  Alt(d.B_Atras, Qt::Key_A);
  EXPECT_EQ(d.Paginas->currentWidget(), d.TabBasico);

  // Esc at the focused control, Esc sent to the window itself, and Alt+S.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(d.isVisible());
  d.show();
  d.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  ASSERT_NE(QApplication::focusWidget(), &d);
  QTest::keyClick(&d, Qt::Key_Escape);
  EXPECT_FALSE(d.isVisible());
  d.show();
  d.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  Alt(d.B_Salir, Qt::Key_S);
  EXPECT_FALSE(d.isVisible());
}

TEST_F(ConsultaHistoricoTest, TheSavedFourthLineIsDealtOverSalesPurchasesInventoryAndStatus) {
  std::ofstream(folder + "/Metrics/Historico0.qz", std::ios::binary)
      << "9\r\nArial\r\n0\r\n"
      << "001001" << "10100" << "0110" << "1001" << "\r\n";
  TKelvoConsultaHistoricoForm& d = Open(0, "P0001", "P0001 Harina de maíz 1 kg");
  // Ventas: Presupuestos, Pedidos, Facturas, Apartados, Notas de Entrega, Devoluciones.
  EXPECT_EQ(Checks(d, kGrupoVentas), (std::vector<bool>{false, false, true, false, false, true}));
  EXPECT_EQ(Checks(d, kGrupoCompras), (std::vector<bool>{true, false, true, false, false}));
  EXPECT_EQ(Checks(d, kGrupoInventario), (std::vector<bool>{false, true, true, false}));
  EXPECT_EQ(Checks(d, kGrupoStatus), (std::vector<bool>{true, false, false, true}));
  EXPECT_FALSE(d.Filas[kFilaCliente]->isHidden());
  EXPECT_EQ(d.Etiquetas[kFilaCliente]->text(), "Clientes ");
}

TEST_F(ConsultaHistoricoTest, AnOptionTheUsersMenuHidesIsHiddenUncheckedAndOutOfTheFilterUntilMarkAll) {
  SetMenuOptionQuery([](std::string_view name) { return name != "Menu_Pedidos" && name != "Menu_Compras"; });
  std::ofstream(folder + "/Metrics/Historico0.qz", std::ios::binary) << "9\r\nArial\r\n0\r\n01\r\n";
  TKelvoConsultaHistoricoForm& d = Open(0, "P0001", "P0001");
  QCheckBox* pedidos = d.Casillas[kGrupoVentas][1];
  // The saved line checks the hidden box: it takes its character too.
  EXPECT_TRUE(pedidos->isChecked());
  EXPECT_TRUE(pedidos->isHidden());
  EXPECT_FALSE(d.Casillas[kGrupoCompras][1]->isHidden());
  EXPECT_TRUE(d.Casillas[kGrupoCompras][2]->isHidden());

  std::filesystem::remove(folder + "/Metrics/Historico0.qz");
  d.close();
  TKelvoConsultaHistoricoForm& fresh = Open(0, "P0001", "P0001");
  EXPECT_FALSE(fresh.Casillas[kGrupoVentas][1]->isChecked());
  EXPECT_EQ(fresh.Casillas[kGrupoVentas][2]->text(), "Facturas ");  // the option's caption
  THistoryQuery query;
  fresh.Choices.InitFilter(query);
  EXPECT_EQ(query.RFilterVentas, MakeArrayOperaciones({11, 13, 12}));  // the worked example's list
  fresh.MarcarGrupo(kGrupoVentas, true);
  fresh.Choices.InitFilter(query);
  EXPECT_EQ(query.RFilterVentas, MakeArrayOperaciones({9, 10, 11, 14, 13, 12}));
}

TEST_F(ConsultaHistoricoTest, IniciarListsTheChosenLinesWithoutAccountingTablesAndTheDialogStays) {
  AddSales(2);
  TKelvoConsultaHistoricoForm& d = Open(0, "P0001", "P0001 Harina de maíz 1 kg");
  ASSERT_TRUE(d.Filas[kFilaCentro]->isHidden());
  Iniciar([&](TKelvoDisplayHistoricoForm& view) {
    EXPECT_EQ(view.windowTitle(), "P0001 Harina de maíz 1 kg");
    EXPECT_EQ(view.Filter.RFilterVentas, MakeArrayOperaciones({11, 13, 12}));
    EXPECT_EQ(view.Filter.RFilterStatus, MakeArrayOperaciones({1}));
    EXPECT_EQ(view.RowCount(), 2);
    EXPECT_FALSE(sistema().DbCentros.Active());
  });
  EXPECT_TRUE(d.isVisible());
  EXPECT_TRUE(prompts.empty()) << prompts[0];

  // A customer typed freely narrows it; another one finds nothing: message 9.
  d.Filas[kFilaCliente]->setText("C0002");
  Alt(d.B_Iniciar, Qt::Key_I);  // the view says so and closes by itself
  EXPECT_EQ(prompts, std::vector<std::string>{"Archivo sin información."});
  EXPECT_TRUE(d.isVisible());

  // The customer history of C0001 lists the same two lines.
  d.close();
  TKelvoConsultaHistoricoForm& customer = Open(2, "C0001", "C0001");
  Iniciar([](TKelvoDisplayHistoricoForm& view) { EXPECT_EQ(view.RowCount(), 2); });
  EXPECT_TRUE(customer.isVisible());
}

TEST_F(ConsultaHistoricoTest, BackspaceClearsTheUserAndTheOtherRowsTakeTypedCodes) {
  TKelvoConsultaHistoricoForm& d = Open(0, "P0001", "P0001");
  d.Filas[kFilaUsuario]->setText("Administrador");
  d.KeyUsuario = "1";
  d.Filas[kFilaUsuario]->setFocus();
  QTest::keyClick(d.Filas[kFilaUsuario], Qt::Key_Backspace);
  EXPECT_TRUE(d.Filas[kFilaUsuario]->text().isEmpty());
  EXPECT_TRUE(d.KeyUsuario.empty());
  QTest::keyClicks(d.Filas[kFilaUsuario], "x");
  EXPECT_TRUE(d.Filas[kFilaUsuario]->text().isEmpty());
  d.Filas[kFilaOtro]->setFocus();
  QTest::keyClicks(d.Filas[kFilaOtro], "PR001");
  EXPECT_EQ(d.Filas[kFilaOtro]->text(), "PR001");
  // No supplier browser yet: the not-available message, the text kept.
  d.Buscar[kFilaOtro]->click();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_NE(prompts[0].find("construcción"), std::string::npos);
}

}  // namespace
