/*
 * Writes the outcome of processing back into requisition headers and their item rows, reaching the
 * items through the document key and the header through its own key. Partial dispatches lower
 * pending quantities row by row, and the document is closed once nothing is left. The marking
 * functions open no transaction, so a caller that needs all or nothing must hold one around them;
 * the deletion opens and commits its own.
 */
#include "documents/purchases/requisition_status.h"

#include <map>

#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/table_state_guard.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// The item rows of document `key`, on their document index.
void RangeItems(TNUXTORTable& items, int32_t key) {
  items.SetIndexName("FDI_KEYINFO");
  items.SetRange({Variant(key)}, {Variant(key)});
}

bool FindHeader(TNUXTORTable& headers, int32_t key) {
  if (!headers.IndexName().empty()) headers.SetIndexName("");
  return headers.FindKey({Variant(key)});
}

}  // namespace

void CambiarStatusItems(TNUXTORTable& items, int32_t key, int32_t status, const char* field) {
  TTableStateGuard guard(items);
  RangeItems(items, key);
  for (items.First(); !items.Eof(); items.Next()) {
    items.Edit();
    items.FieldByName("FDI_STATUS")->SetAsInteger(status);
    // Callers pass a null field to change the status alone.
    if (field != nullptr) items.FieldByName(field)->SetAsFloat(0);
    items.Post();
  }
  items.CancelRange();
}

bool CambiarStatusRequisiciones(TNUXTORTable& headers, TNUXTORTable& items, int32_t key,
                                const std::vector<TLineaDespachada>& lines) {
  // The first line with a quantity of each item row, found by a map.
  std::map<int32_t, Currency> sent;
  // Lines of zero are left out, so their rows count as not sent. A second line for the same item
  // row is ignored, because emplace keeps the first.
  for (const TLineaDespachada& line : lines)
    if (line.Cantidad > Currency()) sent.emplace(line.NAutoIncDetalle, line.Cantidad);
  bool complete = true;
  {
    TTableStateGuard guard(items);
    RangeItems(items, key);
    for (items.First(); !items.Eof(); items.Next()) {
      const Currency pending = items.FieldByName("FDI_CANTIDADPENDIENTE")->AsCurrency();
      // Rows with nothing pending are passed over and do not keep the requisition open.
      if (!(pending > Currency())) continue;
      auto at = sent.find(items.FieldByName("FDI_AUTOINCREMENT")->AsInteger());
      // A pending row that was not dispatched is left untouched, but it keeps the requisition
      // incomplete.
      if (at == sent.end()) {
        complete = false;
        continue;
      }
      // With 10 pending, sending 4 leaves 6 and the requisition stays open; sending 12 leaves 0,
      // not -2.
      const Currency left = std::max(pending - at->second, Currency());
      if (left > Currency()) complete = false;
      items.Edit();
      items.FieldByName("FDI_CANTIDADPENDIENTE")->SetAsCurrency(left);
      items.Post();
    }
    items.CancelRange();
  }
  if (!complete) return false;
  TTableStateGuard guard(headers);
  if (FindHeader(headers, key)) {
    headers.Edit();
    headers.FieldByName("FTI_STATUS")->SetAsInteger(1);
    headers.Post();
  }
  // No field is named here because the loop above has already brought every pending quantity to
  // zero.
  CambiarStatusItems(items, key, 1, nullptr);
  return true;
}

void CambiarStatusSolicitudes(TNUXTORTable& headers, TNUXTORTable& items, const std::vector<int32_t>& keys,
                              int mode) {
  TTableStateGuard guard(headers);
  for (int32_t key : keys) {
    if (!FindHeader(headers, key)) continue;
    headers.Edit();
    // This mark is what LoadOperacionesTransito skips in mode 30. Status and items stay unchanged,
    // so the requisition can still be dispatched.
    if (mode == 30) {
      headers.FieldByName("FTI_FCTDCUOTA")->SetAsInteger(1);
    } else {
      headers.FieldByName("FTI_STATUS")->SetAsInteger(1);
    }
    headers.Post();
    if (mode == 31) CambiarStatusItems(items, key, 1, "FDI_CANTIDADPENDIENTE");
  }
}

void DeleteOperacionesTransito(TKelvoDataModules& modules, const std::vector<int32_t>& keys,
                               const std::function<void(int)>& before_delete) {
  TNUXTORTable& headers = modules.DataModuleTrans.FTI_OPERACIONINV;
  TNUXTORTable& items = modules.DataModuleTrans.FTI_ITEMINV;
  TTableStateGuard header_guard(headers);
  TTableStateGuard item_guard(items);
  TDataTransaction transaction(modules.SistemaFiles.qzDataBaseI, {&headers, &items});
  int done = 0;
  for (int32_t key : keys) {
    if (!FindHeader(headers, key)) continue;
    RangeItems(items, key);
    // Deleting moves the cursor to the next row of the range, so the loop needs no Next.
    items.First();
    while (!items.Eof()) items.Delete();
    items.CancelRange();
    // The hook receives the number of headers deleted so far: 0 before the first, 1 before the
    // second.
    if (before_delete) before_delete(done);
    // The header is located again just before its deletion, after the items and the hook have run,
    // so that Delete acts on the right row.
    if (!FindHeader(headers, key)) continue;
    headers.Delete();
    ++done;
  }
  // Reached only when every key went through; an exception earlier leaves without committing.
  transaction.Commit();
}
