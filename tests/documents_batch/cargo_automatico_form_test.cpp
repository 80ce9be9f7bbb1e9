// A customer's automatic charges from the customer screen's "Cargos Fijos",
// offscreen, with a clerk's keys: a line added, edited inline and through
// "&Avanzado", saved with the customer and read back; a line removed; the
// price choice of a stock-category product and the refusal of a lot
// product; the customer browser's read-only opening; a failure at every
// write of the customer's save.
#include "documents/batch/cargo_automatico_form.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/widgets/kelvo_number_edit.h"
#include "engine/dataset/fields.h"
#include "masters/clientes_file.h"
#include "tests/masters_windows/master_company_fixture.h"
#include "core/data/data_transaction.h"
#include "tests/support/scenario.h"
#include "tests/support/write_faults.h"

#include <csignal>

namespace {

// The tables a customer's save writes.
const char* const kSaveTables[] = {"Sclientes", "SFixed", "Scargosfijos"};

// Each of those tables in one line: its name, its row count and a digest
// of its rows' text.
std::vector<std::string> Digests(TKelvoDataModules& modules) {
  std::vector<std::string> out;
  for (const char* name : kSaveTables) {
    const std::vector<std::string> rows = TableRows(modules, name);
    std::string all;
    // The newline marks where a row ends, so the rows "ab", "c" and "a", "bc" do not give the same
    // text.
    for (const std::string& row : rows) all += row + '\n';
    out.push_back(std::string(name) + " " + std::to_string(rows.size()) + " " +
                  std::to_string(std::hash<std::string>{}(all)));
  }
  return out;
}

// The company at args[0] opened afresh in a second process, its save
// tables' digests said one per line.
KELVO_SCENARIO(charges_tables_read) {
  ChildCompany child(args.at(0));
  // One line per table in the order of kSaveTables; SeenBySecondProcess reads exactly that many.
  for (const std::string& line : Digests(*child.modules)) kelvo_test::ScenarioSay(line);
  return 0;
}

// Drives the customer window as a clerk would. A test calls Create, picks a customer with Modify,
// works in the charges window through Charges and saves with Click(8); Rows then shows what was
// stored. The helpers hold ASSERTs, and a failed one leaves the helper, not the test that called
// it.
class CargoAutomaticoTest : public MasterCompanyTest {
 protected:
  // The base set-up goes first because the registration needs its modules.
  void SetUp() override {
    MasterCompanyTest::SetUp();
    RegisterCargoAutomatico(*modules);
  }
  // The window goes before the modules it was built on. The factory and the window class are
  // registered outside the fixture, so they are taken back here or they would outlive the test.
  void TearDown() override {
    window.reset();
    SetChargesEditorFactory(nullptr);
    UnregisterWindowClass("TKelvoCargoAutomatico");
    MasterCompanyTest::TearDown();
  }
  // Digests as a second process reads them from the disk.
  std::vector<std::string> SeenBySecondProcess() {
    // A new process shares no memory or open table with this one, so it sees only what really
    // reached the disk.
    kelvo_test::ScenarioProcess child("charges_tables_read", {folder});
    std::vector<std::string> lines;
    for (size_t i = 0; i < std::size(kSaveTables); ++i) lines.push_back(child.ReadLine());
    EXPECT_EQ(child.Wait(), 0);
    return lines;
  }
  void Create() {
    // AfterCreate may decide that the window is not to be shown; the first collected error then
    // explains the failure.
    window = std::make_unique<TClientesFile>(*modules);
    window->AfterCreate();
    ASSERT_FALSE(window->NoShowForm) << (errors.empty() ? std::string() : errors[0]);
    window->show();
  }
  // Finds the button by its tag: 8 saves the customer and 11 opens "Cargos Fijos".
  void Click(int tag) {
    QToolButton* button = window->ToolButton(tag);
    ASSERT_NE(button, nullptr) << tag;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  void Modify(const std::string& code) {
    PickRecent(*window, code);
    ASSERT_EQ(window->Operacion, 2);
  }
  // Opens "Cargos Fijos", runs `step` in it and leaves with "&Salir".
  void Charges(const std::function<void(TKelvoCargoAutomatico&)>& step, const std::function<void()>& open = {}) {
    // The charges window is modal, so the step and the closing click are handed over before `open`
    // blocks. Without an `open` the customer window's own button is used; the read-only test
    // passes its own.
    ASSERT_TRUE(StepInModal<TKelvoCargoAutomatico>(
        window.get(), step, [](TKelvoCargoAutomatico& w) { QTest::mouseClick(w.B_Salir016, Qt::LeftButton); },
        open ? open : [this] { Click(11); }));
  }
  // The key goes to whichever widget has the focus, which is why the tests assert the focus before
  // they type.
  static void Key(int key) { QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key)); }
  static void Type(const QString& text) {
    QWidget* focus = QApplication::focusWidget();
    // Selecting the old text first makes the typed text replace it instead of being added to it.
    if (auto* edit = qobject_cast<QLineEdit*>(focus)) edit->selectAll();
    QTest::keyClicks(focus, text);
  }
  // A product code typed, Enter (to "&Incluir"), Enter.
  static void AddProduct(TKelvoCargoAutomatico& w, const std::string& code) {
    w.EditDesde->setFocus();
    QTest::keyClicks(w.EditDesde, QString::fromStdString(code));
    Key(Qt::Key_Return);
    // The second Enter is sent only when the first one moved the focus to the button; otherwise it
    // would land in some other widget.
    if (QApplication::focusWidget() == w.B_Incluir009) Key(Qt::Key_Return);
  }
  // The stored charges of `customer`: product, visible, line, status,
  // instalments, billed, quantity, level, editable level, discount.
  std::vector<std::string> Rows(const std::string& customer) {
    // A table object of its own leaves the position of the modules' charges table alone.
    nuxtor::TNUXTORTable t;
    modules->SistemaFiles.Openfiles(t, "Scargosfijos" + Settings().EXTDATOS,
                                    Settings().DATABASEPATH + Settings().DATAPATH, &modules->SistemaFiles.qzDataBaseI,
                                    true);
    std::vector<std::string> out;
    for (t.First(); !t.Eof(); t.Next()) {
      if (t.FieldByName("FCF_CLIENTE")->AsString() != customer) continue;
      out.push_back(t.FieldByName("FCF_CODIGOPRODUCTO")->AsString() + " " +
                    (t.FieldByName("FCF_VISIBLE")->AsBoolean() ? "V" : "-") + " " +
                    std::to_string(t.FieldByName("FCF_LINEA")->AsInteger()) + " " +
                    (t.FieldByName("FCF_STATUS")->AsBoolean() ? "A" : "I") + " " +
                    std::to_string(t.FieldByName("FCF_CUOTAS")->AsInteger()) + "/" +
                    std::to_string(t.FieldByName("FCF_CUOTASAPLICADAS")->AsInteger()) + " " +
                    t.FieldByName("FCF_CANTIDAD")->AsCurrency().ToPlainString('.') + " p" +
                    std::to_string(t.FieldByName("FCF_PRECIO")->AsInteger()) +
                    (t.FieldByName("FCF_EDITPRECIO")->AsBoolean() ? "e" : "") + " " +
                    std::to_string(static_cast<int>(t.FieldByName("FCF_DESCUENTO")->AsFloat())));
    }
    t.Close();
    return out;
  }

