// The requisition processing window driven by a clerk's keys: a line edited
// in place and stored, the editor closed without a change, the dispatch
// quantity capped at what was requested, and the saved-work file that only
// quotation processing (mode 31) asks about, writes or leaves alone.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <algorithm>
#include <filesystem>

#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "documents/framework/print_form.h"
#include "printing/report/preview_seam.h"
#include "core/settings.h"
#include "documents/purchases/kelvo_procesar_requisicion_form.h"
#include "tests/documents_purchases/requisition_fixture.h"
#include "tests/documents_worksheets/pdf_print_form.h"
#include "tests/printing/print_job_fixture.h"

namespace {

// Drives the real window through whatever widget has the focus. Questions do not open a dialog:
// their text goes to asked and the current value of answer is returned, so a test sets answer
// before the step that asks.
class ProcesarRequisicionFormTest : public RequisitionProcessingTest {
 protected:
  void SetUp() override {
    RequisitionProcessingTest::SetUp();
    Settings().ActiveUser = "01";
    const std::filesystem::path file = TKelvoProcesarRequisicionForm::SavedWorkPath();
    std::filesystem::create_directories(file.parent_path());
    // A file left from an earlier run would be loaded by mode 31 and mark documents, so it is
    // removed before and after each test. Its folder is created first because some tests write the
    // file themselves.
    std::filesystem::remove(file);
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      asked.push_back(text);
      return answer;
    });
  }
  void TearDown() override {
    // The handler captures this fixture, so it must be taken out before the fixture is destroyed.
    SetMessageDlgHandler({});
    std::filesystem::remove(TKelvoProcesarRequisicionForm::SavedWorkPath());
    RequisitionProcessingTest::TearDown();
  }

  std::unique_ptr<TKelvoProcesarRequisicionForm> Open(int mode) {
    auto w = std::make_unique<TKelvoProcesarRequisicionForm>(*modules);
    // The mode is set before the window is shown. The wait for activation matters because
    // focusWidget() returns null while no window is active, and the key helpers would then have no
    // target. TimerLoad is called directly, so the pending documents are listed when Open returns.
    w->SetSourceOp(mode);
    w->show();
    QApplication::setActiveWindow(w.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->TimerLoad();
    return w;
  }
  static void Key(int key) { QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key)); }
  static void Type(const char* text) {
    // The closing Enter accepts the field and moves on to the next one; in the last field, the
    // cost, it stores the line and closes the editor.
    QTest::keyClicks(QApplication::focusWidget(), text);
    Key(Qt::Key_Return);
  }
  // Opens the first document and the editor on its first line.
  static void EditFirstLine(TKelvoProcesarRequisicionForm& w) {
    // These asserts end only this helper and not the calling test, so after a failure here the
    // later checks of the test still run.
    ASSERT_EQ(QApplication::focusWidget(), w.ListaOperaciones);
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.ListaItems);
    Key(Qt::Key_Return);
    ASSERT_TRUE(w.PanelEdit->isVisible());
    ASSERT_EQ(QApplication::focusWidget(), w.EditCosto);
  }

  std::vector<std::string> asked;
  TModalResult answer = mrYes;
};

const char* const kGuardar = "Desea guardar estos cambios para continuar luego ?";

TEST_F(ProcesarRequisicionFormTest, AQuotationLineEditedByKeysIsStoredAndKeptForLater) {
  AddPending(31, "S-1", {{"P0001", 10, 10}});
  auto w = Open(31);
  EditFirstLine(*w);
  // The editor opens on the cost, the last field. One step up is the delivery days and two are the
  // quantity, from where three entries walk back down and close it.
  Key(Qt::Key_Up);
  Key(Qt::Key_Up);
  ASSERT_EQ(QApplication::focusWidget(), w->EditCantidad);
  Type("5");
  Type("3");
  Type("1.10");
  EXPECT_FALSE(w->PanelEdit->isVisible());
  ASSERT_EQ(w->Proceso().ListaNodos().size(), 1u);
  const RRNodoSolicitudes& n = w->Proceso().ListaNodos()[0];
  EXPECT_EQ(n.Cantidad, Curr("5"));
  EXPECT_EQ(n.NDiasEntrega, 3);
  EXPECT_EQ(n.Costo, Curr("1.10"));
  // Storing a line is enough to mark its document; the check box was not touched.
  EXPECT_TRUE(w->Documentos()[0].Marcado);

  // With the editor closed, Escape closes the window itself. There is a stored line in mode 31, so
  // it asks, and the Yes writes the file.
  Key(Qt::Key_Escape);
  EXPECT_EQ(asked, std::vector<std::string>{kGuardar});
  EXPECT_FALSE(w->isVisible());
  const auto saved = LoadSavedWork(TKelvoProcesarRequisicionForm::SavedWorkPath());
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].Cantidad, Curr("5"));
  EXPECT_EQ(saved[0].Costo, Curr("1.10"));

  // Resumed: the line comes back and its request is marked.
  asked.clear();
  auto again = Open(31);
  ASSERT_EQ(again->Proceso().ListaNodos().size(), 1u);
  EXPECT_TRUE(again->Documentos()[0].Marcado);
  // No keeps the earlier file.
  answer = mrNo;
  again->reject();
  EXPECT_EQ(asked, std::vector<std::string>{kGuardar});
  // The file still holds the single line written by the first window, so answering No neither
  // rewrites nor deletes it.
  EXPECT_EQ(LoadSavedWork(TKelvoProcesarRequisicionForm::SavedWorkPath()).size(), 1u);
}

