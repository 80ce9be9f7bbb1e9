// A customer's price agreements on the customer screen, offscreen, with the
// keys a clerk uses: lines added by product, category and the general one,
// values typed into a line and refused when they cannot hold, the rows the
// customer's save writes (and rewrites, hides and shows again), the
// currency switch with "&Recalcular", a save that never opened the editor,
// and a failure at every write of the save.
#include "masters/convenio_precios.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "core/cost_record.h"
#include "core/environment.h"
#include "core/settings.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_radio_group.h"
#include "engine/dataset/fields.h"
#include "masters/clientes_file.h"
#include "masters/formas_pago_cliente_form.h"
#include "tests/masters_windows/master_company_fixture.h"
#include "tests/support/write_faults.h"

namespace {

using nuxtor::Variant;

// Works a customer's price agreements from the customer screen through to the rows in Sconvenios.
// Each test seeds tables, creates the screen, opens a customer with Modify, edits lines inside
// Agreements, and saves with Click(8); edits stay in the editor until that save. Rows, Customer
// and TableRows then read the tables again, so the checks look at stored data and not at the
// window. The tables are keyed by kind, customer and item, which is why a line removed and added
// again must reuse its row.
class ConvenioPreciosTest : public MasterCompanyTest {
 protected:
  void TearDown() override {
    // The screen was built on *modules, so it must be gone before the base class tears down.
    window.reset();
    MasterCompanyTest::TearDown();
  }
  void Create() {
    window = std::make_unique<TClientesFile>(*modules);
    window->AfterCreate();
    // NoShowForm is read after AfterCreate has run; when it is set, the first collected error
    // explains the failure.
    ASSERT_FALSE(window->NoShowForm) << (errors.empty() ? std::string() : errors[0]);
    window->show();
  }
  // The button must exist and be enabled, since a click sent to a disabled one would do nothing
  // and the test would go on. A failed ASSERT leaves this helper, not the calling test.
  void Click(int tag) {
    QToolButton* button = window->ToolButton(tag);
    ASSERT_NE(button, nullptr) << tag;
    ASSERT_TRUE(button->isEnabled()) << tag;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // The customer opened for modify, as picked from the recent records.
  void Modify(const std::string& code) {
    PickRecent(*window, code);
    ASSERT_EQ(window->Operacion, 2);
  }
  // Opens the agreements from the screen's button, runs `step` on them and
  // leaves with "&Salir".
  void Agreements(const std::function<void(TKelvoConvenioPrecios&)>& step,
                  const std::function<void()>& open = {}) {
    // The window is modal and blocks its opener, so the work is passed in as callbacks: `open`
    // starts it, `step` runs inside it and the third one closes it. `open` defaults to the
    // screen's button 13.
    ASSERT_TRUE(StepInModal<TKelvoConvenioPrecios>(
        window.get(), step, [](TKelvoConvenioPrecios& w) { QTest::mouseClick(w.B_Salir016, Qt::LeftButton); },
        open ? open : [this] { Click(13); }));
  }
  // Keys go to whatever holds the focus, so a wrong focus step shows up as a failed check later
  // on.
  static void Key(int key) { QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key)); }
  static void Kind(TKelvoConvenioPrecios& w, int kind) {
    // On its round mark: a click on the blank right of the caption misses.
    QRadioButton* item = w.RadioGroup1->findChildren<QRadioButton*>().at(kind);
    QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(6, item->height() / 2));
    ASSERT_EQ(w.RadioGroup1->ItemIndex(), kind);
  }
  // A product code typed, Enter (to "&Incluir"), Enter.
  static void AddProduct(TKelvoConvenioPrecios& w, const std::string& code) {
    Kind(w, kConvenioProducto);
    w.EditDesde->setFocus();
    QTest::keyClicks(w.EditDesde, QString::fromStdString(code));
    Key(Qt::Key_Return);
    // When the first Enter does not move the focus to the button, as may happen with a refused
    // code, no second Enter is sent and nothing is added.
    if (QApplication::focusWidget() == w.B_Incluir009) Key(Qt::Key_Return);
  }
  static void AddGeneral(TKelvoConvenioPrecios& w) {
    Kind(w, kConvenioGeneral);
    QTest::mouseClick(w.B_Incluir009, Qt::LeftButton);
  }
  // Enter on line `row`; `kind_down` presses Down (Up for false) on price
  // or discount when given; the value typed; Enter through to the end.
  static void EditLine(TKelvoConvenioPrecios& w, int row, const QString& value, int kind_key = 0) {
    // The path is list, EditActive, EditNumber, then two Enters to finish. With `kind_key` 0 the
    // line keeps its kind; Up makes it a price and Down a discount. ModList must be off at the
    // end, whether the value was taken or refused.
    w.ListSustitutos->setFocus();
    w.ListSustitutos->setCurrentRow(row);
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.EditActive);
    if (kind_key != 0) Key(kind_key);
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.EditNumber);
    // Typed without clearing the box first: the new value replaces the old one, so 3 over 12.5
    // gives 3.
    QTest::keyClicks(w.EditNumber, value);
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    EXPECT_FALSE(w.ModList);
  }
  // Line `row`'s value in the chosen currency, "%" for a percentage.
  static std::string Value(TKelvoConvenioPrecios& w, int row) {
    // A row past the end gives an empty node and the text "<ninguna>", so a missing line fails a
    // comparison instead of crashing.
    const TNodo line = w.Lista().Nodo(row);
    if (!line) return "<ninguna>";
    return ValorConvenio(*line, w.Moneda()).ToPlainString() + (line->Esporcent ? "%" : "") +
           (line->Status ? " D" : " P");
  }
  // Sconvenios of `code` as "kind code value[%] P|D visible|hidden line",
  // primary order, with "+3650" when the date is ten years from today.
  std::vector<std::string> Rows(const std::string& code) {
    nuxtor::TNUXTORTable& t = Open("Sconvenios");
    std::vector<std::string> rows;
    for (t.First(); !t.Eof(); t.Next()) {
      // The key starts with the kind, so one customer's rows are not next to each other and the
      // whole table is walked.
      if (t.FieldByName("FCV_CLIENTE")->AsString() != code) continue;
      std::string row = std::to_string(t.FieldByName("FCV_TIPO")->AsInteger()) + " " +
                        t.FieldByName("FCV_DPTOPRODUCTO")->AsString() + " " +
                        t.FieldByName("FCV_PORCPRECIO1")->AsCurrency().ToPlainString() +
                        (t.FieldByName("FCV_ESPORCENT")->AsBoolean() ? "%" : "") +
                        (t.FieldByName("FCV_PRECIODESCUENTO")->AsInteger() == 1 ? " D" : " P") +
                        (t.FieldByName("FCV_VISIBLE")->AsBoolean() ? " visible " : " hidden ") +
                        std::to_string(t.FieldByName("FCV_LINEA")->AsInteger());
      // Lines added in the window end 3650 days from today, while AddRow uses a fixed date. The
      // suffix therefore tells a new row from an older one whose date was kept.
      if (t.FieldByName("FCV_FECHAFIN")->AsDateTime() == DateOf(Date()) + 3650) row += " +3650";
      rows.push_back(row);
    }
    return rows;
  }
  void AddRow(const std::string& code, int kind, const std::string& item, const char* value, bool percent,
              int line) {
    nuxtor::TNUXTORTable& t = Open("Sconvenios");
    t.Append();
    t.FieldByName("FCV_TIPO")->SetAsInteger(kind);
    t.FieldByName("FCV_CLIENTE")->SetAsString(code);
    t.FieldByName("FCV_DPTOPRODUCTO")->SetAsString(item);
    t.FieldByName("FCV_STATUS")->SetAsBoolean(true);
    t.FieldByName("FCV_VISIBLE")->SetAsBoolean(true);
    t.FieldByName("FCV_PORCPRECIO1")->SetAsCurrency(Currency::Parse(value));
    t.FieldByName("FCV_ESPORCENT")->SetAsBoolean(percent);
    // Follows the kind: 0, a price, for a product and 1, a discount, for the other kinds.
    t.FieldByName("FCV_PRECIODESCUENTO")->SetAsInteger(kind == kConvenioProducto ? 0 : 1);
    t.FieldByName("FCV_FECHAFIN")->SetAsDateTime(EncodeDate(2030, 1, 31));
    t.FieldByName("FCV_LINEA")->SetAsInteger(line);
    t.Post();
  }
  // P0001's second price: 86.2069 without tax, 2.7778 in foreign currency.
  void SetSecondPrice() {
    nuxtor::TNUXTORTable& fixed = Open("SFixed");
    ASSERT_TRUE(fixed.FindKey({Variant("B"), Variant("P0001")}));
    // The costs are one binary image, so the whole record is decoded, two amounts of Precios[1]
    // are changed, and the full image is written back to keep the rest.
    RegCostos costos = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(costos);
    costos.Precios[1].SinImpuesto = Currency::Parse("86.2069");
    costos.Precios[1].TotalPrecioEx = Currency::Parse("2.7778");
    const auto image = FixedCostosImage(costos);
    fixed.Edit();
    fixed.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
    fixed.Post();
  }
  std::string Customer(const std::string& code, const char* field) {
    nuxtor::TNUXTORTable& customers = Open("Sclientes");
    return customers.FindKey({Variant(code)}) ? customers.FieldByName(field)->AsString() : "<ninguno>";
  }

  std::unique_ptr<TClientesFile> window;
};

