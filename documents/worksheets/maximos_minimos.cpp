/*
 * Moves stock levels between a product's balance row and the worksheet. For a fill, TMaximosFill
 * checks the current product, reads its stored levels and monthly demand with GetMaximosMinimos,
 * may recompute them with NivelesAutomaticos, and posts a sheet row. FA_HASUPDATE links the two
 * halves: the fill or AsignarMaximosMinimos sets it, and TMaximosPosting picks up just the rows
 * that carry it. The apply first copies those rows to memory and then writes them to FX_FIXED, so
 * the sheet walk is finished before the first write.
 */
#include "documents/worksheets/maximos_minimos.h"

#include <vector>

#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/table_state_guard.h"
#include "core/settings.h"
#include "core/statistics_record.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "documents/worksheets/worksheet_filter.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// Works on the scaled integer, so no binary fraction enters. C++ division truncates toward zero
// and the remainder keeps the sign, hence the absolute value in twice and the signed step in away.
// 2.5 gives whole 2, an exact half on an even number, and stays 2; 3.5 becomes 4, and -3.5 becomes
// -4.
Currency RedondeoPar(Currency value) {
  const int64_t scaled = value.Scaled();
  const int64_t scale = Currency::kScale;
  int64_t whole = scaled / scale;
  const int64_t rest = scaled % scale;
  const int64_t twice = 2 * (rest < 0 ? -rest : rest);
  const int64_t away = scaled < 0 ? -1 : 1;
  if (twice > scale || (twice == scale && whole % 2 != 0)) whole += away;
  return Currency::FromInteger(whole);
}

