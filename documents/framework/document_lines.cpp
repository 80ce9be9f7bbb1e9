/*
 * Keeps the entries of a document together with running sums and two indexes, by line key and by
 * product code. Adding, modifying and removing a line each pass through Tally, which puts one line
 * into these figures or takes it out, while Recount rebuilds them from nothing. The code index
 * holds plain pointers to records owned by Entries, so a record must be taken out of it before it
 * is changed or dropped. The queries by code then read the current flags of those records.
 */
#include "documents/framework/document_lines.h"

#include <stdexcept>

#include "core/cost_record.h"
#include "core/import_sheet_record.h"

void TDocumentLines::AddLine(const std::string& text, std::shared_ptr<RegItemsProducto> item) {
  InsertLine(Count() - 1, text, std::move(item));
}

void TDocumentLines::InsertLine(int32_t at, const std::string& text, std::shared_ptr<RegItemsProducto> item) {
  if (at < 0 || at >= Count()) throw std::out_of_range("TDocumentLines::InsertLine");
  // Tallied before the move, which empties `item`. The index keeps the address of the record
  // itself, so it stays good when Entries reallocates.
  if (item) Tally(*item, 1);
  Entries.insert(Entries.begin() + at, TDocumentEntry{text, std::move(item)});
}

void TDocumentLines::ModifyLine(int32_t at, const RegItemsProducto& value) {
  if (at < 0 || at >= Count() - 1 || !Entries[at].Item) throw std::out_of_range("TDocumentLines::ModifyLine");
  RegItemsProducto& item = *Entries[at].Item;
  // Taken out under the old values: once the record is overwritten, its former code, key and
  // amounts could no longer be found.
  Tally(item, -1);
  item = value;
  Tally(item, 1);
}

void TDocumentLines::RemoveLine(int32_t at) {
  if (at < 0 || at >= Count() - 1) throw std::out_of_range("TDocumentLines::RemoveLine");
  // Must come before the erase, which may free the record that by_code_ points to.
  if (Entries[at].Item) Tally(*Entries[at].Item, -1);
  Entries.erase(Entries.begin() + at);
}

void TDocumentLines::Clear() {
  Entries.clear();
  Entries.push_back({});
  Recount();
}

void TDocumentLines::Recount() {
  costo_ = cantidad_ = Currency();
  keys_.clear();
  by_code_.clear();
  for (const TDocumentEntry& entry : Entries)
    if (entry.Item) Tally(*entry.Item, 1);
}

std::string TDocumentLines::Huella() const {
  std::string out;
  for (const TDocumentEntry& entry : Entries) {
    if (!entry.Item) continue;
    const RegItemsProducto& i = *entry.Item;
    out += i.RealCode.str();
    out += '\x1f';
    for (const int32_t n : {i.DetalleItem, i.DepositoUpdateS}) out += std::to_string(n) + ';';
    // Amounts go in as scaled integers, so two texts differ as soon as one amount differs by its
    // smallest step.
    for (const Currency c : {i.Cantidad, i.PrecioSinDescuento, i.PrecioConDescuento, i.DescuentoParcialMonto,
                             i.DescuentoParcialMonto2, i.MontoImpuesto1, i.MontoImpuesto2})
      out += std::to_string(c.Scaled()) + ';';
    out += '\n';
  }
  return out;
}

void TDocumentLines::Tally(const RegItemsProducto& item, int sign) {
  // Each product is rounded to four decimals as it is, so adding and taking
  // away the same line leaves the sums exactly as a full recount gives them.
  const Currency costo = item.CostoReal * item.Cantidad;
  if (sign > 0) {
    costo_ += costo;
    cantidad_ += item.Cantidad;
    ++keys_[item.RandomPosTran];
    by_code_[item.RealCode.str()].push_back(&item);
    return;
  }
  costo_ -= costo;
  cantidad_ -= item.Cantidad;
  // Lines may share a key, so it is dropped only with its last holder; HoldsKey tests presence and
  // not the count.
  if (auto it = keys_.find(item.RandomPosTran); it != keys_.end() && --it->second == 0) keys_.erase(it);
  if (auto it = by_code_.find(item.RealCode.str()); it != by_code_.end()) {
    std::erase(it->second, &item);
    if (it->second.empty()) by_code_.erase(it);
  }
}

Currency TDocumentLines::InsideTheList(const std::string& code, int32_t detail, int32_t warehouse, bool) const {
  Currency sum;
  const auto found = by_code_.find(code);
  if (found == by_code_.end()) return sum;
  for (const RegItemsProducto* item : found->second) {
    if (item->DepositoUpdateS != warehouse) continue;
    if (detail >= 0 && item->DetalleItem != detail) continue;
    if (!item->SameNodo) sum += item->Cantidad;
  }
  return sum;
}

const std::vector<const RegItemsProducto*>& TDocumentLines::LinesOfCode(const std::string& code) const {
  // Static, so the reference returned for an unknown code stays valid after the call.
  static const std::vector<const RegItemsProducto*> kNone;
  const auto found = by_code_.find(code);
  return found == by_code_.end() ? kNone : found->second;
}

int32_t TDocumentLines::GetItemsXCapacidad() const {
  int64_t total = 0;
  for (const TDocumentEntry& entry : Entries) {
    const RegItemsProducto* item = entry.Item.get();
    if (item == nullptr || item->PesoUnitario <= Currency()) continue;
    // Cut to a whole number line by line: two lines of 1.5 give 2, not 3.
    total += (item->PesoUnitario * item->Cantidad).Scaled() / Currency::kScale;
  }
  return static_cast<int32_t>(total);
}

void TDocumentLines::AssignNodoItem(const RegItemsProducto& source, RegItemsProducto& target) {
  // The whole record is copied first, then the target's own values are put back, so a field added
  // to the record is copied unless it is listed here.
  RegItemsProducto kept = target;
  target = source;
  target.NewCostos = kept.NewCostos;
  target.NewPlanill = kept.NewPlanill;
  target.UltimaFechaCorte = kept.UltimaFechaCorte;
  target.OrigenPathHistoria = kept.OrigenPathHistoria;
  target.ActivePosVenta = kept.ActivePosVenta;
  target.DocumentoOrigenGuardado = kept.DocumentoOrigenGuardado;
  target.OrigenTransGuardado = kept.OrigenTransGuardado;
  target.OrigenStatusGuardado = kept.OrigenStatusGuardado;
  target.FechaLoteVence = kept.FechaLoteVence;
  target.FamiliaSipre = kept.FamiliaSipre;
  target.CodeRetencion = kept.CodeRetencion;
}
