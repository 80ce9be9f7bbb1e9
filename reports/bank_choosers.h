// The bank reports' choosers over tables outside TReportLookups: the
// accounting chart of accounts and third parties, the accounting cost
// centres and the bank's reconciliations. Each opens its table, shows the
// record browser, closes the table and answers the choice; an empty table
// gives system message 9 and no browser.
#pragma once

#include <optional>
#include <string>

#include "reports/report_lookups.h"

class QWidget;
class TKelvoDataModules;

// The accounting folder of the active accounting company.
std::string AccountingDataFolder();
// The chart of accounts is installed.
bool AccountingChartExists();

// "Información de cuentas" (the chart, code and DESCRIPCION) or
// "Información de Terceros".
TLookupChoice ChooseAccounting(TKelvoDataModules& modules, QWidget* owner, bool third_parties);

struct TCentroChoice {
  std::string Code;
  bool HasMovimiento = false;  // the table has the field MOVIMIENTO
  bool Movimiento = true;
};
// "INFORMACION DE CENTROS DE COSTO".
std::optional<TCentroChoice> ChooseCentroCosto(TKelvoDataModules& modules, QWidget* owner);

struct TConciliacionChoice {
  std::string Text;  // what the box shows: date and description
  int Number = 0;    // FAC_NOOPERACION of the row chosen
};
// Whether the reconciliation table exists in the company's data folder.
bool ConciliacionesExist();
// "INFORMACION DE CONCILIACIONES": the reconciliations of `bank`. Without
// the table or a bank, or with no reconciliation of it: message 9.
std::optional<TConciliacionChoice> ChooseConciliacion(TKelvoDataModules& modules, QWidget* owner,
                                                      const std::string& bank);
