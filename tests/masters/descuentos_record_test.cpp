// The prompt-payment discount table: its 488-byte image against one made by
// hand, short and long BLOBs, the rule that an editor never shown writes
// nothing, typed cells and the automatic completion of ranges.
#include "masters/descuentos_record.h"

#include "tests/masters/master_row_fixture.h"

namespace {

using DescuentosRecordTest = MasterRowTest;
constexpr const char* kField = "FV_TABLACOMVOLUMEN";

// A little-endian 64-bit integer at `offset` of a hand-made image.
void Put(std::vector<uint8_t>& image, std::size_t offset, std::vector<uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

TEST_F(DescuentosRecordTest, TheTablesImageIsTheHandMadeOne) {
  // (0 to 15 days: 5 % + 0), (15 to 30: 2.5 % + 0), as percentages.
  TDescuentosTable d;
  d.HasShow = true;
  ASSERT_TRUE(d.CheckPorcentaje);
  const struct {
    TDescuentosTable::TColumn column;
    int row;
    const char* text;
  } typed[] = {{TDescuentosTable::kHasta, 0, "15"},
               {TDescuentosTable::kResult, 0, "5"},
               {TDescuentosTable::kHasta, 1, "30"},
               {TDescuentosTable::kResult, 1, "2,5"}};
  FormatSettings().DecimalSeparator = ',';
  FormatSettings().ThousandSeparator = '.';
  for (const auto& cell : typed) ASSERT_TRUE(d.SetCell(cell.column, cell.row, cell.text)) << cell.text;
  d.DescuentoDesde[1] = Curr("15");
  std::vector<uint8_t> golden(488, 0);
  golden[0] = 1;
  Put(golden, 16, {0xF0, 0x49, 0x02});  // row 0: to 150000
  Put(golden, 24, {0x50, 0xC3});        //        first discount 50000
  Put(golden, 40, {0xF0, 0x49, 0x02});  // row 1: from 150000
  Put(golden, 48, {0xE0, 0x93, 0x04});  //        to 300000
  Put(golden, 56, {0xA8, 0x61});        //        first discount 25000
  const auto image = TablasDescuentoImage(d.Record());
  EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.end()), golden);
  // Saved through the BLOB and read back by another instance.
  this->table->Edit();
  d.SaveData(*this->table, kField);
  this->table->Post();
  EXPECT_EQ(Blob(kField), golden);
  TDescuentosTable other;
  other.LoadData(*this->table, kField);
  EXPECT_EQ(other.Record(), d.Record());
  EXPECT_EQ(other.Record().EjesDescuento[1].EjeZ, Curr("2.5"));
}

TEST_F(DescuentosRecordTest, ShortLongAndEmptyBlobs) {
  // Empty: fifteen zero rows, amounts (the box unchecked).
  TDescuentosTable d;
  d.LoadData(*this->table, kField);
  EXPECT_FALSE(d.CheckPorcentaje);
  EXPECT_EQ(d.Record(), RegTablasDescuento());
  // 100 bytes: the rows past them read as zero.
  std::vector<uint8_t> short_blob(100, 0);
  short_blob[0] = 1;
  Put(short_blob, 16, {0x10, 0x27});  // row 0 to 1 day
  Put(short_blob, 96, {0x10, 0x27});  // row 2's second discount, its last bytes
  Put(short_blob, 99, {0x00});
  SetBlob(kField, short_blob);
  d.LoadData(*this->table, kField);
  EXPECT_TRUE(d.CheckPorcentaje);
  EXPECT_EQ(d.DescuentoHasta[0], Curr("1"));
  EXPECT_EQ(d.DescuentoResult2[2], Curr("1"));
  EXPECT_EQ(d.DescuentoDesde[3], Currency());
  // 600 bytes: never shown, a save leaves them; once shown, 488 written.
  std::vector<uint8_t> long_blob(600, 0x11);
  long_blob[0] = 0;
  SetBlob(kField, long_blob);
  d.LoadData(*this->table, kField);
  this->table->Edit();
  d.SaveData(*this->table, kField);
  this->table->Post();
  EXPECT_EQ(Blob(kField), long_blob);
  d.HasShow = true;
  this->table->Edit();
  d.SaveData(*this->table, kField);
  this->table->Post();
  const std::vector<uint8_t> saved = Blob(kField);
  ASSERT_EQ(saved.size(), 488u);
  EXPECT_TRUE(std::equal(saved.begin() + 8, saved.end(), long_blob.begin() + 8));
  EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 1, saved.begin() + 8), std::vector<uint8_t>(7, 0));
}

TEST_F(DescuentosRecordTest, TypedCellsAndTheCompletionOfRanges) {
  TDescuentosTable d;
  // Row 0 from 0 to 10, the to-days column left: row 1 from 10 to 20.
  ASSERT_TRUE(d.SetCell(TDescuentosTable::kHasta, 0, "10"));
  d.CheckValue(0, 0);
  EXPECT_EQ(d.DescuentoDesde[1], Curr("10"));
  EXPECT_EQ(d.DescuentoHasta[1], Curr("20"));
  // Enter on row 2 of the to-days column: from the row above, 20 to 30.
  d.CheckValue(1, 2);
  EXPECT_EQ(d.DescuentoDesde[2], Curr("20"));
  EXPECT_EQ(d.DescuentoHasta[2], Curr("30"));
  // To-days of 5 on row 2, under row 1's 20: it and every row below lose
  // their days, never their discounts.
  d.CheckValue(0, 2);
  ASSERT_EQ(d.DescuentoHasta[3], Curr("40"));
  ASSERT_TRUE(d.SetCell(TDescuentosTable::kResult, 3, "1"));
  ASSERT_TRUE(d.SetCell(TDescuentosTable::kHasta, 2, "5"));
  d.RebuildData();
  for (int row : {2, 3}) {
    EXPECT_EQ(d.DescuentoDesde[row], Currency()) << row;
    EXPECT_EQ(d.DescuentoHasta[row], Currency()) << row;
  }
  EXPECT_EQ(d.DescuentoHasta[1], Curr("20"));
  EXPECT_EQ(d.DescuentoResult[3], Curr("1"));
  // What each column refuses, the cell left as it was.
  const struct {
    bool percent;
    TDescuentosTable::TColumn column;
    const char* text;
    bool accepted;
  } cases[] = {
      {true, TDescuentosTable::kResult, "150", false},  // more than the payment
      {true, TDescuentosTable::kResult2, "100", true},
      {false, TDescuentosTable::kResult, "150", true},  // an amount
      {false, TDescuentosTable::kResult, "1,500.25", true},
      {true, TDescuentosTable::kResult, "-5", false},
      {true, TDescuentosTable::kHasta, "12345", false},
      {true, TDescuentosTable::kHasta, "7.5", false},
      {true, TDescuentosTable::kDesde, "7", false},      // not editable
      {true, TDescuentosTable::kResult, "abc", false},
      {true, TDescuentosTable::kResult, "", true},       // empty is 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    d.CheckPorcentaje = c.percent;
    d.DescuentoResult[5] = d.DescuentoResult2[5] = d.DescuentoHasta[5] = Curr("3");
    EXPECT_EQ(d.SetCell(c.column, 5, c.text), c.accepted);
    if (!c.accepted && c.column != TDescuentosTable::kDesde) {
      EXPECT_EQ(d.Cell(c.column, 5), Curr("3"));
    }
  }
  // A read-only instance takes nothing.
  d.InsideHelp = true;
  EXPECT_FALSE(d.SetCell(TDescuentosTable::kResult, 0, "1"));
}

}  // namespace