TNivelesExistencia GetMaximosMinimos(TNUXTORTable& fixed, const std::string& code) {
  TNivelesExistencia levels;
  if (!fixed.Active()) return levels;
  TTableStateGuard guard(fixed);
  fixed.SetIndexName("");
  fixed.Refresh();
  if (!fixed.FindKey({Variant("B"), Variant(code)})) return levels;
  // Set before the statistics are looked at: a product with a balance row but a null
  // FX_ESTADISTICA still counts as found and keeps its stored levels, with demand and months at 0.
  levels.Found = true;
  levels.ExistMax = fixed.FieldByName("FX_EXISTENCIAMAXIMA")->AsCurrency();
  levels.ExistMin = fixed.FieldByName("FX_EXISTENCIAMINIMA")->AsCurrency();
  levels.DiasEntrega = Currency::FromInteger(fixed.FieldByName("FX_DIASENTREGA")->AsInteger());
  levels.NoCompras = Currency::FromInteger(fixed.FieldByName("FX_COMPRASANO")->AsInteger());
  nuxtor::TField& blob = *fixed.FieldByName("FX_ESTADISTICA");
  if (blob.IsNull()) return levels;
  const std::vector<uint8_t> bytes = blob.AsBytes();
  const TStatisticsRecord record =
      TStatisticsRecord::FromBlob(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  for (int month = 0; month < 12; ++month) {
    // The check below is written as !(units > 0) so that NaN, which fails every comparison, is
    // dropped too; the upper bound drops infinity before the conversion to Currency.
    const double units = record.Get(0, month, 3);
    // A damaged figure counts for nothing, as a return does.
    if (!(units > 0) || units > 1e12) continue;
    // A skipped month is left out of the divisor as well as the sum: 12 units in one month, -3 in
    // another and 0 in the rest give Demanda 12 and NumeroMeses 1.
    levels.Demanda += Currency::FromDouble(units);
    ++levels.NumeroMeses;
  }
  return levels;
}

// Takes a month as 30 days. With 15 delivery days, 600 units over 10 months and 12 purchases, the
// minimum is 15 × 600 / 300 = 30 and the maximum 600 / 12 = 50.
void NivelesAutomaticos(TNivelesExistencia& levels, Currency dias_entrega) {
  // Without a month of sales the divisor would be 0, so the stored minimum is kept.
  if (levels.NumeroMeses > 0) {
    levels.ExistMin = RedondeoPar(
        Currency::MulDiv(dias_entrega, levels.Demanda, Currency::FromInteger(int64_t{levels.NumeroMeses} * 30)));
  }
  // Must follow the rounding, which can itself produce 0: 1 delivery day and 15 units in one month
  // give 0.5, which goes to the even 0 and then to 1.
  if (levels.ExistMin == Currency()) levels.ExistMin = kUno;
  if (levels.NoCompras > Currency()) {
    const Currency per_purchase = Currency::MulDiv(levels.Demanda, kUno, levels.NoCompras);
    // No demand keeps the stored maximum instead of replacing it with 0. A small positive share
    // such as 0.3 does round to 0, and the last line of the function then lifts it to the minimum.
    if (per_purchase > Currency()) levels.ExistMax = RedondeoPar(per_purchase);
  }
  if (levels.ExistMin > levels.ExistMax) levels.ExistMax = levels.ExistMin;
}

// Expects the row to be open for editing with both levels already filled in; BuildNodoLocal calls
// it just before Post.
void RaiseMaximo(TNUXTORTable& sheet) {
  nuxtor::TField& minimo = *sheet.FieldByName("FA_EXISTENCIAMINIMA");
  nuxtor::TField& maximo = *sheet.FieldByName("FA_EXISTENCIAMAXIMA");
  if (maximo.AsCurrency() < minimo.AsCurrency()) maximo.SetAsCurrency(minimo.AsCurrency());
}

void AsignarMaximosMinimos(TNUXTORTable& sheet, Currency minimo, Currency maximo,
                           const std::function<void(int32_t)>& progress) {
  // Settled once before the loop, so the rows need no RaiseMaximo of their own.
  if (minimo > maximo) maximo = minimo;
  TTableStateGuard guard(sheet);
  sheet.SetIndexName("");
  int32_t position = 0;
  for (sheet.First(); !sheet.Eof(); sheet.Next()) {
    sheet.Edit();
    sheet.FieldByName("FA_EXISTENCIAMINIMA")->SetAsCurrency(minimo);
    sheet.FieldByName("FA_EXISTENCIAMAXIMA")->SetAsCurrency(maximo);
    sheet.FieldByName("FA_HASUPDATE")->SetAsBoolean(true);
    sheet.Post();
    if (progress) progress(++position);
  }
  sheet.First();
}

TMaximosFill::TMaximosFill(TKelvoDataModules& modules, TNUXTORTable& sheet) : TWorksheetFill(modules, sheet) {
  ManageDetalleLotes = false;
  ManageDetalleMatriz = false;
}

// Judges the current record of FI_INVENTARIOS. The classification is tested before the filter, so
// a filter cannot admit another kind, and without a filter both accepted kinds pass.
bool TMaximosFill::OkParameters() {
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  const int32_t kind = products.FieldByName("FI_CLASIFICACION")->AsInteger();
  if (kind != 0 && kind != 3) return false;
  if (Filter != nullptr) return Filter->VerifyParameters(products, NoReadMore, DepSource);
  return true;
}

void TMaximosFill::BuildNodoLocal(bool /*matrix_description*/, bool /*filling*/, const std::string& lot,
                                  const std::string& suffix, int32_t lot_number, bool decimals, bool /*detail*/,
                                  bool /*lot_row*/, bool /*presentation*/) {
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  const std::string code = products.FieldByName("FI_CODIGO")->AsString();
  // Read before Append, so a failure here leaves no half-open row in the sheet.
  TNivelesExistencia levels = GetMaximosMinimos(modules_.SistemaFiles.FX_FIXED, code);
  sheet_.Append();
  try {
    const auto set_text = [&](const char* field, const std::string& value) {
      nuxtor::TField& target = *sheet_.FieldByName(field);
      const int size = target.Size();
      // Cuts by bytes to the field's size; a size of 0 or less is taken as no limit. A 12-byte
      // text in a field of size 10 keeps its first 10 bytes.
      target.SetAsString(size > 0 && static_cast<int>(value.size()) > size ? value.substr(0, size) : value);
    };
    set_text("FA_CODIGO", code);
    set_text("FA_REFERENCIA", products.FieldByName("FI_REFERENCIA")->AsString());
    set_text("FA_DESCRIPCION", products.FieldByName("FI_DESCRIPCION")->AsString() + " " + suffix);
    sheet_.FieldByName("FA_DIASENTREGA")->SetAsCurrency(levels.DiasEntrega);
    sheet_.FieldByName("FA_COMPRASANO")->SetAsCurrency(levels.NoCompras);
    sheet_.FieldByName("FA_DEMANDA")->SetAsCurrency(levels.Demanda);
    set_text("FA_LOTE", lot);
    sheet_.FieldByName("FA_LOTERANDOM")->SetAsInteger(lot_number);
    // Levels merely copied from the balance row need no writing back, so the row starts unmarked.
    sheet_.FieldByName("FA_HASUPDATE")->SetAsBoolean(false);
    if (Automatico) {
      sheet_.FieldByName("FA_HASUPDATE")->SetAsBoolean(true);
      // Has to run before the two levels are written below. Demand, delivery days and purchases
      // are already in the row, and this call does not alter them.
      NivelesAutomaticos(levels, levels.DiasEntrega);
    }
    sheet_.FieldByName("FA_EXISTENCIAMINIMA")->SetAsCurrency(levels.ExistMin);
    sheet_.FieldByName("FA_EXISTENCIAMAXIMA")->SetAsCurrency(levels.ExistMax);
    sheet_.FieldByName("FA_EXISTENCIADECIMAL")->SetAsBoolean(decimals);
    sheet_.FieldByName("FA_DEPOSITOS")->SetAsBoolean(products.FieldByName("FI_DEPOSITOS")->AsBoolean());
    // Stored levels arrive unchecked from GetMaximosMinimos, so a maximum below the minimum is
    // corrected here when the fill is not automatic.
    RaiseMaximo(sheet_);
    sheet_.Post();
  } catch (...) {
    sheet_.Cancel();
    throw;
  }
}

bool TMaximosPosting::UpdateTransaccion(RegEncOperacion& /*header*/) {
  // Cleared first, so a training run or a failed one reports 0 for both.
  Written = Skipped = 0;
  if (Settings().InTraining) return true;
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  // What is written is decided first, read on the sheet's own order.
  struct TRow {
    std::string Code;
    Currency Max, Min, Dias, Compras;
  };
  std::vector<TRow> rows;
  {
    TTableStateGuard guard(sheet_);
    int32_t position = 0;
    for (sheet_.First(); !sheet_.Eof(); sheet_.Next()) {
      // Counts before the mark is tested, so progress follows the rows read, not the rows to be
      // written.
      if (Progress) Progress(++position);
      if (!sheet_.FieldByName("FA_HASUPDATE")->AsBoolean()) continue;
      rows.push_back({sheet_.FieldByName("FA_CODIGO")->AsString(), sheet_.FieldByName("FA_EXISTENCIAMAXIMA")->AsCurrency(),
                      sheet_.FieldByName("FA_EXISTENCIAMINIMA")->AsCurrency(),
                      sheet_.FieldByName("FA_DIASENTREGA")->AsCurrency(), sheet_.FieldByName("FA_COMPRASANO")->AsCurrency()});
    }
  }
  TTableStateGuard guard(fixed);
  fixed.SetIndexName("");
  fixed.Refresh();
  int32_t written = 0, skipped = 0;
  try {
    TDataTransaction transaction(modules_.SistemaFiles.qzDataBaseI, {&fixed});
    // If a code occurs in several marked rows, they are written in sheet order: the last one's
    // values remain, and each counts as written.
    for (const TRow& row : rows) {
      if (!fixed.FindKey({Variant("B"), Variant(row.Code)})) {
        ++skipped;
        continue;
      }
      fixed.Edit();
      fixed.FieldByName("FX_EXISTENCIAMAXIMA")->SetAsCurrency(row.Max);
      fixed.FieldByName("FX_EXISTENCIAMINIMA")->SetAsCurrency(row.Min);
      // The balance row holds whole numbers where the sheet holds Currency; the integer division
      // drops the decimals, so 7.9 days is stored as 7.
      fixed.FieldByName("FX_DIASENTREGA")->SetAsInteger(static_cast<int32_t>(row.Dias.Scaled() / Currency::kScale));
      fixed.FieldByName("FX_COMPRASANO")->SetAsInteger(static_cast<int32_t>(row.Compras.Scaled() / Currency::kScale));
      fixed.Post();
      ++written;
    }
    transaction.Commit();
  } catch (...) {
    // The transaction object is already destroyed when this handler runs. The state is tested
    // because the error may have come from outside an Edit and Post pair, with nothing to cancel.
    if (fixed.State() == nuxtor::dsEdit || fixed.State() == nuxtor::dsInsert) fixed.Cancel();
    throw;
  }
  // Published after Commit, so the public counts never include rows that were rolled back.
  Written = written;
  Skipped = skipped;
  return true;
}
