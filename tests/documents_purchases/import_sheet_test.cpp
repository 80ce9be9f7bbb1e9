// The import cost sheets without their windows, worked by hand at two
// amount decimals: the general sheet's subtotals, conversions and spread
// totals, the item sheet's percentages, unit cost, prices and margins, the
// price rows' layout, and the 544-byte record.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/import_sheet_record.h"
#include "core/settings.h"
#include "documents/purchases/import_item_sheet.h"
#include "documents/purchases/import_sheet.h"
#include "tests/core/core_fixture.h"

namespace {

class ImportSheetTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    Settings().DecimalAllowMto = 2;
    Settings().UtilidadDecimal = 2;
    sheet.Mensaje = [this](int m) { messages.push_back(m); };
  }
  // The cells typed in the foreign column, each left in turn.
  void Foreign(ImportSheet& s, std::initializer_list<std::pair<int, const char*>> cells) {
    for (auto [cell, value] : cells) {
      s.ClearMark(cell);
      s.CeldaDejada(cell, Curr(value));
    }
  }
  ImportSheet sheet;
  std::vector<int> messages;
};

TEST_F(ImportSheetTest, SubtotalsAndASpreadForeignTotal) {
  Foreign(sheet, {{2, "100"}, {4, "50"}, {9, "10"}});
  EXPECT_EQ(sheet.ArrayPlanillaCells[3], Curr("100"));
  EXPECT_EQ(sheet.ArrayPlanillaCells[10], Curr("160"));
  EXPECT_EQ(sheet.LabelExtranjera(), "160.00");

  const struct {
    const char* total;
    const char* insurance;
    const char* tariff;
    const char* others;
  } spreads[] = {{"120", "100", "20", "0"}, {"200", "100", "50", "50"}, {"0", "0", "0", "0"}};
  for (const auto& s : spreads) {
    ImportSheet copy = sheet;
    copy.CeldaDejada(10, Curr(s.total));
    EXPECT_EQ(copy.ArrayPlanillaCells[2], Curr(s.insurance)) << s.total;
    EXPECT_EQ(copy.ArrayPlanillaCells[4], Curr(s.tariff)) << s.total;
    EXPECT_EQ(copy.ArrayPlanillaCells[9], Curr(s.others)) << s.total;
    EXPECT_EQ(copy.ArrayPlanillaCells[10], Curr(s.total)) << s.total;
  }
}

TEST_F(ImportSheetTest, BothColumnsThroughTheFactor) {
  sheet.CeldaDejada(0, Curr("6.5"));
  Foreign(sheet, {{2, "100"}});
  EXPECT_EQ(sheet.ArrayPlanillaCells[12], Curr("650"));
  sheet.CeldaDejada(14, Curr("325"));  // local: no flag, back to foreign
  EXPECT_EQ(sheet.ArrayPlanillaCells[4], Curr("50"));
  EXPECT_EQ(sheet.ArrayPlanillaCells[20], Curr("975"));
  // A local total of 1,300: the local cells stay, the rest to others.
  sheet.CeldaDejada(20, Curr("1300"));
  EXPECT_EQ(sheet.ArrayPlanillaCells[12], Curr("650"));
  EXPECT_EQ(sheet.ArrayPlanillaCells[14], Curr("325"));
  EXPECT_EQ(sheet.ArrayPlanillaCells[19], Curr("325"));
  EXPECT_EQ(sheet.ArrayPlanillaCells[9], Curr("50"));
  EXPECT_EQ(sheet.LabelNacional(), "1,300.00");

  // A new document factor converts every foreign cell again.
  sheet.NuevoFactor(Curr("7"));
  EXPECT_EQ(sheet.ArrayPlanillaCells[12], Curr("700"));
  EXPECT_EQ(sheet.Tasa(), Curr("7"));
  // A local cell at factor 0 has no foreign value.
  sheet.ArrayPlanillaCells[0] = Currency();
  sheet.CeldaDejada(15, Curr("80"));
  EXPECT_EQ(sheet.ArrayPlanillaCells[5], Currency());
  EXPECT_TRUE(messages.empty());
}

