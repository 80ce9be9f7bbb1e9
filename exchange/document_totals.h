// SumarMontosDocumento: a received document's totals computed again from
// the lines the branch kept (the other branches' lines left out), its
// balance capped at the new net and its payment lines cut to what was paid.
#pragma once

#include "core/document_records.h"

// `compras`: a purchase kind (lines priced at their cost). Every result is
// rounded to the amounts' four decimals; the discounts are cut to the
// amount decimals.
void SumarMontosDocumento(RegEncOperacion& header, const TDocumentEntries& items, bool compras);
