// RequisitionProcessing: the model of the requisition processing window,
// without the window: the pending documents of a mode, the suppliers of a
// document, a document's lines (for one supplier, or all pending ones), and
// the lines the user edited (ListaNodos), kept in list order with a map by
// the line's identity so that reloading a long document stays linear.
//
// Modes: 30 requisitions into orders, 31 quotation requests into orders,
// 32 requisitions dispatched as transfers or discharges.
//
// Invariants:
//  1. A line's identity is (NAutoInc, NDocumentoOrigen, Documento,
//     NumeroProveedor); ListaNodos holds at most one node per identity.
//  2. An edited line keeps its quantity, cost and delivery days across
//     reloads and changes of supplier.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/cost_record.h"
#include "core/money.h"
#include "documents/purchases/saved_work_file.h"

class TKelvoDataModules;

// A pending document as the list shows it.
struct TDocumentoPendiente {
  std::string Numero;       // FTI_DOCUMENTO
  std::string Responsable;  // FTI_RESPONSABLE
  double FechaOp = 0;       // FTI_FECHAEMISION
  int32_t NAutoInc = 0;     // FTI_AUTOINCREMENT
  std::string StringProveedores;
  bool Marcado = false;
};

// A supplier of the supplier combo.
struct TProveedorLista {
  std::string Numero;       // the code as listed (may end in "»")
  std::string Responsable;  // code + "-" + name when the supplier exists
};

class RequisitionProcessing {
 public:
  RequisitionProcessing(TKelvoDataModules& modules, int mode) : modules_(modules), mode_(mode) {}

  int Mode() const { return mode_; }
  // 31 in mode 31, else 30: the kind of the documents listed.
  int32_t GetTipoOperacion() const { return mode_ == 31 ? 31 : 30; }

  // The pending documents of the mode, in the list's (number) order; a
  // requisition already turned into orders is left out in mode 30.
  std::vector<TDocumentoPendiente> LoadOperacionesTransito();
  // The suppliers linked to the products of requisition `key`, in order of
  // first appearance: each code followed by a TAB, then "@".
  std::string BuildStringProveedores(int32_t key);
  // The supplier choices of a document's supplier list.
  std::vector<TProveedorLista> LoadProveedores(const std::string& text);
  // A supplier ending in "»" takes every product; any other, the products
  // linked to it.
  bool OkFilterProveedor(const std::string& supplier, const std::string& product);
  // The lines of document `key` (listed as `number`): mode 32 the pending
  // ones; otherwise those of `supplier` unless `all`. Edited values come
  // from ListaNodos.
  std::vector<RRNodoSolicitudes> LoadItems(int32_t key, const std::string& number, const std::string& supplier,
                                           bool all);
  // Stock of `product` (and `lot`) in `warehouse`, visible rows only.
  Currency GetDisponible(const std::string& product, const std::string& lot);
  // FTP_ULTCOSTO of (product, supplier); 0 when `on` is false or unlinked.
  Currency GetCostoProveedor(bool on, const std::string& product, const std::string& supplier);
  // The line's current unit cost: its lot's cost, or the product's average.
  Currency GetCostoUnitario(const RRNodoSolicitudes& node) const;
  // The product's cost record (FX_FIXED); an empty one when it has none.
  RegCostos GetRecordFixed(const std::string& product) const;

  int32_t Deposito = 0;  // the origin warehouse (mode 32)

  // ---- Edited lines.
  const std::vector<RRNodoSolicitudes>& ListaNodos() const { return nodos_; }
  // Position of the line in ListaNodos, or -1.
  int ExisteNodo(const RRNodoSolicitudes& node) const;
  // Stores the edit of `node`: a copy when new, else its quantity, cost and
  // delivery days.
  void InsertNodoOperaciones(const RRNodoSolicitudes& node);
  // Drops the lines of pending document `number`.
  void DeleteNodoOperaciones(const std::string& number);
  // Replaces the edited lines.
  void SetListaNodos(std::vector<RRNodoSolicitudes> nodes);
  // The saved work read back (mode 31): a line whose document is still
  // listed is kept and its document marked; the lines of documents that are
  // gone (processed or deleted meanwhile) are dropped.
  void LoadFileTemporal(const std::vector<RRNodoSolicitudes>& saved, std::vector<TDocumentoPendiente>& documents);

 private:
  using TClave = std::tuple<int32_t, std::string, std::string, std::string>;
  static TClave Clave(const RRNodoSolicitudes& n) {
    return {n.NAutoInc, n.NDocumentoOrigen, n.Documento, n.NumeroProveedor};
  }
  void Reindex();

  TKelvoDataModules& modules_;
  int mode_;
  std::vector<RRNodoSolicitudes> nodos_;
  std::map<TClave, std::size_t> index_;
};

// `a`, or a + "-" + b when both are non-empty.
std::string FormatearString(const std::string& a, const std::string& b);
