/*
 * Before a document is posted, works out which source documents its lines were loaded from and has
 * the consumer consume each. CheckPreviousLoad walks the entries, asks the consumer whether a
 * line's source counts, and passes it a TConsumoOrigen; the first refusal ends the walk.
 * IsOrdenCompraBase holds the rule for purchase sources, and Consolidar separately merges lines
 * that differ only in quantity for its purposes. The loops leave out the list's last entry.
 */
#include "documents/framework/source_consumption.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <unordered_set>

#include "core/kelvo_library.h"
#include "documents/framework/document_lines.h"

namespace {

constexpr int32_t kStatusParked = 2;
constexpr int32_t kStatusOpen = 4;

bool HasOrigin(const RegItemsProducto& line) { return !TrimI(line.DocumentoOrigen.str(), false, '\0').empty(); }

// Every line, from entry `from` on, loaded from the same source as `first`
// (a source consumed whole is consumed at its first line), as the load
// found each.
std::vector<TLineaCargada> LineasDelOrigen(const TDocumentEntries& entries, int from, const RegItemsProducto& first) {
  std::vector<TLineaCargada> lines;
  for (size_t j = static_cast<size_t>(from); j + 1 < entries.size(); ++j) {
    const RegItemsProducto* line = entries[j].Item.get();
    if (line == nullptr || line->AutoIncOrigen != first.AutoIncOrigen ||
        line->DocumentoOrigen.str() != first.DocumentoOrigen.str() || line->OrigenTrans != first.OrigenTrans ||
        line->OrigenStatus != first.OrigenStatus)
      continue;
    // CantOrigen is the quantity at load time; the line's present Cantidad travels separately in
    // the source record.
    lines.push_back({line->OrigenLinea, line->RealCode.str(), line->CantOrigen});
  }
  return lines;
}

}  // namespace

bool TSourceConsumption::CheckPreviousLoad(const bool& delete_after_load, bool& delete_after_load_partial,
                                           int window_kind, const TDocumentEntries& entries,
                                           ISourceConsumer& consumer) {
  // With neither flag set there is nothing to consume, and the progress panel is not touched.
  if (!delete_after_load && !delete_after_load_partial) return true;
  // Invariant 3, and the panel hidden, on every path out.
  struct TRestore {
    bool& partial;
    bool kept;
    ISourceConsumer& consumer;
    ~TRestore() {
      partial = kept;
      consumer.HideProgress();
    }
  } restore{delete_after_load_partial, delete_after_load_partial, consumer};
  std::unordered_set<int32_t> consumed;
  std::set<std::tuple<int32_t, int32_t, std::string>> checked;  // source key, line, code
  const int count = static_cast<int>(entries.size());
  for (int i = 0; i + 1 < count; ++i) {
    // Read again through the reference for each entry, so a change made during a consumer call
    // counts from the next line, while this line keeps one value throughout.
    const bool whole = delete_after_load;
    // The consumer may have raised the flag for the line before; each line starts again from the
    // caller's value.
    delete_after_load_partial = restore.kept;
    const RegItemsProducto* line = entries[static_cast<size_t>(i)].Item.get();
    if (line == nullptr || !HasOrigin(*line)) continue;
    bool remove_orden = false;
    // A parked document of the window's own kind is consumed without asking the consumer, and
    // remove_orden stays false.
    const bool parked_same_kind = line->OrigenStatus == kStatusParked && line->OrigenTrans == window_kind;
    if (!parked_same_kind && !consumer.IsOrdenCompra(remove_orden, i, whole)) continue;
    // Consuming whole takes one call per source: two lines from source 70 make one call, but two
    // when consuming by line. The test comes after the filter above, so a line turned down there
    // does not mark its source as done.
    if (whole && !consumed.insert(line->AutoIncOrigen).second) continue;
    if (count > kEntradasSinProgreso) consumer.ShowProgress(count - 1, i);
    TConsumoOrigen source;
    source.Code = line->RealCode.str();
    source.AutoIncOrigen = line->AutoIncOrigen;
    source.Documento = line->DocumentoOrigen.str();
    source.Cantidad = line->Cantidad;
    source.Linea = line->OrigenLinea;
    source.Whole = whole;
    source.RemoveOrden = remove_orden;
    source.UsaSeriales = line->UsaSeriales;
    source.OrigenTrans = line->OrigenTrans;
    // Two entries may come from the same source line and code. Only the first carries Cargada, the
    // state found at load; by the second, this run has already had the consumer act on that source
    // line.
    if (checked.emplace(source.AutoIncOrigen, source.Linea, source.Code).second) {
      source.Cargada = TCargaOrigen{line->OrigenStatus, line->CantOrigen};
      if (line->AbonosCargados) {
        source.Cargada->Abonos = line->AbonosOrigen;
        source.Cargada->AbonosExt = line->AbonosOrigenExt;
      }
      if (whole) source.Cargada->Lineas = LineasDelOrigen(entries, i, *line);
    }
    // A failure stops here: the sources after it stay as they were, and
    // the caller does not post.
    if (!consumer.DeleteTransaccion(source)) return false;
  }
  return true;
}

