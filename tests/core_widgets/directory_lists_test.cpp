// The drive box, directory list and file list shared by the directory
// choosers, linked as the windows link them.
#include <filesystem>
#include <fstream>

#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include "core/backup/backup_volumes.h"
#include "core/widgets/directory_lists.h"
#include "tests/core_widgets/widget_fixture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class DirectoryListsTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // The mixed capitals show whether sorting ignores case, and the names with a leading dot must
    // stay out of both lists.
    for (const char* folder : {"Sub/Hondo", "beta", "Alfa", ".oculto"}) fs::create_directories(dir.File(folder));
    for (const char* file : {"Sub/b.DAT", "Sub/A.dat", "Sub/nota", "Sub/.oculto"}) std::ofstream(dir.File(file)) << "x";
    PathMapper().MapPrefix("c:", dir.path());
    // E: lies inside the folder of C:, so a path under Sub fits both letters and the closer one
    // must win. Q: points to a folder that does not exist.
    PathMapper().MapPrefix("E:", dir.File("Sub"));
    PathMapper().MapPrefix("Q:", dir.File("no-existe"));
    PathMapper().MapPrefix("\\\\SERVER\\DATOS", dir.path());
    drives.Refresh();  // built before the mappings
    // The links run in both directions: a new drive moves the directory list, and a new directory
    // updates the drive shown and the file list.
    drives.SetDirList(&directories);
    directories.SetFileList(&files);
  }
  static QStringList Texts(const QListWidget& list) {
    QStringList texts;
    for (int row = 0; row < list.count(); ++row) texts.append(list.item(row)->text().trimmed());
    return texts;
  }

  // Declared first and so destroyed last: the folder outlives the widgets that show it.
  kelvo_test::TempDir dir;
  TDriveComboBox drives;
  TDirectoryListBox directories;
  TFileListBox files;
};

TEST_F(DirectoryListsTest, DrivesAreTheDisksTheMappedLettersAndTheMountedVolumes) {
  QStringList texts;
  for (int i = 0; i < drives.count(); ++i) texts.append(drives.itemText(i));
  ASSERT_GE(texts.size(), 6);
  // A: and B: are listed without a mapping and Q: in spite of its missing folder, while the
  // network share gets no entry. From "/" on, the entries are mounted volumes.
  EXPECT_EQ(texts.mid(0, 6), (QStringList{"A:", "B:", "C:", "E:", "Q:", "/"}));
  for (const QString& volume : texts.mid(5)) {
    EXPECT_TRUE(volume.startsWith('/')) << volume.toStdString();
    EXPECT_TRUE(fs::is_directory(volume.toStdString())) << volume.toStdString();
  }

  // The drive holding a directory most closely; a letter before the volume
  // it lies on.
  EXPECT_EQ(drives.DriveOf(dir.File("Sub/Hondo")), "E:");
  EXPECT_EQ(drives.DriveOf(dir.File("Sub")), "E:");
  // The path is resolved before it is compared, so the detour through Alfa does not matter.
  EXPECT_EQ(drives.DriveOf(dir.File("Alfa/../beta")), "C:");
  EXPECT_EQ(drives.DriveOf("/"), "/");
}

TEST_F(DirectoryListsTest, TheListShowsAncestorsAndSubfoldersAndItsLinksFollow) {
  QSignalSpy changed(&directories, &TDirectoryListBox::DirectoryChanged);
  // The final slash must not survive into Directory().
  ASSERT_TRUE(directories.SetDirectory(dir.path() + "/"));
  EXPECT_EQ(directories.Directory(), dir.path());
  const QStringList texts = Texts(directories);
  EXPECT_EQ(texts.first(), "/");
  EXPECT_EQ(texts.mid(texts.size() - 3), (QStringList{"Alfa", "beta", "Sub"})) << "hidden ones left out";
  EXPECT_EQ(drives.Drive(), "C:");
  EXPECT_EQ(changed.count(), 1);

  // Enter opens the current entry, and the window's default button stays put.
  QDialog window;
  auto* layout = new QVBoxLayout(&window);
  // The window becomes the parent of a fixture member and would delete it on closing, so the
  // parent is taken away again at the end of the test.
  directories.setParent(&window);
  layout->addWidget(&directories);
  auto* ok = new QPushButton("&Aceptar", &window);
  ok->setDefault(true);
  layout->addWidget(ok);
  QObject::connect(ok, &QPushButton::clicked, &window, &QDialog::accept);
  window.show();
  // The last row is Sub, the final name in the sorted list.
  directories.setCurrentRow(directories.count() - 1);
  QTest::keyClick(&directories, Qt::Key_Return);
  EXPECT_EQ(directories.Directory(), dir.File("Sub"));
  // Had Enter reached the default button, accept would have set the result to Accepted.
  EXPECT_EQ(window.result(), QDialog::Rejected);
  EXPECT_EQ(Texts(files), (QStringList{"A.dat", "b.DAT", "nota"})) << "\"*.*\" is every file but the hidden";
  EXPECT_EQ(files.Directory(), dir.File("Sub"));
  EXPECT_EQ(drives.Drive(), "E:");

  // A missing directory is refused and nothing moves.
  EXPECT_FALSE(directories.SetDirectory(dir.File("Sub/falta")));
  EXPECT_EQ(directories.Directory(), dir.File("Sub"));
  EXPECT_EQ(files.count(), 3);
  // Two successful moves gave two signals; the refused one gave none.
  EXPECT_EQ(changed.count(), 2);
  directories.setParent(nullptr);
}

TEST_F(DirectoryListsTest, ChangingTheDriveMovesTheListOrPutsThePreviousBack) {
  ASSERT_TRUE(directories.SetDirectory(dir.File("Alfa")));
  drives.ChangeDrive("E:");
  EXPECT_EQ(directories.Directory(), dir.File("Sub"));
  EXPECT_EQ(files.count(), 3);

  // Four ways to fail: a mapping to a missing folder, a drive without a mapping, a letter not in
  // the list and a path that does not exist. The box already shows the new choice when the change
  // throws, so it has to be put back to E:, and the directory list must not have moved.
  for (const char* drive : {"Q:", "B:", "Z:", "/no-existe"}) {
    drives.SetDrive(drive);  // as the user's choice shows it
    EXPECT_THROW(drives.ChangeDrive(drive), EVolumeError) << drive;
    EXPECT_EQ(drives.Drive(), "E:") << drive;
    EXPECT_EQ(directories.Directory(), dir.File("Sub")) << drive;
  }
  drives.ChangeDrive("/");
  EXPECT_EQ(directories.Directory(), "/");
  EXPECT_EQ(drives.Drive(), "/");
}

}  // namespace
