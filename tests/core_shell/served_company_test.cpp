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
#include <QTimer>

#include "app/kelvo_components.h"
#include "core/data/data_modules.h"
#include "core/data/sistema_files.h"
#include "core/data/terminator.h"
#include "core/kelvo_library.h"
#include "core/shell/config_main_form.h"
#include "core/startup/startup.h"
#include "core/widgets/kelvo_edit.h"
#include "core/widgets/password_form.h"
#include "engine/dataset/nuxtor_table.h"
#include "tests/core_shell/served_company.h"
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
