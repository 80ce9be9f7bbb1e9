// The customer screen on a copied demo company, offscreen, driven with the
// keys and tool buttons a clerk uses: automatic codes with a branch prefix,
// the prompt-payment discount table saved with the customer, the running
// totals changed meanwhile by a posting (message 69), a failure at every
// write of an include or a delete leaving every table as it was, the delete
// cascade and its refusal, the labels, the taxpayer lookup, the excluded
// payment forms, and the screen opened from the program's menu.
#include "masters/clientes_file.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "core/data/module_support.h"
#include "core/schema/company_installer.h"
#include "core/shell/app_exception.h"
#include "core/shell/menu_data_module.h"
#include "core/shell/menu_principal.h"
#include "core/shell/window_factory.h"
#include "core/statistics_record.h"
#include "core/widgets/kelvo_prop.h"
#include "engine/dataset/engine_component.h"
#include "engine/dataset/fields.h"
#include "engine/storage/data_engine.h"
#include "core/browser/browser_search.h"
#include "core/browser/info_form.h"
#include "printing/windows/kelvo_reportes.h"
#include "inquiry/mensajes_envios_form.h"
#include "inquiry/text_message_outbox.h"
#include "printing/report/page_painter.h"
#include "printing/report/preview_seam.h"
#include "printing/report/printer_catalogue.h"
#include "printing/report/text_measurer.h"
#include <QSysInfo>
#include "masters/comisiones_volumen_form.h"
#include "masters/info_clie_inv.h"
#include "masters/descuentos_clientes_form.h"
#include "masters/formas_pago_cliente_form.h"
#include "masters/master_screen_parts.h"
#include "masters/master_services.h"
#include "masters/shipped_screens.h"
#include "tests/core/core_fixture.h"
#include "tests/masters_windows/master_company_fixture.h"
#include "tests/documents_posting/posting_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_faults.h"

namespace {

using nuxtor::Variant;

// Drives the customer maintenance screen through one fixture, which plants fake companion editors
// in the window before AfterCreate runs and keeps raw pointers to them. A test sets Settings and
// plants rows first, then calls Create, then types or picks a customer and presses tool buttons by
// tag. Messages collect in the prompts and errors lists, confirmations are taken from answers, and
// stored results are read back through separate table components instead of through the screen.
// Dialogs that block inside a click are driven by a timer or an OnModal handler registered before
// that click. Later tests also build the payment form, message composer and price history windows
// directly, without the screen's buttons.
const std::string kMessage69 =
    "El registro fue modificado por una transacción durante el proceso de edición. La operación será cancelada.";

// Fakes of the editors still to come: each writes real rows when shown, and
// none of its own state changes while writing.
class TFakeAgreements : public TAgreementsEditor {
 public:
  bool Show(QWidget*, const TCustomerEditorContext&) override {
    // This 2 is what the include test later finds in FC_PRECIODEFECTO, which shows that the screen
    // copies the editor's value into the customer row.
    PrecioDefecto = 2;
    return shown = true;
  }
  bool Shown() const override { return shown; }
  void CleanList() override { shown = false; }
  void LoadDataConvenio(const std::string&) override {}
  void SaveDataConvenio(nuxtor::TNUXTORTable& convenios, nuxtor::TNUXTORTable& flags, const std::string& code) override {
    // An editor that was not shown writes no rows, so the number of writes in a save depends on
    // whether Show ran before it.
    if (!shown) return;
    // Three agreements and the flag below make four of the eight writes the failure test counts;
    // changing the loop means changing that number too.
    for (int kind : {0, 1, 2}) {
      convenios.Append();
      convenios.FieldByName("FCV_TIPO")->SetAsInteger(kind);
      convenios.FieldByName("FCV_CLIENTE")->SetAsString(code);
      convenios.FieldByName("FCV_DPTOPRODUCTO")->SetAsString(kind == 2 ? "GENERAL" : "P0001");
      convenios.FieldByName("FCV_VISIBLE")->SetAsBoolean(true);
      convenios.Post();
    }
    flags.Append();
    // The flag key is "CLT" followed by the customer code, the same form the payment forms dialog
    // stores, so a search for the bare code does not find this row.
    flags.FieldByName("FU_CODEUSER")->SetAsString("CLT" + code);
    flags.FieldByName("FU_TIPO")->SetAsString("3");
    flags.FieldByName("FU_CODE")->SetAsString("0-1");
    flags.Post();
  }
  void RebuildDataConvenio(nuxtor::TNUXTORTable&, nuxtor::TNUXTORTable&, const std::string&) override {}
  // Set by Show and reset by CleanList, not by saving. A save that fails halfway therefore leaves
  // the editor shown, and the next attempt writes the same rows again.
  bool shown = false;
};

class TFakeCharges : public TChargesEditor {
 public:
  bool Show(QWidget*, const TCustomerEditorContext&) override {
    // The include test expects 2 and 15 in FC_FRECUENCIA and FC_DIACORTE; the totals test plants 3
    // and 20 there, so values leaking from this editor would be noticed.
    FrecuenciaCorte = 2;
    DiaCorte = 15;
    return shown = true;
  }
  bool Shown() const override { return shown; }
  void CleanList() override { shown = false; }
  void LoadDataCargo(const std::string&) override {}
  void SaveDataCargo(nuxtor::TNUXTORTable& charges, const std::string& code) override {
    if (!shown) return;
    charges.Append();
    charges.FieldByName("FCF_TIPO")->SetAsInteger(0);
    charges.FieldByName("FCF_CLIENTE")->SetAsString(code);
    charges.FieldByName("FCF_LINEA")->SetAsInteger(1);
    charges.FieldByName("FCF_VISIBLE")->SetAsBoolean(true);
    charges.Post();
  }
  void RebuildDataCargo(nuxtor::TNUXTORTable&, const std::string&) override {}
  bool shown = false;
};

class TFakePersons : public TPersonsEditor {
 public:
  bool Show(QWidget*, const TCustomerEditorContext&) override { return shown = true; }
  bool Shown() const override { return shown; }
  void CleanList() override { shown = false; }
  void GrabarAutorizados(nuxtor::TNUXTORTable& persons, const std::string& code) override {
    if (!shown) return;
    persons.Append();
    persons.FieldByName("FCA_DESCRIPCION")->SetAsString("Ana Pérez");
    persons.FieldByName("FCA_CODIGOCLIENTE")->SetAsString(code);
    persons.Post();
  }
  bool shown = false;
};

// The screen with the record browser answered by the test.
class TTestClientesFile : public TClientesFile {
 public:
  using TClientesFile::TClientesFile;
  // Code the next record choice returns; while it is empty the real record browser opens, which
  // the search by name depends on.
  std::string choose;
  bool ChooseRecord(std::string& code, std::string& text) override {
    if (choose.empty()) return TClientesFile::ChooseRecord(code, text);
    // Code and text both receive the same string, so a test that uses this shortcut can't tell
    // whether the screen took the right one of the two.
    code = text = choose;
    return true;
  }
};

class ClientesFileTest : public MasterCompanyTest {
 protected:
  // Undoes Create in reverse: the screen may be owned by main_window, and main_window was built
  // from menus. The base comes last because the screen works on its modules.
  void TearDown() override {
    window.reset();
    main_window.reset();
    menus.reset();
    MasterCompanyTest::TearDown();
  }

  // A second table component over a data table (another station's view).
  nuxtor::TNUXTORTable& Open(const std::string& name, bool history = false) {
    return MasterCompanyTest::Open(name, history ? HistoryFolder() : std::string());
  }

