/*
 * Turns marked requisitions into transfer or discharge documents. DatosCompletosTraslado checks
 * the entered data and the merged quantities and answers with a message, or with an empty string
 * when nothing stands in the way. ElaborarTrasladosDescargos does not repeat that check, so
 * callers run it first. It then builds lines and header for each marked requisition, posts the
 * document and updates the status of the requisition lines it covered.
 */
#include "documents/purchases/requisition_dispatch.h"

#include <cstdlib>
#include <map>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/settings.h"
#include "documents/posting/posting_run.h"
#include "documents/purchases/requisition_lists.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// A service (classification 1) has no stock to check.
bool EsServicio(TKelvoDataModules& modules, const std::string& product) {
  // A product that is not found counts as no service, so its stock check still applies. The class
  // field is read only after the key was found.
  TNUXTORTable& products = modules.InventarioFiles.FI_INVENTARIOS;
  TTableStateGuard guard(products);
  if (!products.IndexName().empty()) products.SetIndexName("");
  return products.FindKey({Variant(product)}) && products.FieldByName("FI_CLASIFICACION")->AsInteger() == 1;
}

}  // namespace

// A transfer gives six labels, a discharge five, since only a transfer has a destination.
std::vector<std::string> EtiquetasDeDespacho(const TDatosDespacho& data) {
  std::vector<std::string> labels{"Depósito origen : " + data.OrigenNombre};
  if (data.Tipo == _Traslados) labels.push_back(data.EtiquetaDestino + data.DestinoNombre);
  labels.push_back("Responsable : " + data.Responsable);
  labels.push_back("Autorizado por : " + data.Autorizado);
  labels.push_back("Propósito : " + data.Proposito);
  labels.push_back("Clasificación : " + data.ClasificacionNombre);
  return labels;
}

// Merges the lines of the marked documents by product and size, in key order. NDiasEntrega is
// reused as the number of lines merged: quantities 5 and 3 of one product give Cantidad 8 and
// NDiasEntrega 2. The other fields keep the values of the first line met.
std::vector<RRNodoSolicitudes> RequisitionDispatch::ActiveResumenXProductos(
    const std::vector<TDocumentoPendiente>& documents) {
  std::map<std::pair<std::string, std::string>, RRNodoSolicitudes> by_product;
  for (const TDocumentoPendiente& d : documents) {
    if (!d.Marcado) continue;
    for (RRNodoSolicitudes& n : processing_.LoadItems(d.NAutoInc, d.Numero, "", true)) {
      auto [at, added] = by_product.try_emplace({n.Numero, n.NTallaProducto}, n);
      // The new entry is a copy that already holds this line's quantity, so adding it again would
      // count it twice.
      if (added) {
        at->second.NDiasEntrega = 1;
        continue;
      }
      ++at->second.NDiasEntrega;
      at->second.Cantidad += n.Cantidad;
    }
  }
  std::vector<RRNodoSolicitudes> summary;
  for (auto& [key, n] : by_product) summary.push_back(std::move(n));
  return summary;
}

// Returns the first objection found. A period limit of zero or less is not applied, and a date
// equal to a limit is accepted. Stock is judged on the merged summary, so two requisitions of 6
// for the same product count as one line of 12.
std::string RequisitionDispatch::DatosCompletosTraslado(const TDatosDespacho& data,
                                                        const std::vector<TDocumentoPendiente>& documents) {
  if (data.FEmision <= 0) return "Indique fecha de emisión para la transacción.";
  if ((data.FechaInitPeriodo > 0 && data.FEmision < data.FechaInitPeriodo) ||
      (data.FechaFinPeriodo > 0 && data.FEmision > data.FechaFinPeriodo))
    return "fecha fuera de período.";
  if (data.Responsable.empty()) return "Indique responsable para la transacción.";
  if (data.Autorizado.empty()) return "Indique autorizado por para la transacción.";
  if (data.Proposito.empty()) return "Indique propósito para la transacción.";
  if (data.Tipo == _Traslados && data.Destino == data.Origen) return "Cambie el valor para el " + data.EtiquetaDestino;
  if (data.CentroVisible && data.ObligarCentro && data.CentroCosto.empty()) return "Debe indicar el centro de costo";
  if (!data.AllowSinExistencia)
    for (const RRNodoSolicitudes& n : ActiveResumenXProductos(documents))
      if (EntradaEnRojo(5, n, true) && !EsServicio(modules_, n.Numero))
        return "Transacciones con items sin existencia no pueden efectuarse.";
  return {};
}

