/*
 * Holds the operation options of the active user in one process-wide TUserOptions and converts
 * them to and from the fixed-size records of a stored blob. ReadFlagTransaccion and
 * FlagTransaccionImage translate the blob slot by slot, ResetUserOptions builds the program's
 * defaults, and InitTransaccionParameters carries one slot or the whole set between records and
 * options. Its from_user argument chooses the direction: true writes defaults into the record,
 * false applies the record to the options. Flag arrays are stored as 32-bit masks, so a flag's
 * position is its bit number and cannot be moved without changing the meaning of saved data.
 */
#include "core/startup/user_options.h"

#include <algorithm>

#include "core/record_bytes.h"
#include "core/settings.h"
#include "engine/storage/byte_order.h"

namespace {

// Offsets of the stored record.
enum : std::size_t {
  // Byte offsets counted from the start of one record. They describe saved data, so a field cannot
  // be moved or widened without making existing blobs unreadable. Integers take 4 bytes and
  // currency amounts 8, as in 48, 56 and 64.
  kValoresNulos = 0,
  kValoresDefecto = 4,
  kValoresEspecial = 8,
  kValoresTotalizar1 = 12,
  kValoresReadOnly1 = 16,
  kValoresTotalizar2 = 20,
  kValoresReadOnly2 = 24,
  kMaxNumeroCopias = 28,
  kNumeroDeCopias = 32,
  kKeyPorDefecto = 36,
  kCantidadXDefecto = 40,
  kMaxDiasVencimientos = 44,
  kMaxDescuentoParcial = 48,
  kMaxDescuentoGlobal = 56,
  // A text takes one byte more than its capacity. With 80 characters that is 81 bytes: 64 + 81 =
  // 145, then 226, then 307.
  kDepositoDefecto = 64,
  kVendedorDefecto = 145,
  kClienteDefecto = 226,
  kAllowChangeDeposito = 307,
  kAllowChangeVendedor = 308,
  kAllowChangeCliente = 309,
  kAllowOperacionCredito = 310,
  kFormasDePago = 311,
  kGavetaDinero = 322,
  // The fields are packed without alignment, and this 8-byte amount starts at an odd offset. That
  // is why the record is read field by field rather than laid over a struct.
  kMinimaInicial = 323,
  kStandarDialogPrint = 331,
  kFormatoName = 332,
  // 332 plus the 256 bytes of a 255-character text gives 588.
  kVisorInstall = 588,
  kSerieUsers = 589,
  kUpdatePreciosCosto = 600,
  kAllowFinanciamiento = 601,
  kExistenciaMinima = 602,
  kMaxNoItemsAllow = 606,
  kActivarPlantillasVta = 610,
  kAllowNotaCredito = 611,
  kAllowEstadisticasVta = 612,
  kAllowCargoAutomatico = 613,
  kAllowSaveOtraMoneda = 614,
  kAllowNewFormaPago = 615,
  kAllowGestionCambio = 616,
  kDummyOperaciones = 617,
};
// Stops the build when the offsets and the declared record size disagree: 617 + 21 = 638 bytes.
static_assert(kDummyOperaciones + 21 == kRegUsersConfigEspecialSize);

// A kind as passed to LoadTrasladosPorDefecto, not a slot number: FacturaItem sits in slot 5 with
// kind 11, while slot 11 holds ComprasItem with kind 6.
constexpr int kInvoiceKind = 11;
// Bits 0 to 30 set and the sign bit clear, so position 31 stays off.
constexpr int32_t kAllLowBits = 0x7FFFFFFF;  // the policies slot's default

// Kept apart from UserOptions() so that ResetUserOptions can store its result while UserOptions()
// is still initialising; going through UserOptions() there would re-enter its own static
// initialiser.
TUserOptions& Storage() {
  static TUserOptions options;
  return options;
}

}  // namespace

// Decodes the record that starts at `offset`. The caller must supply at least 638 bytes from
// there, because subspan does not check; ReadFlagTransaccion meets this by padding the blob first.
RegUsersConfigEspecial ReadRegUsersConfigEspecial(std::span<const uint8_t> bytes, std::size_t offset) {
  const auto b = bytes.subspan(offset, kRegUsersConfigEspecialSize);
  RegUsersConfigEspecial r;
  r.ValoresNulos = nuxtor::ReadI32(b, kValoresNulos);
  r.ValoresDefecto = nuxtor::ReadI32(b, kValoresDefecto);
  r.ValoresEspecial = nuxtor::ReadI32(b, kValoresEspecial);
  r.ValoresTotalizar1 = nuxtor::ReadI32(b, kValoresTotalizar1);
  r.ValoresReadOnly1 = nuxtor::ReadI32(b, kValoresReadOnly1);
  r.ValoresTotalizar2 = nuxtor::ReadI32(b, kValoresTotalizar2);
  r.ValoresReadOnly2 = nuxtor::ReadI32(b, kValoresReadOnly2);
  r.MaxNumeroCopias = nuxtor::ReadI32(b, kMaxNumeroCopias);
  r.NumeroDeCopias = nuxtor::ReadI32(b, kNumeroDeCopias);
  r.KeyPorDefecto = nuxtor::ReadI32(b, kKeyPorDefecto);
  r.CantidadXDefecto = nuxtor::ReadI32(b, kCantidadXDefecto);
  r.MaxDiasVencimientos = nuxtor::ReadI32(b, kMaxDiasVencimientos);
  r.MaxDescuentoParcial = ReadCurrency(b, kMaxDescuentoParcial);
  r.MaxDescuentoGlobal = ReadCurrency(b, kMaxDescuentoGlobal);
  r.DepositoDefecto = ReadShortText(b, kDepositoDefecto, 80);
  r.VendedorDefecto = ReadShortText(b, kVendedorDefecto, 80);
  r.ClienteDefecto = ReadShortText(b, kClienteDefecto, 80);
  r.AllowChangeDeposito = ReadBoolean(b, kAllowChangeDeposito);
  r.AllowChangeVendedor = ReadBoolean(b, kAllowChangeVendedor);
  r.AllowChangeCliente = ReadBoolean(b, kAllowChangeCliente);
  r.AllowOperacionCredito = ReadBoolean(b, kAllowOperacionCredito);
  r.FormasDePago = ReadShortText(b, kFormasDePago, 10);
  // The byte is taken as signed: a stored 255 reads as -1.
  r.GavetaDinero = static_cast<int8_t>(nuxtor::ReadU8(b, kGavetaDinero));
  r.MinimaInicial = ReadCurrency(b, kMinimaInicial);
  r.StandarDialogPrint = ReadBoolean(b, kStandarDialogPrint);
  r.FormatoName = ReadShortText(b, kFormatoName, 255);
  r.VisorInstall = static_cast<int8_t>(nuxtor::ReadU8(b, kVisorInstall));
  r.SerieUsers = ReadShortText(b, kSerieUsers, 10);
  r.UpdatePreciosCosto = ReadBoolean(b, kUpdatePreciosCosto);
  r.AllowFinanciamiento = ReadBoolean(b, kAllowFinanciamiento);
  r.ExistenciaMinima = nuxtor::ReadI32(b, kExistenciaMinima);
  r.MaxNoItemsAllow = nuxtor::ReadI32(b, kMaxNoItemsAllow);
  r.ActivarPlantillasVta = ReadBoolean(b, kActivarPlantillasVta);
  r.AllowNotaCredito = ReadBoolean(b, kAllowNotaCredito);
  r.AllowEstadisticasVta = ReadBoolean(b, kAllowEstadisticasVta);
  r.AllowCargoAutomatico = ReadBoolean(b, kAllowCargoAutomatico);
  r.AllowSaveOtraMoneda = ReadBoolean(b, kAllowSaveOtraMoneda);
  r.AllowNewFormaPago = ReadBoolean(b, kAllowNewFormaPago);
  r.AllowGestionCambio = ReadBoolean(b, kAllowGestionCambio);
  // The trailing bytes have no meaning here but are carried along, so reading a record and writing
  // it back does not lose them.
  std::copy_n(b.begin() + kDummyOperaciones, r.DummyOperaciones.size(), r.DummyOperaciones.begin());
  return r;
}

