// The record operations of the master-file window on a copied demo company,
// offscreen, through its tool buttons: include, save, modify, the record
// lock against a second process, delete in one transaction, the recent
// records, previous and next, pictures as files, statistics and links.
#include "masters/main_form_files.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include "core/path_mapper.h"
#include "core/picture_files.h"
#include "core/shell/app_exception.h"
#include "core/shell/image_load_form.h"
#include "core/widgets/kelvo_icons.h"
#include "core/widgets/kelvo_imager.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_blob_stream.h"
#include "engine/storage/engine_error.h"
#include "core/browser/info_form.h"
#include "masters/master_services.h"
#include "masters/record_mover.h"
#include "core/statistics_record.h"
#include "tests/documents_posting/posting_fixture.h"
#include "tests/support/scenario.h"

namespace {

// Code, name, zone, e-mail and a picture; the nine standard keys.
std::string Layout() {
  // The text is in Windows-1252 with CR LF, as layouts are stored: F3 is "ó". The literal is split
  // after that byte because the "d" of "digo" would be taken as a hex digit. Each object line ties
  // a control name, used by the tests to find it, to a table field.
  std::string text =
      "[Sombra]\r\n#Sombra=1\r\n[Ventana]\r\n6Caption=Archivo de Clientes\r\n1Width=760\r\n1Height=420\r\n"
      "[Objetos]\r\nobject Plantilla: TScrollBox\r\n"
      "object EditCode: TKelvoEdit, 120, 20, 100, 21, 0, 0, Plantilla, EditCode, FC_CODIGO,\r\n"
      "1HelpContext=0\r\n2MaxLength=30\r\nPTag=1\r\n9LabelInfo=C\xf3" "digo\r\n"
      "object EditName: TKelvoEdit, 120, 50, 300, 21, 0, 0, Plantilla, EditName, FC_DESCRIPCION,\r\n"
      "1HelpContext=1\r\nPTag=1\r\n9LabelInfo=Nombre\r\n"
      "object EditZona: TKelvoEdit, 120, 80, 100, 21, 0, 0, Plantilla, EditZona, FC_ZONA,\r\n"
      "1HelpContext=2\r\nPTag=1\r\n9LabelInfo=Zona\r\n"
      "object EditMail: TKelvoEdit, 120, 110, 200, 21, 0, 0, Plantilla, EditMail, FC_EMAIL,\r\n"
      "1HelpContext=3\r\nPTag=1\r\n9LabelInfo=Correo\r\n"
      "object Tel1: TKelvoEdit, 120, 140, 120, 21, 0, 0, Plantilla, Tel1, FC_MSGTEXTO1,\r\n"
      "1HelpContext=5\r\nPTag=1\r\n9LabelInfo=Celular\r\n"
      "object Foto: TPanel, 450, 20, 120, 120, 0, 0, Plantilla, Foto, FC_FOTO,\r\n"
      "DHint=Foto\r\n1HelpContext=4\r\nPTag=1\r\nQInfo=Foto\r\n"
      "[Controles]\r\n[Teclas]\r\n";
  const char* const keys[] = {"Anterior", "Siguiente", "Cancelar", "Imprimir", "B\xfasqueda",
                              "Incluir",  "Modificar", "Borrar",   "Grabar"};
  // Gives "0=1,0Anterior" up to "8=1,1Grabar". The index is the tool button's tag, so Click(5) is
  // Incluir, 6 Modificar, 7 Borrar, 8 Grabar and 2 Cancelar.
  for (int i = 0; i < 9; ++i) text += std::to_string(i) + "=1," + (i == 8 ? "1" : "0") + keys[i] + "\r\n";
  return text;
}

// A small customer window on top of the shared master-file form. It supplies the table, keys and
// layout the base needs, plus two switches for the tests: a scripted search and a delete that
// fails.
class TRecordsLeaf : public TKelvoMainFormFiles {
 public:
  // FormCreate is called here and not by the base, whose constructor could not reach this
  // override. The members are built before the body runs, so FormCreate may open history.
  explicit TRecordsLeaf(TKelvoDataModules& modules) : TKelvoMainFormFiles(modules) { FormCreate(); }

