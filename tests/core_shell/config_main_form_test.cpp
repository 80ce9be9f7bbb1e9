// The company file window, the user-field configurator window and the
// directory picker, headless on an installed company: what the user sees,
// what "&Grabar" stores, the directory edits' fall-back, the server pages
// against nxserver, and directories created without the working directory
// ever changing.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include "core/config/company_config.h"
#include "core/data/data_modules.h"
#include "core/data/terminator.h"
#include "core/environment.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/schema/company_installer.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/config_files_new_form.h"
#include "core/shell/config_main_form.h"
#include "core/shell/directorios_form.h"
#include "core/shell/image_load_form.h"
#include "core/browser/info_form.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/text_codec.h"
#include "core/widgets/directory_lists.h"
#include "engine/dataset/nuxtor_server_admin.h"
#include "engine/dataset/nuxtor_session.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/engine_error.h"
#include "tests/core/installed_company.h"
#include "tests/support/server_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Every box and every error that reaches the application's handler, in
// order; questions answered from a script (then Yes).
class ConfigWindowTest : public ::testing::Test {
 protected:
  // The global state is reset first, then the settings are pointed at a private copy of an
  // installed company. The data modules are built last, when the paths and both handlers are in
  // place.
  void SetUp() override {
    ResetSettings();
    ResetFormatSettings();
    ResetEnvironment();
    ResetPathMapper();
    folder = dir.File("Kelvo");
    kelvo_test::CopyInstalledCompany(false, folder);
    TKelvoSettings& s = Settings();
    s.DATABASEPATH = folder + "/";
    s.LOCALPATH = folder + "/";
    s.ActiveUser = "1";
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      shown.push_back(text);
      // Answers are taken from the front, one for each box. A plain warning uses one up just as a
      // question does, since both come through this handler, so a script must count them too.
      if (answers.empty()) return mrYes;
      const TModalResult answer = answers.front();
      answers.erase(answers.begin());
      return answer;
    });
    SetApplicationExceptionHandler([this](std::exception_ptr error) {
      try {
        std::rethrow_exception(error);
      } catch (const nuxtor::ENUXTOREngineError& engine) {
        // Engine errors are kept by number, for instance "engine 11280", and other exceptions by
        // their text, so a test can compare either exactly.
        errors.push_back("engine " + std::to_string(engine.ErrorCode));
      } catch (const std::exception& other) {
        errors.push_back(other.what());
      }
    });
    modules = std::make_unique<TKelvoDataModules>(terminator);
  }
  void TearDown() override {
    // The window works on the modules and goes first, then the modules, then the engine's default
    // components. The two handlers capture this fixture and must be removed before it is
    // destroyed.
    form.reset();
    modules.reset();
    nuxtor::FreeDefaultComponents();
    SetApplicationExceptionHandler(nullptr);
    SetMessageDlgHandler(nullptr);
    ResetSettings();
    ResetPathMapper();
  }

  // The window as the start-up shows it, after its timer has loaded the
  // company.
  TConfigMainForm& Open() {
    // The new window is built before the assignment destroys the one held until then. Tests that
    // open a second window call form.reset() first, so that the two do not exist together.
    form = std::make_unique<TConfigMainForm>(*modules);
    form->show();
    // Calls the timer's handler directly, so the company is loaded on return without waiting for
    // the event loop.
    form->TimerInitTimer();
    return *form;
  }

  // The company record read on its own, after the window let it go.
  std::string Stored(const char* field) {
    // Uses a table of its own on the same folder, so the value comes from the stored record and
    // not from the window's edits. Tests that saved something release the window first.
    nuxtor::TNUXTORTable company;
    company.SetDatabaseName(folder + "/");
    company.SetTableName("Sempresas");
    company.Open();
    company.First();
    return company.FieldByName(field)->AsString();
  }

  // Declared first and therefore destroyed last, after the modules and the window that work on
  // files inside it.
  kelvo_test::TempDir dir;
  std::string folder;
  std::vector<std::string> shown;
  std::vector<TModalResult> answers;
  std::vector<std::string> errors;
  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
  std::unique_ptr<TConfigMainForm> form;
};

