#include "reports/estadistica_data.h"

#include <set>
#include <stdexcept>

#include "core/data/data_modules.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_query.h"
#include "engine/dataset/nuxtor_table.h"
#include "reports/report_query.h"

namespace {

TStatisticsRecord RecordOf(nuxtor::TNUXTORTable& fixed, const std::string& letter, const std::string& code) {
  if (!fixed.FindKey({nuxtor::Variant(letter), nuxtor::Variant(code)})) return {};
  const std::vector<uint8_t> bytes = fixed.FieldByName("FX_ESTADISTICA")->AsBytes();
  return TStatisticsRecord::FromBlob(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

std::vector<TStatisticsMaster> TStatisticsData::Select(const TStatisticsQuery& query) {
  const TKelvoSettings& s = Settings();
  std::vector<TStatisticsMaster> rows;
  try {
    nuxtor::TNUXTORQuery sql;
    const TReportQuerySession session(modules_, sql, s.DATABASEPATH + s.DATAPATH, modules_.SistemaFiles.qzDataBaseI);
    query.Apply(sql);
    sql.Open();
    const TStatisticsType& type = StatisticsType(query.Type());
    nuxtor::TField* code = sql.FieldByName(std::string(type.Prefix) + type.CodeField);
    nuxtor::TField* description = sql.FieldByName(std::string(type.Prefix) + "DESCRIPCION");
    for (; !sql.Eof(); sql.Next()) rows.push_back({code->AsString(), description->AsString()});
    sql.Close();
  } catch (const std::exception&) {
    rows.clear();
  }
  if (rows.empty()) throw std::runtime_error(kStatisticsNoRows);
  return rows;
}

std::map<std::string, TStatisticsRecord> TStatisticsData::Records(int type,
                                                                  const std::vector<TStatisticsMaster>& rows) {
  const TKelvoSettings& s = Settings();
  TSistemaFiles& files = modules_.SistemaFiles;
  const std::string folder = s.DATABASEPATH + s.DATAPATH;
  nuxtor::TNUXTORTable fixed;
  files.Openfiles(fixed, "SFixed" + s.PREFIJOINV + s.EXTDATOS, folder, &files.qzDataBaseI, true);
  fixed.SetIndexName("");
  std::map<std::string, TStatisticsRecord> records;
  if (type != 0) {
    const std::string letter(1, StatisticsType(type).Letter);
    for (const TStatisticsMaster& row : rows) records[row.Codigo] = RecordOf(fixed, letter, row.Codigo);
    fixed.Close();
    return records;
  }
  // Departments: every product once, added to its department when chosen.
  for (const TStatisticsMaster& row : rows) records[row.Codigo];
  nuxtor::TNUXTORTable products;
  files.Openfiles(products, "Sinventario" + s.PREFIJOINV + s.EXTDATOS, folder, &files.qzDataBaseI, true);
  nuxtor::TField* code = products.FieldByName("FI_CODIGO");
  nuxtor::TField* department = products.FieldByName("FI_CATEGORIA");
  for (products.First(); !products.Eof(); products.Next()) {
    const auto found = records.find(department->AsString());
    if (found == records.end()) continue;
    TStatisticsRows::AddProduct(found->second, RecordOf(fixed, "B", code->AsString()));
  }
  products.Close();
  fixed.Close();
  return records;
}