TEST_F(ProcesarRequisicionFormTest, AnEditorClosedWithoutAChangeStoresNothingAndClosingAsksNothing) {
  AddPending(31, "S-1", {{"P0001", 10, 10}});
  auto w = Open(31);
  EditFirstLine(*w);
  Key(Qt::Key_Escape);  // closes the editor, storing what did not change
  EXPECT_FALSE(w->PanelEdit->isVisible());
  // The editor compares before storing: an unchanged line adds no node, the document stays
  // unmarked, and closing therefore has nothing to ask about or write.
  EXPECT_TRUE(w->Proceso().ListaNodos().empty());
  EXPECT_FALSE(w->Documentos()[0].Marcado);
  Key(Qt::Key_Escape);
  EXPECT_TRUE(asked.empty());
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(std::filesystem::exists(TKelvoProcesarRequisicionForm::SavedWorkPath()));
}

TEST_F(ProcesarRequisicionFormTest, ARequisitionRunLeavesTheSavedQuotationWorkAlone) {
  RRNodoSolicitudes kept;
  // This line stands for quotation work saved earlier. It is written before the window opens, so
  // any load, rewrite or removal done by mode 30 would show in the comparison at the end.
  kept.Numero = "P0001", kept.Documento = "S-9", kept.Cantidad = Curr("7");
  const std::string path = TKelvoProcesarRequisicionForm::SavedWorkPath();
  ASSERT_EQ(StoreSavedWork(path, {kept}), "");
  AddPending(30, "R-1", {{"P0001", 10, 10}});
  auto w = Open(30);
  EditFirstLine(*w);
  // The editor opens on the cost, so this one entry stores the line. There is work in progress
  // when the window closes, and mode 30 still asks nothing.
  Type("2.50");
  ASSERT_EQ(w->Proceso().ListaNodos().size(), 1u);
  Key(Qt::Key_Escape);
  EXPECT_TRUE(asked.empty());
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(LoadSavedWork(path), std::vector<RRNodoSolicitudes>{kept});
}

TEST_F(ProcesarRequisicionFormTest, ADispatchNeverTakesMoreThanWasRequested) {
  // The dispatch, mode 32, works on requisitions, which are added with type 30.
  AddPending(30, "R-1", {{"P0001", 10, 10}});
  auto w = Open(32);
  // The origin warehouse: the first by description, unlocked until a mark.
  EXPECT_TRUE(w->ComboDeposito->isVisible());
  EXPECT_FALSE(w->ComboProveedores->isVisible());
  EXPECT_EQ(w->ComboDeposito->currentText().toStdString(), "Almacén principal");
  EXPECT_EQ(w->Proceso().Deposito, 1);
  EXPECT_TRUE(w->ComboDeposito->isEnabled());
  EditFirstLine(*w);
  // A dispatch uses the same editor with other meanings: EditCantidad shows the requested
  // quantity, EditDias the stock, and EditCosto, where the focus starts, takes the quantity to
  // dispatch.
  EXPECT_TRUE(w->EditCantidad->isReadOnly());
  EXPECT_EQ(w->EditDias->text().toStdString(), "120");  // stock in warehouse 1
  Type("12");
  ASSERT_EQ(w->Proceso().ListaNodos().size(), 1u);
  // 12 was typed and 120 are in stock, but only 10 were requested, so 10 is stored.
  EXPECT_EQ(w->Proceso().ListaNodos()[0].Cantidad, Curr("10"));
  // The stored line marked the document, and from then on the origin warehouse is locked.
  EXPECT_FALSE(w->ComboDeposito->isEnabled());
  w->PopupMenu2Popup();  // one line: nothing to equal
  EXPECT_FALSE(w->MenuEntrega->isEnabled());
  EXPECT_EQ(w->MenuEntrega->text().toStdString(), "Dias de Entrega");
  // Mask "101001"; Salir asks first.
  EXPECT_TRUE(w->B_Resumen->isVisible());
  EXPECT_FALSE(w->B_Preliminar->isVisible());
  EXPECT_TRUE(w->B_Totalizar->isVisible());
  EXPECT_FALSE(w->B_Borrar->isVisible());
  // With No as the answer, the button must leave the window open.
  answer = mrNo;
  QTest::mouseClick(w->B_Salir, Qt::LeftButton);
  EXPECT_EQ(asked, std::vector<std::string>{"Salir del módulo. Confirme su selección."});
  EXPECT_TRUE(w->isVisible());
}

TEST_F(ProcesarRequisicionFormTest, QuantitiesTakeTheCompanyDecimalsOnlyForProductsWithDecimals) {
  // The old value is read when restore is built, before the setting is changed, and its destructor
  // puts it back even when a failed ASSERT leaves the test early.
  struct TRestore {
    int32_t antes = Settings().DecimalAllowCtd;
    ~TRestore() { Settings().DecimalAllowCtd = antes; }
  } restore;
  Settings().DecimalAllowCtd = 3;
  // The trailing true makes P0001 a product with decimals; P0003 goes without. Under the same
  // setting of 3 they show "10.000" and "4".
  AddPending(30, "S-1", {{"P0001", 10, 10, "", true}, {"P0003", 4, 4}});
  auto w = Open(32);
  EditFirstLine(*w);
  EXPECT_EQ(w->EditCantidad->text().toStdString(), "10.000");
  EXPECT_EQ(w->EditCosto->text().toStdString(), "10.000");
  // Escape closes the unchanged editor and returns the focus to the list, so the Down key moves to
  // the second line.
  Key(Qt::Key_Escape);
  Key(Qt::Key_Down);
  Key(Qt::Key_Return);
  ASSERT_TRUE(w->PanelEdit->isVisible());
  EXPECT_EQ(w->EditCantidad->text().toStdString(), "4");
}