  // The screen; with `branch_prefix`, owned by a main window whose branch
  // record carries it.
  void Create(const std::string& branch_prefix = {}) {
    QWidget* owner = nullptr;
    if (!branch_prefix.empty()) {
      menus = std::make_unique<TMenuDataModule>();
      main_window = std::make_unique<TMenuPrincipal>(*menus);
      main_window->MainRegistroMatriz.PrefixCliente = branch_prefix;
      owner = main_window.get();
    }
    // A null owner is the ordinary case; only a test that passes a branch prefix gets a main
    // window behind the screen.
    window = std::make_unique<TTestClientesFile>(*modules, owner);
    auto agreements = std::make_unique<TFakeAgreements>();
    auto charges = std::make_unique<TFakeCharges>();
    auto persons = std::make_unique<TFakePersons>();
    // The raw pointers are taken before the moves below empty the unique_ptrs. They stay usable
    // only as long as the window keeps these editors.
    agreements_ = agreements.get();
    charges_ = charges.get();
    persons_ = persons.get();
    window->Editors.Convenios = std::move(agreements);
    window->Editors.Cargos = std::move(charges);
    window->Editors.Autorizados = std::move(persons);
    // Runs after the fakes are in place, so whatever the screen does with its editors on opening
    // already meets them.
    window->AfterCreate();
    // NoShowForm means the screen refused to open; the first collected error is added to the
    // failure text. The assertion leaves Create only, so the calling test continues with the
    // failure recorded.
    ASSERT_FALSE(window->NoShowForm) << (errors.empty() ? std::string() : errors[0]);
    window->show();
  }
  // Finds the edit by its object name and gives null for an unknown name; the callers use the
  // result without checking it.
  QLineEdit* Edit(const char* name) { return window->findChild<QLineEdit*>(name); }
  void Click(int tag) {
    QToolButton* button = window->ToolButton(tag);
    ASSERT_NE(button, nullptr) << tag;
    // Qt drops a mouse click on a disabled button without a word, so the test would go on as if it
    // had been pressed. In this screen tag 5 starts an include, 4 picks a record, 8 saves and 7
    // deletes.
    ASSERT_TRUE(button->isEnabled()) << tag;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // Leaves the screen editing a stored customer, with Operacion at 2, where an include has 1.
  void Choose(const std::string& code) { PickRecent(*window, code); }
  // A new customer typed with Enter, its companions given.
  void TypeNewCustomer(const std::string& code, bool companions = true) {
    Click(5);
    ASSERT_EQ(window->Operacion, 1);
    // An empty code is for automatic numbering, where the code edit is disabled and can't take
    // keys.
    if (!code.empty()) {
      Edit("EditCodigo")->setFocus();
      QTest::keyClicks(Edit("EditCodigo"), QString::fromStdString(code));
      QTest::keyClick(Edit("EditCodigo"), Qt::Key_Return);
    }
    Edit("EditDescripcion")->setFocus();
    QTest::keyClicks(Edit("EditDescripcion"), "Ferreteria Central");
    QTest::keyClick(Edit("EditDescripcion"), Qt::Key_Return);
    if (companions) {
      // Their buttons stay off while including (the layout's "1,0"); the
      // screen's own calls show them.
      for (TCustomerEditor* editor : std::initializer_list<TCustomerEditor*>{agreements_, charges_, persons_})
        editor->Show(window.get(), {});
    }
  }
  std::string Customer(const std::string& code, const char* field) {
    nuxtor::TNUXTORTable& customers = Open("Sclientes");
    // A missing row gives this marker instead of an empty string, so a deleted customer is not
    // confused with an empty field.
    if (!customers.FindKey({Variant(code)})) return "<ninguno>";
    return customers.FieldByName(field)->AsString();
  }
  bool HasFixed(const std::string& code) {
    nuxtor::TNUXTORTable& fixed = Open("SFixed");
    // The totals row is found by the pair "9" and the customer code, both as text.
    return fixed.FindKey({Variant("9"), Variant(code)});
  }
  // Rows of a table holding `code` in one of their fields.
  int Rows(const std::string& name, const std::string& code, bool history = false) {
    // Compares whole field values as text, so "CLTN0001" is not counted for N0001 and flag rows
    // need the prefixed key.
    nuxtor::TNUXTORTable& table = Open(name, history);
    int count = 0;
    for (table.First(); !table.Eof(); table.Next())
      for (int i = 0; i < table.FieldCount(); ++i)
        if (table.Fields()[i]->AsString() == code) {
          ++count;
          // One match is enough for a row: a row carrying the code in two fields still counts as
          // one.
          break;
        }
    return count;
  }
  std::vector<std::string> Snapshot() {
    std::vector<std::string> all;
    for (const char* name : {"Sclientes", "SFixed", "Sconvenios", "Scargosfijos", "Sautorizados", "SHistoricoCliente",
                             "SClientesDetalle", "SUsersFlag"})
      for (const std::string& row : TableRows(*modules, name)) all.push_back(std::string(name) + ":" + row);
    return all;
  }
  // Every companion of `code`, one row each (two in Sconvenios' other
  // kinds), as a customer the delete removes whole.
  void GiveCompanions(const std::string& code) {
    // Appends, fills and posts one row. The calls below add nine in total: three agreements and
    // one row in each of six other tables.
    auto add = [&](const std::string& name, bool history, const std::function<void(nuxtor::TNUXTORTable&)>& fill) {
      nuxtor::TNUXTORTable& table = Open(name, history);
      table.Append();
      fill(table);
      table.Post();
    };
    for (int kind : {0, 1, 2})
      add("Sconvenios", false, [&](nuxtor::TNUXTORTable& t) {
        t.FieldByName("FCV_TIPO")->SetAsInteger(kind);
        t.FieldByName("FCV_CLIENTE")->SetAsString(code);
        // "GEN" differs from the "P0001" and "GENERAL" of the fake editor, so a customer saved
        // with that editor can hold both sets of agreements.
        t.FieldByName("FCV_DPTOPRODUCTO")->SetAsString("GEN");
      });
    add("Scargosfijos", false, [&](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FCF_TIPO")->SetAsInteger(0);
      t.FieldByName("FCF_CLIENTE")->SetAsString(code);
    });
    add("Sautorizados", false, [&](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FCA_DESCRIPCION")->SetAsString("Luis");
      t.FieldByName("FCA_CODIGOCLIENTE")->SetAsString(code);
    });
    add("SRetencioncliente", true, [&](nuxtor::TNUXTORTable& t) { t.FieldByName("FCC_CODIGO")->SetAsString(code); });
    add("SHistoricoCliente", false, [&](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FHC_Tipo")->SetAsInteger(0);
      t.FieldByName("FHC_CODEPRODUCTO")->SetAsString("P0001");
      t.FieldByName("FHC_CODCLIENTE")->SetAsString(code);
    });
    add("SClientesDetalle", false, [&](nuxtor::TNUXTORTable& t) { t.FieldByName("FCH_CLIENTE")->SetAsString(code); });
    add("SUsersFlag", false, [&](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FU_CODEUSER")->SetAsString("CLT" + code);
      t.FieldByName("FU_TIPO")->SetAsString("3");
      // The fake agreements write "0-1"; using "0-2" gives the customer a second flag row rather
      // than a repeat of the first.
      t.FieldByName("FU_CODE")->SetAsString("0-2");
    });
  }
  int Companions(const std::string& code) {
    // Adds up the rows per table, with flags looked up under their "CLT" key and the totals row
    // counted as one when it exists. Zero therefore means that nothing of the customer is left in
    // these tables.
    return Rows("Sconvenios", code) + Rows("Scargosfijos", code) + Rows("Sautorizados", code) +
           Rows("SRetencioncliente", code, true) + Rows("SHistoricoCliente", code) + Rows("SClientesDetalle", code) +
           Rows("SUsersFlag", "CLT" + code) + (HasFixed(code) ? 1 : 0);
  }
  void Delete(const std::string& code) {
    // Stays set after the delete, so later record choices in the same test give this code again
    // until choose is changed.
    window->choose = code;
    // Assigned rather than appended, so each delete starts with exactly one confirmation, even
    // when the failure test repeats it many times.
    answers = {mrYes};
    Click(7);
  }

  // Declared in building order. Members are destroyed in reverse, so the window goes before its
  // owner and the owner before the menus, even if TearDown did not run.
  std::unique_ptr<TMenuDataModule> menus;
  std::unique_ptr<TMenuPrincipal> main_window;
  std::unique_ptr<TTestClientesFile> window;
  // Not owned: the window holds the editors, and these pointers are dead once it is reset.
  TFakeAgreements* agreements_ = nullptr;
  TFakeCharges* charges_ = nullptr;
  TFakePersons* persons_ = nullptr;
};

TEST_F(ClientesFileTest, AutomaticCodesCarryTheBranchPrefix) {
  // Settings are changed before Create so that the screen opens with automatic codes already on.
  Settings().AutoCodeClientes = true;
  Settings().FillCodeClientes = false;
  {
    nuxtor::TNUXTORTable& customers = Open("Sclientes");
    customers.Append();
    // Gives the prefix a last number of 7, from which the screen must offer 8 and store SUC8.
    customers.FieldByName("FC_CODIGO")->SetAsString("SUC7");
    customers.FieldByName("FC_DESCRIPCION")->SetAsString("Sucursal siete");
    customers.Post();
  }
  Create("SUC");
  TypeNewCustomer("", false);
  // The code shown has no prefix; the one saved has it.
  Click(5);
  // Pressing include again discards the name typed before and offers the same number: nothing was
  // saved, so 8 has not been used up.
  EXPECT_EQ(Edit("EditCodigo")->text(), "8");
  EXPECT_FALSE(Edit("EditCodigo")->isEnabled());
  Edit("EditDescripcion")->setFocus();
  QTest::keyClicks(Edit("EditDescripcion"), "Ferreteria Central");
  // Emptied so that the comparison below also proves the save gave exactly one message.
  prompts.clear();
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  // The message carries the full stored code, since the clerk has seen only the bare 8 in the
  // edit.
  EXPECT_EQ(prompts, std::vector<std::string>{"El nuevo registro creado es el : SUC8"});
  EXPECT_EQ(Customer("SUC8", "FC_DESCRIPCION"), "Ferreteria Central");
  EXPECT_TRUE(HasFixed("SUC8"));
  EXPECT_EQ(Open("SFixed").FieldByName("FX_VISIBLE")->AsString(), "True");
}

TEST_F(ClientesFileTest, IncludeWritesTheCustomerAndItsCompanionsInOneSave) {
  Create();
  TypeNewCustomer("n0001");
  EXPECT_EQ(Edit("EditCodigo")->text(), "N0001");  // capitals
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(Customer("N0001", "FC_DESCRIPCION"), "Ferreteria Central");
  // The clerk typed none of the next three values; they come from the fake editors' Show.
  EXPECT_EQ(Customer("N0001", "FC_FRECUENCIA"), "2");
  EXPECT_EQ(Customer("N0001", "FC_DIACORTE"), "15");
  EXPECT_EQ(Customer("N0001", "FC_PRECIODEFECTO"), "2");
  EXPECT_TRUE(HasFixed("N0001"));
  EXPECT_EQ(Rows("Sconvenios", "N0001"), 3);
  EXPECT_EQ(Rows("Scargosfijos", "N0001"), 1);
  EXPECT_EQ(Rows("Sautorizados", "N0001"), 1);
  EXPECT_EQ(Rows("SUsersFlag", "CLTN0001"), 1);
  // Ready for the next one, the editors emptied.
  EXPECT_EQ(window->Operacion, 1);
  // Were the editor still shown, the next customer would be saved with this one's agreements.
  EXPECT_FALSE(agreements_->shown);
  // A duplicate code while including: refused on leaving the edit, the
  // edit emptied.
  prompts.clear();
  Edit("EditCodigo")->setFocus();
  QTest::keyClicks(Edit("EditCodigo"), "N0001");
  QTest::keyClick(Edit("EditCodigo"), Qt::Key_Return);
  // Comparing the whole list proves that a single message appeared, not merely that this one was
  // among them.
  EXPECT_EQ(prompts, std::vector<std::string>{"El registro Código : N0001, ya se encuentra incluido. Modifique su "
                                              "selección."});
  EXPECT_TRUE(Edit("EditCodigo")->text().isEmpty());
  // An empty name: nothing written, what was typed kept.
  prompts.clear();
  errors.clear();
  const std::vector<std::string> before = Snapshot();
  // setText sends no keys and leaves no edit, so the duplicate check does not take part; the
  // refusal below can come only from the empty name.
  Edit("EditCodigo")->setText("N0002");
  Edit("EditDescripcion")->clear();
  Click(8);
  // A refused save reports through errors, whereas the duplicate code above was a prompt; the two
  // lists are not interchangeable.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "El campo Nombre : debe contener un dato válido.");
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(Edit("EditCodigo")->text(), "N0002");
}

TEST_F(ClientesFileTest, AFailureAtAnyWriteLeavesEveryTableAsItWas) {
  Create();
  // Hooks the tables the screen itself saves through, so it needs the window from Create. Being
  // local, it is gone before TearDown destroys that window.
  kelvo_test::TWriteFaults faults(window->SaveTables());
  // Compares the whole list, so one failed write must give exactly one error. It holds only if
  // errors was cleared just before the action.
  const auto failed = [&] { ASSERT_EQ(errors, std::vector<std::string>{kelvo_test::TWriteFaults::kFailure}); };
  // The clean include, counted: customer, totals, 3 agreements, 1 flag,
  // 1 charge, 1 person.
  const int total = faults.Count([&] {
    TypeNewCustomer("N0001");
    Click(8);
  });
  ASSERT_TRUE(errors.empty()) << errors[0];
  ASSERT_EQ(total, 8);
  // The arguments are the number of writes to fail in turn, the setup before each pass, the
  // action, the picture of the tables, and the checks after each failure.
  faults.EachWriteFails(
      total,
      [&] {
        // Types the customer on the first pass only. Later passes find the failed include still on
        // the screen and save it again, as a clerk would after the error.
        if (window->Operacion != 1 || Edit("EditCodigo")->text().isEmpty()) TypeNewCustomer("N0002");
        errors.clear();
      },
      [&] { Click(8); }, [&] { return Snapshot(); },
      [&] {
        failed();
        EXPECT_EQ(window->Operacion, 1);
        EXPECT_EQ(Edit("EditCodigo")->text(), "N0002");
        // Had the failed save emptied the editors, the retry would store the customer without its
        // agreements and the write count would drop.
        EXPECT_TRUE(agreements_->shown);
      });
  errors.clear();
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  // After eight failed attempts the same screen contents still make eight writes: no row was left
  // behind, doubled or forgotten.
  EXPECT_EQ(faults.Writes(), total);
  EXPECT_EQ(Rows("Sconvenios", "N0002"), 3);
  // The delete: every companion, then the row; each write failing in turn.
  window->Editors.CleanAll();
  // A successful include leaves the screen ready for another one, so that pending include is
  // cancelled before the delete. The call needs a variable to answer into, but the answer is not
  // used.
  bool can_close = true;
  window->CancelarOperacion(200, can_close);
  // Adds nine rows to the seven the include wrote (three agreements, a flag, a charge, a person
  // and the totals row), which gives the 16 checked below.
  GiveCompanions("N0002");
  const int rows = Companions("N0002");
  ASSERT_EQ(rows, 16);  // the include's 7 and one of each step (3 agreements)
  // Seventeen passes: 16 companions and the customer row itself.
  faults.EachWriteFails(
      rows + 1, [&] { errors.clear(); }, [&] { Delete("N0002"); }, [&] { return Snapshot(); },
      [&] {
        failed();
        // The snapshot leaves out the retention table in the history folder; this count includes
        // it.
        EXPECT_EQ(Companions("N0002"), rows);
      });
  errors.clear();
  Delete("N0002");
  ASSERT_TRUE(errors.empty()) << errors[0];
  // With no fault left, the delete takes one write per row, 17 in all, so no companion is removed
  // by a path the fault hook does not see.
  EXPECT_EQ(faults.Writes(), rows + 1);
}

TEST_F(ClientesFileTest, TheDeleteRemovesEveryCompanionOrNothing) {
  // Both customers get the same set, so the refused delete and the one that goes through differ
  // only in the receivable.
  GiveCompanions("C0001");
  GiveCompanions("C0002");
  // A receivable refuses the delete before anything goes.
  {
    nuxtor::TNUXTORTable& receivables = Open("Scuentasxcobrar", true);
    receivables.Append();
    // A row with nothing but the customer code is enough to block the delete; no amount or
    // document is filled in.
    receivables.FieldByName("FCC_CODIGO")->SetAsString("C0001");
    receivables.Post();
  }
  Create();
  const int rows = Companions("C0001");
  Delete("C0001");
  ASSERT_TRUE(errors.empty()) << errors[0];
  // Only the last prompt is compared, because others may come before the refusal.
  EXPECT_EQ(prompts.back(), "El registro no puede ser eliminado.");
  EXPECT_EQ(Companions("C0001"), rows);
  EXPECT_EQ(Customer("C0001", "FC_CODIGO"), "C0001");
  // None: every companion and picture goes (the kinds 0 and 2 agreements
  // too); C0003 keeps its own.
  Delete("C0002");
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(Companions("C0002"), 0);
  EXPECT_EQ(Customer("C0002", "FC_CODIGO"), "<ninguno>");
  // C0001 has rows in the same tables, so a cascade that forgot to limit itself to C0002 would
  // lower this count.
  EXPECT_EQ(Companions("C0001"), rows);
  EXPECT_TRUE(HasFixed("C0003"));
  // Ten rows or fewer: no progress panel.
  window->ActivePanelBorrar(10);
  // The limit lies between 10 and 11: ten rows keep the panel hidden, eleven show it with a
  // progress bar that runs to 11.
  EXPECT_FALSE(window->MainPanelProgress->isVisibleTo(window.get()));
  window->ActivePanelBorrar(11);
  EXPECT_TRUE(window->MainPanelProgress->isVisibleTo(window.get()));
  EXPECT_EQ(window->MainProgressBar1->maximum(), 11);
  window->MainPanelProgress->hide();
}

TEST_F(ClientesFileTest, WithoutTheDetailFileItsStepIsSkipped) {
  GiveCompanions("C0002");
  const TKelvoSettings& s = Settings();
  // Everything that works on the data files is let go before one is removed: the modules, then the
  // default components, then the engine state. The fixture's table list is cleared as well, since
  // its entries belong to that old connection.
  modules.reset();
  nuxtor::FreeDefaultComponents();
  nuxtor::DataEngine()->Reset();
  tables.clear();
  for (const auto& entry : std::filesystem::directory_iterator(ResolvePath(s.DATABASEPATH + s.DATAPATH)))
    if (entry.path().stem().string() == "SClientesDetalle") std::filesystem::remove(entry.path());
  // New modules connect to the company with the file already gone, so the screen meets its absence
  // on opening, not halfway through a delete.
  modules = std::make_unique<TKelvoDataModules>(terminator);
  ConnectCompany(*modules);
  Create();
  Delete("C0002");
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(Customer("C0002", "FC_CODIGO"), "<ninguno>");
  // Checks one table directly, since Companions would try to open the detail table that was just
  // removed.
  EXPECT_EQ(Rows("Sconvenios", "C0002"), 0);
}

TEST_F(ClientesFileTest, TheDiscountTableIsSavedWithTheCustomer) {
  Create();
  Choose("C0001");
  ASSERT_EQ(window->Operacion, 2);
  // Saved without ever showing the table: the field stays as it was.
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  // Zero bytes, not an image full of zeros: a table that was not opened must not be written at
  // all.
  EXPECT_EQ(Open("Sclientes").FieldByName("FC_DESCUENTOPRONTOPAGO")->AsBytes().size(), 0u);
  Choose("C0001");
  // The clerk types 15 days at 5 %, then 30 days at 2.5 %.
  bool shown = false;
  // Pressing button 10 opens a modal dialog and does not return until it closes, so the typing has
  // to come from a timer that fires inside the dialog's own event loop.
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* editor = qobject_cast<TKelvoDescuentosClientes*>(QApplication::activeModalWidget());
    // The cast gives null while no dialog is up or another one is active; the timer then tries
    // again 10 ms later.
    if (editor == nullptr) return;
    // Stopped before typing, because the steps below process events and would otherwise let the
    // timer start the whole sequence again.
    poll.stop();
    shown = true;
    editor->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(editor));
    auto* hasta = editor->findChild<TArrayEditor*>("ArrayHasta");
    auto* result = editor->findChild<TArrayEditor*>("ArrayResult");
    // The first key opens the cell's editor, the rest go to it.
    auto type = [](TArrayEditor* grid, int row, const QString& text) {
      grid->setFocus();
      QApplication::processEvents();  // the focus moves (and its exit steps run) first
      grid->setCurrentCell(row, 0);
      // The text is split between two receivers: for "15" the grid gets "1" and the cell editor
      // "5"; for "5" nothing is left for the editor.
      QTest::keyClick(grid, text[0].toLatin1());
      auto* cell = grid->findChild<QLineEdit*>();
      ASSERT_NE(cell, nullptr);
      QTest::keyClicks(cell, text.mid(1));
      QTest::keyClick(cell, Qt::Key_Return);
      // A closed cell editor is deleted only when its deferred delete runs. Without this,
      // findChild in the next call could return the old editor.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // A new table is in amounts: the clerk asks for percentages.
    auto* percent = editor->findChild<QCheckBox*>("CheckPorcentaje");
    EXPECT_FALSE(percent->isChecked());
    QTest::mouseClick(percent, Qt::LeftButton);
    type(hasta, 0, "15");
    type(result, 0, "5");  // leaving the to-days column proposed row 1
    // The proposal repeats the width of the previous range: 0 to 15 is 15 wide, so the next one
    // ends at 30.
    EXPECT_EQ(hasta->item(1, 0)->text(), "30");
    type(hasta, 1, "30");
    type(result, 1, "2.5");
    EXPECT_EQ(result->item(1, 0)->text(), "2.50");
    // A percentage above 100 is refused.
    type(hasta, 1, "30");
    type(result, 2, "150");
    EXPECT_TRUE(result->item(2, 0)->text().isEmpty());
    if (const char* path = std::getenv("KELVO_SCREENSHOT")) editor->grab().save(QString(path) + ".descuentos.png");
    // Alt+A accepts and closes the dialog, which lets the blocked click on button 10 return.
    QTest::keyClick(editor, Qt::Key_A, Qt::AltModifier);
  });
  poll.start();
  Click(10);
  // Catches a dialog that was not recognised; without it, the expectations inside the timer would
  // be skipped silently.
  ASSERT_TRUE(shown);
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  const RegTablasDescuento stored =
      TablasDescuentoFromImage(Open("Sclientes").FieldByName("FC_DESCUENTOPRONTOPAGO")->AsBytes());
  EXPECT_EQ(Open("Sclientes").FieldByName("FC_DESCUENTOPRONTOPAGO")->AsBytes().size(), 488u);
  EXPECT_TRUE(stored.Porcent);
  // Each entry starts with the range's lower limit, its upper limit and the discount. The clerk
  // types only the last two: the lower limit is 0 for the first range and the previous upper limit
  // after that, as the 15 in the next entry shows.
  EXPECT_EQ(stored.EjesDescuento[0], (EjesTabla{Currency(), Curr("15"), Curr("5"), Currency()}));
  EXPECT_EQ(stored.EjesDescuento[1], (EjesTabla{Curr("15"), Curr("30"), Curr("2.5"), Currency()}));
  // Leaving row 1's to-days proposed the next range of the same width.
  EXPECT_EQ(stored.EjesDescuento[2], (EjesTabla{Curr("30"), Curr("45"), Currency(), Currency()}));
  EXPECT_EQ(stored.EjesDescuento[3], EjesTabla());
  // Loaded again with the customer.
  Choose("C0001");
  EXPECT_EQ(window->KelvoDescuentosClientes->Table().DescuentoHasta[1], Curr("30"));
}

