/*
 * Checks the list of locales that the engine offers: its order, the lookups between names and IDs,
 * and the character maps used for sorting. PopulateLocales builds the list, and until then it is
 * empty but can still be queried. The engine test shows the same list being filled by Initialize
 * and emptied by Reset. Unknown names and IDs give fallback values, not errors.
 */
#include "engine/storage/data_locale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace nuxtor {
namespace {

class DataLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override { locales_.PopulateLocales(); }
  TLocaleList locales_;
};

TEST_F(DataLocaleTest, AnsiStandardFirstThenSortedByName) {
  ASSERT_EQ(locales_.Count(), 9);
  EXPECT_EQ(locales_.Locale(0).ID(), 0);
  EXPECT_EQ(locales_.Locale(0).Name(), "ANSI Standard");
  EXPECT_EQ(locales_.Locale(0).ShortName(), "ANSI");
  // Starts at 2 because entry 0 is pinned to the front and takes no part in the sorting. The first
  // pair compared is 1 and 2, and a result strictly below 0 also rules out duplicates.
  for (int32_t i = 2; i < locales_.Count(); ++i) {
    EXPECT_LT(CompareLocales(locales_.Locale(i - 1), locales_.Locale(i)), 0) << locales_.Locale(i).Name();
  }
  // Building again replaces the list rather than adding to it.
  locales_.PopulateLocales();
  EXPECT_EQ(locales_.Count(), 9);
}

TEST_F(DataLocaleTest, GermanComesWithItsPhoneBookOrder) {
  std::vector<std::pair<std::string, int32_t>> names;
  locales_.GetLocaleNames(names);
  ASSERT_EQ(names.size(), 9u);
  EXPECT_EQ(names.front(), std::make_pair(std::string("ANSI Standard"), 0));
  // The phone book order has the same low 16 bits as plain German: 66567 = 65536 + 1031.
  const auto german = std::find_if(names.begin(), names.end(), [](const auto& n) { return n.second == 1031; });
  const auto phone_book = std::find_if(names.begin(), names.end(), [](const auto& n) { return n.second == 66567; });
  ASSERT_NE(german, names.end());
  ASSERT_NE(phone_book, names.end());
  EXPECT_EQ(phone_book->first, "German (German Phone Book)");
  // The names come in the order of the list, so a position found in one is valid in the other.
  EXPECT_EQ(locales_.Locale(static_cast<int32_t>(phone_book - names.begin())).ShortName(), "DEP");
}

TEST_F(DataLocaleTest, NamesAndIDs) {
  EXPECT_EQ(locales_.ConvertLocaleConstantToID("ansi standard"), 0);
  EXPECT_EQ(locales_.ConvertLocaleConstantToID("SPANISH (VENEZUELA)"), 8202);
  // An unknown name gives 0, which is also the ID of "ANSI Standard". IsValidLocaleConstant is
  // needed to tell the two apart.
  EXPECT_EQ(locales_.ConvertLocaleConstantToID("Klingon"), 0);
  EXPECT_TRUE(locales_.IsValidLocaleConstant("spanish (traditional sort)"));
  EXPECT_FALSE(locales_.IsValidLocaleConstant("Spanish"));
  EXPECT_EQ(locales_.ConvertIDToLocaleConstant(3082), "Spanish (Modern Sort)");
  EXPECT_EQ(locales_.ConvertIDToLocaleConstant(1036), "");
  for (int32_t id : {0, 1033, 1031, 66567, 1034, 3082, 8202, 18442, 6154}) EXPECT_TRUE(locales_.IsValidLocale(id)) << id;
  EXPECT_FALSE(locales_.IsValidLocale(1036));
  EXPECT_FALSE(locales_.IsValidLocale(-1));
}

TEST_F(DataLocaleTest, CharMaps) {
  const uint8_t* ansi = locales_.GetLocaleCharMap(0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(ansi[i], i);
  // The pointers are compared, so an unknown locale gets the very same map as ANSI and not a copy.
  EXPECT_EQ(locales_.GetLocaleCharMap(1036), ansi);
  const uint8_t* spanish = locales_.GetLocaleCharMap(8202);
  EXPECT_EQ(spanish[0], 0);
  // Letters sort last; the highest is upper-case thorn, n-tilde follows N.
  EXPECT_EQ(spanish[255], 0xDE);
  // A map lists the byte values in sorting order, so the position of a byte is its rank.
  const auto n_upper = std::find(spanish, spanish + 256, 'N') - spanish;
  const auto n_tilde = std::find(spanish, spanish + 256, 0xF1) - spanish;
  EXPECT_EQ(n_tilde, n_upper + 1);
  // An unbuilt list still answers with the byte order.
  TLocaleList empty;
  EXPECT_EQ(empty.GetLocaleCharMap(8202)[65], 65);
  EXPECT_FALSE(empty.IsValidLocaleConstant("ANSI Standard"));
}

TEST(LocaleList, IsBuiltAndFreedWithTheEngine) {
  TDataEngine engine;
  // The engine owns the list. The pointer is taken once and used across Initialize and Reset,
  // which change the contents but not the object.
  TLocaleList* locales = EngineLocaleList(engine);
  ASSERT_NE(locales, nullptr);
  EXPECT_EQ(locales->Count(), 0);
  engine.Initialize("");
  EXPECT_EQ(locales->Count(), 9);
  EXPECT_EQ(locales->ConvertIDToLocaleConstant(0), "ANSI Standard");
  engine.Reset();
  EXPECT_EQ(locales->Count(), 0);
  engine.Initialize("");
  // A second Initialize gives 9 entries again and not 18.
  EXPECT_EQ(locales->Count(), 9);
  engine.Reset();
}

TEST(CompareLocaleChars, UsesTheLocaleIgnoringAccents) {
  EXPECT_EQ(CompareLocaleChars(3082, 'e', '\xE9'), 0);
  EXPECT_EQ(CompareLocaleChars(3082, '\xF1', 'o'), -1);
  // Locale 0 compares byte values, 0x65 against 0xE9. The bytes must be taken as unsigned, since
  // 0xE9 is negative in a signed char.
  EXPECT_EQ(CompareLocaleChars(0, 'e', '\xE9'), -1);
}

}  // namespace
}  // namespace nuxtor
