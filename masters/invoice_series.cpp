/*
 * Keeps document number series in a table with one row per series code, along with the fiscal
 * ranges and type codes of each row. Both counter writers, WriteCounter and SaveHondurasData,
 * follow one path: refresh, find the row, compare the stored counter with the one the user saw,
 * ask about a lower number, find the row again, then compare once more after Edit. The table and
 * its cursor are shared state, so a field access depends on the search or move before it.
 * Conflicts and refusals come back as TCounterWrite values, while a missing row or a failed write
 * raises.
 */
#include "masters/invoice_series.h"

#include <algorithm>
#include <numeric>

#include "core/kelvo_library.h"
#include "core/text_codec.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

constexpr std::size_t kCodeLength = 10;

std::string Trimmed(const std::string& text) { return TrimI(text, false, ' '); }

}  // namespace

std::string CounterLowerQuestion(int32_t stored) {
  return "El número indicado es menor que el actual (" + std::to_string(stored) +
         "). Podrían repetirse números de documentos. Confirme su selección ?";
}

TInvoiceSeries::TInvoiceSeries(nuxtor::TNUXTORTable& table) : table_(table) {}

// Moves the table's cursor as well as answering: on true, the field reads, Edit or Delete that
// follow act on the row found here.
bool TInvoiceSeries::Find(const std::string& code) { return table_.FindKey({nuxtor::Variant(code)}); }

std::vector<TSeriesRow> TInvoiceSeries::Rows() {
  std::vector<TSeriesRow> rows;
  table_.Refresh();
  for (table_.First(); !table_.Eof(); table_.Next()) {
    TSeriesRow row;
    row.Code = table_.FieldByName("DUMMYKEY")->AsString();
    row.Creator = table_.FieldByName("SERIECREADAPOR")->AsString();
    row.Factura = table_.FieldByName("NO_FACTURA")->AsInteger();
    row.Devolucion = table_.FieldByName("NO_DEVOLUCION")->AsInteger();
    rows.push_back(std::move(row));
  }
  return rows;
}

bool TInvoiceSeries::Add(const std::string& typed, const std::string& user) {
  // The code is normalised before it is tested, so " todas " is refused as "TODAS", and
  // "sucursalnorte" is looked up and stored as "SUCURSALNO". Testing the typed text instead would
  // miss a duplicate that appears after the cut.
  const std::string code = Utf8Left(AnsiUpperCase(Trimmed(typed)), kCodeLength);
  if (code.empty() || code == "TODAS") return false;
  table_.Refresh();
  if (Find(code)) return false;
  table_.Append();
  try {
    table_.FieldByName("DUMMYKEY")->SetAsString(code);
    table_.FieldByName("SERIECREADAPOR")->SetAsString(user);
    for (const char* counter : {"NO_FACTURA", "NO_DEVOLUCION", "NO_CONTROL"})
      table_.FieldByName(counter)->SetAsInteger(1);
    table_.Post();
  } catch (...) {
    // Drops the half-filled row so the table does not stay in insert state, then lets the caller
    // see the error.
    table_.Cancel();
    throw;
  }
  return true;
}

// Unlike Add and WriteCounter, a standard exception ends here as false, so the caller cannot tell
// a refusal from a failed delete.
bool TInvoiceSeries::Delete(const std::string& code) {
  try {
    table_.Refresh();
    // Counted after the refresh, so series added or removed by other stations are taken into
    // account.
    if (code.empty() || table_.RecordCount() < 2 || !Find(code)) return false;
    table_.Delete();
    return true;
  } catch (const std::exception&) {
    // Another station holds the row, or the delete failed: nothing deleted.
    if (table_.State() != nuxtor::dsBrowse) table_.Cancel();
    return false;
  }
}

// An empty confirm_lower counts as a refusal, so a lower number then gives Declined.
TCounterWrite TInvoiceSeries::WriteCounter(const std::string& code, const std::string& field, int32_t shown,
                                           int32_t typed,
                                           const std::function<bool(int32_t stored)>& confirm_lower,
                                           int32_t& fresh) {
  table_.Refresh();
  if (!Find(code)) throw std::runtime_error("La serie " + code + " no existe.");
  fresh = table_.FieldByName(field)->AsInteger();
  // Tested before Same: if 120 was shown, 125 is stored and 125 was typed, the result is Changed
  // with fresh at 125.
  if (fresh != shown) return TCounterWrite::Changed;
  if (typed == fresh) return TCounterWrite::Same;
  // The question comes before the lock: nobody waits on an open dialog.
  if (typed < fresh && !(confirm_lower && confirm_lower(fresh))) return TCounterWrite::Declined;
  // The row is searched again because the table may have moved or the series may be gone by the
  // time the question is answered.
  if (!Find(code)) throw std::runtime_error("La serie " + code + " no existe.");
  table_.Edit();  // locks the row and reads it again
  try {
    // The first comparison was made without a lock, so another station may have moved the counter
    // since; this one holds until the post.
    fresh = table_.FieldByName(field)->AsInteger();
    if (fresh != shown) {
      table_.Cancel();
      return TCounterWrite::Changed;
    }
    table_.FieldByName(field)->SetAsInteger(typed);
    table_.Post();
  } catch (...) {
    table_.Cancel();
    throw;
  }
  fresh = typed;
  return TCounterWrite::Saved;
}