  std::unique_ptr<TClientesFile> window;
};

// Follows one line through its whole life: added, edited field by field, given a discount, saved,
// read back. The second half removes the other line and checks that its row is hidden, not
// deleted.
TEST_F(CargoAutomaticoTest, ALineAddedByKeysIsSavedWithTheCustomerAndRemovedAgain) {
  Create();
  Modify("C0002");
  Charges([&](TKelvoCargoAutomatico& w) {
    ASSERT_EQ(w.Lines().Items(), 1) << "the demo's monthly charge";
    EXPECT_EQ(w.Frecuencia(), 2);
    AddProduct(w, "P0001");
    ASSERT_EQ(w.Lines().Items(), 2);
    ASSERT_EQ(w.ListSustitutos->currentRow(), 1);
    // Enter through status, instalments, billed, quantity and price.
    w.ListSustitutos->setFocus();
    // Enter on the selected row opens the inline editor, which ModList reports. Each further Enter
    // accepts a field and moves to the next.
    Key(Qt::Key_Return);
    ASSERT_TRUE(w.ModList);
    EXPECT_EQ(w.PanelEdit->width(), 290) << "a price level may be chosen";
    ASSERT_EQ(QApplication::focusWidget(), w.EditActive);
    Key(Qt::Key_Return);
    // 3 instalments, then 1 already billed: the "3/1" of the stored row.
    Type("3");
    Key(Qt::Key_Return);
    Type("1");
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.EditNumber);
    Type("2");
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.ComboPrecio);
    // The price is the last field of this line, so Enter here closes the editor.
    Key(Qt::Key_Return);
    EXPECT_FALSE(w.ModList);
    // 1 × 5.60 of P0004 and 2 × 1.50 of P0001.
    EXPECT_EQ(w.LabelCostoMonto->text(), "8.60");
    EXPECT_EQ(w.LabelItems->text(), "Total Items : 2");
    ASSERT_TRUE(w.B_Avanzado->isEnabled());
    QTest::mouseClick(w.B_Avanzado, Qt::LeftButton);
    ASSERT_FALSE(w.PanelAvanzadoAuto->isHidden());
    // With the percent sign the discount is a percentage, and the row stores it as -10.
    Type("10%");
    QTest::mouseClick(w.B_Aceptar, Qt::LeftButton);
    EXPECT_TRUE(w.PanelAvanzadoAuto->isHidden());
  });
  // The charges are written by the customer's save, so the rows are read after this click and not
  // when the charges window closes.
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(Rows("C0002"), (std::vector<std::string>{"P0004 V 0 A 0/0 1 p0e 0", "P0001 V 1 A 3/1 2 p0e -10"}));

  Modify("C0002");
  Charges([&](TKelvoCargoAutomatico& w) {
    ASSERT_EQ(w.Lines().Items(), 2);
    // A click on the first line, then "&Borrar".
    const QRect first = w.ListSustitutos->visualItemRect(w.ListSustitutos->item(0));
    // visualItemRect answers in viewport coordinates, so the click goes to the viewport and not to
    // the list itself.
    QTest::mouseClick(w.ListSustitutos->viewport(), Qt::LeftButton, {}, first.center());
    ASSERT_TRUE(w.B_Borrar010->isEnabled());
    QTest::mouseClick(w.B_Borrar010, Qt::LeftButton);
    EXPECT_EQ(w.Lines().Items(), 1);
  });
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(Rows("C0002"), (std::vector<std::string>{"P0004 - 0 A 0/0 1 p0e 0", "P0001 V 0 A 3/1 2 p0e -10"}));
}

