/*
 * Finds which open quote a new document replaces, and deletes that quote's header, lines and parts
 * in that order.
 */
#include "documents/sales/presupuesto_rules.h"

#include "core/data/table_state_guard.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

std::optional<TPresupuestoOriginal> PresupuestoAReemplazar(const TDocumentEntries& entries) {
  for (const TDocumentEntry& entry : entries) {
    const RegItemsProducto* line = entry.Item.get();
    // Rows without an item are skipped, and the first line that passes decides even if later ones
    // came from other quotes.
    if (line == nullptr || line->DocumentoOrigen.str().empty() || line->OrigenStatus != 4 || line->OrigenTrans != 9)
      continue;
    return TPresupuestoOriginal{line->AutoIncOrigen, line->DocumentoOrigen.str()};
  }
  return std::nullopt;
}

bool DeletePresupuestoOriginal(TNUXTORTable& headers, TNUXTORTable& lines, TNUXTORTable* parts,
                               const TPresupuestoOriginal& q, const std::function<void(int, int)>& progress) {
  {
    TTableStateGuard guard(headers);
    headers.SetIndexName("");
    // The header goes first, so a missing one ends the call before lines or parts are touched.
    if (!headers.FindKey({Variant(q.Clave)})) return false;
    headers.Delete();
  }
  {
    TTableStateGuard guard(lines);
    lines.SetIndexName("FDI_KEYDELETE");
    lines.SetRange({Variant(q.Clave), Variant(q.Numero)}, {Variant(q.Clave), Variant(q.Numero)});
    // Counted before the loop because each deletion shrinks the range; with 6 lines progress gets
    // (6, 1) up to (6, 6).
    const int total = lines.RecordCount();
    int done = 0;
    // No Next: deleting a row leaves the cursor on the following one.
    for (lines.First(); !lines.Eof();) {
      lines.Delete();
      if (progress && total > 5) progress(total, ++done);
    }
    lines.CancelRange();
  }
  if (parts != nullptr && parts->Active()) {
    TTableStateGuard guard(*parts);
    parts->SetIndexName("");
    parts->SetRange({Variant(q.Clave)}, {Variant(q.Clave)});
    for (parts->First(); !parts->Eof();) parts->Delete();
    parts->CancelRange();
  }
  return true;
}
