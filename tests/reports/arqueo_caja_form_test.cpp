// The cash count window offscreen over a generated shift file: the cuts and
// their pages, the consolidation, the history of closed shifts, printing on
// a fiscal station (the ticket, no report) and on a plain one (the report),
// and leaving by keys.
#include "reports/arqueo_caja_form.h"

#include <QApplication>
#include <QTest>
#include <QTreeWidget>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "fiscal/station_record.h"
#include "tests/reports/shift_builder.h"
#include "tests/support/temp_dir.h"

namespace arqueo_form_tests {

using shift_test::Context;
using shift_test::TShiftBuilder;

// Takes the place of the fiscal printer's document. The factory hands it over as a unique_ptr, so
// what it records goes through pointers into variables of the test, which can still be read once
// the document is gone.
class TScriptedDocument : public INonFiscalDocument {
 public:
  // Neither pointer has a default: both must be set before Texto or Cerrar is called.
  std::vector<std::string>* lines;
  int* closed;
  // A line count is never -1, so by default no line fails.
  int fail_at = -1;
  void Abrir() override {}
  void Texto(int, const std::string& texto, int) override {
    // Compares the lines recorded so far and throws before adding the new one: with 2, two lines
    // are kept and the third fails.
    if (static_cast<int>(lines->size()) == fail_at) throw std::runtime_error("sin papel");
    lines->push_back(texto);
  }
  void Cerrar() override { ++*closed; }
};

class ArqueoCajaFormTest : public ::testing::Test {
 protected:
  // The base directory is set before Write and the form use relative names, and the station record
  // starts blank, so a test that wants a fiscal station sets it afterwards.
  void SetUp() override {
    ResetPathMapper();
    PathMapper().SetBaseDirectory(dir.path());
    RegEstacion = RegNodoEstacion();
    // Message boxes are answered at once with mrOk and their text kept, so no dialog waits for a
    // user and a test can check what was said.
    previous_ = SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      messages.push_back(text);
      return mrOk;
    });
    // Two cuts that differ on purpose: the first is open and has a movement, the second is closed
    // and has none. The page visibility checks depend on this.
    TShiftBuilder file;
    file.ExampleCut(2, "Turno 1");
    file.Movement("-30", "Pago de flete");
    auto closed = file.ExampleCut(5, "Turno 2");
    closed[3481] = 1;
    Write("turno.cfg", file.bytes);
  }
  // The handler captures this fixture, so the earlier one must be back before the fixture is
  // destroyed.
  void TearDown() override {
    SetMessageDlgHandler(previous_);
    RegEstacion = RegNodoEstacion();
    ResetPathMapper();
  }
  // Creates the parent folders first, which the names under "QZHistoria/" need. Binary mode keeps
  // the bytes as built, and the stream closes at the end of the statement.
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(dir.File(name)).parent_path());
    std::ofstream(dir.File(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
  }
  // Opens the window on the generated file. The properties and PrintSink are set before LoadArqeo
  // runs; the sink notes the page count of each report in place of printing it.
  std::unique_ptr<TqzNewArqueoDeCajaForm> Open() {
    auto form = std::make_unique<TqzNewArqueoDeCajaForm>(Context());
    form->setProperty("ExternalFileName", "turno.cfg");
    form->setProperty("NoEstacion", 300);
    form->PrintSink = [this](const PreparedPages& pages, const QString&) { printed.push_back(pages.PageCount()); };
    form->show();
    form->LoadArqeo();  // what the timer does once the window shows
    return form;
  }
  static QStringList Column(QTreeWidget* list, int column) {
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i) texts << list->topLevelItem(i)->text(column);
    return texts;
  }

  kelvo_test::TempDir dir;
  std::vector<std::string> messages;
  // One entry per report sent to PrintSink, holding its number of pages. Empty means that no
  // report was made.
  std::vector<int> printed;
  TMessageDlgHandler previous_;
};

