// A station that holds nothing of a company but its record, working on the
// company a database server (nxserver on 127.0.0.1) serves: the real
// start-up and login, the tables read through the server.
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "app/kelvo_components.h"
#include "core/data/data_modules.h"
#include "core/data/sistema_files.h"
#include "core/data/terminator.h"
#include "core/kelvo_library.h"
#include "core/shell/app_exception.h"
#include "core/shell/config_main_form.h"
#include "core/startup/startup.h"
#include "core/widgets/kelvo_edit.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/password_form.h"
#include "documents/payments/kelvo_monto_cancelado_form.h"
#include "documents/sales/kelvo_total_ventas_form.h"
#include "documents/sales/kelvo_ventas_facturas_form.h"
#include "engine/dataset/nuxtor_table.h"
#include "tests/core_shell/served_company.h"
#include "tests/documents_purchases/when_modal.h"
#include "tests/core_shell/shell_fixture.h"

namespace {

namespace fs = std::filesystem;

// Types the user and key into the login window once it is shown.
void TypeLogin(const QString& user, const QString& key) {
  QTimer::singleShot(0, [user, key] {
    auto* login = qobject_cast<TKelvoPasswordForm*>(QApplication::activeModalWidget());
    if (login == nullptr) {
      TypeLogin(user, key);
      return;
    }
    login->UserName->setText(user);
    login->UsersKey->setText(key);
    login->B_Aceptar001->click();
  });
}

// The program started in the program folder set, logged in as ADMIN; the
// boxes shown fail the test.
void StartAndLogIn(TKelvoComponents& components, std::vector<TShownMessage>& shown) {
  ASSERT_TRUE(KelvoMainBlock(components, {})) << (shown.empty() ? "" : shown[0].text);
  TLoginSequence login(components);
  TMenuPrincipal& main = components.Main();
  main.SetLoginSequence(&login);
  TypeLogin(QStringLiteral("ADMIN"), QStringLiteral("1234"));
  main.show();
  QTRY_VERIFY_WITH_TIMEOUT(login.FirstPassword(), 20000);
  main.SetLoginSequence(nullptr);
  for (const TShownMessage& message : shown) ADD_FAILURE() << message.text;
  EXPECT_EQ(Settings().ActiveUserName, "ADMIN");
  EXPECT_TRUE(Settings().DB_TIPOSERVIDOR);
}

class ServedCompanyTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    served = std::make_unique<kelvo_test::ServedCompany>(kKey);
    ASSERT_TRUE(served->Ready());
    station = served->ServeToAStation();
  }
  void TearDown() override {
    served.reset();
    ShellTest::TearDown();
  }

  // A key of this installation, not the program's built-in one.
  static constexpr const char* kKey = "CLAVE2026SRV";
  std::unique_ptr<kelvo_test::ServedCompany> served;
  std::string station;
};

TEST_F(ServedCompanyTest, AStationWithoutDataFilesLogsInAndReadsTheServedTables) {
  TKelvoComponents components;
  ASSERT_NO_FATAL_FAILURE(StartAndLogIn(components, shown));
  EXPECT_EQ(Settings().ENCRIPTPASSWORD, kKey) << "the station's own key";
  EXPECT_EQ(components.Main().windowTitle().toStdString(), "Módulo Administrativo - Comercial Demostración, C.A.");

  // The figures come through the server: the products and their costs as
  // the served files hold them.
  TKelvoDataModules& data = components.Data();
  data.InventarioFiles.InventarioOpenFiles();
  nuxtor::TNUXTORTable& products = data.InventarioFiles.FI_INVENTARIOS;
  ASSERT_TRUE(products.Active());
  EXPECT_EQ(products.DatabaseName(), data.SistemaFiles.qzDataBaseI.DatabaseName());
  EXPECT_EQ(kelvo_test::ColumnText(products, "FI_CODIGO"), served->LocalColumn("Sinventario", "FI_CODIGO"));
  data.InventarioFiles.InventarioCloseFiles();

  // Nothing of the company was made or read on the station.
  for (const fs::directory_entry& entry : fs::directory_iterator(station)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.rfind("Sempresas", 0) == 0 || name == "Estacion.cfg" || name == "TMP" ||
                name == "qzServer.lck" || name == "nuxtor.lck")
        << name;
  }
  // The working date came without a refused request in the server's log.
  EXPECT_EQ(served->Server().CountLog("11308"), 0);
}

