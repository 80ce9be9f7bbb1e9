// A stored document's header read back from the documents table (printing
// an invoice again, a dispatch guide printing its invoices): the current
// record's columns copied into a RegEncOperacion. No display.
#pragma once

#include <string_view>

#include "core/document_records.h"

namespace nuxtor {
class TNUXTORTable;
}

// Splits a memo at every carriage return or line feed: each non-blank
// piece, cut to 100 characters, fills the next of the 21 slots (at most
// 32,767 bytes are read). The slots are cleared first.
void SplitMemoLines(std::string_view text, ArrayDetalle& lines);

// Copies the stored columns of the documents table's current record into
// `header`; names are looked up elsewhere (warehouses, the customer). A
// column the table lacks ("FTI_SERIE" in older companies) is left as it is.
void ReadStoredHeader(nuxtor::TNUXTORTable& table, RegEncOperacion& header);