// The counterpart of ReadRegUsersConfigEspecial, with the same offsets and text capacities. A
// field added to one has to be added to the other, or saving a user drops it. The span needs 638
// bytes from `offset` here too.
void WriteRegUsersConfigEspecial(std::span<uint8_t> bytes, std::size_t offset, const RegUsersConfigEspecial& r) {
  const auto b = bytes.subspan(offset, kRegUsersConfigEspecialSize);
  // Cleared first, so bytes that no writer below touches come out as zero instead of keeping what
  // the buffer held.
  std::fill(b.begin(), b.end(), 0);
  nuxtor::WriteI32(b, kValoresNulos, r.ValoresNulos);
  nuxtor::WriteI32(b, kValoresDefecto, r.ValoresDefecto);
  nuxtor::WriteI32(b, kValoresEspecial, r.ValoresEspecial);
  nuxtor::WriteI32(b, kValoresTotalizar1, r.ValoresTotalizar1);
  nuxtor::WriteI32(b, kValoresReadOnly1, r.ValoresReadOnly1);
  nuxtor::WriteI32(b, kValoresTotalizar2, r.ValoresTotalizar2);
  nuxtor::WriteI32(b, kValoresReadOnly2, r.ValoresReadOnly2);
  nuxtor::WriteI32(b, kMaxNumeroCopias, r.MaxNumeroCopias);
  nuxtor::WriteI32(b, kNumeroDeCopias, r.NumeroDeCopias);
  nuxtor::WriteI32(b, kKeyPorDefecto, r.KeyPorDefecto);
  nuxtor::WriteI32(b, kCantidadXDefecto, r.CantidadXDefecto);
  nuxtor::WriteI32(b, kMaxDiasVencimientos, r.MaxDiasVencimientos);
  WriteCurrency(b, kMaxDescuentoParcial, r.MaxDescuentoParcial);
  WriteCurrency(b, kMaxDescuentoGlobal, r.MaxDescuentoGlobal);
  // The capacity stands before the value here, while the reader takes it last; the two numbers
  // must agree for the same field.
  WriteShortText(b, kDepositoDefecto, 80, r.DepositoDefecto);
  WriteShortText(b, kVendedorDefecto, 80, r.VendedorDefecto);
  WriteShortText(b, kClienteDefecto, 80, r.ClienteDefecto);
  WriteBoolean(b, kAllowChangeDeposito, r.AllowChangeDeposito);
  WriteBoolean(b, kAllowChangeVendedor, r.AllowChangeVendedor);
  WriteBoolean(b, kAllowChangeCliente, r.AllowChangeCliente);
  WriteBoolean(b, kAllowOperacionCredito, r.AllowOperacionCredito);
  WriteShortText(b, kFormasDePago, 10, r.FormasDePago);
  // Undoes the signed reading: -1 is stored as 255.
  nuxtor::WriteU8(b, kGavetaDinero, static_cast<uint8_t>(r.GavetaDinero));
  WriteCurrency(b, kMinimaInicial, r.MinimaInicial);
  WriteBoolean(b, kStandarDialogPrint, r.StandarDialogPrint);
  WriteShortText(b, kFormatoName, 255, r.FormatoName);
  nuxtor::WriteU8(b, kVisorInstall, static_cast<uint8_t>(r.VisorInstall));
  WriteShortText(b, kSerieUsers, 10, r.SerieUsers);
  WriteBoolean(b, kUpdatePreciosCosto, r.UpdatePreciosCosto);
  WriteBoolean(b, kAllowFinanciamiento, r.AllowFinanciamiento);
  nuxtor::WriteI32(b, kExistenciaMinima, r.ExistenciaMinima);
  nuxtor::WriteI32(b, kMaxNoItemsAllow, r.MaxNoItemsAllow);
  WriteBoolean(b, kActivarPlantillasVta, r.ActivarPlantillasVta);
  WriteBoolean(b, kAllowNotaCredito, r.AllowNotaCredito);
  WriteBoolean(b, kAllowEstadisticasVta, r.AllowEstadisticasVta);
  WriteBoolean(b, kAllowCargoAutomatico, r.AllowCargoAutomatico);
  WriteBoolean(b, kAllowSaveOtraMoneda, r.AllowSaveOtraMoneda);
  WriteBoolean(b, kAllowNewFormaPago, r.AllowNewFormaPago);
  WriteBoolean(b, kAllowGestionCambio, r.AllowGestionCambio);
  std::copy(r.DummyOperaciones.begin(), r.DummyOperaciones.end(), b.begin() + kDummyOperaciones);
}

// Tolerates a blob of another length: a longer one is cut, a shorter one is filled up with zeros.
// With 700 bytes, slot 0 is complete, slot 1 has its first 62 bytes and the later slots read as
// zero records. An empty blob therefore gives records with empty masks, not the program's
// defaults.
TUserRecords ReadFlagTransaccion(std::span<const uint8_t> blob) {
  std::vector<uint8_t> image(kFlagTransaccionSize, 0);
  std::copy_n(blob.begin(), std::min(blob.size(), kFlagTransaccionSize), image.begin());
  TUserRecords records;
  for (int slot = 0; slot < kUserOperationSlots; ++slot) {
    // Records lie one after another without a gap; slot 5 starts at 5 * 638 = 3190.
    records[slot] = ReadRegUsersConfigEspecial(image, static_cast<std::size_t>(slot) * kRegUsersConfigEspecialSize);
  }
  return records;
}

// Writes the complete set of slots, including those LoadSlot ignores, so their contents survive a
// read followed by a save. The result has full length even when the blob it came from was short.
std::vector<uint8_t> FlagTransaccionImage(const TUserRecords& records) {
  std::vector<uint8_t> image(kFlagTransaccionSize, 0);
  for (int slot = 0; slot < kUserOperationSlots; ++slot) {
    WriteRegUsersConfigEspecial(image, static_cast<std::size_t>(slot) * kRegUsersConfigEspecialSize, records[slot]);
  }
  return image;
}

