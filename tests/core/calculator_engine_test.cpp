#include "core/calculator_engine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Keys as a clerk types them: digits, '.', + - * /, '%', '=', 'n' (sign),
// 'b' (Backspace), 'c' (clear).
TCalculatorEngine Keys(const std::string& keys) {
  TCalculatorEngine engine;
  for (char key : keys) {
    switch (key) {
      case '.': engine.Separator(); break;
      case '+':
      case '-':
      case '*':
      case '/': engine.Operation(key); break;
      case '%': engine.Percent(); break;
      case '=': engine.Equals(); break;
      case 'n': engine.ChangeSign(); break;
      case 'b': engine.Backspace(); break;
      case 'c': engine.Clear(); break;
      default: engine.Digit(key); break;
    }
  }
  return engine;
}

TEST(CalculatorEngineTest, WorksLeftToRightInFixedPoint) {
  struct Case {
    const char* keys;
    const char* shown;  // two decimals
    const char* kept;
  } const cases[] = {
      {"12+3*2=", "30.00", "30"},
      {"10/4=", "2.50", "2.5"},
      {"1/3=", "0.33", "0.3333"},
      {"2/3=", "0.67", "0.6667"},
      {"200+10%=", "220.00", "220"},
      {"200-10%=", "180.00", "180"},
      {"50*10%=", "5.00", "5"},
      {"7n+2=", "-5.00", "-5"},
      {"123b", "12", "12"},          // while typed, the entry as typed
      {"1.5", "1.5", "1.5"},
      {"1..5", "1.5", "1.5"},        // a second separator is ignored
      {"5+=", "10.00", "10"},        // "=" with no second operand takes the first
      {"9c", "0.00", "0"},
      {"5/0", "0", "0"},             // nothing worked out yet
      {"5/0=", "Error", "0"},
      {"5/0+", "Error", "0"},
      {"5/0=7", "7", "7"},           // after an error the next key starts afresh
      {"5/0=+", "0.00", "0"},
  };
  for (const Case& c : cases) {
    TCalculatorEngine engine = Keys(c.keys);
    EXPECT_EQ(engine.Display(2), c.shown) << c.keys;
    EXPECT_EQ(engine.Value().ToPlainString(), c.kept) << c.keys;
  }
}

TEST(CalculatorEngineTest, RoundsHalfAwayFromZeroAndRefusesOverflow) {
  EXPECT_EQ(Keys("0.125=").Display(2), "0.13");
  EXPECT_EQ(Keys("0.125n=").Display(2), "-0.13");
  EXPECT_EQ(Keys("999999999999*999999999=").Display(2), "Error");
}

}  // namespace
