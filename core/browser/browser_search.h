// TBrowserSearch: the record browser's search without its window: the index
// menu and the switching of the index column, the key range a typed text
// sets, the wildcard terms and their test, and the text of the SQL search.
//
// ActiveIndex and FirstIndex are shared by every browser (the index chosen
// in one carries over to the next); everything else belongs to one browser.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dataset/variant.h"

namespace nuxtor {
class TDataSet;
}  // namespace nuxtor

class TBrowserRows;

// The number of the active index entry, shared by all browsers.
extern uint8_t ActiveIndex;
// The value ActiveIndex had when the last browser was created.
extern uint8_t FirstIndex;

// One entry of the index menu.
struct TIndexMenuEntry {
  std::string Caption;  // the field's display label
  int Tag = 0;          // number of the index definition
  std::string Hint;     // the field's number as text
};

// The bounds a search text gives on the active index; a side that did not
// convert is absent.
struct TRangeBounds {
  bool Cancel = false;  // no text and no prefix: the range is cancelled
  std::vector<nuxtor::Variant> Start;
  std::vector<nuxtor::Variant> End;
};

// The terms of a wildcard text.
struct TWildcardTerms {
  std::vector<std::string> Terms;   // at most five, asterisks kept, non-empty
  bool AllInOneField = false;       // ",," anywhere: every term in one field
  std::vector<std::string> Wanted;  // the terms as the test looks for them: no asterisks, none empty
};

inline constexpr int kMaxWildcardTerms = 5;
inline constexpr int32_t kIntegerRangeSpan = 1'410'065'407;
inline constexpr double kFloatRangeSpan = 99'999'999'999'999.0;

class TBrowserSearch {
 public:
  explicit TBrowserSearch(TBrowserRows& rows) : Rows(rows) {}

  // Builds the index menu from the shown fields and sets the table's index
  // to the first entry's definition.
  void LoadIndices();
  // Moves the column of index entry `ActiveIndex` to the first position;
  // `old_index` was active before.
  void SwithIndex(int old_index);
  // Name of the first index over one existing field that is not
  // auto-incrementing; ActiveIndex := its number. Empty when none.
  std::string FirstIndexAvail();
  // The index definition ActiveIndex names, else FirstIndexAvail.
  std::string GetNameIndexActivo();
  // Menu position of the entry whose tag is `tag`; -1 when none.
  int EntryOfTag(int tag) const;

  // The bounds `text` gives on the field of the active entry.
  TRangeBounds RangeFor(std::string_view text, std::string_view prefix) const;
  // Sets the table's range from `text` (the prefix case belongs to the leaf).
  void ApplyDetailRange(std::string_view text, std::string_view prefix);

  // 0 for an empty text, else the Windows-1252 byte of the first character + 1.
  static uint16_t Sucesor(std::string_view text);
  static TWildcardTerms ConstructFinder(std::string_view upper_text);
  static std::string SinAsterisco(std::string_view term);
  // Whether the current record of `dataset` passes the wildcard test.
  static bool Accepts(nuxtor::TDataSet& dataset, const TWildcardTerms& terms);
  // The statement of the SQL search over `sql_fields` (first: sort field).
  static std::string ConstruirSQL(std::string_view table_name, const std::vector<std::string>& sql_fields,
                                  std::string_view text);

  TBrowserRows& Rows;
  std::vector<TIndexMenuEntry> Menu;
  bool OneIndex = true;    // no index can be chosen
  bool InfoButton = false;  // more than one index can be chosen
};
