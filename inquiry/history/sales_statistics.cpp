/*
 * Sums purchase or sales documents into nodes by day and key, and turns these into totals for a
 * year, month, week, day or the whole range. CalcularMontos is fed one document at a time and
 * widens the query range as it goes; Sort must follow before the list is shown, since paging
 * counts on its order. MoveDataActual then fills ArregloTotales, which ValueText and Percentages
 * read, while InitDate and EndDate mark the bucket that Title names. CrearPeriodos and
 * GrabarMontos spread the same nodes over twelve chart periods.
 */
#include "inquiry/history/sales_statistics.h"

#include <algorithm>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "inquiry/history/history_query.h"

namespace {

// A TDateTime counts days, so a millisecond is this fraction of 1.
constexpr TDateTime kOneMillisecond = 1.0 / 86'400'000.0;

// Places without a code stay zero; the codes given must fit the array, as no bound is checked.
ArrayOperaciones Codes(std::initializer_list<uint8_t> codes) {
  ArrayOperaciones array{};
  std::size_t i = 0;
  for (uint8_t code : codes) array[i++] = code;
  return array;
}

std::string Two(int n) { return Format("%2.2d", {n}); }

std::string AmountFormat() { return "%18." + std::to_string(Settings().DecimalAllowMto) + "N"; }

// a ÷ b × 100; 0 when b is 0.
Currency Percent(Currency a, Currency b) {
  return b == Currency() ? Currency() : Currency::MulDiv(a, Currency::FromInteger(100), b);
}

// Counts months from year 0 and cuts the day to the length of the new month, keeping the time. 30
// November 2023 plus 3 gives index 24289, so year 2024, month 2, and day 29. The cut day is not
// restored by moving on: 31 January goes to the end of February, then to the same day in March.
TDateTime AddMonths(TDateTime date, int months) {
  int year = 0;
  int month = 0;
  int day = 0;
  DecodeDate(date, year, month, day);
  int index = year * 12 + (month - 1) + months;
  year = index / 12;
  month = index % 12 + 1;
  return EncodeDate(year, month, std::min(day, DaysInMonth(year, month))) + TimeOf(date);
}

}  // namespace

// The second kind of each pair is the one CalcularMontos subtracts.
std::array<int32_t, 2> TSalesStatistics::Kinds() const {
  return ActivarCompras ? std::array<int32_t, 2>{6, 7} : std::array<int32_t, 2>{11, 12};
}

// The select list must hold each field CalcularMontos reads. The prefix goes straight before the
// table name, so HIST_ reads HIST_SOperacionInv, and the caller has to bind both date parameters.
std::string TSalesStatistics::Sql(const std::string& prefix) const {
  const std::array<int32_t, 2> kinds = Kinds();
  return "Select FTI_TIPO, FTI_FECHAEMISION, FTI_TOTALBRUTO, FTI_DESCUENTO1MONTO, FTI_DESCUENTO2MONTO, "
         "FTI_FLETEMONEDA, FTI_IMPUESTO1MONTO, FTI_IMPUESTO2MONTO, FTI_SALDOOPERACION, FTI_SALDOFINANCIAR, "
         "FTI_COSTODEVENTA, FTI_FACTORCAMBIO from " +
         prefix + "SOperacionInv where (FTI_STATUS in (" + THistoryQuery::WhereStatus(Codes({1})) +
         ")) AND (FTI_TIPO in (" +
         THistoryQuery::WhereStatus(
             Codes({static_cast<uint8_t>(kinds[0]), static_cast<uint8_t>(kinds[1])})) +
         ")) AND (FTI_VISIBLE=TRUE) AND (FTI_FECHAEMISION BETWEEN :FechaInic AND :FechaFin) ";
}

// A date of 0 means no lower limit and becomes 1 January 1900.
TDateTime TSalesStatistics::FechaInic(TDateTime from) { return from != 0 ? DateOf(from) : EncodeDate(1900, 1, 1); }

// Any hour on 15 March gives 15 March 23:59:59.999; a date of 0 means no upper limit and runs to
// the end of the year 3000.
TDateTime TSalesStatistics::FechaFin(TDateTime to) {
  // The emission is a date and time: the whole "to" day counts, the next
  // midnight does not (BETWEEN is inclusive).
  return (to != 0 ? DateOf(to) : EncodeDate(3000, 12, 31)) + 1 - kOneMillisecond;
}

std::string TSalesStatistics::CacheFileName(bool compras, const std::string& user) {
  return std::string("SResumen") + (compras ? "01" : "00") + user + ".DAT";
}

