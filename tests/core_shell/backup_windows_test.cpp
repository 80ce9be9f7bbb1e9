// The chooser TCopyDirectorios and the backup and restore dialogs, opened
// from the system menu and driven as a user would (offscreen).
#include <filesystem>
#include <fstream>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/backup/backup_texts.h"
#include "core/backup/backup_volumes.h"
#include "core/shell/backup_windows.h"
#include "core/shell/copy_directorios.h"
#include "core/shell/recupera_datos.h"
#include "core/shell/respaldo_datos.h"
#include "core/widgets/directory_lists.h"
#include "tests/core_shell/shell_fixture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Adds to ShellTest a temporary directory that holds one folder, Sub, spelled in mixed case so
// that the tests can type it in capitals.
class BackupWindowsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    fs::create_directories(dir.File("Sub"));
  }
  bool Shown(const std::string& text) const {
    for (const TShownMessage& message : shown) {
      if (message.text == text) return true;
    }
    return false;
  }
  // Runs `step` on the modal window once its exec() has started.
  template <typename Window>
  void WhenShown(std::function<void(Window&)> step) {
    // The timer fires once an event loop runs, which here is the one started by exec(). WhenShown
    // must therefore be called before the statement that opens the window. The cast gives null
    // when no modal window is open or when it is of another class, and ASSERT_NE then leaves the
    // lambda alone, not the test.
    QTimer::singleShot(0, [step] {
      auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
      ASSERT_NE(window, nullptr);
      step(*window);
    });
  }
  // The temporary stream is closed at the end of the statement, so the file is complete on disk
  // when the function returns.
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  kelvo_test::TempDir dir;
};

TEST_F(BackupWindowsTest, RelativePathIsCheckedAgainstSourcePathWithoutChangingDirectory) {
  const fs::path working = fs::current_path();
  TCopyDirectorios chooser;
  chooser.SourcePath = QString::fromStdString(dir.path());
  // Typed in capitals while the folder on disk is Sub: the name must be found whatever its case,
  // and the list must end up with the spelling on disk.
  chooser.Data->setText("SUB");
  chooser.DataExit();
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(chooser.DirectoryListBox1->Directory(), dir.File("Sub"));

  // A missing one is offered and created there, not in the working directory.
  SetMessageDlgHandler([this](const std::string& text, TMsgDlgType type, TMsgDlgButtons) {
    // Replaces the fixture's handler: boxes are still recorded in `shown`, but a question is now
    // answered Yes.
    shown.push_back({text, type});
    return mrYes;
  });
  chooser.Data->setText("Nuevo/Uno");
  chooser.DataExit();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "El directorio de datos no existe. Desea crearlo ?.");
  EXPECT_TRUE(fs::is_directory(dir.File("Nuevo/Uno")));
  EXPECT_FALSE(fs::exists(working / "Nuevo"));
  EXPECT_EQ(fs::current_path(), working);
}

TEST_F(BackupWindowsTest, LeavingTheFieldForADirectoryThatCannotBeMadeAsksAndWarnsOnce) {
  // A plain file stands where the path needs a folder, so creating Archivo/Nuevo has to fail.
  Write(dir.File("Archivo"), "no es un directorio");
  SetMessageDlgHandler([this](const std::string& text, TMsgDlgType type, TMsgDlgButtons) {
    shown.push_back({text, type});
    return mrYes;
  });
  TCopyDirectorios chooser;
  chooser.SourcePath = QString::fromStdString(dir.path());
  chooser.show();
  chooser.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&chooser));
  chooser.Data->setFocus();
  chooser.Data->setText("Archivo/Nuevo");
  // The check runs here through a real focus change instead of a direct DataExit() call. The two
  // boxes it opens must not start it again, hence exactly one question and one warning below.
  QTest::keyClick(chooser.Data, Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), chooser.Data);
  std::vector<std::string> texts;
  for (const TShownMessage& message : shown) texts.push_back(message.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"El directorio de datos no existe. Desea crearlo ?.",
                                             "El directorio propuesto no pudo ser creado"}));
}

