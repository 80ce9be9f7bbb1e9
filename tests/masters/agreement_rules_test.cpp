// A customer's price agreements: the reading of the line editor, the values
// of a new product line, and the rows a load, an insert and a rewrite leave
// in a small Sconvenios of the installed shape.
#include "masters/agreement_rules.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/pascal_format.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "tests/support/temp_dir.h"

namespace {

// A fixed day rather than the clock, so that end dates reckoned from it, such as kToday + 3650,
// compare exactly.
const TDateTime kToday = EncodeDate(2026, 3, 10);

Currency C(const char* text) { return Currency::Parse(text); }

// What a customer's agreement editor says, one case a row.
struct ReadCase {
  // Shown through SCOPED_TRACE, so a failed check tells which row it came from.
  const char* name;
  // Passed in as the kind of agreement asked for, and expected back in Status when the line is
  // stored.
  bool descuento;
  const char* numero;
  const char* fecha;
  int moneda;
  const char* error;  // empty: stored
  // In ten-thousandths, the scale of Currency: 1,234.5678 is 12345678 and 5 % is 50000.
  int64_t scaled;     // the value stored in the chosen currency
  bool percent;
  // An empty or unreadable date ("x") gives kToday. A new line starts at kToday + 3650, so kToday
  // here proves that the reading replaced the date.
  TDateTime date;
};

// Each row reads one set of texts into a fresh product line. An accepted row must change value,
// percentage, Status and date; a refused one must return its message and leave the line as it was.
TEST(AgreementRulesTest, TheLineEditorIsReadExactlyAndRefusesWhatCannotHold) {
  // The texts below need the default separators and day before month: 01/02/2027 is the first of
  // February. These settings are shared by the whole process, so they are put back first.
  ResetFormatSettings();
  const ReadCase cases[] = {
      {"five percent discount", true, "5%", "01/02/2027", 0, "", 50000, true, EncodeDate(2027, 2, 1)},
      {"amount with thousands", false, "1,234.5678", "01/02/2027", 0, "", 12345678, false, EncodeDate(2027, 2, 1)},
      {"decimals beyond four rounded", false, "0.00005", "", 0, "", 1, false, kToday},
      {"no float error", false, "0.1", "x", 1, "", 1000, false, kToday},
      {"hundred percent", true, "100 %", "01/02/2027", 0, "", 1000000, true, EncodeDate(2027, 2, 1)},
      {"over hundred percent", true, "100.0001%", "", 0, "El porcentaje de descuento no puede exceder 100.", 0,
       false, 0},
      {"percent on a price", false, "5%", "", 0, "Un convenio de precio se indica en monto, no en porcentaje.", 0,
       false, 0},
      {"negative", true, "-", "", 0, "El valor - no es un número válido.", 0, false, 0},
      {"negative amount", false, "-3", "", 0, "El valor del convenio no puede ser negativo.", 0, false, 0},
      {"letters", false, "abc", "", 0, "El valor abc no es un número válido.", 0, false, 0},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    RegPartes line;
    NuevaLineaConvenio(line, kConvenioProducto, "P1", kToday);
    // Two different amounts planted in the line before the reading, so that a refused text which
    // still wrote to either currency would show.
    line._RegCCosto.CostoPromedioBs = C("7");
    line._RegCCosto.CostoActualEx = C("8");
    const RegPartes before = line;
    EXPECT_EQ(LeerConvenio(line, c.moneda, c.descuento, c.numero, c.fecha, kToday), c.error);
    // The last three columns of a refused row are fillers and are not compared. What counts is
    // that Status and both planted amounts survive.
    if (*c.error != '\0') {
      EXPECT_EQ(line.Status, before.Status);
      EXPECT_EQ(line._RegCCosto.CostoPromedioBs, C("7"));
      EXPECT_EQ(line._RegCCosto.CostoActualEx, C("8"));
      continue;
    }
    EXPECT_EQ(ValorConvenio(line, c.moneda).Scaled(), c.scaled);
    EXPECT_EQ(line.Esporcent, c.percent);
    EXPECT_EQ(line.Status, c.descuento);
    EXPECT_EQ(line.DateS, c.date);
  }
}

// Reading 5% in currency 0 must also answer 5 in currency 1, since a percentage does not depend on
// the currency. Reading 12.5 as an amount leaves currency 1 at zero.
TEST(AgreementRulesTest, APercentageHoldsInBothCurrenciesAnAmountOnlyInItsOwn) {
  RegPartes discount;
  NuevaLineaConvenio(discount, kConvenioGeneral, "0", kToday);
  ASSERT_EQ(LeerConvenio(discount, 0, true, "5%", "", kToday), "");
  EXPECT_EQ(ValorConvenio(discount, 1), C("5"));
  // The editor gets the bare text, to be typed over. The listed text below has two decimals and
  // leading blanks, and the blanks are part of the comparison.
  EXPECT_EQ(TextoEdicionConvenio(discount, 1), "5%");
  EXPECT_EQ(TextoValorConvenio(discount, 1, 2), "                5.00%");

  RegPartes price;
  NuevaLineaConvenio(price, kConvenioProducto, "P1", kToday);
  ASSERT_EQ(LeerConvenio(price, 0, false, "12.5", "", kToday), "");
  EXPECT_EQ(ValorConvenio(price, 0), C("12.5"));
  EXPECT_EQ(ValorConvenio(price, 1), C("0"));
  EXPECT_EQ(TextoEdicionConvenio(price, 0), "12.5");

  // A percentage turned into an amount: the other currency shows 0, not 5.
  ASSERT_EQ(LeerConvenio(discount, 0, true, "3", "", kToday), "");
  // The same line held 5% in both currencies until now, so the new amount has to clear the other
  // currency as well as set its own.
  EXPECT_EQ(ValorConvenio(discount, 0), C("3"));
  EXPECT_EQ(ValorConvenio(discount, 1), C("0"));
}

TEST(AgreementRulesTest, NewLinesAndTheDefaultPrice) {
  // Kinds are three distinct values, written 0, 1 and 2.
  for (int tipo : {kConvenioCategoria, kConvenioProducto, kConvenioGeneral}) {
    RegPartes line;
    // kToday + 0.75 is six in the evening. The end date expected below is a whole day, so the time
    // of day must be dropped before the 3650 days are added.
    NuevaLineaConvenio(line, tipo, "X", kToday + 0.75);
    EXPECT_EQ(TipoConvenio(line), tipo);
    EXPECT_EQ(line.Status, tipo != kConvenioProducto) << "a product line is a price, the others discounts";
    EXPECT_EQ(line.DateS, kToday + 3650);
    EXPECT_EQ(line._Cantidad, C("1"));
  }
  // Price names 1, 2 and 4 given; the combo's second item is price 2.
  const auto precios = PreciosDefecto({"Precio 1:", "Mayor :", "", "Precio 4", " ", ""});
  ASSERT_EQ(precios.size(), 3u);
  // The closing colon and the blank before it are dropped from "Mayor :". Blank names make no
  // item, yet the later ones keep their number: item 2 is price 4.
  EXPECT_EQ(precios[1].Caption, "Mayor");
  EXPECT_EQ(NumeroDePrecio(precios, 1), 2);
  EXPECT_EQ(NumeroDePrecio(precios, 2), 4);
  // Index 3 is past the last item and gives 0, the number that stands for no price chosen.
  EXPECT_EQ(NumeroDePrecio(precios, 3), 0);

  // Price numbers count from 1 and Precios from 0, so price 2 is found in Precios[1]. The national
  // value comes from SinImpuesto, the amount before tax, and the foreign one from TotalPrecioEx.
  RegCostos costos{};
  costos.Precios[1].SinImpuesto = C("86.2069");  // 100.00 with 16 % tax
  costos.Precios[1].TotalPrecioEx = C("2.7778");
  RegPartes line;
  NuevaLineaConvenio(line, kConvenioProducto, "P1", kToday);
  PrecioDeProducto(line, costos, NumeroDePrecio(precios, 1));
  EXPECT_EQ(ValorConvenio(line, 0), C("86.2069"));
  EXPECT_EQ(ValorConvenio(line, 1), C("2.7778"));
  // The costs passed here are all zero, so values copied in spite of the number 0 would wipe out
  // 86.2069.
  PrecioDeProducto(line, RegCostos{}, 0);
  EXPECT_EQ(ValorConvenio(line, 0), C("86.2069")) << "no price chosen leaves the values";
}

// An empty answer means the code fits. Twenty characters, the size of FCV_DPTOPRODUCTO in the
// table built below, are still accepted; the message for a longer code quotes it whole.
TEST(AgreementRulesTest, ACodeLongerThanTheTableHoldsIsRefused) {
  EXPECT_EQ(CodigoConvenioExcedido(std::string(20, 'A')), "");
  const std::string code(25, 'B');
  EXPECT_EQ(CodigoConvenioExcedido(code), "El código " + code + " excede la longitud permitida.");
}

// Gives each test an empty Sconvenios in a folder of its own. Add fills a list as the editor
// would, Load reads a customer's rows into a new list, and Rows shows what the table itself holds,
// hidden rows included.
class AgreementRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFormatSettings();
    table = std::make_unique<nuxtor::TNUXTORTable>();
    table->SetSessionName("");
    table->SetDatabaseName(dir.path() + "/");
    table->SetTableName("Sconvenios");
    auto& defs = table->NUXTORFieldDefs();
    defs.Add("FCV_TIPO", nuxtor::ftSmallint, 0, false);
    defs.Add("FCV_CLIENTE", nuxtor::ftString, 30, true);
    defs.Add("FCV_DPTOPRODUCTO", nuxtor::ftString, 20, true);
    defs.Add("FCV_STATUS", nuxtor::ftBoolean, 0, false);
    defs.Add("FCV_FECHAFIN", nuxtor::ftDate, 0, false);
    defs.Add("FCV_ESPORCENT", nuxtor::ftBoolean, 0, false);
    defs.Add("FCV_PRECIODESCUENTO", nuxtor::ftInteger, 0, false);
    defs.Add("FCV_VISIBLE", nuxtor::ftBoolean, 0, false);
    defs.Add("FCV_LINEA", nuxtor::ftInteger, 0, false);
    defs.Add("FCV_PORCPRECIO1", nuxtor::ftCurrency, 0, false);
    // Kind, customer and code together are unique, so a repeated insert must fail. This is also
    // the order in which Rows lists the table: every customer's kind 0 comes before any kind 1.
    table->IndexDefs().Add("", "FCV_TIPO;FCV_CLIENTE;FCV_DPTOPRODUCTO", {nuxtor::ixPrimary, nuxtor::ixUnique});
    // Starts with the customer, so the rows of one customer lie together in this index.
    table->IndexDefs().Add("FCV_KEYCODE", "FCV_CLIENTE;FCV_TIPO;FCV_DPTOPRODUCTO", {});
    table->CreateTable();
    table->Open();
  }
  void TearDown() override { table->Close(); }

  // NuevaLineaConvenio must come first, because LeerConvenio only changes a line that already has
  // its kind and code. ASSERT_EQ leaves the lambda alone: a refused text is reported, but the test
  // that called Add goes on.
  void Add(RelatedItemsList& list, int tipo, const std::string& code, const char* numero, bool descuento) {
    list.Add(LineaRelacionada(1, code, code), [&](RegPartes& line) {
      NuevaLineaConvenio(line, tipo, code, kToday);
      ASSERT_EQ(LeerConvenio(line, 0, descuento, numero, "01/01/2030", kToday), "");
    });
  }
  RelatedItemsList Load(const std::string& customer, int moneda) {
    RelatedItemsList list;
    list.MaxSustitutos = kMaxSustitutosLimit;
    list.TipoOperacion = 3;
    // The callback stands in for the lookup of descriptions. Its "D-" prefix lets a test see which
    // texts came through it; the general agreement has a fixed text instead.
    CargarConvenios(*table, customer, moneda, [](int, const std::string& code) { return "D-" + code; }, list);
    return list;
  }
  // "kind code value% visible line" of each row, primary order.
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    // Chooses the primary index, since the tests pick rows by position. The table is left on that
    // index afterwards.
    table->SetIndexName("");
    for (table->First(); !table->Eof(); table->Next()) {
      out.push_back(std::to_string(table->FieldByName("FCV_TIPO")->AsInteger()) + " " +
                    table->FieldByName("FCV_CLIENTE")->AsString() + " " +
                    table->FieldByName("FCV_DPTOPRODUCTO")->AsString() + " " +
                    table->FieldByName("FCV_PORCPRECIO1")->AsCurrency().ToPlainString() +
                    (table->FieldByName("FCV_ESPORCENT")->AsBoolean() ? "%" : "") +
                    (table->FieldByName("FCV_VISIBLE")->AsBoolean() ? " visible " : " hidden ") +
                    std::to_string(table->FieldByName("FCV_LINEA")->AsInteger()));
    }
    return out;
  }

  // Declared before the table so that it is destroyed after it: the folder must outlive the table
  // that lives in it.
  kelvo_test::TempDir dir;
  std::unique_ptr<nuxtor::TNUXTORTable> table;
};

