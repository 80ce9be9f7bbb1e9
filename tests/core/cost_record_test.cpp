/*
 * Pins down the byte layout of RegCostos and the way its prices are hidden in storage.
 * WriteFixedCostos hides the prices under a slot recorded in IndexPrecioH and leaves noise in the
 * clear fields; CostosImage and CostosFromImage convert to bytes and back, and ReadFixedCostos
 * restores the prices. Tests that need a known slot replace Environment().Random, which, like the
 * settings, is shared state that the fixture resets around each test. The rest covers taxes,
 * recalculation from a foreign price, and CostsAndPricesFromImage, which must agree with the full
 * read.
 */
#include "core/cost_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/environment.h"
#include "core/settings.h"
#include "tests/core/core_fixture.h"

namespace {

class CostRecordTest : public CoreTest {};

Currency Amount(const char* text) { return Currency::Parse(text); }

// A working record with distinct values in every field a reader needs.
RegCostos WorkingRecord() {
  // IndexPrecioH and the foreign prices keep their defaults, so the record has no valid slot and
  // is not recalculated until a test sets them.
  RegCostos r;
  r.CodeCompra = "COMPRA-Ñ";
  r.CostoAnteriorBs = Amount("10.5");
  r.CostoAnteriorEx = Amount("1.25");
  r.CostoActualBs = Amount("11");
  r.CostoActualEx = Amount("1.3");
  r.CostoPromedioBs = Amount("10.75");
  r.CostoPromedioEx = Amount("1.275");
  r.MImpuesto1 = Amount("16");
  r.PorcentImp1 = true;
  r.NumeroDeLote = "L-001";
  r.FechaVencimiento = 46000;
  // The level's index goes into its prices, so a mix-up of levels shows: index 2 has 102 before
  // tax, 118 in total and TipoRound 2.
  for (int i = 0; i < kPriceLevels; ++i) {
    RegUnPrecio& p = r.Precios[static_cast<std::size_t>(i)];
    p.SinImpuesto = Currency::FromInteger(100 + i);
    p.TotalPrecio = Currency::FromInteger(116 + i);
    p.Utilidad = Currency::FromInteger(20 + i);
    p.MtoImpuesto1 = Currency::FromInteger(16);
    p.TipoRound = static_cast<uint8_t>(i);
  }
  return r;
}

// The lowest byte comes first, so the loop starts from the last one: EC A3 01 and five zeros give
// 0x1A3EC, which is 107,500. The offset must leave eight bytes in the image.
uint64_t Le64(const std::array<uint8_t, kRegCostosSize>& image, std::size_t offset) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | image[offset + static_cast<std::size_t>(i)];
  return value;
}

TEST_F(CostRecordTest, ImageHoldsTheWorkingFieldsAtTheirOffsets) {
  RegCostos r = WorkingRecord();
  r.IndexPrecioH = 2.5;
  const auto image = CostosImage(r);
  // 387 bytes come before the price levels, then six levels of 320 bytes each.
  ASSERT_EQ(image.size(), 2307u);
  // Currency 10.75 is the integer 107,500.
  EXPECT_EQ(Le64(image, 207), 107500u);
  // CostoAnteriorBs is 10.5 and MImpuesto1, on the next line, is 16; both are stored times 10,000.
  EXPECT_EQ(Le64(image, 124), 105000u);
  EXPECT_EQ(Le64(image, 255), 160000u);
  // 2.5 as a double: 0x4004000000000000.
  EXPECT_EQ(Le64(image, 181), 0x4004000000000000u);
  EXPECT_EQ(image[292], 1);  // PorcentImp1
  // "COMPRA-Ñ" as a short text in Windows-1252.
  EXPECT_EQ(image[30], 8);
  // The length is at 30, so the eighth character is at 38. In UTF-8 the Ñ would take two bytes and
  // the length would be 9.
  EXPECT_EQ(image[38], 0xD1);
  // Price level 3 starts at 387 + 2 × 320: SinImpuesto at +200, TipoRound at +288.
  EXPECT_EQ(Le64(image, 387 + 640 + 200), 1020000u);
  EXPECT_EQ(image[387 + 640 + 288], 2);
  // The image reads back as the same record.
  EXPECT_EQ(CostosFromImage(image), r);
}