TEST_F(ConfigWindowTest, ConfigurarIsForUserOneOnlyAndTheServerPagesWaitForTheConnection) {
  TConfigMainForm& window = Open();
  EXPECT_EQ(window.windowTitle(), "Archivo de Empresas");
  EXPECT_TRUE(window.BitBtn1->isVisible());
  EXPECT_TRUE(window.BitBtn1->isEnabled());
  for (QWidget* page : {window.TabConexion, window.TabUsuarios, window.TabDataBase})
    EXPECT_FALSE(window.MainPage->isTabVisible(window.MainPage->indexOf(page)));
  // count() includes hidden tabs, so the three pages checked above are among these five.
  EXPECT_EQ(window.MainPage->count(), 5) << "no electronic-invoice pages";
  window.Check_TipoConexion->click();
  EXPECT_TRUE(window.MainPage->isTabVisible(window.MainPage->indexOf(window.TabConexion)));
  // What the user sees, kept in the build folder.
  EXPECT_TRUE(window.grab().save(QDir(KELVO_SCREENSHOT_DIR).filePath("config_main_form.png")));
  form.reset();

  // SetUp logs in user "1". Without an active user the configurator's button disappears, while the
  // save button stays.
  Settings().ActiveUser.clear();
  TConfigMainForm& other = Open();
  EXPECT_FALSE(other.BitBtn1->isVisible());
  EXPECT_TRUE(other.AceptarBtn012->isVisible());
}

TEST_F(ConfigWindowTest, GrabarStoresTheFieldsAndThePasswordsAsShiftedWindows1252Bytes) {
  TConfigMainForm& window = Open();
  window.NombreEdit->setText("COMERCIAL PEÑA, C.A.");
  window.TelefonoEdit->setText("0212-5550000");
  window.EditRepresentante->setText("Ana Pérez");
  window.Direccion1->setPlainText("Av. Principal");
  window.EditPasswordADM->setText("Peña€1");
  window.EditPConexion->setValue(16000);
  EXPECT_EQ(window.ComboSucursales->currentText(), "Ninguna");
  // The combo box is stored by position: index 1, shown as "Casa Matriz", becomes "1" in
  // FE_TIPOSUCURSAL.
  window.ComboSucursales->setCurrentIndex(1);
  window.AceptarBtn012->click();
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(window.result(), mrOk);
  form.reset();

  EXPECT_EQ(Stored("FE_DESCRIPCION"), "COMERCIAL PEÑA, C.A.");
  EXPECT_EQ(Stored("FE_TELEFONO"), "0212-5550000");
  EXPECT_EQ(Stored("FE_REPRESENTANTE"), "Ana Pérez");
  EXPECT_EQ(Stored("FE_DIRECCION1"), "Av. Principal");
  EXPECT_EQ(Stored("FE_MAINPORT"), "16000");
  EXPECT_EQ(Stored("FE_STATUS"), "False");
  EXPECT_EQ(Stored("FE_TIPOSUCURSAL"), "1");
  // "Peña€1" in Windows-1252 plus the key's digits 5, 8, 1, 3, 4, 7.
  const std::string expected = {'P' + 5, 'e' + 8, static_cast<char>(0xF1 + 1), 'a' + 3, static_cast<char>(0x80 + 4),
                                '1' + 7};
  // The field is read as UTF-8 and converted back to compare single bytes. "P" plus 5 gives "U",
  // "e" plus 8 gives "m", F1 becomes F2, "a" plus 3 gives "d", 80 becomes 84 and "1" plus 7 gives
  // "8".
  EXPECT_EQ(Utf8ToWin1252(Stored("FE_PASSWORDADM")), expected);

  // Shown again through the reverse transform.
  TConfigMainForm& again = Open();
  EXPECT_EQ(again.EditPasswordADM->text(), "Peña€1");
  EXPECT_EQ(again.ComboSucursales->currentText(), "Casa Matriz");
}

// The company's files, byte for byte.
std::string CompanyBytes(const std::string& folder) {
  // The bar after each file marks where it ends, so bytes moving from one file to the next would
  // change the result. A file that cannot be opened adds just its bar.
  std::string bytes;
  for (const char* extension : {".dat", ".idx", ".blb"}) {
    std::ifstream in(folder + "/Sempresas" + extension, std::ios::binary);
    bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    bytes += '|';
  }
  return bytes;
}