TEST_F(BackupWindowsTest, LockedDirectoryIsLeftAsTypedAndCancelGivesBackOriginal) {
  TCopyDirectorios chooser;
  chooser.SourcePath = QString::fromStdString(dir.path());
  // With the lock set, DataExit() neither asks nor creates anything, even for a path that does not
  // exist.
  chooser.LockDirectorio = true;
  chooser.Original = "ORIGINAL";
  chooser.Data->setText("NO/EXISTE");
  chooser.DataExit();
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(chooser.Data->text(), "NO/EXISTE");
  EXPECT_FALSE(fs::exists(dir.File("NO")));
  // exec() blocks, so the click that ends it is queued beforehand.
  QTimer::singleShot(0, &chooser, [&] { chooser.B_Cancelar->click(); });
  EXPECT_EQ(chooser.exec(), mrCancel);
  EXPECT_EQ(chooser.Original, "ORIGINAL");

  chooser.Data->setText("SUB");
  QTimer::singleShot(0, &chooser, [&] { chooser.B_Aceptar->click(); });
  EXPECT_EQ(chooser.exec(), mrOk);
  EXPECT_EQ(chooser.Original, "SUB");
}

TEST_F(BackupWindowsTest, UnmappedDriveIsRefusedAndThePreviousPutBack) {
  PathMapper().MapPrefix("D:", dir.path());
  TCopyDirectorios chooser;
  chooser.SetDirectory("D:\\Sub");
  EXPECT_EQ(chooser.DriveComboBox1->Drive(), "D:");
  EXPECT_EQ(chooser.Data->text(), "D:\\Sub");
  // Only D: was mapped, so B: leads nowhere; the drive box and the list must both return to where
  // they were.
  chooser.DriveComboBox1Change("B:");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, kUnidadNoDisponible);
  EXPECT_EQ(chooser.DriveComboBox1->Drive(), "D:");
  EXPECT_EQ(chooser.DirectoryListBox1->Directory(), dir.File("Sub"));
}

TEST_F(BackupWindowsTest, DirectoryOnlyLayoutHidesTheFiles) {
  TCopyDirectorios chooser;
  chooser.ActiveShort = true;
  QTimer::singleShot(0, &chooser, [&] {
    EXPECT_EQ(chooser.width(), 480);
    EXPECT_EQ(chooser.DirectoryListBox1->width(), 440);
    EXPECT_EQ(chooser.Data->width(), 440);
    EXPECT_FALSE(chooser.FileListBox1->isVisible());
    EXPECT_FALSE(chooser.Marcar->isVisible());
    chooser.B_Cancelar->click();
  });
  chooser.exec();
}

TEST_F(BackupWindowsTest, TheSourceChosenInTheChooserStaysAndTicksEveryFileAgain) {
  const std::string data = dir.File("Empre001/Data");
  fs::create_directories(data);
  Settings().DATAPATH = data + "/";
  TRespaldoDatos dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // Unticked first, so that finding it ticked at the end shows that choosing a source did it.
  dialog.AllFiles->setChecked(false);
  QString chosen;
  WhenShown<TCopyDirectorios>([&chosen, this](TCopyDirectorios& chooser) {
    // As a double click in the directory list does.
    chooser.DirectoryListBox1->SetDirectory(dir.File("Sub"));
    chosen = chooser.Data->text();
    chooser.B_Aceptar->click();
  });
  // The click returns after the step above has closed the modal chooser, so `chosen` is filled by
  // the next line.
  dialog.Help_Source->click();
  ASSERT_FALSE(chosen.isEmpty());
  EXPECT_EQ(dialog.Directorio_Source->text(), chosen.toUpper());
  // Leaving the edit keeps the choice: it names an existing directory.
  EXPECT_TRUE(dialog.Directorio_TargetExit(dialog.Directorio_Source));
  EXPECT_EQ(dialog.Directorio_Source->text(), chosen.toUpper());
  EXPECT_TRUE(dialog.AllFiles->isChecked());
  EXPECT_FALSE(dialog.Seleccion->isEnabled());
  EXPECT_TRUE(shown.empty());
  // "S&eleccionar" keeps its own width beside the check boxes.
  EXPECT_LE(dialog.Seleccion->width(), dialog.Seleccion->sizeHint().width());
  EXPECT_NEAR(dialog.Seleccion->geometry().center().y(), dialog.AllFiles->geometry().center().y(), 2);
  dialog.close();
}