// Sets bit i for flag i. Positions 1, 3, 4, 15 and 22 give 2 + 8 + 16 + 32768 + 4194304 = 4227098.
int32_t FlagsToMask(const TOptionFlags& flags) {
  // Unsigned while building, because position 31 reaches the sign bit; a mask with that flag comes
  // back as a negative number.
  uint32_t mask = 0;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    if (flags[i]) mask |= 1u << i;
  }
  return static_cast<int32_t>(mask);
}

// The inverse of FlagsToMask. It assigns each flag, the clear ones too, so nothing of a previous
// user's setting remains: mask 9 leaves flags 0 and 3 on and the others off.
void MaskToFlags(int32_t mask, TOptionFlags& flags) {
  const auto bits = static_cast<uint32_t>(mask);
  for (std::size_t i = 0; i < flags.size(); ++i) flags[i] = ((bits >> i) & 1u) != 0;
}

// The positions are not checked and must lie inside the array. Repeating one does no harm.
TOptionFlags FlagsAt(std::initializer_list<int> positions) {
  TOptionFlags flags{};
  for (int position : positions) flags[static_cast<std::size_t>(position)] = true;
  return flags;
}

// For example, positions 2, 6 and 7 give 4 + 64 + 128 = 196.
int32_t MaskOf(std::initializer_list<int> positions) { return FlagsToMask(FlagsAt(positions)); }

namespace {

// Runs of positions written as in the option tables: {a, b} pairs are
// inclusive ranges.
TOptionFlags Ranges(std::initializer_list<std::pair<int, int>> runs) {
  // A single position is written as a pair of equal numbers, such as {10, 10}; a pair whose first
  // number is the larger sets nothing. Positions must lie inside the array.
  TOptionFlags flags{};
  for (const auto& [first, last] : runs) {
    for (int i = first; i <= last; ++i) flags[static_cast<std::size_t>(i)] = true;
  }
  return flags;
}

// For example, {0, 0}, {3, 3}, {7, 11}, {16, 16} gives 1 + 8 + 3968 + 65536 = 69513.
int32_t RangeMask(std::initializer_list<std::pair<int, int>> runs) { return FlagsToMask(Ranges(runs)); }

// Gives both totals masks one value and both read-only masks another. The two totals come first
// and then the two read-only masks, whereas LoadTrasladosPorDefecto alternates them; with plain
// integers throughout, the compiler does not notice a swapped argument.
void SetTotals(int32_t& total, int32_t& total2, int32_t& read_only, int32_t& read_only2, int32_t totals_mask,
               int32_t read_only_mask) {
  total = total2 = totals_mask;
  read_only = read_only2 = read_only_mask;
}

}  // namespace

