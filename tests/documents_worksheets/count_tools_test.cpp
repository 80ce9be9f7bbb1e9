// The stock count's tools driven with a clerk's keys on the demo company:
// a collector file imported (entries listed, lots created, matrix cells
// matched either way round, failures listed), "Nuevo Conteo", "Preliminar"
// in training mode, "Diferencias", and the reprint of a posted adjustment;
// the lots an import creates land all or none, also under a kill.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "core/shell/document_browser.h"
#include "core/system_messages.h"
#include "documents/framework/kelvo_totales_form.h"
#include "documents/worksheets/collector_import.h"
#include "documents/worksheets/count_import.h"
#include "documents/worksheets/count_tools.h"
#include "documents/worksheets/kelvo_ajustes_form.h"
#include "documents/worksheets/qz_load_data_form.h"
#include "documents/worksheets/worksheet_fill.h"
#include "documents/worksheets/worksheet_grid.h"
#include "documents/worksheets/worksheet_model.h"
#include "documents/worksheets/worksheet_totalizar.h"
#include "printing/report/preview_seam.h"
#include "tests/documents_worksheets/pdf_print_form.h"
#include "tests/documents_worksheets/worksheet_fixture.h"
#include "tests/printing/print_job_fixture.h"
#include "tests/support/commit_kill.h"
#include "tests/support/scenario.h"
#include "tests/support/write_faults.h"

