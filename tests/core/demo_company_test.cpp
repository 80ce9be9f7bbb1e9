// The demo company as another reader sees it through the engine: every
// product's stored cost record reads back, through ReadFixedCostos, to its
// cost and its price with 16 % VAT on all six levels; the lot and matrix
// products keep their category's stock handling.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/cost_record.h"
#include "core/schema/company_installer.h"
#include "engine/cursor/data_cursor.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "tests/core/core_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using nuxtor::TDataCursor;

class DemoCompanyTest : public CoreTest {};

// The buffer is one byte longer than the field's DataSize and starts zeroed, so a text that fills
// its field still ends in a zero and can be read as a C string. A blank field comes back as "",
// whatever the buffer holds.
std::string Text(TDataCursor& cursor, const uint8_t* record, const char* field) {
  std::vector<uint8_t> value(static_cast<std::size_t>(cursor.GetFieldDefinitionByName(field).DataSize) + 1, 0);
  bool blank = false;
  cursor.GetFieldByName(field, record, blank, value.data());
  return blank ? "" : reinterpret_cast<const char*>(value.data());
}

// Reads a blob in the order the cursor needs: OpenBlob gives the size for the buffer, GetBlob
// copies from offset 0, and FreeBlob lets go of the blob before the return. The vector is cut to
// the count GetBlob reports, so a short read leaves no zero bytes at its end.
std::vector<uint8_t> Blob(TDataCursor& cursor, uint8_t* record, const char* field) {
  const int32_t number = cursor.GetFieldDefinitionByName(field).FieldNum;
  int32_t size = 0;
  cursor.OpenBlob(number, record, TDataCursor::kBlobRead, false, false, size);
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
  int32_t count = 0;
  cursor.GetBlob(number, record, 0, bytes.data(), size, count);
  cursor.FreeBlob(number, record);
  bytes.resize(static_cast<std::size_t>(count));
  return bytes;
}

TEST_F(DemoCompanyTest, ProductCostRecordsReadBackToTheirPrices) {
  kelvo_test::TempDir dir;
  const std::string folder = dir.File("Kelvo");
  InstallCompany(folder, true);

  // The map lives outside the block below, so the session and the cursor are gone before the
  // checks run on the copied records.
  std::map<std::string, RegCostos> costs;
  {
    nuxtor::TDataSession session(nuxtor::DataEngine());
    nuxtor::TDataDirectory* data =
        session.OpenDataDirectory("demo_data", folder + "/Empre001/Data", false, false, false);
    // Declared after the session, so it is destroyed first. The cursor works on a directory the
    // session opened and must not outlive it.
    TDataCursor cursor(data);
    cursor.SetTableName("SFixed");
    cursor.SetReadOnly(true);
    cursor.OpenCursor();
    std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
    // The cursor is placed before the first record, and each GetNextRecord then moves on and fills
    // the same buffer. Any result other than 0 ends the loop.
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
      // SFixed also holds rows of other types; the rows marked "B" are the ones whose cost record
      // is checked here.
      if (Text(cursor, record.data(), "FX_TIPO") != "B") continue;
      const std::vector<uint8_t> image = Blob(cursor, record.data(), "FX_COSTOS");
      EXPECT_EQ(image.size(), kRegCostosSize);
      RegCostos stored = CostosFromImage(image);
      // ReadFixedCostos changes the decoded record in place, so what goes into the map is the
      // record after that step, not the raw image.
      ReadFixedCostos(stored);
      costs[Text(cursor, record.data(), "FX_CODIGO")] = stored;
    }
    cursor.CloseCursor(false);
  }

  // The map is keyed by FX_CODIGO, so this counts distinct codes. It is an ASSERT because
  // at("P0001") below would throw on a missing product.
  ASSERT_EQ(costs.size(), 5u);
  const RegCostos& harina = costs.at("P0001");
  EXPECT_EQ(harina.CostoPromedioBs, Currency::Parse("1.2"));
  EXPECT_EQ(harina.MImpuesto1, Currency::FromInteger(16));
  // The six levels carry the same amounts: 1.5 without tax, plus 16 % of it (0.24), gives 1.74.
  for (const RegUnPrecio& level : harina.Precios) {
    EXPECT_EQ(level.SinImpuesto, Currency::Parse("1.5"));
    EXPECT_EQ(level.TotalPrecio, Currency::Parse("1.74"));
  }
}

// Each product's stock handling beside its category's: the windows read
// the product's alone, so a lot product left at 0 was never taken by lot.
TEST_F(DemoCompanyTest, LotAndMatrixProductsKeepTheirCategorysHandling) {
  kelvo_test::TempDir dir;
  const std::string folder = dir.File("Kelvo");
  InstallCompany(folder, true);
  // Seeds the lot and matrix products into the installed company before the session below opens
  // its data folder.
  SeedDemoLotsAndMatrix(folder);

  nuxtor::TDataSession session(nuxtor::DataEngine());
  nuxtor::TDataDirectory* data = session.OpenDataDirectory("demo_data", folder + "/Empre001/Data", false, false, false);
  // code -> handling, and the key of each row (its category for a product).
  auto read = [&](const char* table, const char* code, const char* handling, const char* key) {
    std::map<std::string, std::pair<std::string, int32_t>> rows;
    TDataCursor cursor(data);
    cursor.SetTableName(table);
    cursor.SetReadOnly(true);
    cursor.OpenCursor();
    std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
    for (cursor.SetToBegin(); cursor.GetNextRecord(record.data()) == 0;) {
      // The handling is a 32-bit number, read into four zeroed bytes and decoded with ReadI32. A
      // blank field counts as 0, so an unset handling and a stored 0 look the same to the checks.
      uint8_t value[4] = {};
      bool blank = false;
      cursor.GetFieldByName(handling, record.data(), blank, value);
      rows[Text(cursor, record.data(), code)] = {Text(cursor, record.data(), key),
                                                 blank ? 0 : nuxtor::ReadI32(value, 0)};
    }
    cursor.CloseCursor(false);
    return rows;
  };
  // For a category the key field is its own code, so only the handling in the pair matters. For a
  // product the key is its category, which leads from one map to the other.
  const auto categories = read("Scategoria", "FD_CODIGO", "FD_MANEJOINVENTARIO", "FD_CODIGO");
  const auto products = read("Sinventario", "FI_CODIGO", "FI_MANEJOINVENTARIO", "FI_CATEGORIA");
  // P0006 must hold 1 and P0007 must hold 2. As each is also compared with its category, the two
  // categories must hold 1 and 2 as well; equal zeros on both sides would not pass.
  for (const auto& [code, lot_handling] : {std::pair{"P0006", 1}, std::pair{"P0007", 2}}) {
    ASSERT_TRUE(products.contains(code)) << code;
    const auto& [category, handling] = products.at(code);
    EXPECT_EQ(handling, lot_handling) << code;
    ASSERT_TRUE(categories.contains(category)) << category;
    EXPECT_EQ(handling, categories.at(category).second) << code << " in " << category;
  }
}

}  // namespace