TEST_F(ClientesFileTest, TotalsChangedMeanwhileGiveMessage69AfterTheCommit) {
  Create();
  // Saved without opening an editor: the mirrored fields stay.
  {
    nuxtor::TNUXTORTable& customers = Open("Sclientes");
    ASSERT_TRUE(customers.FindKey({Variant("C0001")}));
    customers.Edit();
    // 3 and 20 differ from the 2 and 15 the fake charges editor would supply, so a save that
    // copied values from an unopened editor would show up below.
    customers.FieldByName("FC_FRECUENCIA")->SetAsInteger(3);
    customers.FieldByName("FC_DIACORTE")->SetAsInteger(20);
    customers.FieldByName("FC_MONEDACONVENIO")->SetAsString("4");
    customers.Post();
  }
  Choose("C0001");
  ASSERT_EQ(window->Operacion, 2);
  // A posting writes the customer's statistics meanwhile.
  std::vector<uint8_t> posted(TStatisticsRecord::kSize, 0);
  // One byte other than zero makes the posted record recognisable, both to the screen's comparison
  // and to the check after the save.
  posted[10] = 0x7f;
  {
    // The change falls between loading the customer and saving it, the gap in which another
    // station can post. Done before Choose, it would simply be loaded as the current state.
    nuxtor::TNUXTORTable& fixed = Open("SFixed");
    ASSERT_TRUE(fixed.FindKey({Variant("9"), Variant("C0001")}));
    fixed.Edit();
    fixed.FieldByName("FX_ESTADISTICA")->SetAsBytes(posted);
    fixed.Post();
  }
  Edit("EditDescripcion")->setText("Inversiones La Esquina II");
  prompts.clear();
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(prompts, std::vector<std::string>{kMessage69});
  // Despite the wording of the message, the customer's own fields are stored; what the screen
  // gives up is overwriting the totals.
  EXPECT_EQ(Customer("C0001", "FC_DESCRIPCION"), "Inversiones La Esquina II");
  EXPECT_EQ(Customer("C0001", "FC_FRECUENCIA"), "3");
  EXPECT_EQ(Customer("C0001", "FC_DIACORTE"), "20");
  EXPECT_EQ(Customer("C0001", "FC_MONEDACONVENIO"), "4");
  nuxtor::TNUXTORTable& fixed = Open("SFixed");
  ASSERT_TRUE(fixed.FindKey({Variant("9"), Variant("C0001")}));
  // The posted bytes survive unchanged, so the older statistics loaded with the customer were not
  // written back over them.
  EXPECT_EQ(fixed.FieldByName("FX_ESTADISTICA")->AsBytes(), posted);
  // A customer whose row went missing gets one, not message 69 forever.
  ASSERT_TRUE(fixed.FindKey({Variant("9"), Variant("C0002")}));
  // Removed before the customer is loaded, so the save meets a row that never was there during the
  // edit rather than one changed meanwhile.
  fixed.Delete();
  Choose("C0002");
  prompts.clear();
  Click(8);
  EXPECT_TRUE(prompts.empty()) << prompts[0];
  EXPECT_TRUE(HasFixed("C0002"));
}

