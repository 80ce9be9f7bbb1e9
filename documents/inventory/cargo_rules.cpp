/*
 * Totals cost and quantity in one pass and hands both to CostoStatus, which makes the status line.
 */
#include "documents/inventory/cargo_rules.h"

TCostoStatus CargoCostoStatus(const TDocumentEntries& entries, int amount_decimals) {
  Currency costo, cantidad;
  for (const TDocumentEntry& entry : entries) {
    // Entries without an item add nothing.
    if (!entry.Item) continue;
    costo += (entry.Item->Cantidad * entry.Item->CostoPrecio).RoundTo(4);
    cantidad += entry.Item->Cantidad;
  }
  return CostoStatus(costo, cantidad, amount_decimals);
}
