// TBlockTable against std::map under random inserts, lookups and removals,
// with numbers chosen so that runs of the probe array wrap around its end
// and removals shift entries back across it.
#include "engine/storage/block_table.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

namespace {

using nuxtor::TBlockTable;

struct TValue {
  explicit TValue(int32_t n) : Number(n) {}
  int32_t Number;
};

TEST(BlockTableTest, AgreesWithAnOrderedMapThroughRandomChanges) {
  for (const int32_t spread : {40, 5000, 1 << 30}) {
    SCOPED_TRACE(spread);
    TBlockTable<TValue> table;
    std::map<int32_t, TValue*> expected;
    std::mt19937 draw(static_cast<uint32_t>(spread));
    for (int32_t step = 0; step < 20000; ++step) {
      const int32_t number = static_cast<int32_t>(draw() % static_cast<uint32_t>(spread)) + 1;
      const uint32_t action = draw() % 3;
      if (action == 0) {
        auto value = std::make_unique<TValue>(number);
        TValue* raw = value.get();
        const bool stored = table.try_emplace(number, std::move(value));
        ASSERT_EQ(stored, expected.count(number) == 0);
        if (stored) {
          expected[number] = raw;
        } else {
          ASSERT_NE(value, nullptr);  // a refused buffer stays with the caller
        }
      } else if (action == 1) {
        std::unique_ptr<TValue> taken = table.erase(number);
        const auto found = expected.find(number);
        ASSERT_EQ(taken.get(), found == expected.end() ? nullptr : found->second);
        if (found != expected.end()) expected.erase(found);
      } else {
        const auto found = expected.find(number);
        ASSERT_EQ(table.find(number), found == expected.end() ? nullptr : found->second);
      }
      ASSERT_EQ(table.size(), expected.size());
    }
    // Every survivor is still found after all the shifting, and iteration
    // meets each once.
    for (const auto& [number, value] : expected) ASSERT_EQ(table.find(number), value);
    size_t met = 0;
    table.for_each([&](int32_t number, TValue* value) {
      ++met;
      EXPECT_EQ(expected.at(number), value);
      EXPECT_EQ(value->Number, number);
    });
    EXPECT_EQ(met, expected.size());
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    for (const auto& [number, value] : expected) EXPECT_EQ(table.find(number), nullptr);
  }
}

}  // namespace
