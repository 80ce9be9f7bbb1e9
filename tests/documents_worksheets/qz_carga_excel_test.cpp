// The spreadsheet import window on the demo company, driven as a clerk
// does: the kept price list opened in both formats, the key column's row
// list, the layout "lista" saved byte for byte and loaded again, the rows
// handed to the review and applied from it; bad workbooks, a bad layout
// file and a bad layout name refused with their messages.
#include "documents/worksheets/qz_carga_excel_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "core/cost_record.h"
#include "core/path_mapper.h"
#include "documents/worksheets/qz_item_excel_form.h"
#include "tests/documents_worksheets/worksheet_fixture.h"

namespace {

// Drives the import window through real clicks and combo choices while callbacks answer for the
// user. The window takes the path held in `workbook`, the message handler records each prompt and
// replies, and the review callback copies both row lists out and may apply them. A test opens a
// workbook, picks the layout, presses the show button, then reads what was recorded. Opening has
// to come first, since the layout combos are empty until a workbook is loaded.
const QString kFixtures = QStringLiteral(KELVO_WORKSHEET_FIXTURES "/");

class CargaExcelTest : public WorksheetTest {
 protected:
  void SetUp() override {
    WorksheetTest::SetUp();
    Settings().ActiveUser = "ANA";
    // The layout test writes its file below this folder and the user name set above becomes part
    // of the file name.
    std::filesystem::create_directories(ResolvePath(Settings().METRICSPATH));
    // Questions that offer Yes are answered Yes and other messages OK, so no dialog waits for
    // input. The texts stay in order, which lets a test check the last prompt or the one before
    // it.
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons buttons) {
      prompts.push_back(text);
      return (buttons & mbYes) ? mrYes : mrOk;
    });
    form = std::make_unique<TqzCargaExcelForm>(*modules);
    form->ChooseWorkbook = [this] { return workbook; };
    form->show();
    // Takes the place of showing the review window. The lists are cleared on each call, so the
    // rows of a second workbook don't pile up on those of the first.
    form->ShowReview = [this](TqzItemExcelForm& review) {
      found.clear();
      missing.clear();
      for (const TImportExcel& r : review.Rows().Encontrados) found.push_back((r.CodeProd + "|" + r.DescProd).toStdString());
      for (const TImportExcel& r : review.Rows().NoEncontrados) missing.push_back((r.CodeProd + "|" + r.DescProd).toStdString());
      if (apply) review.ActualizarPrecios();
    };
  }
  // The form was built on the fixture's modules, so it goes before the base class tears them down.
  // The handler captures this fixture and must not outlive it.
  void TearDown() override {
    form.reset();
    SetMessageDlgHandler(nullptr);
    WorksheetTest::TearDown();
  }
  void Open(const char* name) {
    workbook = kFixtures + name;
    QTest::mouseClick(form->B_Cargar011, Qt::LeftButton);
  }
  // Setting the index in code does not close a drop-down, so the close-up handler is called by
  // hand to run what follows a user's choice.
  void Choose(QComboBox* combo, int index) {
    combo->setCurrentIndex(index);
    form->ComboCodCCloseUp(combo);
  }
  // Key in A from "Fila 6", prices in C and D, lots not included.
  void ChooseLayout() {
    // The key column goes first because the row list is built from it. Index 4 of that list is
    // "Fila 6", as row 3 is not listed: 1, 2, 4, 5, 6.
    Choose(form->ComboCodC, 0);
    Choose(form->ComboCodF, 4);
    Choose(form->ComboPreC[0], 2);
    Choose(form->ComboPreC[1], 3);
    // A click toggles the box, so it is sent only when the box is checked.
    if (form->Check_incluirLotes->isChecked()) QTest::mouseClick(form->Check_incluirLotes, Qt::LeftButton);
  }
  QStringList RowList() const {
    QStringList rows;
    for (int i = 0; i < form->ComboCodF->count(); ++i) rows << form->ComboCodF->itemText(i);
    return rows;
  }

  std::unique_ptr<TqzCargaExcelForm> form;
  QString workbook;
  std::vector<std::string> prompts, found, missing;
  // While this stays false the review is only read and no price is updated.
  bool apply = false;
};

