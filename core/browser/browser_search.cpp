/*
 * Turns what is typed in a browser into a key range, a record test or an SQL statement, and keeps
 * the columns in step with the chosen index. LoadIndices fills Menu and both rows of
 * Rows.IndexKey; SwithIndex and RangeFor read those rows at ActiveIndex, so LoadIndices has to run
 * first. ApplyDetailRange hands the bounds from RangeFor to the table. The wildcard path is
 * separate: ConstructFinder splits the text once and Accepts tests a record against the result.
 * ConstruirSQL works from its arguments alone.
 */
#include "core/browser/browser_search.h"

#include <algorithm>
#include <limits>

#include "core/date_time.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/text_codec.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "core/browser/browser_rows.h"

// Counts in the table's IndexDefs, not in Menu. Zero doubles as "nothing chosen":
// GetNameIndexActivo answers it with a fresh search.
uint8_t ActiveIndex = 0;
uint8_t FirstIndex = 0;

namespace {

std::string Without(std::string_view text, char drop) {
  std::string out;
  for (char ch : text)
    if (ch != drop) out += ch;
  return out;
}

}  // namespace

// ---- Index menu --------------------------------------------------------------

void TBrowserSearch::LoadIndices() {
  // Matches each index definition with the visible field whose name equals the definition's field
  // text. A definition without such a field gets no menu entry, and its two IndexKey values stay
  // 0.
  nuxtor::TNUXTORTable& table = *Rows.TableSource;
  table.SetIndexName("");
  table.IndexDefs().Update();
  Menu.clear();
  const int count = table.IndexDefs().Count();
  // At least one slot, so that ActiveIndex 0 remains a valid position in a table without indexes.
  for (auto& row : Rows.IndexKey) row.assign(static_cast<size_t>(std::max(count, 1)), 0);
  bool first = true;
  for (int k = 0; k < count; ++k) {
    const std::string fields = Rows.Hooks.NoPtoYComa(table.IndexDefs().Items(k)->Fields());
    int shown = 0;
    for (int f = 0; f < table.FieldCount(); ++f) {
      const nuxtor::TField& field = *table.Fields()[f];
      if (!field.Visible()) continue;
      // `i` counts visible fields and `f` counts all of them. With field 0 hidden, field 2 has i =
      // 1 and f = 2.
      const int i = shown++;
      if (field.FieldName() != fields) continue;
      const std::string& label = field.DisplayLabel();
      // Captions are unique in the menu: a later index on a field with the same label is dropped,
      // and the earlier definition keeps the entry.
      if (std::any_of(Menu.begin(), Menu.end(), [&](const TIndexMenuEntry& e) { return e.Caption == label; })) break;
      if (first) {
        table.SetIndexName(table.IndexDefs().Items(k)->Name());
        first = false;
      }
      Menu.push_back({label, k, std::to_string(f)});
      // Row 0 holds the screen column, row 1 the field number. From the third visible field on,
      // the hook's extra columns push the position right: with 3 extra columns, i = 2 is stored as
      // 5.
      Rows.IndexKey[0][static_cast<size_t>(k)] = i < 2 ? i : Rows.Hooks.GetExtraFieldInventario() + i;
      Rows.IndexKey[1][static_cast<size_t>(k)] = f;
      break;
    }
  }
  OneIndex = Menu.empty();
  InfoButton = Menu.size() > 1;
}

// Needed because the menu skips definitions. If definitions 0, 2 and 5 have entries, tag 5 sits at
// position 2.
int TBrowserSearch::EntryOfTag(int tag) const {
  for (size_t i = 0; i < Menu.size(); ++i)
    if (Menu[i].Tag == tag) return static_cast<int>(i);
  return -1;
}

