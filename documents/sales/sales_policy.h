// TSalesPolicy: what a sales document window takes from the current
// user's policy records of its kind at creation: the user options
// (RegUsersOtros), the 32 entry flags and the 32 special flags. Entry
// flags and the special positions 0 to 17 mean the same in every kind;
// from position 18 on each kind lays its switches out differently, and a
// switch its kind does not carry keeps the sales window's own value.
// Display-free: the window copies the result into its fields.
#pragma once

#include <cstdint>
#include <string>

#include "core/document_kinds.h"
#include "core/money.h"
#include "core/startup/user_options.h"

struct TTransaccionData;

// The sales window's own switches and user values (the framework's are
// TTransaccionData's).
struct TSalesSwitches {
  bool ModifyPrecio = false, PreciosAManopla = false, PrecioMenorPromedio = false, NewClientes = false;
  bool NewProductos = false, InactiveClientes = false, ModifyWindows = false, AllowDescuentosParcial = false;
  bool ChangeFactor = false, OrdenarItems = false, VendedoresInactivos = false, SelectPrices = false;
  bool LimiteExcedido = false, OperacionSinUtilidad = false, IncluirExistPedidos = false;
  bool IncluirExistApartada = false, AplicarAdelantos = false, AllowVendedorParticular = false;
  bool NotaCreditoAutomatica = false, SoloVentanaTotal = false, ShowSaldosChequesDev = false;
  bool AllowOpSaldosVencidos = false, AllowChangeCompuestos = false, ImpuestoSBaseImponible = false;
  bool AcelerarEntrada = false, ShowPesoTransaccion = false, AllowPrecioMinimo = false;
  bool AllowModificarPresupuesto = false, AllowModifyCorrelativo = false, AllowChangeDeposito = true;
  bool AllowChangeVendedor = true, AllowFinanciamiento = false, AllowNotaDeCredito = false;
  bool AllowChangeCliente = true, AllowOperacionCredito = true, AllowModifyByCostos = false;
  bool AllowActivarPlantillas = false, AllowEstadisticasVenta = false, AllowCargosAutomaticos = false;
  bool AllowSaveSaldoDolares = false, AllowActivarNewPago = false, AllowGestionVuelto = false;
  // User values of the kind.
  std::string DepositoDefecto, VendedorDefecto, ClienteDefecto;  // names or codes, 80 characters
  std::string FormasDePago;                                      // 10 characters
  int32_t MaxDiasDeVencimiento = 0, ExistenciaMinima = 0;
  Currency MaxDescuentoParcial, MaxDescuentoGlobal, MinimaInicial;
  int8_t GavetaDinero = 0, VisorVentas = 0;
};

struct TSalesPolicy : TSalesSwitches {
  // ---- What goes to the framework's fields (ApplyTo).
  RegUsersOtros Otros;  // the kind's user options
  TOptionFlags Entry{};  // the kind's entry flags
  bool ChangeDepositos = false, DisplayIVAGrid = false, ModificarSerialesNota = false;
  bool AllowCentrosCosto = false, ObligarCentrosCosto = false, AllowPreliminarDoc = false;
  bool AllowReimpresionParcial = false;
  int32_t InitConfig = 0, InitConfig2 = 0, InitConfigReadOnly = 0, InitConfigReadOnly2 = 0;

  // The policy of `kind` (9 quote, 10 order, 11 invoice, 12 return, 13
  // delivery note, 14 layaway) from UserOptions(). The return lays its
  // special flags out as the invoice does. A kind outside these gives the
  // defaults.
  static TSalesPolicy FromUserOptions(TOpInventario kind);
  // The framework's fields: the entry flags, the user options it keeps and
  // the framework switches above.
  void ApplyTo(TTransaccionData& data) const;
};
