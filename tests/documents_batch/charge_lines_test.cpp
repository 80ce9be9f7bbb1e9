/*
 * Checks the charge lines without their window: the reading and storing of discounts, the mapping
 * of price levels, and the way of the lines to Scargosfijos and back. AddLine fills the list in
 * memory, SaveDataCargo writes it as new rows, Load replaces it from the table and
 * RebuildDataCargo brings the stored rows in step with an edited list. The last test lets each
 * write of a save fail in turn inside a transaction.
 */
#include "documents/batch/charge_lines.h"

#include <gtest/gtest.h>

#include "core/data/data_transaction.h"
#include "tests/inventory_editors/editors_fixture.h"
#include "tests/support/write_faults.h"

namespace {

class ChargeLinesTest : public EditorsTest {
 protected:
  void SetUp() override {
    EditorsTest::SetUp();
    // No window is shown here, so the mark is set by hand, and again after each load.
    lines.Shown = true;
  }
  // A new line for `code` as the editor adds it.
  TNodo AddLine(const std::string& code, const char* quantity, const char* discount, int active_price = 0) {
    TNodo nodo = lines.List.Add(LineaRelacionada(1, code, "Cargo " + code), [&](RegPartes& n) {
      n._Code = code;
      n._Cantidad = Currency::Parse(quantity);
      n.Status = true;
      n.EditPrice = true;
      n.ActivePrice = static_cast<uint8_t>(active_price);
    });
    // An empty answer means that the text was accepted and the line now holds the discount.
    EXPECT_EQ(ReadDiscount(*nodo, discount), "");
    return nodo;
  }
  // Each stored row of C0001: product, visible, line, discount, quantity.
  std::vector<std::string> Stored() {
    std::vector<std::string> out;
    nuxtor::TNUXTORTable& t = Open("Scargosfijos");
    for (t.First(); !t.Eof(); t.Next()) {
      if (t.FieldByName("FCF_CLIENTE")->AsString() != "C0001") continue;
      out.push_back(t.FieldByName("FCF_CODIGOPRODUCTO")->AsString() + " " +
                    (t.FieldByName("FCF_VISIBLE")->AsBoolean() ? "V" : "-") + " " +
                    std::to_string(t.FieldByName("FCF_LINEA")->AsInteger()) + " " +
                    Format("%g", {t.FieldByName("FCF_DESCUENTO")->AsFloat()}) + " " +
                    t.FieldByName("FCF_CANTIDAD")->AsCurrency().ToPlainString('.') + " " +
                    std::to_string(t.FieldByName("FCF_PRECIO")->AsInteger()));
    }
    // Sorted as text, so the order of the table does not matter. "-" sorts before "V", which puts
    // a product's removed rows ahead of its visible ones.
    std::sort(out.begin(), out.end());
    t.Close();
    return out;
  }
  void Load(nuxtor::TNUXTORTable& charges) {
    lines.LoadDataCargo(charges, "C0001", nullptr, nullptr);
    lines.Shown = true;
  }