// Exchanges column 0 with the column of the active index, then brings IndexKey, TabCampo and
// RealWidth in line. ActiveIndex must already hold the new index when this is called.
void TBrowserSearch::SwithIndex(int old_index) {
  auto& key = Rows.IndexKey;
  const size_t active = ActiveIndex;
  // A negative `old_index` turns into a huge size_t here and is rejected with the other positions
  // outside the table.
  if (active >= key[0].size() || static_cast<size_t>(old_index) >= key[0].size()) return;
  const int n = key[0][active];
  if (n < 0 || n >= static_cast<int>(Rows.Sections.size())) return;
  std::swap(Rows.Sections[0].Title, Rows.Sections[static_cast<size_t>(n)].Title);
  std::swap(Rows.Sections[0].Width, Rows.Sections[static_cast<size_t>(n)].Width);
  // MinWidth is only ever lowered, so that no section is left with a minimum above the width it
  // has just received.
  for (TColumnSection& section : Rows.Sections) section.MinWidth = std::min(section.MinWidth, section.Width);
  // The old index's column now stands where the new one came from. This is written before the
  // active entry is set to 0, so the result is still right when both numbers are the same.
  key[0][static_cast<size_t>(old_index)] = n;
  key[0][active] = 0;
  const int was_first = Rows.TabCampo[1][0];
  Rows.TabCampo[1][0] = key[1][active];
  Rows.TabCampo[1][static_cast<size_t>(n)] = was_first;
  // The widths changed: every later column moves.
  double left = 0;
  // TabCampo[0][c + 1] is the right edge of column c, so that row needs one element more than
  // there are sections. Widths 80, 60, 100 with n = 2 become 100, 60, 80, giving edges 100, 160,
  // 240. The sum stays a double and is cut to int only when stored, so fractions do not add up to
  // a drift.
  for (size_t c = 0; c < Rows.Sections.size(); ++c) {
    left += Rows.Sections[c].Width;
    Rows.TabCampo[0][c + 1] = static_cast<int>(left);
  }
  Rows.RealWidth = left;
}

// Besides returning the name, this changes the shared ActiveIndex. When no index qualifies,
// ActiveIndex keeps its value and the result is empty.
std::string TBrowserSearch::FirstIndexAvail() {
  nuxtor::TNUXTORTable& table = *Rows.TableSource;
  for (int k = 0; k < table.IndexDefs().Count(); ++k) {
    const auto names = nuxtor::SplitNameList(table.IndexDefs().Items(k)->Fields());
    if (names.size() != 1) continue;
    const nuxtor::TField* field = table.FindField(names[0]);
    // A counter is searched where the browser shows it (a master's code).
    if (field == nullptr || (field->DataType() == nuxtor::ftAutoInc && !field->Visible())) continue;
    ActiveIndex = static_cast<uint8_t>(k);
    return table.IndexDefs().Items(k)->Name();
  }
  return {};
}

std::string TBrowserSearch::GetNameIndexActivo() {
  nuxtor::TNUXTORTable& table = *Rows.TableSource;
  // A number left over from a browser with more indexes can lie past this table's last definition;
  // it is then replaced by the first usable index.
  if (ActiveIndex != 0 && ActiveIndex < table.IndexDefs().Count()) return table.IndexDefs().Items(ActiveIndex)->Name();
  return FirstIndexAvail();
}

// ---- Ranges ------------------------------------------------------------------

uint16_t TBrowserSearch::Sucesor(std::string_view text) {
  if (text.empty()) return 0;
  const std::string bytes = Utf8ToWin1252(text);
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[0]) + 1);
}