TEST_F(CargaExcelTest, BothFormatsListTheRowsAndGiveTheSameLists) {
  std::vector<std::vector<std::string>> lists;
  for (const char* name : {"precios.xlsx", "precios.xls"}) {
    SCOPED_TRACE(name);
    Open(name);
    ASSERT_EQ(prompts.back(), "Archivo excel cargado exitosamente");
    EXPECT_TRUE(form->windowTitle().endsWith(" - Precios")) << "the caption names the sheet read";
    ASSERT_NE(form->Preview, nullptr);
    EXPECT_TRUE(form->Preview->isVisible());
    // Table positions count from 0, so item (5, 0) is cell A6, the first key.
    EXPECT_EQ(form->Preview->findChild<QTableWidget*>()->item(5, 0)->text(), "P0001");
    ChooseLayout();
    EXPECT_EQ(RowList(), QStringList({"Fila 1", "Fila 2", "Fila 4", "Fila 5", "Fila 6", "Fila 7", "Fila 8"}));
    EXPECT_EQ(form->LComboCod->text(), "P0001");
    EXPECT_EQ(form->LComboPre[0]->text(), "100.1");
    // Price 3 was given no column, so its sample label stays empty.
    EXPECT_EQ(form->LComboPre[2]->text(), "");
    QTest::mouseClick(form->B_Mostrar, Qt::LeftButton);
    lists.push_back(found);
    lists.push_back(missing);
    EXPECT_EQ(missing, std::vector<std::string>{"NOEXISTE|<NO DISPONIBLE>"});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(found[0].starts_with("P0001|") && found[1].starts_with("P0002|"));
    // The handler answers Yes to the exit question, so the window drops the workbook and is ready
    // for the next format in the same form.
    QTest::mouseClick(form->B_Cancel002, Qt::LeftButton);
    EXPECT_EQ(prompts.back(), "¿Desea salir del archivo?");
    EXPECT_EQ(form->Preview, nullptr);
    EXPECT_EQ(form->ComboCodC->count(), 0);
    EXPECT_TRUE(form->B_Cargar011->isEnabled());
  }
  // Each format added its found list and then its missing list: 0 and 1 come from the .xlsx, 2 and
  // 3 from the .xls.
  EXPECT_EQ(lists[0], lists[2]);
  EXPECT_EQ(lists[1], lists[3]);
}

