// The exchange factors without display: what the exchange-factors window
// lists (one node per foreign currency or per factor recorded on invoices),
// the date windows of the recorded factors, the statement that reads them,
// their average, which currencies a close writes, and the window's columns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/money.h"
#include "documents/framework/grid_metrics.h"

// One listed currency, or one factor recorded on the invoices of a period
// (then only FechaFactor and NewFactor are set).
struct TNodoNonedas {
  std::string Code;      // FM_CODE as text
  std::string Nombre;    // FM_DESCRIPCION
  Currency LastFactor;   // FM_LASTFACTOR as read
  Currency ActualFactor; // FM_FACTOR as read
  Currency NewFactor;    // the factor the user gave (ActualFactor until then)
  TDateTime FechaFactor = 0;  // FM_LASTUPDATE, or the invoice's date
  bool Updated = false;
};

// Which dates the recorded factors are taken from (the pop-up items' tags).
enum TPeriodoCambios : uint8_t { kCambiosPeriodo = 0, kCambiosMes = 1, kCambiosSemana = 2, kCambiosDia = 3 };

struct TRangoFechas {
  TDateTime Desde = 0;
  TDateTime Hasta = 0;
};

// The dates of `kind` around the working date: the accounting period
// (`inicio`..`fin`), the working date's calendar month, the week from the
// Monday on or before it to the Sunday after, or the day alone. An unknown
// kind gives the day.
TRangoFechas RangoCambios(int kind, TDateTime working, TDateTime inicio, TDateTime fin);

// The date as the statement writes it: year "%4.4d", "-", month and day
// "%2.2d" ("2024-02-29").
void ConvertSQLDate(std::string& text, TDateTime date);

// The statement that lists the factors recorded on invoices between two
// dates (both written by ConvertSQLDate), newest first.
std::string SentenciaCambios(TDateTime desde, TDateTime hasta);

// The sum of the factors over their count, to four decimals; 0 for none.
Currency PromedioCambios(const std::vector<TNodoNonedas>& factores);

// Whether a close writes the currency: its new factor differs from the one
// read by more than 0.00001.
bool FactorCambiado(const TNodoNonedas& moneda);

// The four titles of the currency list: a five-digit width and a caption.
std::vector<std::string> TitulosMonedas();

// The sections of a header `header_width` wide for `titles` (a five-digit
// width and a caption each): the first at most trunc(header_width x
// max_porcent_code), the difference spread by each column's share.
std::vector<TGridSection> ColumnasMonedas(int32_t header_width, double max_porcent_code,
                                          const std::vector<std::string>& titles);
