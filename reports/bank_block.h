// The bank launcher's own block fields, written from the launcher model and
// its transaction filter (no display). In mode 0 the filter's fields keep
// what the library's block holds.
#pragma once

#include <string>

#include "reports/bank_launcher_model.h"
#include "reports/runner/report_block.h"

// What the window adds to the model: the currency chosen and a few settings.
struct TBankBlockExtras {
  bool CurrencyRows = false;      // the currency table has rows
  int CurrencyCode = 0;           // FM_CODE of the chosen currency
  std::string CurrencyName;       // its FM_DESCRIPCION
  std::string HistoricoPath;      // HISTORICOPATH
  std::string NameClasificacion = "Clasificación";
  std::string ExportName;         // the export panel's name box
};

// The common part's groups of the bank launcher: the accounting paths and
// freight on sales; no fiscal captions, freight on purchases, special
// taxpayer, price names, serials per warehouse nor cost kind.
TCommonFields BankCommonFields(const TBankLauncherModel& model, const std::string& export_name);

void FillBankBlock(TReportBlock& block, const TBankLauncherModel& model, const TBankBlockExtras& extras);