TEST_F(ClientesFileTest, LabelsPriceNamesAndTheTaxpayerLookup) {
  // Set before Create, because the price control is checked later with the items it was given when
  // the screen was built.
  Settings().PreciosInv = {"", "", "", "", "", ""};
  Create();
  // Every customer format printed, forced; a failure shows its text and
  // the next one still prints.
  auto format = [](bool clientes) {
    auto entry = std::make_unique<RegLoadFormatos>();
    entry->FileName = clientes ? "ETIQUETASCLIE\\ETIQUETA.SPR" : "ETIQUETASCLIE\\AUTORIZADO.SPR";
    entry->DataFile.ModuleClientes = clientes;
    entry->DataFile.ModuleAutorizados = !clientes;
    return entry;
  };
  // The demo company's own formats are dropped, so the number of printed labels depends only on
  // the three added here.
  window->ListaFormatos->clear();
  window->ListaFormatos->push_back(format(true));
  window->ListaFormatos->push_back(format(false));
  window->ListaFormatos->push_back(format(true));
  std::vector<TCustomerLabelRequest> printed;
  // The hook returns the error text, and an empty string for success. The request is stored before
  // the size is tested, so the first call fails and the later ones succeed.
  window->PrintLabel = [&](QWidget*, const TCustomerLabelRequest& request) {
    printed.push_back(request);
    return printed.size() == 1 ? std::string("Se ha presentado un error durante la impresión del documento\nsin papel")
                               : std::string();
  };
  Choose("C0001");
  prompts.clear();
  Click(3);
  // Two of three formats: the middle one is for authorised persons and is passed over, and the
  // failure of the first does not stop the third.
  ASSERT_EQ(printed.size(), 2u);
  for (const TCustomerLabelRequest& request : printed) {
    EXPECT_EQ(request.OutFiltro, "C0001");
    EXPECT_EQ(request.NumTotEtiquetas, 1);
    EXPECT_EQ(request.SourceOpePrint, 22);
  }
  EXPECT_EQ(prompts, std::vector<std::string>{"Se ha presentado un error durante la impresión del documento\nsin papel"});
  // New records print only formats marked for them.
  printed.clear();
  EXPECT_TRUE(window->ImprimirEtiquetasRegistro(0, 0, {}, 0));
  // The formats built here were not marked for new records, so nothing is printed, yet the call
  // still reports success.
  EXPECT_TRUE(printed.empty());
  // Six blank price names: the single item "Precio 1".
  TNewControl* price = nullptr;
  for (TNewControl& entry : window->ListComponent)
    if (entry.NameCampo == "FC_PRECIODEFECTO") price = &entry;
  ASSERT_NE(price, nullptr);
  EXPECT_EQ(price->Items, std::vector<std::string>{"Precio 1"});
  // A taxpayer-lookup result.
  window->ProcesarRifTercero("J-12345678-9\tACME, C.A.\t\tCalle 1\tAgente de retención");
  // The result is one line with tab-separated fields: tax number, name, an empty third field,
  // address and taxpayer kind. The last one is what ticks the special taxpayer box.
  EXPECT_EQ(Edit("EditRif")->text(), "J-12345678-9");
  EXPECT_EQ(Edit("EditDescripcion")->text(), "ACME, C.A.");
  EXPECT_TRUE(window->findChild<QCheckBox*>("EditEspecial")->isChecked());
}