namespace {

// These texts are the keys of `answers` and `hooks`, matched whole. If a message changes by one
// character, its hook no longer runs and its answer falls back to mrOk.
constexpr const char* kIncluir = "Incluir los productos en la transacción actual. Confirme su selección ?";
constexpr const char* kAlgunos = "Algunos productos no pudieron ser actualizados, presione <Aceptar> para detalle.";
constexpr const char* kNuevo = "Elaborar un nuevo ajuste, unicamente con los productos que presentan diferencia ?";

// A print form that only records what it was given.
struct TPrinted {
  std::string FromFileName;
  bool Reprint = false, ReimpresionDeAjustes = false;
  std::string Numero;
  // Stays -1 for a form that is not a reprint, since the table is opened for reprints alone.
  int32_t Rows = -1;  // rows of the table it was given, read when shown
};

class CountToolsTest : public WorksheetTest {
 protected:
  void SetUp() override {
    WorksheetTest::SetUp();
    // Each message is recorded first, then its hook runs, then its answer is returned. A hook
    // therefore acts while the caller is still waiting for the answer. A message without an answer
    // gets mrOk.
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      if (const auto found = hooks.find(text); found != hooks.end()) found->second();
      if (const auto found = answers.find(text); found != answers.end()) return found->second;
      return mrOk;
    });
    modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
  }
  void TearDown() override {
    // The browser and print handlers may hold references to the test and its locals, so they are
    // dropped before the fixture goes away. Training mode is put back too, in case a test stopped
    // halfway.
    SetDocumentBrowser(nullptr);
    SetPrintFormFactory(nullptr);
    Settings().InTraining = false;
    WorksheetTest::TearDown();
  }

  // The count window as the menu opens it (letter 'A', the warehouse
  // selector shown); `drive` runs on it shown.
  void OpenCount(const std::function<void(TKelvoAjustesForm&)>& drive) {
    // The letter is set through a static call before the window is constructed, so the order of
    // these two lines matters.
    TKelvoAjustesForm::InitTipoOperacion('A');
    TKelvoAjustesForm w(*modules);
    // A failed ASSERT leaves this helper only: `drive` is not run, but the calling test carries on
    // with its later checks.
    ASSERT_FALSE(w.NoShowModule(true));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    drive(w);
    w.MakeUpdate = false;
    w.close();
  }
  // Records every print form made.
  void RecordPrints(char letter = 'A') {
    // The lambda keeps `this` and is called later, when a window prints, so it must not outlive
    // the test; TearDown clears it.
    SetPrintFormFactory([this, letter](const RegLoadFormatos&, bool reprint, QWidget*, int32_t) {
      struct TRecording : IPrintForm {
        CountToolsTest& test;
        bool reprint;
        char letter;
        TRecording(CountToolsTest& t, bool r, char l) : test(t), reprint(r), letter(l) {}
        bool OkCondicionales(const std::string&, int32_t&) override { return true; }
        void ShowModal() override {
          TPrinted printed{FromFileName, reprint, ReimpresionDeAjustes, FormatEnc.NumeroDocumento.str(), -1};
          if (reprint) {
            // The reprint table as the engine finds it; the first format
            // takes a row away, so a second load would show.
            nuxtor::TNUXTORTable table;
            const TKelvoSettings& s = Settings();
            test.modules->SistemaFiles.Openfiles(table, FromFileName + s.EXTDATOS, s.DATABASEPATH + s.TMPPATH,
                                                 nullptr, false);
            if (!table.Active()) table.Open();
            printed.Rows = table.RecordCount();
            // `printed` is still empty while the first form is shown, so one row is deleted once.
            // With two rows loaded the forms see 2, 1, 1; loading again for each format would show
            // 2 each time.
            if (test.printed.empty() && printed.Rows > 0) {
              table.First();
              table.Delete();
            }
            table.Close();
          }
          test.printed.push_back(printed);
          // Reports the print as successful to the code that showed the form.
          OkImpresion = true;
        }
      };
      return std::make_unique<TRecording>(*this, reprint, letter);
    });
  }
  // Replaces the window's formats with `count` named ones, so the number of forms a button should
  // produce is known.
  static void Formats(TKelvoAjustesForm& w, int count) {
    w.ListaFormatos.clear();
    for (int n = 0; n < count; ++n) {
      auto format = std::make_unique<RegLoadFormatos>();
      format->FileName = "F" + std::to_string(n);
      w.ListaFormatos.push_back(std::move(format));
    }
  }
  // Types a count into column 4 of the given row and confirms it with Return, as a clerk would, so
  // the grid's own editing code runs.
  static void Count(TKelvoAjustesForm& w, int row, const char* keys) {
    if (!w.isActiveWindow()) {
      w.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    w.KelvoGrid->setCurrentIndex(w.Model().index(row, 4));
    w.KelvoGrid->setFocus();
    // The focus widget is looked up again for every key, because typing can open an editor that
    // takes the focus from the grid.
    for (const char* key = keys; *key != 0; ++key) QTest::keyClick(QApplication::focusWidget(), *key);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  }
  // Accepts the totals window once it shows (it may take a few turns of
  // the event loop).
  void AcceptTotales(int tries = 200) {
    // Must be called before the click that opens the window, because that click does not return
    // while the modal window is up. The first look comes at once and each later one after 10 ms,
    // so 200 retries give about two seconds before the test fails.
    QTimer::singleShot(tries == 200 ? 0 : 10, [this, tries] {
      auto* totales = qobject_cast<TKelvoTotales*>(QApplication::activeModalWidget());
      if (totales == nullptr) {
        ASSERT_GT(tries, 0) << "the totals window never showed";
        AcceptTotales(tries - 1);
        return;
      }
      QTest::mouseClick(totales->B_Aceptar001, Qt::LeftButton);
    });
  }
  // Types back a row's own stock as its count: the row is edited but
  // equal.
  void CountEqual(TKelvoAjustesForm& w, int row) {
    ASSERT_TRUE(w.Model().Locate(row));
    const std::string stock = w.DbLocalFile().FieldByName("FA_EXISTENCIATEORICA")->AsCurrency().ToPlainString();
    // A first count is typed so that the row has been edited before its own stock is typed back
    // over it.
    Count(w, row, "1");
    Count(w, row, stock.c_str());
  }
  // The sheet's rows: code + "|" + lot -> (stock on record, count).
  static std::map<std::string, std::pair<Currency, Currency>> SheetRows(TKelvoAjustesForm& w) {
    std::map<std::string, std::pair<Currency, Currency>> rows;
    nuxtor::TNUXTORTable& t = w.DbLocalFile();
    for (t.First(); !t.Eof(); t.Next()) {
      rows[t.FieldByName("FA_CODIGO")->AsString() + "|" + t.FieldByName("FA_LOTE")->AsString()] = {
          t.FieldByName("FA_EXISTENCIATEORICA")->AsCurrency(), t.FieldByName("FA_EXISTENCIAFISICA")->AsCurrency()};
    }
    return rows;
  }
  void WriteCollectorFile(const std::string& content) {
    TCollectorSettings s;
    s.Carpeta = "IMPORT\\";
    s.Archivo = "CONTEO.TXT";
    s.LongSeparador = 1;
    s.Separador = ";";
    s.CampoCodigo = 0;
    s.CampoCantidad = 1;
    s.CampoLote = 1;
    s.CampoTalla = 1;
    // Saved under number 0, the same number the tests pass to TqzLoadDataForm, so the window finds
    // these settings.
    SaveCollectorSettings(0, s);
    std::filesystem::create_directories(ResolvePath("IMPORT"));
    // Binary mode writes the bytes as given, including CRLF and control characters.
    std::ofstream(ResolvePath("IMPORT\\CONTEO.TXT"), std::ios::binary) << content;
  }
  // The optional outputs are written only when the lot is found; otherwise they keep the caller's
  // values.
  bool LotExists(const std::string& code, const std::string& lot, int32_t* kind = nullptr, bool* visible = nullptr,
                 bool* active = nullptr) {
    nuxtor::TNUXTORTable& t = inv().FL_INVLOTES;
    TTableStateGuard guard(t);
    t.Refresh();
    t.SetIndexName("");
    // Both ends of the range are the same code and lot, so a row inside it is the lot itself, and
    // reaching the end at once means there is none.
    t.SetRange({nuxtor::Variant(code), nuxtor::Variant(lot)}, {nuxtor::Variant(code), nuxtor::Variant(lot)});
    t.First();
    const bool found = !t.Eof();
    if (found && kind) *kind = t.FieldByName("FL_TIPO")->AsInteger();
    if (found && visible) *visible = t.FieldByName("FL_VISIBLE")->AsBoolean();
    if (found && active) *active = t.FieldByName("FL_STATUS")->AsBoolean();
    t.CancelRange();
    return found;
  }
  // Builds an entry as if the product had already been found: the real code is filled in and
  // ManejaExistencia is set. This lets a test call the import's steps without reading a file.
  static TNodoImportacion Entry(const char* code, const char* lot, const char* size, const char* quantity) {
    TNodoImportacion e;
    e.Codigo = e.RealCode = code;
    e.Name = code;
    e.ManejaExistencia = true;
    e.LoteColor = lot;
    e.Talla = size;
    e.Ctd = Currency::Parse(quantity);
    return e;
  }

  // In the order shown, so back() is the latest message.
  std::vector<std::string> prompts;
  std::map<std::string, TModalResult> answers;
  // Run before the answer is returned; used to queue work for the window that opens after the
  // message.
  std::map<std::string, std::function<void()>> hooks;
  std::vector<TPrinted> printed;
};

