// Per-user document options: the stored record RegUsersConfigEspecial (31
// of them per user in the users' FlagTransaccion BLOB, one per operation
// index), and the program-wide variables per document kind that the
// document windows read (basic and advanced flag arrays, their masks, the
// options record RegUsersOtros and the totals-window masks).
//
// Two directions through InitTransaccionParameters: from the user module a
// user's records are filled with the defaults (a new or reset user); at
// login the user's records are copied into the variables.
//
// Invariants:
//  1. The stored record is 638 bytes, packed, little-endian, read and
//     written field by field at fixed offsets; 31 records make 19,778 bytes.
//  2. Flag i of an array is bit i of its mask (i from 0 to 31).
//  3. Before a user's records are copied, every options record's
//     T_MaxNumeroItems is back at its default, so a user without a line
//     limit never inherits the previous user's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/money.h"
#include "core/short_string.h"

inline constexpr std::size_t kRegUsersConfigEspecialSize = 638;
inline constexpr int kUserOperationSlots = 31;
inline constexpr std::size_t kFlagTransaccionSize = kRegUsersConfigEspecialSize * kUserOperationSlots;  // 19,778
inline constexpr int32_t kDefaultMaxNumeroItems = 32760;

struct RegUsersConfigEspecial {
  int32_t ValoresNulos = 0;
  int32_t ValoresDefecto = 0;
  int32_t ValoresEspecial = 0;
  int32_t ValoresTotalizar1 = 0;
  int32_t ValoresReadOnly1 = 0;
  int32_t ValoresTotalizar2 = 0;
  int32_t ValoresReadOnly2 = 0;
  int32_t MaxNumeroCopias = 0;
  int32_t NumeroDeCopias = 0;
  int32_t KeyPorDefecto = 0;  // 0 code, 1 reference
  int32_t CantidadXDefecto = 0;
  int32_t MaxDiasVencimientos = 0;
  Currency MaxDescuentoParcial;
  Currency MaxDescuentoGlobal;  // banks slot: the maximum cheque amount
  ShortString<80> DepositoDefecto;
  ShortString<80> VendedorDefecto;
  ShortString<80> ClienteDefecto;
  bool AllowChangeDeposito = false;
  bool AllowChangeVendedor = false;
  bool AllowChangeCliente = false;
  bool AllowOperacionCredito = false;
  ShortString<10> FormasDePago;  // "1"/"0" per payment kind
  int8_t GavetaDinero = 0;
  Currency MinimaInicial;
  bool StandarDialogPrint = false;
  ShortString<255> FormatoName;
  int8_t VisorInstall = 0;
  ShortString<10> SerieUsers;
  bool UpdatePreciosCosto = false;
  bool AllowFinanciamiento = false;
  int32_t ExistenciaMinima = 0;
  int32_t MaxNoItemsAllow = 0;  // 0 = no limit
  bool ActivarPlantillasVta = false;
  bool AllowNotaCredito = false;
  bool AllowEstadisticasVta = false;
  bool AllowCargoAutomatico = false;
  bool AllowSaveOtraMoneda = false;
  bool AllowNewFormaPago = false;
  bool AllowGestionCambio = false;
  std::array<uint8_t, 21> DummyOperaciones{};
};

using TUserRecords = std::array<RegUsersConfigEspecial, kUserOperationSlots>;

// The record at `offset` of `bytes`. REQUIRES: 638 bytes from `offset`.
RegUsersConfigEspecial ReadRegUsersConfigEspecial(std::span<const uint8_t> bytes, std::size_t offset = 0);
// Writes the record's 638 bytes at `offset`. REQUIRES: room for them.
void WriteRegUsersConfigEspecial(std::span<uint8_t> bytes, std::size_t offset, const RegUsersConfigEspecial& record);
// The 31 records of a FlagTransaccion BLOB read from offset 0; the bytes a
// short BLOB lacks read as zero, bytes past 19,778 are ignored.
TUserRecords ReadFlagTransaccion(std::span<const uint8_t> blob);
// The 19,778-byte image of the 31 records.
std::vector<uint8_t> FlagTransaccionImage(const TUserRecords& records);