TEST_F(ClientesFileTest, ExcludedPaymentForms) {
  nuxtor::TNUXTORTable& formas = Open("SFormasPago");
  auto add_form = [&](const char* code, bool transacciones, const char* ventas, const char* cuentas) {
    formas.Append();
    formas.FieldByName("PG_CODE")->SetAsString(code);
    formas.FieldByName("PG_DESCRIPCION")->SetAsString(std::string("Forma ") + code);
    formas.FieldByName("PG_TRANSACCIONES")->SetAsBoolean(transacciones);
    formas.FieldByName("PG_STRINGVENTAS")->SetAsString(ventas);
    formas.FieldByName("PG_STRINGCUENTAS")->SetAsString(cuentas);
    formas.Post();
  };
  add_form("07", false, "", "");      // listed: no accounts string
  add_form("A1", true, "", "");       // not a whole number
  add_form("9", false, "0", "01");    // not for sales
  add_form("8", false, "001", "0");   // sales
  // Opened after the payment forms are added, so the form built next finds them in the table.
  modules->SistemaFiles.SistemaOpenFiles();
  TqzFormasPagoClienteForm form(modules->SistemaFiles.F_FormasPago, modules->SistemaFiles.FUsersFlag);
  std::vector<std::string> keys;
  for (const TNodoFormaPago& item : form.Forms().Items) keys.push_back(item.Key());
  // Form "07" is taken as the number 7 and becomes key 1-7. "A1" and "9" leave no key at all.
  EXPECT_EQ(keys, (std::vector<std::string>{"0-0", "0-1", "0-2", "0-3", "0-8", "1-7", "1-1", "1-2", "1-8"}));
  ASSERT_EQ(form.ListaPagos->count(), 9);
  EXPECT_EQ(form.ListaPagos->item(1)->text(), "Cheque");
  // "Cheque" for C001: one row; unchecked, it goes.
  form.DisplayFormasDePago("C001");
  form.ListaPagos->item(1)->setCheckState(Qt::Checked);
  form.SaveFormasDePago("C001");
  // One row per checked form: the "CLT" key with the customer code, the type 3 and the form's key.
  // An unchecked form has no row.
  EXPECT_EQ(TableRows(*modules, "SUsersFlag"), std::vector<std::string>{"CLTC001|3|0-1|"});
  // Clears the check marks so the next display proves they were read from the table and not left
  // over from before.
  form.CleanListaPagos();
  form.DisplayFormasDePago("C001");
  EXPECT_EQ(form.ListaPagos->item(1)->checkState(), Qt::Checked);
  // Another customer shown and saved without a change writes nothing.
  form.CleanListaPagos();
  form.DisplayFormasDePago("C002");
  form.SaveFormasDePago("C002");
  EXPECT_EQ(TableRows(*modules, "SUsersFlag").size(), 1u);
  form.DisplayFormasDePago("C001");
  form.ListaPagos->item(1)->setCheckState(Qt::Unchecked);
  form.SaveFormasDePago("C001");
  EXPECT_TRUE(TableRows(*modules, "SUsersFlag").empty());
  // Two stored of nine, inverted: two deleted, seven inserted.
  form.CleanListaPagos();
  // FU_CODEUSER keeps 30 characters: a 27-character code's key whole.
  const std::string code30(27, 'X');
  // "CLT" and 27 characters fill the 30 exactly; a longer key would be cut and could no longer be
  // told from another customer's.
  form.DisplayFormasDePago(code30);
  form.ListaPagos->item(0)->setCheckState(Qt::Checked);
  form.ListaPagos->item(5)->setCheckState(Qt::Checked);  // "07"
  form.SaveFormasDePago(code30);
  form.CleanListaPagos();
  form.DisplayFormasDePago(code30);
  form.Marcartodos1Click(2);
  form.SaveFormasDePago(code30);
  std::vector<std::string> rows = TableRows(*modules, "SUsersFlag");
  ASSERT_EQ(rows.size(), 7u);
  for (const std::string& row : rows) {
    // A search that may match only at position 0 is a prefix test: it shows that the whole
    // 27-character code was kept in the key.
    EXPECT_EQ(row.rfind("CLT" + code30 + "|3|", 0), 0u) << row;
    EXPECT_EQ(row.find("|0-0|"), std::string::npos);
    EXPECT_EQ(row.find("|1-7|"), std::string::npos);
  }
}

