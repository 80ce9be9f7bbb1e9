// The read-only record display on the demo company: a customer shown in
// its master layout, disabled, without tool bar or menu, closed with Esc;
// another station locks the row meanwhile; the customer table's files are
// left as they were; a product's picture kept in its row shows; a layout
// without a required field warns and shows nothing; an unknown code shows
// nothing.
#include "masters/main_file_load_form.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <QBuffer>
#include <QMenuBar>

#include "core/path_mapper.h"
#include "core/widgets/kelvo_imager.h"
#include "tests/masters_windows/master_company_fixture.h"

namespace {

// Examines the read-only display from inside its own modal loop. A test arms a polling timer with
// WhenModal and then calls InitDisplayForma, which does not return until the timer's step has
// closed the window, so the checks inside the window belong in the step and the checks on the
// outcome follow the call. The counter `shown` tells the two outcomes apart: 1 after a display, 0
// when the window refused to appear. Files takes byte snapshots of a table for comparison before
// and after. The modules, the second table views and the recorded prompts and errors come from the
// base fixture.
class MainFileLoadFormTest : public MasterCompanyTest {
 protected:
  // The bytes of every file of the data folder whose name starts with
  // `table` (without regard to case).
  std::map<std::string, std::string> Files(const std::string& table) {
    // Keyed by file name, so two snapshots compare equal whatever order the directory is listed
    // in.
    std::map<std::string, std::string> files;
    const std::string data = ResolvePath(Settings().DATABASEPATH + Settings().DATAPATH);
    for (const auto& item : std::filesystem::directory_iterator(data)) {
      const QString name = QString::fromStdString(item.path().filename().string());
      // A prefix match takes in the table's files of every extension, and also those of a table
      // whose longer name begins the same way.
      if (!name.startsWith(QString::fromStdString(table), Qt::CaseInsensitive)) continue;
      std::ifstream file(item.path(), std::ios::binary);
      files[name.toStdString()] = std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return files;
  }
  // Runs `step` on the display window once it is modal.
  void WhenModal(std::function<void(TKelvoMainFileLoadForm&)> step) {
    // The timer is a member because it must outlive this call; `step` is copied into the lambda
    // for the same reason. Arming again replaces the earlier timer.
    poll_ = std::make_unique<QTimer>();
    poll_->setInterval(10);
    QObject::connect(poll_.get(), &QTimer::timeout, [this, step] {
      // The cast gives null both when nothing is modal and when some other dialog is, so polling
      // goes on until the right window is up.
      auto* window = qobject_cast<TKelvoMainFileLoadForm*>(QApplication::activeModalWidget());
      if (window == nullptr) return;
      // Stopped before the step runs: a step that processes events would otherwise let the timer
      // fire again and count the window twice.
      poll_->stop();
      ++shown;
      step(*window);
    });
    poll_->start();
  }
  void TearDown() override {
    // The lambda refers to this fixture, so the timer goes before the base class takes the company
    // down.
    poll_.reset();
    MasterCompanyTest::TearDown();
  }
  int shown = 0;
  std::unique_ptr<QTimer> poll_;
};

TEST_F(MainFileLoadFormTest, ACustomerIsShownReadOnlyWhileAnotherStationLocksIt) {
  nuxtor::TNUXTORTable& customers = Open("Sclientes");
  customers.First();
  const std::string code = customers.FieldByName("FC_CODIGO")->AsString();
  const std::string name = customers.FieldByName("FC_DESCRIPCION")->AsString();
  ASSERT_FALSE(code.empty());
  // Taken once the table is already open, so that only what the display and the other station do
  // afterwards can make a difference.
  const auto before = Files("Sclientes");

  WhenModal([&](TKelvoMainFileLoadForm& window) {
    QLineEdit* edit = window.findChild<QLineEdit*>("EditCodigo");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text().toStdString(), code);
    EXPECT_FALSE(edit->isEnabled());
    QLineEdit* description = window.findChild<QLineEdit*>("EditDescripcion");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->text().toStdString(), name);
    EXPECT_FALSE(window.findChild<QWidget*>("CoolBar1")->isVisible());
    EXPECT_FALSE(window.MenuBar1->isEnabled());
    EXPECT_EQ(window.Operacion, 0);
    // Another station takes the row's lock and lets it go.
    nuxtor::TNUXTORTable& other = Open("Sclientes");
    // Runs while the display is still up: Edit would throw if the display held the row's lock.
    // Cancel gives the lock back without posting, which the file comparison at the end relies on.
    ASSERT_TRUE(other.FindKey({nuxtor::Variant(code)}));
    EXPECT_NO_THROW(other.Edit());
    other.Cancel();
    window.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/masters_record_display.png"));
    QTest::keyClick(&window, Qt::Key_Escape);
  });
  TKelvoMainFileLoadForm window(*modules);
  window.InitDisplayForma('9', code);
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(prompts.empty()) << prompts.front();
  window.close();
  // Compared inside EXPECT_TRUE so that a failure does not print the binary contents of the files.
  EXPECT_TRUE(Files("Sclientes") == before);
}

