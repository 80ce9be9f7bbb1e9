// The item editor's entry row, buttons, item list, look-ups and stock
// checks: the display-free rules by table, the window offscreen on a copied
// demo company (opened from "&Transferencias" of the main window where the
// look-ups decide whether it shows), driven with the clerk's keys.
#include <gtest/gtest.h>

#include <stdexcept>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "core/shell/menu_data_module.h"
#include "core/shell/menu_principal.h"
#include "core/shell/window_factory.h"
#include "core/startup/user_options.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "documents/framework/item_editor_rules.h"
#include "documents/framework/kelvo_traslados_form.h"
#include "documents/posting/posting_support.h"
#include "tests/documents_framework/traslados_fixture.h"

namespace {

// A line of `quantity` x `cost` of `code` from warehouse 1.
std::shared_ptr<RegItemsProducto> Line(const char* code, const char* quantity, const char* cost = "1") {
  // Code, RealCode and DetalleDescr all start equal, so a test that tells them apart has to change
  // one afterwards. Quantity and cost come as text and go through Curr, so a decimal such as
  // 0.3333 never passes through a double.
  auto line = std::make_shared<RegItemsProducto>();
  line->Code = line->RealCode = line->DetalleDescr = code;
  line->Cantidad = Curr(quantity);
  line->CostoReal = Curr(cost);
  line->DepositoUpdateS = 1;
  // The key depends on code and quantity alone, so two lines with the same pair share it; tests
  // that look at keys set their own. The remainder is taken before std::abs, which keeps the
  // argument within 99999 either way and the key between 0 and 99999.
  line->RandomPosTran = std::abs(static_cast<int>(std::hash<std::string>{}(std::string(code) + quantity)) % 100000);
  return line;
}

// The transfer window with its posting and pole display recorded.
class TTestTraslados : public TKelvoTrasladosForm {
 public:
  using TKelvoTrasladosForm::TKelvoTrasladosForm;
  // Overridden methods append here in call order, so a test can compare the whole sequence and not
  // just whether something ran.
  std::vector<std::string> Calls;
  // The result UpdateTransaccion hands back; setting it to false plays a failed posting without
  // touching a table.
  bool PostingSucceeds = true;
  std::optional<Currency> DetailedInList;  // InsideTheList's detailed units
  // Records the arguments and posts nothing. The suffixes appear only for flags that are true, so
  // "UpdateTransaccion 2 increment" also proves that preliminary was false.
  bool UpdateTransaccion(int32_t status, bool increment, bool preliminary) override {
    Calls.push_back("UpdateTransaccion " + std::to_string(status) + (increment ? " increment" : "") +
                    (preliminary ? " preliminary" : ""));
    return PostingSucceeds;
  }
  // Unlike the posting, the cleaning really runs after it is recorded, because tests check the
  // emptied list and labels that follow.
  void CleanTransaccion() override {
    Calls.push_back("CleanTransaccion");
    TKelvoTrasladosForm::CleanTransaccion();
  }
  // The base method is not called, so nothing goes to a pole display; line -1 is what the tests
  // expect once no line is left.
  void ActiveItemsVisor(bool flag, int line) override {
    Calls.push_back("ActiveItemsVisor " + std::string(flag ? "true " : "false ") + std::to_string(line));
  }
  // Only a query with flag set is answered from DetailedInList, and only while it holds a value.
  // Other queries still count the real lines, so a test can fix the detailed units and leave the
  // whole units to the window.
  Currency InsideTheList(const std::string& code, int32_t detail, int32_t warehouse, bool flag) override {
    if (flag && DetailedInList) return *DetailedInList;
    return TKelvoTrasladosForm::InsideTheList(code, detail, warehouse, flag);
  }
};

class ItemEditorTest : public TrasladosWindowTest {
 protected:
  // Rows of the company's tables, written before a window opens them.
  void AddWarehouse(const char* name, bool active) {
    // No warehouse code is written here; RestrictedAndInactiveWarehouses expects to find the row
    // added to the demo company's two under code 3.
    nuxtor::TNUXTORTable& t = modules->InventarioFiles.FDP_DEPOSITO;
    t.Append();
    posting::TRowWriter w{t};
    w.B("FDP_STATUS", active);
    w.S("FDP_DESCRIPCION", name);
    t.Post();
  }
  void DeleteRows(nuxtor::TNUXTORTable& t, const std::function<bool(nuxtor::TNUXTORTable&)>& which) {
    t.First();
    while (!t.Eof()) {
      // After a Delete the loop tests the cursor's row again instead of stepping on, because the
      // next row has taken the deleted one's place. A Next there would skip it, and deleting
      // everything would leave rows behind.
      if (which(t))
        t.Delete();
      else
        t.Next();
    }
  }
  void RestrictWarehouse(const char* user, int32_t warehouse) {
    nuxtor::TNUXTORTable& t = modules->SistemaFiles.FUsersFlag;
    t.Append();
    posting::TRowWriter w{t};
    w.S("FU_CODEUSER", user);
    w.S("FU_TIPO", "2");
    // The warehouse number is stored as text, as FU_CODE is a string field here.
    w.S("FU_CODE", std::to_string(warehouse));
    t.Post();
  }
  void SetProduct(const char* code, const std::function<void(posting::TRowWriter&)>& change) {
    nuxtor::TNUXTORTable& t = modules->InventarioFiles.FI_INVENTARIOS;
    t.SetIndexName("");
    // A failed ASSERT leaves only this helper, not the test that called it; the code in the
    // message tells which product was missing.
    ASSERT_TRUE(t.FindKey({nuxtor::Variant(code)})) << code;
    t.Edit();
    posting::TRowWriter w{t};
    change(w);
    t.Post();
  }
  // A clerk's click on a row of the item list.
  static void ClickRow(TKelvoTrasladosForm& w, int row) {
    // visualItemRect answers in viewport coordinates, so the click has to go to the viewport and
    // not to the list widget itself.
    const QRect rect = w.MasterItems->visualItemRect(w.MasterItems->item(row));
    QTest::mouseClick(w.MasterItems->viewport(), Qt::LeftButton, {}, rect.center());
  }

