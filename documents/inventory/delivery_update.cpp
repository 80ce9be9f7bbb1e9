/*
 * Lowers the pending quantity of an invoice's item rows by what each line dispatches. Items()
 * hands out the same cursor that Entregar writes through, so the two share its position and index.
 * NoTieneCantidades works on the list alone; Entregar leaves the list unchanged and skips
 * quantities of 0 or less itself, so it does not rely on that filter having run.
 */
#include "documents/inventory/delivery_update.h"

#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/module_support.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

struct TDeliveryUpdate::TTables {
  TNUXTORTable items;
  explicit TTables(TKelvoDataModules& modules) {
    TSistemaFiles& files = modules.SistemaFiles;
    files.Openfiles(items, HistoryFile("SDetalleVenta"), HistoryFolder(), HistoryDatabase(files.qzDataBaseI), true);
  }
  ~TTables() {
    if (items.Active()) items.Close();
  }
};

TDeliveryUpdate::TDeliveryUpdate(TKelvoDataModules& modules)
    : modules_(modules), tables_(std::make_unique<TTables>(modules)) {}

TDeliveryUpdate::~TDeliveryUpdate() = default;

TNUXTORTable& TDeliveryUpdate::Items() { return tables_->items; }

bool TDeliveryUpdate::NoTieneCantidades(TDocumentEntries& entries) {
  bool any = false;
  for (auto entry = entries.begin(); entry != entries.end();) {
    if (!entry->Item) {
      ++entry;
      continue;
    }
    if (entry->Item->CantOrigen <= Currency()) {
      // erase already answers the next entry, so the loop must not advance again.
      entry = entries.erase(entry);
      continue;
    }
    entry->Item->Cantidad = entry->Item->CantOrigen;
    any = true;
    ++entry;
  }
  return any;
}

std::string TDeliveryUpdate::PendienteText(const std::string& code, Currency pending) {
  return "La cantidad pendiente de " + code + " es " + pending.ToPlainString() + "; el documento no fue actualizado.";
}

TDeliveryResult TDeliveryUpdate::Entregar(const TDocumentEntries& entries) {
  TNUXTORTable& items = tables_->items;
  TDataTransaction transaction(modules_.SistemaFiles.qzDataBaseI, {&items});
  items.SetIndexName("");
  items.Refresh();
  for (const TDocumentEntry& entry : entries) {
    const RegItemsProducto* line = entry.Item.get();
    if (line == nullptr || line->CantOrigen <= Currency()) continue;
    const std::string code = line->RealCode.str();
    if (!items.FindKey({Variant(line->FilePosItem)}) || items.FieldByName("FDI_CODIGO")->AsString() != code) continue;
    items.Edit();  // locks the row and reads it again
    const Currency pending = Currency::FromDouble(items.FieldByName("FDI_CANTIDADPENDIENTE")->AsFloat());
    // With 5 pending and 3 to dispatch the row goes down to 2. With only 2 pending the edit is
    // cancelled first, then the rollback also undoes the rows lowered earlier in this loop.
    if (pending < line->CantOrigen) {
      items.Cancel();
      transaction.Rollback();
      return {false, PendienteText(code, pending)};
    }
    try {
      items.FieldByName("FDI_CANTIDADPENDIENTE")->SetAsFloat((pending - line->CantOrigen).ToDouble());
      items.Post();
    } catch (...) {
      // The failed row leaves its edit state before the exception goes on; Commit is not reached.
      if (items.State() == nuxtor::dsEdit) items.Cancel();
      throw;
    }
  }
  transaction.Commit();
  return {true, {}};
}
