// TBlockTable against std::map under random inserts, lookups and removals,
// with numbers chosen so that runs of the probe array wrap around its end
// and removals shift entries back across it.
#include "engine/storage/block_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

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
    // Taking out a third in one pass: each handed over once, the rest
    // still found, the table still taking new numbers.
    std::map<int32_t, TValue*> taken;
    table.erase_where([](int32_t number) { return number % 3 == 0; },
                      [&](std::unique_ptr<TValue>&& value) {
                        EXPECT_TRUE(taken.emplace(value->Number, value.get()).second);
                        static_cast<void>(value.release());
                      });
    for (auto it = expected.begin(); it != expected.end();) {
      if (it->first % 3 != 0) {
        ++it;
        continue;
      }
      EXPECT_EQ(taken.at(it->first), it->second);
      delete it->second;
      it = expected.erase(it);
    }
    EXPECT_EQ(taken.size() + expected.size(), met);
    ASSERT_EQ(table.size(), expected.size());
    for (const auto& [number, value] : expected) ASSERT_EQ(table.find(number), value);
    for (int32_t number = 3; number < 300; number += 3) {
      ASSERT_EQ(table.find(number), nullptr);
      ASSERT_TRUE(table.try_emplace(number, std::make_unique<TValue>(number)));
    }
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    for (const auto& [number, value] : expected) EXPECT_EQ(table.find(number), nullptr);
  }
}


// Patterns of numbers a cache meets, and ones built against a home made of
// the low bits: none may leave a buffer far from its home, which every
// look-up of it would pay.
TEST(BlockTableTest, KeepsProbeRunsShortForStridesAndExtremeNumbers) {
  constexpr int32_t kCount = 6000;
  struct TPattern {
    const char* Name;
    int64_t First;
    int64_t Stride;
  };
  std::vector<TPattern> patterns = {{"consecutive", 1, 1},
                                    {"consecutive below INT32_MAX", INT32_MAX - kCount + 1, 1},
                                    {"consecutive negative", -kCount, 1},
                                    {"consecutive from INT32_MIN", INT32_MIN, 1},
                                    {"descending odd stride", 1000003, -7}};
  for (int shift = 2; shift <= 31; ++shift) patterns.push_back({"power-of-two stride", 1, int64_t{1} << shift});
  for (int shift = 14; shift <= 24; shift += 5) patterns.push_back({"power-of-two stride below zero", -1, -(int64_t{1} << shift)});
  for (const TPattern& pattern : patterns) {
    SCOPED_TRACE(std::string(pattern.Name) + " " + std::to_string(pattern.Stride));
    TBlockTable<TValue> table;
    // A stride's numbers are distinct until they wrap round the 32 bits.
    const int64_t count = std::min<int64_t>(kCount, (int64_t{1} << 32) / std::abs(pattern.Stride));
    size_t longest = 0;
    for (int64_t i = 0; i < count; ++i) {
      // Numbers that leave the int32_t range wrap, as a hostile pattern would.
      const int32_t number = static_cast<int32_t>(static_cast<uint32_t>(pattern.First + pattern.Stride * i));
      ASSERT_TRUE(table.try_emplace(number, std::make_unique<TValue>(number)));
      if (i % 128 == 0 || i + 1 == count) longest = std::max(longest, table.longest_probe());
    }
    EXPECT_LE(longest, 32u);
  }
}

}  // namespace