TEST_F(CostRecordTest, ExtendedValuesAreTrueX87Bytes) {
  struct Case {
    double value;
    std::array<uint8_t, 10> bytes;
  };
  // Eight bytes of significand, lowest first, with its leading 1 stored, then the sign and an
  // exponent biased by 16383. 3.5 is 1.75 × 2, so the significand starts with E0 and the exponent
  // is 0x4000. For 0.1 the low 11 bits are zero because the value is widened from a double, which
  // is why it converts back exactly.
  const Case cases[] = {
      {0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00}},
      {1.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
      {-2.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}},
      {3.5, {0, 0, 0, 0, 0, 0, 0, 0xE0, 0x00, 0x40}},
      {0.1, {0x00, 0xD0, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtendedFromDouble(c.value), c.bytes) << c.value;
    EXPECT_EQ(ExtendedToDouble(c.bytes), c.value) << c.value;
  }
}

TEST_F(CostRecordTest, StoringHidesThePricesAndReadingGivesThemBackWhateverTheSlot) {
  // Every slot in turn: the source returns the same draw each time, so the
  // slot (RandomAllow(0, 5) = 1 + draw) is 1 + draw.
  for (int draw = 0; draw < 4; ++draw) {
    // A request whose range is not above the draw gets 0, which keeps the result below any
    // positive range.
    Environment().Random = [draw](int32_t range) { return range > draw ? draw : 0; };
    const RegCostos working = WorkingRecord();
    RegCostos stored = working;
    WriteFixedCostos(stored);
    // The slot is the whole part of the selector less its offset; a fraction may remain and is
    // dropped here.
    EXPECT_EQ(std::trunc(stored.IndexPrecioH - kCostosSelectorOffset), draw + 1);
    EXPECT_TRUE(stored.Code16);
    EXPECT_TRUE(stored.Precios[5].Code46);
    EXPECT_FALSE(stored.Precios[5].Code44);

    // The form for a const record gives the same image.
    EXPECT_EQ(FixedCostosImage(working), CostosImage(stored));

    RegCostos read = CostosFromImage(CostosImage(stored));
    ReadFixedCostos(read);
    EXPECT_EQ(read.CostoPromedioBs, working.CostoPromedioBs);
    for (int i = 0; i < kPriceLevels; ++i) {
      const std::size_t level = static_cast<std::size_t>(i);
      EXPECT_EQ(read.Precios[level].SinImpuesto, working.Precios[level].SinImpuesto) << "slot " << draw + 1;
      EXPECT_EQ(read.Precios[level].TotalPrecio, working.Precios[level].TotalPrecio) << "slot " << draw + 1;
      EXPECT_EQ(read.Precios[level].Utilidad, working.Precios[level].Utilidad);
    }
    EXPECT_EQ(read.CodeCompra, working.CodeCompra);
    EXPECT_EQ(read.NumeroDeLote, working.NumeroDeLote);
    // Reading twice gives the same record.
    RegCostos again = read;
    ReadFixedCostos(again);
    EXPECT_EQ(again, read);
  }
}

TEST_F(CostRecordTest, ClearPricesAndDecoysAreNoiseThatChangesFromOneStoringToTheNext) {
  const RegCostos working = WorkingRecord();
  RegCostos first = working;
  RegCostos second = working;
  // The fixture has restored the default random source, so the two storings draw separately; the
  // differences checked below depend on that.
  WriteFixedCostos(first);
  WriteFixedCostos(second);
  EXPECT_NE(first.Precios[0].SinImpuesto, working.Precios[0].SinImpuesto);
  EXPECT_NE(first.Precios[0].TotalPrecio, working.Precios[0].TotalPrecio);
  EXPECT_NE(CostosImage(first), CostosImage(second));
  EXPECT_NE(first.Code02, second.Code02);
  // Decoy texts hold characters 2 to 249 only.
  for (unsigned char c : first.Code07) {
    EXPECT_GE(c, 2);
    EXPECT_LE(c, 249);
  }
  EXPECT_EQ(first.Code07.size(), 10u);
  // A true extended value: the explicit integer bit is set.
  EXPECT_EQ(first.Code02[7] & 0x80, 0x80);
}

