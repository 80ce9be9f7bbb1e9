// A product's cost record RegCostos: previous, current and average costs,
// its two taxes, lot data and six price levels (RegUnPrecio), stored as a
// 2,307-byte image in the BLOB column FX_COSTOS of the product's "B" row of
// SFixed.
//
// The stored image hides the working prices. Invariants of an image made by
// WriteFixedCostos:
//  1. Trunc(IndexPrecioH - kCostosSelectorOffset) is the slot n, 1 to 4.
//  2. Average-cost slot n and, in every price level, the price pair of slot
//     n hold the working values; the clear SinImpuesto and TotalPrecio hold
//     random values.
//  3. Code16 and Code46 are true, Code44 is false; every other CodeNN is
//     random.
// A record never stored (all zeros), or one whose selector is not a number
// or lies outside the four slots, has no valid slot and reads back as it is.
//
// Images are read and written field by field at the offsets below,
// little-endian; the gaps of RegUnPrecio are written as zeros and ignored on
// reading.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/money.h"

inline constexpr std::size_t kRegCostosSize = 2307;
inline constexpr std::size_t kRegUnPrecioSize = 320;
inline constexpr int kPriceLevels = 6;
// Added to the slot number in IndexPrecioH. Images written with another
// constant do not read back.
inline constexpr double kCostosSelectorOffset = 4817;

// A 10-byte x87 extended float as stored: 64-bit significand with its
// explicit integer bit, then sign and 15-bit exponent, little-endian.
using TExtended = std::array<uint8_t, 10>;
// The exact extended form of `value` (every double has one); NaN and
// infinities keep their kind.
TExtended ExtendedFromDouble(double value);
// The extended value rounded to the nearest double (0 for pseudo-denormals
// and unnormals, which no writer of ours makes).
double ExtendedToDouble(const TExtended& value);

struct RegUnPrecio {
  int16_t Code30 = 0;
  TExtended Code31{};
  TExtended Code32{};
  Currency SinImpuesto1;
  Currency TotalPrecio1;
  bool PorcUtil = false;    // margin given in percent
  bool PorcUtilEx = false;  // foreign margin given in percent
  int16_t Code33 = 0;
  TExtended Code34{};
  TExtended Code35{};
  std::string Code36;   // single-byte characters, at most 10
  Currency Utilidad;    // margin, local currency
  Currency UtilidadEx;  // margin, foreign currency
  int32_t Code37 = 0;
  TExtended Code38{};
  Currency SinImpuesto2;
  Currency TotalPrecio2;
  TExtended Code39{};
  std::string Code40;  // at most 4
  std::array<double, 3> Code41{};
  Currency SinImpuesto;  // price without taxes (random in an image)
  int32_t Code42 = 0;
  TExtended Code43{};
  Currency SinImpuesto4;
  Currency TotalPrecio4;
  bool Code44 = false;
  std::string Code45;      // at most 5
  Currency MtoImpuesto1;   // amount of tax 1
  Currency MtoImpuesto2;   // amount of tax 2
  Currency TotalPrecio;    // price with taxes (random in an image)
  Currency TotalPrecioEx;  // price in foreign currency
  uint8_t TipoRound = 0;   // rounding kind of the price
  bool Code46 = false;
  Currency SinImpuesto3;
  Currency TotalPrecio3;
  float Code47 = 0;

  bool operator==(const RegUnPrecio&) const = default;
};

