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

// The product filter's record conditions: the tax option (0 exempt, 1
// taxable, 2 both), a location and a warehouse code.
struct TStatisticsProductPass {
  int Impuestos = 2;
  std::string Puesto;
  std::string Deposito;
  bool Any() const { return Impuestos != 2 || !Puesto.empty() || !Deposito.empty(); }
};

class TStatisticsData {
 public:
  explicit TStatisticsData(TKelvoDataModules& modules) : modules_(modules) {}

  // The selected records; kStatisticsNoRows as a runtime_error when there
  // are none or the query fails.
  std::vector<TStatisticsMaster> Select(const TStatisticsQuery& query);
  // The products of `rows` that pass: one without a statistics row always;
  // else by its cost record's exemptions and its stock rows.
  std::vector<TStatisticsMaster> FilterProducts(const std::vector<TStatisticsMaster>& rows,
                                                const TStatisticsProductPass& pass);
  // The records of `rows` of type `type`, read ahead (departments summed).
  std::map<std::string, TStatisticsRecord> Records(int type, const std::vector<TStatisticsMaster>& rows);

 private:
  TKelvoDataModules& modules_;
};