TEST_F(ProcesarRequisicionFormTest, PopupMenu2EqualsDeliveryDaysAndBringsTheLastCost) {
  {
    nuxtor::TNUXTORTable& links = modules->InventarioFiles.FTP_PROVEEDOR;
    // FindKey takes its values in the order of the active index, here product and then supplier,
    // so the index has to be chosen first.
    links.SetIndexName("FTP_KEYPRODUCTO");
    ASSERT_TRUE(links.FindKey({nuxtor::Variant("P0001"), nuxtor::Variant("PR001")}));
    links.Edit();
    links.FieldByName("FTP_ULTCOSTO")->SetAsCurrency(Curr("7.35"));
    links.Post();
  }
  AddPending(30, "R-1", {{"P0001", 10, 10}, {"P0001", 2, 2}});
  auto w = Open(30);
  EditFirstLine(*w);
  // The menu handler is called by hand because no menu is opened. It decides which entries are
  // enabled, and the last cost is offered only while the line editor is open.
  w->PopupMenu2Popup();
  ASSERT_TRUE(w->UltimoCosto->isEnabled());
  w->UltimoCosto->trigger();
  EXPECT_EQ(w->EditCosto->text().toStdString(), "7.35");
  Key(Qt::Key_Up);  // the delivery days
  // Enter leaves the delivery days for the cost, and the second entry closes the editor. The line
  // now has 3 days, which is the number the menu text offers to copy.
  Type("3");
  Type("7.35");
  w->PopupMenu2Popup();
  EXPECT_FALSE(w->UltimoCosto->isEnabled());  // the editor is closed
  ASSERT_TRUE(w->MenuEntrega->isEnabled());
  EXPECT_EQ(w->MenuEntrega->text().toStdString(), "Igualar días de Entrega a 3");
  w->MenuEntrega->trigger();
  EXPECT_TRUE(w->ListaItems->item(1)->text().contains("  3  "));
  // The second line shows 3 days on the screen, yet only the line that went through the editor is
  // in ListaNodos.
  EXPECT_EQ(w->Proceso().ListaNodos().size(), 1u);  // equalled lines are not stored
}

TEST_F(ProcesarRequisicionFormTest, MarkingEntriesAndStatusTexts) {
  AddPending(30, "R-1", {{"P0001", 10, 10}});
  AddPending(30, "R-2", {{"P0001", 4, 4}, {"P0004", 1, 1}});
  AddPending(30, "R-3", {{"P0001", 2, 2}});
  auto w = Open(30);
  EXPECT_EQ(w->LabelOrden->text().toStdString(), "No. de operaciones : 3");
  EXPECT_FALSE(w->LabelItems->isVisible());
  w->ListaOperaciones->setCurrentRow(1);
  Key(Qt::Key_Return);
  EXPECT_EQ(w->LabelNo->text().toStdString(), "No. R-2");
  EXPECT_TRUE(w->LabelItems->isVisible());
  EXPECT_EQ(w->LabelItems->text().toStdString(), "No. de Items : 1");  // P0001 under PR001
  Key(Qt::Key_Return);
  Type("3");  // R-2 edited, so marked
  // One character per document in list order, '1' for marked, so that each marking action can be
  // compared at a glance.
  auto marcas = [&w] {
    std::string m;
    for (const auto& d : w->Documentos()) m += d.Marcado ? '1' : '0';
    return m;
  };
  EXPECT_EQ(marcas(), "010");
  // Argument 2 inverts the marks, 010 to 101; 0 clears them and 1 sets them.
  w->MarcarTodas1Click(2);
  EXPECT_EQ(marcas(), "101");
  EXPECT_FALSE(w->LabelItems->isVisible());  // the lines were cleared
  w->MarcarTodas1Click(0);
  EXPECT_EQ(marcas(), "000");
  w->MarcarTodas1Click(1);
  EXPECT_EQ(marcas(), "111");
  // Inverting 111 leaves nothing marked, which prepares the removal of the unmarked documents with
  // argument 3.
  w->MarcarTodas1Click(2);
  w->MarcarTodas1Click(3);  // none marked: all go, with R-2's edited line
  EXPECT_TRUE(w->Documentos().empty());
  EXPECT_TRUE(w->Proceso().ListaNodos().empty());
  EXPECT_FALSE(w->ListaOperaciones->isEnabled());
  EXPECT_FALSE(w->LabelOrden->isVisible());
}

