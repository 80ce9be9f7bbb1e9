// What processing pending documents writes back into them: the items'
// status and pending quantities after a dispatch, the marks of documents
// turned into orders, and the deletion of pending documents. Functions on
// the tables: the order and dispatch runs call them inside their own
// transactions; the deletion is a transaction of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/money.h"

class TKelvoDataModules;
namespace nuxtor {
class TNUXTORTable;
}

// A dispatched line: the item row it came from and the quantity sent.
struct TLineaDespachada {
  int32_t NAutoIncDetalle = 0;  // FDI_AUTOINCREMENT of the item row
  Currency Cantidad;
};

// Every item row of document `key` (SDetalleInv) gets `status` and, with a
// field named, that field := 0.
void CambiarStatusItems(nuxtor::TNUXTORTable& items, int32_t key, int32_t status, const char* field);

// Lowers the pending quantities of requisition `key` by the lines
// dispatched (never below 0). When nothing of it is pending any more, its
// header and every item get status 1. Answers whether it is complete.
bool CambiarStatusRequisiciones(nuxtor::TNUXTORTable& headers, nuxtor::TNUXTORTable& items, int32_t key,
                                const std::vector<TLineaDespachada>& lines);

// Marks the documents `keys` processed: in mode 30 (requisitions into
// orders) FTI_FCTDCUOTA := 1; in mode 31 (quotation requests) the header's
// status 1 and its items' status 1 with nothing pending. A missing header
// is skipped.
void CambiarStatusSolicitudes(nuxtor::TNUXTORTable& headers, nuxtor::TNUXTORTable& items,
                              const std::vector<int32_t>& keys, int mode);

// Deletes the pending documents `keys` with their items, all or none, in
// one transaction. A missing header is skipped. `before_delete` (tests)
// runs before each header is deleted.
void DeleteOperacionesTransito(TKelvoDataModules& modules, const std::vector<int32_t>& keys,
                               const std::function<void(int)>& before_delete = {});