// Six lines give five entries: the two P0001 lines add up to 10, and ZZZ has no product. The
// clothing lines arrive as size then color and as color then size, and both must reach their cell.
TEST_F(CountToolsTest, ImportPlacesTheCollectorFileAndListsWhatFailed) {
  WriteCollectorFile("P0001;8\r\nP0001;2\r\nP0006;5;L9\r\nP0007;1;s;rojo\r\nP0007;2;azul;m\r\nZZZ;4\r\n");
  answers[kIncluir] = mrYes;
  answers[kAlgunos] = mrOk;
  QStringList listed_again;
  OpenCount([&](TKelvoAjustesForm& w) {
    // Shown again as the list of what failed, then closed.
    hooks[kAlgunos] = [&] {
      // The list window opens after this message is answered. The zero timer puts the checks off
      // until that window's event loop runs.
      QTimer::singleShot(0, [&] {
        TqzLoadDataForm* list = w.ImportWindow;
        ASSERT_NE(list, nullptr);
        EXPECT_FALSE(list->B_Inicio->isEnabled());
        EXPECT_FALSE(list->B_Procesar->isEnabled());
        for (int row = 0; row < list->ListaItemsView->rowCount(); ++row) {
          // Red marks a failed entry, so collecting the red rows gives the list of failures.
          if (list->ListaItemsView->item(row, 0)->foreground().color() == Qt::red)
            listed_again << list->ListaItemsView->item(row, 0)->text();
        }
        // Closing the list ends its modal loop; without this the click on "Importar" would not
        // return.
        list->reject();
      });
    };
    // Queued before the click on "Importar", because that click stays inside the modal window's
    // event loop until the window closes. The timer is what drives the window meanwhile.
    QTimer::singleShot(0, [&] {
      TqzLoadDataForm* load = w.ImportWindow;
      ASSERT_NE(load, nullptr);
      EXPECT_EQ(load->Pages->currentIndex(), TqzLoadDataForm::kLoad);  // settings found
      QTest::mouseClick(load->B_Inicio, Qt::LeftButton);
      QTableWidget& list = *load->ListaItemsView;
      ASSERT_EQ(list.rowCount(), 5);
      EXPECT_EQ(list.item(0, 0)->text(), "P0001");
      EXPECT_TRUE(list.item(0, 2)->text().startsWith("10")) << list.item(0, 2)->text().toStdString();
      EXPECT_EQ(list.item(4, 0)->text(), "ZZZ");
      EXPECT_EQ(list.item(4, 1)->text(), "PRODUCTO NO EXISTE");
      EXPECT_EQ(list.item(4, 0)->foreground().color(), Qt::red);
      EXPECT_NE(list.item(0, 0)->foreground().color(), Qt::red);
      EXPECT_EQ(load->LabelTotal->text(), "Total Items : 5");
      load->grab().save(KELVO_SCREENSHOT_DIR "/importar_transaccion.png");
      QTest::mouseClick(load->B_Procesar, Qt::LeftButton);
    });
    QTest::mouseClick(w.B_Importar, Qt::LeftButton);
    // Reached once both the load window and the list of failures have closed, so the sheet holds
    // the final result.
    const auto rows = SheetRows(w);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows.at("P0001|").second, Currency::FromInteger(10));
    // The lot was created by this import, so its stock on record is zero and its count is the 5
    // from the file.
    EXPECT_EQ(rows.at("P0006|L9"), std::make_pair(Currency(), Currency::FromInteger(5)));
    EXPECT_EQ(rows.at("P0007|S/Rojo").second, Currency::FromInteger(1));
    EXPECT_EQ(rows.at("P0007|M/Azul").second, Currency::FromInteger(2));
    EXPECT_TRUE(w.B_Totalizar013->isEnabled());
  });
  // The rows that were placed are no longer red when the list is shown again; ZZZ alone remains.
  EXPECT_EQ(listed_again, QStringList{"ZZZ"});
  int32_t kind = 0;
  bool visible = false, active = false;
  ASSERT_TRUE(LotExists("P0006", "L9", &kind, &visible, &active));
  EXPECT_EQ(kind, 3);
  EXPECT_TRUE(visible && active);
  // After the import the source has become a .BAK file, so the same count is not waiting under its
  // old name.
  EXPECT_FALSE(FileExists("IMPORT\\CONTEO.TXT"));
  EXPECT_TRUE(FileExists("IMPORT\\CONTEO.BAK"));
}