TEST_F(ConfigWindowTest, TheStoredRowIsShownAndAnUnchangedGrabarLeavesItByteForByte) {
  {
    // A memo with CR LF breaks, a null short name and a status already set:
    // none of it may change by saving what is shown.
    nuxtor::TNUXTORTable company;
    company.SetDatabaseName(folder + "/");
    company.SetTableName("Sempresas");
    company.Open();
    company.First();
    company.Edit();
    company.FieldByName("FE_DESCRIPCION")->SetAsString("Ferretería Los Andes, C.A.");
    // A null shows as an empty edit, so an empty text on saving must not be taken for a change and
    // replace the null with an empty string.
    company.FieldByName("FE_SIGLAS")->Clear();
    // The text edit hands back its line breaks as a bare LF, so a direct comparison with the
    // stored CR LF would report a change that the user did not make.
    company.FieldByName("FE_DIRECCION1")->SetAsString("Calle 1\r\nMérida");
    company.FieldByName("FE_STATUS")->SetAsBoolean(true);
    company.Post();
  }
  const std::string before = CompanyBytes(folder);
  TConfigMainForm& window = Open();
  EXPECT_EQ(window.NombreEdit->text(), "Ferretería Los Andes, C.A.") << "not the program's default name";
  EXPECT_EQ(window.SiglasEdit->text(), "");
  window.AceptarBtn012->click();
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(window.result(), mrOk);
  form.reset();
  // The modules hold the company table too, so they are released before the files are read as raw
  // bytes.
  modules.reset();
  // Compared inside EXPECT_TRUE so that a failure prints the short message and not the binary
  // contents of three files.
  EXPECT_TRUE(CompanyBytes(folder) == before) << "the record was rewritten";

  // One change is stored, and only then the status is cleared.
  modules = std::make_unique<TKelvoDataModules>(terminator);
  // Open() leaves the window in `form`, which the next line uses for the click.
  Open().SiglasEdit->setText("FLA");
  form->AceptarBtn012->click();
  form.reset();
  EXPECT_EQ(Stored("FE_SIGLAS"), "FLA");
  // Another field was changed this time, so the record was really rewritten, and the memo still
  // has its CR LF.
  EXPECT_EQ(Stored("FE_DIRECCION1"), "Calle 1\r\nMérida");
  EXPECT_EQ(Stored("FE_DESCRIPCION"), "Ferretería Los Andes, C.A.");
  EXPECT_EQ(Stored("FE_STATUS"), "False");
}

TEST_F(ConfigWindowTest, AnEmptyNameOrAPasswordThatCannotBeStoredStoresNothing) {
  const std::string before = Stored("FE_DESCRIPCION");
  TConfigMainForm& window = Open();
  // Spaces alone count as an empty name.
  window.NombreEdit->setText("  ");
  window.TelefonoEdit->setText("999");
  window.AceptarBtn012Click();
  ASSERT_EQ(shown.size(), 1u);
  // The catalogue text is looked for without its first character, and as a part of the box's text,
  // not the whole of it.
  EXPECT_NE(shown[0].find(KelvoMessageString()[96].substr(1)), std::string::npos) << shown[0];
  EXPECT_EQ(window.result(), 0) << "the window stays open";

  window.NombreEdit->setText("OTRA");
  // Passwords are stored as Windows-1252 bytes, and these two Japanese characters have no place in
  // that code page.
  window.EditPasswordBD->setText("clave日本");
  window.AceptarBtn012Click();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], kClaveNoValidaText);
  form.reset();
  EXPECT_EQ(Stored("FE_DESCRIPCION"), before);
  // The telephone was valid and was typed before both refusals. It must not be stored either: a
  // save takes all the fields or none.
  EXPECT_NE(Stored("FE_TELEFONO"), "999");
}

TEST_F(ConfigWindowTest, AMissingDataDirectoryFallsBackToTheDefaultWithTheExactError) {
  TConfigMainForm& window = Open();
  window.E_DirectorioDatos->setText("Empre009\\Data\\");
  // The handler receives the edit being left and works on that one, whatever its own name says. A
  // missing directory is reported with the typed text, and the edit then gets its default back.
  window.E_DirectorioPrivadoExit(window.E_DirectorioDatos);
  EXPECT_EQ(window.E_DirectorioDatos->text(), "Empre001\\Data\\");
  EXPECT_EQ(errors, std::vector<std::string>{"El directorio especificado como directorio \rde trabajo "
                                             "Empre009\\Data\\ no existe"});
  window.E_DirectorioDatos->setText("EMPRE001\\HISTORIA\\");
  window.E_DirectorioPrivadoExit(window.E_DirectorioDatos);
  EXPECT_EQ(errors.size(), 1u) << "an existing directory in any case is kept";
}