TEST_F(ConvenioPreciosTest, AClerkAgreesAPriceAndAGeneralDiscountAndTheSaveWritesThem) {
  SetSecondPrice();
  Create();
  Modify("C0001");
  Agreements([&](TKelvoConvenioPrecios& w) {
    EXPECT_TRUE(w.windowTitle().startsWith("Convenio de Precios y Descuento "));
    EXPECT_EQ(w.RadioGroup1->findChildren<QRadioButton*>().at(0)->text(), "Departamentos");
    // The second price by default: the new product line takes it.
    w.ComboPrecio->setCurrentIndex(1);
    AddProduct(w, "P0001");
    AddGeneral(w);
    AddGeneral(w);  // one general line only
    ASSERT_EQ(w.Lista().Count(), 2);
    EXPECT_EQ(Value(w, 0), "86.2069 P");
    // The line holds the amount in both currencies: 86.2069 in currency 0 and 2.7778 in currency
    // 1.
    EXPECT_EQ(ValorConvenio(*w.Lista().Nodo(0), 1), Currency::Parse("2.7778"));
    EXPECT_EQ(Value(w, 1), "0 D");
    // The typed percent sign is what turns the value into a percentage.
    EditLine(w, 1, "5%");
    EXPECT_EQ(Value(w, 1), "5% D");
    // The category of the demo, chosen in its lookup.
    Kind(w, kConvenioCategoria);
    // The category kind swaps the code box for a lookup, so nothing is typed and the button is
    // pressed directly.
    EXPECT_FALSE(w.CategoriaLookUp->isHidden());
    EXPECT_TRUE(w.EditDesde->isHidden());
    QTest::mouseClick(w.B_Incluir009, Qt::LeftButton);
    ASSERT_EQ(w.Lista().Count(), 3);
    EXPECT_EQ(DescripcionDeLinea(w.Lista().Lines()[2].Text).rfind("Víveres", 0), 0u);
  });
  EXPECT_TRUE(prompts.empty()) << prompts[0];
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  // Rows come in key order, by kind, while the last number is the position in the list: product 0,
  // general 1, category 2.
  EXPECT_EQ(Rows("C0001"), (std::vector<std::string>{"0 GEN 0 D visible 2 +3650", "1 P0001 86.2069 P visible 0 +3650",
                                                      "2 0 5% D visible 1 +3650"}));
  // The price picked in ComboPrecio is stored with the customer, as its index.
  EXPECT_EQ(Customer("C0001", "FC_PRECIODEFECTO"), "1");
  // "5%" is the Currency 5: 50000 ten-thousandths.
  nuxtor::TNUXTORTable& t = Open("Sconvenios");
  ASSERT_TRUE(t.FindKey({Variant(2), Variant("C0001"), Variant("0")}));
  EXPECT_EQ(t.FieldByName("FCV_PORCPRECIO1")->AsCurrency().Scaled(), 50000);
}