TEST_F(ImportSheetTest, TypingMarksTheTwinsToConvert) {
  const struct {
    int tag;
    int marked;  // flags set
  } cases[] = {{2, 1}, {9, 1}, {0, 21}, {10, 21}, {12, 0}, {20, 0}};
  for (const auto& c : cases) {
    sheet.CalcArrayPlanilla = {};
    sheet.ClearMark(c.tag);
    EXPECT_EQ(std::count(sheet.CalcArrayPlanilla.begin(), sheet.CalcArrayPlanilla.end(), true), c.marked) << c.tag;
  }
}

TEST_F(ImportSheetTest, EmptyClearedAndOutOfRange) {
  sheet.CeldaDejada(0, Curr("6.5"));
  EXPECT_TRUE(sheet.IsEmpty());
  Foreign(sheet, {{5, "10"}});
  EXPECT_FALSE(sheet.IsEmpty());
  sheet.Borrar();
  EXPECT_TRUE(sheet.IsEmpty());
  EXPECT_EQ(sheet.ArrayPlanillaCells[0], Curr("6.5"));

  // Too large to convert: message 60 for it and for the sums it is in
  // (CIF, total); the other cells are still converted.
  sheet.CeldaDejada(0, Curr("100"));
  sheet.ArrayPlanillaCells[2] = Curr("9999999999999.99");
  sheet.ArrayPlanillaCells[4] = Curr("5");
  sheet.ClearMark(0);
  sheet.UpdateXFactorDeCambio();
  EXPECT_EQ(messages, std::vector<int>(3, kMensajeDesborde));
  EXPECT_EQ(sheet.ArrayPlanillaCells[14], Curr("500"));
  EXPECT_EQ(sheet.ArrayPlanillaCells[12], Currency());
}

TEST_F(ImportSheetTest, StoredSheetsAddUp) {
  for (auto [value, factor] : {std::pair{"100", "4"}, {"50", "5"}}) {
    RegPlanillaImportacion stored;
    stored._NumeroPlanilla = std::string("P-") + factor;
    stored._FactorCambio = Curr(factor);
    stored.ValorPlanilla[0] = Curr(factor);
    stored.ValorPlanilla[5] = Curr(value);
    sheet.AddStored(stored);
  }
  EXPECT_EQ(sheet.ArrayPlanillaCells[5], Curr("150"));
  EXPECT_EQ(sheet.ArrayPlanillaCells[0], Curr("5"));
  EXPECT_EQ(sheet.Tasa(), Curr("5"));
  EXPECT_EQ(sheet.NumeroPlanilla(), "P-5");
}

class ImportItemSheetTest : public ImportSheetTest {
 protected:
  void SetUp() override {
    ImportSheetTest::SetUp();
    item.Aviso = [this](const std::string& text) { warnings.push_back(text); };
    item.CeldaItemDejada(0, Curr("6.5"), false);
  }
  ImportItemSheet item;
  std::vector<std::string> warnings;
};

TEST_F(ImportItemSheetTest, ExpensesAsAmountsOrShares) {
  item.CalcArrayPlanilla.fill(true);
  item.CeldaItemDejada(1, Curr("1000"), false);
  item.CeldaItemDejada(2, Curr("100"), false);
  EXPECT_EQ(item.ArrayPlanillaCells[3], Curr("1100"));
  // No general tariff: the share is of the item's CIF.
  item.CeldaItemDejada(4, Curr("10"), true);
  EXPECT_EQ(item.ArrayPlanillaCells[4], Curr("110"));
  EXPECT_TRUE(warnings.empty());
  // Customs as a share of the general sheet's 500, shown again as typed.
  item.ArrayFromTable[6] = Curr("500");
  item.CeldaItemDejada(6, Curr("20"), true);
  EXPECT_EQ(item.ArrayPlanillaCells[6], Curr("100"));
  EXPECT_EQ(item.TextoAlEntrar(6), "20%");
  EXPECT_EQ(item.TextoAlEntrar(16), "20%");  // its twin too
  EXPECT_EQ(item.TextoAlEntrar(2), "");
  // Nationalisation without a general amount: warned, 0.
  item.CeldaItemDejada(5, Curr("5"), true);
  EXPECT_EQ(warnings, std::vector<std::string>{kPorcentajesSinBase});
  EXPECT_EQ(item.ArrayPlanillaCells[5], Currency());
  // Plain-number cells take no share.
  item.CeldaItemDejada(1, Curr("1000"), true);
  EXPECT_FALSE(item.PorcentUsers[1]);
  EXPECT_EQ(item.ArrayPlanillaCells[10], Curr("1310"));
}