  void FormCreate() override {
    TKelvoMainFormFiles::FormCreate();
    PrefixImagen = "CLIENTES";
    LocalCaption = "Clientes";
    IConosPos[9] = 27;  // the exit's
    AddCommonImages(Image16x16, 9, NormalImages);
    // The customer and system files are opened before the pointers into them are handed to the
    // base as the configuration and fixed-part tables.
    modules_.ClientesFiles.ClientesConfigOpenFiles();
    modules_.SistemaFiles.SistemaOpenFiles();
    OpenSource("Sclientes");
    F_ConfigSource = &modules_.ClientesFiles.FC_CLIENTECONFIG;
    F_SourceFix = &modules_.SistemaFiles.FX_FIXED;
    HasFixed = true;
    // The fixed part of a customer is keyed by "9" plus the code. DeleteFixPart and the fixture's
    // Fixed look it up with the same pair.
    KeyFixed = '9';
    // Resolves to the layout that SetUp writes as FMASTER04.SYS, so that file must be in place
    // before the window is built.
    NameFormFile = LayoutFileName("04");
    KeyFieldName = LocalMasterKey = "FC_CODIGO";
    const TKelvoSettings& s = Settings();
    // Opened through qzDataBaseI. The delete test relies on rows removed from this table coming
    // back when the delete fails.
    modules_.SistemaFiles.Openfiles(history, "SHistoricoCliente" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules_.SistemaFiles.qzDataBaseI, true);
  }
  void ToolButton1Click(QObject*) override {}
  int GetOrigenMensaje(std::string&) override { return 0; }
  // Without a scripted choice the base runs and opens the real record browser, which is what the
  // last test exercises.
  bool ChooseRecord(std::string& code, std::string& text) override {
    if (!choose) return TKelvoMainFormFiles::ChooseRecord(code, text);
    return choose(code, text);
  }
  // Picture files are named after the record code, so the code is taken from the row being saved.
  void MoveDataParticular() override { MoveImagenes(F_Source->FieldByName("FC_CODIGO")->AsString()); }
  // The row's fixed part and its history go with it.
  void DeleteFixPart() override {
    // The code is read from the current customer row, so F_Source must still stand on it. A
    // customer without a fixed part is not an error.
    if (F_SourceFix->FindKey({nuxtor::Variant("9"), nuxtor::Variant(F_Source->FieldByName("FC_CODIGO")->AsString())}))
      F_SourceFix->Delete();
  }
  bool DeleteOtros(uint8_t) override {
    const std::string code = F_Source->FieldByName("FC_CODIGO")->AsString();
    // Next is called only for rows that stay, because a Delete already leaves the cursor on the
    // following row.
    for (history.First(); !history.Eof();) {
      if (history.FieldByName("FHC_CODCLIENTE")->AsString() == code) {
        history.Delete();
      } else {
        history.Next();
      }
    }
    // Thrown after the history rows are gone and not before, so the test proves that removals
    // already made are undone.
    if (fail_delete) throw std::runtime_error("fallo simulado al borrar");
    return true;
  }
  void FormCloseTables() { history.Close(); }

  std::function<bool(std::string&, std::string&)> choose;
  bool fail_delete = false;
  nuxtor::TNUXTORTable history;
};

// The other user, run as a separate process on the company folder in the first argument. It reads
// one command per line, "L C0002" to lock, "U C0002" to release and "D C0003" to delete, and
// answers "ok" or "missing". An empty line ends it.
KELVO_SCENARIO(records_other_user) {
  ResetSettings();
  UseCompany(args.at(0));
  // Both limits are kept low so that this process gives up soon on a row held by the window,
  // instead of leaving the test waiting for an answer.
  Settings()._MAXRETRYCOUNT = 1;
  Settings()._MAXWAITTIME = 5;
  TRecordingTerminator terminator;
  // The order of declaration matters: the table is destroyed first, then the modules, and last the
  // terminator they refer to.
  auto modules = std::make_unique<TKelvoDataModules>(terminator);
  ConnectCompany(*modules);
  nuxtor::TNUXTORTable table;
  const TKelvoSettings& s = Settings();
  modules->SistemaFiles.Openfiles(table, "Sclientes" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                  &modules->SistemaFiles.qzDataBaseI, true);
  for (std::string line = kelvo_test::ScenarioWait(); !line.empty(); line = kelvo_test::ScenarioWait()) {
    // Drops the command letter and the space, so "L C0002" gives "C0002". A command needs at least
    // two characters, otherwise substr throws.
    const std::string code = line.substr(2);
    if (!table.FindKey({nuxtor::Variant(code)})) {
      kelvo_test::ScenarioSay("missing");
      continue;
    }
    if (line[0] == 'L') {
      // The edit is left open on purpose: the row stays locked until a U command cancels it.
      table.Edit();
    } else if (line[0] == 'U') {
      table.Cancel();
    } else if (line[0] == 'D') {
      table.Delete();
    }
    // Sent after the action is done. When the test's ReadLine returns "ok", the lock is already
    // held or the row already gone.
    kelvo_test::ScenarioSay("ok");
  }
  return 0;
}

// Encodes an 8 by 6 single-colour image in memory, in the format Qt knows by that name, such as
// "PNG" or "JPG". No file is involved, so the tests can compare the bytes directly.
std::vector<uint8_t> PictureBytes(const char* format, QColor colour) {
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return {bytes.begin(), bytes.end()};
}

// Drives the window without real dialogs: exceptions end up in errors, message texts in prompts,
// and the replies come from answers.
class RecordOperationsTest : public PostingTest {
 protected:
  void SetUp() override {
    PostingTest::SetUp();
    // An EAbort is dropped without a trace, as it ends an operation quietly. Other standard
    // exceptions are kept by their text, so an empty errors list means that none of them reached
    // the application.
    SetApplicationExceptionHandler([this](std::exception_ptr error) {
      try {
        std::rethrow_exception(error);
      } catch (const nuxtor::EAbort&) {
      } catch (const std::exception& e) {
        errors.push_back(e.what());
      }
    });
    // Replies are taken from the front of answers in the order the questions appear, and mrOk is
    // given when the queue is empty. No box is shown, so a message cannot stall the test.
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      if (answers.empty()) return mrOk;
      const TModalResult answer = answers.front();
      answers.pop_front();
      return answer;
    });
    const TKelvoSettings& s = Settings();
    std::ofstream(ResolvePath(s.DATABASEPATH + s.SYSTEMPATH) + "/FMASTER04.SYS", std::ios::binary) << Layout();
    Settings()._MASTERTIMEACTIVE = false;
  }
  void TearDown() override {
    // The window goes first, while the modules it uses and the handlers that capture this fixture
    // are still there.
    window.reset();
    SetApplicationExceptionHandler(nullptr);
    ResetMasterServices();
    // Runs the deletions queued with deleteLater, which no event loop would pick up here, before
    // the base takes down what those objects may use.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    PostingTest::TearDown();
  }

  void Open() {
    window = std::make_unique<TRecordsLeaf>(*modules);
    window->AfterCreate();
    // A failed ASSERT returns from Open and not from the test. NoShowForm is how the window
    // reports that it could not start, and the first recorded error is printed with it.
    ASSERT_FALSE(window->NoShowForm) << (errors.empty() ? std::string() : errors[0]);
    window->show();
  }
  QLineEdit* Edit(const char* name) { return window->findChild<QLineEdit*>(name); }
  void Click(int tag) {
    QToolButton* button = window->ToolButton(tag);
    ASSERT_NE(button, nullptr);
    // A mouse click on a disabled button does nothing and reports nothing, so the state is checked
    // first to make a wrong mode visible.
    ASSERT_TRUE(button->isEnabled()) << tag;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // The search picks `code` (as the record browser would).
  void Choose(const std::string& code, const std::string& text = "") {
    // The strings are captured by copy and the choice stays until the next call, so repeated
    // clicks on Modificar pick the same record. The text becomes the entry in the recent list,
    // with the code standing in when it is empty.
    window->choose = [code, text](std::string& chosen, std::string& description) {
      chosen = code;
      description = text.empty() ? code : text;
      return true;
    };
  }
  // Reads a customer's row afresh through the dataset layer.
  std::optional<std::string> Customer(const std::string& code) {
    // Uses a table object of its own, so it sees what was written and not the window's pending
    // edit. A missing row gives no value, which differs from an empty name.
    nuxtor::TNUXTORTable table;
    const TKelvoSettings& s = Settings();
    modules->SistemaFiles.Openfiles(table, "Sclientes" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules->SistemaFiles.qzDataBaseI, true);
    if (!table.FindKey({nuxtor::Variant(code)})) return std::nullopt;
    return table.FieldByName("FC_DESCRIPCION")->AsString();
  }
  bool Fixed(const std::string& code) {
    nuxtor::TNUXTORTable& fixed = modules->SistemaFiles.FX_FIXED;
    // Refreshed first because FX_FIXED is shared with the window and may hold rows from before the
    // last change. The lookup moves its cursor.
    fixed.Refresh();
    return fixed.FindKey({nuxtor::Variant("9"), nuxtor::Variant(code)});
  }
  int History(const std::string& code) {
    nuxtor::TNUXTORTable& history = window->history;
    // Counts through the window's own history table, so the window must be open, and the table's
    // cursor ends past the last row.
    history.Refresh();
    int count = 0;
    for (history.First(); !history.Eof(); history.Next())
      if (history.FieldByName("FHC_CODCLIENTE")->AsString() == code) ++count;
    return count;
  }
  void AddHistory(const std::string& code) {
    nuxtor::TNUXTORTable& history = window->history;
    history.Append();
    history.FieldByName("FHC_Tipo")->SetAsInteger(1);
    history.FieldByName("FHC_CODEPRODUCTO")->SetAsString("P001");
    history.FieldByName("FHC_CODCLIENTE")->SetAsString(code);
    history.Post();
  }
  // A path in the program's own form, with backslashes and a closing separator. It has to go
  // through ResolvePath before it is given to std::filesystem.
  std::string PictureFolder() const {
    const TKelvoSettings& s = Settings();
    return s.DATABASEPATH + s.DATAPATH + "IMAGENES\\CLIENTES\\";
  }

  std::unique_ptr<TRecordsLeaf> window;
  std::vector<std::string> errors;
  std::deque<TModalResult> answers;
};