TEST_F(ProcesarRequisicionFormTest, AFileThatCannotBeWrittenKeepsTheWindowOpen) {
  AddPending(31, "S-1", {{"P0001", 10, 10}});
  // A folder where the file should go: writing it fails, even for root.
  std::filesystem::create_directories(TKelvoProcesarRequisicionForm::SavedWorkPath());
  auto w = Open(31);
  EditFirstLine(*w);
  // A stored cost gives the window something to save. Without it, closing would ask nothing and
  // the failed write would not be reached.
  Type("2");
  Key(Qt::Key_Escape);
  EXPECT_EQ(asked, (std::vector<std::string>{kGuardar, "No es posible grabar el archivo en este momento."}));
  // The failed write cancels the closing, so the edited line is not lost.
  EXPECT_TRUE(w->isVisible());
  std::filesystem::remove_all(TKelvoProcesarRequisicionForm::SavedWorkPath());
  // From here on a question would be answered No and would not write the file again.
  answer = mrNo;
}

TEST_F(ProcesarRequisicionFormTest, DeletingAMarkedRequestDropsOnlyItsSavedLines) {
  // AddPending returns the key of the new operation; it is used at the end to look for the deleted
  // row in the table.
  const int32_t gone = AddPending(31, "S-1", {{"P0001", 10, 10}});
  AddPending(31, "S-2", {{"P0001", 4, 4}});
  RRNodoSolicitudes line;
  // NDocumentoOrigen ties the saved line to request S-1. When mode 31 loads the file, that request
  // comes up marked, which makes it the one to be deleted.
  line.Numero = "P0001", line.Documento = "S-1", line.NDocumentoOrigen = "S-1", line.Cantidad = Curr("3");
  ASSERT_EQ(StoreSavedWork(TKelvoProcesarRequisicionForm::SavedWorkPath(), {line}), "");
  auto w = Open(31);
  ASSERT_EQ(w->Documentos().size(), 2u);
  EXPECT_TRUE(w->Documentos()[0].Marcado);
  // Mask "000011": Borrar and Salir side by side, the others hidden.
  EXPECT_FALSE(w->B_Resumen->isVisible());
  EXPECT_FALSE(w->B_Aceptar->isVisible());
  ASSERT_TRUE(w->B_Borrar->isVisible());
  ASSERT_TRUE(w->B_Salir->isVisible());
  EXPECT_EQ(w->B_Borrar->y(), w->B_Salir->y());
  // The two visible buttons must not overlap and may be at most 12 pixels apart, so the hidden
  // ones leave no hole between them.
  EXPECT_LT(w->B_Borrar->geometry().right(), w->B_Salir->x());
  EXPECT_LE(w->B_Salir->x() - w->B_Borrar->geometry().right(), 12);
  // The request has to disappear in three places: the window's list, the operations table and the
  // saved-work file. S-2 stays in the list and the window stays open.
  QTest::mouseClick(w->B_Borrar, Qt::LeftButton);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], "Eliminar las transacciones marcadas. Confirme su selección ?");
  ASSERT_EQ(w->Documentos().size(), 1u);
  EXPECT_EQ(w->Documentos()[0].Numero, "S-2");
  EXPECT_TRUE(w->isVisible());
  modules->DataModuleTrans.FTI_OPERACIONINV.SetIndexName("");
  EXPECT_FALSE(modules->DataModuleTrans.FTI_OPERACIONINV.FindKey({nuxtor::Variant(gone)}));
  EXPECT_TRUE(LoadSavedWork(TKelvoProcesarRequisicionForm::SavedWorkPath()).empty());
}

