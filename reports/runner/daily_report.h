// Code 2 of the sales library ("Ventas diarias") and of the purchase
// library ("Compras diarias"): one day (Desde; the launchers send Hasta =
// Desde), in sections that each total apart (a sum across them is no
// figure):
//   documents of the day per kind (count, first and last number, base,
//     tax, total); sales list each invoice with p18;
//   collected (sales: the day's documents' payment blocks, cash less the
//     change, and the day's receipts, Scuentasxcobrar kinds 4, 9, 11) or
//     paid (purchases: Scuentasxpagar kind 4), by form: cheques and debit
//     cards one by one with p4/q4, credit cards with p3/q3, configured forms
//     by name with p24/q15;
//   sales only: the receipts issued (p16), the products sold (p19, as
//     code 1 for the day), the bank deposits of the day (p20, Stransbanco
//     kind 2) and cost and profit (Dll_IncludeCosto).
#pragma once

#include <memory>

#include "reports/runner/report_content.h"
#include "reports/runner/sales_source.h"

std::unique_ptr<TReportContent> MakeDailyReport(TDocumentSide side);