TEST_F(ClientesFileTest, TheShippedScreenAndItsPhones) {
  Settings().AllowMensajes = true;
  {
    nuxtor::TNUXTORTable& customers = Open("Sclientes");
    ASSERT_TRUE(customers.FindKey({Variant("C0001")}));
    customers.Edit();
    // Phones 1 and 3 are filled and 2 is left out. The result skips the empty one instead of
    // leaving a gap, and ends every entry, including the last, with a tab.
    customers.FieldByName("FC_MSGTEXTO1")->SetAsString("0414-5550001");
    customers.FieldByName("FC_MSGTEXTO3")->SetAsString("0212-5550003");
    customers.Post();
    EXPECT_EQ(modules->SistemaFiles.ConstruirTelefonos(customers, "C", "04"),
              "Celular@0414-5550001\tHabitación@0212-5550003\t");
  }
  Create();
  // The balances are shown by no control: a save never writes them back.
  for (const TNewControl& entry : window->ListComponent) EXPECT_NE(entry.NameCampo, "FC_SALDO");
  for (int tag : {9, 10, 11, 12, 13, 14, 15, 17, 18, 19})
    EXPECT_NE(window->ToolButton(tag), nullptr) << tag;
  // The demo layout has no messages button, which is why the message test calls the button handler
  // with tag 20 itself.
  EXPECT_EQ(window->ToolButton(20), nullptr);
}

// Tag 17: the customer's price history, product by product, ranged to the
// customer; a typed letter narrows it; without rows message 9 and no window.
TEST_F(ClientesFileTest, ThePriceHistoryListsTheCustomersProducts) {
  {
    nuxtor::TNUXTORTable& history = Open("SHistoricoCliente");
    const auto add = [&](const std::string& customer, const std::string& product) {
      history.Append();
      history.FieldByName("FHC_Tipo")->SetAsInteger(0);
      history.FieldByName("FHC_CODCLIENTE")->SetAsString(customer);
      history.FieldByName("FHC_CODEPRODUCTO")->SetAsString(product);
      history.FieldByName("FHC_DOCUMENTO")->SetAsString("00000001");
      history.Post();
    };
    for (const char* product : {"A1", "B1", "BZ", "C", "C1"}) add("C0002", product);
    // B2 of another customer falls between B1 and BZ, so it would turn up in the narrowed list if
    // the range to the customer were lost.
    add("C0003", "B2");
  }
  std::vector<std::string> titles;
  // Takes the place of the statistics window: it keeps the column titles it was offered and
  // returns false without opening anything.
  MasterServices().estadisticas = [&](QWidget*, TStatisticsRequest& request) {
    titles = request.column_titles;
    return false;
  };
  Create();
  Settings().ManageMonedas = false;
  Choose("C0002");
  nuxtor::TNUXTORTable& table = modules->ClientesFiles.FHC_HISTORICO;
  // The history window works on the screen's own table component, so its index, range and field
  // visibility are compared again once it closes.
  const std::string index = table.IndexName();
  int shown = 0;
  std::vector<std::string> listed;
  // Registered before the click, because the click does not return until this handler has closed
  // the window.
  OnModal<TKelvoInfoClieInv>([&](TKelvoInfoClieInv& history) {
    ++shown;
    EXPECT_EQ(history.Columns.size(), 8u);
    EXPECT_EQ(history.Columns[0].InfoName, PlainMenuCaption("Menu_Inventario"));
    EXPECT_EQ(history.GetActualRecordCount(), 5);
    EXPECT_FALSE(table.FieldByName("FHC_Tipo")->Visible());
    // "b" lists from B up to the single letter C.
    history.TextSearch->setEditText("b");
    // Applies the typed prefix at once, so the rows can be read on the next line without waiting
    // for the window to react to the typing.
    history.ApplyPrefijosAbstractos();
    for (table.First(); !table.Eof(); table.Next()) listed.push_back(table.FieldByName("FHC_CODEPRODUCTO")->AsString());
    // The demo's customer screen offers statistics: so does the window.
    ASSERT_NE(history.BotonEstadisticas, nullptr);
    history.BotonEstadisticas->click();
    history.reject();
  });
  Click(17);
  EXPECT_EQ(shown, 1);
  // The upper limit is the next letter on its own: "C" equals it and is included, while "C1" sorts
  // after it and is left out.
  EXPECT_EQ(listed, (std::vector<std::string>{"B1", "BZ", "C"}));
  EXPECT_FALSE(titles.empty());
  // The table as it was.
  EXPECT_EQ(table.IndexName(), index);
  EXPECT_FALSE(table.Ranged());
  EXPECT_TRUE(table.FieldByName("FHC_Tipo")->Visible());

  // With currencies, two more columns; without statistics, no buttons.
  TPriceHistoryContext context;
  context.Customer = "C0002";
  context.History = &table;
  context.Monedas = true;
  // Built directly, to vary the context alone: currencies on and statistics not offered.
  TKelvoInfoClieInv history(window.get(), context);
  EXPECT_EQ(history.Columns.size(), 10u);
  EXPECT_EQ(history.Columns[9].NameCampo, "FHC_FACTORCAMBIO");
  OnModal<TKelvoInfoClieInv>([&](TKelvoInfoClieInv& shown_history) {
    EXPECT_EQ(shown_history.BotonEstadisticas, nullptr);
    shown_history.reject();
  });
  // Run returns true even though the window was closed with reject, so the result does not say how
  // the user left it.
  EXPECT_TRUE(history.Run());

  // A customer without history: message 9, no window.
  Choose("C0001");
  prompts.clear();
  shown = 0;
  Click(17);
  EXPECT_TRUE(Prompted("Archivo sin información."));
  EXPECT_TRUE(errors.empty()) << errors[0];
}