// The window's title is its caption, the captions beside the supplier and
// on the totals pages come from the menu and the settings; a single click on
// a marked document opens it, one on an unmarked document only closes what
// was open.
TEST_F(ProcesarRequisicionFormTest, TitleCaptionsAndASingleClickOnAMarkedDocument) {
  // The name is set before the window is built because the classification captions are made from
  // it.
  Settings().NameClasificacion = "Departamento";
  AddPending(30, "R-1", {{"P0001", 10, 10}});
  AddPending(30, "R-2", {{"P0001", 4, 4}});
  // Open is not used here, since the caption has to be set before the mode and the showing that
  // copy it into LabelTitle.
  auto w = std::make_unique<TKelvoProcesarRequisicionForm>(*modules);
  w->setWindowTitle(QString::fromUtf8("Procesar Requisición "));
  w->SetSourceOp(30);
  w->show();
  QApplication::setActiveWindow(w.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  w->TimerLoad();
  EXPECT_EQ(w->LabelTitle->text(), QString::fromUtf8("Procesar Requisición "));
  EXPECT_EQ(w->LabelProveedor->text(), "Proveedores ");
  EXPECT_EQ(w->LabelDeposito->text(), "Depositos  :");
  EXPECT_EQ(w->LabelClasificaOrden->text(), "Departamento : ");
  EXPECT_EQ(w->LabelClasifica->text(), "Departamento : ");
  EXPECT_EQ(w->LabelDestino->text(), "Depositos  destino : ");

  QWidget* viewport = w->ListaOperaciones->viewport();
  auto click = [&](int row) {
    const QRect entry = w->ListaOperaciones->visualItemRect(w->ListaOperaciones->item(row));
    // The point lies 120 pixels into the entry, clear of the check box at its left. A click on the
    // box would change the mark instead of testing the click on the entry.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(entry.left() + 120, entry.center().y()));
  };
  click(1);  // R-2 is not marked: nothing opens
  EXPECT_FALSE(w->LabelNo->isVisible());
  EXPECT_EQ(w->ListaItems->count(), 0);
  w->ListaOperaciones->item(1)->setCheckState(Qt::Checked);
  // Checking the list item must reach the window's own record of the document, which decides what
  // the next click does.
  ASSERT_TRUE(w->Documentos()[1].Marcado);
  click(1);
  EXPECT_EQ(w->LabelNo->text().toStdString(), "No. R-2");
  EXPECT_EQ(w->ListaItems->count(), 1);
  EXPECT_EQ(w->ComboProveedores->count(), 1);
  EXPECT_EQ(QApplication::focusWidget(), w->ListaItems);
  click(0);  // R-1 is not marked: R-2's lines go, nothing opens
  EXPECT_FALSE(w->LabelNo->isVisible());
  EXPECT_EQ(w->ListaItems->count(), 0);
  // The supplier list belongs to the open document and is emptied along with its lines.
  EXPECT_EQ(w->ComboProveedores->count(), 0);
  // The first window is destroyed before another one is opened in a different mode.
  w.reset();

  auto despacho = Open(32);
  EXPECT_EQ(despacho->LabelProveedor->text(), "Depositos ");
  answer = mrYes;
}

TEST_F(ProcesarRequisicionFormTest, NothingPendingLeavesOnlySalir) {
  auto w = Open(30);
  // The one text recorded comes from the loading, which found no pending requisition.
  ASSERT_EQ(asked.size(), 1u);  // message 9
  EXPECT_FALSE(w->B_Aceptar->isVisible());
  EXPECT_FALSE(w->B_Borrar->isVisible());
  EXPECT_TRUE(w->B_Salir->isVisible());
}

// The dispatch previewed from its header page, then posted as a transfer
// and printed with the shipped transfer format on the PDF printer.
TEST_F(ProcesarRequisicionFormTest, ATransferIsPreviewedAndPrintedToPdf) {
  std::vector<QString> files;
  worksheet_pdf::InstallPdfPrinting(*modules, files);
  // Document numbers are padded to this length, so counter 12 is printed as "00000012".
  Settings().LenDocument = 8;
  AddPending(30, "R-1", {{"P0001", 4, 4}});
  AddPending(30, "R-2", {{"P0004", 2, 2}});
  SetCounter("NO_TRANSFERENCIAS", 12);
  auto w = Open(32);
  ASSERT_EQ(w->ListaOperaciones->count(), 2);
  // Only R-1 is marked. R-2 stays in the list as the document that must not show up in the
  // preview.
  w->ListaOperaciones->item(0)->setCheckState(Qt::Checked);
  QTest::mouseClick(w->B_Totalizar, Qt::LeftButton);
  ASSERT_EQ(w->Paginas->currentWidget(), w->TabTotalCargo);
  // Entry 0 is the transfer. The destination is looked up by its warehouse code 2, so the test
  // does not depend on the order of the names.
  w->ComboTransaccion->setCurrentIndex(0);
  w->ComboDestino->setCurrentIndex(w->ComboDestino->findData(2));
  QTest::keyClicks(w->EditResponsable, "Almacen");
  QTest::keyClicks(w->EditAutorizado, "Gerencia");
  QTest::keyClicks(w->EditProposito, "Reposicion");
  EXPECT_FALSE(w->Edit_CentroDeCosto->isVisible());  // no accounting module
  QStringList groups, title;
  // The seam receives the prepared pages in place of a preview window. It writes to local
  // variables by reference, so it is removed as soon as the click has returned.
  SetPreviewSeam([&](const PreparedPages& pages, const QString&, bool, std::function<void()>) {
    groups = pages.TextsOf(0, "BandaProveedores");
    title = pages.TextsOf(0, "BandaTitulo");
  });
  QTest::mouseClick(w->B_Preliminar, Qt::LeftButton);
  SetPreviewSeam(nullptr);
  EXPECT_TRUE(groups.contains("R-1"));
  EXPECT_FALSE(groups.contains("R-2"));
  EXPECT_TRUE(groups.contains("4.80")) << groups.join("|").toStdString();
  EXPECT_TRUE(title.contains("Responsable : Almacen")) << title.join("|").toStdString();
  QTest::mouseClick(w->B_Aceptar, Qt::LeftButton);
  // The printing set up at the start writes into the local list of files, so the factory and the
  // seams are reset before that list goes out of scope.
  SetPrintFormFactory(nullptr);
  print_job_test::ResetPrintingSeams({4, 17});
  EXPECT_FALSE(w->isVisible());
  // The counter holds the next number to give out: the transfer took 12 and leaves 13.
  EXPECT_EQ(Counter("NO_TRANSFERENCIAS"), 13);
  ASSERT_FALSE(files.empty());
  ASSERT_FALSE(files[0].isEmpty());
  const QString text = worksheet_pdf::PdfText(files[0]);
  EXPECT_TRUE(text.contains("00000012")) << text.toStdString();
  EXPECT_TRUE(text.contains("P0001")) << text.toStdString();
  EXPECT_TRUE(text.contains("4.80")) << text.toStdString();
}

}  // namespace