std::vector<int> TInvoiceSeries::ResizeGrid(int header_width, const std::vector<int>& nominal, double max_first) {
  std::vector<int> widths = nominal;
  if (widths.empty()) return widths;
  // With a header of 400, nominal widths 200, 100, 100 and max_first 0.4, the first becomes 160
  // and the sum 360. Shares of the missing 40 are truncated to 17, 11 and 11, giving 177, 111,
  // 111; the last pixel makes the first 178. The cap therefore limits the starting width, not the
  // final one.
  widths[0] = std::min(widths[0], static_cast<int>(header_width * max_first));
  const int sum = std::accumulate(widths.begin(), widths.end(), 0);
  // The sum test avoids dividing by zero. A negative difference shrinks the columns by the same
  // formula.
  if (sum != header_width && sum > 0) {
    const int difference = header_width - sum;
    for (int& width : widths) width += static_cast<int>(static_cast<double>(width) / sum * difference);
    widths[0] += header_width - std::accumulate(widths.begin(), widths.end(), 0);
  }
  return widths;
}

// --- Fiscal numbering data ---

bool ValidarEstablecimiento(const std::string& text) {
  if (text.size() != 7) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool ok = i == 3 ? text[i] == '-' : text[i] >= '0' && text[i] <= '9';
    if (!ok) return false;
  }
  return true;
}

std::string OkDatosAdicionales(const THondurasData& data, const std::string& establishment_label,
                               const std::string& delivery_notes) {
  const std::string establishment = Trimmed(data.Establecimiento);
  if (!ValidarEstablecimiento(establishment)) return SinPuntos(establishment_label) + " (XXX-XXX)";
  for (const std::string& tipo : data.Tipos)
    if (Trimmed(tipo).size() != 2) return "Tipo de Documento";
  const std::array<std::string, 5> ranges = {"Rango de Facturas", "Rango de Notas de Crédito",
                                             "Rango de Notas de Débito", "Rango de " + delivery_notes,
                                             "Rango de Retenciones"};
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const TNumberRange& r = data.Rangos[i];
    // First must be below Last, so a range of a single number, or one left at zeros, is refused.
    // With 1 to 500, a Next of 500 passes and 501 does not.
    if (!(r.First < r.Last && r.First <= r.Next && r.Next <= r.Last)) return ranges[i];
  }
  return {};
}

std::string DatoNoValidoText(const std::string& caption) { return "Valor asignado a " + caption + " no es válido."; }

// --- The numbering data of a series row ---

namespace {

// This array and the two below are read with the same index as Tipos and Rangos, so reordering one
// alone would mix up the document kinds.
const char* const kTipoFields[] = {"NO_TIPOFACTURA", "NO_TIPONCREDITO", "NO_TIPONDEBITO", "NO_TIPONOTAENTREGA",
                                   "NO_TIPORETENCION"};
const char* const kCounterFields[] = {"NO_FACTURA", "NO_DEVOLUCION", "NO_NOTASDEBITO", "NO_NOTAENTREGA",
                                      "NO_CONSTANCIARETENCION"};
const char* const kRangeFields[][2] = {{"NO_RANGOFACTURAINIT", "NO_RANGOFACTURAFIN"},
                                       {"NO_RANGONCREDITOINI", "NO_RANGONCREDITOFIN"},
                                       {"NO_RANGONDEBITOINI", "NO_RANGONDEBITOFIN"},
                                       {"NO_RANGONENTREGAINI", "NO_RANGONENTREGAFIN"},
                                       {"NO_RANGORETENCIONINI", "NO_RANGORETENCIONFIN"}};

// Reads the row the cursor is on; callers position the table first.
std::array<int32_t, 5> StoredCounters(nuxtor::TNUXTORTable& table) {
  std::array<int32_t, 5> counters{};
  for (std::size_t i = 0; i < counters.size(); ++i) counters[i] = table.FieldByName(kCounterFields[i])->AsInteger();
  return counters;
}

}  // namespace