TEST_F(CargaExcelTest, TheLayoutIsSavedByteForByteAndLoadedAgain) {
  Open("precios.xlsx");
  ChooseLayout();
  // A name that would climb out of the Metrics folder has to be refused before any file is
  // written.
  form->Edit_Archivo->setText("../fuera");
  form->B_Guardar001Click();
  EXPECT_EQ(prompts.back(), "Nombre de archivo no válido.");
  form->SaveConfigExcel();
  EXPECT_TRUE(form->PanelConfig->isVisibleTo(form.get()));
  form->Edit_Archivo->setText("lista");
  QTest::mouseClick(form->B_Guardar001, Qt::LeftButton);
  const QString path = QString::fromStdString(ResolvePath(Settings().METRICSPATH + "listaANA.xdp"));
  EXPECT_EQ(prompts.back(), "El archivo ha sido creado en el directorio Metrics\\listaANA.xdp");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Twelve lines: search type 0, key column 0, first row 4, six price columns (2, 3 and four
  // unset), the lot and lot price columns unset, and lots off. The first row is stored as its
  // index in the row list, not as the sheet's row number.
  EXPECT_EQ(file.readAll(), QByteArray("0\r\n0\r\n4\r\n2\r\n3\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n0\r\n"));
  QTest::mouseClick(form->B_Cancel002, Qt::LeftButton);

  // The layout was saved from the .xlsx and is loaded over the .xls, so it must not depend on the
  // format.
  Open("precios.xls");
  ASSERT_TRUE(form->LoadLayoutFile(path));
  EXPECT_EQ(prompts.back(), "Configuración cargada exitosamente");
  EXPECT_EQ(form->ComboCodF->currentText(), "Fila 6");
  EXPECT_EQ(form->ComboPreC[1]->currentIndex(), 3);
  EXPECT_EQ(form->LComboPre[1]->text(), "55.5");

  // A first row past the rebuilt list, and a line that is no number.
  for (const char* text : {"0\r\n0\r\n40\r\n2\r\n3\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n0\r\n",
                           "0\r\n0\r\nx\r\n2\r\n3\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n0\r\n"}) {
    // The file is truncated and closed before loading, so the window reads exactly the new bytes.
    QFile bad(path);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bad.write(text);
    bad.close();
    Choose(form->ComboCodC, 0);
    // The row list has seven entries, 0 to 6, so 40 parses as a number but fits no entry, while
    // "x" does not parse at all.
    EXPECT_FALSE(form->LoadLayoutFile(path)) << text;
    EXPECT_EQ(prompts.back(), "ERROR, la configuración no pudo ser cargada");
    EXPECT_EQ(form->ComboCodC->count(), 0) << "the combos are emptied";
  }
}

TEST_F(CargaExcelTest, BadWorkbooksAreRefusedAndNothingIsRead) {
  const std::string dir = folder + "/malos";
  std::filesystem::create_directories(dir);
  QFile good(kFixtures + "precios.xlsx");
  ASSERT_TRUE(good.open(QIODevice::ReadOnly));
  const QByteArray bytes = good.readAll();
  // Half of the bytes keeps the right extension but loses the end of the zip archive, where its
  // directory lies. The temporary stream closes at the end of the statement, so the file is
  // complete on disk before the click.
  std::ofstream(dir + "/truncado.xlsx", std::ios::binary).write(bytes.constData(), bytes.size() / 2);
  std::ofstream(dir + "/precios.txt") << "P0001;1\n";
  workbook = QString::fromStdString(dir + "/truncado.xlsx");
  QTest::mouseClick(form->B_Cargar011, Qt::LeftButton);
  EXPECT_EQ(prompts.back(), "El archivo truncado.xlsx no es un libro .xls o .xlsx válido.");
  EXPECT_FALSE(form->B_Mostrar->isEnabled());
  EXPECT_EQ(form->ComboCodC->count(), 0);
  workbook = QString::fromStdString(dir + "/precios.txt");
  QTest::mouseClick(form->B_Cargar011, Qt::LeftButton);
  // A wrong extension has its own message, different from the one for a damaged workbook.
  EXPECT_EQ(prompts.back(), "Archivo no pudo ser cargado debido a que no tiene una extensión Excel");
  EXPECT_EQ(form->Preview, nullptr);
}

TEST_F(CargaExcelTest, TheReviewAppliesTheFoundRows) {
  // Reads one price level straight from the product table, with `level` counting from 0. The guard
  // restores the table's state afterwards, and the refresh makes the lookup see what the import
  // has just written.
  const auto price = [&](const char* code, int level) {
    nuxtor::TNUXTORTable& t = modules->SistemaFiles.FX_FIXED;
    TTableStateGuard guard(t);
    t.SetIndexName("");
    t.Refresh();
    EXPECT_TRUE(t.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)}));
    RegCostos r = CostosFromImage(t.FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(r);
    return r.Precios[size_t(level)];
  };
  // Both prices are taken before the import, as the values that must come through it unchanged.
  const RegUnPrecio p1_level3 = price("P0001", 2);
  const RegUnPrecio p3 = price("P0003", 0);
  Open("precios.xlsx");
  ChooseLayout();
  apply = true;
  QTest::mouseClick(form->B_Mostrar, Qt::LeftButton);
  EXPECT_EQ(prompts.back(), "Proceso concluido con éxito.");
  // The confirmation comes just before the closing message and is answered Yes by the handler;
  // without that Yes the update would not go on.
  EXPECT_EQ(prompts[prompts.size() - 2], "Actualizar precios de los Items, Confirme su selección ?");
  EXPECT_NE(price("P0002", 1).SinImpuesto, Currency()) << "price 2 came from column D";
  EXPECT_EQ(price("P0001", 2).TotalPrecio, p1_level3.TotalPrecio) << "level 3 had no column";
  EXPECT_EQ(price("P0003", 0).TotalPrecio, p3.TotalPrecio) << "not in the sheet";
}

}  // namespace