// Converts the text to the type of the active index's field. Text that does not convert leaves its
// bound out instead of failing, and the caller has to deal with missing sides.
TRangeBounds TBrowserSearch::RangeFor(std::string_view text, std::string_view prefix) const {
  TRangeBounds bounds;
  if (text.empty() && prefix.empty()) {
    bounds.Cancel = true;
    return bounds;
  }
  const size_t active = ActiveIndex;
  if (active >= Rows.IndexKey[1].size()) return bounds;
  const nuxtor::TField& field = *Rows.TableSource->Fields()[Rows.IndexKey[1][active]];
  const std::string trimmed = TrimI(text, false, '\0');
  switch (field.DataType()) {
    case nuxtor::ftString:
    case nuxtor::ftFixedChar: {
      // The upper bound comes from the first character alone: "cab" gives Start "CAB" and End "D",
      // so keys such as "CZ" are inside the range too.
      const std::string upper = AnsiUpperCase(text);
      bounds.Start.emplace_back(upper);
      const uint16_t next = Sucesor(upper);
      // Past byte 255 no character follows: the range runs to the last key.
      if (next > 0 && next < 256) bounds.End.emplace_back(Win1252ToUtf8(std::string(1, static_cast<char>(next))));
      break;
    }
    case nuxtor::ftSmallint:
    case nuxtor::ftInteger:
    case nuxtor::ftWord:
    case nuxtor::ftAutoInc: {
      int64_t value = 0;
      try {
        size_t used = 0;
        value = std::stoll(trimmed, &used);
        // stoll stops at the first character that is not a digit. "12a" uses 2 of 3 characters and
        // so counts as no number.
        if (used != trimmed.size()) break;
      } catch (const std::exception&) {
        break;
      }
      // A number no integer field holds does not convert.
      if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) break;
      // Added in 64 bits and then capped, since the sum can pass the int32 limit: 5 ends at
      // 1410065412, but 1000000000 would reach 2410065407 and is cut to 2147483647.
      const int64_t end = std::min<int64_t>(value + kIntegerRangeSpan, std::numeric_limits<int32_t>::max());
      bounds.Start.emplace_back(static_cast<int32_t>(value));
      bounds.End.emplace_back(static_cast<int32_t>(end));
      break;
    }
    case nuxtor::ftFloat:
    case nuxtor::ftCurrency:
    case nuxtor::ftBCD: {
      double value = 0;
      if (!TryStrToFloat(trimmed, value)) break;
      bounds.Start.emplace_back(value);
      bounds.End.emplace_back(value + kFloatRangeSpan);
      break;
    }
    case nuxtor::ftDate:
    case nuxtor::ftTime:
    case nuxtor::ftDateTime: {
      TDateTime start = 0;
      if (TryStrToDate(trimmed, start)) bounds.Start.emplace_back(start);
      // The end is set even when the text is no date, so unreadable text gives a range with an
      // upper bound only.
      bounds.End.emplace_back(EncodeDate(6000, 12, 31));
      break;
    }
    default:
      break;
  }
  return bounds;
}

void TBrowserSearch::ApplyDetailRange(std::string_view text, std::string_view prefix) {
  nuxtor::TNUXTORTable& table = *Rows.TableSource;
  if (!prefix.empty()) {
    Rows.Hooks.ApplyPrefijosAbstractos();
    return;
  }
  const TRangeBounds bounds = RangeFor(text, prefix);
  // Text that converts to nothing cancels the range, just as empty text does, so the table is left
  // without a range rather than with a stale one.
  if (bounds.Cancel || (bounds.Start.empty() && bounds.End.empty())) {
    table.CancelRange();
    return;
  }
  table.SetRange(bounds.Start, bounds.End);
}

// ---- Wildcard ----------------------------------------------------------------