THondurasData DefaultHondurasData() {
  THondurasData data;
  data.Tipos = {"01", "06", "07", "08", "05"};
  return data;
}

bool LoadHondurasData(nuxtor::TNUXTORTable& table, const std::string& code, THondurasData& data) {
  table.Refresh();
  if (!table.FindKey({nuxtor::Variant(Trimmed(code))})) return false;
  data.Establecimiento = table.FieldByName("NO_ESTABLECIMIENTO")->AsString();
  for (std::size_t i = 0; i < 5; ++i) {
    data.Tipos[i] = table.FieldByName(kTipoFields[i])->AsString();
    // The order matches TNumberRange: First, Last, Next.
    data.Rangos[i] = {table.FieldByName(kRangeFields[i][0])->AsInteger(),
                      table.FieldByName(kRangeFields[i][1])->AsInteger(),
                      table.FieldByName(kCounterFields[i])->AsInteger()};
  }
  data.Aviso = table.FieldByName("NO_RANGODIAS")->AsInteger();
  data.IgualarTraslados = table.FieldByName("NO_IGUALARTRASLADOS")->AsBoolean();
  return true;
}

TCounterWrite SaveHondurasData(nuxtor::TNUXTORTable& table, const std::string& typed_code,
                               const THondurasData& loaded, const THondurasData& edited,
                               const std::function<bool(int32_t stored)>& confirm_lower, THondurasData& fresh) {
  const std::string code = Trimmed(typed_code);
  fresh = edited;
  // Only a counter the user edited can conflict. Loaded 10, typed 15 and stored 12 gives Changed;
  // with 10 left as it was, the 12 is accepted. As a side effect fresh takes the stored counters,
  // which is what the caller gets on Changed or Declined. Saved here just means no conflict.
  auto check = [&](const std::array<int32_t, 5>& stored) {
    for (std::size_t i = 0; i < 5; ++i) fresh.Rangos[i].Next = stored[i];
    for (std::size_t i = 0; i < 5; ++i)
      if (edited.Rangos[i].Next != loaded.Rangos[i].Next && stored[i] != loaded.Rangos[i].Next)
        return TCounterWrite::Changed;
    return TCounterWrite::Saved;
  };
  table.Refresh();
  if (!table.FindKey({nuxtor::Variant(code)})) throw std::runtime_error("La serie " + code + " no existe.");
  if (check(StoredCounters(table)) == TCounterWrite::Changed) return TCounterWrite::Changed;
  // The questions come before the lock.
  for (std::size_t i = 0; i < 5; ++i) {
    // The loaded value can stand for the stored one, since the check above has shown them equal
    // for each edited counter.
    const int32_t typed = edited.Rangos[i].Next, stored = loaded.Rangos[i].Next;
    if (typed != stored && typed < stored && !(confirm_lower && confirm_lower(stored))) return TCounterWrite::Declined;
  }
  if (!table.FindKey({nuxtor::Variant(code)})) throw std::runtime_error("La serie " + code + " no existe.");
  table.Edit();
  try {
    // Repeated under the lock, before any field is set, because a counter may have moved during
    // the questions.
    if (check(StoredCounters(table)) == TCounterWrite::Changed) {
      table.Cancel();
      return TCounterWrite::Changed;
    }
    table.FieldByName("NO_ESTABLECIMIENTO")->SetAsString(Trimmed(edited.Establecimiento));
    for (std::size_t i = 0; i < 5; ++i) {
      table.FieldByName(kTipoFields[i])->SetAsString(Trimmed(edited.Tipos[i]));
      table.FieldByName(kRangeFields[i][0])->SetAsInteger(edited.Rangos[i].First);
      table.FieldByName(kRangeFields[i][1])->SetAsInteger(edited.Rangos[i].Last);
      // Writing an untouched counter would undo another station's progress: loaded as 40 and now
      // 43, it must stay 43.
      if (edited.Rangos[i].Next != loaded.Rangos[i].Next)
        table.FieldByName(kCounterFields[i])->SetAsInteger(edited.Rangos[i].Next);
    }
    table.FieldByName("NO_RANGODIAS")->SetAsInteger(edited.Aviso);
    table.FieldByName("NO_IGUALARTRASLADOS")->SetAsBoolean(edited.IgualarTraslados);
    table.Post();
  } catch (...) {
    table.Cancel();
    throw;
  }
  fresh = edited;
  // Untouched counters are taken from the row, so fresh shows 43 in that case and not the 40 still
  // held in edited.
  for (std::size_t i = 0; i < 5; ++i)
    if (edited.Rangos[i].Next == loaded.Rangos[i].Next) fresh.Rangos[i].Next = StoredCounters(table)[i];
  return TCounterWrite::Saved;
}