TEST_F(CostRecordTest, RecordsWithoutAValidSlotReadBackUnchanged) {
  const std::vector<uint8_t> zeros(kRegCostosSize, 0);
  RegCostos never_stored = CostosFromImage(zeros);
  ReadFixedCostos(never_stored);
  EXPECT_EQ(CostosImage(never_stored), CostosImage(CostosFromImage(zeros)));

  // None of these selectors names a slot from 1 to 4: NaN, infinity and the huge values have no
  // usable whole part, 0.5 above the offset truncates to 0, and 5 is one past the last slot.
  for (double selector : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300,
                          -1e300, kCostosSelectorOffset + 0.5, kCostosSelectorOffset + 5}) {
    RegCostos r = WorkingRecord();
    r.CostoPromedio2 = Amount("999");
    r.IndexPrecioH = selector;
    // Images are compared instead of records because a NaN selector is not equal to itself, while
    // its bytes are.
    const auto before = CostosImage(r);
    ReadFixedCostos(r);
    EXPECT_EQ(CostosImage(r), before) << selector;
  }
  // A short BLOB reads as if padded with zeros.
  const std::vector<uint8_t> short_blob(10, 0);
  EXPECT_EQ(CostosImage(CostosFromImage(short_blob)), CostosImage(RegCostos()));
}

TEST_F(CostRecordTest, TaxesAndRecalculationFromTheForeignPrice) {
  RegCostos r;
  r.MImpuesto1 = Currency::FromInteger(16);
  r.PorcentImp1 = true;
  r.Precios[0].SinImpuesto = Currency::FromInteger(100);
  Settings().Impuesto1 = true;
  Settings().Impuesto2 = false;
  // 16 % of 100 is 16. The other argument pairs below give zero and do not fail.
  EXPECT_EQ(GetImpuesto(r, 0, 1), Currency::FromInteger(16));
  EXPECT_EQ(GetImpuesto(r, 1, 1), Currency());
  EXPECT_EQ(GetImpuesto(r, 2, 1), Currency());
  EXPECT_EQ(GetImpuesto(r, 0, 7), Currency());
  // The exemption wins over a rate that is set and enabled.
  r.Excento1 = true;
  EXPECT_EQ(GetImpuesto(r, 0, 1), Currency());
  r.Excento1 = false;
  r.PorcentImp1 = false;
  EXPECT_EQ(GetImpuesto(r, 0, 1), Currency::FromInteger(16));  // a fixed amount
  r.PorcentImp1 = true;

  // 16 % on 100 gives 116 after recalculation from a foreign price of 10 at 10.
  Settings().FactorAplicar = 10;
  r.Precios[0].TotalPrecioEx = Currency::FromInteger(10);
  // Starts away from zero so that the reset to 0 made by the recalculation can be seen.
  r.Precios[0].TipoRound = 3;
  RecalculandoPreciosIVA(r);
  EXPECT_EQ(r.Precios[0].SinImpuesto, Currency::FromInteger(100));
  EXPECT_EQ(r.Precios[0].MtoImpuesto1, Currency::FromInteger(16));
  EXPECT_EQ(r.Precios[0].TotalPrecio, Currency::FromInteger(116));
  EXPECT_EQ(r.Precios[0].TipoRound, 0);

  // Level 1 without a foreign price: stored prices stay, even where other
  // levels have one.
  RegCostos kept = WorkingRecord();
  // The factor is still 10 here, so it is the missing price at index 0 that stops the
  // recalculation, not the setting.
  kept.Precios[1].TotalPrecioEx = Currency::FromInteger(5);
  const RegCostos before = kept;
  RecalculandoPreciosIVA(kept);
  EXPECT_EQ(kept, before);

  // With factor 0 reading never recalculates.
  Settings().FactorAplicar = 0;
  RegCostos plain = WorkingRecord();
  plain.Precios[0].TotalPrecioEx = Currency::FromInteger(10);
  const RegCostos unchanged = plain;
  // This record was never stored, so it has no valid slot either and neither step of the read may
  // change it.
  ReadFixedCostos(plain);
  EXPECT_EQ(plain, unchanged);
}