// The clerk searches customers by name, as the browser's "Nombre" index
// offers: the customer chosen is the one shown, and the one a delete takes.
TEST_F(ClientesFileTest, ACustomerChosenByNameIsTheOneShownAndDeleted) {
  Create();
  auto by_name = [](const QString& text) {
    // Queued before the click and run once the browser's modal loop is going. The text is captured
    // by value because the lambda outlives the call to by_name.
    QTimer::singleShot(0, [text] {
      auto* browser = qobject_cast<TKelvoInfoForm*>(QApplication::activeModalWidget());
      if (browser == nullptr) return ADD_FAILURE() << "no record browser";
      int entry = -1;
      for (std::size_t i = 0; i < browser->Search().Menu.size(); ++i)
        if (browser->Search().Menu[i].Caption == "Nombre") entry = static_cast<int>(i);
      if (entry < 0) {
        // Without closing the browser here, its modal loop would keep the test hanging instead of
        // failing.
        browser->reject();
        return ADD_FAILURE() << "no name index";
      }
      browser->SelectIndexClick(entry);
      browser->TextSearch->setFocus();
      QTest::keyClicks(browser->TextSearch->lineEdit(), text);
      QTest::keyClick(browser->TextSearch->lineEdit(), Qt::Key_Return);
      browser->ListItems->setFocus();
      // Takes the first row under the name index, so the prefix typed must lead to the wanted
      // customer at the top of the list.
      browser->ListItems->setCurrentIndex(browser->ListItems->model()->index(0, 0));
      QTest::keyClick(browser->ListItems, Qt::Key_Return);
    });
  };
  by_name("dist");
  // choose is still empty in this test, so the real browser opens rather than the prepared answer.
  Click(4);
  EXPECT_EQ(Edit("EditCodigo")->text(), "C0003");
  EXPECT_EQ(Edit("EditDescripcion")->text(), "Distribuidora Oriente, S.R.L.");

  by_name("bod");
  answers = {mrYes};
  Click(7);
  // "bod" must lead to C0002, and the delete must take that customer rather than C0003, which the
  // screen was showing.
  EXPECT_EQ(Customer("C0002", "FC_CODIGO"), "<ninguno>");
  EXPECT_EQ(Customer("C0001", "FC_CODIGO"), "C0001");
  EXPECT_EQ(Customer("C0003", "FC_CODIGO"), "C0003");
  EXPECT_TRUE(errors.empty()) << errors[0];
}


// The message button of C0001: the composer shows the screen's phone, and
// "&Enviar" puts one outbox row, once until the text is edited.
TEST_F(ClientesFileTest, TheMessageButtonWritesTheOutboxRow) {
  Settings().AllowMensajes = true;
  Settings().ActiveUserName = "ADMIN";
  // The screen opens the composer by its class name, so the class is registered for this test and
  // removed again below.
  RegisterMensajesEnviosForm(modules->SistemaFiles);
  Create();
  Choose("C0001");
  // The new number is not saved: the composer must offer what the edit holds, not what the
  // customer row holds.
  Edit("EditMsgtexto1")->setText("0414-1112233");
  std::vector<bool> shown_boxes;
  // Both start at the opposite of what is expected, so the test also fails if the composer does
  // not open.
  bool enabled_after_send = true, enabled_after_edit = false;
  OnModal<TqzMensajesEnviosForm>([&](TqzMensajesEnviosForm& composer) {
    for (QCheckBox* box : composer.CheckPhone) shown_boxes.push_back(box->isVisible());
    EXPECT_EQ(composer.CheckPhone[0]->toolTip(), "0414-1112233");
    // No text: the message, nothing written.
    QTest::mouseClick(composer.B_Iniciar015, Qt::LeftButton);
    // The accented letters and the line break are there to be dropped: "Señor", a new line and
    // "Gómez" must be stored as "SeorGmez".
    composer.MemoDetalle->setPlainText(QString::fromUtf8("Señor\r\nGómez"));
    QTest::mouseClick(composer.B_Iniciar015, Qt::LeftButton);
    enabled_after_send = composer.B_Iniciar015->isEnabled();
    QTest::mouseClick(composer.B_Iniciar015, Qt::LeftButton);  // disabled: nothing
    composer.MemoDetalle->appendPlainText("!");
    enabled_after_edit = composer.B_Iniciar015->isEnabled();
    QTest::mouseClick(composer.B_Cancel002, Qt::LeftButton);
  });
  // The messages button (tag 20; the demo's layout leaves it out).
  QObject button;
  SetComponentTag(&button, 20);
  // Blocks until the handler above cancels the composer, so the outbox can be read straight after
  // it.
  window->ToolButton1Click(&button);
  UnregisterWindowClass("TqzMensajesEnviosForm");
  EXPECT_EQ(shown_boxes, (std::vector<bool>{true, false, false, false, false}));
  EXPECT_FALSE(enabled_after_send);
  EXPECT_TRUE(enabled_after_edit);
  const auto no_text = std::find(prompts.begin(), prompts.end(), text_messages::kSinTexto);
  ASSERT_NE(no_text, prompts.end());
  // Counted from the missing-text message onwards: one confirmation for two presses after typing,
  // since the button was disabled at the second.
  EXPECT_EQ(std::count(no_text, prompts.end(), text_messages::kEnviado), 1);
  nuxtor::TNUXTORTable& outbox = Open("SMensajeriaMov");
  ASSERT_EQ(outbox.RecordCount(), 1);
  outbox.First();
  EXPECT_EQ(outbox.FieldByName("FSMS_ORIGENMENSAJE")->AsInteger(), 0);
  EXPECT_EQ(outbox.FieldByName("FSMS_STATUSMENSAJE")->AsInteger(), 0);
  EXPECT_EQ(outbox.FieldByName("FSMS_CODEMENSAJE")->AsInteger(), 0);
  EXPECT_EQ(outbox.FieldByName("FSMS_TEXTOMENSAJE")->AsString(), "SeorGmez");
  EXPECT_EQ(outbox.FieldByName("FSMS_CODEBENEFICIARIO")->AsString(), "C0001");
  EXPECT_EQ(outbox.FieldByName("FSMS_TELEFONODESTINO")->AsString(), "0414-1112233");
  EXPECT_EQ(outbox.FieldByName("FSMS_USUARIOMSG")->AsString(), "ADMIN");
  EXPECT_EQ(outbox.FieldByName("FSMS_EQUIPO")->AsString(), QSysInfo::machineHostName().left(15).toStdString());
  TDateTime working = 0;
  ASSERT_TRUE(TryStrToDate(Settings().FechaSistema, working));
  EXPECT_EQ(outbox.FieldByName("FSMS_FECHAMENSAJE")->AsDateTime(), working);
}

TEST_F(ClientesFileTest, TheComposerShowsFivePhonesAndWritesAllOrNone) {
  std::string seven;
  // Seven entries in the "name:@number" form, each ended by a tab. ArrangePhones keeps the first
  // five and drops the colon, so "Tel 5:" becomes "Tel 5".
  for (int n = 1; n <= 7; ++n) seven += "Tel " + std::to_string(n) + ":@0414-000000" + std::to_string(n) + "\t";
  const std::vector<TPhoneEntry> entries = text_messages::ArrangePhones(seven);
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[4].Name, "Tel 5");
  EXPECT_EQ(entries[4].Phone, "0414-0000005");
  // The accented letter and the tab are removed without a replacement, which joins the two words;
  // the tilde is plain ASCII and stays.
  EXPECT_EQ(text_messages::FiltrarMensaje("Línea\tuno~"), "Lneauno~");
  {
    TqzMensajesEnviosForm composer(modules->SistemaFiles);
    composer.TelefonosOrigen = "Casa@0212-5550000\t@0414-1112233\t";
    composer.show();
    // An entry without a name still counts as a phone: its box is shown with an empty caption.
    EXPECT_TRUE(composer.CheckPhone[1]->isVisible());
    EXPECT_EQ(composer.CheckPhone[1]->text(), "");
    EXPECT_FALSE(composer.CheckPhone[2]->isVisible());
    EXPECT_FALSE(composer.CheckPhone[4]->isVisible());
    // With both offered phones unchecked and a text present, the missing addressee is the only
    // reason left to refuse.
    composer.CheckPhone[0]->setChecked(false);
    composer.CheckPhone[1]->setChecked(false);
    composer.MemoDetalle->setPlainText("Hola");
    QTest::mouseClick(composer.B_Iniciar015, Qt::LeftButton);
    ASSERT_FALSE(prompts.empty());
    EXPECT_EQ(prompts.back(), text_messages::kSinDestinatario);
  }
  // A failure at the second row: no row stays.
  nuxtor::TNUXTORTable& outbox = Open("SMensajeriaMov");
  int posts = 0;
  outbox.BeforePost = [&posts](nuxtor::TDataSet&) {
    // The first row has already been posted when this throws, so an empty table afterwards proves
    // that it was taken back.
    if (++posts == 2) throw std::runtime_error("fallo simulado");
  };
  const std::vector<TOutboxRow> rows = text_messages::BuildRows(1, "P001", {"0414-1", "0414-2", "0414-3"}, "Hola");
  EXPECT_THROW(text_messages::WriteRows(modules->SistemaFiles.qzDataBaseI, outbox, rows), std::runtime_error);
  // Removed so the next write can succeed with the same rows, and so the table keeps no reference
  // to the local counter.
  outbox.BeforePost = nullptr;
  // Reads the table afresh, so the count is of what is stored and not of rows this component still
  // remembers.
  outbox.Refresh();
  EXPECT_EQ(outbox.RecordCount(), 0);
  text_messages::WriteRows(modules->SistemaFiles.qzDataBaseI, outbox, rows);
  EXPECT_EQ(outbox.RecordCount(), 3);
}

