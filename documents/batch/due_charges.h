// TDueCharges: a customer's automatic charges that are due, grouped by
// billing period, as the sales window offers them ("&Cargos"), without a
// display. Periods follow each other from the customer's last cut date
// (FX_ULTIMOCORTE) by its billing frequency while a period's start lies
// within the offer horizon; each period takes one instalment of every
// charge that still has one.
//
// Invariants:
//  1. A frequency outside 0..5 offers no period (it would not advance).
//  2. Every offered period uses one instalment of each charge it bills,
//     whatever the quantity; a charge never offers more periods than its
//     instalments left.
//  3. A period whose amount is 0 gets no entry: its lines belong to the
//     next period that gets one.
//  4. Nothing is written: instalments and the cut date move on when the
//     document is posted.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cost_record.h"
#include "core/date_time.h"
#include "core/money.h"
#include "documents/batch/batch_lines.h"

inline constexpr const char* kMsgCargosCronologicos =
    "Deben cancelarse los cargos con más antiguedad de forma cronológica.";

// Days after the working date a period may start and still be offered:
// 24 nominal periods of the frequency; none for an unknown frequency.
std::optional<int> OfferHorizonDays(int frequency);

// One offered billing period (an entry of the periods list).
struct TDuePeriod {
  std::string Descripcion;  // "PERIODO DEL dd/mm/yyyy AL dd/mm/yyyy"
  Currency Monto;           // sum of quantity × total price of its lines
  int32_t Numero = 0;       // 0 for the first period offered
  TDateTime Desde = 0, Hasta = 0;
};

// One charge line of a period.
struct TDueLine {
  std::string Codigo, Descripcion;
  Currency Cantidad;
  int32_t Periodo = 0;          // the number of the period entry it belongs to
  int32_t Nivel = 1;            // price level 1 to 6 (FCF_PRECIO + 1)
  TDateTime ProximaFecha = 0;   // the next billing date after its period
  // The product's current cost record, one copy shared by all its lines
  // (a walk over the whole horizon makes hundreds of lines).
  std::shared_ptr<const RegCostos> Costos;
};

class TDueCharges {
 public:
  TDueCharges(IBatchTables& tables, TDateTime working_date) : tables_(tables), working_date_(DateOf(working_date)) {}

  // Builds the periods and lines of `customer` billed with `frequency`;
  // true when at least one period is offered (OkCargosAutomaticos).
  bool Build(const std::string& customer, int frequency);

  const std::vector<TDuePeriod>& Periods() const { return periods_; }
  const std::vector<TDueLine>& Lines() const { return lines_; }

 private:
  IBatchTables& tables_;
  TDateTime working_date_;
  std::vector<TDuePeriod> periods_;
  std::vector<TDueLine> lines_;
};

// The ticked periods (in offer order) are the oldest ones: no unticked
// period comes before a ticked one (OkCargosMarcados).
bool OkCargosMarcados(const std::vector<bool>& ticked);
