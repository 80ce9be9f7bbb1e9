// Layout formulas come from the formula lists (".PFG") and the layouts
// users edit, with the document's values put in: any text must give an
// answer or empty text, never a crash or an overflow. An answer is
// of the size of an amount is evaluated again as it stands and must give
// itself back (a number answer written with the decimal separator "." of
// the formulas).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/pascal_format.h"
#include "printing/formula_evaluator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool dot = [] {
    FormatSettings().DecimalSeparator = '.';
    return true;
  }();
  (void)dot;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string answer = FormulaEvaluator::Evaluate(text);
  if (answer.empty()) return 0;
  const bool date = answer.size() == 10 && answer[2] == '/' && answer[5] == '/';
  // Past the amounts a document holds (15 integer digits) the rounding of
  // ten decimals may overflow, and the answer is rightly empty.
  const std::size_t digits = answer.find('.') == std::string::npos ? answer.size() : answer.find('.');
  if (!date && digits > (answer[0] == '-' ? 16u : 15u)) return 0;
  const std::string again = FormulaEvaluator::Evaluate(date ? "@" + answer : answer);
  if (again != answer) {
    std::fprintf(stderr, "answer %s, evaluated again %s\n", answer.c_str(), again.c_str());
    std::abort();
  }
  return 0;
}
