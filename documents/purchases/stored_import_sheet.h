// The import cost sheet a posted document keeps in its header, read back
// for a document loaded into a purchase (its sheet adds up in the
// purchase's general sheet).
#pragma once

#include <cstdint>
#include <optional>

#include "core/import_sheet_record.h"

namespace nuxtor {
class TNUXTORTable;
}

// The sheet of document `key` in `headers` (SOperacionInv, looked up on its
// primary index); none when the document is missing or keeps no sheet. The
// table's index and position are as they were, on every path.
std::optional<RegPlanillaImportacion> PlanillaGuardada(nuxtor::TNUXTORTable& headers, int32_t key);