// The clerk's keys go to whatever has the focus.
void Type(const std::string& text) {
  for (char c : text) QTest::keyClick(QApplication::focusWidget(), c);
}
void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}
// The rows of a data table of the company read through the server: one
// line of `fields` each.
std::vector<std::string> ServedRows(TKelvoDataModules& data, const std::string& name,
                                    const std::vector<const char*>& fields) {
  nuxtor::TNUXTORTable t;
  const TKelvoSettings& s = Settings();
  data.SistemaFiles.Openfiles(t, name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &data.SistemaFiles.qzDataBaseI,
                              true);
  EXPECT_EQ(t.DatabaseName(), data.SistemaFiles.qzDataBaseI.DatabaseName()) << "read through the server";
  std::vector<std::string> rows;
  for (t.First(); !t.Eof(); t.Next()) {
    std::string row;
    for (const char* field : fields) row += (row.empty() ? "" : " ") + t.FieldByName(field)->AsString();
    rows.push_back(row);
  }
  t.Close();
  return rows;
}

// The first invoice of the demo company sold on the station by the clerk's
// keys: "&Facturas" from the menu, C0001, P0001 × 10 and P0003 × 2, 30 paid;
// the figures read back through the server and from the served files.
TEST_F(ServedCompanyTest, AStationWithoutDataFilesSellsTheFirstInvoice) {
  TKelvoComponents components;
  ASSERT_NO_FATAL_FAILURE(StartAndLogIn(components, shown));
  TKelvoDataModules& data = components.Data();
  const std::vector<const char*> stock_fields{"FT_CODIGOPRODUCTO", "FT_CODIGODEPOSITO", "FT_EXISTENCIA"};
  const std::vector<std::string> stock_before = ServedRows(data, "SinvDep", stock_fields);
  ASSERT_TRUE(ServedRows(data, "SOperacionInv", {"FTI_DOCUMENTO"}).empty()) << "a new company";
  // The drawer and display of a sale never reach a real serial port.
  for (int com : {1, 2}) Settings().ComDevicePaths[com] = "/nonexistent/kelvo-tty";
  // The shop's warehouse denied to the user: its look-up, filtered inside
  // the server's request, still leaves it out.
  nuxtor::TNUXTORTable flags;
  data.SistemaFiles.Openfiles(flags, "SUsersFlag" + Settings().EXTDATOS, Settings().DATABASEPATH + Settings().DATAPATH,
                              &data.SistemaFiles.qzDataBaseI, true);
  flags.Append();
  flags.FieldByName("FU_CODEUSER")->SetAsString(Settings().ActiveUser);
  flags.FieldByName("FU_TIPO")->SetAsString("2");
  flags.FieldByName("FU_CODE")->SetAsString("2");
  flags.Post();
  flags.Close();
  // A window nobody expects (a printer's dialog) is told and closed; the
  // posting's progress is left to end by itself.
  std::vector<std::string> unexpected;
  bool selling = true;
  QTimer watch;
  watch.setInterval(50);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || qobject_cast<TKelvoVentasFacturasForm*>(modal) != nullptr ||
        qobject_cast<TKelvoTotalVentasForm*>(modal) != nullptr ||
        qobject_cast<TKelvoMontoCanceladoForm*>(modal) != nullptr ||
        modal->windowTitle() == QStringLiteral("Actualizando ..."))
      return;
    unexpected.push_back(modal->windowTitle().toStdString());
    modal->close();
  });
  bool shown_window = false, totalled = false;
  QTimer open;
  open.setInterval(10);
  QObject::connect(&open, &QTimer::timeout, [&] {
    auto* w = qobject_cast<TKelvoVentasFacturasForm*>(QApplication::activeModalWidget());
    if (w == nullptr || !w->isVisible()) return;
    open.stop();
    shown_window = true;
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    watch.start();
    EXPECT_EQ(w->Label_Documento->text(), "00000001");
    w->DepositoSource->RefreshLookup();
    std::vector<std::string> warehouses;
    for (int i = 0; i < w->DepositoSource->RowCount(); ++i) warehouses.push_back(w->DepositoSource->CellText(i, 0));
    EXPECT_EQ(warehouses, std::vector<std::string>{"Almacén principal"});
    QTest::mouseClick(w->DepositoSource, Qt::LeftButton);
    Type("Alm");
    Key(Qt::Key_Return);
    w->DepositoTarget->setFocus();
    w->DepositoTarget->selectAll();
    Type("C0001");
    Key(Qt::Key_Return);
    EXPECT_EQ(w->KeyCliente, "C0001");
    Key(Qt::Key_Tab);
    for (const auto& [code, quantity] : {std::pair{"P0001", "10"}, std::pair{"P0003", "2"}}) {
      if (!w->ItemsPanel->isVisible()) Key(Qt::Key_Insert);
      ASSERT_EQ(QApplication::focusWidget(), w->EditCode) << code;
      Type(code);
      Key(Qt::Key_Return);
      ASSERT_EQ(QApplication::focusWidget(), w->EditCantidad) << code;
      w->EditCantidad->selectAll();
      Type(quantity);
      Key(Qt::Key_Return);
      Key(Qt::Key_Return);
      Key(Qt::Key_Return);
    }
    WhenModal<TKelvoTotalVentasForm>([&](TKelvoTotalVentasForm& t) {
      EXPECT_EQ(t.Calc.Edit_TotalNeto.Value, Currency::Parse("26.22"));
      auto* pay = new QTimer;
      pay->setInterval(5);
      bool paid = false;
      QObject::connect(pay, &QTimer::timeout, [&paid, pay] {
        auto* form = qobject_cast<TKelvoMontoCanceladoForm*>(QApplication::activeModalWidget());
        if (form == nullptr || !form->isVisible() || QApplication::focusWidget() != form->EditMonto) return;
        pay->stop();
        pay->deleteLater();
        Type("30");
        for (int i = 0; i < 3; ++i) Key(Qt::Key_Return);
        Key(Qt::Key_A, Qt::AltModifier);
        paid = true;
      });
      pay->start();
      Key(Qt::Key_F, Qt::AltModifier);
      ASSERT_TRUE(QTest::qWaitFor([&] { return paid && !t.Session.KelvoMontoCanceladoForm->isVisible(); }, 20000));
      t.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&t));
      EXPECT_EQ(t.Calc.Edit_Vuelto.Value, Currency::Parse("3.78"));
      totalled = true;
      Key(Qt::Key_A, Qt::AltModifier);
    });
    QTest::keyClick(w, Qt::Key_T, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return totalled && w->Totales == nullptr; }, 60000));
    selling = false;
    w->CloseWindow();
  });
  open.start();
  components.Main().Item("Menu_Facturas")->trigger();
  QApplication::processEvents();
  watch.stop();
  ASSERT_TRUE(shown_window);
  EXPECT_FALSE(selling);
  for (const std::string& title : unexpected) ADD_FAILURE() << "shown: " << title;
  for (const TShownMessage& message : shown) ADD_FAILURE() << message.text;

  // 10 × 1.50 + 2 × 3.80 = 22.60; VAT 16 % 3.616 → 3.62; 26.22; 30 paid, 3.78 back.
  const std::vector<const char*> header{"FTI_DOCUMENTO", "FTI_RESPONSABLE", "FTI_BASEIMPONIBLE",
                                        "FTI_IMPUESTO1MONTO", "FTI_TOTALNETO", "FTI_VUELTO"};
  const std::vector<std::string> headers = ServedRows(data, "SOperacionInv", header);
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0], "00000001 C0001 22.6 3.62 26.22 3.78");
  EXPECT_EQ(ServedRows(data, "SOperacionInv", {"FTI_DOCUMENTO"})[0],
            served->LocalColumn("SOperacionInv", "FTI_DOCUMENTO").substr(0, 8))
      << "the served files hold it";
  const std::vector<std::string> stock_after = ServedRows(data, "SinvDep", stock_fields);
  ASSERT_EQ(stock_after.size(), stock_before.size());
  std::vector<std::string> changed;
  for (size_t i = 0; i < stock_after.size(); ++i)
    if (stock_after[i] != stock_before[i]) changed.push_back(stock_before[i] + " → " + stock_after[i]);
  EXPECT_EQ(changed, (std::vector<std::string>{"P0001 1 120 → P0001 1 110", "P0003 1 45 → P0003 1 43"}));
  EXPECT_EQ(served->Server().CountLog("11308"), 0) << "no request the server refused";
  for (const fs::directory_entry& entry : fs::directory_iterator(station))
    EXPECT_NE(entry.path().filename().string(), "Empre001") << "nothing of the company on the station";
}