// Rebuilds the program's defaults in a local object and assigns it at the end, so references
// obtained from UserOptions() stay valid and see the new values. The blocks build on each other:
// flag arrays first, then the masks made from them, then the Fix masks, and last the working masks
// copied from those. Whatever was loaded for a user is lost.
void ResetUserOptions() {
  TUserOptions o{};  // every flag array starts clear
  // Positions not listed stay off: here 8 to 10, 13, 16, 20, 23 and those above 26.
  o.CuentasPorItem = Ranges({{0, 7}, {11, 12}, {14, 15}, {17, 19}, {21, 22}, {24, 26}});
  o.CuentasBancoItem = Ranges({{2, 22}, {24, 27}});
  o.TrasladosItem = Ranges({{4, 5}, {10, 10}, {12, 15}, {17, 20}, {22, 22}, {24, 24}, {26, 29}});
  o.TrasladosItemSpecial = Ranges({{1, 4}, {22, 22}});
  o.DescargosItem = Ranges({{4, 5}, {8, 8}, {10, 10}, {12, 15}, {17, 20}, {22, 22}, {24, 24}, {26, 29}});
  o.DescargosItemSpecial = Ranges({{3, 5}, {15, 15}, {22, 22}});
  o.CargosItem = Ranges({{2, 3}, {5, 8}, {10, 10}, {13, 15}, {17, 20}, {22, 22}, {24, 24}, {26, 29}});
  o.CargosItemSpecial = Ranges({{1, 5}, {15, 15}, {22, 22}});
  o.OrdenCompraItem = Ranges({{2, 3}, {5, 7}, {10, 10}, {13, 15}, {17, 20}, {22, 22}, {24, 24}, {26, 29}});
  o.OrdenCompraItemSpecial = FlagsAt({1, 3, 4, 15, 22});
  // Copied from the purchase order lines just above, so a change there also changes service orders
  // and has to stay ahead of this copy.
  o.OrdenServicioItem = o.OrdenCompraItem;
  o.OrdenServicioItemSpecial = o.OrdenCompraItemSpecial;
  o.ComprasItem = Ranges({{2, 3}, {5, 8}, {10, 10}, {13, 15}, {17, 20}, {22, 22}, {24, 24}, {26, 29}});
  o.ComprasItemSpecial = Ranges({{1, 1}, {3, 4}, {8, 8}, {11, 14}, {17, 18}, {22, 22}});
  o.DevComprasItem = Ranges({{3, 3}, {5, 8}, {13, 15}, {17, 20}, {22, 22}, {24, 24}, {26, 29}});
  o.DevComprasItemSpecial = Ranges({{1, 1}, {3, 4}, {10, 13}, {16, 16}, {22, 22}});
  o.NotaEntregaPItem = Ranges({{2, 3}, {5, 8}, {10, 10}, {13, 15}, {17, 20}, {22, 22}, {24, 24}, {26, 29}});
  o.NotaEntregaPItemSpecial = FlagsAt({1, 3, 4, 15, 22});
  o.PresupuestoItem = Ranges({{2, 7}, {12, 15}, {17, 20}, {22, 22}, {24, 24}, {26, 29}});
  o.PresupuestoItemSpecial = FlagsAt({1, 5, 8, 9, 12, 13, 15, 22});
  // Orders start as a copy of the quotation flags; a change meant for one of them needs its own
  // list.
  o.PedidosItem = o.PresupuestoItem;
  o.PedidosItemSpecial = o.PresupuestoItemSpecial;
  o.NEntregaItem = Ranges({{4, 5}, {7, 8}, {12, 15}, {17, 20}, {22, 22}, {24, 24}, {26, 29}});
  o.NEntregaItemSpecial = FlagsAt({1, 5, 8, 9, 12, 13, 15, 22});
  o.ApartadosItem = Ranges({{4, 5}, {12, 15}, {17, 20}, {22, 22}, {24, 24}, {26, 29}});
  o.ApartadosItemSpecial = FlagsAt({1, 5, 8, 9, 12, 13, 15});
  o.FacturaItem = Ranges({{4, 5}, {8, 8}, {12, 15}, {17, 20}, {22, 22}, {24, 24}, {26, 29}});
  o.FacturaItemSpecial = FlagsAt({1, 5, 8, 9, 12, 13, 15, 18, 19, 22});
  o.DevolucionItem = Ranges({{2, 3}, {8, 8}, {10, 10}, {12, 15}, {17, 20}, {22, 22}, {24, 24}, {26, 29}});
  o.DevolucionItemSpecial = FlagsAt({1, 5, 8, 9, 12, 13, 15, 18, 19});
  o.LoadSerialItem = Ranges({{0, 3}, {6, 8}, {10, 10}, {13, 14}, {17, 17}, {20, 20}, {22, 22}, {24, 24}, {29, 29}});
  o.LoadSerialItemSpecial = Ranges({{11, 11}, {13, 15}, {22, 22}});
  o.VentasLoteItem = Ranges({{0, 3}, {6, 8}, {10, 10}, {14, 14}, {17, 17}, {20, 20}, {22, 22}, {24, 24}, {29, 29}});
  o.VentasLoteItemSpecial = Ranges({{11, 11}, {13, 15}, {22, 22}});
  o.RequisicionItem = Ranges({{2, 2}, {5, 7}, {10, 10}, {13, 15}, {17, 20}, {22, 22}, {24, 24}, {26, 29}});
  o.RequisicionItemSpecial = FlagsAt({3, 15, 22});
  // Four positions are on until slot 29 is applied. A record filled with defaults does not get
  // these four but kAllLowBits.
  o.PoliticasManager = Ranges({{0, 3}});
  // Both account kinds start from the one list, and InitCuentasNumber below is the default mask
  // for both.
  o.CuentasPorCobrarItem = o.CuentasPorItem;
  o.CuentasPorPagarItem = o.CuentasPorItem;

  // The advanced masks of the kinds with a totals window, of charges, of
  // serial loading and of batch invoices start with bit 1.
  constexpr int32_t kBit1 = 1 << 1;
  // From here the flag arrays are frozen into masks. Applying a user's record later changes the
  // arrays but not these masks, which is how the defaults can still be written into another record
  // afterwards. A flag array changed below this point would no longer match its mask.
  o.InitTrasladosNumber = FlagsToMask(o.TrasladosItem);
  o.InitTrasladosSpecial = FlagsToMask(o.TrasladosItemSpecial);
  o.InitDescargosNumber = FlagsToMask(o.DescargosItem);
  o.InitDescargosSpecial = FlagsToMask(o.DescargosItemSpecial);
  o.InitCargosNumber = FlagsToMask(o.CargosItem);
  // The list already contains position 1, so the added bit changes nothing here. It is the same
  // for the other kinds below except serial loading and batch invoices.
  o.InitCargosSpecial = kBit1 | FlagsToMask(o.CargosItemSpecial);
  o.InitPresupuestoNumber = FlagsToMask(o.PresupuestoItem);
  o.InitPresupuestoSpecial = kBit1 | FlagsToMask(o.PresupuestoItemSpecial);
  o.InitFacturaNumber = FlagsToMask(o.FacturaItem);
  o.InitFacturaSpecial = kBit1 | FlagsToMask(o.FacturaItemSpecial);
  o.InitDevolucionNumber = FlagsToMask(o.DevolucionItem);
  o.InitDevolucionSpecial = kBit1 | FlagsToMask(o.DevolucionItemSpecial);
  o.InitNEntregaNumber = FlagsToMask(o.NEntregaItem);
  o.InitNEntregaSpecial = kBit1 | FlagsToMask(o.NEntregaItemSpecial);
  o.InitPedidosNumber = FlagsToMask(o.PedidosItem);
  o.InitPedidosSpecial = kBit1 | FlagsToMask(o.PedidosItemSpecial);
  o.InitApartadoNumber = FlagsToMask(o.ApartadosItem);
  o.InitApartadoSpecial = kBit1 | FlagsToMask(o.ApartadosItemSpecial);
  o.InitOrdenCompraNumber = FlagsToMask(o.OrdenCompraItem);
  o.InitOrdenCompraSpecial = kBit1 | FlagsToMask(o.OrdenCompraItemSpecial);
  o.InitComprasNumber = FlagsToMask(o.ComprasItem);
  o.InitComprasSpecial = kBit1 | FlagsToMask(o.ComprasItemSpecial);
  o.InitDevComprasNumber = FlagsToMask(o.DevComprasItem);
  o.InitDevComprasSpecial = kBit1 | FlagsToMask(o.DevComprasItemSpecial);
  o.InitNotaEntregaPNumber = FlagsToMask(o.NotaEntregaPItem);
  o.InitNotaEntregaPSpecial = kBit1 | FlagsToMask(o.NotaEntregaPItemSpecial);
  o.InitOrdenServicioNumber = FlagsToMask(o.OrdenServicioItem);
  o.InitOrdenServicioSpecial = kBit1 | FlagsToMask(o.OrdenServicioItemSpecial);
  o.InitCuentasNumber = FlagsToMask(o.CuentasPorItem);
  // Nothing above sets CuentasCxCSpecial, so this mask is 0, as are the InitCxPSpecial and
  // InitBancosSpecial masks.
  o.InitCxCSpecial = FlagsToMask(o.CuentasCxCSpecial);
  o.InitCxPSpecial = FlagsToMask(o.CuentasCxPSpecial);
  o.InitBancosNumber = FlagsToMask(o.CuentasBancoItem);
  o.InitBancosSpecial = FlagsToMask(o.CuentasBancoSpecial);
  o.InitLoadSerialNumber = FlagsToMask(o.LoadSerialItem);
  // Here bit 1 does make a difference: the list holds 11, 13, 14, 15 and 22, or 4253696, and the
  // mask becomes 4253698. The flag array itself starts with position 1 off. The batch invoice mask
  // two lines down behaves alike.
  o.InitLoadSerialSpecial = kBit1 | FlagsToMask(o.LoadSerialItemSpecial);
  o.InitVentasLoteNumber = FlagsToMask(o.VentasLoteItem);
  o.InitVentasLoteSpecial = kBit1 | FlagsToMask(o.VentasLoteItemSpecial);
  o.InitRequisicionItemNumber = FlagsToMask(o.RequisicionItem);
  o.InitRequisicionSpecial = FlagsToMask(o.RequisicionItemSpecial);

  // Totals-window masks: designed and working start equal.
  const int32_t orden_total = RangeMask({{0, 0}, {3, 3}, {7, 11}, {16, 16}});
  // Bit 0 alone, the value 1. Purchase orders and service orders share this mask and the totals
  // mask above it.
  const int32_t orden_read_only = MaskOf({0});
  SetTotals(o.FixOrdenCompraTotal, o.FixOrdenCompraTotal2, o.FixOrdenCompraReadOnly, o.FixOrdenCompraReadOnly2,
            orden_total, orden_read_only);
  SetTotals(o.FixOServicioTotal, o.FixOServicioTotal2, o.FixOServicioReadOnly, o.FixOServicioReadOnly2, orden_total,
            orden_read_only);
  // The read-only mask is 196, for positions 2, 6 and 7, each of which is also in the totals mask.
  SetTotals(o.FixComprasTotal, o.FixComprasTotal2, o.FixComprasReadOnly, o.FixComprasReadOnly2,
            RangeMask({{0, 8}, {10, 14}, {16, 18}, {23, 23}}), MaskOf({2, 6, 7}));
  SetTotals(o.FixDevComprasTotal, o.FixDevComprasTotal2, o.FixDevComprasReadOnly, o.FixDevComprasReadOnly2,
            RangeMask({{0, 8}, {10, 16}, {18, 18}, {23, 23}}), MaskOf({2, 7}));
  SetTotals(o.FixNotaEntregaPTotal, o.FixNotaEntregaPTotal2, o.FixNotaPReadOnly, o.FixNotaPReadOnly2,
            RangeMask({{1, 2}, {5, 5}, {9, 11}, {13, 13}, {18, 18}}), MaskOf({2}));
  // 16 + 256 + 512 + 16777216 + 33554432 = 50332432, shared by quotations and orders.
  const int32_t sales_read_only = MaskOf({4, 8, 9, 24, 25});
  // Position 31 makes the totals mask a negative number. Test these values bit by bit and do not
  // compare them by size.
  SetTotals(o.FixPresupuestoTotal, o.FixPresupuestoTotal2, o.FixPresupReadOnly, o.FixPresupReadOnly2,
            RangeMask({{0, 0}, {2, 2}, {4, 5}, {7, 10}, {12, 14}, {16, 16}, {20, 24}, {31, 31}}), sales_read_only);
  SetTotals(o.FixPedidosTotal, o.FixPedidosTotal2, o.FixPedidosReadOnly, o.FixPedidosReadOnly2,
            RangeMask({{0, 0}, {2, 2}, {4, 4}, {8, 10}, {12, 14}, {16, 16}, {20, 24}, {28, 28}, {31, 31}}),
            sales_read_only);
  // Delivery notes have a read-only list of their own, with 23 added to the positions of
  // sales_read_only.
  SetTotals(o.FixNEntregaTotal, o.FixNEntregaTotal2, o.FixNEntregaReadOnly, o.FixNEntregaReadOnly2,
            RangeMask({{0, 0}, {2, 2}, {4, 5}, {9, 10}, {12, 14}, {16, 16}, {20, 20}, {22, 22}, {24, 24}, {28, 28},
                       {31, 31}}),
            RangeMask({{4, 4}, {8, 9}, {23, 25}}));
  SetTotals(o.FixApartadoTotal, o.FixApartadoTotal2, o.FixApartadosReadOnly, o.FixApartadosReadOnly2,
            RangeMask({{0, 0}, {2, 5}, {8, 10}, {12, 18}, {20, 24}, {31, 31}}), RangeMask({{4, 4}, {8, 9}, {24, 26}}));
  const int32_t invoice_total = RangeMask({{0, 0}, {2, 5}, {7, 10}, {12, 24}, {31, 31}});
  // Differs from sales_read_only in one place, 26 instead of 25. Invoices, returns and batch
  // invoices use it.
  const int32_t invoice_read_only = MaskOf({4, 8, 9, 24, 26});
  SetTotals(o.FixFacturaTotal, o.FixFacturaTotal2, o.FixFacturaReadOnly, o.FixFacturaReadOnly2, invoice_total,
            invoice_read_only);
  SetTotals(o.FixDevolucionTotal, o.FixDevolucionTotal2, o.FixDevolucionReadOnly, o.FixDevolucionReadOnly2,
            invoice_total, invoice_read_only);
  // The invoice positions with 29 in place of 31. Batch invoices have no Fix pair in this
  // function, and LoadSlot has no case for them, so applying user records leaves these two masks
  // alone.
  o.InitVentasLoteCamposTotal = RangeMask({{0, 0}, {2, 5}, {7, 10}, {12, 24}, {29, 29}});
  o.InitVentasLoteReadOnlyTotal = invoice_read_only;

  // Copies a kind's designed masks (Fix...) into its working ones (Init...Total). LoadSlot
  // overwrites the working set with the user's masks, while the designed set remains to fill new
  // records. The eight arguments go totals, totals, read-only, read-only, first for the targets
  // and then for the sources.
  auto working = [](int32_t& t1, int32_t& t2, int32_t& r1, int32_t& r2, int32_t f1, int32_t f2, int32_t fr1,
                    int32_t fr2) {
    t1 = f1;
    t2 = f2;
    r1 = fr1;
    r2 = fr2;
  };
  // These copies must follow the SetTotals calls; before them the Fix masks are still zero.
  working(o.InitPresupCamposTotal, o.InitPresupCamposTotal2, o.InitPresupReadOnlyTotal, o.InitPresupReadOnlyTotal2,
          o.FixPresupuestoTotal, o.FixPresupuestoTotal2, o.FixPresupReadOnly, o.FixPresupReadOnly2);
  working(o.InitFacturaCamposTotal, o.InitFacturaCamposTotal2, o.InitFacturaReadOnlyTotal,
          o.InitFacturaReadOnlyTotal2, o.FixFacturaTotal, o.FixFacturaTotal2, o.FixFacturaReadOnly,
          o.FixFacturaReadOnly2);
  working(o.InitDevolucionCamposTotal, o.InitDevolucionCamposTotal2, o.InitDevolucionReadOnlyTotal,
          o.InitDevolucionReadOnlyTotal2, o.FixDevolucionTotal, o.FixDevolucionTotal2, o.FixDevolucionReadOnly,
          o.FixDevolucionReadOnly2);
  working(o.InitNEntregaCamposTotal, o.InitNEntregaCamposTotal2, o.InitNEntregaReadOnlyTotal,
          o.InitNEntregaReadOnlyTotal2, o.FixNEntregaTotal, o.FixNEntregaTotal2, o.FixNEntregaReadOnly,
          o.FixNEntregaReadOnly2);
  working(o.InitPedidosCamposTotal, o.InitPedidosCamposTotal2, o.InitPedidosReadOnlyTotal,
          o.InitPedidosReadOnlyTotal2, o.FixPedidosTotal, o.FixPedidosTotal2, o.FixPedidosReadOnly,
          o.FixPedidosReadOnly2);
  working(o.InitApartadoCamposTotal, o.InitApartadoCamposTotal2, o.InitApartadosReadOnlyTotal,
          o.InitApartadosReadOnlyTotal2, o.FixApartadoTotal, o.FixApartadoTotal2, o.FixApartadosReadOnly,
          o.FixApartadosReadOnly2);
  working(o.InitOrdenCamposTotal, o.InitOrdenCamposTotal2, o.InitOrdenReadOnlyTotal, o.InitOrdenReadOnlyTotal2,
          o.FixOrdenCompraTotal, o.FixOrdenCompraTotal2, o.FixOrdenCompraReadOnly, o.FixOrdenCompraReadOnly2);
  working(o.InitComprasCamposTotal, o.InitComprasCamposTotal2, o.InitComprasReadOnlyTotal,
          o.InitComprasReadOnlyTotal2, o.FixComprasTotal, o.FixComprasTotal2, o.FixComprasReadOnly,
          o.FixComprasReadOnly2);
  working(o.InitDevComprasCamposTotal, o.InitDevComprasCamposTotal2, o.InitDevComprasReadOnlyTotal,
          o.InitDevComprasReadOnlyTotal2, o.FixDevComprasTotal, o.FixDevComprasTotal2, o.FixDevComprasReadOnly,
          o.FixDevComprasReadOnly2);
  working(o.InitNotaPCamposTotal, o.InitNotaPCamposTotal2, o.InitNotaPReadOnlyTotal, o.InitNotaPReadOnlyTotal2,
          o.FixNotaEntregaPTotal, o.FixNotaEntregaPTotal2, o.FixNotaPReadOnly, o.FixNotaPReadOnly2);
  working(o.InitOrdenServicioCamposTotal, o.InitOrdenServicioCamposTotal2, o.InitOServicioReadOnlyTotal,
          o.InitOServicioReadOnlyTotal2, o.FixOServicioTotal, o.FixOServicioTotal2, o.FixOServicioReadOnly,
          o.FixOServicioReadOnly2);

  // The options records: transfers from the defaults, discharges allow
  // products without warehouse, every other kind copies the discharges.
  o.SpecialTrasladoItem = RegUsersOtros{};
  o.SpecialDescargoItem = o.SpecialTrasladoItem;
  // The one difference from the transfer record. LoadTrasladosPorDefecto does not assign this
  // member, so it keeps its default whichever user's record is applied.
  o.SpecialDescargoItem.T_ProductosSinDeposito = true;
  // The records are reached through this list of pointers. A new kind has to be added to it,
  // otherwise its record stays at the struct's own defaults and lacks T_ProductosSinDeposito.
  for (RegUsersOtros* record :
       {&o.SpecialCargosItem, &o.SpecialOrdenCompraItem, &o.SpecialOServicioItem, &o.SpecialComprasItem,
        &o.SpecialDevComprasItem, &o.SpecialNotaEntregaPItem, &o.SpecialPresupuestoItem, &o.SpecialPedidosItem,
        &o.SpecialNEntregaItem, &o.SpecialApartadosItem, &o.SpecialFacturaItem, &o.SpecialDevolucionItem,
        &o.SpecialLoadSerialItem, &o.SpecialVentasLoteItem, &o.SpecialRequisicionItem}) {
    *record = o.SpecialDescargoItem;
  }
  // Stays at this value until a record is applied to slot 17.
  o.MaxMontoCheques = Currency();
  Storage() = o;
}