bool TSourceConsumption::IsOrdenCompraBase(int window_kind, const RegItemsProducto& line, bool whole,
                                           bool& remove_orden, bool& delete_after_load_partial) {
  const int32_t kind = line.OrigenTrans;
  const int32_t status = line.OrigenStatus;
  // This only raises the flag, and does so before looking at the status, so a source that is not
  // open raises it too. Lowering it again is left to the caller.
  if (whole && (kind == _OrdenCompra || kind == _NEntregaCompras || kind == _OrdenServicio))
    delete_after_load_partial = true;
  const bool open = HasOrigin(line) && status == kStatusOpen;
  // In a _Compras window an open _OrdenCompra sets remove_orden and returns true. In a _DevCompras
  // window the same order returns false, while an open _NEntregaCompras returns true with
  // remove_orden false.
  remove_orden = (window_kind == _Compras || window_kind == _NEntregaCompras) && open &&
                 (kind == _OrdenCompra || kind == _OrdenServicio);
  return remove_orden || ((window_kind == _Compras || window_kind == _DevCompras) && open && kind == _NEntregaCompras);
}

bool TSourceConsumption::Consolidable(const RegItemsProducto& a, const RegItemsProducto& b,
                                      const std::vector<TNodosSeriales>& serials,
                                      const std::vector<TNodosCompuestos>& parts) {
  if (a.RealCode.str() != b.RealCode.str() || a.NloteMatriz.str() != b.NloteMatriz.str()) return false;
  if (a.DocumentoOrigen.str() != b.DocumentoOrigen.str() || a.AutoIncOrigen != b.AutoIncOrigen ||
      a.OrigenLinea != b.OrigenLinea)
    return false;
  // Serials and parts are tied to a line by its RandomPosTran. Merging drops one of the two lines,
  // which would leave its nodes without an owner, so a line that has nodes is never merged.
  auto has_nodes = [&](const RegItemsProducto& line) {
    const int32_t key = line.RandomPosTran;
    return std::any_of(serials.begin(), serials.end(), [key](const TNodosSeriales& n) { return n.RandomTrans == key; }) ||
           std::any_of(parts.begin(), parts.end(), [key](const TNodosCompuestos& n) { return n.RandomTrans == key; });
  };
  return !has_nodes(a) && !has_nodes(b);
}

std::string TSourceConsumption::ConsolidandoText(int n) { return "Consolidando " + std::to_string(n) + " registros."; }

int TSourceConsumption::Consolidar(TDocumentLines& lines, const std::vector<TNodosSeriales>& serials,
                                   const std::vector<TNodosCompuestos>& parts, const std::function<void(int)>& step) {
  int removed = 0;
  for (int32_t i = 0; i + 1 < lines.Count(); ++i) {
    if (step) step(i);
    const std::shared_ptr<RegItemsProducto> kept = lines.Entries[static_cast<size_t>(i)].Item;
    if (!kept) continue;
    // Changes gather in a copy, and the list gets it once through ModifyLine after the inner loop.
    // Lines of 2, 5 and 1 that match become one line of 8, and the result is 2.
    RegItemsProducto merged = *kept;
    bool changed = false;
    for (int32_t j = i + 1; j + 1 < lines.Count();) {
      const RegItemsProducto* other = lines.Entries[static_cast<size_t>(j)].Item.get();
      if (other == nullptr || !Consolidable(merged, *other, serials, parts)) {
        ++j;
        continue;
      }
      // Added before RemoveLine, because `other` points to the item of the entry being removed.
      merged.Cantidad += other->Cantidad;
      changed = true;
      lines.RemoveLine(j);  // the next entry moves into j
      ++removed;
    }
    // Index i is still right here, as only entries after it were removed.
    if (changed) lines.ModifyLine(i, merged);
  }
  return removed;
}