struct RegCostos {
  int16_t Code01 = 0;
  TExtended Code02{};
  TExtended Code03{};
  Currency CostoPromedio1;
  std::string CodeCompra;  // purchase code, UTF-8, at most 50 characters
  bool VImpuesto1 = false;
  bool VImpuesto2 = false;
  int16_t Code04 = 0;
  TExtended Code05{};
  Currency CostoPromedio2;
  TExtended Code06{};
  std::string Code07;  // single-byte characters, at most 10
  Currency CostoAnteriorBs;
  int32_t Code08 = 0;
  TExtended Code09{};
  TExtended Code10{};
  std::string Code11;  // at most 4
  Currency CostoAnteriorEx;
  Currency CostoActualBs;
  float Code12 = 0;
  double IndexPrecioH = 0;  // slot plus kCostosSelectorOffset
  TExtended Code13{};
  Currency CostoActualEx;
  Currency CostoPromedioBs;
  float Code14 = 0;
  TExtended Code15{};
  Currency CostoPromedio3;
  bool Code16 = false;
  std::string Code17;  // at most 8
  Currency CostoPromedioEx;
  Currency MImpuesto1;  // rate in percent, or a fixed amount
  Currency MImpuesto2;
  int32_t Code18 = 0;
  TExtended Code19{};
  bool Percibido = false;
  std::string Code21;        // at most 5
  bool PorcentImp1 = false;  // tax 1 is a percentage of the price
  bool Excento1 = false;
  bool PorcentImp2 = false;
  bool Excento2 = false;
  Currency CostoPromedio4;
  double FechaVencimiento = 0;  // expiry date
  std::string NumeroDeLote;     // UTF-8, at most 42 characters
  double CostoReferencia = 0;
  std::array<double, 3> Code22{};
  std::array<RegUnPrecio, kPriceLevels> Precios{};

  // Compares every field; a NaN selector or decoy makes two records unequal.
  bool operator==(const RegCostos&) const = default;
};

// The 2,307-byte stored image of `record`, as it stands.
std::array<uint8_t, kRegCostosSize> CostosImage(const RegCostos& record);
// The record held by `image`. A shorter image reads as if padded with
// zeros (a BLOB written short, or empty); bytes past 2,307 are ignored.
RegCostos CostosFromImage(std::span<const uint8_t> image);

// What the reports read of a working record: its costs, its two taxes and,
// per price level, the price without taxes and the two tax amounts.
struct TCostsAndPrices {
  struct TPrice {
    Currency SinImpuesto;
    Currency MtoImpuesto1;
    Currency MtoImpuesto2;
    bool operator==(const TPrice&) const = default;
  };
  Currency CostoAnteriorBs;
  Currency CostoAnteriorEx;
  Currency CostoActualBs;
  Currency CostoActualEx;
  Currency CostoPromedioBs;
  Currency CostoPromedioEx;
  Currency MImpuesto1;
  Currency MImpuesto2;
  bool Excento1 = false;
  bool Excento2 = false;
  std::array<TPrice, kPriceLevels> Precios{};

  bool operator==(const TCostsAndPrices&) const = default;
};
// Those fields of `record`.
TCostsAndPrices CostsAndPricesOf(const RegCostos& record);
// Those fields of the working record a stored image holds: what
// CostosFromImage then ReadFixedCostos give, without decoding the decoys,
// texts and margins, for a walk over every product's image.
TCostsAndPrices CostsAndPricesFromImage(std::span<const uint8_t> image);

// A record holding only the fields a document line keeps of a product's
// cost record (costs, taxes and, per price level, margins, prices and their
// rounding); every other field is zero.
RegCostos CamposDeLinea(const RegCostos& from);

// Turns a working record into its stored form (see the invariants above),
// in place: afterwards the clear prices are random, so a caller that goes
// on using the record must read it back first. Draws from the environment's
// random source.
void WriteFixedCostos(RegCostos& record);
// The stored image of a working record, leaving the record as it is: what
// WriteFixedCostos then CostosImage give on a copy.
std::array<uint8_t, kRegCostosSize> FixedCostosImage(const RegCostos& record);
// Puts the working values of the record's slot back; a record with no valid
// slot is left as it is. IndexPrecioH is kept, so reading twice gives the
// same result. Then, when FactorAplicar is above 0, RecalculandoPreciosIVA.
void ReadFixedCostos(RegCostos& record);
// When level 1 has a foreign price above 0: each level's local prices and
// tax amounts from its foreign price times FactorAplicar, rounded to the
// amount decimals; TipoRound 0. Otherwise nothing changes.
void RecalculandoPreciosIVA(RegCostos& record);
// Tax `tax` (0 or 1) of price level `level` (1 to 6): 0 when the tax is off
// in the settings or the product is exempt; the fixed amount when it is not
// a percentage; else the level's SinImpuesto times the rate ÷ 100 rounded to
// the amount decimals. Any other tax or level gives 0.
Currency GetImpuesto(const RegCostos& record, int tax, int level);
// `length` random single-byte characters with codes 2 to 249.
std::string GenString(int length);