TEST_F(ImportItemSheetTest, PricesAndMarginsFromTheUnitCost) {
  item.CantidadDejada(Curr("10"));
  item.Precios[0] = {Currency(), Curr("25"), true};
  item.Precios[1] = {Currency(), Curr("40"), false};
  item.Precios[2] = {Currency(), Curr("100"), true};
  item.Precios[3] = {Currency(), Curr("120"), true};
  item.CeldaItemDejada(10, Curr("1500"), false);
  EXPECT_EQ(item.Unitario(), Curr("150"));
  EXPECT_EQ(item.LabelExtranjeraUnitario(), "150.00");
  EXPECT_EQ(item.Precios[0].Precio, Curr("200"));
  EXPECT_EQ(item.Precios[1].Precio, Curr("190"));
  EXPECT_EQ(item.Precios[2].Precio, Currency());  // a margin of the whole price
  EXPECT_EQ(item.Precios[3].Precio, Currency());  // or more: no price
  EXPECT_EQ(item.Precios[4].Precio, Curr("150"));  // no margin: the unit cost

  item.PrecioDejado(0, Curr("300"));
  EXPECT_EQ(item.Precios[0].Utilidad, Curr("50"));
  EXPECT_TRUE(item.Precios[0].Porcentaje);
  item.PrecioDejado(1, Curr("175"));
  EXPECT_EQ(item.Precios[1].Utilidad, Curr("25"));
  // A margin typed moves its price when left.
  item.MargenTecleado(1);
  item.MargenDejado(1, Curr("60"), false);
  EXPECT_EQ(item.Precios[1].Precio, Curr("210"));

  // Half the quantity: u 300 and every price again from its margin.
  item.CantidadDejada(Curr("5"));
  EXPECT_EQ(item.Unitario(), Curr("300"));
  EXPECT_EQ(item.Precios[0].Precio, Curr("600"));
  EXPECT_EQ(item.Precios[1].Precio, Curr("360"));
  EXPECT_EQ(item.Precios[4].Precio, Curr("300"));
  EXPECT_EQ(item.LabelNacionalUnitario(), "0.00");  // no local final cost typed
}

TEST_F(ImportItemSheetTest, TheLineKeepsItsSheet) {
  item.NumeroItem = "PL-7";
  item.Expediente = "EXP-1";
  item.ArrayFromTable[6] = Curr("500");
  item.CeldaItemDejada(1, Curr("1000"), false);
  item.CeldaItemDejada(6, Curr("20"), true);
  item.CantidadDejada(Curr("10"));
  item.Precios[0] = {Currency(), Curr("25"), true};
  item.ModifyUtilidImp.fill(true);
  item.RecalcPrices();
  const RegPlanillaImportacion record = item.ToRecord();
  EXPECT_EQ(record._Cantidad, Curr("10"));
  EXPECT_EQ(record._FactorCambio, Curr("6.5"));
  EXPECT_EQ(record.ValorPlanilla[10], Curr("1100"));
  EXPECT_TRUE(record.PorcentPlanilla[6] && record.PorcentPlanilla[16]);
  EXPECT_EQ(record.ValorGeneralPlanilla[6], Curr("20"));
  EXPECT_EQ(record.PreciosImp[0], Curr("146.6667"));
  EXPECT_TRUE(record.PorcentUt[0]);

  // Through the image and back into a cleared sheet.
  ImportItemSheet other;
  other.FromRecord(PlanillaFromImage(PlanillaImage(record)));
  EXPECT_EQ(other.ToRecord(), record);
  EXPECT_EQ(other.TextoAlEntrar(6), "20%");
  // Cleared: the factor stays, the general base too.
  item.BorrarItem();
  EXPECT_EQ(item.ArrayPlanillaCells[0], Curr("6.5"));
  EXPECT_EQ(item.ArrayPlanillaCells[10], Currency());
  EXPECT_EQ(item.ArrayFromTable[6], Curr("500"));
  EXPECT_EQ(item.ModifyUtilidImp, (std::array<bool, 6>{true, true, true, true, true, true}));
}

