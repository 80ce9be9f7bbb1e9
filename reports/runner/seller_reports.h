// Registers the codes of the sales-person library ("QZDLL05.DLL"): 0 the
// sales persons, 1 sales, 3 operations, 4 operations with products, 5
// commissions and 6 sales by customer. They read the sales documents
// through TSalesDocumentSource.
#pragma once

void RegisterSellerReports();
