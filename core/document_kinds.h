// Document kinds, the kind sets that decide what a posted document touches,
// and the names of document statuses and payment kinds. The numbers are part
// of the stored data (tables, settings and layout files): they never change,
// and new kinds are added after 35.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "core/short_string.h"

// Stored as one byte in records and as an integer in table rows.
enum TOpInventario : uint8_t {
  _None = 0,
  _Traslados = 1,
  _Cargos = 2,
  _Descargos = 3,
  _Ajustes = 4,
  _OrdenCompra = 5,
  _Compras = 6,
  _DevCompras = 7,
  _NEntregaCompras = 8,
  _Presupuestos = 9,
  _Pedidos = 10,
  _Ventas = 11,
  _DevVentas = 12,
  _NEntregaClientes = 13,
  _Apartados = 14,
  _VentasLote = 15,
  _Serializacion = 16,
  _AjustesMaximos = 17,
  _Bancos = 18,
  _CtasClientes = 19,
  _CtasProveedores = 20,
  _EtiquetasInv = 21,
  _EtiquetasClie = 22,
  _OrdenServicio = 23,
  _PtoVenta = 24,
  _LibroCompras = 25,
  _LibroVentas = 26,
  _GuiaDespacho = 27,
  _Ensamblaje = 28,
  _RMA = 29,
  _Requisiciones = 30,
  _Solicitudes = 31,
  _DespachoReq = 32,
  _Importacion = 33,
  _EntregaMercancia = 34,
  _RetencionIVA = 35,
};

// A set of small numbers 0..39 (document kinds, statuses), stored in five
// bytes with bit k of byte k div 8 standing for number k.
class TSetOpInventario {
 public:
  static constexpr int kBytes = 5;
  static constexpr int kMembers = 8 * kBytes;

  constexpr TSetOpInventario() = default;
  constexpr TSetOpInventario(std::initializer_list<int> members) {
    for (const int m : members) Include(m);
  }
  // Members first..last inclusive.
  static constexpr TSetOpInventario Range(int first, int last) {
    TSetOpInventario set;
    for (int m = first; m <= last; ++m) set.Include(m);
    return set;
  }
  // Reads the stored five bytes. REQUIRES: bytes.size() >= 5.
  static TSetOpInventario FromBytes(std::span<const uint8_t> bytes);
  std::array<uint8_t, kBytes> ToBytes() const;

  constexpr bool Contains(int member) const {
    return member >= 0 && member < kMembers && ((bits_ >> member) & 1) != 0;
  }
  // Numbers outside 0..39 are ignored.
  constexpr void Include(int member) {
    if (member >= 0 && member < kMembers) bits_ |= uint64_t{1} << member;
  }
  constexpr void Exclude(int member) {
    if (member >= 0 && member < kMembers) bits_ &= ~(uint64_t{1} << member);
  }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr TSetOpInventario operator+(TSetOpInventario other) const { return FromBits(bits_ | other.bits_); }
  constexpr TSetOpInventario operator-(TSetOpInventario other) const { return FromBits(bits_ & ~other.bits_); }
  constexpr TSetOpInventario operator*(TSetOpInventario other) const { return FromBits(bits_ & other.bits_); }
  constexpr bool operator==(const TSetOpInventario&) const = default;

 private:
  static constexpr TSetOpInventario FromBits(uint64_t bits) {
    TSetOpInventario set;
    set.bits_ = bits;
    return set;
  }
  uint64_t bits_ = 0;
};

// Documents that change a product's total stock.
inline constexpr TSetOpInventario UpdateInvOp = TSetOpInventario::Range(2, 15);
// Documents that change stock per warehouse (not quotes).
inline constexpr TSetOpInventario UpdateInvDepos = TSetOpInventario::Range(1, 8) + TSetOpInventario::Range(10, 15);
// Documents that post a payable / a receivable.
inline constexpr TSetOpInventario UpdateCtasPagar = {6, 7};
inline constexpr TSetOpInventario UpdateCtasCobrar = {11, 12, 14, 15};
// Where a document's items are kept: inventory, sales or purchase item table.
inline constexpr TSetOpInventario TransaccionesDeInvent = TSetOpInventario::Range(1, 4) + TSetOpInventario{30, 31, 32};
inline constexpr TSetOpInventario TransaccionesDeVentas = TSetOpInventario::Range(9, 15);
inline constexpr TSetOpInventario TransaccionesdeCompras = TSetOpInventario::Range(5, 8) + TSetOpInventario{23};
// Documents whose print-out may show amounts in another currency.
inline constexpr TSetOpInventario ManageMonedasInPrint =
    TSetOpInventario::Range(5, 15) + TSetOpInventario{18, 19, 20, 23};

// Document statuses (StatusOp of the header and the status of stored rows);
// stock and accounts are posted for 1 and 4 only.
enum TStatusOperacion : int32_t {
  StatusNula = 0,
  StatusProcesada = 1,
  StatusPendiente = 2,
  StatusEliminada = 3,
  StatusTransito = 4,
  StatusAnulada = 5,
};

// Names of the statuses 0..5.
extern const std::array<Str40, 6> ArrayTransaccion;
// Names of the payment kinds 0..6 (TipoPago of a payment line).
extern const std::array<std::string, 7> C_TipoPago;