// Zero-padded year, month and day, so comparing the texts compares the dates: 5 March 2024 is
// "20240305". The time is dropped, which lets documents of one day share a node.
std::string TSalesStatistics::OrderDateOf(TDateTime date) {
  int year = 0;
  int month = 0;
  int day = 0;
  DecodeDate(date, year, month, day);
  return Format("%4.4d", {year}) + Two(month) + Two(day);
}

// A new node keeps the full date and time of its first document. The reference points into the
// list, so use it before the list grows or is sorted.
TNodoValores& TSalesStatistics::FindNodoOperaciones(TDateTime emission, int key) {
  const std::string order = OrderDateOf(emission);
  for (TNodoValores& node : ListaOperaciones)
    if (node.OrderDate == order && node.RandomNodo == key) return node;
  TNodoValores& node = ListaOperaciones.emplace_back();
  node.OrderDate = order;
  node.DateOperation = emission;
  node.RandomNodo = key;
  return node;
}

void TSalesStatistics::CalcularMontos(const THistoryRecordSource& document, int key) {
  const TDateTime emission = document.Date("FTI_FECHAEMISION");
  // A limit of 0 means not set yet, so the first document sets both ends and later ones only widen
  // them.
  if (FInitQuery == 0 || FInitQuery > emission) FInitQuery = emission;
  if (FFinQuery == 0 || FFinQuery < emission) FFinQuery = emission;
  TArregloTotales& v = FindNodoOperaciones(emission, key).Valores;
  const int32_t kind = document.Integer("FTI_TIPO");
  const bool devolucion = kind == 7 || kind == 12;
  const Currency factor = document.Amount("FTI_FACTORCAMBIO");
  // The fields are summed, converted by the document's factor and negated for a return: a return
  // of 100 at factor 36 adds -3600.
  auto amount = [&](std::initializer_list<const char*> fields) {
    Currency sum;
    for (const char* field : fields) sum += document.Amount(field);
    sum = sum * factor;
    return devolucion ? -sum : sum;
  };
  // Read without the sign change, so a return with a positive gross is counted in 10 and not in
  // 11, which takes documents whose gross is zero or less.
  const Currency bruto = document.Amount("FTI_TOTALBRUTO");
  v[1] += amount({"FTI_TOTALBRUTO"});
  v[2] += amount({"FTI_DESCUENTO1MONTO", "FTI_DESCUENTO2MONTO"});
  v[3] += amount({"FTI_FLETEMONEDA"});
  v[5] += amount({"FTI_IMPUESTO1MONTO", "FTI_IMPUESTO2MONTO"});
  v[7] += amount({"FTI_SALDOOPERACION", "FTI_SALDOFINANCIAR"});
  v[12] += amount({"FTI_COSTODEVENTA"});
  const Currency one = Currency::FromInteger(1);
  if (bruto > Currency()) {
    v[devolucion ? 10 : 9] += one;
  } else {
    v[11] += one;
  }
  // Worked out anew from the running sums, so these lines must follow the additions. Gross 1000,
  // discounts 100, freight 50, tax 160, balance 400 and cost 600 give 950, 1110, 710 and 300;
  // freight and tax stay out of the last.
  v[4] = v[1] - v[2] + v[3];
  v[6] = v[4] + v[5];
  v[8] = v[6] - v[7];
  v[13] = v[1] - v[2] - v[12];
}

// Positions change here, so MoveDataActual has to be called again afterwards. Equal entries keep
// the order in which they were added.
void TSalesStatistics::Sort() {
  if (Mode == kModoOrdenado) {
    std::stable_sort(ListaOperaciones.begin(), ListaOperaciones.end(),
                     [](const TNodoValores& a, const TNodoValores& b) { return a.Valores[1] > b.Valores[1]; });
  } else {
    std::stable_sort(ListaOperaciones.begin(), ListaOperaciones.end(),
                     [](const TNodoValores& a, const TNodoValores& b) { return a.OrderDate > b.OrderDate; });
  }
}

// Compares whole days, both ends included, because the limits carry the time of a document.
bool TSalesStatistics::InRange(TDateTime date) const {
  return DateOf(date) >= DateOf(FInitQuery) && DateOf(date) <= DateOf(FFinQuery);
}

// Monday (2) goes back (2 + 5) % 7 = 0 days, Wednesday (4) goes back 2 and Sunday (1) goes back 6.
TDateTime TSalesStatistics::MondayOnOrBefore(TDateTime date) {
  // DayOfWeek: 1 Sunday … 7 Saturday.
  return DateOf(date) - (DayOfWeek(date) + 5) % 7;
}

// Sunday (1) moves 7 % 7 = 0 days, Monday (2) moves 6 and Saturday (7) moves 1.
TDateTime TSalesStatistics::SundayOnOrAfter(TDateTime date) { return DateOf(date) + (8 - DayOfWeek(date)) % 7; }