TEST_F(RecordOperationsTest, IncludeStaysInIncludeAndModifyReturnsToBrowse) {
  Open();
  Click(5);
  EXPECT_EQ(window->Operacion, 1);
  EXPECT_EQ(window->Panels[1]->text(), "INCLUIR");
  EXPECT_TRUE(window->ToolButton(4)->isEnabled());
  // Button 4 is the search while browsing. During an include it stays enabled but turns into the
  // import.
  EXPECT_EQ(window->ToolButton(4)->toolTip(), "Importar");
  EXPECT_FALSE(window->ToolButton(6)->isEnabled());
  Edit("EditCode")->setText("C0100");
  Edit("EditName")->setText("Ferretería Central");
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(Customer("C0100"), "Ferretería Central");
  EXPECT_EQ(window->Operacion, 1);           // ready for the next one
  EXPECT_EQ(Edit("EditCode")->text(), "");  // with fresh defaults
  EXPECT_TRUE(prompts.empty());

  // A code already in use: the warning, nothing written.
  Edit("EditCode")->setText("C0001");
  Edit("EditName")->setText("Duplicado");
  Click(8);
  ASSERT_EQ(prompts.size(), 1u);
  // The field is named by its label in the layout, "Código" here and "Nombre" in the message for
  // the empty name.
  EXPECT_EQ(prompts[0], "El registro Código C0001, ya se encuentra incluido. Modifique su selección.");
  EXPECT_EQ(Customer("C0001"), "Inversiones La Esquina, C.A.");
  // The refused code is cleared so that the clerk has to type another one.
  EXPECT_EQ(Edit("EditCode")->text(), "");
  // The name left empty: the message, the insert cancelled, the values and
  // the mode kept.
  Edit("EditCode")->setText("C0101");
  Edit("EditName")->clear();
  Click(8);
  EXPECT_EQ(errors, (std::vector<std::string>{"El campo Nombre debe contener un dato válido."}));
  EXPECT_EQ(window->Operacion, 1);
  EXPECT_EQ(Edit("EditCode")->text(), "C0101");
  EXPECT_EQ(Customer("C0101"), std::nullopt);
  EXPECT_EQ(window->F_Source->State(), nuxtor::dsBrowse);
  // Cancelling an include asks nothing.
  prompts.clear();
  Click(2);
  EXPECT_EQ(window->Operacion, 0);
  EXPECT_TRUE(prompts.empty());

  // Modify: the record locked and loaded; unchanged cancel asks nothing,
  // changed cancel asks; the save goes back to browse with an empty screen.
  Choose("C0002", "Bodega El Sol");
  Click(6);
  EXPECT_EQ(window->Operacion, 2);
  EXPECT_EQ(window->Panels[1]->text(), "EDITAR");
  EXPECT_EQ(Edit("EditName")->text(), "Bodega El Sol");
  EXPECT_EQ(window->F_Source->State(), nuxtor::dsEdit);
  // Back to browse without a question, as nothing was changed. The click on Modificar after this
  // therefore runs the search again.
  Click(2);
  EXPECT_TRUE(prompts.empty());
  Click(6);
  Edit("EditName")->setText("Bodega El Sol Naciente");
  answers = {mrNo};
  Click(2);
  EXPECT_EQ(prompts, (std::vector<std::string>{"Cancelar sin guardar los cambios ? "}));
  // Answering No keeps the window in modify mode with the typed name, which the next steps go on
  // using.
  EXPECT_EQ(window->Operacion, 2);
  // A required field left empty in modify mode: the message, the record
  // still in edit state and locked, nothing written; then the save.
  errors.clear();
  Edit("EditName")->clear();
  Click(8);
  EXPECT_EQ(errors, (std::vector<std::string>{"El campo Nombre debe contener un dato válido."}));
  EXPECT_EQ(window->Operacion, 2);
  EXPECT_EQ(window->F_Source->State(), nuxtor::dsEdit);
  EXPECT_EQ(Customer("C0002"), "Bodega El Sol");
  Edit("EditName")->setText("Bodega El Sol Naciente");
  Click(8);
  // The one error is the earlier complaint about the empty name, as the list was not cleared. A
  // size of 1 means the save added none.
  ASSERT_EQ(errors.size(), 1u) << errors.back();
  EXPECT_EQ(window->Operacion, 0);
  EXPECT_EQ(Edit("EditName")->text(), "");
  EXPECT_EQ(Customer("C0002"), "Bodega El Sol Naciente");
  // The recent list holds the record once.
  EXPECT_EQ(window->Url_Users->count(), 1);
  // C0002 was opened twice and is listed once. The included C0100 is not in the list.
  EXPECT_EQ(window->SearchSource, QStringList{"C0002"});
}