// The same setting has two effects: on the category of P0002 it takes the price choice away from
// the line, on the product P0003 it keeps the product out of the charges.
TEST_F(CargoAutomaticoTest, AStockCategoryLineHasNoPriceChoiceAndALotProductIsRefused) {
  // A category kept by stock (P0002 in it) and a product kept by lot.
  {
    nuxtor::TNUXTORTable& categories = Open("Scategoria");
    categories.Append();
    categories.FieldByName("FD_CODIGO")->SetAsString("MED");
    categories.FieldByName("FD_DESCRIPCION")->SetAsString("Medicinas");
    categories.FieldByName("FD_STATUS")->SetAsBoolean(true);
    categories.FieldByName("FD_MANEJOINVENTARIO")->SetAsInteger(1);
    categories.Post();
    nuxtor::TNUXTORTable& products = Open("Sinventario");
    for (const char* code : {"P0002", "P0003"}) {
      ASSERT_TRUE(products.FindKey({nuxtor::Variant(code)}));
      products.Edit();
      // P0002 gets the setting through its category and P0003 on its own record.
      if (std::string(code) == "P0002") products.FieldByName("FI_CATEGORIA")->SetAsString("MED");
      if (std::string(code) == "P0003") products.FieldByName("FI_MANEJOINVENTARIO")->SetAsInteger(1);
      products.Post();
    }
  }
  Create();
  Modify("C0001");
  Charges([&](TKelvoCargoAutomatico& w) {
    AddProduct(w, "P0003");
    EXPECT_EQ(w.Lines().Items(), 0);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], "Sólo pueden incluirse items manejados con costo promedio");
    // AddProduct types without clearing the field, so a refused code left there would run into the
    // next one.
    w.EditDesde->clear();
    AddProduct(w, "P0002");
    ASSERT_EQ(w.Lines().Items(), 1);
    w.ListSustitutos->setFocus();
    w.ListSustitutos->setCurrentRow(0);
    Key(Qt::Key_Return);
    ASSERT_TRUE(w.ModList);
    // Narrower than the 290 of a line with a price choice, as the price combo is hidden.
    EXPECT_EQ(w.PanelEdit->width(), 180);
    EXPECT_TRUE(w.ComboPrecio->isHidden());
    // Three Enters accept status, instalments and billed unchanged and stop at the quantity.
    for (int field = 0; field < 3; ++field) Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.EditNumber);
    Key(Qt::Key_Return);
    EXPECT_FALSE(w.ModList) << "the quantity is the last field";
  });
  // The refusal of P0003 is still in the list; without it the check below sees just the messages
  // of the save.
  prompts.clear();
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_TRUE(prompts.empty()) << prompts[0];
  // "p0" without the "e" means that FCF_EDITPRECIO is off.
  EXPECT_EQ(Rows("C0001"), std::vector<std::string>{"P0002 V 0 A 0/0 1 p0 0"});
}

