// The user's option tables of the supplier documents: which bit of the
// special options of a kind sets which flag of its window. The general
// bits are the item editor's common table (ApplyEntryFlags); the numeric
// settings are ApplyUsersOtros'. Each kind adds its own table here.
#pragma once

#include "core/startup/user_options.h"

// The special flags a supplier document window may carry, all false unless
// its kind's table sets them.
struct TPurchaseFlags {
  bool ChangeDepositos = false, ModifyCosto = false, CostoMenorPromedio = false, NewProductos = false;
  bool NewProveedor = false, InactiveProveedor = false, ModifyWindows = false, CalcNewPrecios = false;
  bool EditPrecios = false, AllowPreciosMenores = false, AllowPreciosBajoCosto = false;
  bool UpdeteCostosCompuesto = false, UpdatePreciosCompuesto = false, LotesAutomaticos = false;
  bool EmitirCheque = false, AfectaFleteCosto = false, DistribuirFlete = false, ChangeFactor = false;
  bool AplicarAdelantos = false, ModificarSerialesNota = false, AllowCentrosCosto = false;
  bool ObligarCentrosCosto = false, AllowPreliminarDoc = false, AllowDescuentosParcial = false;
  bool AllowDetallados = false, AllowPlanificaCompras = false, AplicarUtilidadDepartamento = false;
  bool ShowEstadisticasdeCompra = false, AllowSaveSaldoDolares = false, AllowActivarNewPago = false;
  bool AllowGestionVuelto = false, AllowNotaDeCredito = false, AllowReimpresionParcial = false;
  bool BloqueaServicios = false;  // services may not be ordered
};

// The purchase of merchandise (kind 6), bits 0 to 30 of ComprasItemSpecial.
// Freight is spread (bit 16) only when it is part of the cost (bit 15); cost
// centres (bit 20) only with the accounting data installed.
TPurchaseFlags ComprasOptions(const TOptionFlags& special, bool contabilidad_instalada);

// The purchase return (kind 7), bits 0 to 26 of DevComprasItemSpecial.
// Freight is spread (bit 15) only when it is part of the cost (bit 14); cost
// centres (bit 17) only with the accounting data installed. A return never
// makes lots itself, applies no advances and no department margins.
TPurchaseFlags DevComprasOptions(const TOptionFlags& special, bool contabilidad_instalada);

// The purchase order (kind 5), bits 0 to 16 of OrdenCompraItemSpecial.
// Cost centres (bit 8) only with the accounting data installed.
TPurchaseFlags OrdenCompraOptions(const TOptionFlags& special, bool contabilidad_instalada);

// The service order (kind 23), bits 0 to 15 of OrdenServicioItemSpecial:
// the purchase order's table one position shorter (no BloqueaServicios).
TPurchaseFlags OrdenServicioOptions(const TOptionFlags& special, bool contabilidad_instalada);

// The supplier delivery note (kind 8), bits 0 to 20 of
// NotaEntregaPItemSpecial. Cost centres (bit 7) only with the accounting
// data installed.
TPurchaseFlags NotaEntregaOptions(const TOptionFlags& special, bool contabilidad_instalada);