TEST_F(CountToolsTest, DamagedFilesGiveTheirMessageAndNoEntry) {
  // A damaged settings file: its message, and the general settings page.
  std::filesystem::create_directories(ResolvePath(Settings().METRICSPATH));
  std::ofstream(ResolvePath(Settings().METRICSPATH + "ExportConfig0.CFG"), std::ios::binary) << "A\r\nB\r\n1\r\n";
  {
    TqzLoadDataForm window(0, *modules);
    EXPECT_EQ(window.Pages->currentIndex(), TqzLoadDataForm::kGeneral);
  }
  ASSERT_FALSE(prompts.empty());
  EXPECT_EQ(prompts.back(), "El archivo Metrics\\ExportConfig0.CFG no es válido (línea 4).");

  // The literal is split so that the digits 002 are not read as part of the \x01 escape.
  WriteCollectorFile(std::string("P0001;8\r\nP0\x01" "002;1\r\n"));
  TqzLoadDataForm window(0, *modules);
  ASSERT_EQ(window.Pages->currentIndex(), TqzLoadDataForm::kLoad);
  QTest::mouseClick(window.B_Inicio, Qt::LeftButton);
  EXPECT_EQ(prompts.back(), "El archivo IMPORT\\CONTEO.TXT no es válido (línea 2).");
  // The P0001 line before the damaged one is good, but it must not be listed either.
  EXPECT_EQ(window.ListaItemsView->rowCount(), 0);
  EXPECT_FALSE(window.B_Procesar->isEnabled());
}

