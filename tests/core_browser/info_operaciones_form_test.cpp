// The document browser driven offscreen on an installed company: per-user
// listing and paging from bookmarks, a long move cancelled from the
// keyboard, the menu's availability, deleting a pending document (and
// refusing a stale one), the detail hand-off and a closed period.
#include "core/browser/info_operaciones_form.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "core/date_time.h"
#include "core/shell/active_meses_form.h"
#include "core/shell/window_factory.h"
#include "core/startup/user_options.h"
#include "core/widgets/interrupt_probe.h"
#include "tests/core/installed_company.h"
#include "tests/core/period_summary.h"

namespace {

namespace fs = std::filesystem;

class InfoOperacionesTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    ResetUserOptions();
    UserOptions().TrasladosItem[22] = false;  // transfers private to each user
    folder = dir.File("Kelvo");
    // Demo is virtual and may be asked here because SetUp runs on the finished object; in a
    // constructor the derived answer would not be used.
    kelvo_test::CopyInstalledCompany(Demo(), folder);
    UseCompany(folder);
    // User 1 owns the odd-numbered documents that AddTransfers writes, which is why the expected
    // lists below skip the even ones.
    Settings().ActiveUser = "1";
    Settings().HISTORICOPATH = "Empre001\\Historia\\";
    ActiveIndex = 0;
    FirstIndex = 0;
    // The handler reads the answer when a prompt appears, so a test can change it after SetUp and
    // just before the step that asks.
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      return answer;
    });
    modules = std::make_unique<TKelvoDataModules>(terminator);
    // The connection has to exist first: the document tables are opened on its database in the
    // next step.
    modules->SistemaFiles.InitConexionesDatos(false);  // as the program connects
    trans().TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
  }
  void TearDown() override {
    // The form works on the data modules by reference and has to go before them.
    form.reset();
    modules.reset();
    nuxtor::FreeDefaultComponents();
    ResetUserOptions();
    // Both are globals that choosing an index can change, so they are put back for the next test.
    ActiveIndex = 0;
    FirstIndex = 0;
    CoreTest::TearDown();
  }

  // Chooses which company SetUp copies; the demo fixture at the end overrides it.
  virtual bool Demo() const { return false; }
  TDataModuleTrans& trans() { return modules->DataModuleTrans; }

  // A document numbered `number` ("%8.8d") with `lines` item lines; its key.
  int AddDocument(int number, int kind, int status, int user, int lines = 0) {
    // In these tests kind 1 is a transfer and 2 a charge, while status 1 is processed and 2
    // pending.
    nuxtor::TNUXTORTable& header = trans().FTI_OPERACIONINV;
    header.Append();
    // The number is padded with zeros to eight digits, 12 becoming "00000012", so the text order
    // of the codes equals their numeric order.
    header.FieldByName("FTI_DOCUMENTO")->SetAsString(Format("%8.8d", {number}));
    header.FieldByName("FTI_TIPO")->SetAsInteger(kind);
    header.FieldByName("FTI_STATUS")->SetAsInteger(status);
    header.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
    header.FieldByName("FTI_USER")->SetAsInteger(user);
    // The date is the number of days after 1 March 2026: document 3 is issued on 4 March. The date
    // search relies on this.
    header.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(EncodeDate(2026, 3, 1) + number);
    header.FieldByName("FTI_RESPONSABLE")->SetAsString("Responsable " + std::to_string(number));
    header.FieldByName("FTI_TOTALITEMS")->SetAsInteger(lines);
    header.FieldByName("FTI_DEPOSITOSOURCE")->SetAsInteger(1);
    header.FieldByName("FTI_DEPOSITODESTINO")->SetAsInteger(2);
    // Widened to 64 bits before the multiplication, since a 32-bit product would overflow from
    // number 1740 on.
    header.FieldByName("FTI_TOTALCOSTO")->SetAsCurrency(Currency::FromScaled(int64_t{number} * 1'234'500));
    header.Post();
    // Read after Post, while the cursor is still on the new record. The lines below store this key
    // to point to their document.
    const int key = header.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    nuxtor::TNUXTORTable& items = trans().FTI_ITEMINV;
    for (int l = 1; l <= lines; ++l) {
      items.Append();
      items.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(kind);
      items.FieldByName("FDI_CODIGO")->SetAsString("P" + std::to_string(l));
      items.FieldByName("FDI_LINEA")->SetAsInteger(l);
      items.FieldByName("FDI_DOCUMENTO")->SetAsString(Format("%8.8d", {number}));
      items.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(key);
      items.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
      items.FieldByName("FDI_STATUS")->SetAsInteger(status);
      items.Post();
    }
    return key;
  }
  // Numbers run from 1 and the users alternate: odd documents belong to user 1, even ones to user
  // 2. Sixty transfers thus give each user 30.
  void AddTransfers(int count) {
    for (int i = 0; i < count; ++i) AddDocument(i + 1, 1, 2, i % 2 + 1);
  }

  // The browser of transfers in pending view, 10 rows a page, built and
  // shown without its modal loop.
  TKelvoInfoOperacionesForm& Open(const std::function<void(TKelvoInfoOperacionesForm&)>& configure = {}) {
    form = std::make_unique<TKelvoInfoOperacionesForm>(*modules);
    form->Rows().MaxItem = 10;
    form->ActualOperacion = _Traslados;
    // This 1 selects the pending view, whose documents carry FTI_STATUS 2; the two numberings are
    // not the same.
    form->CheckedStatus = {1};
    form->AllowDelete = true;
    // Runs after the defaults and before ShowModule, so a test can override a setting while the
    // window has yet to be built from it.
    if (configure) configure(*form);
    EXPECT_TRUE(form->ShowModule(nullptr, false, "", ""));
    form->show();
    return *form;
  }
  // Lists the page now loaded, in display order, and not the whole result.
  std::vector<std::string> Codes() const {
    std::vector<std::string> codes;
    for (const RegUnicoOperacion& row : form->ArrayUnico) codes.push_back(row.U_Code);
    return codes;
  }
  void Key(int key) { QTest::keyClick(form->ListItems, static_cast<Qt::Key>(key)); }
  void ClickRow(int row) {
    const QModelIndex index = form->ListItems->model()->index(row, 0);
    QTest::mouseClick(form->ListItems->viewport(), Qt::LeftButton, {},
                      form->ListItems->visualRect(index).center());
  }
  // A widget in a QToolBar is shown and hidden through the action that wraps it, so the action is
  // asked. A button that is not in the bar counts as not shown.
  static bool ShownInToolBar(QToolBar* bar, QWidget* button) {
    for (QAction* action : bar->actions())
      if (bar->widgetForAction(action) == button) return action->isVisible();
    return false;
  }
  // A fresh cursor over a document table of the company.
  std::unique_ptr<nuxtor::TNUXTORTable> Fresh(const std::string& name) {
    // A cursor of its own has none of the browser's index, range or filter, so it shows what is
    // stored in the table and not what the form has loaded.
    auto table = std::make_unique<nuxtor::TNUXTORTable>();
    modules->SistemaFiles.Openfiles(*table, name + Settings().EXTDATOS,
                                    Settings().DATABASEPATH + Settings().HISTORIADATAPATH,
                                    &modules->SistemaFiles.qzDataBaseI, true);
    return table;
  }

  kelvo_test::TempDir dir;
  std::string folder;
  std::vector<std::string> prompts;
  TModalResult answer = mrOk;
  // Declared before the modules that are built on it, and the form after both: members are
  // destroyed in reverse order, so none outlives what it uses.
  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
  std::unique_ptr<TKelvoInfoOperacionesForm> form;
};

