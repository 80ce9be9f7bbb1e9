// ImportSheet: the general import cost sheet of a purchase, without its
// window. Twenty-one cells: 0 the exchange factor, 1 to 10 the foreign
// column (FOB, insurance and freight, CIF, tariff, nationalisation,
// customs, commissions, customs expenses, others, total), 11 to 20 their
// local twins. The subtotal cells 3/13 (CIF) and 10/20 (total) are sums;
// a typed total is spread over the cells instead.
//
// A foreign cell refreshes its local twin only when its conversion flag is
// set (it was typed in), or all of them when the factor or the foreign
// total was; a local cell left converts back to its foreign twin.
//
// Invariants:
//  1. Cell 0 is the factor in use; TasaCambio follows it at each
//     conversion, and "&Borrar" keeps it.
//  2. Cells are never negative once typed (the edits refuse it).
//  3. A conversion past the Currency range leaves its cell as it was,
//     reports system message 60 and the other cells go on.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "core/import_sheet_record.h"
#include "core/money.h"
#include "documents/posting/posting_run.h"

using TRegPlanilla = std::array<Currency, kLineasPlanilla>;
using TRegPorcentPlanilla = std::array<bool, kLineasPlanilla>;

// "La operación da como resultado un número que no puede ser manejado por
// la aplicación": the system message of a conversion out of range.
inline constexpr int kMensajeDesborde = 60;

class ImportSheet : public IImportSheet {
 public:
  static constexpr int Index_Cambio = 0;
  static constexpr int Index_CostoFOB = 1;

  TRegPlanilla ArrayPlanillaCells{};  // ArrayPlanilla
  TRegPorcentPlanilla CalcArrayPlanilla{};
  Currency TasaCambio;                // Tasa
  std::string Numero;                 // NumeroPlanilla, up to 50 characters
  Currency T2;                        // the running sum
  // Shows a system message (60); empty: nothing shown.
  std::function<void(int message)> Mensaje;

  // Foreign subtotals, then each flagged cell's local twin (flag cleared).
  void UpdateXFactorDeCambio();
  // Local subtotals.
  void UpdateMonedaNacional();
  // Local cell `cell` (11 to 19) to its foreign twin: local ÷ factor at the
  // amount decimals, 0 with a factor of 0.
  void LocalAExtranjera(int cell);
  // Spreads `total` over cells first … first + 8 but `skipped`; the rest to
  // `last`. With `convert`, each changed local cell's twin follows.
  void RecalcTotales(int first, int skipped, Currency total, int last, bool convert);
  // No cell 1 to 20 above 0.
  bool Vacia() const;
  // "&Borrar": every cell and flag cleared but the factor.
  void Borrar();
  // The document's factor changed: cell 0, TasaCambio, every flag, the
  // local column again. Nothing when it equals TasaCambio.
  void NuevoFactor(Currency factor);
  // A foreign-column edit typed in (tag 0, 2, 4 … 10): its flag, or every
  // flag for the factor and the total.
  void ClearMark(int tag);
  // Leaving cell `tag` with `value` (Edit0Exit's data steps).
  void CeldaDejada(int tag, Currency value);
  // A stored sheet of a loaded document added: cells 1 to 20 summed, the
  // factor (cell 0 and TasaCambio) and the number taken from it.
  void AddStored(const RegPlanillaImportacion& stored);
  // The local and foreign totals as the title panel shows them.
  std::string LabelNacional() const;
  std::string LabelExtranjera() const;

  // ---- IImportSheet, read by posting.
  bool IsEmpty() const override { return Vacia(); }
  std::string NumeroPlanilla() const override { return Numero; }
  Currency Tasa() const override { return TasaCambio; }
  std::array<Currency, 21> ArrayPlanilla() const override { return ArrayPlanillaCells; }

 protected:
  // cell × factor rounded to four decimals; false when out of range.
  bool Convertir(int cell, Currency factor);
  void Desborde() const;
};