TEST_F(RecordOperationsTest, ClosingAsksOnlyWhereThePartSays) {
  Open();
  Click(5);
  Edit("EditName")->setText("Sin guardar");
  // No means do not abandon: the close is refused and the text typed stays in place.
  answers = {mrNo};
  window->close();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(prompts, (std::vector<std::string>{"Abandonar Incluir ? "}));
  EXPECT_EQ(Edit("EditName")->text(), "Sin guardar");
  // Modify with a change asks on the way out; the time-out asks nothing.
  Click(2);
  Choose("C0003");
  Click(6);
  Edit("EditName")->setText("Otro nombre");
  prompts.clear();
  answers = {mrNo};
  window->close();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(prompts, (std::vector<std::string>{"Salir sin guardar los cambios ? "}));
  prompts.clear();
  // Discards the edit without asking, so the close that follows finds nothing pending. The
  // customer's name is read back to show that it was dropped and not saved.
  window->DropPendingEdit();
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(prompts.empty());
  EXPECT_EQ(Customer("C0003"), "Distribuidora Oriente, S.R.L.");
}

TEST_F(RecordOperationsTest, ADuplicateCodeIsWarnedOnceAndNotWhileAMenuOpens) {
  Open();
  window->activateWindow();
  // Focus events need an active window, and the checks below depend on the code field really
  // gaining and losing the focus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  Click(5);
  Edit("EditName")->setText("Duplicado");
  Edit("EditCode")->setFocus();
  QTest::keyClicks(Edit("EditCode"), "C0001");
  // A message box takes the focus from the code field while it is shown,
  // which ends the field's edit.
  SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    prompts.push_back(text);
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    return mrOk;
  });
  // The clerk opens the menu: that is not leaving the field, so no warning
  // comes up under the opening menu.
  window->MenuArchivos->popup(window->mapToGlobal(QPoint(0, 0)));
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
  EXPECT_TRUE(prompts.empty()) << prompts[0];
  window->MenuArchivos->close();
  // Typed again and saved (from the menu or its key) with the focus in the
  // code field.
  Edit("EditCode")->setFocus();
  // Selects the earlier text so that typing replaces it; otherwise the field would read
  // "C0001C0001".
  Edit("EditCode")->selectAll();
  QTest::keyClicks(Edit("EditCode"), "C0001");
  ASSERT_EQ(QApplication::focusWidget(), Edit("EditCode"));
  // click() leaves the focus where it is, as a menu or a shortcut would. A simulated mouse press
  // could move it and end the field's edit before the save.
  window->ToolButton(8)->click();
  EXPECT_EQ(prompts, std::vector<std::string>{"El registro Código C0001, ya se encuentra incluido. Modifique su "
                                              "selección."});
  EXPECT_EQ(Edit("EditCode")->text(), "");
  EXPECT_EQ(Customer("C0001"), "Inversiones La Esquina, C.A.");
}