TEST_F(InfoOperacionesTest, EachUserSeesHisOwnAndPagesFromBookmarks) {
  AddTransfers(60);
  Open();
  EXPECT_EQ(form->windowTitle().toStdString(), "Información de Transferencias  Pendientes");
  const std::vector<std::string> first = Codes();
  ASSERT_EQ(first.size(), 10u);
  EXPECT_EQ(first[0], "00000001");
  std::set<std::string> seen(first.begin(), first.end());
  // Two presses already reach the last of the three pages. The other three check that paging past
  // the end neither adds nor loses a document.
  for (int i = 0; i < 5; ++i) {
    Key(Qt::Key_PageDown);
    for (const std::string& code : Codes()) seen.insert(code);
  }
  EXPECT_EQ(seen.size(), 30u);
  for (const std::string& code : seen) EXPECT_EQ(std::stoi(code) % 2, 1) << code;  // user 1's only
  EXPECT_EQ(Codes().back(), "00000059");
  Key(Qt::Key_Home);
  EXPECT_EQ(Codes(), first);
  Key(Qt::Key_End);
  EXPECT_EQ(Codes().back(), "00000059");
  EXPECT_EQ(form->ScrollV->value(), form->ScrollV->maximum());
  Key(Qt::Key_PageUp);
  // The last page holds 41 to 59, odd numbers only, so the page before it starts at 21.
  EXPECT_EQ(Codes().front(), "00000021");
  // Enter on a row hands back its index and key data.
  form->ListItems->setCurrentIndex(form->ListItems->model()->index(2, 0));
  Key(Qt::Key_Return);
  ASSERT_NE(form->Chosen(), nullptr);
  // RectText is the row's position within the page: rows 0, 1 and 2 are 21, 23 and 25.
  EXPECT_EQ(form->RectText, "2");
  EXPECT_EQ(form->Chosen()->U_Code, "00000025");
  EXPECT_EQ(form->Chosen()->Tipo_Document, 1);
  EXPECT_EQ(form->Chosen()->Actual_Status, 2);
  // An index past the rows read names no document.
  form->RectText = "10";
  EXPECT_EQ(form->Chosen(), nullptr);
  form->RectText = "-1";
  EXPECT_EQ(form->Chosen(), nullptr);
}