TEST_F(CargoAutomaticoTest, TheCustomerBrowserShowsTheChargesReadOnlyOrMessageZero) {
  // The request a browser would send: the registered class name, with the customer and the
  // read-only mark as properties.
  auto request = [](const std::string& code) {
    TWindowRequest r;
    r.ClassName = "TKelvoCargoAutomatico";
    r.Subsystem = 19;
    r.Caption = "Cargos Fijos";
    r.Properties = {{"_ReadOnly", true}, {"KeyCliente", QString::fromStdString(code)}};
    return r;
  };
  Create();
  // C0001 has no charges, so the message appears in place of the window, and the call still
  // answers true.
  EXPECT_TRUE(ShowRegisteredWindow(request("C0001")));
  EXPECT_EQ(prompts, std::vector<std::string>{"No existen operaciones registradas."});
  // C0003 has one charge. The window is opened by the request, because the customer window's
  // button would open it for editing.
  Charges(
      [&](TKelvoCargoAutomatico& w) {
        EXPECT_EQ(w.Lines().Items(), 1);
        EXPECT_TRUE(w.B_Incluir009->isHidden());
        EXPECT_TRUE(w.B_Borrar010->isHidden());
        w.ListSustitutos->setFocus();
        w.ListSustitutos->setCurrentRow(0);
        Key(Qt::Key_Return);
        EXPECT_FALSE(w.ModList) << "no line opens for editing";
      },
      [&] { ShowRegisteredWindow(request("C0003")); });
}

