/*
 * Checks and stores a report's rows, then turns them into the flat list of lines to print.
 * ReportLines makes one pass in row order, comparing each row's group keys with the previous row's
 * and keeping running sums for each open level. Its header, detail and footer lines point into the
 * table's rows, so the table must stay alive and unchanged while the lines are in use.
 */
#include "reports/runner/report_table.h"

#include <stdexcept>

TReportRow& TReportTable::AddRow(std::vector<TReportGroupKey> groups, std::vector<TReportCell> cells) {
  if (cells.size() != Columns.size() || groups.size() != GroupLevels.size()) {
    throw std::invalid_argument("fila del reporte incompleta");
  }
  Rows.push_back(TReportRow{std::move(groups), std::move(cells)});
  // The reference holds only until the next AddRow, which may move the rows.
  return Rows.back();
}

namespace {

struct TOpenGroup {
  const TReportRow* First = nullptr;
  std::vector<Currency> Sums;
  int64_t Count = 0;
};

void AddTo(const TReportTable& table, const TReportRow& row, std::vector<Currency>& sums) {
  for (std::size_t c = 0; c < table.Columns.size(); ++c) {
    if (table.Columns[c].Summed()) sums[c] += row.Cells[c].Value;
  }
}

}  // namespace

std::vector<TReportLine> ReportLines(const TReportTable& table) {
  std::vector<TReportLine> lines;
  if (table.Rows.empty()) return lines;
  const std::size_t levels = table.GroupLevels.size();
  const std::vector<Currency> zero(table.Columns.size());
  std::vector<TOpenGroup> open(levels);
  TReportLine summary{TReportLine::Kind::Summary, 0, nullptr, zero, 0};
  lines.reserve(table.Rows.size() + 2);

  auto close = [&](std::size_t level) {
    TOpenGroup& group = open[level];
    if (group.First == nullptr) return;
    // A group of notes only (rows not summed) has nothing to total.
    if (table.GroupFooters && group.Count > 0) {
      lines.push_back(TReportLine{TReportLine::Kind::GroupFooter, static_cast<int>(level), group.First,
                                  std::move(group.Sums), group.Count});
    }
    group = TOpenGroup{};
  };

  const TReportRow* previous = nullptr;
  for (const TReportRow& row : table.Rows) {
    // The outermost level whose key changed; every level inside it breaks.
    std::size_t broken = levels;
    for (std::size_t l = 0; l < levels; ++l) {
      // After keys (A, 1), a row (A, 2) breaks level 1 only; a row (B, 2) next breaks level 0 and
      // with it level 1, though that key is still 2.
      if (previous == nullptr || row.Groups[l].Key != previous->Groups[l].Key) {
        broken = l;
        break;
      }
    }
    for (std::size_t l = levels; l > broken; --l) close(l - 1);
    for (std::size_t l = broken; l < levels; ++l) {
      open[l] = TOpenGroup{&row, zero, 0};
      lines.push_back(TReportLine{TReportLine::Kind::GroupHeader, static_cast<int>(l), &row, {}, 0});
    }
    lines.push_back(TReportLine{TReportLine::Kind::Detail, static_cast<int>(levels), &row, {}, 0});
    previous = &row;
    if (!row.Summed) continue;
    // A row goes straight into each open level and the summary, so no sum is rolled up from the
    // inner footers.
    for (TOpenGroup& group : open) {
      AddTo(table, row, group.Sums);
      ++group.Count;
    }
    AddTo(table, row, summary.Sums);
    ++summary.Count;
  }
  for (std::size_t l = levels; l > 0; --l) close(l - 1);
  if (table.Summary) lines.push_back(std::move(summary));
  return lines;
}