TEST_F(InfoOperacionesTest, LongMoveShowsProgressAndStopsOnAKey) {
  AddTransfers(60);
  UserOptions().TrasladosItem[22] = true;  // transfers shared: all 60
  Open();
  int64_t now = 0;
  // Each reading moves the clock on by 100, so the move counts as a long one without the test
  // having to wait.
  form->Probe().SetClock([&now] { return now += 100; });
  // Scroll positions count from 0, so position 40 brings document 41 to the top.
  form->ScrollV->setValue(40);
  EXPECT_EQ(form->LabelUpdate->text().toStdString(), "Espere leyendo ... ");
  EXPECT_EQ(Codes().front(), "00000041");
  EXPECT_TRUE(prompts.empty());

  Key(Qt::Key_Home);
  answer = mrYes;
  // Queued before the move starts, so the probe finds it while records are being read. The answer
  // set above then confirms the cancellation.
  QCoreApplication::postEvent(form->ListItems, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
  form->ScrollV->setValue(40);
  ASSERT_EQ(prompts, std::vector<std::string>{"Cancelar Operación ?"});
  // The move stopped on the way, so the first row lies before the target.
  EXPECT_LT(std::stoi(Codes().front()), 41);
  // The flag has to be cleared once the cancellation is done, or the next move would begin as
  // cancelled.
  EXPECT_FALSE(form->CancelSearch);
  EXPECT_FALSE(form->PanelProgress->isVisible());
}

TEST_F(InfoOperacionesTest, MenuAvailabilityAndTheDeleteButton) {
  AddTransfers(6);
  AddDocument(100, 2, 1, 1);  // a processed charge
  Open();
  EXPECT_TRUE(form->Title_Transferencia->isChecked());
  EXPECT_FALSE(form->Title_Cargo->isEnabled());
  EXPECT_FALSE(form->Title_Requisiciones->isVisible());
  // Choosing another status or kind cannot leave the caller's kind in pending view.
  form->Title_Transferencia->trigger();
  EXPECT_TRUE(form->Title_Transferencia->isChecked());
  EXPECT_TRUE(ShownInToolBar(form->ToolBar1, form->Boton_Borrar));
  // In the pending view the button is present but needs a selected row before it can be used.
  EXPECT_FALSE(form->Boton_Borrar->isEnabled());
  ClickRow(1);
  EXPECT_TRUE(form->Boton_Borrar->isEnabled());

  // Leaving the pending view unlocks the other kinds and takes the delete button away. The six
  // transfers are all pending, so the processed list is empty.
  form->Menu_Procesadas->trigger();
  EXPECT_FALSE(form->Menu_Pendientes->isChecked());
  EXPECT_FALSE(ShownInToolBar(form->ToolBar1, form->Boton_Borrar));
  EXPECT_TRUE(form->Title_Cargo->isEnabled());
  EXPECT_EQ(form->windowTitle().toStdString(), "Información de Transferencias  Procesadas");
  EXPECT_TRUE(Codes().empty());
  form->Title_Cargo->trigger();
  EXPECT_EQ(Codes(), std::vector<std::string>{"00000100"});
  // After a menu choice the tool button at ButtonTools is off.
  ASSERT_NE(form->AllowField, nullptr);
  // ButtonTools is a position among the tool bar's actions, checked against their number before it
  // is used as a subscript.
  ASSERT_LT(form->ButtonTools, form->ToolBar1->actions().size());
  EXPECT_FALSE(form->ToolBar1->widgetForAction(form->ToolBar1->actions()[form->ButtonTools])->isEnabled());
  // Choosing the checked item unchecks it: nothing selected, nothing listed.
  form->Title_Cargo->trigger();
  EXPECT_EQ(form->windowTitle().toStdString(), "Información sin selección");
  EXPECT_TRUE(Codes().empty());

  // Destroyed first on purpose: Open builds the new form before its assignment releases the old
  // one, so two browsers would otherwise exist for a moment.
  form.reset();
  // Training mode hides the button although Open sets AllowDelete.
  Settings().InTraining = true;
  Open();
  EXPECT_FALSE(ShownInToolBar(form->ToolBar1, form->Boton_Borrar));
}

TEST_F(InfoOperacionesTest, OtherIndexesAndTheSearchBox) {
  AddTransfers(6);
  Open();
  // The contact person is not among the searchable fields: three indexes.
  ASSERT_EQ(form->Search().Menu.size(), 3u);
  // The argument is a position in the menu. Since the menu leaves out indexes that cannot be
  // searched, position 2 stands for index number 4.
  form->SelectIndexClick(2);
  EXPECT_EQ(ActiveIndex, 4);
  EXPECT_EQ(trans().FTI_OPERACIONINV.IndexName(), "FTI_KEYRESPONSABLESHARE");
  EXPECT_FALSE(form->TextSearch->isVisibleTo(form.get()));
  EXPECT_EQ(Codes(), (std::vector<std::string>{"00000001", "00000003", "00000005"}));
  form->SelectIndexClick(1);
  EXPECT_EQ(trans().FTI_OPERACIONINV.IndexName(), "FTI_KEYFECHASHARE");
  EXPECT_TRUE(form->TextSearch->isVisibleTo(form.get()));
  // Read as day, month, year. The documents are dated 2, 4 and 6 March, and the search keeps those
  // from the given date on, which leaves 3 and 5.
  form->SearchText("04/03/2026");
  EXPECT_EQ(Codes(), (std::vector<std::string>{"00000003", "00000005"}));
  // A text that is no date leaves the range as it was.
  form->SearchText("31/02/2026");
  EXPECT_EQ(Codes(), (std::vector<std::string>{"00000003", "00000005"}));
}

TEST_F(InfoOperacionesTest, WildcardSearchKeepsTheFilter) {
  AddTransfers(6);
  // "00000011" and "00000013" also contain the searched "0000001". They stay out of the result
  // only because of their status and kind, which shows that the wildcard is added to the view's
  // filter and does not replace it.
  AddDocument(11, 1, 1, 1);  // processed: outside the pending view
  AddDocument(13, 2, 2, 1);  // a charge
  Open([](TKelvoInfoOperacionesForm& browser) { browser.PrivateDocument = true; });
  form->TextSearch->setEditText("*0000001");
  form->SearchText("*0000001");
  std::vector<std::string> codes = Codes();
  // Sorted so that the comparison does not depend on the order in which the search returns rows.
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, std::vector<std::string>{"00000001"});
}