// Opening selects the last cut, so the first checks are about "Turno 2" and the keys then lead
// back to "Turno 1".
TEST_F(ArqueoCajaFormTest, ListsTheCutsShowsTheLastAndAnotherByKeys) {
  auto form = Open();
  EXPECT_EQ(Column(form->ListaCortes, 0), QStringList({"001", "002"}));
  EXPECT_EQ(Column(form->ListaCortes, 2), QStringList({"Activo", "Cerrado"}));
  EXPECT_EQ(form->ListaCortes->currentItem(), form->ListaCortes->topLevelItem(1));
  EXPECT_TRUE(Column(form->ListaResumen, 1).contains("300"));
  EXPECT_TRUE(Column(form->ListaResumen, 1).contains("Turno 2"));
  EXPECT_TRUE(form->Paginas->isTabVisible(1));
  EXPECT_FALSE(form->Paginas->isTabVisible(2));  // the last cut has no movements
  EXPECT_FALSE(form->Paginas->isTabVisible(3));
  EXPECT_TRUE(form->LabelTotales[0][5]->text().contains("645.00"));
  EXPECT_FALSE(form->LabelTotales[2][0]->isVisibleTo(form.get()));  // no second foreign currency

  // Up goes from the second row to the first, and Return then loads that cut. Its single movement,
  // -30, brings up page 2 and lists as "Salida".
  form->ListaCortes->setFocus();
  QTest::keyClick(form->ListaCortes, Qt::Key_Up);
  QTest::keyClick(form->ListaCortes, Qt::Key_Return);
  EXPECT_TRUE(Column(form->ListaResumen, 1).contains("Turno 1"));
  EXPECT_TRUE(form->Paginas->isTabVisible(2));
  EXPECT_EQ(Column(form->ListaManejo, 0), QStringList({"Salida"}));
  EXPECT_TRUE(form->LabelTotalManejo[0]->text().startsWith("Total Bolívares.: "));

  // The consolidation adds up the cuts: 1,290.00 is twice the 645.00 shown for one. No single cut
  // is on show then, and the X reprint is disabled.
  form->Command(55);
  EXPECT_TRUE(form->LabelConsolidado->isVisibleTo(form.get()));
  EXPECT_TRUE(form->LabelTotales[0][5]->text().contains("1,290.00"));
  EXPECT_FALSE(form->Menu_ReimprimirX->isEnabled());
  form->Command(15);
  EXPECT_EQ(printed, std::vector<int>({1}));

  // "Salir" returns to the first page, then closes; so does the menu's.
  form->Paginas->setCurrentIndex(1);
  QTest::keyClick(form->B_Salir, Qt::Key_Space);
  EXPECT_EQ(form->Paginas->currentIndex(), 0);
  EXPECT_TRUE(form->isVisible());
  form->Menu_Salir->trigger();
  EXPECT_FALSE(form->isVisible());
}

TEST_F(ArqueoCajaFormTest, AFiscalStationPrintsTheTicketAndNoReportAndRecoversFromAFault) {
  // Set before Open, so that the form finds a fiscal station from the start.
  RegEstacion.ModeloImpresoraFiscal = 1;
  auto form = Open();
  std::vector<std::string> lines;
  int closed = 0;
  int fail_at = -1;
  // Builds a new document for each ticket. The captures are by reference, so a fail_at changed
  // later in the test takes effect on the next Command(10).
  form->FiscalDocument = [&]() {
    auto document = std::make_unique<TScriptedDocument>();
    document->lines = &lines;
    document->closed = &closed;
    document->fail_at = fail_at;
    return document;
  };
  form->Command(10);
  EXPECT_TRUE(printed.empty());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Corte : X");
  EXPECT_EQ(closed, 1);

  // fail_at counts from the lines in the vector, so it has to be emptied before the second ticket.
  lines.clear();
  fail_at = 2;
  form->Command(10);
  // One close from the good ticket and one from the failed: the document is closed even when a
  // line throws, and the form is enabled again.
  EXPECT_EQ(closed, 2);
  EXPECT_TRUE(form->isEnabled());
  ASSERT_FALSE(messages.empty());
  EXPECT_THAT(messages.back(), ::testing::HasSubstr("sin papel"));
  EXPECT_TRUE(printed.empty());
}

TEST_F(ArqueoCajaFormTest, HistoryListsClosedShiftsNewestFirstAndOpensOne) {
  TShiftBuilder older;
  older.ExampleCut(2, "Viejo");
  // The date comes from the file name: SPTO202512091200 is listed as 09/12/2025. The older shift
  // is written first, so neither creation nor name order gives the expected list.
  Write("QZHistoria/SPTO202512081830.CFG", older.bytes);
  TShiftBuilder newer;
  newer.ExampleCut(2, "Nuevo");
  Write("QZHistoria/SPTO202512091200.CFG", newer.bytes);
  auto form = Open();
  form->Command(50);
  ASSERT_TRUE(form->Paginas->isTabVisible(3));
  ASSERT_EQ(form->ListaHistorico->topLevelItemCount(), 2);
  EXPECT_TRUE(form->ListaHistorico->topLevelItem(0)->text(0).startsWith("09/12/2025"));
  // Row 0 is the newest shift, and ShowHistorico takes the same index.
  form->ShowHistorico(0);
  EXPECT_EQ(form->windowTitle(), "Arqueo Historico al 09/12/2025");
  EXPECT_TRUE(Column(form->ListaResumen, 1).contains("Nuevo"));
  EXPECT_TRUE(form->Menu_ReimprimirZ->isVisible());
  EXPECT_FALSE(form->Paginas->isTabVisible(3));
  // With a closed shift on show, the same command leads back to the current file and its last cut.
  form->Command(50);
  EXPECT_EQ(form->windowTitle(), "Arqueo de Caja");
  EXPECT_TRUE(Column(form->ListaResumen, 1).contains("Turno 2"));
}

// A missing file is no error when loading: the list and the reprint are merely disabled. The
// message comes when the history is asked for and there is none.
TEST_F(ArqueoCajaFormTest, NoFileLeavesTheListsEmptyAndNoHistoryIsSaid) {
  auto form = std::make_unique<TqzNewArqueoDeCajaForm>(Context());
  form->setProperty("ExternalFileName", "ninguno.cfg");
  form->show();
  form->LoadArqeo();
  EXPECT_FALSE(form->ListaCortes->isEnabled());
  EXPECT_FALSE(form->Menu_ReimprimirX->isEnabled());
  form->Command(50);
  EXPECT_FALSE(form->Menu_ActivarHistorico->isVisible());
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "Archivo sin información.");
}

}  // namespace arqueo_form_tests