TEST_F(RecordOperationsTest, TheRecordLockAgainstAnotherUser) {
  Open();
  kelvo_test::ScenarioProcess other("records_other_user", {folder});
  other.SendLine("L C0002");
  // Waiting for the reply guarantees that the row is locked before this window tries to take it.
  ASSERT_EQ(other.ReadLine(), "ok");
  // Held by the other user: the message until Cancel, then browse.
  Choose("C0002");
  // OK tries the lock again and Cancel gives up. Two answers therefore make the same message
  // appear exactly twice.
  answers = {mrOk, mrCancel};
  Click(6);
  EXPECT_EQ(prompts, (std::vector<std::string>(
                         2, "El registro se encuentra actualmente en edición por otro usuario.\rIntente mas tarde.")));
  EXPECT_EQ(window->Operacion, 0);
  other.SendLine("U C0002");
  ASSERT_EQ(other.ReadLine(), "ok");
  // Deleted by the other user while this window stood on it: one error,
  // the record blocked (no spinning).
  prompts.clear();
  // Puts the table on C0003 before the other process deletes it, so that the lock is attempted on
  // a row that no longer exists.
  ASSERT_TRUE(window->F_Source->FindKey({nuxtor::Variant("C0003")}));
  other.SendLine("D C0003");
  ASSERT_EQ(other.ReadLine(), "ok");
  // True means the record could not be taken. A single message is accepted, either as an error or
  // as a prompt, since a loop that kept retrying would produce more.
  EXPECT_TRUE(window->RegistroBloqueado(*window->F_Source));
  EXPECT_EQ(errors.size() + prompts.size(), 1u) << (errors.empty() ? "" : errors[0]);
  EXPECT_NE(window->F_Source->State(), nuxtor::dsEdit);
  // An empty line ends the other process's loop, and the exit code 0 shows that it finished
  // normally.
  other.SendLine("");
  EXPECT_EQ(other.Wait(), 0);
}

TEST_F(RecordOperationsTest, ARecordChosenFromTheListWhileAnotherUserHoldsIt) {
  Open();
  kelvo_test::ScenarioProcess other("records_other_user", {folder});
  other.SendLine("L C0002");
  ASSERT_EQ(other.ReadLine(), "ok");
  // The question comes with the table free: the other user deletes a row
  // while it is shown.
  std::vector<std::string> deleted;
  // The other process is asked to delete a row from inside the handler, while the question is
  // still up. If the window held the table at that moment, the delete could not go through and no
  // "ok" would come back.
  SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    prompts.push_back(text);
    other.SendLine("D C0003");
    deleted.push_back(other.ReadLine());
    return mrCancel;
  });
  // Adds the entry to the recent list, and the change handler is then called directly, as if the
  // clerk had picked it.
  window->InsertCombo("C0002", "Bodega El Sol");
  window->Url_UsersChange();
  EXPECT_EQ(prompts, (std::vector<std::string>{
                         "El registro se encuentra actualmente en edición por otro usuario.\rIntente mas tarde."}));
  EXPECT_EQ(deleted, (std::vector<std::string>{"ok"}));
  EXPECT_EQ(window->Operacion, 0);
  EXPECT_FALSE(Customer("C0003"));
  // Let go by the other user: chosen again, it shows and is held here.
  prompts.clear();
  other.SendLine("U C0002");
  ASSERT_EQ(other.ReadLine(), "ok");
  // The refused entry is still the selected one, so running the handler again is enough to retry
  // it.
  window->Url_UsersChange();
  EXPECT_TRUE(prompts.empty());
  EXPECT_EQ(window->Operacion, 2);
  EXPECT_EQ(Edit("EditName")->text(), "Bodega El Sol");
  EXPECT_EQ(window->F_Source->State(), nuxtor::dsEdit);
  other.SendLine("");
  EXPECT_EQ(other.Wait(), 0);
}

TEST_F(RecordOperationsTest, DeleteIsAllOrNothing) {
  Open();
  AddHistory("C0002");
  AddHistory("C0003");
  // Taken as a baseline because the demo company may have history rows of its own. Later counts
  // are compared with it and not with 1.
  const int history = History("C0002");
  // A failure in the leaf's removals: the row, its fixed part and its
  // history stay.
  window->fail_delete = true;
  Choose("C0002");
  answers = {mrYes};
  Click(7);
  EXPECT_EQ(errors, (std::vector<std::string>{"fallo simulado al borrar"}));
  EXPECT_EQ(window->Operacion, 0);
  EXPECT_EQ(Customer("C0002"), "Bodega El Sol");
  EXPECT_TRUE(Fixed("C0002"));
  // The leaf had already removed these rows when it threw, so the unchanged count shows that the
  // whole delete was undone.
  EXPECT_EQ(History("C0002"), history);
  // Answered No: nothing.
  window->fail_delete = false;
  // The scripted search still returns C0002, so this click asks about the same record and is
  // stopped by the No.
  answers = {mrNo};
  Click(7);
  EXPECT_EQ(Customer("C0002"), "Bodega El Sol");
  // Visit two records, then delete one from modify mode: its entry leaves
  // the recent list, the other one stays and opens.
  Choose("C0001", "Inversiones");
  Click(6);
  Click(2);
  Choose("C0003", "Distribuidora");
  Click(6);
  ASSERT_EQ(window->Url_Users->count(), 3);  // C0002 was visited by the deletes above
  answers = {mrYes};
  // C0003 is still open from the click on Modificar, so the delete acts on the loaded record in
  // modify mode.
  Click(7);
  EXPECT_EQ(Customer("C0003"), std::nullopt);
  EXPECT_FALSE(Fixed("C0003"));
  EXPECT_EQ(History("C0003"), 0);
  EXPECT_EQ(History("C0002"), history);
  // Entries are in the order visited: C0002, C0001, C0003. Removing the last one leaves the first
  // two, and position 1 holds the same record in SearchSource and in the combo box.
  EXPECT_EQ(window->SearchSource, (QStringList{"C0002", "C0001"}));
  EXPECT_EQ(window->Url_Users->itemText(1), "Inversiones");
  EXPECT_EQ(window->Operacion, 0);
  window->Url_Users->setCurrentIndex(1);
  window->Url_UsersChange();
  EXPECT_EQ(window->Operacion, 2);
  EXPECT_EQ(Edit("EditCode")->text(), "C0001");
}