TEST_F(CostRecordTest, CostsAndPricesReadFromAnImageAreThoseOfTheWholeRecord) {
  // What a report reads of an image must be what reading the whole record
  // and its working values gives, whatever slot, selector or factor.
  struct Case {
    const char* name;
    int draw;              // the slot is 1 + draw; -1 keeps the record as it is
    double selector;       // with draw -1
    double factor;         // FactorAplicar
    std::size_t length;    // bytes of the BLOB kept
  };
  const Case cases[] = {
      {"slot 1", 0, 0, 0, kRegCostosSize},
      {"slot 2", 1, 0, 0, kRegCostosSize},
      {"slot 3", 2, 0, 0, kRegCostosSize},
      {"slot 4, recalculated from the foreign price", 3, 0, 10, kRegCostosSize},
      {"no valid slot", -1, std::numeric_limits<double>::quiet_NaN(), 0, kRegCostosSize},
      {"no valid slot, recalculated", -1, kCostosSelectorOffset + 5, 10, kRegCostosSize},
      {"short BLOB", 1, 0, 0, 400},
      {"empty BLOB", 1, 0, 10, 0},
  };
  Settings().Impuesto1 = Settings().Impuesto2 = true;
  for (const Case& c : cases) {
    RegCostos working = WorkingRecord();
    working.MImpuesto2 = Amount("3");
    // An exempt second tax tells the two paths apart: the stored amounts set below are not zero,
    // but a recalculation makes them zero.
    working.Excento2 = true;
    working.CostoPromedio3 = Amount("7.5");
    for (int i = 0; i < kPriceLevels; ++i) {
      RegUnPrecio& p = working.Precios[static_cast<std::size_t>(i)];
      p.MtoImpuesto2 = Currency::FromInteger(2 + i);
      p.TotalPrecioEx = Currency::FromInteger(10 + i);
    }
    std::array<uint8_t, kRegCostosSize> image{};
    // With a draw the record goes through the hiding writer; without one its fields are written as
    // they are, under a selector that names no slot.
    if (c.draw >= 0) {
      Environment().Random = [draw = c.draw](int32_t range) { return range > draw ? draw : 0; };
      image = FixedCostosImage(working);
    } else {
      working.IndexPrecioH = c.selector;
      image = CostosImage(working);
    }
    Settings().FactorAplicar = c.factor;
    // The span only views the image, so the array must outlive it. A length of 400 cuts the record
    // 13 bytes into the first price level, and 0 leaves nothing but defaults.
    const std::span<const uint8_t> blob(image.data(), c.length);
    RegCostos whole = CostosFromImage(blob);
    ReadFixedCostos(whole);
    const TCostsAndPrices read = CostsAndPricesFromImage(blob);
    EXPECT_EQ(read, CostsAndPricesOf(whole)) << c.name;
    // A cut BLOB has lost fields, so only full ones can be compared with the working record.
    if (c.length == kRegCostosSize) {
      EXPECT_EQ(read.CostoActualBs, working.CostoActualBs) << c.name;
      // At index 5 the stored amount is 2 + 5 = 7; with a factor of 10 the exemption turns it into
      // zero.
      EXPECT_EQ(read.Precios[5].MtoImpuesto2, c.factor > 0 ? Currency() : working.Precios[5].MtoImpuesto2) << c.name;
    }
    // Original prices can be expected only without recalculation, which would replace the 102 at
    // index 2 with a price made from its foreign price of 12.
    if (c.draw >= 0 && c.factor == 0 && c.length == kRegCostosSize) {
      EXPECT_EQ(read.CostoPromedioBs, working.CostoPromedioBs) << c.name;
      EXPECT_EQ(read.Precios[2].SinImpuesto, working.Precios[2].SinImpuesto) << c.name;
    }
  }
}

}  // namespace
