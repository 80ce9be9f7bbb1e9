// Commissions, margins and discounts per price level on a master row, and
// where their rows go.
#include "masters/price_level_values.h"

#include <stdexcept>

#include "core/range_table_record.h"
#include "masters/range_table_editor.h"
#include "tests/masters/master_row_fixture.h"

namespace {

using PriceLevelValuesTest = MasterRowTest;

// Commission i is a percentage when bit 18 + i of the INDEXPORCENT column is set. Loading turns
// the bit into a "%" at the end of the text, and saving turns the "%" back into the bit.
TEST_F(PriceLevelValuesTest, BitsMarkThePercentages) {
  table->Edit();
  // 262144 is 2 to the 18th, so only Texts[0] gets a "%"; the amount in Texts[1] is shown without
  // one.
  table->FieldByName("FV_INDEXPORCENT")->SetAsInteger(262144);  // bit 18
  table->FieldByName("FV_COMISIONVTA1")->SetAsCurrency(Curr("2.5"));
  table->FieldByName("FV_COMISIONVTA2")->SetAsCurrency(Curr("10"));
  table->Post();
  TComisionValues values;
  values.LoadData(*table, 'V');
  EXPECT_EQ(values.Texts[0], "2.50%");
  EXPECT_EQ(values.Texts[1], "10.00");
  for (int i = 2; i < kComisiones; ++i) EXPECT_EQ(values.Texts[i], "0.00") << i;

  // "%" only on CobrosMinimo: bit 31, the Integer's sign.
  for (std::string& text : values.Texts) text = "1.00";
  values.Texts[13] = "1.00%";
  uint32_t bits = 0;
  table->Edit();
  // SaveData writes the amounts but only collects the bits in the variable; the caller has to
  // store them, as the next line does.
  values.SaveData(*table, bits, 'V');
  table->FieldByName("FV_INDEXPORCENT")->SetAsInteger(static_cast<int32_t>(bits));
  table->Post();
  // Index 13 gives bit 18 + 13 = 31. Alone in a signed 32-bit integer that is the lowest value,
  // and loading must still read it as a plain bit.
  EXPECT_EQ(table->FieldByName("FV_INDEXPORCENT")->AsInteger(), INT32_MIN);
  values.LoadData(*table, 'V');
  EXPECT_EQ(values.Texts[13], "1.00%");
  EXPECT_EQ(values.Texts[0], "1.00");
}

// A cleaned form has every "%" and every active mark set. Commissions fill bits 18 to 31, and the
// department's margins, discounts and active marks fill bits 0 to 17.
TEST_F(PriceLevelValuesTest, CleanFormsGiveTheNewRecordsBits) {
  TComisionValues seller;
  TUtilidadDescuentoValues department;
  seller.CleanForm();
  department.CleanForm();
  uint32_t seller_bits = 0;
  uint32_t department_bits = 0;
  table->Edit();
  seller.SaveData(*table, seller_bits, 'V');
  // The same commissions are saved again under the department's prefix. This call and the next add
  // to one variable, and neither may clear the other's bits.
  seller.SaveData(*table, department_bits, 'D');
  department.SaveData(*table, department_bits);
  table->Post();
  // The 14 upper and 18 lower bits together set all 32, which reads as -1. The seller has only the
  // upper ones: 0xFFFC0000, or -262144.
  EXPECT_EQ(static_cast<int32_t>(department_bits), -1);
  EXPECT_EQ(static_cast<int32_t>(seller_bits), -262144);
  // Removing a "%" clears its bit on the next save.
  department.Descuento[2] = "5.00";
  department.Activo[5] = false;
  // Starts from zero, because saving adds bits and would not remove the old ones.
  uint32_t rebuilt = 0;
  table->Edit();
  department.SaveData(*table, rebuilt);
  table->FieldByName("FD_INDEXPORCENT")->SetAsInteger(static_cast<int32_t>(rebuilt));
  table->Post();
  // Margins use bits 0 to 5, discounts 6 to 11 and active marks 12 to 17. Descuento[2] is
  // therefore bit 6 + 2 = 8 and Activo[5] is bit 12 + 5 = 17. No commissions were saved here, so
  // the upper bits are zero.
  EXPECT_EQ(rebuilt, 0x3FFFFu & ~(1u << 8) & ~(1u << 17));
  TUtilidadDescuentoValues loaded;
  loaded.LoadData(*table);
  EXPECT_EQ(loaded.Descuento[2], "5.00");
  EXPECT_EQ(loaded.Utilidad[0], "0.00%");
  EXPECT_FALSE(loaded.Activo[5]);
  EXPECT_TRUE(loaded.Activo[0]);
}

// All texts are converted before the first is written: the valid 7.00 ahead of the bad text must
// not reach the row, and the bits stay as they were.
TEST_F(PriceLevelValuesTest, ATextThatIsNotANumberStopsTheSaveBeforeWriting) {
  TComisionValues values;
  values.Texts[0] = "7.00";
  values.Texts[4] = "abc";
  uint32_t bits = 0;
  table->Edit();
  try {
    values.SaveData(*table, bits, 'V');
    FAIL() << "no error";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "El valor abc no es un número válido.");
  }
  EXPECT_EQ(table->FieldByName("FV_COMISIONVTA1")->AsCurrency(), Currency());
  EXPECT_EQ(bits, 0u);
  // Leaves edit mode without storing anything.
  table->Cancel();
}

