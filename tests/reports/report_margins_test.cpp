/*
 * Checks how report margins are stored, edited and applied. A margins file holds seven lines: top,
 * left, right, bottom, font size, font name and the hide-logo flag, with a comma as decimal
 * separator. Loading by number tries the numbered file, then the common one, then built-in
 * defaults; the dialog writes one of the two files depending on its choice. The last tests cover
 * the launcher's menu entry, which opens the dialog, and a report run that has to place its output
 * by the stored margins.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_radio_group.h"
#include "reports/metrics_margenes_form.h"
#include "reports/report_launcher_form.h"
#include "printing/report_margins.h"
#include "tests/reports/report_fixture.h"

namespace {

using namespace reports_test;
using ::testing::ElementsAre;

class MarginsTest : public ReportFixture {
 protected:
  // The folder has to exist before Write() is used, since a stream creates no folders. Its path is
  // joined to file names directly, so it must end with a separator.
  MarginsTest() {
    folder_ = ReportMetricsFolder();
    std::filesystem::create_directories(folder_);
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ + name, std::ios::binary) << text;
  }
  // A missing file reads as a marker and not as empty text, so a test can tell "not written" from
  // "written empty".
  std::string Read(const std::string& name) const {
    std::ifstream in(folder_ + name, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<ausente>";
  }
  std::string folder_;
};

TEST_F(MarginsTest, TheOwnFileThenTheCommonOneThenTheDefaults) {
  struct Case {
    const char* Own;     // Margenes1.qz; nullptr: none
    const char* Common;  // Margenes.qz; nullptr: none
    double Top, Left, Right, Bottom, Size;
    const char* Font;
    bool HideLogo;
  };
  // Files are not merged. In the third case the own file has two lines, so top is 1 and left 0.75,
  // while right and bottom fall to the default 0.25 and not to the common file's 0.5.
  const Case cases[] = {
      {nullptr, nullptr, 0.25, 0.25, 0.25, 0.25, 6, "MS Serif", false},
      {nullptr, "0,5\r\n0,5\r\n0,5\r\n0,5\r\n8\r\nArial\r\n1\r\n", 0.5, 0.5, 0.5, 0.5, 8, "Arial", true},
      {"1\r\n0,75\r\n", "0,5\r\n0,5\r\n0,5\r\n0,5\r\n8\r\nArial\r\n1\r\n", 1, 0.75, 0.25, 0.25, 6, "MS Serif", false},
      // Three lines set three values; a word keeps its default.
      {"0,4\r\nabc\r\n0,3\r\n", nullptr, 0.4, 0.25, 0.3, 0.25, 6, "MS Serif", false},
      // An empty font line keeps the default; a size of 0 is not a size.
      {"0,1\r\n0,1\r\n0,1\r\n0,1\r\n0\r\n\r\n1\r\n", nullptr, 0.1, 0.1, 0.1, 0.1, 6, "MS Serif", true},
  };
  for (const Case& c : cases) {
    // Both files go before each case; one left by the case before would win over the defaults or
    // the common file.
    std::filesystem::remove(folder_ + "Margenes1.qz");
    std::filesystem::remove(folder_ + "Margenes.qz");
    if (c.Own) Write("Margenes1.qz", c.Own);
    if (c.Common) Write("Margenes.qz", c.Common);
    const TReportMargins m = LoadReportMargins(1);
    const std::string label = std::string(c.Own ? c.Own : "-") + " / " + (c.Common ? c.Common : "-");
    EXPECT_DOUBLE_EQ(m.TopMargin, c.Top) << label;
    EXPECT_DOUBLE_EQ(m.LeftMargin, c.Left) << label;
    EXPECT_DOUBLE_EQ(m.RightMargin, c.Right) << label;
    EXPECT_DOUBLE_EQ(m.BottomMargin, c.Bottom) << label;
    EXPECT_DOUBLE_EQ(m.FontSize, c.Size) << label;
    EXPECT_EQ(m.FontName, c.Font) << label;
    EXPECT_EQ(m.HideLogo, c.HideLogo) << label;
  }
}

TEST_F(MarginsTest, SavedValuesReadBackWithTheProgramsSeparator) {
  TReportMargins m;
  m.TopMargin = 0.5;
  m.LeftMargin = 1.25;
  m.FontSize = 7;
  m.FontName = "Courier New";
  m.HideLogo = true;
  // An empty string means success. Right and bottom were left untouched above, so they are written
  // as the default 0,25.
  ASSERT_EQ(SaveReportMargins(5, m), "");
  EXPECT_EQ(Read("Margenes5.qz"), "0,5\r\n1,25\r\n0,25\r\n0,25\r\n7\r\nCourier New\r\n1\r\n");
  const TReportMargins back = LoadReportMargins(5);
  EXPECT_DOUBLE_EQ(back.LeftMargin, 1.25);
  EXPECT_EQ(back.FontName, "Courier New");
  EXPECT_TRUE(back.HideLogo);
}

// The dialog as the launcher opens it: the stored values shown, the
// defaults button, and "&Grabar" writing the file the choice names.
TEST_F(MarginsTest, TheDialogShowsSavesAndRestoresDefaults) {
  Write("Margenes1.qz", "0,5\r\n0,6\r\n0,7\r\n0,8\r\n9\r\nArial\r\n1\r\n");
  TKelvoMetricsMargenesForm form;
  form.SourceMetrics = 1;
  form.SetValues(LoadReportMargins(1));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.windowTitle(), "Configuración de Márgenes");
  // The edits follow the order of the file's lines: index 1 is left, 0,6 in the file, and index 4
  // is the font size.
  EXPECT_EQ(form.Edits[1]->Value(), Curr("0.6"));
  EXPECT_EQ(form.Edits[4]->Value(), Curr("9"));
  EXPECT_EQ(form.Fuentes->currentText(), "Arial");
  EXPECT_TRUE(form.OcultarLogo->isChecked());
  EXPECT_EQ(form.Opciones->ItemIndex(), 1);  // "Configuración Individual Grupo"

  QTest::mouseClick(form.B_Defecto, Qt::LeftButton);
  EXPECT_EQ(form.Edits[0]->Value(), Curr("0.25"));
  EXPECT_EQ(form.Edits[4]->Value(), Curr("6"));
  EXPECT_EQ(form.Fuentes->currentText(), "MS Serif");
  EXPECT_FALSE(form.OcultarLogo->isChecked());

  form.Edits[0]->setFocus();
  // Selecting first makes the typed text replace the 0.25 that the defaults button put there.
  form.Edits[0]->selectAll();
  QTest::keyClicks(form.Edits[0], "1,5");
  QTest::mouseClick(form.B_Grabar, Qt::LeftButton);
  EXPECT_EQ(form.result(), mrOk);
  // Left, right and bottom are 0,25 although the file held 0,6, 0,7 and 0,8, so the defaults
  // reached all the edits and not only the ones checked above.
  EXPECT_EQ(Read("Margenes1.qz"), "1,5\r\n0,25\r\n0,25\r\n0,25\r\n6\r\nMS Serif\r\n0\r\n");
  EXPECT_EQ(Read("Margenes.qz"), "<ausente>");
  EXPECT_TRUE(messages.empty());

  // "Grabar para todos los reportes" writes the common file.
  TKelvoMetricsMargenesForm all;
  all.SourceMetrics = 1;
  all.show();
  // The number is still 1, so it is this choice alone that sends the values to the common file.
  // SetValues was not called, hence the defaults in the result.
  all.Opciones->SetItemIndex(0);
  QTest::mouseClick(all.B_Grabar, Qt::LeftButton);
  EXPECT_EQ(Read("Margenes.qz"), "0,25\r\n0,25\r\n0,25\r\n0,25\r\n6\r\nMS Serif\r\n0\r\n");

  // "&Cancelar" writes nothing.
  TKelvoMetricsMargenesForm cancelled;
  // Number 2 is used because Margenes1.qz already exists from the first save; only an unused
  // number can show that nothing was written.
  cancelled.SourceMetrics = 2;
  cancelled.show();
  QTest::mouseClick(cancelled.B_Cancelar, Qt::LeftButton);
  EXPECT_EQ(Read("Margenes2.qz"), "<ausente>");
}

TEST_F(MarginsTest, AFileThatCannotBeReplacedIsToldAndKept) {
  // What stands at the file's place cannot be replaced (a folder with a
  // file in it): the save fails as on a read-only folder, for any user.
  std::filesystem::create_directories(folder_ + "Margenes1.qz");
  Write("Margenes1.qz/viejo", "0,5\r\n");
  TKelvoMetricsMargenesForm form;
  form.SourceMetrics = 1;
  form.show();
  QTest::mouseClick(form.B_Grabar, Qt::LeftButton);
  EXPECT_THAT(messages, ElementsAre(kMargenesNoGrabados));
  // The dialog closes even though the save failed; the message is what tells the user.
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(Read("Margenes1.qz/viejo"), "0,5\r\n");
  // Lists the whole folder, so a temporary file left behind by the failed save would show up as a
  // second entry.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) left.push_back(entry.path().filename());
  EXPECT_THAT(left, ElementsAre("Margenes1.qz"));  // no temporary file
}

// A launcher with a margins file number: "Már&genes" only for user "1"
// with the settings folder present.
class TMarginsLauncher : public TKelvoReportLauncher {
 public:
  std::string LibraryName() const override { return kLibrary; }
  uint8_t MarginsNumber() const override { return 1; }
};

// Compares the whole caption, including the & of its accelerator, so a change of accelerator makes
// the entry count as absent.
bool HasMargins(TEForm& form) {
  for (QAction* action : form.CommandMenu()->actions())
    if (action->text() == "Már&genes") return true;
  return false;
}

TEST_F(MarginsTest, OnlyUserOneSeesTheMarginsEntryWhichOpensTheDialog) {
  {
    TMarginsLauncher launcher;
    // Called directly, without showing the window: the command menu can be checked as soon as this
    // returns.
    launcher.FormCreate();
    EXPECT_TRUE(HasMargins(launcher));
    // The entry opens the dialog for the launcher's number.
    bool seen = false;
    // Queued before the command because the modal dialog holds up that call until it closes. The
    // timer fires inside the dialog's own event loop, notes the number and closes it; without
    // done() the test would hang.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TKelvoMetricsMargenesForm*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      seen = dialog->SourceMetrics == 1;
      dialog->done(mrCancel);
    });
    launcher.WMSysCommand(kCmdMargenes);
    EXPECT_TRUE(seen);
  }
  // The user has to change before the second launcher's FormCreate for its menu to reflect it.
  Settings().ActiveUser = "2";
  TMarginsLauncher other;
  other.FormCreate();
  EXPECT_FALSE(HasMargins(other));
}

TEST_F(MarginsTest, TheRunnerPrintsWithTheLaunchersMargins) {
  // The test content's library "QZDLL25.DLL" has no file number: the
  // common file applies.
  Write("Margenes.qz", "0,5\r\n0,5\r\n0,5\r\n0,5\r\n");
  // Four lines in the file are enough here: the margins come from them and the font settings keep
  // their defaults. The block starts as zeros at full size, then gets the common part and the two
  // date filters.
  std::vector<uint8_t> bytes(dll_block::kSize, 0);
  TReportBlock block(bytes);
  TCommonFields fields;
  fields.Title = "Márgenes";
  fields.ExportName = "Margenes";
  FillCommonPart(block, Settings(), fields);
  block.SetText(dll_block::Dll_FiltroDesde, "01/03/2026");
  block.SetText(dll_block::Dll_FiltroHasta, "15/03/2026");
  // Output 7 saves the prepared pages as JSON in the temporary folder, named after the export
  // name, which makes the positions readable.
  ASSERT_EQ(TReportLibraryRunner::Run(kLibrary, block, kCode, 7, true), kReportDone);
  const QJsonDocument json =
      QJsonDocument::fromJson(ReadFile(Disk(Settings().TMPPATH, "Margenes" + Settings().EXTSAVEREPORT)));
  // The smallest left and top over all items are where printing starts. The huge start values also
  // make a document without items fail the checks below.
  double left = 1e9, top = 1e9;
  for (const QJsonValue page : json["Pages"].toArray()) {
    for (const QJsonValue item : page["Items"].toArray()) {
      const QJsonArray rect = item["Rect"].toArray();
      left = std::min(left, rect[0].toDouble());
      top = std::min(top, rect[1].toDouble());
    }
  }
  // The margin of 0,5 comes out as 48, that is 96 page units for a margin of 1.
  EXPECT_DOUBLE_EQ(left, 48);
  EXPECT_DOUBLE_EQ(top, 48);
}

}  // namespace