  TChargeLines lines;
};

// The line keeps the value without a sign and the percentage as a flag; only the stored number
// joins them, with a minus for a percentage. "10%" is stored as -10, "10" as 10.
TEST_F(ChargeLinesTest, DiscountTexts) {
  RegPartes line;
  struct Case {
    const char* typed;
    bool percent;
    const char* value;
    double stored;
  } cases[] = {{"10%", true, "10", -10}, {"10", false, "10", 10}, {" 2,5 % ", true, "2.5", -2.5}, {"", false, "0", 0}};
  // With these separators " 2,5 % " is two and a half per cent.
  FormatSettings().DecimalSeparator = ',';
  FormatSettings().ThousandSeparator = '.';
  for (const Case& c : cases) {
    ASSERT_EQ(ReadDiscount(line, c.typed), "") << c.typed;
    EXPECT_EQ(line.EnPresenta, c.percent);
    EXPECT_EQ(line.Comision, Currency::Parse(c.value));
    EXPECT_EQ(StoredDiscount(line), c.stored);
  }
  ASSERT_EQ(ReadDiscount(line, "10%"), "");
  EXPECT_EQ(DiscountText(line), "10%");
  EXPECT_NE(ReadDiscount(line, "diez"), "");
  // A typed minus is refused; in a stored row the sign already says percentage, so -5 would read
  // as 5 %.
  EXPECT_NE(ReadDiscount(line, "-5"), "");
  EXPECT_EQ(DiscountText(line), "10%") << "a refused text changes nothing";
}

// Three numberings meet here: the position in the choice from 0, the level from 1, and the stored
// level, which is one less. Position 1 is level 3, stored as 2. Stored 1 is the unnamed level 2
// and has no position, hence -1; a position outside the choice gives 0, the first level.
TEST_F(ChargeLinesTest, NamedLevelsMapToTheLevelBilled) {
  // Level 2 unnamed: the second entry of the choice is level 3.
  lines.SetPriceNames({"Precio &1", "", "Mayor", "", "", ""});
  EXPECT_EQ(lines.NPosPrice(), (std::vector<int>{1, 3}));
  EXPECT_EQ(lines.PriceCaptions(), (std::vector<std::string>{"Precio 1", "Mayor"}));
  EXPECT_EQ(lines.ActivePriceAt(1), 2) << "stored as level 3 - 1";
  EXPECT_EQ(lines.PositionOf(2), 1);
  EXPECT_EQ(lines.PositionOf(1), -1);
  EXPECT_EQ(lines.ActivePriceAt(7), 0);
}

TEST_F(ChargeLinesTest, SaveLoadAndRebuildMatchEachRowToItsOwnLine) {
  nuxtor::TNUXTORTable& charges = Open("Scargosfijos");
  AddLine("P0001", "1", "10%", 2);
  // The same product a second time: the code alone cannot tell which row belongs to which line.
  AddLine("P0001", "2", "10");
  TNodo hidden_price = AddLine("P0002", "1", "0", 3);
  // With the price not editable, the chosen level 3 is not stored and the row gets 0.
  hidden_price->EditPrice = false;
  lines.SaveDataCargo(charges, "C0001");
  EXPECT_EQ(Stored(), (std::vector<std::string>{"P0001 V 0 -10 1 2", "P0001 V 1 10 2 0", "P0002 V 2 0 1 0"}));
  EXPECT_FALSE(lines.List.Nodo(0)->OldItem) << "a save changes no line";

  Load(charges);
  ASSERT_EQ(lines.Items(), 3);
  EXPECT_EQ(DiscountText(*lines.List.Nodo(0)), "10%");
  EXPECT_EQ(DiscountText(*lines.List.Nodo(1)), "10");
  EXPECT_EQ(lines.List.Nodo(1)->_Cantidad, Currency::Parse("2"));

  // The second P0001 changes, the first goes, a new one comes.
  lines.List.Nodo(1)->_Cantidad = Currency::Parse("5");
  ASSERT_TRUE(lines.List.Borrar(0));
  AddLine("P0003", "1", "0");
  lines.RebuildDataCargo(charges, "C0001");
  EXPECT_EQ(Stored(), (std::vector<std::string>{"P0001 - 0 -10 1 2", "P0001 V 0 10 5 0", "P0002 V 1 0 1 0",
                                                "P0003 V 2 0 1 0"}));
  Load(charges);
  EXPECT_EQ(lines.Items(), 3) << "the removed row no longer loads";
}

TEST_F(ChargeLinesTest, AFailedWriteRollsTheSaveBackAndTheSameSaveWritesAll) {
  nuxtor::TNUXTORTable& charges = Open("Scargosfijos");
  AddLine("P0001", "1", "0");
  AddLine("P0002", "1", "0");
  AddLine("P0003", "1", "0");
  kelvo_test::TWriteFaults faults({&charges});
  nuxtor::TNUXTORDatabase& database = modules->SistemaFiles.qzDataBaseI;
  auto save = [&] {
    // When a write throws, Commit is skipped and the transaction is undone as the object goes out
    // of scope.
    TDataTransaction transaction(database, {&charges});
    lines.SaveDataCargo(charges, "C0001");
    transaction.Commit();
  };
  // Three lines make three writes, so each of them fails once; even at k = 3 the two rows before
  // it must vanish.
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    faults.FailAt(k);
    EXPECT_THROW(save(), std::runtime_error);
    EXPECT_TRUE(Stored().empty());
  }
  // 0 switches the failure off, and the lines still in memory are saved in full.
  faults.FailAt(0);
  save();
  EXPECT_EQ(Stored().size(), 3u);
}

}  // namespace