TEST_F(CountToolsTest, ImportedItemsFindTheirLotsAndCells) {
  TWorksheetTable sheet(modules->SistemaFiles);
  ASSERT_EQ(sheet.Open('A'), TWorksheetTable::TOpen::Ok);
  TWorksheetFill fill(*modules, sheet.Table());
  fill.DepSource = 1;
  TCountImport import(*modules, fill, sheet.Table());
  // Cells either way round, in any case, in the category's spelling.
  EXPECT_EQ(import.BuscarCodeMatriz("ROPA", "P0007", "s/ROJO"), "S/Rojo");
  EXPECT_EQ(import.BuscarCodeMatriz("ROPA", "P0007", "azul/l"), "L/Azul");
  EXPECT_EQ(import.BuscarCodeMatriz("ROPA", "P0007", "Verde/S"), "");
  // One entry for each outcome: a lot already on record, a lot to create, a cell that does not
  // exist, and a lot product that names no lot.
  std::vector<TNodoImportacion> entries = {Entry("P0006", "A100", "", "3"), Entry("P0006", "Q1", "X", "2"),
                                           Entry("P0007", "Verde", "S", "1"), Entry("P0006", "", "", "1")};
  EXPECT_EQ(import.CrearLotes(entries), 1);  // "Q1/X": stored as it is counted
  EXPECT_TRUE(LotExists("P0006", "Q1/X"));
  // False means that at least one entry was not placed. The failed ones are marked by clearing
  // ManejaExistencia, which is why the list is passed as something that can change.
  EXPECT_FALSE(import.Place(entries));
  EXPECT_TRUE(entries[0].ManejaExistencia);
  EXPECT_TRUE(entries[1].ManejaExistencia);
  EXPECT_FALSE(entries[2].ManejaExistencia);  // no such cell
  EXPECT_FALSE(entries[3].ManejaExistencia);  // a lot product without lot
  nuxtor::TNUXTORTable& t = sheet.Table();
  // The two entries that failed leave no row behind.
  ASSERT_EQ(t.RecordCount(), 2);
  t.First();
  EXPECT_EQ(t.FieldByName("FA_LOTE")->AsString(), "A100");
  EXPECT_EQ(t.FieldByName("FA_LOTERANDOM")->AsInteger(), 1001);
  EXPECT_EQ(t.FieldByName("FA_EXISTENCIAFISICA")->AsCurrency(), Currency::FromInteger(3));
  sheet.Close(false);
}

TEST_F(CountToolsTest, LotsOfAnImportAreCreatedAllOrNone) {
  TWorksheetTable sheet(modules->SistemaFiles);
  ASSERT_EQ(sheet.Open('A'), TWorksheetTable::TOpen::Ok);
  TWorksheetFill fill(*modules, sheet.Table());
  TCountImport import(*modules, fill, sheet.Table());
  // Four entries but three lots, because "l7" repeats "L7" in another case.
  const std::vector<TNodoImportacion> entries = {Entry("P0006", "L7", "", "1"), Entry("P0006", "L8", "", "1"),
                                                 Entry("P0006", "l7", "", "1"), Entry("P0006", "L9", "", "1")};
  // Watches writes to the lot table and makes a chosen one fail.
  kelvo_test::TWriteFaults faults({&inv().FL_INVLOTES});
  // Fails the first, second and third write in turn. After k = 3 two lots had already been
  // written, and they must be gone as well.
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    faults.FailAt(k);
    EXPECT_THROW(import.CrearLotes(entries), std::exception);
    for (const char* lot : {"L7", "L8", "L9"}) EXPECT_FALSE(LotExists("P0006", lot)) << lot;
  }
  // Creating the lots takes exactly three writes, which shows that the loop above has failed each
  // one of them.
  EXPECT_EQ(faults.Count([&] { EXPECT_EQ(import.CrearLotes(entries), 3); }), 3);
  for (const char* lot : {"L7", "L8", "L9"}) EXPECT_TRUE(LotExists("P0006", lot)) << lot;
  // With the lots on record the same entries create nothing, so repeating an import does not
  // duplicate them.
  EXPECT_EQ(import.CrearLotes(entries), 0);  // found now
  sheet.Close(false);
}

}  // namespace

