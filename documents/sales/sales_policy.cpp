/*
 * Builds a sales window's policy from the current user's records and hands the framework's share
 * of it to the transaction data. FromUserOptions asks Sources for the records of the document
 * kind, copies the special flags into named switches through tables of member pointers, then
 * copies the user options field by field. ApplyTo works from that finished copy and does not read
 * the user options again. An unsupported kind stops before any copying, so the policy keeps its
 * member defaults.
 */
#include "documents/sales/sales_policy.h"

#include <array>

#include "documents/framework/item_editor_rules.h"
#include "documents/framework/transaccion_data.h"

namespace {

// Columns of the layout table of positions 18 and on.
enum TColumn { kFactura, kApartado, kPresupuesto, kNEntrega, kPedido, kColumns };

// One switch with its index into the special flags for each layout column. The index differs by
// kind: position 28 is AllowCentrosCosto in kFactura, AllowReimpresionParcial in kApartado,
// AllowModificarPresupuesto in kPresupuesto, AllowOpSaldosVencidos in kNEntrega and
// AllowModifyCorrelativo in kPedido.
struct TPosition {
  bool TSalesPolicy::*Switch;
  std::array<int, kColumns> At;  // −1: the kind does not carry it
};

// Short name that keeps the table's columns aligned. FromUserOptions tests for a negative index
// before it reads a flag, so this value must stay below 0.
constexpr int N = -1;
// Each row lists its indexes in the order of TColumn, so a new kind needs a new enumerator before
// kColumns and one more entry in every row. Within a column no index occurs twice; a repeated one
// would make two switches follow the same flag.
const TPosition kPositions[] = {
    {&TSalesPolicy::AplicarAdelantos, {18, N, N, N, N}},
    {&TSalesPolicy::SoloVentanaTotal, {20, 18, N, N, N}},
    {&TSalesPolicy::AllowVendedorParticular, {19, 19, 18, 18, 18}},
    {&TSalesPolicy::ShowSaldosChequesDev, {21, N, N, N, N}},
    {&TSalesPolicy::AllowOpSaldosVencidos, {22, N, N, 28, N}},
    {&TSalesPolicy::AllowChangeCompuestos, {23, 20, 19, 19, 19}},
    {&TSalesPolicy::ImpuestoSBaseImponible, {24, 21, 20, 20, 20}},
    {&TSalesPolicy::AcelerarEntrada, {25, 22, 21, 21, 21}},
    {&TSalesPolicy::ModificarSerialesNota, {26, N, N, N, N}},
    {&TSalesPolicy::ShowPesoTransaccion, {27, 23, 22, 22, 22}},
    {&TSalesPolicy::AllowCentrosCosto, {28, 24, 23, 23, 23}},
    {&TSalesPolicy::ObligarCentrosCosto, {29, 25, 24, 24, 24}},
    {&TSalesPolicy::AllowPrecioMinimo, {30, 26, 25, 25, 25}},
    {&TSalesPolicy::AllowPreliminarDoc, {31, 27, 26, 26, 26}},
    {&TSalesPolicy::AllowReimpresionParcial, {N, 28, 27, 27, 27}},
    {&TSalesPolicy::AllowModificarPresupuesto, {N, N, 28, N, N}},
    {&TSalesPolicy::AllowModifyCorrelativo, {N, N, 29, N, 28}},
};

// Positions 0 to 17, the same in every kind.
bool TSalesPolicy::*const kCommon[18] = {
    &TSalesPolicy::ChangeDepositos,     &TSalesPolicy::ModifyPrecio,          &TSalesPolicy::PreciosAManopla,
    &TSalesPolicy::PrecioMenorPromedio, &TSalesPolicy::NewProductos,          &TSalesPolicy::NewClientes,
    &TSalesPolicy::InactiveClientes,    &TSalesPolicy::ModifyWindows,         &TSalesPolicy::AllowDescuentosParcial,
    &TSalesPolicy::ChangeFactor,        &TSalesPolicy::OrdenarItems,          &TSalesPolicy::VendedoresInactivos,
    &TSalesPolicy::SelectPrices,        &TSalesPolicy::LimiteExcedido,        &TSalesPolicy::OperacionSinUtilidad,
    &TSalesPolicy::DisplayIVAGrid,      &TSalesPolicy::IncluirExistPedidos,   &TSalesPolicy::IncluirExistApartada,
};

// Where one kind's policy is read from. The three pointers refer into the TUserOptions given to
// Sources, so that object must outlive this one. Config holds the two total-field values first and
// their two read-only values after them, the order in which FromUserOptions unpacks it.
struct TSources {
  const RegUsersOtros* Otros;
  const TOptionFlags* Entry;
  const TOptionFlags* Special;
  std::array<int32_t, 4> Config;
  TColumn Column;
};

// Fills `out` and answers true for the six supported kinds. For any other kind it answers false
// and leaves `out` as it was, so the caller must test the answer before following the pointers.
bool Sources(TOpInventario kind, const TUserOptions& o, TSources& out) {
  switch (kind) {
    case _Ventas:
    case _DevVentas: {
      // Invoice and return share the kFactura column but not their records: each reads its own
      // options, entry flags, special flags and configuration. Position 26, for instance, sets
      // ModificarSerialesNota in both, from FacturaItemSpecial or from DevolucionItemSpecial.
      const bool invoice = kind == _Ventas;
      out = {invoice ? &o.SpecialFacturaItem : &o.SpecialDevolucionItem,
             invoice ? &o.FacturaItem : &o.DevolucionItem,
             invoice ? &o.FacturaItemSpecial : &o.DevolucionItemSpecial,
             invoice ? std::array{o.InitFacturaCamposTotal, o.InitFacturaCamposTotal2, o.InitFacturaReadOnlyTotal,
                                  o.InitFacturaReadOnlyTotal2}
                     : std::array{o.InitDevolucionCamposTotal, o.InitDevolucionCamposTotal2,
                                  o.InitDevolucionReadOnlyTotal, o.InitDevolucionReadOnlyTotal2},
             kFactura};
      return true;
    }
    case _Apartados:
      out = {&o.SpecialApartadosItem, &o.ApartadosItem, &o.ApartadosItemSpecial,
             {o.InitApartadoCamposTotal, o.InitApartadoCamposTotal2, o.InitApartadosReadOnlyTotal,
              o.InitApartadosReadOnlyTotal2},
             kApartado};
      return true;
    case _Presupuestos:
      out = {&o.SpecialPresupuestoItem, &o.PresupuestoItem, &o.PresupuestoItemSpecial,
             {o.InitPresupCamposTotal, o.InitPresupCamposTotal2, o.InitPresupReadOnlyTotal, o.InitPresupReadOnlyTotal2},
             kPresupuesto};
      return true;
    case _NEntregaClientes:
      out = {&o.SpecialNEntregaItem, &o.NEntregaItem, &o.NEntregaItemSpecial,
             {o.InitNEntregaCamposTotal, o.InitNEntregaCamposTotal2, o.InitNEntregaReadOnlyTotal,
              o.InitNEntregaReadOnlyTotal2},
             kNEntrega};
      return true;
    case _Pedidos:
      out = {&o.SpecialPedidosItem, &o.PedidosItem, &o.PedidosItemSpecial,
             {o.InitPedidosCamposTotal, o.InitPedidosCamposTotal2, o.InitPedidosReadOnlyTotal,
              o.InitPedidosReadOnlyTotal2},
             kPedido};
      return true;
    default: return false;
  }
}

}  // namespace