// Three states are passed in turn: no editor attached, an editor loaded but not shown, and one
// shown and accepted. Only the last may change the BLOB.
TEST_F(PriceLevelValuesTest, ToleranceTableOnlyWhenItsEditorWasShown) {
  RegTablasToleran stored;
  stored.EjeYPorcent = true;
  stored.EjesVentas[0] = {Curr("0"), Curr("30"), Curr("10"), {}};
  stored.EjesCobros[0] = {Curr("1"), Curr("2"), Curr("3"), {}};
  const auto image = TablasToleranImage(stored);
  SetBlob("FV_TOLERANCIA", {image.begin(), image.end()});

  // No editor set: the column is left alone, the commissions handled.
  TComisionValues values;
  values.LoadData(*table, 'V');
  uint32_t bits = 0;
  table->Edit();
  values.SaveData(*table, bits, 'V');
  table->Post();
  EXPECT_EQ(Blob("FV_TOLERANCIA"), std::vector<uint8_t>(image.begin(), image.end()));

  TRangeTableEditor tolerancia;
  // The values only point to the editor, which must stay alive while they load or save.
  values.Tolerancia = &tolerancia;
  values.LoadData(*table, 'V');
  EXPECT_EQ(tolerancia.VentasHasta[0], Curr("30"));
  EXPECT_EQ(tolerancia.CobrosHasta[0], Currency());  // not this column's
  table->Edit();
  values.SaveData(*table, bits, 'V');  // never shown: untouched
  table->Post();
  EXPECT_EQ(Blob("FV_TOLERANCIA"), std::vector<uint8_t>(image.begin(), image.end()));

  tolerancia.Show();
  // The change is made in the Data columns, and Accept takes it over into the table that is saved.
  tolerancia.DataHasta[0] = Curr("60");
  tolerancia.Accept();
  table->Edit();
  values.SaveData(*table, bits, 'V');
  table->Post();
  const RegTablasToleran saved = TablasToleranFromImage(Blob("FV_TOLERANCIA"));
  // Only the upper limit changed, from 30 to 60; the lower limit and the result come from the
  // loaded row.
  EXPECT_EQ(saved.EjesVentas[0], (EjesTabla{Curr("0"), Curr("60"), Curr("10"), {}}));
  EXPECT_FALSE(saved.EjeYPorcent);
  // The stored Cobros rows were not loaded for this column, so the saved record has the defaults
  // there.
  EXPECT_EQ(saved.EjesCobros, RegTablasToleran{}.EjesCobros);
}

// A level with an empty name gets no row, and the rows below move up into its place.
TEST_F(PriceLevelValuesTest, RowsOfUnnamedLevelsCloseUp) {
  const std::array<std::string, 6> names = {"Detal:", "Mayor:", "", "Especial:", "Oferta:", "Otro:"};
  const TComisionLayout commissions = ComisionRowLayout(names);
  std::vector<int> tops;
  for (const TLevelRow& row : commissions.Rows) {
    if (row.Visible) tops.push_back(row.Top);
  }
  // Six rows remain visible although one of the six levels is hidden, so the commissions have a
  // row beyond the levels.
  EXPECT_EQ(tops, (std::vector<int>{16, 45, 75, 104, 133, 163}));
  EXPECT_FALSE(commissions.Rows[2].Visible);
  EXPECT_EQ(commissions.WindowHeight, 358);
  // The hint takes the level's name without its final colon.
  EXPECT_EQ(commissions.Rows[0].Hint, "Indique comisiones (Bolívares. o %) para Detal");
  const TUtilidadLayout margins = UtilidadRowLayout(names, 21);
  tops.clear();
  for (const TLevelRow& row : margins.Margins) {
    if (row.Visible) tops.push_back(row.Top);
  }
  EXPECT_EQ(tops, (std::vector<int>{24, 54, 85, 115, 146}));
  // The fourth level takes the third place, the same 85 as its margin.
  EXPECT_EQ(margins.Discounts[3].Top, 85);
  EXPECT_EQ(margins.ActiveHeight, 26);
  // One hidden level makes the window and the group lower by one row height of 26.
  EXPECT_EQ(margins.WindowHeight, 322 - 26);
  EXPECT_EQ(margins.GroupHeight, 217 - 26);
  EXPECT_EQ(margins.Discounts[1].Hint, "Indique descuento (Bolívares. o %) para Mayor");
}

}  // namespace