// Three lots of an import created by a second process, killed at commit
// step n (args: the company's folder, n).
KELVO_SCENARIO(create_lots_killed_at) {
  ChildCompany company(args.at(0));
  TKelvoDataModules& modules = *company.modules;
  modules.SistemaFiles.SistemaOpenFiles();
  modules.InventarioFiles.InventarioOpenFiles();
  TWorksheetTable sheet(modules.SistemaFiles);
  // The exit codes keep the causes apart: 2 when the sheet could not be opened, 1 when the number
  // of lots created is not three, 0 when all went well.
  if (sheet.Open('A') != TWorksheetTable::TOpen::Ok) return 2;
  TWorksheetFill fill(modules, sheet.Table());
  TCountImport import(modules, fill, sheet.Table());
  std::vector<TNodoImportacion> entries;
  for (const char* lot : {"K1", "K2", "K3"}) {
    TNodoImportacion e;
    e.Codigo = e.RealCode = e.Name = "P0006";
    e.ManejaExistencia = true;
    e.LoteColor = lot;
    entries.push_back(e);
  }
  SameRunEveryTime();
  // Armed after the files and the sheet are open and the entries are built, so the kill is aimed
  // at the commit made by CrearLotes.
  kelvo_test::KillAtCommitStep(std::stoi(args.at(1)), true);
  return import.CrearLotes(entries) == 3 ? 0 : 1;
}

