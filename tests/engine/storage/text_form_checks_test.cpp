/*
 * Checks that each predicate answers true for a text in its ANSI form and false for any other,
 * where a thrown error would fail the test.
 */
#include "engine/storage/text_form_checks.h"

#include <gtest/gtest.h>

namespace nuxtor {
namespace {

TEST(TextFormChecks, AnsiFormsAnswerWithoutRaising) {
  EXPECT_TRUE(IsABoolean("true"));
  EXPECT_FALSE(IsABoolean("si"));
  EXPECT_TRUE(IsAFloat("-1.5E3"));
  EXPECT_FALSE(IsAFloat("1,5"));
  // The largest int64 counted in ten-thousandths.
  EXPECT_TRUE(IsABCD("922337203685477.5807"));
  EXPECT_FALSE(IsABCD("922337203685478"));  // beyond currency
  EXPECT_TRUE(IsADate("2026-12-12"));
  EXPECT_FALSE(IsADate("2026-13-01"));
  EXPECT_TRUE(IsATime("23:59:59"));
  EXPECT_FALSE(IsATime("24:61"));
  EXPECT_TRUE(IsADateTime("2026-12-12 10:30"));
  EXPECT_FALSE(IsADateTime("ayer"));
}

}  // namespace
}  // namespace nuxtor