TEST_F(ConfigWindowTest, ACompanyTableWithoutTheRepresentativeFieldsSavesTheRest) {
  {
    nuxtor::TNUXTORTable company;
    company.SetDatabaseName(folder + "/");
    company.SetTableName("Sempresas");
    company.InitFieldDefs();
    auto& defs = company.NUXTORFieldDefs();
    // Walked from the end, because deleting a definition moves the later ones down and a forward
    // loop would skip the one after it.
    for (int i = defs.Count() - 1; i >= 0; --i) {
      if (defs.Items(i)->Name().find("REPRESENTANTE") != std::string::npos) defs.Delete(i);
    }
    // Clearing the flag marks the index definitions as out of date, so that the next call reads
    // them from the table before it is altered.
    company.IndexDefs().SetUpdated(false);
    company.UpdateIndexDefs();
    company.AlterTable();
  }
  TConfigMainForm& window = Open();
  EXPECT_TRUE(window.EditRepresentante->text().isEmpty());
  // This text has no field to go to. Saving must pass over it without an error and still store the
  // web site.
  window.EditRepresentante->setText("Nadie");
  window.WebsiteEdit->setText("www.ejemplo.com");
  window.AceptarBtn012Click();
  EXPECT_TRUE(errors.empty()) << errors.front();
  form.reset();
  EXPECT_EQ(Stored("FE_WEBSITE"), "www.ejemplo.com");
}

TEST_F(ConfigWindowTest, ConectarNeedsCredentialsAndShowsTheEnginesErrorWithoutOpeningPages) {
  TConfigMainForm& window = Open();
  window.B_ConnectClick();
  EXPECT_EQ(shown, std::vector<std::string>{"Indique usuario y clave para conectar al servidor."});
  window.EditUserADM->setText("Admin");
  window.EditPasswordADM->setText("QWTlerk");
  window.EditADireccion->setText("127.0.0.1");
  window.EditAConexion->setValue(1);  // nobody listens there
  window.B_Connect->click();
  // The failed connection arrives as an exception in the application's handler and not as a box.
  // The user pages stay hidden and the button keeps its caption.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "engine 11280");
  EXPECT_FALSE(window.MainPage->isTabVisible(window.MainPage->indexOf(window.TabUsuarios)));
  EXPECT_EQ(window.B_Connect->text(), "Conectar");
}