// Offers typed for two suppliers, the orders proposed by cost, totalled and
// accepted: one order per supplier, printed after the commit, and the
// requisition marked.
TEST_F(ProcesarRequisicionFormTest, OrdersByCostAreTotalledPostedAndPrinted) {
  // Takes the place of the print window. It accepts every format, records number and supplier from
  // the header, and sets OkImpresion so that the caller sees a finished print. It keeps only a
  // reference to the list, which must therefore outlive the forms.
  class TFakePrint : public IPrintForm {
   public:
    explicit TFakePrint(std::vector<std::string>& printed) : printed_(printed) {}
    bool OkCondicionales(const std::string&, int32_t&) override { return true; }
    void ShowModal() override {
      printed_.push_back(FormatEnc.NumeroDocumento.str() + " " + FormatEnc.Responsable);
      OkImpresion = true;
    }

   private:
    std::vector<std::string>& printed_;
  };
  InstallShippedFormats();
  std::vector<std::string> printed;
  SetPrintFormFactory([&printed](const RegLoadFormatos&, bool, QWidget*, int32_t) {
    return std::make_unique<TFakePrint>(printed);
  });
  // With the second tax off, a single tax of 16 % explains the totals: 21.00 × 0.16 = 3.36, and
  // 24.36 in all.
  Settings().Impuesto2 = false;
  SetCounter("NO_ORDENCOMPRA", 7);
  const int32_t key = AddPending(30, "R-1", {{"P0001", 10, 10}, {"P0004", 2, 2}});
  auto w = Open(30);
  EditFirstLine(*w);  // PR001: P0001
  Type("1.20");
  // Changing the supplier replaces the lines with those it can deliver, so the focus and the row
  // have to be set again before Enter opens the editor.
  w->ComboProveedores->setCurrentIndex(1);  // PR002: P0004
  w->ListaItems->setFocus();
  w->ListaItems->setCurrentRow(0);
  Key(Qt::Key_Return);
  Type("4.50");
  // The offer stored for PR001 survives the change to PR002.
  ASSERT_EQ(w->Proceso().ListaNodos().size(), 2u);

  // Each stored offer becomes an order for its supplier, so two suppliers give two orders.
  w->MenuOrdenCosto->trigger();
  ASSERT_EQ(w->Paginas->currentWidget(), w->TabOrdenes);
  ASSERT_EQ(w->ListaOrden->count(), 2);
  EXPECT_TRUE(w->ListaOrden->item(0)->text().contains("PR001-Alimentos del Centro, C.A."));
  EXPECT_TRUE(w->B_Totalizar->isVisible());
  // The supplier summary and back.
  QTest::mouseClick(w->B_Resumen, Qt::LeftButton);
  // 10 × 1.20 for PR001 and 2 × 4.50 for PR002: 12.00 + 9.00 = 21.00.
  EXPECT_EQ(w->LabelItems->text().toStdString(), "Total Costo : 21.00");
  EXPECT_EQ(w->LabelOrden->text().toStdString(), "Total Ordenes : 2");
  QTest::mouseClick(w->B_Salir, Qt::LeftButton);
  ASSERT_EQ(w->Paginas->currentWidget(), w->TabOrdenes);

  // The preliminary print, previewed.
  QStringList previewed;
  SetPreviewSeam([&previewed](const PreparedPages& pages, const QString&, bool, std::function<void()>) {
    // The total band is read from the last page, so the check holds however many pages the orders
    // take.
    previewed = pages.TextsOf(pages.PageCount() - 1, "BandaTotal");
  });
  QTest::mouseClick(w->B_Preliminar, Qt::LeftButton);
  SetPreviewSeam(nullptr);
  EXPECT_TRUE(previewed.contains("21.00")) << previewed.join("|").toStdString();

  QTest::mouseClick(w->B_Totalizar, Qt::LeftButton);
  ASSERT_EQ(w->Paginas->currentWidget(), w->TabTotalizar);
  EXPECT_TRUE(w->B_Aceptar->isVisible());
  EXPECT_EQ(w->Edit_Bruto->text().toStdString(), "21.00");
  EXPECT_EQ(w->Edit_Impuesto1->text().toStdString(), "3.36");
  EXPECT_EQ(w->Edit_TotalNeto->text().toStdString(), "24.36");
  EXPECT_EQ(w->Edit_DiasVencimiento->value(), 30);
  // Changing the days must recalculate the due date. A TDateTime counts in days, so the difference
  // of the two dates read back is 15.
  w->Edit_DiasVencimiento->setValue(15);
  TDateTime emision = 0, vence = 0;
  ASSERT_TRUE(TryStrToDate(w->Edit_FEmision->text().toStdString(), emision));
  ASSERT_TRUE(TryStrToDate(w->Edit_FVence->text().toStdString(), vence));
  EXPECT_EQ(vence - emision, 15);

  asked.clear();
  QTest::mouseClick(w->B_Aceptar, Qt::LeftButton);
  // The factory refers to the local list of prints, so it is taken out right after the accept.
  SetPrintFormFactory({});
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0], "Elaborar Ordenes de compra . Confirme su selección.");
  EXPECT_FALSE(w->isVisible());
  // The orders took numbers 7 and 8, which leaves 9 as the next.
  EXPECT_EQ(Counter("NO_ORDENCOMPRA"), 9);
  std::vector<std::string> orders;
  nuxtor::TNUXTORTable& h = modules->DataModuleTrans.FTI_OPERACIONINV;
  // The whole table is read because the new orders and the original requisition are in it
  // together; the requisition is recognised by the key AddPending returned.
  for (h.First(); !h.Eof(); h.Next()) {
    if (h.FieldByName("FTI_TIPO")->AsInteger() == _OrdenCompra)
      orders.push_back(h.FieldByName("FTI_DOCUMENTO")->AsString() + " " + h.FieldByName("FTI_RESPONSABLE")->AsString() +
                       " " + h.FieldByName("FTI_TOTALNETO")->AsCurrency().ToPlainString() + " " +
                       std::to_string(h.FieldByName("FTI_STATUS")->AsInteger()));
    if (h.FieldByName("FTI_AUTOINCREMENT")->AsInteger() == key) {
      EXPECT_EQ(h.FieldByName("FTI_FCTDCUOTA")->AsInteger(), 1);
    }
  }
  // Sorting makes the comparison independent of the order in which the table delivers its rows.
  // The nets are 12.00 × 1.16 = 13.92 and 9.00 × 1.16 = 10.44.
  std::sort(orders.begin(), orders.end());
  EXPECT_EQ(orders, (std::vector<std::string>{"00000007 PR001 13.92 4", "00000008 PR002 10.44 4"}));
  // Every order printed with each kind-5 format, after the commit.
  ASSERT_FALSE(printed.empty());
  // Only the first and the last print are compared, since an order can be printed more than once,
  // one time per format.
  EXPECT_EQ(printed.front(), "00000007 PR001");
  EXPECT_EQ(printed.back(), "00000008 PR002");
}

