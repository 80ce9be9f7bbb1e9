// TStatisticsData: the company side of the statistics report. Runs the
// selection on the company's tables and reads each selected record's
// statistics from SFixed; a department's figures are the sum of its
// products', gathered for every selected department in one pass over the
// products.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "reports/estadistica_query.h"
#include "reports/reporte_estadistica.h"

class TKelvoDataModules;

class TStatisticsData {
 public:
  explicit TStatisticsData(TKelvoDataModules& modules) : modules_(modules) {}

  // The selected records; kStatisticsNoRows as a runtime_error when there
  // are none or the query fails.
  std::vector<TStatisticsMaster> Select(const TStatisticsQuery& query);
  // The records of `rows` of type `type`, read ahead (departments summed).
  std::map<std::string, TStatisticsRecord> Records(int type, const std::vector<TStatisticsMaster>& rows);

 private:
  TKelvoDataModules& modules_;
};
