// VatBookJob: the print engine's half of printing a VAT book of a period.
// The report launcher gathers the rows (documents first, then entries, in
// its order) and the withholding table; the job loads the period's
// vouchers, matches them to the rows, turns the unmatched ones into rows,
// prints the format and hands back the tax minus the tax withheld.
//
// While the job runs, the period texts (FechaInitPeriodo and
// FechaFinPeriodo) hold the report's dates and the format entry its
// one-row-per-tax option (kept only with "MODO_IVA" "1" or "2") and disk
// output; all three are put back on every path, errors included. The
// stored ".PFG" is never touched.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "core/date_time.h"
#include "core/money.h"
#include "printing/vat_book.h"

struct RegLoadFormatos;
class TKelvoDataModules;
class TPrintJob;

namespace nuxtor {
class TNUXTORTable;
}

struct TVatBookRequest {
  int Kind = 26;                       // 26 sales, 25 purchases
  RegLoadFormatos* Format = nullptr;   // the chosen format; not owned
  TVatBookSource* Source = nullptr;    // the rows' records; not owned
  std::vector<TNodoLibro> Rows;        // in the launcher's order
  nuxtor::TNUXTORTable* Retenciones = nullptr;  // the withholding table
  QString Serie = QStringLiteral("@");  // sales: the series filter ("@" all)
  bool LoadRetenciones = false;         // load the period's vouchers
  TDateTime Desde = 0, Hasta = 0;       // the report's dates
  // AlwaysMonedaNacional and PrefijoFechaRet are the job's.
  TVatBookSettings Settings;
  bool Preview = false;
  bool ToFile = false;  // output to a file (the format's disk output)
  // With ToFile: the file's name as typed (no folder) and its output code
  // (2 text grid ... 6 PDF, 8 data only). The file is written once and not
  // mailed: the caller mails it.
  QString FileName;
  int FileOutput = 6;
  TKelvoDataModules* Data = nullptr;
  // Called with the job before it runs (tests set the sinks here).
  std::function<void(TPrintJob&)> Prepare;
};

struct TVatBookResult {
  bool Printed = false;  // the engine ran and did not fail
  Currency TotIVAVentas;
  QString File;  // the file written (ToFile), empty when none
};

// Prints the book. No rows: the message "Archivo sin información."; a
// failed print: "Se ha presentado un error durante la impresión del
// documento", a line break and the engine's error. Errors of loading pass
// through after the period texts and the format are put back.
TVatBookResult VatBookJob(TVatBookRequest request);
