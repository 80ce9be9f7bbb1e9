// A new quote that replaces the open quote its lines came from: which quote
// is replaced, and its deletion (header, lines and composite parts). The
// deletion runs inside the new quote's posting transaction, so a failed
// print or posting leaves the earlier quote as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/document_records.h"

namespace nuxtor {
class TNUXTORTable;
}

struct TPresupuestoOriginal {
  int32_t Clave = 0;   // the header's key (AutoIncOrigen)
  std::string Numero;  // its number (DocumentoOrigen)
};

// The quote of the first line taken from an open quote (kind 9, status 4,
// with a number); none when no line is.
std::optional<TPresupuestoOriginal> PresupuestoAReemplazar(const TDocumentEntries& entries);

// Deletes the quote `q`: its header (by key, on the primary index), its
// lines (index "FDI_KEYDELETE" on key and number) and, when `parts` is
// given, its composite-part rows (primary index on the key). `progress`
// gets (lines, done) for each deleted line when there are more than five.
// Answers false, deleting nothing, when the header no longer exists. The
// tables' indexes are put back.
bool DeletePresupuestoOriginal(nuxtor::TNUXTORTable& headers, nuxtor::TNUXTORTable& lines,
                               nuxtor::TNUXTORTable* parts, const TPresupuestoOriginal& q,
                               const std::function<void(int total, int done)>& progress = {});