// A requisition marked, totalled, its header filled and accepted as a
// transfer from warehouse 1 to 2.
TEST_F(ProcesarRequisicionFormTest, ADispatchIsTotalledCheckedAndPostedAsATransfer) {
  InstallShippedFormats();
  std::vector<std::string> printed;
  // Records the document number alone, which is enough to show that the transfer was printed and
  // under which number.
  class TFakePrint : public IPrintForm {
   public:
    explicit TFakePrint(std::vector<std::string>& printed) : printed_(printed) {}
    bool OkCondicionales(const std::string&, int32_t&) override { return true; }
    void ShowModal() override {
      printed_.push_back(FormatEnc.NumeroDocumento.str());
      OkImpresion = true;
    }

   private:
    std::vector<std::string>& printed_;
  };
  SetPrintFormFactory([&printed](const RegLoadFormatos&, bool, QWidget*, int32_t) {
    return std::make_unique<TFakePrint>(printed);
  });
  const int32_t key = AddPending(30, "R-1", {{"P0001", 10, 10}});
  SetCounter("NO_TRANSFERENCIAS", 3);
  auto w = Open(32);
  QTest::mouseClick(w->B_Totalizar, Qt::LeftButton);
  EXPECT_EQ(asked.size(), 1u);  // nothing marked: message 9
  w->MarcarTodas1Click(1);
  // Marking without editing a line locks the origin warehouse as well.
  EXPECT_FALSE(w->ComboDeposito->isEnabled());
  QTest::mouseClick(w->B_Resumen, Qt::LeftButton);
  ASSERT_EQ(w->Paginas->currentWidget(), w->TabResumenProducto);
  ASSERT_EQ(w->ListaProductos->count(), 1);
  EXPECT_TRUE(w->ListaProductos->item(0)->text().startsWith("P0001"));
  // From the summary page this button goes back to the documents instead of leaving the window, so
  // the totals can be opened next.
  QTest::mouseClick(w->B_Salir, Qt::LeftButton);
  QTest::mouseClick(w->B_Totalizar, Qt::LeftButton);
  ASSERT_EQ(w->Paginas->currentWidget(), w->TabTotalCargo);
  EXPECT_EQ(w->ComboTransaccion->currentIndex(), 1);  // the discharge first
  EXPECT_FALSE(w->ComboDestino->isEnabled());
  // A discharge has no destination; choosing the transfer is what enables that list.
  w->ComboTransaccion->setCurrentIndex(0);
  ASSERT_TRUE(w->ComboDestino->isEnabled());
  asked.clear();
  // The header is checked step by step. With the fields empty, the missing responsible person is
  // reported and nothing is posted.
  QTest::mouseClick(w->B_Aceptar, Qt::LeftButton);
  EXPECT_EQ(asked, std::vector<std::string>{"Indique responsable para la transacción."});
  QTest::keyClicks(w->EditResponsable, "Almacen");
  QTest::keyClicks(w->EditAutorizado, "Gerencia");
  QTest::keyClicks(w->EditProposito, "Reposicion");
  asked.clear();
  QTest::mouseClick(w->B_Aceptar, Qt::LeftButton);
  ASSERT_FALSE(asked.empty());
  // With the names filled in, the destination is the next obstacle: the accept is refused until it
  // is changed to warehouse 2.
  EXPECT_EQ(asked[0].rfind("Cambie el valor para el ", 0), 0u) << asked[0];
  w->ComboDestino->setCurrentIndex(w->ComboDestino->findData(2));
  asked.clear();
  QTest::mouseClick(w->B_Aceptar, Qt::LeftButton);
  SetPrintFormFactory({});
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0], "Elaborar Transferencias . Confirme su selección.");
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(Counter("NO_TRANSFERENCIAS"), 4);
  EXPECT_EQ(printed, std::vector<std::string>{"00000003"});
  // A new processing object reads the stock from the tables, independent of the closed window.
  // Warehouse 2 now has the 10 units that were transferred.
  RequisitionProcessing p(*modules, 32);
  p.Deposito = 2;
  EXPECT_EQ(p.GetDisponible("P0001", ""), Curr("10"));
  nuxtor::TNUXTORTable& h = modules->DataModuleTrans.FTI_OPERACIONINV;
  ASSERT_TRUE(h.FindKey({nuxtor::Variant(key)}));
  EXPECT_EQ(h.FieldByName("FTI_STATUS")->AsInteger(), 1);  // all dispatched
}