TEST_F(RecordOperationsTest, NextOnTheLastRowDisablesNextAndNeverPostsTheRecordLeft) {
  Open();
  Choose("C0002");
  Click(6);
  Edit("EditName")->setText("Cambio sin guardar");
  Click(1);
  EXPECT_EQ(Edit("EditCode")->text(), "C0003");
  // Moving on drops the unsaved name: C0002 is left unlocked and as it was, while C0003 is the one
  // now in edit state.
  EXPECT_EQ(Customer("C0002"), "Bodega El Sol");
  EXPECT_EQ(window->F_Source->State(), nuxtor::dsEdit);
  // C0003 is the last row, so there is nowhere to go. The record stays loaded and locked, and the
  // button is disabled to show the end.
  Click(1);
  EXPECT_FALSE(window->ToolButton(1)->isEnabled());
  EXPECT_TRUE(window->ToolButton(0)->isEnabled());
  EXPECT_EQ(Edit("EditCode")->text(), "C0003");  // still loaded and locked
  EXPECT_EQ(window->F_Source->State(), nuxtor::dsEdit);
  // Stepping back makes a following row available again, which enables the next button.
  Click(0);
  EXPECT_EQ(Edit("EditCode")->text(), "C0002");
  EXPECT_TRUE(window->ToolButton(1)->isEnabled());
}