// The first call builds the defaults, later calls just return the object. The comma expression is
// there to run ResetUserOptions inside a static initialiser, which the language executes once even
// when threads meet here. The caller gets the shared object itself, so a change through the
// reference is seen throughout the program.
TUserOptions& UserOptions() {
  static const bool initialised = (ResetUserOptions(), true);
  (void)initialised;
  return Storage();
}

// Moves one operation kind between its record and its options. With from_user true it fills the
// record from the masks passed by value and fixed starting values, and leaves the options
// untouched; with false it spreads the record over the options, the two flag arrays and the four
// totals references. To give a user the defaults and use them at once, call it twice, first with
// true and then with false. The totals arguments alternate: totals 1, read-only 1, totals 2,
// read-only 2.
void LoadTrasladosPorDefecto(int kind, RegUsersConfigEspecial& record, bool from_user, TOptionFlags& basic_flags,
                             TOptionFlags& advanced_flags, int32_t basic_mask, int32_t advanced_mask,
                             int32_t& totals1, int32_t& read_only1, int32_t& totals2, int32_t& read_only2,
                             RegUsersOtros& options, int32_t fix_totals1, int32_t fix_read_only1,
                             int32_t fix_totals2, int32_t fix_read_only2) {
  if (from_user) {
    // Members not assigned in this branch keep what the caller's record held, among them
    // ValoresDefecto, SerieUsers, MaxNoItemsAllow, UpdatePreciosCosto, AllowFinanciamiento and the
    // trailing bytes. A record meant to be new should therefore arrive freshly initialised.
    record.ValoresNulos = basic_mask;
    record.ValoresEspecial = advanced_mask;
    // The designed masks are stored, not the working ones, so totals settings of a user loaded
    // earlier do not leak into this record.
    record.ValoresTotalizar1 = fix_totals1;
    record.ValoresReadOnly1 = fix_read_only1;
    record.ValoresTotalizar2 = fix_totals2;
    record.ValoresReadOnly2 = fix_read_only2;
    // Two copies are the starting number, with ten as the limit beside it.
    record.MaxNumeroCopias = 10;
    record.NumeroDeCopias = 2;
    record.KeyPorDefecto = 0;
    record.CantidadXDefecto = 1;
    record.StandarDialogPrint = false;
    record.MaxDiasVencimientos = 15;
    record.MaxDescuentoParcial = Currency();
    record.MaxDescuentoGlobal = Currency();
    record.DepositoDefecto = "";
    record.VendedorDefecto = "";
    record.ClienteDefecto = "";
    record.AllowChangeDeposito = true;
    record.AllowChangeVendedor = true;
    record.AllowChangeCliente = true;
    record.AllowOperacionCredito = true;
    record.FormasDePago = "111110";
    record.GavetaDinero = 3;
    record.VisorInstall = 0;
    record.MinimaInicial = Currency();
    record.FormatoName = "";
    record.ExistenciaMinima = 0;
    // Leaves before the options are touched; the values just written take effect when the record
    // is applied with from_user false.
    return;
  }
  // From here the record is the source and is not changed. Members without a counterpart in it
  // keep the value they had.
  options.T_MaxCopias = record.MaxNumeroCopias;
  options.T_NumeroCopias = record.NumeroDeCopias;
  options.T_MaxDiasVencimientos = record.MaxDiasVencimientos;
  options.T_MaxDescuentoParcial = record.MaxDescuentoParcial;
  options.T_MaxDescuentoGlobal = record.MaxDescuentoGlobal;
  options.T_DepositoDefecto = record.DepositoDefecto.str();
  options.T_VendedorDefecto = record.VendedorDefecto.str();
  options.T_ClienteDefecto = record.ClienteDefecto.str();
  options.T_AllowChangeDeposito = record.AllowChangeDeposito;
  options.T_AllowChangeVendedor = record.AllowChangeVendedor;
  options.T_AllowChangeCliente = record.AllowChangeCliente;
  options.T_AllowOperacionCredito = record.AllowOperacionCredito;
  // The names differ on the two sides: UpdatePreciosCosto in the record arrives as
  // T_AllowModifyByCostos.
  options.T_AllowModifyByCostos = record.UpdatePreciosCosto;
  options.T_ActivarPlantillasVta = record.ActivarPlantillasVta;
  options.T_FormasDePago = record.FormasDePago.str();
  options.T_GavetaDinero = record.GavetaDinero;
  options.T_VisorInstall = record.VisorInstall;
  options.T_MinimaInicial = record.MinimaInicial;
  options.T_FormatoName = record.FormatoName.str();
  options.T_SerieUsers = record.SerieUsers.str();
  options.T_AllowFinanciamiento = record.AllowFinanciamiento;
  options.T_AllowNotaCredito = record.AllowNotaCredito;
  options.T_AllowCargoAutomatico = record.AllowCargoAutomatico;
  options.T_AllowEstadisticasVta = record.AllowEstadisticasVta;
  options.T_ExistenciaMinima = record.ExistenciaMinima;
  options.T_AllowGestionCambio = record.AllowGestionCambio;
  options.T_AllowNewFormaPago = record.AllowNewFormaPago;
  options.T_AllowSaveOtraMoneda = record.AllowSaveOtraMoneda;
  // A user without a line limit gets the program's, never the previous
  // user's.
  options.T_MaxNumeroItems = kDefaultMaxNumeroItems;
  // The stored limit is kept one higher: 20 becomes 21. Zero or a negative number counts as no
  // limit of the user's own and leaves the default just set.
  if (record.MaxNoItemsAllow > 0) options.T_MaxNumeroItems = record.MaxNoItemsAllow + 1;
  // Only the invoice kind publishes the series to the settings. An empty series is copied as well,
  // so it replaces the one of the previous user.
  if (kind == kInvoiceKind) Settings().ActiveSerieVentas = record.SerieUsers.str();
  // The stored number selects the product field: 0 for FI_CODIGO, 1 for FI_REFERENCIA. Another
  // number changes nothing, so T_Primary_Key keeps its earlier value.
  if (record.KeyPorDefecto == 0) {
    options.T_Primary_Key = "FI_CODIGO";
  } else if (record.KeyPorDefecto == 1) {
    options.T_Primary_Key = "FI_REFERENCIA";
  }
  options.T_CantidadPorDefecto = record.CantidadXDefecto;
  options.T_StandarDialogPrint = record.StandarDialogPrint;
  // ValoresNulos carries the basic flags and ValoresEspecial the advanced ones, here and in
  // LoadBasicas and LoadAvanzadas.
  MaskToFlags(record.ValoresNulos, basic_flags);
  MaskToFlags(record.ValoresEspecial, advanced_flags);
  // For kinds without a totals window these references lead to throwaway variables in LoadSlot.
  totals1 = record.ValoresTotalizar1;
  read_only1 = record.ValoresReadOnly1;
  totals2 = record.ValoresTotalizar2;
  read_only2 = record.ValoresReadOnly2;
}

