// The charge's own figures, without a display: its status line, where
// every line costs what was typed for it (not the product's real cost).
#pragma once

#include "core/document_records.h"
#include "documents/framework/item_editor_rules.h"

// CostoOperacion = Σ round4(Cantidad x CostoPrecio), the item count Σ Cantidad.
TCostoStatus CargoCostoStatus(const TDocumentEntries& entries, int amount_decimals);