TEST_F(AgreementRowsTest, InsertLoadAndRewriteKeepOneRowPerKindAndCode) {
  {
    RelatedItemsList list;
    list.MaxSustitutos = kMaxSustitutosLimit;
    Add(list, kConvenioProducto, "P1", "10.25", false);
    Add(list, kConvenioGeneral, "0", "5%", true);
    Add(list, kConvenioCategoria, "D1", "2.5%", true);
    // FCV_LINEA takes the position in the list, not the key order: P1 is 0, the general agreement
    // 1 and D1 2. The same list serves both customers, which shows that the customer comes from
    // the argument.
    InsertarConvenios(*table, list, "C1", 0);
    InsertarConvenios(*table, list, "C2", 0);
  }
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0 C1 D1 2.5% visible 2", "0 C2 D1 2.5% visible 2",
                                              "1 C1 P1 10.25 visible 0", "1 C2 P1 10.25 visible 0",
                                              "2 C1 0 5% visible 1", "2 C2 0 5% visible 1"}));
  RelatedItemsList list = Load("C1", 0);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Lines()[0].Text, LineaRelacionada(0, "P1", "D-P1"));
  EXPECT_EQ(list.Lines()[1].Text, LineaRelacionada(1, "0", "Convenio General"));
  EXPECT_TRUE(list.Nodo(1)->OldItem);
  // Loading must leave the table on its primary index, whatever order it read the rows in.
  EXPECT_EQ(table->IndexName(), "");

  // Saved twice in modify mode without a change: the same rows.
  const std::vector<std::string> before = Rows();
  // The second call meets rows the first has already rewritten, so a rewrite that added or
  // renumbered rows would show here.
  ReconstruirConvenios(*table, list, "C1", 0);
  ReconstruirConvenios(*table, list, "C1", 0);
  EXPECT_EQ(Rows(), before);

  // The product removed and saved: its row hidden, never deleted.
  ASSERT_TRUE(list.Borrar(0));
  ReconstruirConvenios(*table, list, "C1", 0);
  EXPECT_EQ(Rows()[2], "1 C1 P1 10.25 hidden 0");
  EXPECT_EQ(Rows()[0], "0 C1 D1 2.5% visible 1");
  EXPECT_EQ(Load("C1", 0).Count(), 2);

  // Added again with a new price: the same row shows again.
  Add(list, kConvenioProducto, "P1", "11", false);
  ReconstruirConvenios(*table, list, "C1", 0);
  EXPECT_EQ(Rows()[2], "1 C1 P1 11 visible 2");
  EXPECT_EQ(Rows().size(), 6u);
}