// The short form for slots that keep little more than flags: it handles ValoresNulos and leaves
// the other masks of the record alone. The direction follows from_user as in
// LoadTrasladosPorDefecto, and filling writes nothing but that mask.
void LoadBasicas(bool from_banks, RegUsersConfigEspecial& record, bool from_user, TOptionFlags& flags,
                 int32_t mask) {
  if (from_user) {
    record.ValoresNulos = mask;
    return;
  }
  MaskToFlags(record.ValoresNulos, flags);
  // In the bank slot the record's MaxDescuentoGlobal serves as the cheque amount. It goes straight
  // into the shared options, not through a parameter, and filling a record with defaults does not
  // set it.
  if (from_banks) UserOptions().MaxMontoCheques = record.MaxDescuentoGlobal;
}

// Does for ValoresEspecial what LoadBasicas does for ValoresNulos. For the bank slot it assigns
// MaxMontoCheques again from the same member, so the order of the two calls makes no difference.
void LoadAvanzadas(bool from_banks, RegUsersConfigEspecial& record, bool from_user, TOptionFlags& flags,
                   int32_t mask) {
  if (from_user) {
    record.ValoresEspecial = mask;
    return;
  }
  MaskToFlags(record.ValoresEspecial, flags);
  if (from_banks) UserOptions().MaxMontoCheques = record.MaxDescuentoGlobal;
}