TEST_F(RecordOperationsTest, PicturesLiveInFilesNamedAfterTheRecord) {
  std::filesystem::create_directories(ResolvePath(Settings().DATABASEPATH + Settings().DATAPATH + "IMAGENES"));
  // Set before the window opens. It lets pictures be kept as files outside the table.
  Settings().AllowImagenesExternas = true;
  Open();
  auto* imager = window->findChild<TKelvoImager*>();
  ASSERT_NE(imager, nullptr);
  // A picture kept in the row shows, and moves to a file at the next save.
  const std::vector<uint8_t> bmp = PictureAsBmp(PictureBytes("PNG", Qt::red));
  {
    // Writes the picture straight into the row, not through the screen, to start with a record
    // that has no picture file yet.
    nuxtor::TNUXTORTable& table = *window->F_Source;
    ASSERT_TRUE(table.FindKey({nuxtor::Variant("C0002")}));
    table.Edit();
    table.FieldByName("FC_FOTO")->SetAsBytes(bmp);
    table.Post();
  }
  Choose("C0002");
  Click(6);
  EXPECT_FALSE(imager->Picture().isNull());
  window->grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/masters_record_modify.png"));
  std::string none;
  // The first argument 0 stores the mark and 1 reads it back. The extension is passed by
  // reference, which is why named strings are used. The mark makes the next save treat the picture
  // as changed.
  window->MarkImage(0, imager, none);
  Click(8);
  // The file name is the field name plus the record code plus the extension, giving
  // "FC_FOTOC0002.Bmp".
  const std::string bmp_file = PictureFolder() + "FC_FOTOC0002.Bmp";
  EXPECT_TRUE(FileExists(bmp_file));
  EXPECT_EQ(Customer("C0002"), "Bodega El Sol");
  // Positions the table on the row again before reading it. The field must be empty, so the
  // picture is kept in the file and not in both places.
  window->F_Source->FindKey({nuxtor::Variant("C0002")});
  EXPECT_TRUE(window->F_Source->FieldByName("FC_FOTO")->AsBytes().empty());
  // Loaded back from the file; a JPEG replaces it and the ".Bmp" goes.
  Click(6);
  EXPECT_FALSE(imager->Picture().isNull());
  imager->SetPicture(PictureBytes("JPG", Qt::blue), ".JPG");
  std::string jpg = ".JPG";
  window->MarkImage(0, imager, jpg);
  Click(8);
  EXPECT_TRUE(FileExists(PictureFolder() + "FC_FOTOC0002.JPG"));
  EXPECT_FALSE(std::filesystem::exists(ResolvePath(PictureFolder()) + "FC_FOTOC0002.Bmp"));

  // A code with a slash stays inside the folder.
  Click(5);
  Edit("EditCode")->setText("A/B");
  Edit("EditName")->setText("Con barra");
  imager->SetPicture(bmp, ".Bmp");
  std::string bmp_extension = ".Bmp";
  window->MarkImage(0, imager, bmp_extension);
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  // The slash is replaced, so "A/B" gives "FC_FOTOA_B.Bmp" and not a file in a subfolder named
  // after the first part.
  EXPECT_TRUE(std::filesystem::exists(ResolvePath(PictureFolder()) + "FC_FOTOA_B.Bmp"));
  Click(2);

  // A folder that cannot be written: the picture stays in the row, with
  // the warning.
  const std::string native = ResolvePath(PictureFolder());
  // Read and search permission without write: existing files can be opened, but no new one can be
  // created.
  std::filesystem::permissions(native, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Root ignores permission bits, so a probe file shows whether the folder is really closed. The
  // checks on the warning run only when it is.
  const bool writable = static_cast<bool>(std::ofstream(native + "/probe"));  // root writes anyway
  std::filesystem::remove(native + "/probe");
  Choose("C0001");
  Click(6);
  imager->SetPicture(bmp, ".Bmp");
  window->MarkImage(0, imager, bmp_extension);
  prompts.clear();
  Click(8);
  // Permissions are restored before the results are checked, so that the folder can be used by the
  // steps below whatever the outcome.
  std::filesystem::permissions(native, std::filesystem::perms::owner_all);
  if (!writable) {
    EXPECT_EQ(prompts, (std::vector<std::string>{"La imagen no pudo ser grabada en " + PictureFolder() +
                                                 "; se conserva en el registro."}));
    window->F_Source->FindKey({nuxtor::Variant("C0001")});
    EXPECT_EQ(window->F_Source->FieldByName("FC_FOTO")->AsBytes(), bmp);
  }
  // (The same path with a folder that is a file instead, which no user
  // may write into.)
  const std::string folder_path = std::filesystem::path(native).parent_path().string();
  // The real folder is moved aside and a plain file takes its name, so no picture can be created
  // under that path even by root.
  std::filesystem::rename(folder_path, folder_path + "-aparte");
  std::ofstream(folder_path) << "no es carpeta";
  Choose("C0003");
  Click(6);
  imager->SetPicture(bmp, ".Bmp");
  window->MarkImage(0, imager, bmp_extension);
  prompts.clear();
  Click(8);
  EXPECT_EQ(prompts, (std::vector<std::string>{"La imagen no pudo ser grabada en " + PictureFolder() +
                                               "; se conserva en el registro."}));
  window->F_Source->FindKey({nuxtor::Variant("C0003")});
  EXPECT_EQ(window->F_Source->FieldByName("FC_FOTO")->AsBytes(), bmp);
  std::filesystem::remove(folder_path);
  // Put back because the delete below expects to find the JPEG of C0002 in this folder.
  std::filesystem::rename(folder_path + "-aparte", folder_path);

  // Delete removes the files once the row is gone.
  Choose("C0002");
  answers = {mrYes};
  Click(7);
  EXPECT_EQ(Customer("C0002"), std::nullopt);
  EXPECT_FALSE(FileExists(PictureFolder() + "FC_FOTOC0002.JPG"));
  // Only the files of the deleted code go; the picture of record A/B stays.
  EXPECT_TRUE(std::filesystem::exists(ResolvePath(PictureFolder()) + "FC_FOTOA_B.Bmp"));
}

TEST_F(RecordOperationsTest, StatisticsAndLinks) {
  Open();
  // Six columns edited: columns 6-20 keep their bytes.
  TStatisticsRecord record;
  // Gives every cell its own value, for example 2000 + 16 * 21 + 20 + 0.25 = 2356.25 for the last
  // one, so a cell written to the wrong place would be noticed.
  for (int year = 0; year < 3; ++year)
    for (int row = 0; row < 17; ++row)
      for (int column = 0; column < 21; ++column) record.Set(year, row, column, year * 1000 + row * 21 + column + 0.25);
  const std::string before = record.ToBlob();
  // Closes the first window before the second is built; otherwise Open would create the new one
  // while the old one still exists.
  window.reset();
  Open();
  window->DataEstadistics.assign(before.begin(), before.end());
  std::vector<std::string> titles;
  MasterServices().estadisticas = [&](QWidget*, TStatisticsRequest& request) {
    titles = request.column_titles;
    // Only the edited columns are handed over: 3 years by 17 rows by 6 columns, 306 values.
    // Returning true makes the window take the changed values back.
    EXPECT_EQ(request.values.size(), 3u * 17 * 6);
    for (double& value : request.values) value = 0;
    return true;
  };
  // The 5 is the index of the last column, so columns 0 to 5 are shown, six in all.
  window->ActiveEstadisticas(false, 5);
  EXPECT_EQ(titles.size(), 6u);
  const TStatisticsRecord after = TStatisticsRecord::FromBlob(
      std::string(reinterpret_cast<const char*>(window->DataEstadistics.data()), window->DataEstadistics.size()));
  for (int year = 0; year < 3; ++year)
    for (int row = 0; row < 17; ++row) {
      // Column 5 is the last one edited, 6 the first left alone and 20 the last of the record, so
      // an error of one column at the boundary would show.
      EXPECT_EQ(after.Get(year, row, 5), 0);
      EXPECT_EQ(after.Get(year, row, 6), record.Get(year, row, 6));
      EXPECT_EQ(after.Get(year, row, 20), record.Get(year, row, 20));
    }
  window->CancelarOtros();
  // After a cancel the totals are a full-size block of zeros and not an empty vector.
  EXPECT_EQ(window->DataEstadistics, std::vector<uint8_t>(TStatisticsRecord::kSize, 0));

  // Links on the labels of edits.
  std::vector<std::string> opened;
  MasterServices().abrir_enlace = [&](const std::string& address) { opened.push_back(address); };
  Click(5);
  auto* mail = Edit("EditMail");
  auto* label = window->findChild<QLabel*>("EditMailLabel");
  ASSERT_NE(label, nullptr);
  for (const char* text : {"www.ejemplo.com", "Ana@Correo.com", "https://www.x.com/A"}) {
    mail->setText(QString::fromUtf8(text));
    EXPECT_TRUE(label->font().underline()) << text;
    QTest::mouseClick(label, Qt::LeftButton);
  }
  EXPECT_EQ(opened, (std::vector<std::string>{"http://www.ejemplo.com", "mailto:ana@correo.com", "https://www.x.com/A"}));
  mail->setText("sin enlace");
  EXPECT_FALSE(label->font().underline());
  Click(2);
}

TEST_F(RecordOperationsTest, ThePictureEditorAndTextMessages) {
  Open();
  Click(5);
  auto* imager = window->findChild<TKelvoImager*>();
  const std::string file = dir.File("foto.jpg");
  {
    const std::vector<uint8_t> jpg = PictureBytes("JPG", Qt::green);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(jpg.data()),
                                                static_cast<std::streamsize>(jpg.size()));
  }
  // A file loaded in the editor: the picture changes and is marked with
  // the file's extension.
  QTimer::singleShot(0, [file] {
    auto* editor = qobject_cast<TImageLoadForm*>(QApplication::activeModalWidget());
    ASSERT_NE(editor, nullptr);
    editor->LoadFile(QString::fromStdString(file));
    editor->Track_Lightness->setValue(40);
    editor->B_Aceptar->click();
  });
  window->ManageImageForm(imager);
  EXPECT_FALSE(imager->Picture().isNull());
  EXPECT_EQ(imager->Options().Lightness, 40);  // the editor's options come back
  std::string extension;
  // With 1 as first argument the mark is read back, and the extension comes out as it was in the
  // file name, in lower case.
  window->MarkImage(1, imager, extension);
  EXPECT_EQ(extension, ".jpg");
  EXPECT_TRUE(window->IsModify());
  // Esc: the picture and its options stay as they were.
  const std::vector<uint8_t> kept = imager->Bytes();
  const TImagerOptions options = imager->Options();
  QTimer::singleShot(0, [] {
    auto* editor = qobject_cast<TImageLoadForm*>(QApplication::activeModalWidget());
    ASSERT_NE(editor, nullptr);
    // The editor starts from the options accepted last time. The change to -60 and the removal
    // that follow must both be dropped by Esc.
    EXPECT_EQ(editor->Track_Lightness->value(), 40);
    editor->Track_Lightness->setValue(-60);
    editor->BorrarClick();
    QTest::keyClick(editor, Qt::Key_Escape);
  });
  window->ManageImageForm(imager);
  EXPECT_EQ(imager->Bytes(), kept);
  EXPECT_EQ(imager->Options(), options);
  // Removed in the editor: the control empties, drawn stretched.
  QTimer::singleShot(0, [] {
    auto* editor = qobject_cast<TImageLoadForm*>(QApplication::activeModalWidget());
    ASSERT_NE(editor, nullptr);
    editor->BorrarClick();
    editor->B_Aceptar->click();
  });
  window->ManageImageForm(imager);
  EXPECT_TRUE(imager->Empty());
  EXPECT_TRUE(imager->Stretch());
  // Accepting a removal also resets the options: the lightness goes from 40 back to 0.
  EXPECT_EQ(imager->Options().Lightness, 0);

  // Text messages: the user's permission, then the phones on the screen.
  EXPECT_EQ(window->OkMensajeria('C'), "");
  EXPECT_EQ(prompts.back(), "Operación no disponible.");
  Settings().AllowMensajes = true;
  EXPECT_EQ(window->OkMensajeria('C'), "");
  EXPECT_EQ(prompts.back(), "No existen teléfonos asignados para el servicio.");
  Edit("Tel1")->setText("0414-1112233");
  const std::string phones = window->OkMensajeria('C');
  // Each phone is written as its label, "@", the number and a tab. Tel1 has the label "Celular" in
  // the layout.
  EXPECT_EQ(phones, "Celular@0414-1112233\t");
  std::string sent;
  MasterServices().mensajes = [&](QWidget*, const std::string& list, int, const std::string&) { sent = list; };
  window->EnviarMensajesDeTexto(phones);
  EXPECT_EQ(sent, "Celular@0414-1112233\t");
  Click(2);
}