TEST_F(AgreementRowsTest, SwitchingToForeignShowsAmountsZeroAndKeepsPercentages) {
  RelatedItemsList list;
  Add(list, kConvenioProducto, "P1", "10", false);
  Add(list, kConvenioGeneral, "0", "5%", true);
  InsertarConvenios(*table, list, "C1", 0);

  // Loaded as national, then the currency combo set to foreign.
  RelatedItemsList loaded = Load("C1", 0);
  ASSERT_EQ(loaded.Count(), 2);
  EXPECT_EQ(ValorConvenio(*loaded.Nodo(0), 1), C("0")) << "an amount has no foreign value until recalculated";
  EXPECT_EQ(ValorConvenio(*loaded.Nodo(1), 1), C("5"));
  // Writes the values of currency 1 over the stored ones: the 10 of P1 becomes 0 while the 5%
  // stays.
  ReconstruirConvenios(*table, loaded, "C1", 1);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1 C1 P1 0 visible 0", "2 C1 0 5% visible 1"}));
  // Stored values are read in the customer's agreement currency.
  EXPECT_EQ(ValorConvenio(*Load("C1", 1).Nodo(1), 1), C("5"));
}

TEST_F(AgreementRowsTest, AFailingWriteRaisesAndLeavesTheTableUsable) {
  RelatedItemsList list;
  Add(list, kConvenioProducto, "P1", "10", false);
  InsertarConvenios(*table, list, "C1", 0);
  // The same line inserted again breaks the primary key: the error reaches
  // the caller (the customer's save rolls back) and nothing is left pending.
  EXPECT_ANY_THROW(InsertarConvenios(*table, list, "C1", 0));
  // Browse state shows that the failed record was abandoned. The count that follows shows that the
  // first row survived.
  EXPECT_EQ(table->State(), nuxtor::dsBrowse);
  EXPECT_EQ(Rows().size(), 1u);

  // A code longer than the field is refused, not cut.
  RelatedItemsList longer;
  const std::string code(25, 'P');
  // Add succeeds with 25 characters because LeerConvenio does not look at the code's length; the
  // refusal comes only when the row is written.
  Add(longer, kConvenioProducto, code, "10", false);
  // Caught by hand because the message is compared too. ADD_FAILURE covers the case in which
  // nothing is thrown.
  try {
    InsertarConvenios(*table, longer, "C1", 0);
    ADD_FAILURE() << "a 25-character code was written";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), "El código " + code + " excede la longitud permitida.");
  }
  EXPECT_EQ(Rows().size(), 1u);
}

}  // namespace