TWildcardTerms TBrowserSearch::ConstructFinder(std::string_view upper_text) {
  TWildcardTerms terms;
  terms.AllInOneField = upper_text.find(",,") != std::string_view::npos;
  size_t start = 0;
  // Empty pieces do not count towards the limit. The `<=` admits a start just past a trailing
  // comma, where the last piece is empty and the loop ends.
  while (start <= upper_text.size() && static_cast<int>(terms.Terms.size()) < kMaxWildcardTerms) {
    const size_t comma = upper_text.find(',', start);
    const std::string_view piece =
        upper_text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (!piece.empty()) terms.Terms.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // Cleaned once here, not for every record the filter tests.
  for (const std::string& term : terms.Terms) {
    std::string clean = SinAsterisco(term);
    // A term made only of asterisks stays in Terms but not in Wanted; an empty string would be
    // found in every field and let every record through.
    if (!clean.empty()) terms.Wanted.push_back(std::move(clean));
  }
  return terms;
}

// The leading `::` selects the free function. Without it the member would call itself endlessly.
std::string TBrowserSearch::SinAsterisco(std::string_view term) { return ::SinAsterisco(term); }

bool TBrowserSearch::Accepts(nuxtor::TDataSet& dataset, const TWildcardTerms& terms) {
  const std::vector<std::string>& wanted = terms.Wanted;
  // With nothing to look for, no record passes.
  if (wanted.empty()) return false;
  // Hidden fields are searched as well, so a record can match on text the browser does not show.
  for (const nuxtor::TField* field : dataset.Fields()) {
    std::string text;
    switch (field->DataType()) {
      case nuxtor::ftString:
      case nuxtor::ftFixedChar:
        text = AnsiUpperCase(field->AsString());
        break;
      case nuxtor::ftSmallint:
      case nuxtor::ftInteger:
      case nuxtor::ftWord:
      case nuxtor::ftAutoInc:
      case nuxtor::ftLargeint:
        text = std::to_string(field->AsLargeInt());
        break;
      case nuxtor::ftFloat:
      case nuxtor::ftCurrency:
      case nuxtor::ftBCD:
        text = FloatToStr(field->AsFloat());
        break;
      case nuxtor::ftDate:
      case nuxtor::ftDateTime:
        text = DateToStr(field->AsDateTime());
        break;
      case nuxtor::ftMemo:
        break;
      default:
        continue;
    }
    const auto occurs = [&](const std::string& term) { return text.find(term) != std::string::npos; };
    // "ANA,,LIMA" needs both terms inside one and the same field; "ANA,LIMA" passes when either
    // term occurs in any field tested.
    if (terms.AllInOneField ? std::all_of(wanted.begin(), wanted.end(), occurs)
                            : std::any_of(wanted.begin(), wanted.end(), occurs))
      return true;
  }
  return false;
}

// ---- SQL ---------------------------------------------------------------------

std::string TBrowserSearch::ConstruirSQL(std::string_view table_name, const std::vector<std::string>& sql_fields,
                                         std::string_view text) {
  // The fields are joined with "+" into one expression, so each LIKE searches all of them at once
  // and a match may span two neighbouring fields.
  std::string fields;
  for (const std::string& line : sql_fields) {
    const std::string name = TrimI(line, false, '\0');
    if (name.empty()) continue;
    if (!fields.empty()) fields += "+";
    fields += name;
  }
  std::string where;
  if (!TrimI(Without(text, '*'), false, '\0').empty()) {
    where = " Where ";
    const std::string upper = AnsiUpperCase(Without(text, '*'));
    size_t position = 0;
    while (position < upper.size()) {
      size_t comma = upper.find(',', position);
      const std::string term = upper.substr(position, comma == std::string::npos ? std::string::npos : comma - position);
      size_t after = comma == std::string::npos ? upper.size() : comma + 1;
      // For "AB,,C" the comma is at 2 and position 3 holds another, so scanning resumes at 4 and
      // the terms are joined with AND. A single comma gives OR.
      const bool double_comma = comma != std::string::npos && after < upper.size() && upper[after] == ',';
      if (double_comma) ++after;
      position = after;
      if (term.empty()) continue;
      std::string quoted;
      // Doubling an apostrophe keeps it inside the SQL literal: O'NEIL is written as O''NEIL.
      for (char ch : term) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
      where += " (upper(" + fields + ") LIKE '%" + quoted + "%' )";
      // The operator is written only if something other than commas follows; otherwise "AB," would
      // end the statement's condition in a dangling OR.
      if (position < upper.size() && upper.find_first_not_of(',', position) != std::string::npos)
        where += double_comma ? " AND " : " OR ";
    }
  }
  std::string table(table_name);
  // Drops everything from the last dot on: "ITEMS.DAT" becomes "ITEMS".
  const size_t dot = table.rfind('.');
  if (dot != std::string::npos) table.resize(dot);
  const std::string first = sql_fields.empty() ? std::string() : TrimI(sql_fields.front(), false, '\0');
  return "Select * " + std::string(" from ") + table + where + " Order By " + first;
}
