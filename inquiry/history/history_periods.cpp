#include "inquiry/history/history_periods.h"

#include <algorithm>
#include <string>

std::vector<TNodoHistorico> LoadPeriodosHistorico(TDateTime desde, TDateTime hasta) {
  std::vector<TNodoHistorico> periods;
  for (TNodoHistorico& node : ListPeriodos()) {
    std::string folder = node.DataPathL;
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    const std::size_t slash = folder.find_last_of('\\');
    if (folder.substr(slash == std::string::npos ? 0 : slash + 1).find("PERIODO") == std::string::npos) continue;
    // Overlap, not an end inside the range: a range inside a long closed
    // period must find that period's rows.
    if (node.FechaI <= hasta && node.FechaF >= desde) periods.push_back(std::move(node));
  }
  std::stable_sort(periods.begin(), periods.end(),
                   [](const TNodoHistorico& a, const TNodoHistorico& b) { return a.FechaI > b.FechaI; });
  return periods;
}
