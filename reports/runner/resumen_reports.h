// The operations summary of the comparatives dialog ("QZDLL25.DLL" code
// 10): sales and purchases of the period, inventory, commissions, open
// receivables and payables, and the result.
#pragma once

void RegisterResumenReports();