TEST(PriceRowsLayoutTest, RowsFollowTheNamedLevels) {
  std::array<std::string, 6> names{"Detal", "Mayor", "", "Gran mayor", "Especial", "Oferta"};
  const TPriceRowsLayout one(names, 6);
  EXPECT_EQ(one.Top, (std::array<int, 6>{45, 74, -1, 103, 132, 161}));
  EXPECT_EQ(one.Range, 196);
  EXPECT_EQ(one.Height, 145);
  EXPECT_EQ(one.FirstPrice, 10);
  EXPECT_EQ(one.LastPrice, 60);
  names[1] = names[4] = "";
  const TPriceRowsLayout three(names, 6);
  EXPECT_EQ(three.Height, 138);
  EXPECT_EQ(three.Range, 0);
  // A lot line: four rows at most.
  const TPriceRowsLayout lot({"1", "2", "3", "4", "5", "6"}, 4);
  EXPECT_EQ(lot.Top, (std::array<int, 6>{45, 74, 103, 132, -1, -1}));
}

TEST(ImportSheetRecordTest, ImagesFieldByField) {
  RegPlanillaImportacion record;
  record._NumeroPlanilla = "PL-2026-0001";
  record._NumeroExpendiente = "EXP 77";
  record._Cantidad = Curr("12");
  record._FactorCambio = Curr("36.5");
  record.UtilidadImp[5] = Curr("25");
  record.PreciosImp[0] = Curr("3.75");
  record.PorcentUt[5] = true;
  record.ValorPlanilla[20] = Curr("1234.5678");
  record.ValorGeneralPlanilla[1] = Curr("7");
  record.PorcentPlanilla[0] = record.PorcentPlanilla[20] = true;
  const auto image = PlanillaImage(record);
  EXPECT_EQ(PlanillaFromImage(image), record);
  // The shares at 520-540, one byte each; 541-543 zero.
  for (int i = 0; i < 21; ++i) EXPECT_EQ(image[520 + i], i == 0 || i == 20 ? 1 : 0) << i;
  EXPECT_EQ(image[541] | image[542] | image[543], 0);
  EXPECT_EQ(image[0], 12);  // the number's length byte
  EXPECT_EQ(image[176 + 5], 1);

  // A hand-made image read field by field.
  std::array<uint8_t, kRegPlanillaImportacionSize> hand{};
  const char number[] = "X1";
  hand[0] = 2;
  hand[1] = number[0], hand[2] = number[1];
  auto put = [&hand](std::size_t at, int64_t scaled) {
    for (int b = 0; b < 8; ++b) hand[at + b] = static_cast<uint8_t>(scaled >> (8 * b));
  };
  put(72, 65000);                 // factor 6.5
  put(184 + 8 * 5, 1500000);      // cell 5: 150
  put(352 + 8 * 6, 200000);       // general cell 6: 20
  hand[520 + 6] = 1;
  const RegPlanillaImportacion read = PlanillaFromImage(hand);
  EXPECT_EQ(read._NumeroPlanilla, "X1");
  EXPECT_EQ(read._FactorCambio, Curr("6.5"));
  EXPECT_EQ(read.ValorPlanilla[5], Curr("150"));
  EXPECT_EQ(read.ValorGeneralPlanilla[6], Curr("20"));
  EXPECT_TRUE(read.PorcentPlanilla[6]);
  EXPECT_FALSE(read.PorcentPlanilla[5]);

  // A short image reads as if padded with zeros; the posting's images
  // (zero at 520) read no shares.
  const RegPlanillaImportacion short_read = PlanillaFromImage(std::span(hand).first(80));
  EXPECT_EQ(short_read._FactorCambio, Curr("6.5"));
  EXPECT_EQ(short_read.ValorPlanilla[5], Currency());
  EXPECT_EQ(short_read.PorcentPlanilla, (std::array<bool, 21>{}));
}

}  // namespace
