/*
 * Gathers the control totals of a run and turns them into rows for display. The static functions
 * read amounts from a record or from the fixed-balances table into a figures map keyed by row
 * number, with the before total first and the after total second. Load later copies the sums over
 * all units into the rows, from which the difference and the printed texts are worked out.
 */
#include "closing/reconversion_summary.h"

#include <set>

#include "closing/reconversion_recalc.h"
#include "closing/reconversion_steps.h"
#include "closing/reconversion_walk.h"
#include "core/pascal_format.h"
#include "core/kelvo_library.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;

TReconversionSummary::TReconversionSummary() {
  CreateNodoResumen(kResumenBancos, "Bancos");
  CreateNodoResumen(1, "Inventario");
  CreateNodoResumen(kResumenCobrar, "Saldo en Cuentas x Cobrar");
  CreateNodoResumen(kResumenPagar, "Saldo en Cuentas x Pagar");
  CreateNodoResumen(kResumenConceptos, "Cuentas o Conceptos de Banco");
}

void TReconversionSummary::CreateNodoResumen(int row, const std::string& description) {
  rows_.push_back(TResumenFila{row, description, {}, {}});
}

// Phase 0 goes to the before total and any other value to the after total. A row number that
// matches no row drops the value silently.
void TReconversionSummary::IncludeResumen(int phase, int row, Currency value) {
  for (TResumenFila& fila : rows_) {
    if (fila.Row != row) continue;
    (phase == 0 ? fila.Antes : fila.Despues) += value;
  }
}

// Assigns rather than adds, so it can be repeated, but it discards what IncludeResumen had added.
void TReconversionSummary::Load(const std::function<std::pair<Currency, Currency>(int)>& total) {
  for (TResumenFila& fila : rows_) {
    const auto [antes, despues] = total(fila.Row);
    fila.Antes = antes;
    fila.Despues = despues;
  }
}

Currency TReconversionSummary::Diferencia(const TResumenFila& row, double factor) {
  // A zero factor cannot divide, so the before total then counts as nothing. Otherwise, 5000.00
  // before, factor 1000 and 4.98 after give 5.00 − 4.98 = 0.02: a positive result means the
  // converted total fell short.
  if (factor == 0) return -row.Despues;
  return row.Antes / Currency::FromDouble(factor) - row.Despues;
}

std::vector<std::string> TReconversionSummary::Figuras(const TResumenFila& row, double factor) {
  auto text = [](Currency value) { return TrimI(Format("%18.2N", {value}), false, '\0'); };
  return {text(row.Antes), text(row.Despues), text(Diferencia(row, factor))};
}

void TReconversionSummary::AddRecordFigures(TNUXTORTable& record, bool after, TUnitFigures& figures) {
  auto add = [&](int row, Currency value) {
    // Indexing creates the row at zero on first use, so a row to which no record contributed stays
    // out of the map.
    std::pair<Currency, Currency>& totals = figures[row];
    (after ? totals.second : totals.first) += value;
  };
  // The first type field found decides which table this is, and the return keeps the later tests
  // from running. A table with none of the three adds nothing.
  if (nuxtor::TField* type = record.FindField("FCC_TIPOTRANSACCION")) {
    const int t = type->AsInteger();
    if (t >= 1 && t <= 3) add(kResumenCobrar, record.FieldByName("FCC_SALDODOCUMENTO")->AsCurrency());
    return;
  }
  if (nuxtor::TField* type = record.FindField("FCP_TIPOTRANSACCION")) {
    const int t = type->AsInteger();
    if (t == 1 || t == 3 || t == 5) add(kResumenPagar, record.FieldByName("FCP_SALDODOCUMENTO")->AsCurrency());
    return;
  }
  if (nuxtor::TField* type = record.FindField("FE_TIPOTRANSACCION")) {
    const Currency amount = record.FieldByName("FE_MONTO")->AsCurrency();
    if (type->AsInteger() == 0 && amount < Currency()) add(kResumenConceptos, -amount);
  }
}

TUnitFigures TReconversionSummary::BancosAntes(TReconversionContext& context) {
  TUnitFigures figures;
  TNUXTORTable fixed;
  if (!OpenFolderTable(fixed, context.Folder, "SFixed" + context.PrefijoInv, true)) return figures;
  fixed.SetIndexName("");
  // GetSaldosDisponible: one row per account, looked up by its key.
  std::set<std::string> seen;
  for (fixed.First(); !fixed.Eof(); fixed.Next()) {
    if (TrimI(fixed.FieldByName("FX_TIPO")->AsString(), false, '\0') != "6") continue;
    const std::string account = fixed.FieldByName("FX_CODIGO")->AsString();
    // The order of the two tests matters: an account enters the set only once it is known to be a
    // national one, and a second row for it is then passed over.
    if (!context.Conditions.NationalBanks.contains(account) || !seen.insert(account).second) continue;
    figures[kResumenBancos].first += fixed.FieldByName("FX_SALDOMONEDAEXT")->AsCurrency();
  }
  return figures;
}