TEST_F(ConfigWindowTest, UsersAndDatabasesOfARunningServer) {
  kelvo_test::TempDir server_dir;
  // The server is started with the encryption password of the settings, so that both sides use the
  // same one.
  kelvo_test::ServerProcess server(server_dir.path(), {"EncryptionPassword = " + Settings().ENCRIPTPASSWORD});
  ASSERT_NE(server.AdminPort(), 0);
  TConfigMainForm& window = Open();
  window.EditUserADM->setText("Admin");
  window.EditPasswordADM->setText("QWTlerk");
  window.EditADireccion->setText("127.0.0.1");
  window.EditAConexion->setValue(server.AdminPort());
  window.B_ConnectClick();
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(window.B_Connect->text(), "Conectado");
  EXPECT_FALSE(window.B_Connect->isEnabled());
  EXPECT_TRUE(window.MainPage->isTabVisible(window.MainPage->indexOf(window.TabUsuarios)));
  ASSERT_GE(window.UsersListBox->count(), 1);
  EXPECT_EQ(window.UsersListBox->currentRow(), 0);

  // Two databases, one of them reserved.
  for (const char* name : {"qzDataBase", "Sucursal"}) {
    // One handler serves both lists and the number selects the action. As used in this test, 0
    // starts a new user, 3 accepts it and 2 deletes one; 6 starts a new database, 9 accepts it and
    // 8 deletes one.
    window.AddUserButtonClick(6);
    window.DatabaseNameEdit->setText(name);
    window.ServerDirectoryEdit->setText(QString::fromStdString(server_dir.File(name)));
    window.AddUserButtonClick(9);
  }
  ASSERT_EQ(window.DatabasesListBox->count(), 2);

  // A confirmation that differs sends nothing.
  const int users = window.UsersListBox->count();
  window.AddUserButtonClick(0);
  EXPECT_EQ(window.EditConexiones->value(), 100);
  window.UserNameEdit->setText("cajero");
  window.PasswordEdit->setText("uno");
  window.EditConfirmPass->setText("dos");
  window.AddUserButtonClick(3);
  EXPECT_EQ(shown.back(), "Verifique la clave asignada.");
  // The window is still adding, so the confirmation can be corrected and accepted again without
  // retyping the rest, as done further down.
  EXPECT_EQ(window.UserState, esAdding);
  std::vector<std::string> names;
  // Asks the server itself, since the list box could not show whether a user had been sent.
  window.qzSConfig->GetRemoteUserNames(names);
  EXPECT_EQ(static_cast<int>(names.size()), users);

  window.EditConfirmPass->setText("uno");
  window.AddUserButtonClick(3);
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(window.StatusText->text(), "Registro actualizado.");
  EXPECT_EQ(window.UsersListBox->currentItem()->text(), "cajero");
  // The test sets no rights at all: a new user is expected to get all of them on each existing
  // database, the reserved one included.
  for (const char* database : {"qzDataBase", "Sucursal"}) {
    nuxtor::TDatabaseRights rights;
    window.qzSConfig->GetRemoteDatabaseUser(database, "cajero", rights);
    EXPECT_EQ(nuxtor::DatabaseRightsTypeToInternal(rights), kTodosLosDerechos) << database;
  }

  // The data database stays, whatever case its name is selected in.
  window.DatabasesListBox->setCurrentRow(0);
  window.AddUserButtonClick(8);
  EXPECT_EQ(shown.back(), "La base de datos <qzDataBase> no puede ser removida.");
  EXPECT_EQ(window.DatabasesListBox->count(), 2);

  // Deleting the user moves the selection to what took its place.
  const int position = window.UsersListBox->currentRow();
  window.AddUserButtonClick(2);
  EXPECT_EQ(shown.back(), "Seguro de querrer eliminar el usuario ?");
  EXPECT_EQ(window.UsersListBox->count(), users);
  // `users` was counted before cajero was added. With one earlier user and cajero in row 1, the
  // result is min(1, 0) = 0, the last row left; in any other position the same row now holds the
  // next name.
  EXPECT_EQ(window.UsersListBox->currentRow(), std::min(position, users - 1));
  // The server is a local of this test and would stop before TearDown runs, so the connected
  // window is closed while the server is still there.
  form.reset();
}

TEST_F(ConfigWindowTest, TheConfiguratorListsAnEmptyDictionaryAndAsksAboutARepeatedTitle) {
  TKelvoConfigFilesNewForm window(*modules);
  window.show();
  ASSERT_EQ(window.ComboFiles->count(), 12);
  EXPECT_EQ(window.ComboFiles->itemText(0), "AUTORIZADOS ");
  EXPECT_EQ(window.ComboFiles->itemText(4), "CLIENTES ");
  window.ComboFiles->setCurrentIndex(4);
  EXPECT_TRUE(window.B_Incluir->isEnabled()) << "the first field of a table goes into an empty dictionary"
                                             << (errors.empty() ? std::string() : errors.front());
  EXPECT_FALSE(window.B_Grabar->isEnabled());
  EXPECT_EQ(window.ListaFields->columnWidth(1), 310);

  window.B_Incluir->click();
  EXPECT_FALSE(window.TopPanel->isEnabled());
  EXPECT_EQ(window.EditTitulo->maxLength(), 60);
  EXPECT_EQ(window.EditMensaje->maxLength(), 120);
  window.EditTitulo->setText("Color");
  window.B_Aceptar->click();
  // Accepting a field leaves the editor ready for another, so no second click on B_Incluir is
  // needed. The title differs from the first in case alone and still counts as repeated.
  window.EditTitulo->setText("COLOR");
  answers = {mrYes};
  window.B_Aceptar->click();
  EXPECT_EQ(shown.back(), "Ya existe un campo con este titulo <COLOR>. Desea cancelar la operación ?");
  // Yes gives up the repeated field, so the first one is alone in the list.
  ASSERT_EQ(window.Nodes.size(), 1u);
  EXPECT_TRUE(window.ListaFields->topLevelItem(0)->font(0).bold());
  window.B_Cancelar->click();
  EXPECT_TRUE(window.TopPanel->isEnabled());

  // "&Grabar" with the warning answered Yes: closed, nothing saved.
  answers = {mrYes};
  window.B_Grabar->click();
  EXPECT_EQ(window.result(), mrOk);
  nuxtor::TNUXTORTable clientes;
  clientes.SetDatabaseName(folder + "/Empre001/Data/");
  clientes.SetTableName("Sclientes");
  clientes.Open();
  // FindField answers null for a missing field, which shows that the table was not given the new
  // column.
  EXPECT_EQ(clientes.FindField("ZZCAMPO_001"), nullptr);
}

