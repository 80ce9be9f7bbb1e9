#include "exchange/stock_consultation.h"

#include <algorithm>
#include <map>

#include "core/data/module_support.h"
#include "core/environment.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"
#include "exchange/exchange_folders.h"
#include "exchange/exchange_text.h"

namespace {

// Opens `file` of the stored folder `folder` read-only; false when it is
// not there.
bool OpenReadOnly(nuxtor::TNUXTORTable& table, const std::string& folder, const std::string& file) {
  std::string disk = ResolvePath(folder);
  if (!disk.empty() && disk.back() != '/') disk += '/';
  table.SetSessionName("");
  table.SetDatabaseName(disk);
  table.SetTableName(file);
  table.SetReadOnly(true);
  try {
    table.Open();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

Currency Floating(nuxtor::TNUXTORTable& t, const char* field) {
  nuxtor::TField* f = t.FindField(field);
  return f == nullptr || f->IsNull() ? Currency() : Currency::FromDouble(f->AsFloat());
}

Currency Amount(nuxtor::TNUXTORTable& t, const char* field) {
  nuxtor::TField* f = t.FindField(field);
  return f == nullptr || f->IsNull() ? Currency() : f->AsCurrency();
}

TDateTime WorkingDate() {
  TDateTime date = 0;
  return TryStrToDate(Settings().FechaSistema, date) ? date : Date();
}

}  // namespace

TTotalesExistencia PutTotales(const std::vector<TExistenciaNodo>& rows) {
  TTotalesExistencia t;
  for (const TExistenciaNodo& row : rows) {
    t.Local += row.ExistLocal;
    t.LocalD += row.ExistLocalD;
    if (row.IsLocal) continue;
    t.Reportada += row.Existencia;
    t.ReportadaD += row.ExistDetalle;
    t.Diferencia += row.ExistLocal - row.Existencia;
    t.DiferenciaD += row.ExistLocalD - row.ExistDetalle;
  }
  return t;
}

TConsultaExistencia GetExistenciasSucursales(const std::string& typed) {
  TConsultaExistencia result;
  const TKelvoSettings& s = Settings();
  std::string codigo = typed;
  while (!codigo.empty() && codigo.back() == ' ') codigo.pop_back();
  while (!codigo.empty() && codigo.front() == ' ') codigo.erase(0, 1);
  if (codigo.empty()) return result;

  nuxtor::TNUXTORTable products;
  if (!OpenReadOnly(products, DataFolder(), "Sinventario" + s.PREFIJOINV + s.EXTDATOS)) return result;
  products.SetIndexName("");
  if (!products.FindKey({nuxtor::Variant(codigo)})) return result;
  const int clasificacion = products.FieldByName("FI_CLASIFICACION")->AsInteger();
  if (clasificacion != 0 && clasificacion != 3) {
    result.Mensaje = "Este item no maneja existencia.";
    return result;
  }
  result.Descripcion = products.FieldByName("FI_DESCRIPCION")->AsString();
  codigo = products.FieldByName("FI_CODIGO")->AsString();
  products.Close();

  // The register: branch code (without leading zeros) → name.
  std::map<std::string, std::string> branches;
  nuxtor::TNUXTORTable register_table;
  if (OpenReadOnly(register_table, SucursalesFolder(), std::string(FSUC_MAINFILE) + s.EXTDATOS)) {
    for (register_table.First(); !register_table.Eof(); register_table.Next())
      branches[ConvertirCodigo(register_table.FieldByName("FS_CODE")->AsString())] =
          register_table.FieldByName("FS_NOMBRE")->AsString();
    register_table.Close();
  }
  const TDateTime today = WorkingDate();

  // The head office's warehouses in key order, with what each holds.
  nuxtor::TNUXTORTable warehouses, stock;
  const bool has_stock = OpenReadOnly(stock, HistoryFolder(), HistoryFile("SinvDep" + s.PREFIJOINV));
  std::map<int32_t, std::pair<Currency, Currency>> held;
  if (has_stock) {
    stock.SetIndexName("");
    stock.SetRange({nuxtor::Variant(int32_t{4}), nuxtor::Variant(codigo)},
                   {nuxtor::Variant(int32_t{4}), nuxtor::Variant(codigo)});
    for (stock.First(); !stock.Eof(); stock.Next()) {
      nuxtor::TField* visible = stock.FindField("FT_VISIBLE");
      if (visible != nullptr && !visible->AsBoolean()) continue;
      auto& [units, detailed] = held[stock.FieldByName("FT_CODIGODEPOSITO")->AsInteger()];
      units += Amount(stock, "FT_EXISTENCIA");
      detailed += Amount(stock, "FT_EXISTENCIADETALLADA");
    }
    stock.Close();
  }
  if (OpenReadOnly(warehouses, DataFolder(), "Sdepositos" + s.EXTDATOS)) {
    warehouses.SetIndexName("");
    for (warehouses.First(); !warehouses.Eof(); warehouses.Next()) {
      const int32_t code = warehouses.FieldByName("FDP_CODIGO")->AsInteger();
      const auto found = held.find(code);
      if (found == held.end() || found->second.first + found->second.second <= Currency()) continue;
      TExistenciaNodo row;
      row.Codigo = std::to_string(code);
      row.IsLocal = !branches.contains(row.Codigo);
      row.Descripcion = warehouses.FieldByName("FDP_DESCRIPCION")->AsString() + (row.IsLocal ? " (CASA MATRIZ)" : "");
      row.ExistLocal = found->second.first;
      row.ExistLocalD = found->second.second;
      if (row.IsLocal) {
        row.Existencia = row.ExistLocal;
        row.ExistDetalle = row.ExistLocalD;
      }
      row.UltActualizacion = today;
      row.Clave = (row.IsLocal ? "0" : "1") + row.Descripcion;
      result.Filas.push_back(std::move(row));
    }
    warehouses.Close();
  }

  // The branches' reports: into their warehouse's row, else a row of their own.
  nuxtor::TNUXTORTable reports;
  if (OpenReadOnly(reports, SucursalesFolder(), std::string(FSUC_EXISTFILE) + s.EXTDATOS)) {
    reports.SetIndexName("");
    reports.SetRange({nuxtor::Variant(codigo)}, {nuxtor::Variant(codigo)});
    for (reports.First(); !reports.Eof(); reports.Next()) {
      const std::string branch = reports.FieldByName("FSUC_SUCURSAL")->AsString();
      const std::string key = ConvertirCodigo(branch);
      nuxtor::TField* date = reports.FieldByName("FSUC_ULTIMAACTUALIZACION");
      const TDateTime reported = date->IsNull() ? 0 : date->AsDateTime();
      const auto merged = std::find_if(result.Filas.begin(), result.Filas.end(),
                                       [&key](const TExistenciaNodo& row) { return ConvertirCodigo(row.Codigo) == key; });
      if (merged != result.Filas.end()) {
        merged->Existencia += Floating(reports, "FSUC_EXISTENCIA");
        merged->ExistDetalle += Floating(reports, "FSUC_EXISTENCIADETALLADA");
        // The date the branch counted, not today's.
        merged->UltActualizacion = reported;
        continue;
      }
      TExistenciaNodo row;
      row.Codigo = branch;
      const auto name = branches.find(key);
      row.Descripcion = name != branches.end() ? name->second : std::string();
      row.Existencia = Floating(reports, "FSUC_EXISTENCIA");
      row.ExistDetalle = Floating(reports, "FSUC_EXISTENCIADETALLADA");
      row.UltActualizacion = reported;
      row.Clave = "1";
      result.Filas.push_back(std::move(row));
    }
    reports.Close();
  }
  std::stable_sort(result.Filas.begin(), result.Filas.end(),
                   [](const TExistenciaNodo& a, const TExistenciaNodo& b) { return a.Clave < b.Clave; });
  result.Totales = PutTotales(result.Filas);
  return result;
}