// The in-memory options of one document kind.
struct RegUsersOtros {
  int32_t T_MaxNumeroItems = kDefaultMaxNumeroItems;
  std::string T_Primary_Key = "FI_CODIGO";
  bool T_MaxExistencias = false;
  bool T_StandarDialogPrint = false;
  int32_t T_MaxCopias = 10;
  int32_t T_NumeroCopias = 2;
  bool T_ProductosSinDeposito = false;
  bool T_PutMessageOnLoad = true;
  int32_t T_CantidadPorDefecto = 1;
  int32_t T_MaxDiasVencimientos = 15;
  Currency T_MaxDescuentoParcial;
  Currency T_MaxDescuentoGlobal;
  ShortString<80> T_DepositoDefecto;
  ShortString<80> T_VendedorDefecto;
  ShortString<80> T_ClienteDefecto;
  bool T_AllowChangeDeposito = true;
  bool T_AllowChangeVendedor = true;
  bool T_AllowChangeCliente = true;
  bool T_AllowOperacionCredito = true;
  ShortString<10> T_FormasDePago = "111110";
  int8_t T_GavetaDinero = 3;
  int8_t T_VisorInstall = 0;
  Currency T_MinimaInicial;
  std::string T_FormatoName;
  ShortString<10> T_SerieUsers;
  bool T_AllowModifyByCostos = false;
  bool T_AllowFinanciamiento = false;
  int32_t T_ExistenciaMinima = 0;
  bool T_ActivarPlantillasVta = true;
  bool T_AllowNotaCredito = false;
  bool T_AllowEstadisticasVta = false;
  bool T_AllowCargoAutomatico = false;
  bool T_AllowGestionCambio = false;
  bool T_AllowNewFormaPago = false;
  bool T_AllowSaveOtraMoneda = false;
};

// 32 flags; flag i is bit i of the mask built from them.
using TOptionFlags = std::array<bool, 32>;

// Bit i set when flag i is set.
int32_t FlagsToMask(const TOptionFlags& flags);
// Flag i := bit i of `mask`.
void MaskToFlags(int32_t mask, TOptionFlags& flags);
// Flags set at the given positions.
TOptionFlags FlagsAt(std::initializer_list<int> positions);
// A mask with the given bit positions set.
int32_t MaskOf(std::initializer_list<int> positions);

// The program-wide variables per document kind, with their defaults at
// program load (ResetUserOptions).
struct TUserOptions {
  TOptionFlags CuentasPorItem, CuentasPorCobrarItem, CuentasPorPagarItem, CuentasBancoItem;
  TOptionFlags CuentasCxCSpecial, CuentasCxPSpecial, CuentasBancoSpecial;
  TOptionFlags TrasladosItem, TrasladosItemSpecial;
  TOptionFlags DescargosItem, DescargosItemSpecial;
  TOptionFlags CargosItem, CargosItemSpecial;
  TOptionFlags OrdenCompraItem, OrdenCompraItemSpecial;
  TOptionFlags OrdenServicioItem, OrdenServicioItemSpecial;
  TOptionFlags ComprasItem, ComprasItemSpecial;
  TOptionFlags DevComprasItem, DevComprasItemSpecial;
  TOptionFlags NotaEntregaPItem, NotaEntregaPItemSpecial;
  TOptionFlags PresupuestoItem, PresupuestoItemSpecial;
  TOptionFlags PedidosItem, PedidosItemSpecial;
  TOptionFlags NEntregaItem, NEntregaItemSpecial;
  TOptionFlags ApartadosItem, ApartadosItemSpecial;
  TOptionFlags FacturaItem, FacturaItemSpecial;
  TOptionFlags DevolucionItem, DevolucionItemSpecial;
  TOptionFlags LoadSerialItem, LoadSerialItemSpecial;
  TOptionFlags VentasLoteItem, VentasLoteItemSpecial;
  TOptionFlags RequisicionItem, RequisicionItemSpecial;
  TOptionFlags PoliticasManager;