  // The window shown offscreen as the menu shows it, without the modal loop.
  std::unique_ptr<TTestTraslados> ShowWindow() {
    // The order matters: FormCreate first, then NoShowModule, which returns true when the window
    // must not appear, and only then show. The caller owns the window, which works on the
    // fixture's modules and so must be destroyed before them.
    auto window = std::make_unique<TTestTraslados>(*modules);
    window->FormCreate();
    // EXPECT and not ASSERT, because a function that returns a value cannot use the fatal form.
    EXPECT_FALSE(window->NoShowModule(false));
    window->show();
    // Lets the pending show and layout events run, so that visibility, focus and row positions are
    // settled before a test sends clicks or keys.
    QApplication::processEvents();
    return window;
  }
};

// ---- Display-free rules.

TEST(ItemEditorRulesTest, ButtonTable) {
  // Expected button states for one input. An empty source means the rule gives no verdict on the
  // source warehouse, which is different from false, where it must be disabled.
  struct Case {
    const char* name;
    TBotonesInput in;
    bool borrar, insertar, totalizar, detalle;
    std::optional<bool> source;
  };
  // A Count of 1 is an empty document, since the entry row at the end is counted too; a Count of 3
  // below therefore stands for two lines.
  TBotonesInput empty_row{.Count = 1, .RowVisible = true, .NoBlockItem = true, .AllowNewCode = true};
  TBotonesInput empty_code = empty_row;
  TBotonesInput empty_with_code = empty_row;
  empty_with_code.RowHasCode = true;
  TBotonesInput lines_hidden{.Count = 3, .RowVisible = false, .NoBlockItem = true, .AllowNewCode = true};
  TBotonesInput lines_open_code = lines_hidden;
  lines_open_code.RowVisible = lines_open_code.RowHasCode = true;
  TBotonesInput lines_open_empty = lines_hidden;
  lines_open_empty.RowVisible = true;
  TBotonesInput negative = lines_hidden;
  negative.AllowNegative = true;
  TBotonesInput no_edits = lines_hidden;
  // Turning edits off takes away Borrar and Insertar only; Totalizar and Detalle stay as they are
  // for the same document with edits on.
  no_edits.EnableEdits = false;
  TBotonesInput dropped = empty_row;
  // An open code list is enough to lock the source warehouse, even with no line and no code in the
  // row.
  dropped.DropDownCode = true;
  const Case cases[] = {
      {"empty, row open without code", empty_code, false, false, false, false, true},
      {"empty, row holds a code", empty_with_code, false, false, false, true, false},
      {"empty, code list dropped", dropped, false, false, false, false, false},
      {"lines, row hidden", lines_hidden, true, true, true, true, false},
      {"lines, row open with a code", lines_open_code, false, false, false, true, false},
      {"lines, row open without code", lines_open_empty, false, false, true, false, false},
      {"lines, negative stock allowed", negative, true, true, true, true, std::nullopt},
      {"lines, edits off", no_edits, false, false, true, true, false},
  };
  for (const Case& c : cases) {
    const TBotonesState s = BotonesState(c.in);
    EXPECT_EQ(s.Borrar, c.borrar) << c.name;
    EXPECT_EQ(s.Insertar, c.insertar) << c.name;
    EXPECT_EQ(s.Totalizar, c.totalizar) << c.name;
    // Guardar and Consolidar have no column of their own in the table: they must follow Totalizar
    // in all of these cases.
    EXPECT_EQ(s.Guardar, c.totalizar) << c.name;
    EXPECT_EQ(s.Consolidar, c.totalizar) << c.name;
    EXPECT_EQ(s.Detalle, c.detalle) << c.name;
    // Compares optionals, so a verdict of false where none is expected fails as well.
    EXPECT_EQ(s.DepositoSource, c.source) << c.name;
  }
}

TEST(ItemEditorRulesTest, CostAndItemCount) {
  // The last entry is the entry row, which has no item; the totals must pass over it without
  // reading through the null pointer. The cost is 3 x 1.2 + 2 x 0.3333 = 3.6 + 0.6666 = 4.2666,
  // shown with two decimals as 4.27.
  TDocumentEntries entries = {{"A", Line("P0001", "3", "1.2")}, {"B", Line("P0002", "2", "0.3333")}, {"", nullptr}};
  TCostoStatus s = CostoStatus(entries, 2);
  EXPECT_EQ(s.Costo, Curr("4.2666"));
  EXPECT_EQ(s.LabelCosto, "4.27");
  EXPECT_EQ(s.LabelItems, "Items: 5");
  entries = {{"A", Line("P0001", "2", "1.2")}, {"B", Line("P0002", "0.5", "0.3333")}, {"", nullptr}};
  s = CostoStatus(entries, 2);
  EXPECT_EQ(s.Costo, Curr("2.5667"));  // 2.4 + round4(0.16665)
  // The label counts units, not lines: 2 + 0.5 = 2.5. A whole total such as 5 is written without
  // decimals, a fractional one with two.
  EXPECT_EQ(s.LabelItems, "Items: 2.50");
  EXPECT_EQ(CostoStatus({{"", nullptr}}, 2).LabelItems, "Items: 0");
}

// The running totals and keys of the lines against a full recomputation
// after every step of adding, inserting, modifying and removing lines.
TEST(ItemEditorRulesTest, RunningTotalsMatchFullRecount) {
  TDocumentLines lines;
  // Recomputes everything from Entries and compares it with what TDocumentLines keeps up to date
  // by itself. Call it after any change; a step that forgets a total, a key or a per-code quantity
  // shows up under that step's name.
  auto check = [&lines](const std::string& step) {
    const TCostoStatus full = CostoStatus(lines.Entries, 2);
    const TCostoStatus running = CostoStatus(lines.Costo(), lines.Cantidad(), 2);
    EXPECT_EQ(running.Costo, full.Costo) << step;
    EXPECT_EQ(running.Cantidad, full.Cantidad) << step;
    EXPECT_EQ(running.LabelCosto, full.LabelCosto) << step;
    EXPECT_EQ(running.LabelItems, full.LabelItems) << step;
    // Covers the keys used in this test, including those no longer or not yet held, so a key left
    // behind by a removal is caught as well as a missing one.
    for (int32_t key : {1, 2, 3, 4, 5}) {
      bool held = false;
      for (const TDocumentEntry& e : lines.Entries) held = held || (e.Item && e.Item->RandomPosTran == key);
      EXPECT_EQ(lines.HoldsKey(key), held) << step << " key " << key;
    }
    for (const char* code : {"P0001", "P0002", "P0006"}) {
      Currency in_list;
      // The expected quantity counts RealCode, not Code, and only lines whose source is warehouse
      // 1. P0006 appears only after the modification, which tests that a changed RealCode moves
      // the quantity from P0001 to it.
      for (const TDocumentEntry& e : lines.Entries)
        if (e.Item && e.Item->RealCode.str() == code && e.Item->DepositoUpdateS == 1) in_list += e.Item->Cantidad;
      EXPECT_EQ(lines.InsideTheList(code, -1, 1, false), in_list) << step << " " << code;
    }
  };
  auto keyed = [](const char* code, const char* quantity, const char* cost, int32_t key) {
    auto line = Line(code, quantity, cost);
    // Replaces the hashed key, so that two lines can be given the same key on purpose.
    line->RandomPosTran = key;
    return line;
  };
  lines.AddLine("A", keyed("P0001", "3", "1.2", 1));
  lines.AddLine("B", keyed("P0002", "0.5", "0.3333", 2));  // round4(0.16665) = 0.1667
  // Inserted at the front, which makes the order C, A, B, D and then the entry row; the indexes
  // used further down rely on it.
  lines.InsertLine(0, "C", keyed("P0003", "2.25", "0.0777", 3));
  lines.AddLine("D", keyed("P0004", "1", "9.99", 2));  // two lines hold key 2
  check("added");
  EXPECT_EQ(lines.Costo(), Curr("13.9315"));  // round4(0.174825) + 3.6 + 0.1667 + 9.99, by hand
  EXPECT_EQ(lines.Cantidad(), Curr("6.75"));
  // The change is made on a copy. Editing the listed item in place would alter the line behind the
  // running totals, and ModifyLine could no longer tell the old amounts from the new ones.
  RegItemsProducto changed = *lines.Entries[1].Item;
  changed.Cantidad = Curr("7");
  changed.CostoReal = Curr("0.0001");
  changed.RandomPosTran = 4;
  changed.RealCode = "P0006";
  // Line A goes from 3 x 1.2 = 3.6 to 7 x 0.0001 = 0.0007, and gives up key 1 for key 4.
  lines.ModifyLine(1, changed);
  check("modified");
  EXPECT_EQ(lines.Costo(), Curr("10.3322"));  // 0.1748 + 0.0007 + 0.1667 + 9.99
  lines.RemoveLine(3);  // "D": key 2 is still held by "B"
  check("removed one of two lines of a key");
  EXPECT_TRUE(lines.HoldsKey(2));
  // With D gone, B is the last holder of key 2, so this time the key must disappear.
  lines.RemoveLine(2);  // "B"
  check("removed");
  EXPECT_FALSE(lines.HoldsKey(2));
  // The entry row is the last entry, so Count() - 1 points at it. The check that follows makes
  // sure the refused call changed no total or key.
  EXPECT_THROW(lines.RemoveLine(lines.Count() - 1), std::out_of_range);  // never the entry row
  check("refused removal");
  // Writing to Entries directly bypasses the running totals, which stay wrong until Recount
  // rebuilds them from the list.
  lines.Entries.insert(lines.Entries.begin(), TDocumentEntry{"E", keyed("P0005", "4", "2.5", 5)});
  lines.Recount();  // a list replaced as a whole
  check("recounted");
  EXPECT_EQ(lines.Costo(), Curr("10.1755"));  // 10 + 0.0007 + 0.1748
  lines.Clear();
  check("cleared");
  EXPECT_EQ(lines.Costo(), Currency());
}

TEST(ItemEditorRulesTest, ALayoutWidthOfZeroLimitsNothing) {
  // The shipped product screen lists the code 0 wide: a clerk must still
  // be able to type it.
  EXPECT_EQ(LookupMaxLength(0), 32767);
  // Zero and negative widths both mean no limit; 32767 is also the default maximum length of a Qt
  // line edit. A positive width is used as it is.
  EXPECT_EQ(LookupMaxLength(-1), 32767);
  EXPECT_EQ(LookupMaxLength(20), 20);
}

TEST(ItemEditorRulesTest, FilterAndWarningTexts) {
  // With true both halves ask for active warehouses, so inactive ones drop out; with false the
  // halves differ and rows of either status match.
  EXPECT_EQ(FiltroDepositos(true), "((FDP_STATUS = True) OR (FDP_STATUS = True))");
  EXPECT_EQ(FiltroDepositos(false), "((FDP_STATUS = False) OR (FDP_STATUS = True))");
  EXPECT_EQ(FiltroProductos(true, ""),
            "((FI_STATUS = True) OR (FI_STATUS = True)) AND FI_DEPOSITOS = True AND ((FI_CLASIFICACION = 0) OR "
            " (FI_CLASIFICACION = 3)) ");
  EXPECT_EQ(AvisoExistenciaText("Existencia:", false, "Almacén principal", Curr("3")),
            "La cantidad supera la Existencia Disponible.\r");
  // Only with the flag set does the text go on after the carriage return to name the warehouse and
  // what is left there; without it the name and quantity passed in are ignored.
  EXPECT_EQ(AvisoExistenciaText("Existencia", true, "Almacén principal", Curr("2.5")),
            "La cantidad supera la Existencia Disponible.\rDisponible en Almacén principal: 2.5");
  // Packages to open for the units beyond the detailed stock, rounded up: 17 - 5 = 12 fills one
  // package of 12, while 18 - 5 = 13 already needs two. Nothing beyond the stock gives 0, and so
  // does a capacity of 1, even with 40 - 5 = 35 units over.
  struct Case {
    const char *in_list, *stock, *capacity, *units;
  };
  for (const Case& c : {Case{"17", "5", "12", "1"}, Case{"18", "5", "12", "2"}, Case{"5", "5", "12", "0"},
                        Case{"29", "5", "12", "2"}, Case{"30", "5", "12", "3"}, Case{"40", "5", "1", "0"}})
    EXPECT_EQ(ExcesoEnUnidades(Curr(c.in_list), Curr(c.stock), Curr(c.capacity)), Curr(c.units))
        << c.in_list << " over " << c.stock << " by " << c.capacity;
}

// ---- Look-ups, from the main window's menu.

TEST_F(ItemEditorTest, TwoWarehousesProposeSourceAndTarget) {
  UserOptions().TrasladosItem = FlagsAt({5});  // ShowExistencia
  // The checks run inside the callback, while the window opened from the menu is alive; the
  // returned flag tells whether it was shown at all. Without the check on it below, a window that
  // never opened would pass unnoticed.
  const bool shown = OpenTransferencias([](TKelvoTrasladosForm& w) {
    EXPECT_EQ(w.DepositoSource->Text(), "Almacén principal");
    EXPECT_EQ(w.DepositoTarget->Text(), "Depósito de tienda");
    EXPECT_EQ(DepSource, 1);
    EXPECT_EQ(DepTarget, 2);
    EXPECT_EQ(w.DepParticularOrigen, 1);
    EXPECT_EQ(w.DepParticularDestino, 2);
    // A column is described by field, width, title and a flag, separated by tabs; here the title
    // is empty.
    EXPECT_EQ(w.DepositoSource->Selected(), std::vector<std::string>{"FDP_DESCRIPCION\t40\t\tF"});
    // The per-line look-ups: the warehouses caption and "Puesto"; the stock
    // title only with ShowExistencia.
    ASSERT_EQ(w.DepositoParticularOrigen->Columns().size(), 3u);
    EXPECT_EQ(w.DepositoParticularOrigen->Selected()[0], "FDP_DESCRIPCION\t30\tDepositos\tF");
    EXPECT_EQ(w.DepositoParticularOrigen->Selected()[1], "FDP_PUESTO\t10\tPuesto\tF");
    EXPECT_EQ(w.DepositoParticularOrigen->Selected()[2], "FDP_EXISTENCIA\t10\tExistencia\tF");
    // Both product look-ups show the stock column; brand and model only
    // when titled.
    for (TKelvoLookupCombo* combo : {w.EditCode, w.EditDescripcion}) {
      std::vector<std::string> fields;
      for (const auto& column : combo->Columns()) fields.push_back(column.Field);
      EXPECT_EQ(fields.back(), "FI_EXISTDEP") << combo->objectName().toStdString();
      EXPECT_EQ(std::count(fields.begin(), fields.end(), "FI_MARCA"), 0);
    }
    EXPECT_EQ(w.EditCode->Selected()[0], "FI_CODIGO\t20\tItem\tF");
    EXPECT_EQ(w.EditDescripcion->Selected()[1], "FI_CODIGO\t20\tItem\tF");
    // The two product look-ups stand on different indexes at the same time, one for the code and
    // one for the description, so neither may change the order of the other's table.
    EXPECT_EQ(w.EditCode->LookupTable()->IndexName(), "");
    EXPECT_EQ(w.EditDescripcion->LookupTable()->IndexName(), "FI_KEYDESCRIPCION");
  });
  EXPECT_TRUE(shown);
  // The streamed text is evaluated only when the check fails, that is when prompts has an entry,
  // so front() is not called on an empty list.
  EXPECT_TRUE(prompts.empty()) << prompts.front();
}

TEST_F(ItemEditorTest, WithoutShowExistenciaNoStockColumn) {
  UserOptions().TrasladosItem = FlagsAt({});
  auto window = std::make_unique<TTestTraslados>(*modules);
  window->FormCreate();
  ASSERT_FALSE(window->NoShowModule(false));
  // Two columns in each look-up against three for the warehouses when ShowExistencia is on: the
  // stock column is the one that goes.
  EXPECT_EQ(window->EditCode->Columns().size(), 2u);
  EXPECT_EQ(window->DepositoParticularOrigen->Columns().size(), 2u);
  EXPECT_EQ(window->FilterString,
            "((FI_STATUS = True) OR (FI_STATUS = True)) AND FI_DEPOSITOS = True AND ((FI_CLASIFICACION = 0) OR "
            " (FI_CLASIFICACION = 3)) ");
  // The field name is matched without regard to case. FI_CODIGO yields an empty index name, the
  // same one the code look-up uses.
  EXPECT_EQ(TKelvoTrasladosForm::GetIndicePrimario("fi_referencia"), "FI_KEYREFERENCIA");
  EXPECT_EQ(TKelvoTrasladosForm::GetIndicePrimario("FI_CODIGO"), "");
}

TEST_F(ItemEditorTest, OneWarehouseWarnsAndDoesNotShow) {
  // Takes one of the demo company's two warehouses away; a transfer needs a source and a different
  // target.
  DeleteRows(modules->InventarioFiles.FDP_DEPOSITO,
             [](nuxtor::TNUXTORTable& t) { return t.FieldByName("FDP_CODIGO")->AsInteger() == 2; });
  EXPECT_FALSE(OpenTransferencias());
  // The whole text is compared, including the two spaces before the last word.
  EXPECT_EQ(prompts, std::vector<std::string>{"Existe un solo registro de depositos  creado."});
}

TEST_F(ItemEditorTest, NoProductOrNoWarehouseGivesMessage9) {
  DeleteRows(modules->InventarioFiles.FI_INVENTARIOS, [](nuxtor::TNUXTORTable&) { return true; });
  EXPECT_FALSE(OpenTransferencias());
  EXPECT_EQ(prompts, std::vector<std::string>{"Archivo sin información."});
  prompts.clear();
  modules->InventarioFiles.InventarioOpenFiles();  // the window closed them
  // The products deleted above are not written again, so both tables are empty at this point, and
  // still only one message may appear.
  DeleteRows(modules->InventarioFiles.FDP_DEPOSITO, [](nuxtor::TNUXTORTable&) { return true; });
  auto window = std::make_unique<TTestTraslados>(*modules);
  window->FormCreate();
  // True means the window is not to be shown. It is built directly here, so the disabled look-up
  // and the text in it can be examined, which a window refused by the menu would not allow.
  EXPECT_TRUE(window->NoShowModule(false));
  EXPECT_FALSE(window->DepositoSource->isEnabled());
  EXPECT_EQ(window->DepositoSource->Text(), "Archivo sin información");
  EXPECT_EQ(prompts, std::vector<std::string>{"Archivo sin información."});
}

TEST_F(ItemEditorTest, RestrictedAndInactiveWarehouses) {
  AddWarehouse("Galpón norte", true);
  // The restriction hides the warehouse from the user it names: warehouse 2 is missing from the
  // lists below, while the row for user 7 leaves warehouse 3 in place.
  RestrictWarehouse("1", 2);
  RestrictWarehouse("7", 3);  // another user's restriction
  std::vector<std::unique_ptr<TTestTraslados>> windows;  // the company's tables stay open while they live
  // Builds a new window under the given options and returns the source warehouses it offers. The
  // options are set before the window is created.
  auto listed = [&](std::initializer_list<int> flags) {
    UserOptions().TrasladosItem = FlagsAt(flags);
    windows.push_back(std::make_unique<TTestTraslados>(*modules));
    TTestTraslados& w = *windows.back();
    w.FormCreate();
    // The result is ignored on purpose, because one of the calls below expects the window to
    // refuse and its list to be empty.
    w.NoShowModule(false);
    w.DepositoSource->RefreshLookup();
    std::vector<std::string> names;
    for (int i = 0; i < w.DepositoSource->RowCount(); ++i) names.push_back(w.DepositoSource->CellText(i, 0));
    return names;
  };
  EXPECT_EQ(listed({}), (std::vector<std::string>{"Almacén principal", "Galpón norte"}));
  EXPECT_TRUE(prompts.empty());
  {
    // The line's own warehouses of the per-line panel leave it out too.
    TKelvoLookupCombo* line = windows.back()->DepositoParticularOrigen;
    line->RefreshLookup();
    std::vector<std::string> names;
    for (int i = 0; i < line->RowCount(); ++i) names.push_back(line->CellText(i, 0));
    EXPECT_EQ(names, (std::vector<std::string>{"Almacén principal", "Galpón norte"}));
  }
  nuxtor::TNUXTORTable& t = modules->InventarioFiles.FDP_DEPOSITO;
  // Refreshed before the search, since windows built in the meantime have worked on the same
  // company tables.
  t.Refresh();
  t.SetIndexName("");
  ASSERT_TRUE(t.FindKey({nuxtor::Variant(3)}));
  t.Edit();
  // Warehouse 3 becomes inactive and 2 is restricted, so only warehouse 1 remains for this user.
  t.FieldByName("FDP_STATUS")->SetAsBoolean(false);
  t.Post();
  // One warehouse left: the window warns and closes its look-ups.
  EXPECT_EQ(listed({}), std::vector<std::string>{});
  EXPECT_EQ(prompts, std::vector<std::string>{"Existe un solo registro de depositos  creado."});
  // Flag 0 brings the inactive warehouse back into the list, but it does not lift the restriction:
  // warehouse 2 stays out.
  EXPECT_EQ(listed({0}), (std::vector<std::string>{"Almacén principal", "Galpón norte"}));
}

TEST_F(ItemEditorTest, WorkingDateOutsideThePeriodShowsNoWindow) {
  Settings().FechaSistema = "15/03/2027";
  EXPECT_FALSE(OpenTransferencias());
  // Fatal, because the next line reads the first prompt and would run past the end of an empty
  // list.
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_NE(prompts[0].find("no corresponde al período actual"), std::string::npos) << prompts[0];
}

// ---- Stock checks.

TEST_F(ItemEditorTest, EntryRowStockCheck) {
  UserOptions().TrasladosItem = FlagsAt({4, 5});  // WarmingExist, ShowExistencia
  auto window = std::make_unique<TTestTraslados>(*modules);
  TTestTraslados& w = *window;
  w.FormCreate();
  ASSERT_FALSE(w.NoShowModule(false));
  // The state a clerk creates by picking a product is set by hand here: the product row, the mark
  // that it came from the code, and a stock of 10.
  ASSERT_TRUE(w.TNCode.Locate("FI_CODIGO", nuxtor::Variant("P0001")));
  w.FromCodeSelected = true;
  w.InternalExist = Curr("10");
  w.Lines.AddLine("P0001", Line("P0001", "7"));
  w.Lines.AddLine("P0001", Line("P0001", "50"));
  // These 50 units leave from warehouse 2 and must not count against warehouse 1. The stock left
  // is therefore 10 - 7 = 3: a quantity of 3 fits and 4 does not.
  w.Lines.Entries[1].Item->DepositoUpdateS = 2;  // another warehouse's line
  bool ok = false;
  w.CheckExistenciaItems(Curr("3"), ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(prompts.empty());
  // Reset, as the earlier call left it true; a refusal then holds whether the check writes false
  // or leaves the variable alone.
  ok = false;
  w.CheckExistenciaItems(Curr("4"), ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(prompts,
            std::vector<std::string>{"La cantidad supera la Existencia Disponible.\rDisponible en Almacén principal: 3"});
  // Allowing negative stock changes the verdict, not the warning: ok must turn from false to true
  // while a second prompt is still added.
  w.AllowNegative = true;
  w.CheckExistenciaItems(Curr("4"), ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(prompts.size(), 2u);  // warned first
  // Without the warning option a shortage refuses silently.
  w.AllowNegative = w.WarmingExist = false;
  ok = false;
  w.CheckExistenciaItems(Curr("4"), ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(prompts.size(), 2u);
}

TEST_F(ItemEditorTest, ServicesAndCompositesPassTheEntryRowCheck) {
  SetProduct("P0004", [](posting::TRowWriter& w) { w.I("FI_CLASIFICACION", 1); });
  SetProduct("P0005", [](posting::TRowWriter& w) { w.I("FI_CLASIFICACION", 2); });
  // The warning option is on, so the empty prompt list at the end shows that the stock check was
  // passed over and not merely silent.
  UserOptions().TrasladosItem = FlagsAt({4});
  auto window = std::make_unique<TTestTraslados>(*modules);
  window->FormCreate();
  ASSERT_FALSE(window->NoShowModule(false));
  window->FromCodeSelected = true;
  for (const char* code : {"P0004", "P0005"}) {
    ASSERT_TRUE(window->TNCode.Locate("FI_CODIGO", nuxtor::Variant(code))) << code;
    bool ok = false;
    // A quantity far beyond the stock: an ordinary product would be refused here, but
    // classifications 1 and 2 are let through.
    window->CheckExistenciaItems(Curr("100000"), ok);
    EXPECT_TRUE(ok) << code;
  }
  EXPECT_TRUE(prompts.empty());
}

TEST_F(ItemEditorTest, CompositePartsAndDetailedStock) {
  // P0004 made of 1 x P0003 (capacity 12, detailed stock 5, stock 45 in
  // warehouse 1); P0002 is a hidden part of it.
  SetProduct("P0004", [](posting::TRowWriter& w) { w.I("FI_CLASIFICACION", 2); });
  SetProduct("P0003", [](posting::TRowWriter& w) { w.C("FI_CAPACIDAD", Curr("12")); });
  nuxtor::TNUXTORTable& parts = modules->InventarioFiles.FC_COMPUESTOS;
  // Adds one component of P0004 to the company's definition of composites; the quantity is per
  // unit of the composite.
  auto part = [&](const char* code, const char* quantity, bool visible) {
    parts.Append();
    posting::TRowWriter w{parts};
    w.S("FC_CODIGOC", "P0004");
    w.S("FC_CODIGOP", code);
    w.C("FC_CANTIDAD", Curr(quantity));
    w.B("FC_VISIBLE", visible);
    parts.Post();
  };
  part("P0003", "1", true);
  // If the hidden part counted, 44 composites would ask for 44 x 1000 = 44000 units of it. The
  // first check can pass only if it is left out.
  part("P0002", "1000", false);
  nuxtor::TNUXTORTable& fixed = modules->SistemaFiles.FX_FIXED;
  fixed.SetIndexName("");
  ASSERT_TRUE(fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant("P0003")}));
  fixed.Edit();
  fixed.FieldByName("FX_EXISTENCIADETALLADA")->SetAsCurrency(Curr("5"));
  fixed.Post();
  // With this off the parts come from the composite's definition in FC_COMPUESTOS; with it on,
  // further down, they come from the rows stored with the document line.
  Settings().AllowDetallePartes = false;
  auto window = std::make_unique<TTestTraslados>(*modules);
  TTestTraslados& w = *window;
  w.FormCreate();
  // The line under examination moves 44 composites, hence 44 units of P0003 at one per composite.
  w.NodosProducto = Line("P0004", "44");
  nuxtor::TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
  products.SetIndexName("");
  // Parks the shared product table on a row that has nothing to do with the composite, so that a
  // check which moves the cursor and fails to put it back is noticed.
  ASSERT_TRUE(products.FindKey({nuxtor::Variant("P0005")}));
  // 45 − 1 whole package for 17 detailed units covers 44; 18 take two.
  w.DetailedInList = Curr("17");
  EXPECT_TRUE(w.OkExistenciasDeCompuestos("P0004", 0, 0));
  // One unit more, 18 - 5 = 13, opens a second package of 12 and leaves 45 - 2 = 43 for the 44
  // required.
  w.DetailedInList = Curr("18");
  EXPECT_FALSE(w.OkExistenciasDeCompuestos("P0004", 0, 0));
  EXPECT_EQ(products.FieldByName("FI_CODIGO")->AsString(), "P0005");  // back on its row
  EXPECT_EQ(products.IndexName(), "");
  // The parts stored with the row: 1 x P0003 per unit under (77, 5).
  nuxtor::TNUXTORTable& stored = modules->DataModuleTrans.FTI_PARTES;
  stored.Append();
  posting::TRowWriter s{stored};
  // Operation and item key together select the stored parts; the calls below pass the same pair as
  // second and third argument.
  s.I("FDC_AUTOINCOPERACION", 77);
  s.I("FDC_RANDOMITEM", 5);
  s.S("FDC_CODEPARTE", "P0003");
  s.C("FDC_CANTIDADPRODUCTO", Curr("1"));
  stored.Post();
  Settings().AllowDetallePartes = true;
  w.DetailedInList = Curr("17");
  EXPECT_TRUE(w.OkExistenciasDeCompuestos("P0004", 77, 5));
  w.DetailedInList = Curr("18");
  EXPECT_FALSE(w.OkExistenciasDeCompuestos("P0004", 77, 5));
  // Nothing is stored under operation 78, so there is no part that could be short, and the check
  // passes with the same 18 units that were just refused for 77.
  EXPECT_TRUE(w.OkExistenciasDeCompuestos("P0004", 78, 5));  // no stored part
  // FindFixedDetalle adds only the visible rows of the warehouse.
  AddStockRow("P0001", 2, 0, "4", true);
  AddStockRow("P0001", 2, 9, "9", false);
  AddStockRow("P0001", 2, 10, "1.5", true);
  // 4 + 1.5 = 5.5; the 9 units of the invisible row are left out.
  EXPECT_DOUBLE_EQ(w.FindFixedDetalle("P0001", 2), 5.5);
  // A product without stock rows adds up to zero and is not an error.
  EXPECT_DOUBLE_EQ(w.FindFixedDetalle("P0009", 2), 0);
}

// ---- Entry row, buttons and list, offscreen.

TEST_F(ItemEditorTest, PlaceholderOpensTheRowOnlyWithAllowNewCode) {
  // The default quantity, which the opened entry row must show further down.
  UserOptions().SpecialTrasladoItem.T_CantidadPorDefecto = 1;
  UserOptions().TrasladosItem = FlagsAt({});
  auto closed = ShowWindow();
  EXPECT_FALSE(closed->B_Insertar009->isVisibleTo(closed.get()));
  closed->MasterItems->setCurrentRow(0);
  closed->MasterItems->setFocus();
  // A key press on the entry row as well as its selection: neither may open the panel while new
  // codes are not allowed.
  QTest::keyClick(closed->MasterItems, Qt::Key_Home);
  EXPECT_FALSE(closed->ItemsPanel->isVisible());
  // The first window goes before the options change, so the second is the only one alive and can
  // take the focus.
  closed.reset();

  UserOptions().TrasladosItem = FlagsAt({27, 28});  // NoBlockItem, AllowNewCode
  auto window = ShowWindow();
  EXPECT_TRUE(window->B_Insertar009->isVisibleTo(window.get()));
  window->MasterItems->setCurrentRow(0);
  ASSERT_TRUE(window->ItemsPanel->isVisible());
  // Tag 1 marks a panel opened on the entry row to add a line; opening it before an existing line
  // gives 2, as InsertOpensTheRowBeforeTheLine checks.
  EXPECT_EQ(ComponentTag(window->ItemsPanel), 1);
  EXPECT_FALSE(window->EditCantidad->isEnabled());
  EXPECT_EQ(window->EditCantidad->Value(), Curr("1"));
  EXPECT_FALSE(window->LIncrement->isEnabled());
  EXPECT_EQ(QApplication::focusWidget(), window->EditCode);
  EXPECT_GE(window->EditCode->DropDownCount, Settings().MinDropCountItem);
  // An empty document: only "Detalle", and only once a code is typed.
  EXPECT_FALSE(window->B_Detalle008->isEnabled());
  EXPECT_FALSE(window->B_Totalizar013->isEnabled());
  EXPECT_TRUE(window->DepositoSource->isEnabled());
  QTest::keyClicks(window->EditCode, "P0001");
  // Brings the buttons up to date with the typed code. The source warehouse locks from this
  // moment, before any line exists, so the code being entered keeps the warehouse it was started
  // with.
  window->CheckStatusBotones(true, false);
  EXPECT_TRUE(window->B_Detalle008->isEnabled());
  EXPECT_FALSE(window->DepositoSource->isEnabled());
  EXPECT_FALSE(window->B_Borrar010->isEnabled());
}

TEST_F(ItemEditorTest, DeletingLinesAndTheSourceWarehouseLock) {
  UserOptions().TrasladosItem = FlagsAt({27, 28});
  auto window = ShowWindow();
  TTestTraslados& w = *window;
  w.Lines.AddLine("P0001", Line("P0001", "3", "1.2"));
  w.Lines.AddLine("P0002", Line("P0002", "2", "0.3333"));
  // The lines were added to the document directly, so the list, the cost and the item label have
  // to be brought in line with them.
  w.RefreshLines();
  ClickRow(w, 0);
  EXPECT_FALSE(w.ItemsPanel->isVisible());
  EXPECT_TRUE(w.B_Borrar010->isEnabled());
  EXPECT_TRUE(w.B_Insertar009->isEnabled());
  EXPECT_TRUE(w.B_Totalizar013->isEnabled());
  EXPECT_TRUE(w.B_Guardar012->isEnabled());
  EXPECT_FALSE(w.DepositoSource->isEnabled());  // lines exist
  EXPECT_EQ(w.CostoOperacion, Curr("4.2666"));
  EXPECT_EQ(w.Label_Costo->text(), "4.27");
  EXPECT_EQ(w.LabelItems->text(), "Items: 5");
  // "&Borrar" on the first line: the new first line is selected.
  QTest::mouseClick(w.B_Borrar010, Qt::LeftButton);
  // The count includes the entry row: one line is left, not two.
  ASSERT_EQ(w.Lines.Count(), 2);
  EXPECT_EQ(w.Lines.Entries[0].Item->Code.str(), "P0002");
  EXPECT_EQ(w.MasterItems->currentRow(), 0);
  EXPECT_EQ(w.LabelItems->text(), "Items: 2");
  // The pole display is not told while a line remains; only emptying the document does that.
  EXPECT_TRUE(w.Calls.empty());
  // On the only line: the placeholder is left, selected, and the pole
  // display is told.
  QTest::mouseClick(w.B_Borrar010, Qt::LeftButton);
  EXPECT_EQ(w.Lines.Count(), 1);
  EXPECT_EQ(w.MasterItems->currentRow(), 0);
  EXPECT_EQ(w.Calls, std::vector<std::string>{"ActiveItemsVisor true -1"});
  EXPECT_TRUE(w.ItemsPanel->isVisible());  // the selected placeholder opens the row
  EXPECT_TRUE(w.DepositoSource->isEnabled());
  // With negative stock allowed the source stays selectable.
  w.AllowNegative = true;
  w.Lines.AddLine("P0001", Line("P0001", "1"));
  w.CheckStatusBotones(true, false);
  EXPECT_TRUE(w.DepositoSource->isEnabled());
}

TEST_F(ItemEditorTest, InsertOpensTheRowBeforeTheLine) {
  UserOptions().TrasladosItem = FlagsAt({27, 28});
  auto window = ShowWindow();
  TTestTraslados& w = *window;
  auto line = Line("P0002", "2");
  // Reversed against the window's own proposal of 1 and 2, so the values checked below can only
  // have come from the line.
  line->DepositoUpdateS = 2;
  line->DepositoUpdateD = 1;
  w.Lines.AddLine("P0002", line);
  w.RefreshLines();
  ClickRow(w, 0);
  QTest::mouseClick(w.B_Insertar009, Qt::LeftButton);
  // The document holds the same object as this pointer, so the marks set by the window can be read
  // here.
  EXPECT_TRUE(line->IsInsert);
  EXPECT_TRUE(line->IsModify);
  EXPECT_EQ(w.DepParticularOrigen, 2);
  EXPECT_EQ(w.DepParticularDestino, 1);
  ASSERT_TRUE(w.ItemsPanel->isVisible());
  EXPECT_EQ(ComponentTag(w.ItemsPanel), 2);
  EXPECT_TRUE(w.EditCode->Text().empty());
  // Esc-free closing: every mark goes.
  w.DisablePanel();
  EXPECT_FALSE(line->IsInsert || line->IsModify || line->SameNodo);
  EXPECT_EQ(ComponentTag(w.ItemsPanel), 1);
  // The source falls back from the line's warehouse 2 to the window's own 1, so the next new line
  // does not inherit it.
  EXPECT_EQ(w.DepParticularOrigen, 1);
}

TEST_F(ItemEditorTest, GuardarParksTheDocument) {
  UserOptions().TrasladosItem = FlagsAt({18, 19, 27, 28});  // LoadTransaccion, SaveTransaccion
  auto window = ShowWindow();
  TTestTraslados& w = *window;
  EXPECT_TRUE(w.B_Guardar012->isVisibleTo(&w));
  EXPECT_TRUE(w.B_Cargar011->isVisibleTo(&w));
  w.Lines.AddLine("P0001", Line("P0001", "3", "1.2"));
  w.RefreshLines();
  ClickRow(w, 0);
  QTest::mouseClick(w.B_Guardar012, Qt::LeftButton);
  // Posting comes first and cleaning second; the other way round there would be no lines left to
  // save.
  EXPECT_EQ(w.Calls, (std::vector<std::string>{"UpdateTransaccion 2 increment", "CleanTransaccion"}));
  // Only the entry row remains after the cleaning.
  EXPECT_EQ(w.Lines.Count(), 1);
  EXPECT_EQ(w.LabelItems->text(), "Items: 0");
  EXPECT_TRUE(prompts.empty());
  // A failing posting: message 41, the lines stay.
  w.Calls.clear();
  // CleanTransaccion must not run after a failure, or the clerk would lose lines that were not
  // saved. The remaining count of 2 is the line and the entry row.
  w.PostingSucceeds = false;
  w.Lines.AddLine("P0001", Line("P0001", "3", "1.2"));
  w.SaveItems();
  EXPECT_EQ(w.Calls, std::vector<std::string>{"UpdateTransaccion 2 increment"});
  EXPECT_EQ(prompts, std::vector<std::string>{"La transacción no pudo ser guardada."});
  EXPECT_EQ(w.Lines.Count(), 2);
  // Equal warehouses refuse with the program's wording.
  w.Calls.clear();
  prompts.clear();
  // Makes source and target the same warehouse. The refusal has to come before the posting, which
  // is why no call at all may be recorded.
  DepTarget = DepSource;
  w.SaveItems();
  EXPECT_TRUE(w.Calls.empty());
  EXPECT_EQ(prompts.size(), 1u);
}

TEST_F(ItemEditorTest, CargarWithoutTheBrowserIsNotAvailable) {
  UserOptions().TrasladosItem = FlagsAt({18, 28});
  const bool shown = OpenTransferencias([&](TKelvoTrasladosForm& w) {
    ASSERT_TRUE(w.B_Cargar011->isVisible());
    ASSERT_TRUE(w.B_Cargar011->isEnabled());
    QTest::mouseClick(w.B_Cargar011, Qt::LeftButton);
    if (w.PanelTipo->isVisible()) {  // the sales menu is there: the kind is asked first
      w.RadioCompras->setChecked(true);
      QTest::mouseClick(w.B_AceptarV001, Qt::LeftButton);
    }
    // Still just the entry row: the refused loading brought in no lines.
    EXPECT_EQ(w.Lines.Count(), 1);
  });
  EXPECT_TRUE(shown);
  ASSERT_EQ(prompts.size(), 1u);
  // rfind with a start position of 0 can match only at the beginning, so this tests the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(prompts[0].rfind("Opción en construcción: ", 0), 0u) << prompts[0];
}

TEST_F(ItemEditorTest, SerialLinesAreSilverUnderManageSeriales) {
  UserOptions().TrasladosItem = FlagsAt({8, 27, 28});  // ManageSeriales
  auto window = ShowWindow();
  TTestTraslados& w = *window;
  auto serial = Line("P0001", "3");
  serial->UsaSeriales = true;
  serial->DetalleDescr = "Harina";
  auto detailed = Line("P0002", "2.5");
  detailed->_Decimal = true;
  detailed->VentaDetallada = true;
  detailed->DetalleDescr = "Arroz";
  w.Lines.AddLine("P0001", serial);
  w.Lines.AddLine("P0002", detailed);
  w.RefreshLines();
  // Selects the second line, so that the selection colour does not cover the background of the
  // first, which is the one measured.
  w.MasterItems->setCurrentRow(1);
  const QImage image = w.MasterItems->viewport()->grab().toImage();
  const QRect first = w.MasterItems->visualItemRect(w.MasterItems->item(0));
  // A point near the right edge of the first column and one pixel below the top of the row, away
  // from the text, so that it shows the background alone.
  const QPoint blank(first.left() + w.Sections[0].Width - 5, first.top() + 1);
  EXPECT_EQ(image.pixelColor(blank), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_TRUE(w.ItemsPanel->isHidden());
  w.ManageSeriales = false;
  // Grabbing paints the list again, and the switch takes effect without a RefreshLines. The serial
  // mark on the line is unchanged, so the colour depends on both the line and the option.
  const QImage plain = w.MasterItems->viewport()->grab().toImage();
  EXPECT_NE(plain.pixelColor(blank), QColor(0xC0, 0xC0, 0xC0));
}

}  // namespace