bool TSalesStatistics::Pages() const { return Mode != kModoConsolidado && Mode != kModoPromedio; }

// A position outside the list changes nothing. With set_bucket the node's date defines the bucket;
// the paging methods pass false because they have already moved it. In week mode InitDate is the
// last day and EndDate the first, so a node on Wednesday 6 March 2024 gives 4 to 6 March.
void TSalesStatistics::MoveDataActual(int position, bool set_bucket) {
  if (position < 0 || position >= static_cast<int>(ListaOperaciones.size())) return;
  const TNodoValores& at = ListaOperaciones[static_cast<std::size_t>(position)];
  if (set_bucket) {
    InitDate = at.DateOperation;
    if (Mode == kModoSemana) EndDate = std::max(MondayOnOrBefore(InitDate), DateOf(FInitQuery));
  }
  IndexLista = position;
  ArregloTotales = {};
  auto add = [this](const TNodoValores& node) {
    // Index 0 is not used; the values run from 1.
    for (std::size_t i = 1; i < ArregloTotales.size(); ++i) ArregloTotales[i] += node.Valores[i];
  };
  int year = 0;
  int month = 0;
  int day = 0;
  DecodeDate(InitDate, year, month, day);
  switch (Mode) {
    case kModoConsolidado:
    case kModoPromedio:
      for (std::size_t i = static_cast<std::size_t>(position); i < ListaOperaciones.size(); ++i)
        if (InRange(ListaOperaciones[i].DateOperation)) add(ListaOperaciones[i]);
      if (Mode == kModoPromedio) {
        // Divides by the nodes in the list, not by calendar days; the position test above has
        // ruled out an empty list.
        const int64_t nodes = static_cast<int64_t>(ListaOperaciones.size());
        for (Currency& value : ArregloTotales) value = Currency::MulDiv(value, Currency::FromInteger(1), Currency::FromInteger(nodes));
      }
      break;
    case kModoAnio:
    case kModoMes:
      for (const TNodoValores& node : ListaOperaciones) {
        int y = 0;
        int m = 0;
        int d = 0;
        DecodeDate(node.DateOperation, y, m, d);
        if (InRange(node.DateOperation) && y == year && (Mode == kModoAnio || m == month)) add(node);
      }
      break;
    case kModoSemana:
      for (const TNodoValores& node : ListaOperaciones)
        if (InRange(node.DateOperation) && DateOf(node.DateOperation) >= DateOf(EndDate) &&
            DateOf(node.DateOperation) <= DateOf(InitDate))
          add(node);
      break;
    default:
      // Day and ordered modes show a single node, so nodes of one day with different keys appear
      // as separate pages.
      if (InRange(at.DateOperation)) add(at);
      break;
  }
}

std::string TSalesStatistics::Title() const {
  const TKelvoSettings& s = Settings();
  int year = 0;
  int month = 0;
  int day = 0;
  DecodeDate(InitDate, year, month, day);
  switch (Mode) {
    case kModoAnio: return " Totales año : " + Format("%4.4d", {year});
    case kModoMes:
      return " Totales al mes de " + s.MesesTitulos[static_cast<std::size_t>(month - 1)] + " del " +
             Format("%4.4d", {year});
    case kModoSemana: return " Totales semana del " + DateToStr(EndDate) + " al " + DateToStr(InitDate);
    case kModoDia:
    case kModoOrdenado: {
      // IndexLista has nothing to point at in an empty list, so the title stays empty.
      if (ListaOperaciones.empty()) return {};
      // Paging in these two modes moves only the position and not InitDate, so the date is taken
      // from the node.
      const TDateTime date = ListaOperaciones[static_cast<std::size_t>(IndexLista)].DateOperation;
      return " Totales al " + s.DiaSemana[static_cast<std::size_t>(DayOfWeek(date) - 1)] + " " + DateToStr(date);
    }
    case kModoPromedio: return " Promedio x día ";
    default: return {};
  }
}

void TSalesStatistics::Siguiente() {
  if (!Pages()) return;
  switch (Mode) {
    case kModoAnio: InitDate = std::min(AddMonths(InitDate, 12), FFinQuery); break;
    case kModoMes: InitDate = std::min(AddMonths(InitDate, 1), FFinQuery); break;
    case kModoSemana:
      // The new week starts the day after the old one ends: from Sunday 10 March 2024 it runs from
      // 11 to 17 March, or to the query's last day if that comes first.
      if (DateOf(InitDate) < DateOf(FFinQuery)) {
        EndDate = DateOf(InitDate) + 1;
        InitDate = std::min(SundayOnOrAfter(EndDate), DateOf(FFinQuery));
      }
      break;
    default: break;
  }
  // The next later node (the list runs latest first); past the list's
  // start the display stays as it was.
  MoveDataActual(IndexLista - 1, false);
}