namespace {

TEST_F(CountToolsTest, AKillWhileCreatingLotsLeavesAllOrNone) {
  // The child processes work on the same company, so this process closes its tables first, in the
  // reverse of the order in which they are opened again below.
  modules->DataModuleTrans.TransaccionesDeInventarioCloseFiles();
  inv().InventarioCloseFiles();
  modules->SistemaFiles.SistemaCloseFiles();
  // The result must be at least 4, so a run that met too few commit steps fails instead of passing
  // without having tried the kill.
  EXPECT_GE(KillAtEveryCommitStep("create_lots_killed_at", {}, {"Sinvlote"}, true), 4);
  modules->SistemaFiles.SistemaOpenFiles();
  inv().InventarioOpenFiles();
  modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
}

TEST_F(CountToolsTest, NuevoConteoKeepsOnlyTheRowsThatDiffer) {
  answers[kNuevo] = mrYes;
  answers["Iniciar la operación nuevamente, borrara lo que actualmente existe. \rConfirme su selección para continuar : "] =
      mrYes;
  OpenCount([&](TKelvoAjustesForm& w) {
    QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
    const int filled = w.Model().rowCount();
    // At least three rows are needed: two are made to differ below, and one must be left over to
    // be dropped.
    ASSERT_GE(filled, 3);
    Count(w, 0, "99");
    // Row 1 differs in its detail units only.
    ASSERT_TRUE(w.Model().Locate(1));
    nuxtor::TNUXTORTable& t = w.DbLocalFile();
    // Code and lot are kept as a copy, because the sheet is about to be rebuilt and the row number
    // alone would not prove that the same row stayed.
    const std::string second = t.FieldByName("FA_CODIGO")->AsString() + t.FieldByName("FA_LOTE")->AsString();
    // Written through the table instead of typed, so that the unit count stays as filled and the
    // detail count alone is one more than its stock.
    t.Edit();
    t.FieldByName("FA_EXISTENCIAFISICADETALLADA")->SetAsCurrency(
        t.FieldByName("FA_EXISTENCIADETALLADA")->AsCurrency() + Currency::FromInteger(1));
    t.Post();
    QTest::mouseClick(w.B_NuevaLectura, Qt::LeftButton);
    EXPECT_EQ(w.Model().rowCount(), 2);
    EXPECT_EQ(w.LabelRegistros->text(), "Registros : 2");
    ASSERT_TRUE(w.Model().Locate(0));
    // The count already typed is carried into the new sheet, not cleared.
    EXPECT_EQ(t.FieldByName("FA_EXISTENCIAFISICA")->AsCurrency(), Currency::FromInteger(99));
    ASSERT_TRUE(w.Model().Locate(1));
    EXPECT_EQ(t.FieldByName("FA_CODIGO")->AsString() + t.FieldByName("FA_LOTE")->AsString(), second);
    EXPECT_TRUE(w.B_Totalizar013->isEnabled());

    // Every row equal: the sheet empties and "Totalizar" is disabled.
    QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
    CountEqual(w, 0);
    ASSERT_TRUE(w.B_NuevaLectura->isEnabled());
    QTest::mouseClick(w.B_NuevaLectura, Qt::LeftButton);
    EXPECT_EQ(w.Model().rowCount(), 0);
    EXPECT_FALSE(w.B_Totalizar013->isEnabled());
    EXPECT_FALSE(w.B_NuevaLectura->isEnabled());
  });
}

// Two formats are set up, so one click should give two prints. The first click, in training mode,
// must give none.
TEST_F(CountToolsTest, PreliminarPrintsTheSheetAndNothingInTraining) {
  RecordPrints();
  OpenCount([&](TKelvoAjustesForm& w) {
    Formats(w, 2);
    QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
    CountEqual(w, 0);
    const int rows = w.Model().rowCount();
    Settings().InTraining = true;
    QTest::mouseClick(w.B_Preliminar, Qt::LeftButton);
    EXPECT_TRUE(printed.empty());
    Settings().InTraining = false;
    QTest::mouseClick(w.B_Preliminar, Qt::LeftButton);
    ASSERT_EQ(printed.size(), 2u);
    // The print is given the sheet's own file, not a copy under another name.
    EXPECT_EQ(printed[0].FromFileName, w.NameFile());
    EXPECT_FALSE(printed[0].Reprint);
    // The sheet is open again, as it was.
    EXPECT_TRUE(w.DbLocalFile().Active());
    EXPECT_EQ(w.Model().rowCount(), rows);
  });
}

TEST_F(CountToolsTest, DiferenciasPreviewsTheRecountList) {
  PreparedPages shown;
  bool previewed = false;
  // Takes the place of the preview window. The pages are copied, because they are examined after
  // the count window has closed.
  SetPreviewSeam([&](const PreparedPages& pages, const QString&, bool, std::function<void()>) {
    shown = pages;
    previewed = true;
  });
  std::string counted;
  OpenCount([&](TKelvoAjustesForm& w) {
    QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
    Count(w, 1, "99");
    ASSERT_TRUE(w.Model().Locate(1));
    counted = w.DbLocalFile().FieldByName("FA_CODIGO")->AsString();
    QTest::mouseClick(w.B_Fisico, Qt::LeftButton);
    // The window must accept input again once the preview is over.
    EXPECT_TRUE(w.isEnabled());
  });
  // The handler refers to locals of this test, so it is removed as soon as the pages have been
  // captured.
  SetPreviewSeam(nullptr);
  ASSERT_TRUE(previewed);
  QStringList texts;
  // Gathers the detail texts of all pages, so the counted product may be on any of them.
  for (int page = 0; page < shown.PageCount(); ++page) texts << shown.TextsOf(page, "DetailBand1");
  EXPECT_TRUE(texts.contains(QString::fromStdString(counted))) << texts.join('|').toStdString();
}

TEST_F(CountToolsTest, ReprintLoadsThePostedLinesOnceAndGivesThePeriodBack) {
  Settings().LenDocument = 8;
  // With a document length of 8, the next adjustment is printed as "00000041".
  SetCounter("NO_AJUSTESINV", 41);
  TDocumentBrowserRequest asked;
  int32_t posted = 0;
  // `posted` is captured by reference because its value is not known until the adjustment has been
  // posted, after this handler is set.
  SetDocumentBrowser([&](QWidget*, const TDocumentBrowserRequest& request) {
    asked = request;
    // A closed period chosen in the browser.
    Settings().PREFIXHISTORICO = "H2025";
    Settings().HISTORIADATAPATH = "Empre001\\Historia\\H2025\\";
    TDocumentBrowserResult result;
    RegUnicoOperacion row;
    row.NAutoInc = posted;
    result.Chosen = row;
    return result;
  });
  OpenCount([&](TKelvoAjustesForm& w) {
    QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
    Count(w, 0, "8");
    Count(w, 1, "77");
    // With no formats, posting prints nothing, so the forms recorded later come from the reprint
    // alone.
    w.ListaFormatos.clear();
    AcceptTotales();
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
    // The identifier of the document just posted; the browser handler returns it as the chosen
    // row.
    posted = w.Totalizar().PrintEncabezado.AutoCode;
    ASSERT_GT(posted, 0);
    RecordPrints();
    Formats(w, 3);
    QTest::mouseClick(w.B_ReimprimirAjuste, Qt::LeftButton);
    EXPECT_EQ(w.ActualReprint, posted);
  });
  EXPECT_EQ(asked.SourceName, "Reimpresión de Ajustes de Existencias");
  EXPECT_EQ(asked.ActualOperacion, 4);
  EXPECT_TRUE(asked.CheckedOpt.Contains(4));
  EXPECT_TRUE(asked.CheckedStatus.Contains(2));
  ASSERT_EQ(printed.size(), 3u);
  const std::string reprint_table = TCountReprint::NameFor('A');
  // All three formats must read the same reprint table and show the number of the posted document.
  for (const TPrinted& each : printed) {
    EXPECT_EQ(each.FromFileName, reprint_table);
    EXPECT_TRUE(each.Reprint && each.ReimpresionDeAjustes);
    EXPECT_EQ(each.Numero, "00000041");
  }
  // Loaded for the first format only: the row it took stays gone.
  EXPECT_EQ(printed[0].Rows, 2);
  EXPECT_EQ(printed[1].Rows, 1);
  EXPECT_EQ(printed[2].Rows, 1);
  EXPECT_TRUE(Settings().PREFIXHISTORICO.empty());
  // With the closed period given back, the history path is the current data path again.
  EXPECT_EQ(Settings().HISTORIADATAPATH, Settings().DATAPATH);
}

TEST_F(CountToolsTest, AReprintOnThePdfPrinter) {
  std::vector<QString> files;
  worksheet_pdf::InstallPdfPrinting(*modules, files);
  Settings().LenDocument = 8;
  SetCounter("NO_AJUSTESINV", 41);
  int32_t posted = 0;
  SetDocumentBrowser([&](QWidget*, const TDocumentBrowserRequest&) {
    TDocumentBrowserResult result;
    RegUnicoOperacion row;
    row.NAutoInc = posted;
    result.Chosen = row;
    return result;
  });
  OpenCount([&](TKelvoAjustesForm& w) {
    // The window's own formats are used here instead of made-up ones, so there must be at least
    // one to print.
    ASSERT_FALSE(w.ListaFormatos.empty());
    QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
    Count(w, 0, "8");
    AcceptTotales();
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
    posted = w.Totalizar().PrintEncabezado.AutoCode;
    // Posting may already have produced a PDF. Clearing the list makes files[0] the first one from
    // the reprint.
    files.clear();
    QTest::mouseClick(w.B_ReimprimirAjuste, Qt::LeftButton);
  });
  SetPrintFormFactory(nullptr);
  print_job_test::ResetPrintingSeams({4, 17});
  ASSERT_FALSE(files.empty());
  const QString text = worksheet_pdf::PdfText(files[0]);
  // The text is taken from the finished PDF, so number and product are checked as they reach the
  // paper.
  EXPECT_TRUE(text.contains("00000041")) << text.toStdString();
  EXPECT_TRUE(text.contains("P0001")) << text.toStdString();
}

}  // namespace