// Fills only what all documents of the run have in common; item count and totals are added once
// the lines are known. For a discharge, Total_Autorizado carries the discharge type as text.
RegEncOperacion RequisitionDispatch::LoadEncabezadoInventario(const TDatosDespacho& data) {
  const bool traslado = data.Tipo == _Traslados;
  RegEncOperacion h;
  h.Tipo_Documento = traslado ? _Traslados : _Descargos;
  h.NameDocumento = traslado ? "NO_TRANSFERENCIAS" : "NO_DESCARGOS";
  h.StatusOp = 1;
  h.Responsable = data.Responsable;
  h.Dep_Source = data.Origen;
  h.Dep_SourceName = data.OrigenNombre;
  if (traslado) {
    h.Dep_Target = data.Destino;
    h.Dep_TargetName = data.DestinoNombre;
  } else {
    h.Total_Autorizado = std::to_string(data.TipoDescargo);
  }
  // The document is in local currency, hence the exchange factor of one. A currency code that does
  // not start with a number would become 0.
  h.MonedaOp = h.Total_MonedaPago = std::atoi(Settings().CodigoMonedaLocal.c_str());
  h.Total_FactorCambio = kUno;
  h.TotalF_Emision = data.FEmision;
  h.Clasificacion = data.Clasificacion;
  h.DescripClasify = data.ClasificacionNombre;
  h.AutorizadoPor = data.Autorizado;
  h.Proposito = data.Proposito;
  if (data.CentroVisible) h.Total_CentroCosto = data.CentroCosto;
  h.Total_DetalleComentario = LineasDeComentario(data.Comentario);
  return h;
}

// Lines without a positive quantity are left out of both lists, so each entry in `dispatched`
// matches the document line at the same position. The list is cleared first because it belongs to
// the caller.
TDocumentEntries RequisitionDispatch::LoadDetalleInventario(const TDocumentoPendiente& document,
                                                            const TDatosDespacho& data,
                                                            std::vector<TLineaDespachada>& dispatched) {
  TDocumentEntries entries;
  dispatched.clear();
  for (RRNodoSolicitudes& n : processing_.LoadItems(document.NAutoInc, document.Numero, "", true)) {
    if (!(n.Cantidad > Currency())) continue;
    // Set before the item is built from the node; the same unit cost then becomes both real cost
    // and price, so the document is valued at cost.
    n.Costo = processing_.GetCostoUnitario(n);
    std::shared_ptr<RegItemsProducto> item = LineaDeProducto(modules_, n);
    item->CostoReal = item->CostoPrecio = n.Costo;
    item->DepositoUpdateS = data.Origen;
    if (data.Tipo == _Traslados) item->DepositoUpdateD = data.Destino;
    entries.push_back({item->DetalleDescr.str(), item});
    dispatched.push_back({n.NAutoIncDetalle, n.Cantidad});
  }
  return entries;
}

std::vector<TOrdenElaborada> RequisitionDispatch::ElaborarTrasladosDescargos(
    const TDatosDespacho& data, const std::vector<TDocumentoPendiente>& documents,
    const std::function<void(PostingRun&)>& before_post) {
  std::vector<TOrdenElaborada> done;
  // All marked requisitions are handled inside a single EnTransaccionDeProceso call, each giving
  // its own document.
  EnTransaccionDeProceso(modules_, [&] {
    for (const TDocumentoPendiente& d : documents) {
      if (!d.Marcado) continue;
      TOrdenElaborada doc;
      std::vector<TLineaDespachada> dispatched;
      doc.Lineas = LoadDetalleInventario(d, data, dispatched);
      if (doc.Lineas.empty()) continue;  // nothing to dispatch: no document, no number
      doc.Encabezado = LoadEncabezadoInventario(data);
      RegEncOperacion& h = doc.Encabezado;
      h.TotalItems = static_cast<int32_t>(doc.Lineas.size());
      // Each line is rounded to four decimals before it is added, so the total is the sum of the
      // rounded lines.
      for (const TDocumentEntry& e : doc.Lineas) h.Total_Bruto += (e.Item->Cantidad * e.Item->CostoPrecio).RoundTo(4);
      h.TotalCosto = h.Total_Bruto;
      PostearDocumentoDeProceso(modules_, data.Tipo == _Traslados ? _Traslados : _Descargos, doc, before_post);
      // Comes after the posting and takes the quantities actually put on the document, keyed by
      // requisition line. The document is moved into the result last, because `h` still refers
      // into it until then.
      CambiarStatusRequisiciones(modules_.DataModuleTrans.FTI_OPERACIONINV, modules_.DataModuleTrans.FTI_ITEMINV,
                                 d.NAutoInc, dispatched);
      done.push_back(std::move(doc));
    }
  });
  return done;
}