  RegUsersOtros SpecialTrasladoItem, SpecialDescargoItem, SpecialCargosItem, SpecialOrdenCompraItem,
      SpecialOServicioItem, SpecialComprasItem, SpecialDevComprasItem, SpecialNotaEntregaPItem, SpecialPresupuestoItem,
      SpecialPedidosItem, SpecialNEntregaItem, SpecialApartadosItem, SpecialFacturaItem, SpecialDevolucionItem,
      SpecialLoadSerialItem, SpecialVentasLoteItem, SpecialRequisicionItem;

  int32_t InitTrasladosNumber = 0, InitTrasladosSpecial = 0;
  int32_t InitCargosNumber = 0, InitCargosSpecial = 0;
  int32_t InitDescargosNumber = 0, InitDescargosSpecial = 0;
  int32_t InitPresupuestoNumber = 0, InitPresupuestoSpecial = 0;
  int32_t InitFacturaNumber = 0, InitFacturaSpecial = 0;
  int32_t InitDevolucionNumber = 0, InitDevolucionSpecial = 0;
  int32_t InitNEntregaNumber = 0, InitNEntregaSpecial = 0;
  int32_t InitPedidosNumber = 0, InitPedidosSpecial = 0;
  int32_t InitApartadoNumber = 0, InitApartadoSpecial = 0;
  int32_t InitOrdenCompraNumber = 0, InitOrdenCompraSpecial = 0;
  int32_t InitComprasNumber = 0, InitComprasSpecial = 0;
  int32_t InitDevComprasNumber = 0, InitDevComprasSpecial = 0;
  int32_t InitNotaEntregaPNumber = 0, InitNotaEntregaPSpecial = 0;
  int32_t InitOrdenServicioNumber = 0, InitOrdenServicioSpecial = 0;
  int32_t InitCuentasNumber = 0, InitCxCSpecial = 0, InitCxPSpecial = 0;
  int32_t InitBancosNumber = 0, InitBancosSpecial = 0;
  int32_t InitLoadSerialNumber = 0, InitLoadSerialSpecial = 0;
  int32_t InitVentasLoteNumber = 0, InitVentasLoteSpecial = 0;
  int32_t InitRequisicionItemNumber = 0, InitRequisicionSpecial = 0;