TEST_F(ServedCompanyTest, ALostConnectionIsToldAndReintentarReconnects) {
  TKelvoComponents components;
  ASSERT_NO_FATAL_FAILURE(StartAndLogIn(components, shown));
  int asked = 0;
  SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons buttons) {
    if (text != kConexionPerdidaText) {
      ADD_FAILURE() << text;
      return mrOk;
    }
    EXPECT_EQ(buttons, mbRetry | mbCancel);
    ++asked;
    return mrRetry;
  });
  ASSERT_GE(served->DropConnections(kelvo_test::ServedCompany::kUser), 1);
  TKelvoDataModules& data = components.Data();
  data.InventarioFiles.InventarioOpenFiles();
  EXPECT_EQ(asked, 1);
  ASSERT_TRUE(data.InventarioFiles.FI_INVENTARIOS.Active());
  EXPECT_EQ(kelvo_test::ColumnText(data.InventarioFiles.FI_INVENTARIOS, "FI_CODIGO"),
            served->LocalColumn("Sinventario", "FI_CODIGO"));
  EXPECT_GE(served->Server().CountLog("Re-connection accepted"), 1);
  data.InventarioFiles.InventarioCloseFiles();
}

// A server restarted meanwhile has forgotten the station's session: the
// reconnection after "Reintentar" is refused, and the clerk is told what to
// do rather than shown the bare error number.
TEST_F(ServedCompanyTest, AServerRestartedMeanwhileIsToldAfterReintentar) {
  TKelvoComponents components;
  ASSERT_NO_FATAL_FAILURE(StartAndLogIn(components, shown));
  std::vector<std::string> told;
  SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    told.push_back(text);
    return text == kConexionPerdidaText ? mrRetry : mrOk;
  });
  served->RestartServer();
  TKelvoDataModules& data = components.Data();
  try {
    data.InventarioFiles.InventarioOpenFiles();
    ADD_FAILURE() << "the tables opened on a session the server forgot";
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
  EXPECT_EQ(told, (std::vector<std::string>{kConexionPerdidaText, kReconexionFallidaText}));
  // The server's log is read by a thread of its own: the line may come a moment later.
  EXPECT_TRUE(served->Server().WaitForLogCount("Re-connection rejected, session not found", 1, std::chrono::seconds(30)));
  SetMessageDlgHandler([](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrCancel; });
}

