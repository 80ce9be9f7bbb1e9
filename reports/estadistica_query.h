// TStatisticsQuery: the selection of master records for the statistics
// report. One entry per statistic type (letter in SFixed, table, field
// prefix, code field, titles); the SQL of the range, active state, product
// or customer filters and order. Every typed value goes in as a bound
// parameter, never inside the text; warehouses, cards and currencies
// ordered by code compare their codes as numbers.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/date_time.h"

namespace nuxtor {
class TNUXTORQuery;
}

struct TStatisticsType {
  char Letter;          // the row's type in SFixed
  const char* Table;    // "Scategoria" …
  const char* Prefix;   // "FD_" …
  const char* CodeField;  // "CODIGO", "CODE", "NOCUENTA"
  int Values;           // the length of its title list
};

inline constexpr int kStatisticsTypes = 12;
inline constexpr int kStatisticsProducts = 2;
inline constexpr int kStatisticsCustomers = 4;
// REQUIRES: 0 <= index < kStatisticsTypes.
const TStatisticsType& StatisticsType(int index);
// The type's value titles as the program's settings hold them.
std::vector<std::string> StatisticsTitles(int index);
// A title without its marker ("?", else "#", else "$", the first found).
std::string StatisticsTitleWithoutMarker(const std::string& title);
// Warehouses, cards and currencies: no code column, the code is a number.
bool StatisticsNumericCode(int index);

struct TStatisticsProductFilter {
  std::string Categoria, SubCategoria, Modelo, Marca, Unidad, Vendedor;
};
struct TStatisticsCustomerFilter {
  std::string Vendedor, Cobrador, Zona;
  std::optional<TDateTime> Fecha;
};

struct TStatisticsSelection {
  int Type = 0;
  std::string Desde, Hasta;  // the real codes (or descriptions)
  int Status = 2;            // 0 inactive only, 1 active only, 2 all
  int Orden = 0;             // 0 by code, 1 by description
  TStatisticsProductFilter Productos;
  TStatisticsCustomerFilter Clientes;
};

// One bound value of the query.
struct TStatisticsParam {
  enum class Kind { Text, Amount, Boolean, Date } Type = Kind::Text;
  std::string Name;
  std::string Text;
  double Amount = 0;
  bool Flag = false;
  TDateTime Date;
};

class TStatisticsQuery {
 public:
  explicit TStatisticsQuery(TStatisticsSelection selection);

  const std::string& Sql() const { return sql_; }
  int Type() const { return selection_.Type; }
  const std::vector<TStatisticsParam>& Params() const { return params_; }
  // Sets the text and the parameters on `query`.
  void Apply(nuxtor::TNUXTORQuery& query) const;

 private:
  void AddText(const std::string& field, const std::string& value, std::string& where);

  TStatisticsSelection selection_;
  std::string sql_;
  std::vector<TStatisticsParam> params_;
};

// One selected master record.
struct TStatisticsMaster {
  std::string Codigo;
  std::string Descripcion;
};

// The failure text of a selection without rows or with an error.
inline constexpr const char* kStatisticsNoRows = "Archivo sin Informacion.";
// The failure text of a "to" period before the "from" one.
inline constexpr const char* kStatisticsPeriodsReversed = "Archivo sin información.";