// The print button of C0001: one line per field with a control, in table
// order, the values as the screen shows them.
TEST_F(ClientesFileTest, ThePrintedRecordShowsWhatTheScreenShows) {
  Create();
  Choose("C0001");
  auto* memo = window->findChild<QPlainTextEdit*>("EditDireccion1");
  ASSERT_NE(memo, nullptr);
  // Changed on the screen but not saved, so the printout can show it only if it reads the
  // controls. The blank line in the middle is deliberate: only the text before it is expected in
  // print.
  memo->setPlainText("Av. Principal 1\n\nPiso 3");
  auto* exento = window->findChild<QCheckBox*>("EditExento");
  ASSERT_NE(exento, nullptr);
  exento->setChecked(false);
  PreparedPages previewed;
  // Starts as true so that the check for a preview that is not modal fails if the seam is not
  // called.
  bool modal = true;
  std::function<void()> print_again;
  SetPreviewSeam([&](const PreparedPages& pages, const QString& title, bool is_modal, std::function<void()> again) {
    previewed = pages;
    modal = is_modal;
    print_again = std::move(again);
    EXPECT_EQ(title, window->windowTitle());
  });
  // The print button prints the customer label formats first when the
  // company has them (the demo does): the record's own printout.
  window->TKelvoMainFormFiles::ImprimirRegistro();
  // Removed before the first assertion that can leave the test, because the seam writes into this
  // function's local variables.
  SetPreviewSeam(nullptr);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_FALSE(modal);
  ASSERT_FALSE(previewed.Pages.empty());
  // The lines, in table order.
  FontTextMeasurer measurer;
  TKelvoReportes lines_of(measurer);
  // The printout joins two sources: the table gives the order of the fields, and the screen's
  // control list gives the captions and values.
  lines_of.F_TableReport = window->F_Source.get();
  lines_of.Registros = &window->ListComponent;
  const std::vector<TRegistroLinea> lines = lines_of.Lineas();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].Etiqueta + lines[0].Valor, "Código: C0001");
  auto find = [&lines](const std::string& caption) {
    for (const TRegistroLinea& line : lines)
      if (line.Etiqueta.rfind(caption, 0) == 0) return line;
    // An unknown caption gives an empty line, so the comparison fails with a readable difference
    // instead of stopping the test program.
    return TRegistroLinea{};
  };
  EXPECT_EQ(find("Dirección").Memo, std::vector<std::string>{"Av. Principal 1"});
  EXPECT_EQ(find("Exento").Valor, "No");
  // The preview's pages as text, and the same lines printed again.
  kelvo_test::TempDir out;
  auto text_of = [&out](const PreparedPages& pages) {
    const std::string pdf = out.File("registro.pdf");
    EXPECT_TRUE(PagePainter::WritePdf(pages, QString::fromStdString(pdf)));
    QProcess process;
    // Needs the pdftotext program on the path. If it can't start, the text is empty and the checks
    // on the page fail.
    process.start("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput());
  };
  const QString page = text_of(previewed);
  EXPECT_TRUE(page.contains(QRegularExpression("Código:\\s+C0001"))) << page.toStdString();
  EXPECT_TRUE(page.contains("Impreso :")) << page.toStdString();
  // Both captions are known to be looked for on the same page text; their positions confirm the
  // table order in the finished output too.
  EXPECT_LT(page.indexOf("Código:"), page.indexOf("Nombre:"));
  // A field left out of the layout is not printed; a control naming no
  // field of the table is a broken layout.
  std::vector<TNewControl> broken = window->ListComponent;
  // Picks a control that is bound to a screen widget and names a field, the kind the printout
  // looks up in the table.
  const auto edit = std::find_if(broken.begin(), broken.end(),
                                 [](const TNewControl& c) { return c.Access != nullptr && !c.NameCampo.empty(); });
  ASSERT_NE(edit, broken.end());
  edit->NameCampo = "FC_NOEXISTE";
  // The damaged list is a copy, so the window's own controls stay intact.
  lines_of.Registros = &broken;
  try {
    lines_of.Lineas();
    // Reached only if no exception came; without it a printout that accepted the broken layout
    // would pass.
    ADD_FAILURE() << "a broken layout printed";
  } catch (const ErrorMessages& error) {
    EXPECT_STREQ(error.what(), "Error en el nombre de los campos.");
  }
}

TEST_F(ClientesFileTest, OpensFromTheMenu) {
  // The menu opens windows by registered class, so the screen is registered first with the modules
  // it will work on.
  RegisterClientesFile(*modules);
  // Only the start of the title is compared, which leaves room for text after it.
  EXPECT_EQ(TitleOpenedFromMenu<TClientesFile>("Menu_Clientes").rfind("Archivo de Clientes", 0), 0u);
  EXPECT_TRUE(errors.empty()) << errors[0];
}

// The history button (tag 18) asks for the query dialog of the customer
// shown; none while a reconversion is simulated.
TEST_F(ClientesFileTest, TheHistoryButtonRequestsTheQueryDialogForTheCustomer) {
  std::vector<TWindowRequest> requests;
  // The spy records what the screen asks for, so the request can be checked without the dialog
  // itself.
  SetWindowFactorySpy([&](const TWindowRequest& request) { requests.push_back(request); });
  Create();
  Choose("C0001");
  Settings().SimulandoBsF = true;
  Click(18);
  // The button stays enabled, since Click asserts it, but pressing it asks for no window.
  EXPECT_TRUE(requests.empty());
  Settings().SimulandoBsF = false;
  Click(18);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].ClassName, "TKelvoConsultaHistoricoForm");
  EXPECT_EQ(requests[0].Properties.value("OrigenModulo").toInt(), 2);
  EXPECT_EQ(requests[0].Properties.value("SourceCode").toString(), "C0001");
  EXPECT_TRUE(requests[0].Caption.startsWith("C0001 ")) << requests[0].Caption.toStdString();
  // Removed because the spy holds a reference to the local list of requests.
  SetWindowFactorySpy({});
}

// The reports button (tag 9) asks for the account statement of the customer
// shown, over the screen's open tables.
TEST_F(ClientesFileTest, TheReportsButtonRequestsTheStatementOfTheCustomer) {
  std::vector<TWindowRequest> requests;
  SetWindowFactorySpy([&](const TWindowRequest& request) { requests.push_back(request); });
  Create();
  Choose("C0002");
  QObject button;
  // Calls the handler with a plain object carrying the tag, so the test covers the handler and not
  // the state of the button.
  SetComponentTag(&button, 9);
  window->ToolButton1Click(&button);
  // Removed before the assertions, which may return early while the spy still refers to the local
  // list.
  SetWindowFactorySpy({});
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].ClassName, "TKelvoSelectReportesClientesForm");
  EXPECT_EQ(requests[0].Properties.value("SourceReporte").toInt(), 1);
  EXPECT_EQ(requests[0].Properties.value("ClientesProveedores").toInt(), 1);
  EXPECT_EQ(requests[0].Properties.value("ActivarClientes").toString(), "C0002");
  EXPECT_TRUE(requests[0].Properties.value("InsideModule").toBool());
}

TEST_F(ClientesFileTest, TheReportButtonOpensTheTransactionsReportForTheCustomer) {
  std::vector<TWindowRequest> requests;
  SetWindowFactorySpy([&](const TWindowRequest& request) { requests.push_back(request); });
  Create();
  Choose("C0001");
  Click(14);
  SetWindowFactorySpy({});
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].ClassName, "TKelvoSelectReportesVentasForm");
  // This report is told apart from the account statement by its window class and by source 3
  // instead of 1; both get the customer through ActivarClientes.
  EXPECT_EQ(requests[0].Properties.value("SourceReporte").toInt(), 3);
  EXPECT_EQ(requests[0].Properties.value("ActivarClientes").toString(), "C0001");
  EXPECT_TRUE(requests[0].Properties.value("InsideModule").toBool());
}

}  // namespace
