// The sales (or purchase) totals of a range, day by day, without the
// display: the documents of a query summed into one node per day and
// period, the seven ways of showing them (consolidated, per year, month,
// week or day, a daily average, day by day by amount), their texts and
// percentages, the paging of each way, and the twelve chart buckets.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "engine/storage/currency.h"
#include "inquiry/history/history_rows.h"

// Values 1 to 20 (index 0 unused); 1-13 are the totals, 14-20 stay 0.
using TArregloTotales = std::array<Currency, 21>;

struct TNodoValores {
  int RandomNodo = 0;         // the closed period's key; 0 the current period
  std::string OrderDate;      // "YYYYMMDD"
  TDateTime DateOperation = 0;  // the first document met that day
  TArregloTotales Valores{};
};

enum TStatisticsMode {
  kModoConsolidado = 0,
  kModoAnio,
  kModoMes,
  kModoSemana,
  kModoDia,
  kModoPromedio,
  kModoOrdenado,
};

// One chart bucket: whole days from FechaI to FechaF.
struct TNodoGrafico {
  TDateTime FechaI = 0;
  TDateTime FechaF = 0;
  Currency Monto;
  std::string Titulo;
};

class TSalesStatistics {
 public:
  bool ActivarCompras = false;  // purchases (kinds 6 and 7) instead of sales (11 and 12)
  std::vector<TNodoValores> ListaOperaciones;
  TArregloTotales ArregloTotales{};
  TDateTime FInitQuery = 0;
  TDateTime FFinQuery = 0;
  TDateTime InitDate = 0;
  TDateTime EndDate = 0;
  int IndexLista = 0;
  int Mode = kModoConsolidado;

  // The kinds counted: {11, 12} or {6, 7}; the returns count negative.
  std::array<int32_t, 2> Kinds() const;
  // The statement over SOperacionInv ("HIST_" prefix for a closed period).
  std::string Sql(const std::string& prefix) const;
  // The query's two parameters: the "from" day (1 January 1900 when empty)
  // and the last instant of the "to" day (31 December 3000 when empty).
  static TDateTime FechaInic(TDateTime from);
  static TDateTime FechaFin(TDateTime to);
  // "SResumen" + "00" (sales) or "01" (purchases) + the user + ".DAT".
  static std::string CacheFileName(bool compras, const std::string& user);

  static std::string OrderDateOf(TDateTime date);
  // The node of that day and key, appended when missing.
  TNodoValores& FindNodoOperaciones(TDateTime emission, int key);
  // One document of the query added to its day's node; the range widens to it.
  void CalcularMontos(const THistoryRecordSource& document, int key);
  // By value 1, largest first, in the "by amount" mode; else latest day first.
  void Sort();

  // The display from node `position`; `set_bucket` starts the mode's
  // bucket at that node. A position outside the list changes nothing.
  void MoveDataActual(int position, bool set_bucket);
  // "S&iguiente" and "&Anterior" where the mode pages.
  bool Pages() const;
  void Siguiente();
  void Anterior();
  std::string Title() const;
  // Value n as shown: untrimmed, "%18.<amount decimals>N", counts without decimals.
  std::string ValueText(int n) const;
  // The four percentages beside "Descuentos", "Total Crédito",
  // "Total Contado" and "Utilidad", with "%".
  std::array<std::string, 4> Percentages() const;

  // The twelve buckets counted back from the first node: 0 years, 1
  // months, 2 weeks (Monday to Sunday).
  std::vector<TNodoGrafico> CrearPeriodos(int acumulado) const;
  // Every node's value `value` (1-13) added to its bucket.
  void GrabarMontos(std::vector<TNodoGrafico>& buckets, int value) const;

 private:
  bool InRange(TDateTime date) const;
  static TDateTime MondayOnOrBefore(TDateTime date);
  static TDateTime SundayOnOrAfter(TDateTime date);
};
