// The statistics' reading: the document headers of the current period and
// of the chosen closed periods run through the statistics query into the
// day nodes. A closed period's days are computed whole once, stored in its
// summary and read back from there afterwards, with no query.
#pragma once

#include <functional>
#include <vector>

#include "core/past_periods.h"
#include "inquiry/history/sales_statistics.h"

class TSistemaFiles;

class TSalesStatisticsRun {
 public:
  // REQUIRES: both outlive the run.
  TSalesStatisticsRun(TSistemaFiles& files, TSalesStatistics& stats);

  int QueriesRun = 0;
  // Asked between documents; true stops the reading (no further period is
  // read and nothing is stored).
  std::function<bool()> Cancelled;
  bool StopQuery = false;

  // The current period from `desde` to `hasta` (0: no limit); the nodes
  // start afresh.
  void LoadOperaciones(TDateTime desde, TDateTime hasta);
  // The chosen closed periods, in order; their nodes join the list.
  void QueryHistoricos(const std::vector<TNodoHistorico>& periods, TDateTime desde, TDateTime hasta);

 private:
  // Totals the query over `database` (a file-system folder) into nodes of `key`.
  void RunQuery(const std::string& database, const std::string& prefix, TDateTime inic, TDateTime fin, int key);

  TSistemaFiles& files_;
  TSalesStatistics& stats_;
};