TEST_F(InfoOperacionesTest, DeletingAPendingTransferHidesItsLines) {
  AddDocument(12, 1, 2, 1, 6);
  const int other = AddDocument(14, 1, 2, 1, 1);
  Open();
  ASSERT_EQ(Codes(), (std::vector<std::string>{"00000012", "00000014"}));
  // Copied now because the list is read again after the deletion, and row 0 is then another
  // document.
  const int key = form->ArrayUnico[0].NAutoInc;
  ClickRow(0);
  answer = mrYes;
  form->Boton_Borrar->click();
  EXPECT_EQ(prompts, std::vector<std::string>{"Borrar Transacción. Confirme su selección ?"});
  EXPECT_EQ(form->LabelUpdate->text().toStdString(), "Espere Borrando ... ");
  EXPECT_EQ(Codes(), std::vector<std::string>{"00000014"});
  // The position chosen before must not survive, or it would name the document that moved into the
  // deleted one's place.
  EXPECT_TRUE(form->RectText.empty());

  auto header = Fresh("SOperacionInv");
  // The header can no longer be found by its key, whereas its lines remain in their table and are
  // only marked as not visible.
  EXPECT_FALSE(header->FindKey({nuxtor::Variant(static_cast<int32_t>(key))}));
  EXPECT_TRUE(header->FindKey({nuxtor::Variant(static_cast<int32_t>(other))}));
  auto lines = Fresh("SDetalleInv");
  lines->SetIndexName("FDI_KEYINFO");
  // The same key at both ends restricts the cursor to the lines of the deleted document; document
  // 14 has a line of its own that must not be counted.
  lines->SetRange({nuxtor::Variant(static_cast<int32_t>(key))}, {nuxtor::Variant(static_cast<int32_t>(key))});
  EXPECT_EQ(lines->RecordCount(), 6);
  for (lines->First(); !lines->Eof(); lines->Next()) EXPECT_FALSE(lines->FieldByName("FDI_VISIBLE")->AsBoolean());
}