void TSalesStatistics::Anterior() {
  if (!Pages()) return;
  switch (Mode) {
    case kModoAnio: InitDate = std::max(AddMonths(InitDate, -12), FInitQuery); break;
    case kModoMes: InitDate = std::max(AddMonths(InitDate, -1), FInitQuery); break;
    case kModoSemana:
      // Mirrors Siguiente: a week starting Monday 11 March 2024 is followed by 4 to 10 March, cut
      // at the query's first day, so weeks neither overlap nor leave a gap.
      if (DateOf(EndDate) > DateOf(FInitQuery)) {
        InitDate = DateOf(EndDate) - 1;
        EndDate = std::max(MondayOnOrBefore(InitDate), DateOf(FInitQuery));
      }
      break;
    default: break;
  }
  MoveDataActual(IndexLista + 1, false);
}

std::string TSalesStatistics::ValueText(int n) const {
  // Values 9 to 11 count documents, so they are shown without decimals.
  const bool count = n >= 9 && n <= 11;
  return Format(count ? "%18.0N" : AmountFormat(), {ArregloTotales[static_cast<std::size_t>(n)]});
}

std::array<std::string, 4> TSalesStatistics::Percentages() const {
  const TArregloTotales& v = ArregloTotales;
  auto text = [](Currency value) { return TrimI(Format(AmountFormat(), {value}), false, ' ') + "%"; };
  // Values 7 and 8 together make up the total, so 400 and 600 give 40 and 60. The second share is
  // taken as 100 less the first, which keeps the pair at 100 after rounding; with a total of 0
  // both are 0.
  const Currency credito = Percent(v[7], v[7] + v[8]);
  const bool any = v[7] + v[8] != Currency();
  // The margin of the row beside it: the net of discounts over the cost.
  const Currency utilidad = GetEsquemaUtilidad(1, v[12], v[1] - v[2], Currency());
  return {text(Percent(v[2], v[1])), text(credito), text(any ? Currency::FromInteger(100) - credito : Currency()),
          text(utilidad)};
}

// Makes twelve periods going back from the date of the first node, so the list has to be sorted
// latest first. An empty list gives no periods.
std::vector<TNodoGrafico> TSalesStatistics::CrearPeriodos(int acumulado) const {
  std::vector<TNodoGrafico> buckets;
  if (ListaOperaciones.empty()) return buckets;
  const TKelvoSettings& s = Settings();
  TDateTime from = DateOf(ListaOperaciones.front().DateOperation);
  int year = 0;
  int month = 0;
  int day = 0;
  DecodeDate(from, year, month, day);
  for (int b = 0; b < 12; ++b) {
    TNodoGrafico bucket;
    switch (acumulado) {
      case 0:
        bucket.FechaI = EncodeDate(year - b, 1, 1);
        bucket.FechaF = EncodeDate(year - b, 12, 31);
        bucket.Titulo = Format("%4.4d", {year - b});
        break;
      case 1: {
        // Counting in months carries over the year: March 2024 less 4 is 24286, which is year 2023
        // and month 11.
        int index = year * 12 + (month - 1) - b;
        const int y = index / 12;
        const int m = index % 12 + 1;
        bucket.FechaI = EncodeDate(y, m, 1);
        bucket.FechaF = EncodeDate(y, m, DaysInMonth(y, m));
        bucket.Titulo = s.MesesTitulos[static_cast<std::size_t>(m - 1)].substr(0, 3) + "-" + Format("%4.4d", {y});
        break;
      }
      default: {
        // The first week ends on the latest date and may be short; each further one ends the day
        // before the previous start. From Wednesday 6 March 2024 that gives 4 to 6 March, then 26
        // February to 3 March.
        const TDateTime end = b == 0 ? from : buckets.back().FechaI - 1;
        bucket.FechaF = end;
        bucket.FechaI = MondayOnOrBefore(end);
        bucket.Titulo = DateToStr(bucket.FechaI).substr(0, 5) + "-" + DateToStr(bucket.FechaF).substr(0, 5);
        break;
      }
    }
    buckets.push_back(bucket);
  }
  return buckets;
}

// Adds to what Monto already holds, so pass new periods for each value. The end is tested as
// before the next midnight, which keeps documents from the last day's later hours, and a node
// outside all periods is left out.
void TSalesStatistics::GrabarMontos(std::vector<TNodoGrafico>& buckets, int value) const {
  for (const TNodoValores& node : ListaOperaciones)
    for (TNodoGrafico& bucket : buckets)
      if (bucket.FechaI <= node.DateOperation && bucket.FechaF + 1 > node.DateOperation) {
        bucket.Monto += node.Valores[static_cast<std::size_t>(value)];
        break;
      }
}
