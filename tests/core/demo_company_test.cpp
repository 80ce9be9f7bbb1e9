// The demo company as another reader sees it through the engine: every
// product's stored cost record reads back, through ReadFixedCostos, to its
// cost and its price with 16 % VAT on all six levels.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/cost_record.h"
#include "core/schema/company_installer.h"
#include "engine/cursor/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "tests/core/core_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using nuxtor::TDataCursor;

class DemoCompanyTest : public CoreTest {};

std::string Text(TDataCursor& cursor, const uint8_t* record, const char* field) {
  std::vector<uint8_t> value(static_cast<std::size_t>(cursor.GetFieldDefinitionByName(field).DataSize) + 1, 0);
  bool blank = false;
  cursor.GetFieldByName(field, record, blank, value.data());
  return blank ? "" : reinterpret_cast<const char*>(value.data());
}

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

  std::map<std::string, RegCostos> costs;
  {
    nuxtor::TDataSession session(nuxtor::DataEngine());
    nuxtor::TDataDirectory* data =
        session.OpenDataDirectory("demo_data", folder + "/Empre001/Data", false, false, false);
    TDataCursor cursor(data);
    cursor.SetTableName("SFixed");
    cursor.SetReadOnly(true);
    cursor.OpenCursor();
    std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
      if (Text(cursor, record.data(), "FX_TIPO") != "B") continue;
      const std::vector<uint8_t> image = Blob(cursor, record.data(), "FX_COSTOS");
      EXPECT_EQ(image.size(), kRegCostosSize);
      RegCostos stored = CostosFromImage(image);
      ReadFixedCostos(stored);
      costs[Text(cursor, record.data(), "FX_CODIGO")] = stored;
    }
    cursor.CloseCursor(false);
  }

  ASSERT_EQ(costs.size(), 5u);
  const RegCostos& harina = costs.at("P0001");
  EXPECT_EQ(harina.CostoPromedioBs, Currency::Parse("1.2"));
  EXPECT_EQ(harina.MImpuesto1, Currency::FromInteger(16));
  for (const RegUnPrecio& level : harina.Precios) {
    EXPECT_EQ(level.SinImpuesto, Currency::Parse("1.5"));
    EXPECT_EQ(level.TotalPrecio, Currency::Parse("1.74"));
  }
}

}  // namespace