TEST_F(InfoOperacionesTest, DeletingADocumentPostedMeanwhileChangesNothing) {
  const int key = AddDocument(12, 1, 2, 1, 2);
  Open();
  ClickRow(0);
  // Another workstation posts the document after the list was read.
  auto other = Fresh("SOperacionInv");
  ASSERT_TRUE(other->FindKey({nuxtor::Variant(static_cast<int32_t>(key))}));
  other->Edit();
  other->FieldByName("FTI_STATUS")->SetAsInteger(1);
  other->Post();
  answer = mrYes;
  form->Boton_Borrar->click();
  // Two messages: the confirmation, answered with yes, and then the refusal. The status is
  // therefore compared with the stored record after the user confirms.
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[1], "El registro fue modificado por otro usuario, la actualización no puede ser ejecutada.");
  auto header = Fresh("SOperacionInv");
  ASSERT_TRUE(header->FindKey({nuxtor::Variant(static_cast<int32_t>(key))}));
  EXPECT_EQ(header->FieldByName("FTI_STATUS")->AsInteger(), 1);
  auto lines = Fresh("SDetalleInv");
  // The lines must be untouched as well: a refused deletion may not leave them hidden under a
  // document that still exists.
  for (lines->First(); !lines->Eof(); lines->Next()) EXPECT_TRUE(lines->FieldByName("FDI_VISIBLE")->AsBoolean());
}