TEST_F(ConfigWindowTest, TheConfiguratorSavesOnNoAndRefusesToRemoveASavedField) {
  TKelvoConfigFilesNewForm window(*modules);
  window.show();
  window.ComboFiles->setCurrentIndex(11);
  window.B_Incluir->click();
  window.EditTitulo->setText("Ruta");
  window.EditMensaje->setText("Ruta de reparto");
  window.ComboTipo->setCurrentText("AutoIncrementado");
  window.B_Aceptar->click();
  // The opposite answer to the one in the test before: No goes past the warning and saves.
  answers = {mrNo};
  window.B_Grabar->click();
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(shown.back(), "Proceso concluido con éxito.");
  EXPECT_EQ(window.result(), mrOk);

  // A second window reads the dictionary afresh, so the field it lists has been saved and no
  // longer counts as new. That is why BorrarField() refuses it below.
  TKelvoConfigFilesNewForm again(*modules);
  again.show();
  again.ComboFiles->setCurrentIndex(11);
  ASSERT_EQ(again.ListaFields->topLevelItemCount(), 1);
  EXPECT_EQ(again.ListaFields->topLevelItem(0)->text(2), "AutoIncrementado");
  again.ListaFields->setCurrentItem(again.ListaFields->topLevelItem(0));
  again.BorrarField();
  EXPECT_EQ(shown.back(), "Solamente los campos nuevos pueden ser borrados.");
  EXPECT_EQ(again.Nodes.size(), 1u);
}

TEST_F(ConfigWindowTest, TheFirstRunOpensTheRegisteredWindowAndKeepsTheCompanyTableOpen) {
  RegisterConfigMainForm(*modules);
  bool checked = false;
  // Runs inside the modal loop of ShowRegisteredWindow(). The reject() at its end is what lets
  // that call return.
  QTimer::singleShot(0, [&] {
    auto* window = qobject_cast<TConfigMainForm*>(QApplication::activeModalWidget());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->InsideInstalation);
    EXPECT_FALSE(window->BitBtn1->isEnabled()) << "until the company is loaded";
    checked = true;
    window->reject();
  });
  TWindowRequest request;
  request.ClassName = "TConfigMainForm";
  request.Properties.insert("InsideInstalation", true);
  // True although the window was rejected: the answer tells that it was shown, not that it was
  // accepted.
  EXPECT_TRUE(ShowRegisteredWindow(request));
  EXPECT_TRUE(checked);
  EXPECT_TRUE(modules->SistemaFiles.FE_EMPRESA.Active());
  // The registration was made with this test's modules, which TearDown destroys, so it must not
  // outlive the test.
  UnregisterWindowClass("TConfigMainForm");
}