TEST_F(RecordOperationsTest, SearchPicksThroughTheRecordBrowser) {
  Open();
  QString caption;
  // No choice has been scripted here, so the click on Modificar opens the real browser. The timer
  // runs in its event loop, picks the second row and accepts it with Enter.
  QTimer::singleShot(0, [&caption] {
    auto* browser = qobject_cast<TKelvoInfoForm*>(QApplication::activeModalWidget());
    ASSERT_NE(browser, nullptr);
    caption = browser->windowTitle();
    browser->ListItems->setCurrentIndex(browser->ListItems->model()->index(1, 0));
    QTest::keyClick(browser->ListItems, Qt::Key_Return);
  });
  Click(6);
  EXPECT_EQ(caption, "ARCHIVO DE CLIENTES");  // the browser shows its title
  EXPECT_EQ(window->Operacion, 2);
  EXPECT_FALSE(Edit("EditCode")->text().isEmpty());
  EXPECT_EQ(window->SearchSource, QStringList{Edit("EditCode")->text()});
  // Cleared once the browser has closed, so the window does not go on believing that a search is
  // still open.
  EXPECT_FALSE(window->InsideInfo);
  // Closing the browser without a choice goes back to browse.
  Click(2);
  // Closes the browser without picking, which must leave the window browsing and not in modify
  // mode with an empty record.
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  Click(6);
  EXPECT_EQ(window->Operacion, 0);
}

}  // namespace