TEST_F(BackupWindowsTest, BackupAndRestoreFromTheSystemMenu) {
  const std::string data = dir.File("Empre001/Data");
  const std::string copy = dir.File("Copia");
  fs::create_directories(data);
  fs::create_directories(copy);
  Write(data + "/SCLIENTES.TXT", "uno");
  Write(data + "/SPROVEEDOR.TXT", "dos");
  Settings().DATAPATH = data + "/";
  CreateMainWindow();
  RegisterBackupWindows(nullptr);

  // Queued before Trigger(), which opens the dialog. The step must end by clicking Salir, or the
  // modal dialog would stay open and the test would hang.
  WhenShown<TRespaldoDatos>([&](TRespaldoDatos& dialog) {
    EXPECT_EQ(dialog.Directorio_Target->text(), "A:\\");
    EXPECT_TRUE(dialog.AllFiles->isChecked());
    // The whole path is put in capitals although the folder is Copia; the files are still expected
    // under the real spelling.
    dialog.Directorio_Target->setText(QString::fromStdString(copy).toUpper());
    dialog.Iniciar015->click();
    dialog.Salir->click();
  });
  Trigger("Menu_Respaldo");
  EXPECT_TRUE(Shown(kDuplicacionTerminada));
  EXPECT_EQ(Read(copy + "/SCLIENTES.TXT"), "uno");
  EXPECT_EQ(Read(copy + "/SPROVEEDOR.TXT"), "dos");

  // The live file now differs from its copy, so reading "uno" after the restore proves that the
  // text came from the copy.
  Write(data + "/SCLIENTES.TXT", "cambiado");
  WhenShown<TRecupera_Datos>([&](TRecupera_Datos& dialog) {
    EXPECT_EQ(dialog.Directorio_Source->text(), "A:\\");
    EXPECT_EQ(dialog.Directorio_Target->text(), QString::fromStdString(data + "/").toUpper());
    dialog.Directorio_Source->setText(QString::fromStdString(copy).toUpper());
    dialog.Iniciar015->click();
    dialog.Salir->click();
  });
  Trigger("Menu_Recupera");
  EXPECT_TRUE(Shown(kRecuperacionTerminada));
  EXPECT_EQ(Read(data + "/SCLIENTES.TXT"), "uno");
  UnregisterBackupWindows();
}

TEST_F(BackupWindowsTest, BackupOntoItsOwnSourceIsRefused) {
  const std::string data = dir.File("Empre001/Data");
  fs::create_directories(data);
  Write(data + "/SCLIENTES.TXT", "uno");
  Settings().DATAPATH = data + "/";
  TRespaldoDatos dialog;
  QTimer::singleShot(0, &dialog, [&] {
    // The source directory again, spelled in another case: the two must be recognised as the same
    // place.
    dialog.Directorio_Target->setText(QString::fromStdString(dir.File("EMPRE001/DATA")));
    // Ticked as well, so the read at the end also shows that the source file survived the refused
    // run.
    dialog.BorrarDestino->setChecked(true);
    dialog.Iniciar015->click();
    dialog.Salir->click();
  });
  dialog.exec();
  EXPECT_TRUE(Shown(kOperacionNoDisponible));
  EXPECT_EQ(Read(data + "/SCLIENTES.TXT"), "uno");
}

}  // namespace