TEST_F(ConvenioPreciosTest, WhatALineCannotHoldIsRefusedAndTheLineStaysAsItWas) {
  {
    nuxtor::TNUXTORTable& products = Open("Sinventario");
    products.Append();
    // A product with this 25-character code does exist, so the refusal below comes from the length
    // and not from an unknown code.
    products.FieldByName("FI_CODIGO")->SetAsString(std::string(25, 'L'));
    products.FieldByName("FI_DESCRIPCION")->SetAsString("Código largo");
    products.FieldByName("FI_CATEGORIA")->SetAsString("GEN");
    products.Post();
  }
  Create();
  Modify("C0001");
  Agreements([&](TKelvoConvenioPrecios& w) {
    AddProduct(w, "NOEXISTE");
    EXPECT_EQ(w.Lista().Count(), 0);
    // An unknown code adds no line and raises no message.
    EXPECT_TRUE(prompts.empty());
    AddProduct(w, std::string(25, 'L'));
    EXPECT_EQ(prompts, std::vector<std::string>{"El código " + std::string(25, 'L') + " excede la longitud permitida."});
    EXPECT_EQ(w.Lista().Count(), 0);
    AddProduct(w, "P0001");
    AddGeneral(w);
    ASSERT_EQ(w.Lista().Count(), 2);
    EditLine(w, 0, "12.5");
    EditLine(w, 1, "10%");
    // The cases run in order on the same two lines, each starting from what the one before left.
    // Row 0 goes 12.5 P, refused, 3 P, then 4% D; row 1 goes 10% D, refused, then 7 P. A
    // percentage refused on a price is accepted once Down has made the line a discount.
    const struct {
      const char* name;
      int row;
      const char* typed;
      int kind_key;
      const char* refused;  // empty: stored
      const char* value;
    } cases[] = {
        {"percent on a price", 0, "5%", 0, "Un convenio de precio se indica en monto, no en porcentaje.", "12.5 P"},
        {"discount over 100", 1, "100.5%", 0, "El porcentaje de descuento no puede exceder 100.", "10% D"},
        {"the edit takes no minus", 0, "-3", 0, "", "3 P"},
        {"a discount made a price", 1, "7", Qt::Key_Up, "", "7 P"},
        {"a price made a discount", 0, "4%", Qt::Key_Down, "", "4% D"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      // Cleared for each case, so a message left by an earlier one cannot pass for this one's.
      prompts.clear();
      EditLine(w, c.row, c.typed, c.kind_key);
      if (*c.refused == '\0') {
        EXPECT_TRUE(prompts.empty()) << prompts[0];
      } else {
        EXPECT_EQ(prompts, std::vector<std::string>{c.refused});
      }
      EXPECT_EQ(Value(w, c.row), c.value);
    }
  });
}

TEST_F(ConvenioPreciosTest, SavedAgainRowsAreRewrittenHiddenAndShownAgainNeverRepeated) {
  Create();
  Modify("C0001");
  Agreements([&](TKelvoConvenioPrecios& w) {
    AddProduct(w, "P0001");
    EditLine(w, 0, "10");
    AddGeneral(w);
    EditLine(w, 1, "5%");
  });
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  // The general line again (refused: it is loaded), the product removed.
  Modify("C0001");
  Agreements([&](TKelvoConvenioPrecios& w) {
    ASSERT_EQ(w.Lista().Count(), 2);
    // The general line came from the table this time, and it still blocks a second one.
    AddGeneral(w);
    EXPECT_EQ(w.Lista().Count(), 2);
    EditLine(w, 1, "6%");
    // The line is picked with a real click at the centre of its item, so the delete button acts on
    // the product and not on the general line just edited.
    QTest::mouseClick(w.ListSustitutos->viewport(), Qt::LeftButton, {},
                      w.ListSustitutos->visualItemRect(w.ListSustitutos->item(0)).center());
    QTest::mouseClick(w.B_Borrar010, Qt::LeftButton);
    ASSERT_EQ(w.Lista().Count(), 1);
  });
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  // Removing a line hides its row and leaves its price and position as they were. The general line
  // is now the first in the list, so both rows carry position 0.
  EXPECT_EQ(Rows("C0001"), (std::vector<std::string>{"1 P0001 10 P hidden 0 +3650", "2 0 6% D visible 0 +3650"}));
  // Added again, the same row shows with the new price.
  Modify("C0001");
  Agreements([&](TKelvoConvenioPrecios& w) {
    AddProduct(w, "P0001");
    EditLine(w, 1, "11");
  });
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  // Still two rows: the hidden one is shown again with price 11 and its new position 1.
  EXPECT_EQ(Rows("C0001"), (std::vector<std::string>{"1 P0001 11 P visible 1 +3650", "2 0 6% D visible 0 +3650"}));
}

TEST_F(ConvenioPreciosTest, ASaveThatNeverOpenedTheAgreementsLeavesTheirRowsAlone) {
  AddRow("C0001", kConvenioProducto, "P0001", "10", false, 0);
  AddRow("C0001", kConvenioGeneral, "0", "5", true, 1);
  Create();
  Modify("C0001");
  // Another station changes a price meanwhile: this save keeps it.
  {
    nuxtor::TNUXTORTable& t = Open("Sconvenios");
    ASSERT_TRUE(t.FindKey({Variant(1), Variant("C0001"), Variant("P0001")}));
    t.Edit();
    // Changed after the screen opened the customer, so a save writing back older lines would
    // return it to 10.
    t.FieldByName("FCV_PORCPRECIO1")->SetAsCurrency(Currency::Parse("12"));
    t.Post();
  }
  const std::vector<std::string> before = TableRows(*modules, "Sconvenios");
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(TableRows(*modules, "Sconvenios"), before);
}

// The agreements are read when shown: after stepping over a customer
// without opening them, the window shows the customer on screen, its lines
// and its excluded forms, and a save that never showed them writes neither.
TEST_F(ConvenioPreciosTest, TheAgreementsShownAreThoseOfTheCustomerOnScreen) {
  AddRow("C0001", kConvenioProducto, "P0001", "10", false, 0);
  AddRow("C0002", kConvenioGeneral, "0", "5", true, 0);
  {
    nuxtor::TNUXTORTable& flags = Open("SUsersFlag");
    flags.Append();
    // Exclusions are kept under "CLT" plus the customer's code, with type 3 and the payment form's
    // key in FU_CODE.
    flags.FieldByName("FU_CODEUSER")->SetAsString("CLTC0002");
    flags.FieldByName("FU_TIPO")->SetAsString("3");
    flags.FieldByName("FU_CODE")->SetAsString("0-1");
    flags.Post();
  }
  Create();
  Modify("C0001");
  Modify("C0002");
  // Taken before a save that did not open the agreements; neither table may change.
  const std::vector<std::string> agreements = TableRows(*modules, "Sconvenios");
  const std::vector<std::string> exclusions = TableRows(*modules, "SUsersFlag");
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(TableRows(*modules, "Sconvenios"), agreements);
  EXPECT_EQ(TableRows(*modules, "SUsersFlag"), exclusions);
  Modify("C0001");
  Modify("C0002");
  Agreements([&](TKelvoConvenioPrecios& w) {
    ASSERT_EQ(w.Lista().Count(), 1);
    EXPECT_EQ(Value(w, 0), "5% D");
    ASSERT_NE(w.FormasPago(), nullptr);
    // A checked form is an excluded one: just the seeded key "0-1" may be checked, which would
    // fail if C0001's data were still loaded.
    for (const TNodoFormaPago& item : w.FormasPago()->Forms().Items)
      EXPECT_EQ(item.Checked, item.Key() == "0-1") << item.Descripcion;
  });
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  // No "+3650" here: saving a line that was loaded keeps the end date it had.
  EXPECT_EQ(Rows("C0002"), std::vector<std::string>{"2 0 5% D visible 0"});
  EXPECT_EQ(TableRows(*modules, "SUsersFlag"), exclusions);
}

TEST_F(ConvenioPreciosTest, OutsideAnIncludeOrAModifyTheAgreementsOnlyShow) {
  AddRow("C0001", kConvenioProducto, "P0001", "10", false, 0);
  Create();
  TAgreementsEditor& editor = *window->Editors.Convenios;
  // Loaded by a direct call, because this test does not open the customer for modify.
  editor.LoadDataConvenio("C0001");
  Agreements(
      [&](TKelvoConvenioPrecios& w) {
        EXPECT_EQ(w.Lista().Count(), 1);
        EXPECT_TRUE(w.B_Incluir009->isHidden());
        EXPECT_TRUE(w.B_Recalcular022->isHidden());
        EXPECT_FALSE(w.ComboPrecio->isEnabled());
        EXPECT_FALSE(w.RadioGroup1->isEnabled());
        w.ListSustitutos->setFocus();
        w.ListSustitutos->setCurrentRow(0);
        Key(Qt::Key_Return);
        EXPECT_FALSE(w.ModList) << "no line opens for editing";
      },
      [&] {
        TCustomerEditorContext context;
        // Operation 0 is neither include nor modify, and the window takes its read-only state from
        // this context.
        context.Operation = 0;
        EXPECT_TRUE(editor.Show(window.get(), context));
      });
}

TEST_F(ConvenioPreciosTest, ForeignCurrencyShowsAmountsZeroUntilRecalculatedAndKeepsPercentages) {
  // Set before Create, so that the screen is built with currencies on; ComboMonedas is visible as
  // a result.
  Settings().ManageMonedas = true;
  Settings().CodigoMonedaLocal = "BS";
  SetSecondPrice();
  AddRow("C0001", kConvenioProducto, "P0001", "10", false, 0);
  AddRow("C0001", kConvenioGeneral, "0", "5", true, 1);
  Create();
  Modify("C0001");
  Agreements([&](TKelvoConvenioPrecios& w) {
    ASSERT_FALSE(w.ComboMonedas->isHidden());
    EXPECT_EQ(Value(w, 0), "10 P");
    w.ComboMonedas->setCurrentIndex(1);
    ASSERT_EQ(w.Moneda(), 1);
    // The seeded row has an amount in local currency alone, so the foreign one reads 0. A
    // percentage does not depend on the currency and stays 5%.
    EXPECT_EQ(Value(w, 0), "0 P");
    EXPECT_EQ(Value(w, 1), "5% D");
    w.ComboPrecio->setCurrentIndex(1);
    // Recalculating takes the price chosen in ComboPrecio, here the second one, whose foreign
    // amount is 2.7778. Percentage lines are left out.
    QTest::mouseClick(w.B_Recalcular022, Qt::LeftButton);
    EXPECT_EQ(Value(w, 0), "2.7778 P");
    EXPECT_EQ(Value(w, 1), "5% D");
  });
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(Customer("C0001", "FC_MONEDACONVENIO"), "1");
  const std::vector<std::string> rows = Rows("C0001");
  ASSERT_EQ(rows.size(), 2u);
  // The foreign amount goes into the same field the local one used; FC_MONEDACONVENIO on the
  // customer tells which currency it is in.
  EXPECT_EQ(rows[0], "1 P0001 2.7778 P visible 0");
  EXPECT_EQ(rows[1], "2 0 5% D visible 1");
}

TEST_F(ConvenioPreciosTest, EachFailingWriteRollsTheCustomerSaveBackAndTheNextSaveWritesAll) {
  AddRow("C0001", kConvenioProducto, "P0001", "10", false, 0);
  Create();
  Modify("C0001");
  Agreements([&](TKelvoConvenioPrecios& w) {
    EditLine(w, 0, "9");
    AddGeneral(w);
    EditLine(w, 1, "5%");
    // "Cheque" excluded through "&Formas Pago".
    auto* poll = new QTimer(&w);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll] {
      auto* formas = qobject_cast<TqzFormasPagoClienteForm*>(QApplication::activeModalWidget());
      if (formas == nullptr) return;
      // Stopped at the first hit, so a later tick cannot act on the window again.
      poll->stop();
      poll->deleteLater();
      EXPECT_TRUE(formas->ListaPagos->isEnabled());
      formas->ListaPagos->item(1)->setCheckState(Qt::Checked);
      formas->done(mrOk);
    });
    poll->start();
    QTest::mouseClick(w.B_Formas021, Qt::LeftButton);
  });
  // All rows of the four tables, each prefixed with its table's name, so one comparison shows any
  // change left behind by a failed save.
  auto snapshot = [&] {
    std::vector<std::string> all;
    for (const char* name : {"Sclientes", "SFixed", "Sconvenios", "SUsersFlag"})
      for (const std::string& row : TableRows(*modules, name)) all.push_back(std::string(name) + ":" + row);
    return all;
  };
  const std::vector<std::string> before = snapshot();
  kelvo_test::TWriteFaults faults(window->SaveTables());
  int k = 1;
  // Round k makes the k-th write fail. Once k is past the last write nothing fails, the save goes
  // through and the loop ends; the limit of 20 stops a save that never succeeds.
  for (;; ++k) {
    SCOPED_TRACE("write " + std::to_string(k));
    ASSERT_LT(k, 20);
    errors.clear();
    faults.FailAt(k);
    Click(8);
    if (errors.empty()) break;
    ASSERT_EQ(errors, std::vector<std::string>{kelvo_test::TWriteFaults::kFailure});
    // Whatever was written before the failing step must be undone, and the screen stays in modify
    // with the agreements still marked as shown, so the next round tries the same changes again.
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(window->Operacion, 2);
    EXPECT_TRUE(window->Editors.Convenios->Shown());
  }
  // customer, the rewritten row, the new one and the exclusion at least.
  EXPECT_GE(k, 5);
  // The rewritten row keeps its seeded date, and the new general line has the ten-year one. Each
  // appears once, despite the failed attempts before.
  EXPECT_EQ(Rows("C0001"), (std::vector<std::string>{"1 P0001 9 P visible 0", "2 0 5% D visible 1 +3650"}));
  EXPECT_EQ(TableRows(*modules, "SUsersFlag"), std::vector<std::string>{"CLTC0001|3|0-1|"});
}

}  // namespace