TEST_F(InfoOperacionesTest, DetailHandsTheDocumentToTheItemBrowser) {
  AddDocument(12, 1, 2, 1, 1);
  Open();
  form->ListItems->setCurrentIndex(form->ListItems->model()->index(0, 0));
  QAction* detail = form->findChild<QAction*>("Detalle_Documento");
  ASSERT_NE(detail, nullptr);
  // No opener is set yet, so the click ends in the message for an unfinished option. Comparing
  // rfind at position 0 tests how the text begins.
  form->ItemsButtonClick(detail);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].rfind("Opción en construcción", 0), 0u) << prompts[0];

  std::vector<TItemBrowserSettings> opened;
  form->ItemBrowserOpener = [&](const TItemBrowserSettings& settings) { opened.push_back(settings); };
  form->ItemsButtonClick(detail);
  ASSERT_EQ(opened.size(), 1u);
  // The condition names both the number and the key of the document. It ends in AND, so the
  // receiver has to append a further condition before using it.
  EXPECT_EQ(opened[0].SubFiltered, "( FDI_DOCUMENTO = '00000012') AND ( FDI_OPERACION_AUTOINCREMENT = " +
                                       std::to_string(form->ArrayUnico[0].NAutoInc) + ") AND ");
  EXPECT_EQ(opened[0].StatusOperation, 2);
  EXPECT_EQ(opened[0].SourceName, "Detalle de Documento 00000012");
}

TEST_F(InfoOperacionesTest, NothingToShowGivesMessageNine) {
  // Built by hand because Open expects ShowModule to succeed, and here it has to return false.
  form = std::make_unique<TKelvoInfoOperacionesForm>(*modules);
  trans().TransaccionesDeInventarioCloseFiles();
  EXPECT_FALSE(form->ShowModule(nullptr, true, "", ""));
  EXPECT_EQ(prompts, std::vector<std::string>{"Archivo sin información."});
  // The window opened the document tables and closed them again.
  EXPECT_FALSE(trans().FTI_OPERACIONINV.Active());
}

TEST_F(InfoOperacionesTest, ClosedPeriodShowsOnlyProcessedDocuments) {
  AddTransfers(4);
  AddDocument(50, 1, 1, 1);
  // Closed before their files are copied below and opened again afterwards, so no cursor of the
  // modules is on the files during the copy.
  trans().TransaccionesDeInventarioCloseFiles();
  const fs::path data = folder + "/Empre001/Data";
  const fs::path period = folder + "/Empre001/Historia/PERIODO_1";
  // The two dates written here are the ones the window title shows once the period is chosen.
  WritePeriodSummary(period.string(), EncodeDate(2025, 1, 1), EncodeDate(2025, 6, 30), "Ciclo");
  for (const auto& entry : fs::directory_iterator(data)) {
    std::string name = entry.path().filename().string();
    std::string upper = name;
    // File names are compared in upper case, as their case on disk may differ. The cast is needed
    // because toupper is undefined for negative char values.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The closing dot makes the whole table name match, not just its beginning, while the
    // extension stays open. Each match goes into the period's folder with the prefix HIST_.
    for (const char* table : {"SOPERACIONINV.", "SDETALLEINV.", "SDETALLECOMPRA.", "SDETALLEVENTA.", "SDETALLEPARTES."})
      if (upper.rfind(table, 0) == 0) fs::copy_file(entry.path(), period / ("HIST_" + name));
  }
  trans().TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
  Open([](TKelvoInfoOperacionesForm& browser) { browser.ActiveHistorico = true; });
  ASSERT_NE(form->Boton_Historico, nullptr);

  // The button opens a modal chooser and returns only when it closes, so its handling is scheduled
  // before the click.
  QTimer::singleShot(0, [] {
    auto* chooser = qobject_cast<TKelvoActiveMesesForm*>(QApplication::activeModalWidget());
    if (chooser == nullptr) return;
    chooser->FileList->setCurrentItem(chooser->FileList->topLevelItem(0));
    chooser->B_Aceptar001->click();
  });
  form->Boton_Historico->click();
  EXPECT_EQ(Settings().PREFIXHISTORICO, "HIST_");
  EXPECT_EQ(form->windowTitle().toStdString(),
            "Información de Transferencias  Procesadas del 01/01/2025 al 30/06/2025");
  EXPECT_FALSE(form->Menu_Pendientes->isEnabled());
  EXPECT_FALSE(form->Menu_Transito->isEnabled());
  EXPECT_FALSE(ShownInToolBar(form->ToolBar1, form->Boton_Borrar));
  // Document 50 is the processed one; the four transfers are pending and do not appear in a closed
  // period.
  EXPECT_EQ(Codes(), std::vector<std::string>{"00000050"});

  QTimer::singleShot(0, [] {
    auto* chooser = qobject_cast<TKelvoActiveMesesForm*>(QApplication::activeModalWidget());
    if (chooser != nullptr) chooser->B_Cancelar->click();
  });
  // Cancelling the chooser leads back to the current period: prefix and path are restored and the
  // pending view can be chosen again, though the view stays on processed documents.
  form->Boton_Historico->click();
  EXPECT_EQ(Settings().PREFIXHISTORICO, "");
  EXPECT_EQ(Settings().HISTORIADATAPATH, Settings().DATAPATH);
  EXPECT_TRUE(form->Menu_Pendientes->isEnabled());
  EXPECT_EQ(form->windowTitle().toStdString(), "Información de Transferencias  Procesadas");
}

