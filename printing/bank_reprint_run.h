// BankReprintRun (ElaborarReimpresionBancos): the stored bank transactions
// the banks mode of the reprint window delimits, each printed once with
// every stored format of its type (kind 18, one format folder per type),
// its header and account lines filled from the transaction. Nothing is
// written to any table. No display: the window gives the seams.
#pragma once

#include <functional>
#include <string>

#include "printing/bank_reprint.h"
#include "printing/reprint_run.h"
#include "printing/reprint_selection.h"

class TKelvoDataModules;
namespace nuxtor {
class TNUXTORTable;
}

// FindDescr: `field` of the row whose primary key is `code`, or empty text;
// the table's index is given back.
std::string FindDescr(nuxtor::TNUXTORTable& table, const std::string& code, const char* field);

class BankReprintRun {
 public:
  // REQUIRES: the banks' tables are open (BancosOpenFiles). All three
  // outlive the run.
  BankReprintRun(TKelvoDataModules& data, ReprintSelection& selection, const TFiltrosBanco& filtros)
      : data_(data), selection_(selection), filtros_(filtros) {}

  // ---- Seams, as the document reprint's.
  std::function<ReprintRun::TOutcome(RegLoadFormatos& format, const ReprintRun::TFill& fill)> ShowEngine;
  std::function<void(int percent)> Meter;
  std::function<void(int number)> Message;
  std::function<void(const std::string& text)> Inform;
  // The accounting data is present (its chart names the accounts unless the
  // bank options ask for the program's own concepts).
  bool ContabInstalada = false;
  // The accounting chart, when present and open (DESCRIPCION by code).
  nuxtor::TNUXTORTable* Cuentas = nullptr;

  // ---- Results.
  bool HasPrinted = false;
  bool CancelarReporte = false;
  int DocumentsPrinted = 0;

  void ElaborarReimpresionBancos();

 private:
  TKelvoDataModules& data_;
  ReprintSelection& selection_;
  const TFiltrosBanco& filtros_;
};
