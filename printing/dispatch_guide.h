// The dispatch guide's side of printing: each checked entry of its check
// list names a stored invoice whose header the guide's bands print
// (FacturaEncabezado), and the products table is positioned for each of
// the guide's lines. The documents, item-line and guide tables are opened
// by the guide's caller; a closed table loads nothing.
#pragma once

#include <string>

#include "printing/print_job.h"

// Loads the invoice that entry `entry` (0-based) of the job's check list
// names into the job's FacturaEncabezado: only when the stored header with
// the entry's key has the entry's number, kind 11 and status 1. The
// customer table is positioned on the entry's customer, the header takes
// the entry's weight and the customer's delivery address. The documents
// table's index is restored. True when loaded.
bool LoadDataFacturaForPrint(TPrintJob& job, int entry);

// Positions the products table on `code` (its primary index, restored);
// true when found.
bool GetDataProducto(TPrintJob& job, const std::string& code);