TEST_F(InfoOperacionesTest, RegisteredAsTheDocumentChooser) {
  AddTransfers(4);
  RegisterDocumentBrowser(*modules);
  EXPECT_NE(FindWindowClass("TKelvoInfoOperacionesForm"), nullptr);
  QTimer::singleShot(0, [] {
    auto* browser = qobject_cast<TKelvoInfoOperacionesForm*>(QApplication::activeModalWidget());
    if (browser == nullptr) return;
    // Of the four transfers user 1 owns 1 and 3, so row 1 is "00000003".
    browser->ListItems->setCurrentIndex(browser->ListItems->model()->index(1, 0));
    browser->ListItemsDblClick();
  });
  TDocumentBrowserRequest request;
  request.ActualOperacion = _Traslados;
  request.CheckedStatus = {1};
  const TDocumentBrowserResult result = ChooseStoredDocument(nullptr, request);
  ASSERT_TRUE(result.Chosen.has_value());
  EXPECT_EQ(result.Chosen->U_Code, "00000003");
  // The registration refers to this test's data modules, so it has to be withdrawn before TearDown
  // destroys them.
  SetDocumentBrowser(nullptr);
  UnregisterWindowClass("TKelvoInfoOperacionesForm");
}

// The browser as a clerk sees it on the demo company: its pending
// transfers with the warehouses' names, the kind menu open.
class InfoOperacionesDemoTest : public InfoOperacionesTest {
 protected:
  bool Demo() const override { return true; }
};

TEST_F(InfoOperacionesDemoTest, PictureOnTheDemoCompany) {
  for (int i = 0; i < 12; ++i) AddDocument(i + 1, 1, 2, 1, 2);
  // Opens the system tables, from which the names shown in the list are looked up.
  modules->SistemaFiles.SistemaOpenFiles();
  Open([](TKelvoInfoOperacionesForm& browser) { browser.ActiveHistorico = true; });
  form->resize(1000, form->height());
  // Fatal, because the next check indexes the first row without a bounds test.
  ASSERT_FALSE(form->ArrayUnico.empty());
  EXPECT_EQ(form->Rows().RecordArray[0][0].size() > 5, true);
  QApplication::processEvents();  // the list lays its rows out when events run
  form->grab().save(QString(KELVO_SCREENSHOT_DIR) + "/document_browser.png");
}

// The user column names who made the document, found by the user's code on
// the users' "CODIGO" (their primary order is the record number).
TEST_F(InfoOperacionesDemoTest, TheUserColumnNamesTheDocumentsUser) {
  AddDocument(1, 1, 2, 1);
  AddDocument(3, 1, 2, 1);
  Open();
  ASSERT_EQ(Codes().size(), 2u);
  // The name may stand in whichever column the layout gives it, so the whole row is searched. The
  // joined cells serve as the failure text.
  for (int r = 0; r < 2; ++r) {
    const std::vector<std::string>& row = form->Rows().RecordArray[0].at(static_cast<size_t>(r));
    std::string shown;
    for (const std::string& cell : row) shown += "[" + cell + "]";
    EXPECT_NE(std::find(row.begin(), row.end(), "ADMIN"), row.end()) << shown;
  }
}

}  // namespace
