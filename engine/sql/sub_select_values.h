// The values of an IN sub-query's result, and the membership test of a
// value of the outer statement. A value is a member when the engine's own
// = between the two holds, whatever the pair of types: a DATE finds the
// TIMESTAMP of its midnight, an INTEGER the FLOAT of the same number, a
// text its equal under the locale, exactly as the join `a = b` decides.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/exp_token.h"

namespace nuxtor {

class TSubSelectValues {
 public:
  TSubSelectValues();
  ~TSubSelectValues();
  TSubSelectValues(const TSubSelectValues&) = delete;
  TSubSelectValues& operator=(const TSubSelectValues&) = delete;

  void Clear();
  // Adds a value of the result column (every one is of the column's type);
  // a NULL, or a value that equals nothing (a NaN), is left out.
  void Add(const TExpToken& value, uint32_t locale_id);
  // Orders the values for the tests that follow.
  void Finish(uint32_t locale_id);
  // Whether `value = v` holds for a value v of the result (a NULL never).
  bool Contains(const TExpToken& value, uint32_t locale_id);

 private:
  void Load(TExpToken& token, size_t index) const;

  uint8_t FDataType = 0;
  uint8_t FSubType = 0;
  uint8_t FDataDecimals = 0;
  std::vector<std::string> FValues;  // value bytes; in the column's order once ordered
  bool FOrdered = false;             // the column's type orders its values
  std::unique_ptr<TExpToken> FLeft;  // working tokens the comparisons read
  std::unique_ptr<TExpToken> FRight;
};

}  // namespace nuxtor
