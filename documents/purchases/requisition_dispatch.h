// RequisitionDispatch: the marked requisitions delivered from stock as one
// transfer (kind 1) or discharge (kind 3) each, without the window: the
// summary per product, the header checks, the documents' header and lines,
// and the run that numbers and posts them and lowers the requisitions'
// pending quantities.
//
// Invariants:
//  1. The run is all or nothing: every document, its number and the
//     pending quantities it lowers are written in one transaction.
//  2. A number is drawn only for a requisition with a line to dispatch.
//  3. When negative stock is not allowed, no product-and-lot total of the
//     marked requisitions may exceed its stock in the origin warehouse
//     (services are not counted): the same test that draws the summary red.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/document_records.h"
#include "documents/purchases/order_proposal.h"
#include "documents/purchases/requisition_processing.h"
#include "documents/purchases/requisition_status.h"

class PostingRun;
class TKelvoDataModules;

// The header page of a dispatch.
struct TDatosDespacho {
  int32_t Tipo = 3;  // 1 transfer, 3 discharge
  double FEmision = 0;
  double FechaInitPeriodo = 0, FechaFinPeriodo = 0;
  std::string Responsable, Autorizado, Proposito;
  int32_t Origen = 0, Destino = 0;
  std::string OrigenNombre, DestinoNombre;
  std::string EtiquetaDestino = "Depositos  destino : ";
  int32_t TipoDescargo = 0;  // 0 Normal, 1 Autoconsumo, 2 Retiro
  int32_t Clasificacion = 0;
  std::string ClasificacionNombre;
  bool CentroVisible = false, ObligarCentro = false;
  std::string CentroCosto;
  bool AllowSinExistencia = false;
  std::vector<std::string> Comentario;
};

// The dispatch preview's settings labels, in order: origin, destination
// (a transfer only), responsible, authorised by, purpose, classification.
std::vector<std::string> EtiquetasDeDespacho(const TDatosDespacho& data);

class RequisitionDispatch {
 public:
  RequisitionDispatch(TKelvoDataModules& modules, RequisitionProcessing& processing)
      : modules_(modules), processing_(processing) {}

  // One entry per product and lot of the marked requisitions, by code:
  // the quantities to dispatch summed, NDiasEntrega the lines merged.
  std::vector<RRNodoSolicitudes> ActiveResumenXProductos(const std::vector<TDocumentoPendiente>& documents);
  // The first failing header check's message; empty when all pass.
  std::string DatosCompletosTraslado(const TDatosDespacho& data, const std::vector<TDocumentoPendiente>& documents);

  RegEncOperacion LoadEncabezadoInventario(const TDatosDespacho& data);
  // The lines of requisition `document` with a quantity to dispatch;
  // `dispatched` receives the item rows and quantities.
  TDocumentEntries LoadDetalleInventario(const TDocumentoPendiente& document, const TDatosDespacho& data,
                                         std::vector<TLineaDespachada>& dispatched);

  // Builds, numbers and posts one document per marked requisition with a
  // line to dispatch and lowers its pending quantities, in one
  // transaction. `before_post` (tests) runs before each posting. Raises on
  // any failure, leaving nothing written.
  std::vector<TOrdenElaborada> ElaborarTrasladosDescargos(const TDatosDespacho& data,
                                                          const std::vector<TDocumentoPendiente>& documents,
                                                          const std::function<void(PostingRun&)>& before_post = {});

 private:
  TKelvoDataModules& modules_;
  RequisitionProcessing& processing_;
};