TEST_F(MainFileLoadFormTest, AProductShowsThePictureKeptInItsRow) {
  // A plain colour in an uncompressed format can be compared exactly after the round trip; pixel
  // (3, 3) lies well inside the 8 by 6 picture.
  QImage red(8, 6, QImage::Format_RGB32);
  red.fill(Qt::red);
  QByteArray bmp;
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(red.save(&buffer, "BMP"));
  nuxtor::TNUXTORTable& products = Open("Sinventario" + Settings().PREFIJOINV);
  products.First();
  const std::string code = products.FieldByName("FI_CODIGO")->AsString();
  products.Edit();
  products.FieldByName("FI_IMAGEN")->SetAsBytes(std::vector<uint8_t>(bmp.begin(), bmp.end()));
  // The picture must be posted before the display opens, since the display reads the row through
  // the modules and not through this table component.
  products.Post();

  WhenModal([&](TKelvoMainFileLoadForm& window) {
    auto* imager = window.findChild<TKelvoImager*>("EditImagen");
    ASSERT_NE(imager, nullptr);
    EXPECT_EQ(imager->Picture().pixel(3, 3), qRgb(255, 0, 0));
    EXPECT_EQ(window.findChild<QLineEdit*>("EditCodigo")->text().toStdString(), code);
    window.close();
  });
  TKelvoMainFileLoadForm window(*modules);
  window.InitDisplayForma('B', code);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(MainFileLoadFormTest, AUserLayoutWithoutTheCodeWarnsAndShowsNothing) {
  const TKelvoSettings& s = Settings();
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the window looks for it. The only object is bound to FC_DESCRIPCION; none is bound to
  // FC_CODIGO.
  std::ofstream(ResolvePath(s.DATABASEPATH + s.SYSTEMPATH) + "/SCUSER04" + s.ActiveUser + s.EXTSYSTEM,
                std::ios::binary)
      << "[S]\r\n#S=1\r\n[V]\r\n6Caption=Clientes\r\n[O]\r\n"
         "object N: TKelvoEdit, 10, 10, 200, 21, 0, 0, , N, FC_DESCRIPCION,\r\n[C]\r\n[T]\r\n";
  nuxtor::TNUXTORTable& customers = Open("Sclientes");
  customers.First();
  // Not expected to run. If the window did appear, this closes it, and the test fails on `shown`
  // instead of hanging in the modal loop.
  WhenModal([](TKelvoMainFileLoadForm& window) { window.close(); });
  TKelvoMainFileLoadForm window(*modules);
  window.InitDisplayForma('9', customers.FieldByName("FC_CODIGO")->AsString());
  EXPECT_EQ(shown, 0);
  EXPECT_TRUE(Prompted("debe ser incluido en la forma"));
}

TEST_F(MainFileLoadFormTest, AnUnknownCodeShowsNothing) {
  WhenModal([](TKelvoMainFileLoadForm& window) { window.close(); });
  TKelvoMainFileLoadForm window(*modules);
  window.InitDisplayForma('9', "NO-EXISTE");
  EXPECT_EQ(shown, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