namespace {

// The line editor by the mouse: a single click on an entry closes it without
// storing, a double click opens it, and a press below the entries, or leaving
// the list, closes it storing what was typed.
TEST_F(ProcesarRequisicionFormTest, TheMouseClosesTheLineEditorWithOrWithoutStoring) {
  AddPending(31, "S-1", {{"P0001", 10, 10}});
  auto w = Open(31);
  EditFirstLine(*w);
  // The cost is typed without Enter, so it exists only in the field when the click arrives.
  QTest::keyClicks(w->EditCosto, "9.99");
  QWidget* viewport = w->ListaItems->viewport();
  const QRect entry = w->ListaItems->visualItemRect(w->ListaItems->item(0));
  const QPoint on_entry(entry.left() + 20, entry.center().y());
  QTest::mouseClick(viewport, Qt::LeftButton, {}, on_entry);
  EXPECT_FALSE(w->PanelEdit->isVisible());
  EXPECT_TRUE(w->Proceso().ListaNodos().empty()) << "a single click stores nothing";
  EXPECT_FALSE(w->Documentos()[0].Marcado);

  QTest::mouseDClick(viewport, Qt::LeftButton, {}, on_entry);
  ASSERT_TRUE(w->PanelEdit->isVisible()) << "a double click opens the editor";
  // The old text is selected first so that the typing replaces it instead of adding to it.
  w->EditCosto->selectAll();
  QTest::keyClicks(w->EditCosto, "1.10");
  const QPoint below(20, viewport->height() - 3);
  // Makes sure that the point near the lower edge is really outside the entries. With a longer
  // list it could fall on one, and the click would discard instead of store.
  ASSERT_EQ(w->ListaItems->itemAt(below), nullptr);
  QTest::mouseClick(viewport, Qt::LeftButton, {}, below);
  EXPECT_FALSE(w->PanelEdit->isVisible());
  ASSERT_EQ(w->Proceso().ListaNodos().size(), 1u) << "a press outside the entries stores";
  EXPECT_EQ(w->Proceso().ListaNodos()[0].Costo, Curr("1.10"));
  EXPECT_TRUE(w->Documentos()[0].Marcado);

  // Leaving the list for another control stores too; the focus stays there.
  ASSERT_EQ(QApplication::focusWidget(), w->ListaItems);
  w->ListaItems->setCurrentRow(0);
  Key(Qt::Key_Return);
  ASSERT_TRUE(w->PanelEdit->isVisible());
  w->EditCosto->selectAll();
  QTest::keyClicks(w->EditCosto, "1.25");
  // Moving the focus is enough to store, without Enter or a click. The line already stored is
  // updated in place, and the window must not pull the focus back to its list.
  w->ComboProveedores->setFocus();
  EXPECT_FALSE(w->PanelEdit->isVisible());
  EXPECT_EQ(w->Proceso().ListaNodos()[0].Costo, Curr("1.25"));
  EXPECT_EQ(QApplication::focusWidget(), w->ComboProveedores);
  answer = mrNo;
}

// A classification typed on the order's totals page that is not listed is
// added to the classifications and chosen; one listed is only chosen.
TEST_F(ProcesarRequisicionFormTest, ATypedClassificationIsAddedAndChosen) {
  AddPending(30, "R-1", {{"P0001", 10, 10}});
  auto w = Open(30);
  // Opens the table anew on every call, so it sees what the window has written to it and not a
  // copy held by the test.
  auto rows = [this] {
    std::vector<std::pair<int32_t, std::string>> all;
    nuxtor::TNUXTORTable t;
    const TKelvoSettings& s = Settings();
    modules->SistemaFiles.Openfiles(t, "Sclasificacion" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules->SistemaFiles.qzDataBaseI, true);
    for (t.First(); !t.Eof(); t.Next())
      all.emplace_back(t.FieldByName("FCL_CODIGO")->AsInteger(), t.FieldByName("FCL_NOMBRE")->AsString());
    return all;
  };
  const auto before = rows();
  QComboBox* combo = w->ComboOperacion;
  ASSERT_TRUE(combo->isEditable());
  // Selecting the text first replaces the previous entry, and Enter is what makes the window look
  // for the name and add it if needed.
  auto type = [combo](const char* text) {
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), text);
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
  };
  type("Compras de Zulia");
  auto after = rows();
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(after.back().second, "Compras de Zulia");
  EXPECT_EQ(combo->currentText().toStdString(), "Compras de Zulia");
  // The chosen entry must carry the code of the new row, since the code and not the text
  // identifies the classification.
  EXPECT_EQ(combo->currentData().toInt(), after.back().first);
  EXPECT_GE(combo->findText("Compras de Zulia"), 0);

  // Listed already (the trailing blanks do not count): chosen, nothing added.
  type((after.front().second + "  ").c_str());
  EXPECT_EQ(rows().size(), after.size());
  // The first row is chosen by its own code although two blanks were typed after its name, and the
  // table has not grown.
  EXPECT_EQ(combo->currentData().toInt(), after.front().first);
}

}  // namespace
