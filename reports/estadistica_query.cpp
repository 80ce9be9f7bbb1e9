/*
 * Turns one set of report choices into a SELECT over a master table and the list of values to bind
 * to it. A fixed table indexed by statistic type supplies the table name, field prefix and code
 * field, from which the constructor builds text and parameters in one pass. Apply then copies both
 * onto a query object and changes nothing here, so it can be repeated. A condition and its
 * parameter are added under the same test, and the names in the text and in the list have to stay
 * in step.
 */
#include "reports/estadistica_query.h"

#include <cctype>
#include <cstdlib>
#include <utility>

#include "core/settings.h"
#include "engine/dataset/nuxtor_query.h"

namespace {

// The position in this list is the type index that StatisticsTitles, StatisticsNumericCode,
// kStatisticsProducts and kStatisticsCustomers rely on, so moving a row means changing those too.
// Prefix and code field join into the column name: index 9 gives FB_ and NOCUENTA, hence
// FB_NOCUENTA.
constexpr TStatisticsType kTypes[kStatisticsTypes] = {
    {'1', "Scategoria", "FD_", "CODIGO", 13},     {'3', "Sdepositos", "FDP_", "CODIGO", 15},
    {'B', "Sinventario", "FI_", "CODIGO", 13},    {'2', "Szonas", "FZ_", "CODIGO", 6},
    {'9', "Sclientes", "FC_", "CODIGO", 18},      {'5', "Svendedores", "FV_", "CODIGO", 6},
    {'C', "Starjetas", "FTJ_", "CODIGO", 6},      {'4', "Smoneda", "FM_", "CODE", 21},
    {'A', "Sproveedor", "FP_", "CODIGO", 17},     {'6', "Sbancos", "FB_", "NOCUENTA", 10},
    {'8', "Sconceptos", "FBC_", "CODIGO", 4},     {'7', "Sbeneficiario", "FBB_", "CODIGO", 4}};

template <std::size_t N>
std::vector<std::string> List(const std::array<std::string, N>& titles) {
  return {titles.begin(), titles.end()};
}

std::string Upper(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // bytes above 127 become where char is signed.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A code typed as text, as a whole number ("" and letters count 0).
double WholeNumber(const std::string& text) { return static_cast<double>(std::strtoll(text.c_str(), nullptr, 10)); }

}  // namespace

const TStatisticsType& StatisticsType(int index) { return kTypes[index]; }

// The numbers are positions in kTypes: Sdepositos, Starjetas and Smoneda.
bool StatisticsNumericCode(int index) { return index == 1 || index == 6 || index == 7; }

std::vector<std::string> StatisticsTitles(int index) {
  const TKelvoSettings& s = Settings();
  switch (index) {
    case 0: return List(s.TitCategoria);
    case 1: return List(s.TitDepositos);
    case 2: return List(s.TitInventario);
    case 3: return List(s.TitZonas);
    case 4: return List(s.TitClientes);
    case 5: return List(s.TitVendedores);
    case 6: return List(s.TitTarjetas);
    case 7: return List(s.TitMonedas);
    case 8: return List(s.TitProveedores);
    case 9: return List(s.TitBancos);
    case 10: return List(s.TitConceptos);
    case 11: return List(s.TitBeneficiarios);
    default: return {};
  }
}

std::string StatisticsTitleWithoutMarker(const std::string& title) {
  // Markers are tried by kind, not by position, and a single character is removed: "$Total?"
  // becomes "$Total".
  for (const char marker : {'?', '#', '$'}) {
    const std::size_t at = title.find(marker);
    if (at != std::string::npos) return title.substr(0, at) + title.substr(at + 1);
  }
  return title;
}

TStatisticsQuery::TStatisticsQuery(TStatisticsSelection selection) : selection_(std::move(selection)) {
  const TStatisticsType& type = StatisticsType(selection_.Type);
  const std::string p = type.Prefix;
  const std::string code = p + type.CodeField;
  // The product table carries the company's inventory suffix, as SFixed does.
  const std::string table = selection_.Type == kStatisticsProducts ? type.Table + Settings().PREFIJOINV : type.Table;
  sql_ = " SELECT " + code + ", UPPER(" + p + "DESCRIPCION) as " + p + "DESCRIPCION, " + p + "STATUS " + " FROM " +
         table + " ";
  // The range follows the sort field: with Orden 1 Desde and Hasta are compared as descriptions,
  // otherwise as codes. An empty end leaves that side open.
  const std::string range = selection_.Orden == 1 ? p + "DESCRIPCION" : code;
  const bool desde = !selection_.Desde.empty(), hasta = !selection_.Hasta.empty();
  std::string where;
  if (desde && hasta) {
    where = " WHERE (" + range + " BETWEEN :lcDesde AND :lcHasta) ";
  } else if (hasta) {
    where = " WHERE (" + range + " <= :lcHasta) ";
  } else if (desde) {
    where = " WHERE (" + range + " >= :lcDesde) ";
  }
  // Whichever condition comes first must open with WHERE and the later ones with AND, so each
  // block tests whether the clause is still empty.
  if (selection_.Status < 2) {
    where += where.empty() ? " WHERE (" : " AND (";
    where += p + "STATUS = :lcActivo) ";
  }
  if (selection_.Type == kStatisticsProducts) {
    const TStatisticsProductFilter& f = selection_.Productos;
    AddText("FI_CATEGORIA", f.Categoria, where);
    AddText("FI_SUBCATEGORIA", f.SubCategoria, where);
    AddText("FI_MODELO", f.Modelo, where);
    AddText("FI_MARCA", f.Marca, where);
    AddText("FI_UNIDAD", f.Unidad, where);
    // The extra flag counts only when a seller is given. AddText has just filled the clause, so a
    // plain AND is valid after it.
    if (!f.Vendedor.empty()) {
      AddText("FI_VENDEDORFIJO", f.Vendedor, where);
      where += " AND  (FI_VENDEDORFIJOACTIVO=TRUE) ";
    }
  } else if (selection_.Type == kStatisticsCustomers) {
    const TStatisticsCustomerFilter& f = selection_.Clientes;
    AddText("FC_VENDEDOR", f.Vendedor, where);
    AddText("FC_COBRADOR", f.Cobrador, where);
    AddText("FC_ZONA", f.Zona, where);
    if (f.Fecha) {
      where += where.empty() ? " WHERE " : " AND ";
      where += " (FC_FECHAINICIO BETWEEN :FechaInic AND :FechaFin) ";
      // Both ends get the same date, so the range matches customers whose FC_FECHAINICIO is that
      // one date.
      for (const char* name : {"FechaInic", "FechaFin"}) {
        TStatisticsParam param;
        param.Type = TStatisticsParam::Kind::Date;
        param.Name = name;
        param.Date = *f.Fecha;
        params_.push_back(param);
      }
    }
  }
  sql_ += where;
  sql_ += selection_.Orden == 1 ? " Order by " + p + "DESCRIPCION " : " Order by " + code + " ";

  // Codes are bound as numbers only while the range runs over the code column. For type 1, a Desde
  // of "007" is bound as 7 by code but stays the text "007" by description.
  const bool numeric = StatisticsNumericCode(selection_.Type) && selection_.Orden == 0;
  const auto bound = [&](const char* name, const std::string& value) {
    TStatisticsParam param;
    param.Name = name;
    if (numeric) {
      param.Type = TStatisticsParam::Kind::Amount;
      param.Amount = WholeNumber(value);
    } else {
      param.Text = value;
    }
    params_.push_back(param);
  };
  // These tests repeat the ones that wrote :lcDesde, :lcHasta and :lcActivo into the text; a
  // change to one side needs the same change on the other.
  if (desde) bound("lcDesde", selection_.Desde);
  if (hasta) bound("lcHasta", selection_.Hasta);
  if (selection_.Status < 2) {
    TStatisticsParam param;
    param.Type = TStatisticsParam::Kind::Boolean;
    param.Name = "lcActivo";
    param.Flag = selection_.Status == 1;
    params_.push_back(param);
  }
}

void TStatisticsQuery::AddText(const std::string& field, const std::string& value, std::string& where) {
  // An empty value means no filter on this field. The parameter takes its name from the field,
  // FI_MARCA giving :lcFI_MARCA, so a field can be added once per query. Upper-casing both the
  // column and the value makes the match ignore case.
  if (value.empty()) return;
  const std::string name = "lc" + field;
  where += where.empty() ? " WHERE " : " AND ";
  where += " (UPPER(" + field + ") = :" + name + ") ";
  TStatisticsParam param;
  param.Name = name;
  param.Text = Upper(value);
  params_.push_back(param);
}

void TStatisticsQuery::Apply(nuxtor::TNUXTORQuery& query) const {
  if (query.Active()) query.Close();
  // The text goes in before the values, because the parameters looked up by name are those of the
  // new statement.
  query.SetSQLText(sql_);
  for (const TStatisticsParam& param : params_) {
    nuxtor::TNUXTORParam* target = query.ParamByName(param.Name);
    switch (param.Type) {
      case TStatisticsParam::Kind::Text: target->SetAsString(param.Text); break;
      case TStatisticsParam::Kind::Amount: target->SetAsFloat(param.Amount); break;
      case TStatisticsParam::Kind::Boolean: target->SetAsBoolean(param.Flag); break;
      case TStatisticsParam::Kind::Date: target->SetAsDate(param.Date); break;
    }
  }
}
