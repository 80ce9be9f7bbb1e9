// OrderProposal: purchase orders proposed from the marked requisitions or
// quotation requests, without the window. Every line of a marked document
// takes the offer (supplier, days, cost) the user entered with the fewest
// delivery days (rule 4) or the lowest cost (rule 5); the same product and
// lot becomes one order line. The lines are summed per supplier, taxed,
// and turned into one kind-5 order per supplier.
//
// Invariants:
//  1. Lines are found by (product, lot) through a map; the list is kept
//     in the order of its sort key: supplier + product + lot.
//  2. A line without a supplier takes no part in the summary or the orders.
//  3. ElaborarOrdenesCompra is all or nothing: the numbers of every order,
//     their postings and the marks of the documents run in one
//     transaction; a number is drawn only for a supplier with a line of
//     quantity above 0.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/document_records.h"
#include "core/money.h"
#include "documents/purchases/requisition_processing.h"

class TKelvoDataModules;
class PostingRun;
namespace nuxtor {
class TNUXTORTable;
}

// One supplier of the summary.
struct TResumenProveedor {
  std::string NumeroProveedor;  // as entered (may end in "»")
  std::string StringProveedores;
  int32_t NAutoInc = 0;  // lines
  Currency Costo;        // sum of quantity × cost
  int32_t NDiasEntrega = 0;  // the largest
};

// What the totals page gives every order.
struct TDatosOrdenes {
  double FEmision = 0, FVence = 0;
  int32_t DiasVencimiento = 0;
  std::string Condiciones = "Crédito";
  int32_t Deposito = 0;
  std::string DepositoNombre;
  int32_t Clasificacion = 0;
  std::string ClasificacionNombre;
  std::vector<std::string> Comentario;  // MemoDetalle's lines
};

// An order posted by ElaborarOrdenesCompra, for its print.
struct TOrdenElaborada {
  RegEncOperacion Encabezado;
  TDocumentEntries Lineas;
};

class OrderProposal {
 public:
  OrderProposal(TKelvoDataModules& modules, const RequisitionProcessing& processing)
      : modules_(modules), processing_(processing) {}

  // Rebuilds the order lines from the marked documents: false (nothing
  // built) when none is marked.
  bool PreliminarDeOrden(int rule, const std::vector<TDocumentoPendiente>& documents);
  // Adds the lines of document `key` by `rule` (4 days, 5 cost). The
  // offers are read from ListaNodos as it stood at the first call since
  // PreliminarDeOrden.
  void IncluyeProductosParaLaOrden(int rule, int32_t key);

  std::vector<RRNodoSolicitudes>& Lineas() { return lineas_; }
  const std::vector<RRNodoSolicitudes>& Lineas() const { return lineas_; }
  // Sorts the lines by supplier + product + lot.
  void Reordenar();
  // A typed supplier code into `line`: the code without a final "»";
  // unchanged when it is the line's; empty clears the supplier; an unknown
  // code keeps it. Whether the supplier changed.
  bool OkProveedor(const std::string& code, RRNodoSolicitudes& line);
  // Tag 0 the supplier, 1 the cost, 2 the delivery days of line `line`
  // into every line without one; then re-sorted.
  void Asignar(int tag, std::size_t line);

  // The supplier summaries (sorted by the code without "»"); false when
  // no line has a supplier.
  bool ActiveResumen();
  const std::vector<TResumenProveedor>& Resumen() const { return resumen_; }
  Currency GetTotalesOrdenes() const;
  // Tax 1 and tax 2 of the lines with a supplier and a cost, filling each
  // line's tax fields.
  std::pair<Currency, Currency> GetImpuestos();

  // The header and lines of supplier `supplier`'s order; no lines when none
  // has a quantity above 0.
  RegEncOperacion LoadEncabezadoDocumento(const TResumenProveedor& supplier, const TDatosOrdenes& data);
  TDocumentEntries LoadDetalleMovimiento(const std::string& supplier, int32_t warehouse);

  // Builds, numbers and posts one order per supplier and marks the
  // documents `keys` processed (mode of the processing), all in one
  // transaction. `before_post` (tests) runs before each posting. Raises on
  // any failure, leaving nothing written.
  std::vector<TOrdenElaborada> ElaborarOrdenesCompra(const TDatosOrdenes& data, const std::vector<int32_t>& keys,
                                                     const std::function<void(PostingRun&)>& before_post = {});

 private:
  bool EsTextoLibre(const std::string& product);
  void Reindex();

  TKelvoDataModules& modules_;
  const RequisitionProcessing& processing_;
  std::vector<RRNodoSolicitudes> lineas_;
  std::map<std::pair<std::string, std::string>, std::vector<std::size_t>> por_producto_;
  std::vector<TResumenProveedor> resumen_;
  struct TMejorOferta {
    int32_t Dias = 0;
    Currency Costo;
    std::string Proveedor;
  };
  std::map<std::pair<std::string, std::string>, std::vector<const RRNodoSolicitudes*>> ofertas_;
  std::map<std::tuple<int32_t, std::string, std::string, std::string>, std::vector<const RRNodoSolicitudes*>>
      cantidades_;
  std::map<std::tuple<std::string, std::string, std::string>, TMejorOferta> mejores_;
  bool ofertas_listas_ = false;
  int regla_ = 0;
};

// The line of an order or dispatch for `line`: its product's data, its
// quantity and position key; the caller sets its cost and warehouses.
std::shared_ptr<RegItemsProducto> LineaDeProducto(TKelvoDataModules& modules, const RRNodoSolicitudes& line);

// What the orders and dispatches of requisition processing share: `body`
// in one transaction over the counters and the document tables, committed
// at its end (rolled back when it raises); one document numbered from its
// header's counter and posted as `kind`, joining that transaction (raises
// when the posting does not report success); the non-blank comment lines,
// each cut to 100 characters.
void EnTransaccionDeProceso(TKelvoDataModules& modules, const std::function<void()>& body);
void PostearDocumentoDeProceso(TKelvoDataModules& modules, TOpInventario kind, TOrdenElaborada& document,
                               const std::function<void(PostingRun&)>& before_post);
ArrayDetalle LineasDeComentario(const std::vector<std::string>& lines);

// The non-blank lines of `memo` cut at CR, LF and every 100 characters,
// at most 21.
ArrayDetalle GetMemo(const std::string& memo);

// The totals page's dates. Days typed: the due date. Leaving the issue
// date (`emision` true) or the due date: the days, moving the issue date
// when the due date is before it.
double FechaVencePorDias(double emision, int32_t dias);
void ReviewFechas(bool emision, double& f_emision, double& f_vence, int32_t& dias);
