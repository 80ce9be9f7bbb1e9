// Codes of "QZDLL09.DLL" over TBankMovementSource: 1 the transactions by
// account (or payee) with their debits, credits and net; 5 the bank book,
// each account opening with "Saldo anterior" (the signed sum of its
// movements before "Desde") and a running balance after each movement; 2
// the summary, one row per account with its opening balance, each kind's
// sum and its closing balance.
#pragma once

#include <memory>

#include "reports/runner/report_content.h"

std::unique_ptr<TReportContent> MakeBankReport(int code);
// Code 0: the accounts and their balances (bank_accounts_report.cpp).
std::unique_ptr<TReportContent> MakeBankAccountsReport();
// Code 3: the movements by concept (bank_concepts_report.cpp).
std::unique_ptr<TReportContent> MakeBankConceptsReport();
// Code 4: the reconciliation statement and the movements not reconciled
// (bank_reconciliation_report.cpp).
std::unique_ptr<TReportContent> MakeBankReconciliationReport();
// Registers the bank library's codes.
void RegisterBankReports();