TEST_F(ConfigWindowTest, TheLogoKeepsThePictureFilesOwnBytes) {
  const std::string file = dir.File("logo.png");
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(QString::fromStdString(file), "PNG"));
  std::ifstream in(file, std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being read as a function
  // declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  TImageLoadForm editor;
  // The editor is not shown in this test, so isVisible() would be false in any case. isVisibleTo()
  // tells whether the label would appear with its window.
  EXPECT_TRUE(editor.LabelImagen->isVisibleTo(&editor));
  editor.LoadFile(QString::fromStdString(file));
  // The bytes must be those of the file and not a new encoding of the decoded image, which could
  // differ while looking the same.
  EXPECT_EQ(editor.Picture(), bytes);
  EXPECT_EQ(editor.ActualExtension, ".png");
  EXPECT_FALSE(editor.LabelImagen->isVisibleTo(&editor));
  std::ofstream(dir.File("roto.png")) << "no es una imagen";
  EXPECT_THROW(editor.LoadFile(QString::fromStdString(dir.File("roto.png"))), ErrorMessages);
  EXPECT_EQ(editor.Picture(), bytes) << "a failed load keeps the picture";
  editor.BorrarClick();
  EXPECT_TRUE(editor.Picture().empty());

  TConfigMainForm& window = Open();
  // Set directly, without the picture window, so the rest of the test covers just the way from
  // LogoBytes to the stored field.
  window.LogoBytes = bytes;
  window.AceptarBtn012Click();
  form.reset();
  nuxtor::TNUXTORTable company;
  company.SetDatabaseName(folder + "/");
  company.SetTableName("Sempresas");
  company.Open();
  EXPECT_EQ(company.FieldByName("FE_LOGO")->AsBytes(), bytes);
}

TEST_F(ConfigWindowTest, TheConsolidatingCompanyIsPickedFromTheAccountingCompanies) {
  TConfigMainForm& window = Open();
  const std::string accounting = dir.File("Contab");
  window.E_DirectorioContabilidad->setText(QString::fromStdString(accounting));
  // The folder does not exist yet, so the first click can give nothing but the message.
  window.OvcAttachedButton2Click();
  EXPECT_EQ(shown, std::vector<std::string>{
                       "El archivo de Empresas contables no se encuentra en el directorio especificado."});

  fs::create_directories(accounting + "/DataSistema");
  {
    // The inner scope ends the table's life before the browser opens the same file.
    nuxtor::TNUXTORTable companies;
    companies.SetDatabaseName(accounting + "/DataSistema/");
    companies.SetTableName("qzCEmpresas");
    for (const char* field : {"CODIGO", "DESCRIPCION", "UBICACION"})
      companies.NUXTORFieldDefs().Add(field, nuxtor::ftString, 30);
    companies.CreateTable();
    companies.Open();
    for (auto [code, name, place] :
         {std::tuple{"C01", "Contable Uno", "EMPRE001"}, {"C02", "Contable Dos", "EMPRE002"}}) {
      companies.Append();
      companies.FieldByName("CODIGO")->SetAsString(code);
      companies.FieldByName("DESCRIPCION")->SetAsString(name);
      companies.FieldByName("UBICACION")->SetAsString(place);
      companies.Post();
    }
  }
  // The browser is opened through its registration, so this has to come before the second click.
  RegisterInquiryWindows();
  QTimer::singleShot(0, [] {
    auto* browser = qobject_cast<TKelvoInfoForm*>(QApplication::activeModalWidget());
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->windowTitle(), "INFORMACION DE EMPRESAS");
    ASSERT_EQ(browser->Rows().RecordCount(), 2);
    // Row 1 is the second record. Its code and place are joined with a dash and a backslash is
    // added: "C02" and "EMPRE002" give "C02-EMPRE002\".
    browser->ListItems->setCurrentIndex(browser->ListItems->model()->index(1, 0));
    browser->ListItemsDblClick();
  });
  window.OvcAttachedButton2Click();
  EXPECT_EQ(window.Edit_CodeEmpresa->text(), "C02-EMPRE002\\");
}

// ---- The directory picker --------------------------------------------------

TEST_F(ConfigWindowTest, ThePickerCreatesANestedDirectoryOnYesAndNeverMovesTheWorkingDirectory) {
  const QString working = QDir::currentPath();
  TDirectorios picker;
  picker.IsOnlyDirectory = true;
  picker.SourcePath = QString::fromStdString(folder);
  // A relative path is resolved against SourcePath, so its three levels are expected under the
  // company folder.
  picker.Start("Nuevo\\Datos\\2026\\");
  picker.show();
  EXPECT_FALSE(picker.FileListBox1->isVisible());
  // No answers are scripted, so the question gets the default Yes.
  picker.B_Aceptar->click();
  EXPECT_EQ(shown, std::vector<std::string>{"El directorio de datos no existe. Desea crearlo ?  "});
  EXPECT_TRUE(fs::is_directory(folder + "/Nuevo/Datos/2026"));
  EXPECT_EQ(picker.result(), QDialog::Accepted);
  EXPECT_EQ(QDir::currentPath(), working);

  // No: closes with the name as typed, nothing created.
  TDirectorios other;
  other.SourcePath = QString::fromStdString(folder);
  other.Start("Otro\\");
  answers = {mrNo};
  other.B_Aceptar->click();
  // No refuses the creation but not the choice: the picker still closes as accepted.
  EXPECT_EQ(other.result(), QDialog::Accepted);
  EXPECT_EQ(other.Data->text(), "Otro\\");
  EXPECT_FALSE(fs::exists(folder + "/Otro"));
}

