#include "documents/framework/document_lines.h"

#include "core/cost_record.h"
#include "core/import_sheet_record.h"

void TDocumentLines::AddLine(const std::string& text, std::shared_ptr<RegItemsProducto> item) {
  Entries.insert(Entries.end() - 1, TDocumentEntry{text, std::move(item)});
}

void TDocumentLines::Clear() {
  Entries.clear();
  Entries.push_back({});
}

Currency TDocumentLines::InsideTheList(const std::string& code, int32_t detail, int32_t warehouse, bool) const {
  Currency sum;
  for (const TDocumentEntry& entry : Entries) {
    const RegItemsProducto* item = entry.Item.get();
    if (item == nullptr || item->DepositoUpdateS != warehouse || item->RealCode.str() != code) continue;
    if (detail >= 0 && item->DetalleItem != detail) continue;
    if (!item->SameNodo) sum += item->Cantidad;
  }
  return sum;
}

int32_t TDocumentLines::GetItemsXCapacidad() const {
  int64_t total = 0;
  for (const TDocumentEntry& entry : Entries) {
    const RegItemsProducto* item = entry.Item.get();
    if (item == nullptr || item->PesoUnitario <= Currency()) continue;
    total += (item->PesoUnitario * item->Cantidad).Scaled() / Currency::kScale;
  }
  return static_cast<int32_t>(total);
}

void TDocumentLines::AssignNodoItem(const RegItemsProducto& source, RegItemsProducto& target) {
  RegItemsProducto kept = target;
  target = source;
  target.NewCostos = kept.NewCostos;
  target.NewPlanill = kept.NewPlanill;
  target.UltimaFechaCorte = kept.UltimaFechaCorte;
  target.OrigenPathHistoria = kept.OrigenPathHistoria;
  target.ActivePosVenta = kept.ActivePosVenta;
  target.FechaLoteVence = kept.FechaLoteVence;
  target.FamiliaSipre = kept.FamiliaSipre;
  target.CodeRetencion = kept.CodeRetencion;
}
