// The cost field of an entry row (the supplier documents, the stock
// charge) lets in only what CostKeyFilter takes: every change of its text
// is checked, so a paste or a drop is held to what the keys could have
// typed there, and a negative or lettered cost never gets in.
#pragma once

class QLineEdit;

// Puts the filter on `edit` (kept by it), with the locale's decimal
// separator and the amount decimals.
void InstallCostKeyFilter(QLineEdit* edit);
