/*
 * Turns a user's special option bits into the flags of a supplier document window, with one
 * function for each kind of document. A table of pointers lists the flags in bit order, a loop
 * copies bit n into entry n, and the flags that depend on something else are then overwritten. The
 * order of a table is therefore its meaning, and a flag it leaves out stays false. The delivery
 * note has no table of its own: it runs the service order's function and adds its price bits.
 */
#include "documents/purchases/purchase_options.h"

TPurchaseFlags ComprasOptions(const TOptionFlags& g, bool contabilidad_instalada) {
  TPurchaseFlags f;
  // The pointers lead into the local f, so the table serves only during this call. Position is the
  // bit number: LotesAutomaticos, the fourteenth entry, takes bit 13.
  bool* const table[] = {&f.ChangeDepositos,        &f.ModifyCosto,           &f.CostoMenorPromedio,
                         &f.NewProductos,           &f.NewProveedor,          &f.InactiveProveedor,
                         &f.ModifyWindows,          &f.CalcNewPrecios,        &f.EditPrecios,
                         &f.AllowPreciosMenores,    &f.AllowPreciosBajoCosto, &f.UpdeteCostosCompuesto,
                         &f.UpdatePreciosCompuesto, &f.LotesAutomaticos,      &f.EmitirCheque,
                         &f.AfectaFleteCosto,       &f.DistribuirFlete,       &f.ChangeFactor,
                         &f.AplicarAdelantos,       &f.ModificarSerialesNota, &f.AllowCentrosCosto,
                         &f.ObligarCentrosCosto,    &f.AllowPreliminarDoc,    &f.AllowDescuentosParcial,
                         &f.AllowDetallados,        &f.AllowPlanificaCompras, &f.AplicarUtilidadDepartamento,
                         &f.ShowEstadisticasdeCompra, &f.AllowSaveSaldoDolares, &f.AllowActivarNewPago,
                         &f.AllowGestionVuelto};
  // Stops the build when an entry is added or dropped without changing the count. Two swapped
  // entries still pass, so check the order by hand.
  static_assert(std::size(table) == 31);
  for (std::size_t bit = 0; bit < std::size(table); ++bit) *table[bit] = g[bit];
  // Has to come after the loop, which has already copied bit 16 alone. With bit 16 set and bit 15
  // clear, the loop leaves true and this line turns it to false.
  f.DistribuirFlete = g[16] && g[15];
  f.AllowCentrosCosto = g[20] && contabilidad_instalada;
  return f;
}

TPurchaseFlags DevComprasOptions(const TOptionFlags& g, bool contabilidad_instalada) {
  TPurchaseFlags f;
  // LotesAutomaticos is absent, so the bits part from the purchase's table at 13: EmitirCheque is
  // bit 13 here and 14 there. AplicarAdelantos and ModificarSerialesNota are absent too, which
  // puts AllowCentrosCosto at 17 instead of 20.
  bool* const table[] = {&f.ChangeDepositos,        &f.ModifyCosto,            &f.CostoMenorPromedio,
                         &f.NewProductos,           &f.NewProveedor,           &f.InactiveProveedor,
                         &f.ModifyWindows,          &f.CalcNewPrecios,         &f.EditPrecios,
                         &f.AllowPreciosMenores,    &f.AllowPreciosBajoCosto,  &f.UpdeteCostosCompuesto,
                         &f.UpdatePreciosCompuesto, &f.EmitirCheque,           &f.AfectaFleteCosto,
                         &f.DistribuirFlete,        &f.ChangeFactor,           &f.AllowCentrosCosto,
                         &f.ObligarCentrosCosto,    &f.AllowPreliminarDoc,     &f.AllowDescuentosParcial,
                         &f.AllowDetallados,        &f.AllowNotaDeCredito,     &f.ShowEstadisticasdeCompra,
                         &f.AllowSaveSaldoDolares,  &f.AllowActivarNewPago,    &f.AllowGestionVuelto};
  static_assert(std::size(table) == 27);
  for (std::size_t bit = 0; bit < std::size(table); ++bit) *table[bit] = g[bit];
  f.DistribuirFlete = g[15] && g[14];
  f.AllowCentrosCosto = g[17] && contabilidad_instalada;
  return f;
}

TPurchaseFlags OrdenCompraOptions(const TOptionFlags& g, bool contabilidad_instalada) {
  TPurchaseFlags f;
  // Bits 0 to 6 agree with the purchase's table, but bit 7 is BloqueaServicios here and
  // CalcNewPrecios there. Options stored for one kind cannot be read with another kind's table.
  bool* const table[] = {&f.ChangeDepositos,     &f.ModifyCosto,          &f.CostoMenorPromedio,
                         &f.NewProductos,        &f.NewProveedor,         &f.InactiveProveedor,
                         &f.ModifyWindows,       &f.BloqueaServicios,     &f.AllowCentrosCosto,
                         &f.ObligarCentrosCosto, &f.AllowPreliminarDoc,   &f.AllowReimpresionParcial,
                         &f.ChangeFactor,        &f.AllowDescuentosParcial, &f.AllowDetallados,
                         &f.AllowPlanificaCompras, &f.ShowEstadisticasdeCompra};
  static_assert(std::size(table) == 17);
  for (std::size_t bit = 0; bit < std::size(table); ++bit) *table[bit] = g[bit];
  f.AllowCentrosCosto = g[8] && contabilidad_instalada;
  return f;
}

TPurchaseFlags OrdenServicioOptions(const TOptionFlags& g, bool contabilidad_instalada) {
  TPurchaseFlags f;
  // NotaEntregaOptions reads its first sixteen bits through this table too, so a change of order
  // here also changes the delivery note.
  bool* const table[] = {&f.ChangeDepositos,       &f.ModifyCosto,           &f.CostoMenorPromedio,
                         &f.NewProductos,          &f.NewProveedor,          &f.InactiveProveedor,
                         &f.ModifyWindows,         &f.AllowCentrosCosto,     &f.ObligarCentrosCosto,
                         &f.AllowPreliminarDoc,    &f.AllowReimpresionParcial, &f.ChangeFactor,
                         &f.AllowDescuentosParcial, &f.AllowDetallados,      &f.AllowPlanificaCompras,
                         &f.ShowEstadisticasdeCompra};
  static_assert(std::size(table) == 16);
  for (std::size_t bit = 0; bit < std::size(table); ++bit) *table[bit] = g[bit];
  f.AllowCentrosCosto = g[7] && contabilidad_instalada;
  return f;
}

TPurchaseFlags NotaEntregaOptions(const TOptionFlags& g, bool contabilidad_instalada) {
  // The service order's sixteen positions, then the prices'.
  TPurchaseFlags f = OrdenServicioOptions(g, contabilidad_instalada);
  // Starts at 16 because the reused table ends at bit 15. One more entry there would take bit 16
  // as well, which means CalcNewPrecios here.
  f.CalcNewPrecios = g[16], f.EditPrecios = g[17], f.AllowPreciosMenores = g[18];
  f.AllowPreciosBajoCosto = g[19], f.AplicarUtilidadDepartamento = g[20];
  return f;
}