// Repeats one save with the failure moved one write further each time, without entering the
// charges again. Each failed try must leave the three tables as they were, here and for a second
// process, and must leave the lines in memory ready for the next try.
TEST_F(CargoAutomaticoTest, EachFailingWriteRollsTheCustomerSaveBackAndTheNextSaveWritesAll) {
  Create();
  Modify("C0001");
  Charges([&](TKelvoCargoAutomatico& w) {
    for (const char* code : {"P0001", "P0002", "P0003"}) AddProduct(w, code);
    ASSERT_EQ(w.Lines().Items(), 3);
  });
  // Full row texts, so a failed comparison shows which row differs; the digests serve the
  // comparison with the second process.
  auto snapshot = [&] {
    std::vector<std::string> all;
    for (const char* name : {"Sclientes", "SFixed", "Scargosfijos"})
      for (const std::string& row : TableRows(*modules, name)) all.push_back(std::string(name) + ":" + row);
    return all;
  };
  // Taken after the three lines were entered and before the first save, so it is the state that
  // each rollback must restore.
  const std::vector<std::string> before = snapshot();
  const std::vector<std::string> seen_before = Digests(*modules);
  kelvo_test::TWriteFaults faults(window->SaveTables());
  int k = 1;
  // A save of n writes fails for k = 1 to n and goes through at n + 1, where no error is reported
  // and the loop ends.
  for (;; ++k) {
    SCOPED_TRACE("write " + std::to_string(k));
    // Stops the loop should the save keep failing.
    ASSERT_LT(k, 20);
    // An empty list is the sign of success, so the error of the previous try must go first.
    errors.clear();
    faults.FailAt(k);
    Click(8);
    if (errors.empty()) break;
    ASSERT_EQ(errors, std::vector<std::string>{kelvo_test::TWriteFaults::kFailure});
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(SeenBySecondProcess(), seen_before) << "another station reads the tables as they were";
    // The editor still counts as shown after a failure, and the next try writes its lines without
    // the window being opened again.
    EXPECT_TRUE(window->Editors.Cargos->Shown());
  }
  EXPECT_GE(k, 4) << "the customer and its three charges";
  EXPECT_EQ(Rows("C0001"), (std::vector<std::string>{"P0001 V 0 A 0/0 1 p0e 0", "P0002 V 1 A 0/0 1 p0e 0",
                                                     "P0003 V 2 A 0/0 1 p0e 0"}));
  const std::vector<std::string> saved = Digests(*modules);
  EXPECT_NE(saved, seen_before);
  EXPECT_EQ(SeenBySecondProcess(), saved) << "another station reads every charge saved";
}

// Three charges of C0001 saved in a child process that stops before the
// third row is posted, inside the save's transaction.
KELVO_SCENARIO(charges_save_held) {
  // The child builds its own QApplication, and Qt reads the platform when that is constructed, so
  // the variable has to be set before.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps a reference to argc and uses argv, so both must live as long as it does.
  int argc = 1;
  char name[] = "child";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  ChildCompany child(args.at(0));
  TKelvoDataModules& modules = *child.modules;
  modules.SistemaFiles.SistemaOpenFiles();
  modules.InventarioFiles.InventarioOpenFiles();
  modules.ClientesFiles.ClientesOpenFiles(false);
  TKelvoCargoAutomatico window(modules);
  // The window is never shown in this process, so the mark is set by hand.
  window.HasShow = true;
  for (const char* code : {"P0001", "P0002", "P0003"})
    window.Lines().List.Add(LineaRelacionada(1, code, code), [&](RegPartes& line) {
      line._Code = code;
      line._Cantidad = Currency::FromInteger(1);
      line.Status = true;
    });
  nuxtor::TNUXTORTable& charges = modules.ClientesFiles.FCF_CARGOSFIJO;
  int posts = 0;
  // Two posts pass. The third reports "held" and waits, with two rows written and the transaction
  // still open.
  charges.BeforePost = [&posts](nuxtor::TDataSet&) {
    if (++posts < 3) return;
    kelvo_test::ScenarioSay("held");
    kelvo_test::ScenarioWait();
  };
  TDataTransaction transaction(modules.SistemaFiles.qzDataBaseI, {&charges});
  window.SaveDataCargo(charges, "C0001");
  // Not reached when the parent kills the child during the wait.
  transaction.Commit();
  return 0;
}

// Kills a process in the middle of its transaction and opens the company anew: the two rows
// already posted must not be there.
TEST_F(CargoAutomaticoTest, AKilledSaveLeavesNoCharge) {
  const std::vector<std::string> before = TableRows(*modules, "Scargosfijos");
  // The tables are dropped before the modules whose database they were opened on. This process
  // holds the company no longer while the child works on it.
  tables.clear();
  modules.reset();
  kelvo_test::ScenarioProcess child("charges_save_held", {folder});
  // Waiting for this word makes sure that the kill falls between the second and the third row and
  // not before the save began.
  ASSERT_EQ(child.ReadLine(), "held");
  ::kill(child.Pid(), SIGKILL);
  // Waits until the child is really gone before the company is opened again. The exit code is not
  // checked, as the child ends by a signal.
  child.Wait();
  modules = std::make_unique<TKelvoDataModules>(terminator);
  ConnectCompany(*modules);
  EXPECT_EQ(TableRows(*modules, "Scargosfijos"), before);
}

}  // namespace