TSalesPolicy TSalesPolicy::FromUserOptions(TOpInventario kind) {
  TSalesPolicy p;
  TSources src{};
  // This return also protects the dereferences below, since `src` still holds null pointers when
  // the kind is refused. The caller then gets the defaults, among them AllowChangeCliente and
  // AllowOperacionCredito as true.
  if (!Sources(kind, UserOptions(), src)) return p;
  const RegUsersOtros& r = *src.Otros;
  p.Otros = r;
  p.Entry = *src.Entry;
  const TOptionFlags& g = *src.Special;
  // The loop index is the flag position itself, so the order of kCommon is part of the stored
  // layout: moving an entry would attach a switch to another flag.
  for (int i = 0; i < 18; ++i) p.*kCommon[i] = g[i];
  for (const TPosition& position : kPositions) {
    const int at = position.At[src.Column];
    // A switch without a position in this column is skipped rather than cleared, so it keeps its
    // member default.
    if (at >= 0) p.*position.Switch = g[at];
  }
  p.InitConfig = src.Config[0];
  p.InitConfig2 = src.Config[1];
  p.InitConfigReadOnly = src.Config[2];
  p.InitConfigReadOnly2 = src.Config[3];

  p.AllowChangeDeposito = r.T_AllowChangeDeposito;
  p.AllowChangeVendedor = r.T_AllowChangeVendedor;
  p.AllowChangeCliente = r.T_AllowChangeCliente;
  p.AllowOperacionCredito = r.T_AllowOperacionCredito;
  p.AllowModifyByCostos = r.T_AllowModifyByCostos;
  p.AllowActivarPlantillas = r.T_ActivarPlantillasVta;
  p.AllowEstadisticasVenta = r.T_AllowEstadisticasVta;
  p.AllowFinanciamiento = r.T_AllowFinanciamiento;
  p.DepositoDefecto = r.T_DepositoDefecto.str();
  p.VendedorDefecto = r.T_VendedorDefecto.str();
  p.ClienteDefecto = r.T_ClienteDefecto.str();
  p.FormasDePago = r.T_FormasDePago.str();
  p.MaxDiasDeVencimiento = r.T_MaxDiasVencimientos;
  p.ExistenciaMinima = r.T_ExistenciaMinima;
  p.MaxDescuentoParcial = r.T_MaxDescuentoParcial;
  p.MaxDescuentoGlobal = r.T_MaxDescuentoGlobal;
  p.GavetaDinero = r.T_GavetaDinero;
  p.VisorVentas = r.T_VisorInstall;
  // From here on the kind decides, not the layout column: a return shares the invoice's column,
  // yet it keeps AllowCargosAutomaticos and the three payment switches below at their false
  // defaults.
  if (kind == _Ventas) p.AllowCargosAutomaticos = r.T_AllowCargoAutomatico;
  if (kind == _Apartados) p.MinimaInicial = r.T_MinimaInicial;
  if (kind == _Ventas || kind == _Apartados) {
    p.AllowSaveSaldoDolares = r.T_AllowSaveOtraMoneda;
    p.AllowActivarNewPago = r.T_AllowNewFormaPago;
    p.AllowGestionVuelto = r.T_AllowGestionCambio;
  }
  return p;
}

// Writes to `data` whatever the policy holds, defaults included, so a policy of an unsupported
// kind also overwrites these fields.
void TSalesPolicy::ApplyTo(TTransaccionData& data) const {
  // The two shared helpers run first, so that the policy's own values stand in any field that both
  // they and the assignments below write.
  ApplyUsersOtros(Otros, data);
  ApplyEntryFlags(Entry, data);
  data.MainFormatoImpresion = Otros.T_FormatoName;
  data.DisplayIVAGrid = DisplayIVAGrid;
  data.ChangeDepositos = ChangeDepositos;
  data.AllowCentrosCosto = AllowCentrosCosto;
  data.ObligarCentrosCosto = ObligarCentrosCosto;
  data.AllowPreliminarDoc = AllowPreliminarDoc;
  data.AllowReimpresionParcial = AllowReimpresionParcial;
  data.InitConfig = InitConfig;
  data.InitConfig2 = InitConfig2;
  data.InitConfigReadOnly = InitConfigReadOnly;
  data.InitConfigReadOnly2 = InitConfigReadOnly2;
}