TEST_F(ServedCompanyTest, AStationWithAnotherKeyIsToldAndOfferedTheCompanyWindow) {
  std::ofstream(station + "/Estacion.cfg") << "ClaveConexion=OTRACLAVE\n";
  TKelvoComponents components;
  // The company window, where the connection is put right, is closed as
  // soon as it shows.
  QTimer closer;
  closer.setInterval(10);
  std::string offered;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (QWidget* window = QApplication::activeModalWidget(); window != nullptr) {
      offered = window->windowTitle().toStdString();
      window->close();
    }
  });
  closer.start();
  KelvoMainBlock(components, {});
  closer.stop();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text.rfind("No es posible establecer la conexión con el servidor de datos. <Error:# 112", 0), 0u)
      << shown[0].text;
  EXPECT_EQ(shown[1].text.rfind("Los directorios de datos para la aplicación no han sido indicados.", 0), 0u);
  EXPECT_EQ(offered, "Archivo de Empresas");
  EXPECT_FALSE(fs::exists(station + "/Empre001")) << "no local copy was made";
}

// Setting a served company up from the program: the company window of a
// station connects to the server's administration port, adds the four
// databases on the company's folders and the station's user, and stores
// the connection in the company record; a second station holding only that
// record then works.
class ServedSetUpTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    served = std::make_unique<kelvo_test::ServedCompany>(Settings().ENCRIPTPASSWORD);
    ASSERT_TRUE(served->Ready());
  }
  void TearDown() override {
    served.reset();
    ShellTest::TearDown();
  }
  std::unique_ptr<kelvo_test::ServedCompany> served;
};

