/*
 * Turns a statistics query into the rows and figures that the report prints. Select runs the query
 * and gives code and description pairs, FilterProducts drops products by tax, location and
 * warehouse, and Records reads the stored figures of the rows that remain. The three steps share
 * no state except the data modules, so the caller passes the rows from one to the next. Figures
 * come from the SFixed table, searched by a type letter and a code.
 */
#include "reports/estadistica_data.h"

#include <cstdlib>
#include <set>
#include <stdexcept>

#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/text_codec.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_query.h"
#include "engine/dataset/nuxtor_table.h"
#include "reports/report_query.h"

namespace {

// Looks up one row by letter and code and decodes its blob. A missing row gives a default record
// instead of an error, so callers need no check of their own. The string_view points into the
// local vector, so it must not be kept beyond this call.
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
    // Declared after sql, so the session is destroyed first, while the query it was given still
    // exists.
    const TReportQuerySession session(modules_, sql, s.DATABASEPATH + s.DATAPATH, modules_.SistemaFiles.qzDataBaseI);
    query.Apply(sql);
    sql.Open();
    const TStatisticsType& type = StatisticsType(query.Type());
    // The fields are fetched once after Open and read again for each row as the cursor moves.
    // Their names join the type's prefix to its code field or to DESCRIPCION.
    nuxtor::TField* code = sql.FieldByName(std::string(type.Prefix) + type.CodeField);
    nuxtor::TField* description = sql.FieldByName(std::string(type.Prefix) + "DESCRIPCION");
    for (; !sql.Eof(); sql.Next()) rows.push_back({code->AsString(), description->AsString()});
    sql.Close();
  } catch (const std::exception&) {
    // Rows read before a failure are dropped, so the caller never gets a partial list; the failure
    // then ends in the same error as an empty result.
    rows.clear();
  }
  if (rows.empty()) throw std::runtime_error(kStatisticsNoRows);
  return rows;
}

std::vector<TStatisticsMaster> TStatisticsData::FilterProducts(const std::vector<TStatisticsMaster>& rows,
                                                               const TStatisticsProductPass& pass) {
  if (!pass.Any()) return rows;
  const TKelvoSettings& s = Settings();
  TSistemaFiles& files = modules_.SistemaFiles;
  const std::string folder = s.DATABASEPATH + s.DATAPATH;
  const std::string puesto = AnsiUpperCase(TrimI(pass.Puesto, false, '\0'));
  // Each product's stock rows of the warehouse (all without one): whether
  // it has any, and whether one is at the location.
  std::map<std::string, bool> placed;
  if (!pass.Puesto.empty() || !pass.Deposito.empty()) {
    nuxtor::TNUXTORTable stock;
    files.Openfiles(stock, "SinvDep" + s.PREFIJOINV + s.EXTDATOS, folder, &files.qzDataBaseI, true);
    const int32_t warehouse = pass.Deposito.empty() ? 0 : std::atoi(pass.Deposito.c_str());
    for (stock.First(); !stock.Eof(); stock.Next()) {
      if (!pass.Deposito.empty() && stock.FieldByName("FT_CODIGODEPOSITO")->AsInteger() != warehouse) continue;
      const std::string code = stock.FieldByName("FT_CODIGOPRODUCTO")->AsString();
      const bool at = puesto.empty() || AnsiUpperCase(TrimI(stock.FieldByName("FT_PUESTO")->AsString(), false, '\0')) == puesto;
      // One matching row is enough and later ones cannot undo it: rows giving false, true, false
      // leave true.
      placed[code] = placed[code] || at;
    }
    stock.Close();
  }
  nuxtor::TNUXTORTable fixed;
  files.Openfiles(fixed, "SFixed" + s.PREFIJOINV + s.EXTDATOS, folder, &files.qzDataBaseI, true);
  fixed.SetIndexName("");
  std::vector<TStatisticsMaster> kept;
  for (const TStatisticsMaster& row : rows) {
    if (!fixed.FindKey({nuxtor::Variant(std::string("B")), nuxtor::Variant(row.Codigo)})) {
      kept.push_back(row);
      continue;
    }
    if (pass.Impuestos != 2) {
      nuxtor::TField* image = fixed.FieldByName("FX_COSTOS");
      const RegCostos costs = CostosFromImage(image->IsNull() ? std::vector<uint8_t>() : image->AsBytes());
      const bool exempt = pass.Impuestos == 0;
      // A tax counts only when it is enabled in the settings, and one match is enough. With both
      // enabled, a product exempt from the first but not the second passes as exempt and also as
      // taxable. With neither enabled, no product that reaches this test passes.
      if (!((s.Impuesto1 && costs.Excento1 == exempt) || (s.Impuesto2 && costs.Excento2 == exempt))) continue;
    }
    if (!pass.Puesto.empty() || !pass.Deposito.empty()) {
      const auto found = placed.find(row.Codigo);
      if (found == placed.end() || !found->second) continue;
    }
    kept.push_back(row);
  }
  fixed.Close();
  return kept;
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
    // The map already holds an entry for each selected department, so a miss means the product
    // belongs to another one. A selected department without products keeps its default record.
    if (found == records.end()) continue;
    TStatisticsRows::AddProduct(found->second, RecordOf(fixed, "B", code->AsString()));
  }
  products.Close();
  fixed.Close();
  return records;
}
