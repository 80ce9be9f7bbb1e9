// The generated withholding vouchers: the candidates of the company's
// withholding types for one taxpayer type (STipoRetencion with its detail
// rows in STipoRetencionDetalle), their percentage from a flat rate or from
// the bracket table in tax units, the withheld amount with threshold and
// subtrahend, and the application of the checked candidates to the voucher
// entries. No widgets.
//
// Currency: the base is in the document's currency; tax units, thresholds
// and subtrahends are local amounts. With FactorRetencion set (a foreign
// document paid in its currency) the base is brought to local currency
// before it meets the brackets and the threshold, and the subtrahend is
// brought into the document's currency; the withheld amount stays base ×
// percentage in the document's currency.
//
// The candidate list keeps its nodes until the next load that finds one;
// Enabled says whether the last load found any.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/money.h"
#include "documents/payments/withholding_vouchers.h"
#include "engine/dataset/nuxtor_table.h"

class TKelvoDataModules;

// One bracket: from UnidadIni to UnidadFin tax units (both inclusive), the
// percentage MtoRetencion (0: an empty bracket).
struct RegTablaRetencion {
  int32_t UnidadIni = 0;
  int32_t UnidadFin = 0;
  Currency MtoRetencion;
};
// The six brackets of FRETD_TABLARETENCION: 96 bytes, records of 16 bytes
// (two little-endian 32-bit integers and a double).
using TTablaRetencion = std::array<RegTablaRetencion, 6>;
inline constexpr std::size_t kTablaRetencionBytes = 96;
// Reads the first 96 bytes (missing bytes count as zeros).
TTablaRetencion ReadTablaRetencion(std::span<const uint8_t> bytes);
std::vector<uint8_t> WriteTablaRetencion(const TTablaRetencion& table);

// One usable withholding type.
struct TNodosRetencion {
  int32_t AutoCodigo = 0;
  Currency PorcRetencion, PorcentBase, BaseRetencion, MontoMayorA, Sustraendo, MontoRetenido;
  uint8_t TipoSustraendo = 0;
  int32_t CodeClasifica = 0;
  std::string Descripcion, Referencia, CtaRetVentas, CtaRetCompras;
  int32_t NoCorrelativo = 0;
  bool CheckNumeroCXC = false, CheckNumeroCXP = false;
  TTablaRetencion Tabla{};  // the brackets read with the type
};

class WithholdingCandidates {
 public:
  // `modules` must outlive the candidates. The tables are the candidates'
  // own, opened on the company's data and closed with them.
  explicit WithholdingCandidates(TKelvoDataModules& modules);
  ~WithholdingCandidates();
  WithholdingCandidates(const WithholdingCandidates&) = delete;
  WithholdingCandidates& operator=(const WithholdingCandidates&) = delete;

  // ---- Set by the caller.
  Currency RealBaseRetencion;
  Currency FactorRetencion;             // 0: the document is paid in local currency
  int32_t AplicarFileRetenciones = -1;  // taxpayer type; below 0 none
  // UNIDAD_TRIBUTARIA, read when the candidates are created.
  Currency UnidadTributaria;

  // ---- The list.
  struct TItem {
    TNodosRetencion Node;
    bool Checked = false;
  };
  std::vector<TItem> Items;
  bool Enabled = false;

  // Whether STipoRetencion has rows (and a taxpayer type is given).
  bool NoExistenRetencionesGeneradas();
  // Loads the candidates; true when at least one type is usable. Types are
  // checked when one of `entries` comes from them.
  bool LoadRetencionesFromFile(const WithholdingVoucherSet& entries);
  // Checks every candidate whose code written in decimal is `code`.
  void MarcarRetenciones(const std::string& code);
  // The sum of the checked candidates' amounts.
  Currency CheckTotal() const;
  // Fills the entries from the checked candidates with an amount, in list
  // order, at most ten; a page for each beyond the first.
  void AplicarRetencionesMarcadas(WithholdingVoucherSet& vouchers, bool numero_enabled) const;

  // ---- The rules.
  // `percent` unless it is 0; else the bracket holding `base` in tax units.
  Currency BuscarPorcentaje(Currency percent, Currency base, const TTablaRetencion& table) const;
  // The withheld amount of `node` (never below 0), rounded to the amount decimals.
  Currency CalcularNodoRetencion(const TNodosRetencion& node) const;
  // A local amount in the document's currency.
  Currency ConvertSustraendo(Currency value) const;
  // The subtrahend of `node` in the document's currency.
  Currency SustraendoNodo(const TNodosRetencion& node) const;
  // The base brought to local currency (unchanged without a factor).
  Currency BaseLocal(Currency base) const;

  // The name of classification `code` ("" when the table lacks it).
  std::string NombreClasificacion(int32_t code);
  // The company's supplier-voucher counter (only read).
  int32_t NumeroRetencionProveedor();

 private:
  bool OkParametrosRetencion(nuxtor::TNUXTORTable& detalle, TTablaRetencion& table) const;

  TKelvoDataModules& modules_;
  nuxtor::TNUXTORTable tipos_;          // STipoRetencion
  nuxtor::TNUXTORTable detalle_;        // STipoRetencionDetalle
  nuxtor::TNUXTORTable sistema_;        // SSistema
  nuxtor::TNUXTORTable clasificacion_;  // Sclasificacion
};

// Draws a voucher number from the withholding type of `entry` (the counter
// "FRET_CORRELATIVO" + `suffix` of STipoRetencion), under the row's lock;
// in an open transaction the lock lasts to its commit, and a rollback gives
// the number back. Answers `default_text` when `active` is off or the type
// has no row. The table's index is restored, on an error too; database
// errors reach the caller. Uses the payables module's STipoRetencion (opened
// for the call when closed).
class WithholdingNumbering {
 public:
  explicit WithholdingNumbering(TKelvoDataModules& modules) : modules_(modules) {}
  std::string UpdateCorrelativoRetencion(bool active, std::string_view default_text, const RegistroRetencion& entry,
                                         std::string_view suffix);

 private:
  TKelvoDataModules& modules_;
};
