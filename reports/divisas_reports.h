// The currency reports of the comparatives dialog ("QZDLL25.DLL"): code 16
// the currency summary (sales, receivables, purchases and payables in each
// currency chosen), code 17 the sales or purchases by currency, their
// payment lines of the forms the user ticked (read from the user's
// ParamPago file of the option, which every run saves first). They live
// beside that file's reader; the program registers them at start.
#pragma once

void RegisterDivisasReports();