namespace {

// Joins a slot of the stored set to the option members of its kind. Slot and kind are numbered
// separately: slot 4 is kind 9, slot 5 kind 11, slot 8 kind 10 and slot 14 kind 23. The slot fixes
// the place in the blob and cannot change; the kind is compared only with kInvoiceKind. In each
// case the flags, masks, options record and Fix values must belong to the same kind, which the
// compiler cannot check.
void LoadSlot(TUserOptions& o, RegUsersConfigEspecial& r, bool from_user, int slot) {
  // Targets for the totals masks of slots 0 to 2. Those kinds pass 0 as their designed masks, and
  // whatever their record holds there is dropped when this function returns.
  int32_t unused1 = 0, unused2 = 0, unused3 = 0, unused4 = 0;
  switch (slot) {
    case 0:
      LoadTrasladosPorDefecto(1, r, from_user, o.TrasladosItem, o.TrasladosItemSpecial, o.InitTrasladosNumber,
                              o.InitTrasladosSpecial, unused1, unused2, unused3, unused4, o.SpecialTrasladoItem, 0, 0,
                              0, 0);
      break;
    // Charges are slot 1 and discharges slot 2, the reverse of the order in which ResetUserOptions
    // sets them up.
    case 1:
      LoadTrasladosPorDefecto(2, r, from_user, o.CargosItem, o.CargosItemSpecial, o.InitCargosNumber,
                              o.InitCargosSpecial, unused1, unused2, unused3, unused4, o.SpecialCargosItem, 0, 0, 0,
                              0);
      break;
    case 2:
      LoadTrasladosPorDefecto(3, r, from_user, o.DescargosItem, o.DescargosItemSpecial, o.InitDescargosNumber,
                              o.InitDescargosSpecial, unused1, unused2, unused3, unused4, o.SpecialDescargoItem, 0, 0,
                              0, 0);
      break;
    case 4:
      LoadTrasladosPorDefecto(9, r, from_user, o.PresupuestoItem, o.PresupuestoItemSpecial, o.InitPresupuestoNumber,
                              o.InitPresupuestoSpecial, o.InitPresupCamposTotal, o.InitPresupReadOnlyTotal,
                              o.InitPresupCamposTotal2, o.InitPresupReadOnlyTotal2, o.SpecialPresupuestoItem,
                              o.FixPresupuestoTotal, o.FixPresupReadOnly, o.FixPresupuestoTotal2,
                              o.FixPresupReadOnly2);
      break;
    // Kind 11 equals kInvoiceKind, so applying this slot also sets Settings().ActiveSerieVentas.
    case 5:
      LoadTrasladosPorDefecto(11, r, from_user, o.FacturaItem, o.FacturaItemSpecial, o.InitFacturaNumber,
                              o.InitFacturaSpecial, o.InitFacturaCamposTotal, o.InitFacturaReadOnlyTotal,
                              o.InitFacturaCamposTotal2, o.InitFacturaReadOnlyTotal2, o.SpecialFacturaItem,
                              o.FixFacturaTotal, o.FixFacturaReadOnly, o.FixFacturaTotal2, o.FixFacturaReadOnly2);
      break;
    case 6:
      LoadTrasladosPorDefecto(12, r, from_user, o.DevolucionItem, o.DevolucionItemSpecial, o.InitDevolucionNumber,
                              o.InitDevolucionSpecial, o.InitDevolucionCamposTotal, o.InitDevolucionReadOnlyTotal,
                              o.InitDevolucionCamposTotal2, o.InitDevolucionReadOnlyTotal2, o.SpecialDevolucionItem,
                              o.FixDevolucionTotal, o.FixDevolucionReadOnly, o.FixDevolucionTotal2,
                              o.FixDevolucionReadOnly2);
      break;
    case 7:
      LoadTrasladosPorDefecto(13, r, from_user, o.NEntregaItem, o.NEntregaItemSpecial, o.InitNEntregaNumber,
                              o.InitNEntregaSpecial, o.InitNEntregaCamposTotal, o.InitNEntregaReadOnlyTotal,
                              o.InitNEntregaCamposTotal2, o.InitNEntregaReadOnlyTotal2, o.SpecialNEntregaItem,
                              o.FixNEntregaTotal, o.FixNEntregaReadOnly, o.FixNEntregaTotal2, o.FixNEntregaReadOnly2);
      break;
    case 8:
      LoadTrasladosPorDefecto(10, r, from_user, o.PedidosItem, o.PedidosItemSpecial, o.InitPedidosNumber,
                              o.InitPedidosSpecial, o.InitPedidosCamposTotal, o.InitPedidosReadOnlyTotal,
                              o.InitPedidosCamposTotal2, o.InitPedidosReadOnlyTotal2, o.SpecialPedidosItem,
                              o.FixPedidosTotal, o.FixPedidosReadOnly, o.FixPedidosTotal2, o.FixPedidosReadOnly2);
      break;
    case 9:
      LoadTrasladosPorDefecto(14, r, from_user, o.ApartadosItem, o.ApartadosItemSpecial, o.InitApartadoNumber,
                              o.InitApartadoSpecial, o.InitApartadoCamposTotal, o.InitApartadosReadOnlyTotal,
                              o.InitApartadoCamposTotal2, o.InitApartadosReadOnlyTotal2, o.SpecialApartadosItem,
                              o.FixApartadoTotal, o.FixApartadosReadOnly, o.FixApartadoTotal2,
                              o.FixApartadosReadOnly2);
      break;
    // From here to slot 14 come the purchasing kinds, with the same pattern of working masks as
    // targets and Fix masks as defaults.
    case 10:
      LoadTrasladosPorDefecto(5, r, from_user, o.OrdenCompraItem, o.OrdenCompraItemSpecial, o.InitOrdenCompraNumber,
                              o.InitOrdenCompraSpecial, o.InitOrdenCamposTotal, o.InitOrdenReadOnlyTotal,
                              o.InitOrdenCamposTotal2, o.InitOrdenReadOnlyTotal2, o.SpecialOrdenCompraItem,
                              o.FixOrdenCompraTotal, o.FixOrdenCompraReadOnly, o.FixOrdenCompraTotal2,
                              o.FixOrdenCompraReadOnly2);
      break;
    case 11:
      LoadTrasladosPorDefecto(6, r, from_user, o.ComprasItem, o.ComprasItemSpecial, o.InitComprasNumber,
                              o.InitComprasSpecial, o.InitComprasCamposTotal, o.InitComprasReadOnlyTotal,
                              o.InitComprasCamposTotal2, o.InitComprasReadOnlyTotal2, o.SpecialComprasItem,
                              o.FixComprasTotal, o.FixComprasReadOnly, o.FixComprasTotal2, o.FixComprasReadOnly2);
      break;
    case 12:
      LoadTrasladosPorDefecto(7, r, from_user, o.DevComprasItem, o.DevComprasItemSpecial, o.InitDevComprasNumber,
                              o.InitDevComprasSpecial, o.InitDevComprasCamposTotal, o.InitDevComprasReadOnlyTotal,
                              o.InitDevComprasCamposTotal2, o.InitDevComprasReadOnlyTotal2, o.SpecialDevComprasItem,
                              o.FixDevComprasTotal, o.FixDevComprasReadOnly, o.FixDevComprasTotal2,
                              o.FixDevComprasReadOnly2);
      break;
    case 13:
      LoadTrasladosPorDefecto(8, r, from_user, o.NotaEntregaPItem, o.NotaEntregaPItemSpecial,
                              o.InitNotaEntregaPNumber, o.InitNotaEntregaPSpecial, o.InitNotaPCamposTotal,
                              o.InitNotaPReadOnlyTotal, o.InitNotaPCamposTotal2, o.InitNotaPReadOnlyTotal2,
                              o.SpecialNotaEntregaPItem, o.FixNotaEntregaPTotal, o.FixNotaPReadOnly,
                              o.FixNotaEntregaPTotal2, o.FixNotaPReadOnly2);
      break;
    case 14:
      LoadTrasladosPorDefecto(23, r, from_user, o.OrdenServicioItem, o.OrdenServicioItemSpecial,
                              o.InitOrdenServicioNumber, o.InitOrdenServicioSpecial, o.InitOrdenServicioCamposTotal,
                              o.InitOServicioReadOnlyTotal, o.InitOrdenServicioCamposTotal2,
                              o.InitOServicioReadOnlyTotal2, o.SpecialOServicioItem, o.FixOServicioTotal,
                              o.FixOServicioReadOnly, o.FixOServicioTotal2, o.FixOServicioReadOnly2);
      break;
    // Slots 15 and 16 share the basic default mask but keep separate flag arrays, so users can
    // differ between the two kinds of account. Their advanced defaults are 0, which means no flag
    // set.
    case 15:
      LoadBasicas(false, r, from_user, o.CuentasPorCobrarItem, o.InitCuentasNumber);
      LoadAvanzadas(false, r, from_user, o.CuentasCxCSpecial, o.InitCxCSpecial);
      break;
    case 16:
      LoadBasicas(false, r, from_user, o.CuentasPorPagarItem, o.InitCuentasNumber);
      LoadAvanzadas(false, r, from_user, o.CuentasCxPSpecial, o.InitCxPSpecial);
      break;
    // Passing true makes both calls take the cheque amount from the record as well.
    case 17:
      LoadBasicas(true, r, from_user, o.CuentasBancoItem, o.InitBancosNumber);
      LoadAvanzadas(true, r, from_user, o.CuentasBancoSpecial, o.InitBancosSpecial);
      break;
    // Has basic flags only. The default sets positions 0 to 30, far more than the four
    // ResetUserOptions switches on, so filling a record and then applying it widens
    // PoliticasManager.
    case 29:
      LoadBasicas(false, r, from_user, o.PoliticasManager, kAllLowBits);
      break;
    // Slot 3, slots 18 to 28 and those above 29 end here in both directions; neither the record
    // nor the options change.
    default:  // stored but not used
      break;
  }
}

}  // namespace

// A negative slot means the complete set, a slot of kUserOperationSlots or more does nothing, and
// a value between them handles that one slot. To apply a stored user, pass the result of
// ReadFlagTransaccion with from_user false; to prepare a new one, pass true and store the records
// through FlagTransaccionImage.
void InitTransaccionParameters(TUserRecords& records, bool from_user, int slot) {
  // Fetched first so that the default masks exist before LoadSlot reads them, even when this is
  // the first use of the options.
  TUserOptions& options = UserOptions();
  if (slot >= kUserOperationSlots) return;
  if (slot >= 0) {
    LoadSlot(options, records[static_cast<std::size_t>(slot)], from_user, slot);
    return;
  }
  // Runs in ascending order. When records are applied, slot 5 is the one that settles the active
  // sales series and slot 17 the cheque amount.
  for (int each = 0; each < kUserOperationSlots; ++each) {
    LoadSlot(options, records[static_cast<std::size_t>(each)], from_user, each);
  }
}
