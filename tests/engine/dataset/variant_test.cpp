/*
 * Pins down how Variant converts and compares its kinds of value: the two empty states, the text
 * and number read from each kind, rounding, exact amounts, and the errors for conversions that
 * cannot be made. Values come from constructors or named factories and are then read through the
 * accessors or compared with ==. The tests share no state.
 */
#include "engine/dataset/variant.h"

#include <gtest/gtest.h>

namespace nuxtor {
namespace {

TEST(Variant, UnassignedAndNullAreDistinct) {
  const Variant unassigned;
  const Variant null = Variant::Null();
  EXPECT_TRUE(unassigned.IsEmpty());
  EXPECT_TRUE(null.IsNull());
  EXPECT_FALSE(unassigned == null);
  EXPECT_TRUE(null == Variant::Null());
  EXPECT_FALSE(null == Variant(0));
  EXPECT_EQ(null.AsString(), "");
  EXPECT_THROW(null.AsInteger(), EVariantError);
  EXPECT_THROW(unassigned.AsCurrency(), EVariantError);
}

TEST(Variant, ConversionsByKind) {
  struct Case {
    Variant value;
    std::string text;
    double number;
  };
  // A true Boolean counts as -1 in the number column, and a date counts days, so the .5 reads as
  // noon.
  const Case cases[] = {
      {Variant::Smallint(-3), "-3", -3},
      {Variant::Word(65535), "65535", 65535},
      {Variant(int32_t{42}), "42", 42},
      {Variant(int64_t{1} << 40), "1099511627776", 1099511627776.0},
      {Variant(1.5), "1.5", 1.5},
      {Variant(Curr("12.3456")), "12.3456", 12.3456},
      {Variant(true), "True", -1},
      {Variant("2.25"), "2.25", 2.25},
      {Variant::Date(46003.5), "2025-12-12 12:00", 46003.5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.AsString(), c.text);
    EXPECT_DOUBLE_EQ(c.value.AsDouble(), c.number) << c.text;
  }
  // Fractions read as integers round half away from zero; amounts stay exact.
  EXPECT_EQ(Variant(2.5).AsInteger(), 3);
  EXPECT_EQ(Variant(-2.5).AsInteger(), -3);
  EXPECT_EQ(Variant(Curr("-0.5")).AsInt64(), -1);
  // A tenth has no exact binary form: the same sum in doubles gives 0.30000000000000004, not 0.3.
  EXPECT_EQ(Variant("0.1").AsCurrency() * 3, Curr("0.3"));
  EXPECT_EQ(Variant(0.1).AsCurrency(), Curr("0.1"));
  EXPECT_TRUE(Variant("true").AsBoolean());
  EXPECT_THROW(Variant("1,5").AsDouble(), EVariantError);
  EXPECT_THROW(Variant(1e300).AsInteger(), EVariantError);
  EXPECT_TRUE(Variant(int32_t{3}) == Variant(3.0));
  EXPECT_TRUE(Variant(Curr("3")) == Variant(int64_t{3}));
  // Numbers compare by value across kinds, but text does not equal a number even when its digits
  // match.
  EXPECT_FALSE(Variant("3") == Variant(int32_t{3}));
}

TEST(Variant, BytesAndArrays) {
  const Variant bytes = Variant::Bytes({0x80, 0x00});
  EXPECT_EQ(bytes.AsBytes(), (std::vector<uint8_t>{0x80, 0x00}));
  const Variant array = Variant::Array({Variant(int32_t{1}), Variant("dos"), Variant::Null()});
  ASSERT_TRUE(array.IsArray());
  EXPECT_EQ(array.Items().size(), 3u);
  EXPECT_EQ(array.Items()[1].AsString(), "dos");
  EXPECT_THROW(array.AsString(), EVariantError);
  EXPECT_THROW(Variant(int32_t{1}).Items(), EVariantError);
}

}  // namespace
}  // namespace nuxtor
