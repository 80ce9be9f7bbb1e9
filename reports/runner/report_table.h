// TReportTable: what a report's selection gives the layout, independent of
// any page: typed columns, the group levels, the rows in print order (the
// rows of one group follow each other), and the totals worked out from
// them. Amounts and quantities are Currency (four decimals); a group's
// footer is the exact sum of its printed rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/money.h"

enum class TReportColumnKind : uint8_t {
  Text,      // printed as given, left
  Amount,    // Currency, Dll_DecimalAllowMto decimals, right, summed
  Quantity,  // Currency, Dll_DecimalAllowCtd decimals, right, summed
  Percent,   // Currency, two decimals, right, never summed
  Integer,   // Currency holding a whole number, right, not summed
  UnitAmount,   // Currency, Dll_DecimalAllowMto decimals, right, never summed (a price, a unit cost)
  UnitQuantity  // Currency, Dll_DecimalAllowCtd decimals, right, never summed (a running balance)
};

struct TReportColumn {
  std::string Title;
  TReportColumnKind Kind = TReportColumnKind::Text;
  int Characters = 10;  // width in characters of the detail font

  bool Summed() const { return Kind == TReportColumnKind::Amount || Kind == TReportColumnKind::Quantity; }
  bool Numeric() const { return Kind != TReportColumnKind::Text; }
};

struct TReportCell {
  std::string Text;  // Text columns
  Currency Value;    // the others
};

// A row's place in one group level: the key that breaks the group and the
// text its header shows ("V01 Pedro Pérez"; the key alone when empty).
struct TReportGroupKey {
  std::string Key;
  std::string Description;
};

struct TReportRow {
  std::vector<TReportGroupKey> Groups;  // one per group level, outermost first
  std::vector<TReportCell> Cells;       // one per column
  // False for a note printed among the rows but left out of every sum and
  // count (a running balance's opening line, the totals per kind after the
  // parties); a group of such rows only prints no footer.
  bool Summed = true;
  // False for a line of totals or shares printed among the rows ("% del
  // total"): the data-only text keeps detail rows alone.
  bool Detail = true;
};

class TReportTable {
 public:
  std::vector<TReportColumn> Columns;
  // Captions of the group levels, outermost first ("Vendedor"); empty: no
  // groups.
  std::vector<std::string> GroupLevels;
  // Group footers with their sums and count ("Totales por cada Grupo").
  bool GroupFooters = true;
  // The grand sums and count after the last row; off where a sum across
  // the outer groups means nothing (documents of different kinds).
  bool Summary = true;
  std::vector<TReportRow> Rows;

  // Appends a row; REQUIRES as many cells as columns and keys as levels.
  TReportRow& AddRow(std::vector<TReportGroupKey> groups, std::vector<TReportCell> cells);
  bool Empty() const { return Rows.empty(); }
};

// One printed line of the table, in order.
struct TReportLine {
  enum class Kind : uint8_t { GroupHeader, Detail, GroupFooter, Summary };
  Kind LineKind = Kind::Detail;
  int Level = 0;                    // group level of a header or footer
  const TReportRow* Row = nullptr;  // Detail; the group's first row for headers and footers
  std::vector<Currency> Sums;       // footers and summary: per column (0 where not summed)
  int64_t Count = 0;                // footers and summary: rows counted
};

// The lines the table prints: for each group break the footers of the
// groups that close (innermost first) and the headers of those that open,
// the detail rows, and the summary last. Empty for an empty table.
std::vector<TReportLine> ReportLines(const TReportTable& table);