TEST_F(ServedSetUpTest, ConectarSetsTheCompanyUpAndASecondStationWorks) {
  const std::string first = served->Folder();
  {
    Settings().DATABASEPATH = first + "/";
    Settings().LOCALPATH = first + "/";
    Settings().ActiveUser = "1";
    TRecordingTerminator terminator;
    TKelvoDataModules modules(terminator);
    TConfigMainForm window(modules);
    window.show();
    window.TimerInitTimer();
    window.Check_TipoConexion->setChecked(true);
    window.EditUserADM->setText("Admin");
    window.EditPasswordADM->setText("QWTlerk");
    window.EditADireccion->setText("127.0.0.1");
    window.EditAConexion->setValue(served->Server().AdminPort());
    window.B_Connect->click();
    ASSERT_EQ(window.B_Connect->text(), "Conectado");
    for (const auto& [name, folder] : served->Databases()) {
      window.AddUserButtonClick(6);
      window.DatabaseNameEdit->setText(QString::fromStdString(name));
      window.ServerDirectoryEdit->setText(QString::fromStdString(folder));
      window.AddUserButtonClick(9);
    }
    window.AddUserButtonClick(0);
    window.UserNameEdit->setText(kelvo_test::ServedCompany::kUser);
    window.PasswordEdit->setText(kelvo_test::ServedCompany::kPassword);
    window.EditConfirmPass->setText(kelvo_test::ServedCompany::kPassword);
    window.AddUserButtonClick(3);
    EXPECT_EQ(window.DatabasesListBox->count(), 4);
    window.EditPDireccion->setText("127.0.0.1");
    window.EditPConexion->setValue(served->Server().MainPort());
    window.EditTimeOut->setValue(30);
    window.EditUserBD->setText(kelvo_test::ServedCompany::kUser);
    window.EditPasswordBD->setText(kelvo_test::ServedCompany::kPassword);
    window.AceptarBtn012->click();
    for (const TShownMessage& message : shown) ADD_FAILURE() << message.text;
  }
  ResetSettings();
  shown.clear();

  // The second station: the record just stored, nothing else.
  kelvo_test::TempDir second;
  for (const char* extension : {".dat", ".idx", ".blb"})
    fs::copy_file(first + "/Sempresas" + extension, second.File(std::string("Sempresas") + extension));
  PathMapper().SetBaseDirectory(second.path());
  InitializeKelvoLibrary();
  TKelvoComponents components;
  ASSERT_NO_FATAL_FAILURE(StartAndLogIn(components, shown));
  TKelvoDataModules& data = components.Data();
  data.InventarioFiles.InventarioOpenFiles();
  EXPECT_EQ(kelvo_test::ColumnText(data.InventarioFiles.FI_INVENTARIOS, "FI_CODIGO"),
            served->LocalColumn("Sinventario", "FI_CODIGO"));
  data.InventarioFiles.InventarioCloseFiles();
  EXPECT_TRUE(served->Server().CountLog("Login\tuser=caja1") >= 1);
}

}  // namespace
