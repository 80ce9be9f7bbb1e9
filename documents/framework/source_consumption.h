// TSourceConsumption: what a document does to the stored documents its
// lines were loaded from, without a display. When the new document is
// posted or parked, CheckPreviousLoad consumes those sources, wholly or
// line by line (the window's DeleteAfterLoad and DeleteAfterLoadPartial),
// so that an order converted once is not converted again. "Consolidar"
// merges repeated lines of a document.
//
// Invariants:
//  1. CheckPreviousLoad runs inside the posting's engine transaction (the
//     first of the run's BeforeSteps): the consumption and the posting land
//     together or neither does. A failed consumption there raises
//     EConsumoFallido, which rolls the whole posting back.
//  2. In whole mode a source document is consumed once, however many lines
//     came from it; in partial mode every qualifying line takes its own
//     quantity from its source line.
//  3. DeleteAfterLoadPartial is the same after CheckPreviousLoad as before
//     it, on every path (the purchase hook sets it while a line is looked at).
//  4. A source line consumed or removed since it was loaded (by another
//     station) fails its consumption (TStoredItems invariant 5), and with
//     it the posting; a source consumed whole is checked on every line the
//     document took from it.
//  5. Consolidation merges only lines that are the same goods from the same
//     place: same product, lot and origin (document, header key and line),
//     and no serial or part nodes hanging on either line's key.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/document_records.h"
#include "core/money.h"
#include "documents/framework/stored_items.h"

class TDocumentLines;

// One consumption, the arguments of DeleteTransaccion.
struct TConsumoOrigen {
  std::string Code;           // the line's RealCode
  int32_t AutoIncOrigen = 0;  // the source header's key
  std::string Documento;      // the source document's number
  Currency Cantidad;          // the quantity taken over
  int32_t Linea = 0;          // the source line's number
  bool Whole = false;         // the whole document, not this line
  bool RemoveOrden = false;   // give back the committed quantities
  bool UsaSeriales = false;
  int32_t OrigenTrans = 0;    // the source document's kind
  // What the source line held when it was loaded (its status, CantOrigen),
  // for the first consumption of that line in a posting; none after it,
  // when the posting itself has already taken from the line. Whole, with
  // every line of the document loaded from that source.
  std::optional<TCargaOrigen> Cargada;
};

// The window's side of a consumption.
class ISourceConsumer {
 public:
  virtual ~ISourceConsumer() = default;
  // Whether the line at `index` consumes its source (IsOrdenCompra) and
  // whether that releases committed quantities (`remove_orden`).
  virtual bool IsOrdenCompra(bool& remove_orden, int index, bool whole) = 0;
  // The centred progress panel, and its end.
  virtual void ShowProgress(int maximum, int position) = 0;
  virtual void HideProgress() = 0;
  // Consumes one source; false when it failed (it has said why). Inside a
  // caller's transaction a failure raises EConsumoFallido instead.
  virtual bool DeleteTransaccion(const TConsumoOrigen& source) = 0;
};

// Entries of a list above which the progress panels are shown.
inline constexpr int kEntradasSinProgreso = 5;

class TSourceConsumption {
 public:
  // Consumes the sources of `entries` (the entry row last). True when every
  // qualifying line was consumed or no consumption is configured; false at
  // the first that failed. `delete_after_load` is read again for every
  // line; `delete_after_load_partial` is restored (invariant 3).
  static bool CheckPreviousLoad(const bool& delete_after_load, bool& delete_after_load_partial, int window_kind,
                                const TDocumentEntries& entries, ISourceConsumer& consumer);
  // The purchasing windows' rule: whether `line` consumes its source in a
  // window of `window_kind`; sets `remove_orden` (an open purchase or
  // service order taken by a purchase or delivery note releases its
  // committed quantities) and, in whole mode, `delete_after_load_partial`
  // for sources of kinds 5, 8 and 23.
  static bool IsOrdenCompraBase(int window_kind, const RegItemsProducto& line, bool whole, bool& remove_orden,
                                bool& delete_after_load_partial);

  // Whether line `b` may be merged into line `a` (invariant 5).
  static bool Consolidable(const RegItemsProducto& a, const RegItemsProducto& b,
                           const std::vector<TNodosSeriales>& serials, const std::vector<TNodosCompuestos>& parts);
  // "Consolidando " + n + " registros."
  static std::string ConsolidandoText(int n);
  // Merges the lines of `lines` pairwise (Consolidable): the later line's
  // quantity joins the earlier one's and the later line is removed; the
  // surviving line keeps its own price, cost, serials and memo. `step` is
  // called once per line looked at. Answers the lines removed.
  static int Consolidar(TDocumentLines& lines, const std::vector<TNodosSeriales>& serials,
                        const std::vector<TNodosCompuestos>& parts, const std::function<void(int)>& step);
};