  // Totals-window masks: designed (Fix…) and working (Init…).
  int32_t FixPresupuestoTotal = 0, FixPresupuestoTotal2 = 0, FixPresupReadOnly = 0, FixPresupReadOnly2 = 0;
  int32_t InitPresupCamposTotal = 0, InitPresupCamposTotal2 = 0, InitPresupReadOnlyTotal = 0,
          InitPresupReadOnlyTotal2 = 0;
  int32_t FixFacturaTotal = 0, FixFacturaTotal2 = 0, FixFacturaReadOnly = 0, FixFacturaReadOnly2 = 0;
  int32_t InitFacturaCamposTotal = 0, InitFacturaCamposTotal2 = 0, InitFacturaReadOnlyTotal = 0,
          InitFacturaReadOnlyTotal2 = 0;
  int32_t FixDevolucionTotal = 0, FixDevolucionTotal2 = 0, FixDevolucionReadOnly = 0, FixDevolucionReadOnly2 = 0;
  int32_t InitDevolucionCamposTotal = 0, InitDevolucionCamposTotal2 = 0, InitDevolucionReadOnlyTotal = 0,
          InitDevolucionReadOnlyTotal2 = 0;
  int32_t FixNEntregaTotal = 0, FixNEntregaTotal2 = 0, FixNEntregaReadOnly = 0, FixNEntregaReadOnly2 = 0;
  int32_t InitNEntregaCamposTotal = 0, InitNEntregaCamposTotal2 = 0, InitNEntregaReadOnlyTotal = 0,
          InitNEntregaReadOnlyTotal2 = 0;
  int32_t FixPedidosTotal = 0, FixPedidosTotal2 = 0, FixPedidosReadOnly = 0, FixPedidosReadOnly2 = 0;
  int32_t InitPedidosCamposTotal = 0, InitPedidosCamposTotal2 = 0, InitPedidosReadOnlyTotal = 0,
          InitPedidosReadOnlyTotal2 = 0;
  int32_t FixApartadoTotal = 0, FixApartadoTotal2 = 0, FixApartadosReadOnly = 0, FixApartadosReadOnly2 = 0;
  int32_t InitApartadoCamposTotal = 0, InitApartadoCamposTotal2 = 0, InitApartadosReadOnlyTotal = 0,
          InitApartadosReadOnlyTotal2 = 0;
  int32_t FixOrdenCompraTotal = 0, FixOrdenCompraTotal2 = 0, FixOrdenCompraReadOnly = 0, FixOrdenCompraReadOnly2 = 0;
  int32_t InitOrdenCamposTotal = 0, InitOrdenCamposTotal2 = 0, InitOrdenReadOnlyTotal = 0, InitOrdenReadOnlyTotal2 = 0;
  int32_t FixComprasTotal = 0, FixComprasTotal2 = 0, FixComprasReadOnly = 0, FixComprasReadOnly2 = 0;
  int32_t InitComprasCamposTotal = 0, InitComprasCamposTotal2 = 0, InitComprasReadOnlyTotal = 0,
          InitComprasReadOnlyTotal2 = 0;
  int32_t FixDevComprasTotal = 0, FixDevComprasTotal2 = 0, FixDevComprasReadOnly = 0, FixDevComprasReadOnly2 = 0;
  int32_t InitDevComprasCamposTotal = 0, InitDevComprasCamposTotal2 = 0, InitDevComprasReadOnlyTotal = 0,
          InitDevComprasReadOnlyTotal2 = 0;
  int32_t FixNotaEntregaPTotal = 0, FixNotaEntregaPTotal2 = 0, FixNotaPReadOnly = 0, FixNotaPReadOnly2 = 0;
  int32_t InitNotaPCamposTotal = 0, InitNotaPCamposTotal2 = 0, InitNotaPReadOnlyTotal = 0, InitNotaPReadOnlyTotal2 = 0;
  int32_t FixOServicioTotal = 0, FixOServicioTotal2 = 0, FixOServicioReadOnly = 0, FixOServicioReadOnly2 = 0;
  int32_t InitOrdenServicioCamposTotal = 0, InitOrdenServicioCamposTotal2 = 0, InitOServicioReadOnlyTotal = 0,
          InitOServicioReadOnlyTotal2 = 0;
  int32_t InitVentasLoteCamposTotal = 0, InitVentasLoteReadOnlyTotal = 0;

  // The banks slot's maximum cheque amount.
  Currency MaxMontoCheques;
};

// The process's options (one per program).
TUserOptions& UserOptions();
// Every variable back to its default at program load.
void ResetUserOptions();

// The per-slot routine of a document kind. From the user module the record
// gets the defaults (with the kind's masks and its four designed totals
// masks); at login the flags, the four working totals masks and the options
// record take the record's values. `kind` is the document kind's number
// (11 = invoice, whose series becomes ActiveSerieVentas).
void LoadTrasladosPorDefecto(int kind, RegUsersConfigEspecial& record, bool from_user, TOptionFlags& basic_flags,
                             TOptionFlags& advanced_flags, int32_t basic_mask, int32_t advanced_mask,
                             int32_t& totals1, int32_t& read_only1, int32_t& totals2, int32_t& read_only2,
                             RegUsersOtros& options, int32_t fix_totals1, int32_t fix_read_only1,
                             int32_t fix_totals2, int32_t fix_read_only2);
// The account slots: ValoresNulos (basic) or ValoresEspecial (advanced)
// from the mask, or into the flags. From the banks slot, at login,
// MaxMontoCheques := MaxDescuentoGlobal.
void LoadBasicas(bool from_banks, RegUsersConfigEspecial& record, bool from_user, TOptionFlags& flags, int32_t mask);
void LoadAvanzadas(bool from_banks, RegUsersConfigEspecial& record, bool from_user, TOptionFlags& flags,
                   int32_t mask);

// Applies the per-slot routine to `slot`, or to every slot 0..30 when it
// is negative. With `from_user` the records are filled with defaults, else
// they are copied into the variables. Slots without a routine are left.
void InitTransaccionParameters(TUserRecords& records, bool from_user, int slot);