TEST_F(ConfigWindowTest, ADirectoryThatCannotBeCreatedRaisesAndThePickerStaysOpen) {
  // A plain file where a folder of the path should be: nothing can be made
  // under it, whoever runs the test (the owner of the machine included).
  std::ofstream(folder + "/archivo") << "x";
  TDirectorios picker;
  picker.SourcePath = QString::fromStdString(folder);
  picker.Start("archivo\\Datos\\");
  picker.show();
  answers = {mrYes};
  picker.B_Aceptar->click();
  // The failure reaches the application's handler as an exception, which leaves the picker before
  // it can close.
  EXPECT_EQ(errors, std::vector<std::string>{"El directorio propuesto no pudo ser creado"});
  EXPECT_TRUE(picker.isVisible());
  EXPECT_EQ(picker.result(), 0);
  EXPECT_FALSE(fs::exists(folder + "/archivo/Datos"));
}

TEST_F(ConfigWindowTest, BrowsingKeepsTheEditOnCancelAndTakesTheListsDirectoryOnOk) {
  TConfigMainForm& window = Open();
  window.E_DirectorioHistoria->setText("Empre001\\Historia\\");
  QTimer::singleShot(0, [] {
    auto* picker = qobject_cast<TDirectorios*>(QApplication::activeModalWidget());
    ASSERT_NE(picker, nullptr);
    picker->Data->setText("cualquier cosa");
    picker->B_Cancelar->click();
  });
  // Blocks until the queued step has closed the picker. What was typed there is dropped, because
  // it was cancelled.
  window.S1Click(window.E_DirectorioHistoria);
  EXPECT_EQ(window.E_DirectorioHistoria->text(), "Empre001\\Historia\\");

  QTimer::singleShot(0, [this] {
    auto* picker = qobject_cast<TDirectorios*>(QApplication::activeModalWidget());
    ASSERT_NE(picker, nullptr);
    // Both sides are made canonical, so that symbolic links in the temporary path do not make
    // equal directories look different.
    EXPECT_EQ(QDir(QString::fromStdString(picker->DirectoryListBox1->Directory())).canonicalPath(),
              QDir(QString::fromStdString(folder + "/Empre001/Historia")).canonicalPath());
    picker->DirectoryListBox1->SetDirectory(folder + "/Empre001/Data");
    picker->B_Aceptar->click();
  });
  window.S1Click(window.E_DirectorioHistoria);
  // The edit gets the path in its stored form, with a backslash at the end, and not as the file
  // system spells it.
  EXPECT_EQ(window.E_DirectorioHistoria->text().toStdString(),
            TPathMapper::ToStored(fs::canonical(folder + "/Empre001/Data").string()) + "\\");
}

TEST_F(ConfigWindowTest, AnUnreadableDriveGoesBackWithUnidadNoDisponible) {
  // The prefix is mapped, so the drive appears in the box, but its folder does not exist and
  // cannot be read.
  PathMapper().MapPrefix("Q:", folder + "/no-existe");
  TDirectorios picker;
  picker.Start(QString::fromStdString(folder));
  ASSERT_EQ(picker.DirectoryListBox1->Directory(), folder);
  TDriveComboBox& drives = *picker.DriveComboBox1;
  const int unreadable = drives.findText("Q:");
  ASSERT_GE(unreadable, 0);
  const QString before = drives.Drive();
  // As the user picks it: the box shows it, then reports the choice.
  drives.setCurrentIndex(unreadable);
  // Qt emits activated() for a choice by the user and not for setCurrentIndex(), so the signal is
  // sent by hand.
  emit drives.activated(unreadable);
  EXPECT_EQ(errors, std::vector<std::string>{"Unidad no disponible"});
  EXPECT_EQ(drives.Drive(), before);
  EXPECT_EQ(picker.DirectoryListBox1->Directory(), folder);
}

}  // namespace
