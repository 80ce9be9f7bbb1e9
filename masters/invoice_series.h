// TInvoiceSeries: the invoice series of the company, one row of SSistema
// each, keyed by its code in DUMMYKEY; the row with an empty code is the
// company row and holds the main series' counters. Lists the series, adds
// and deletes one, and writes a counter the user typed (next invoice or
// return number) with a check that nobody moved it meanwhile.
//
// Invariants:
//  1. The company row and the last remaining row are never deleted.
//  2. A new series starts with NO_FACTURA, NO_DEVOLUCION and NO_CONTROL 1.
//  3. A counter is written only when the stored value still is the one the
//     user was shown; the row is locked just for the edit and the post, and
//     nothing is asked while it is locked.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nuxtor {
class TNUXTORTable;
}

struct TSeriesRow {
  std::string Code;     // DUMMYKEY
  std::string Creator;  // SERIECREADAPOR
  int32_t Factura = 0;     // NO_FACTURA
  int32_t Devolucion = 0;  // NO_DEVOLUCION
};

// What became of a typed counter.
enum class TCounterWrite {
  Saved,     // stored
  Same,      // the typed value is the stored one: nothing written
  Changed,   // another station moved it since it was shown (message 44)
  Declined,  // lower than stored and the user did not confirm
};

// "El número indicado es menor que el actual (n). Podrían repetirse números
// de documentos. Confirme su selección ?"
std::string CounterLowerQuestion(int32_t stored);

class TInvoiceSeries {
 public:
  // `table` is SSistema, open, on its primary index; it must outlive this.
  explicit TInvoiceSeries(nuxtor::TNUXTORTable& table);

  // Every series in code order (the company row first).
  std::vector<TSeriesRow> Rows();
  // Adds the series `code` (upper case, trimmed, cut to 10) created by
  // `user`; false, with nothing written, for an empty code, "TODAS" or a
  // code that exists.
  bool Add(const std::string& code, const std::string& user);
  // Deletes the series `code`; false ("La serie no puede ser eliminada.")
  // for the company row, the only row, a missing row or a failed delete.
  bool Delete(const std::string& code);
  // Writes `typed` into the counter `field` (NO_FACTURA or NO_DEVOLUCION)
  // of series `code`, which the user was shown as `shown`. `fresh` receives
  // the value now stored. `confirm_lower(stored)` is asked, with no lock
  // held, when `typed` is lower than the stored value. Raises the engine's
  // error (lock, missing row) with nothing written.
  TCounterWrite WriteCounter(const std::string& code, const std::string& field, int32_t shown, int32_t typed,
                             const std::function<bool(int32_t stored)>& confirm_lower, int32_t& fresh);

  // The column widths of a grid header `header_width` wide for the nominal
  // `widths`: the first capped at header_width * max_first (truncated),
  // every one grown by its truncated share of the difference, the pixels
  // still missing given to the first.
  static std::vector<int> ResizeGrid(int header_width, const std::vector<int>& widths, double max_first);

 private:
  bool Find(const std::string& code);
  nuxtor::TNUXTORTable& table_;
};

// --- The fiscal numbering data of a series (Honduran invoicing) ---

// A range of authorised numbers and the next number to give in it.
struct TNumberRange {
  int32_t First = 0;
  int32_t Last = 0;
  int32_t Next = 0;
};

// The fiscal numbering data of one series row. Rangos[i].Next is the
// document's counter (NO_FACTURA, NO_DEVOLUCION, NO_NOTASDEBITO,
// NO_NOTAENTREGA, NO_CONSTANCIARETENCION).
struct THondurasData {
  std::string Establecimiento;         // "XXX-XXX"
  std::array<std::string, 5> Tipos;    // invoice, credit, debit, delivery, withholding
  std::array<TNumberRange, 5> Rangos;  // same order
  int32_t Aviso = 0;                   // NO_RANGODIAS
  bool IgualarTraslados = false;       // NO_IGUALARTRASLADOS
};

// The editor's defaults of the type codes.
THondurasData DefaultHondurasData();
// The series row `code` of `table` (SSistema, open) into `data`; false,
// `data` untouched, when there is none.
bool LoadHondurasData(nuxtor::TNUXTORTable& table, const std::string& code, THondurasData& data);
// Writes `edited` over the row of `code`, which was loaded as `loaded`: the
// texts, ranges and switches always, a counter only when the user changed
// it, under WriteCounter's check (Changed: nothing written and `fresh`
// holds the stored counters; Declined: likewise). Raises the engine's error
// with nothing written.
TCounterWrite SaveHondurasData(nuxtor::TNUXTORTable& table, const std::string& code, const THondurasData& loaded,
                               const THondurasData& edited,
                               const std::function<bool(int32_t stored)>& confirm_lower, THondurasData& fresh);

// Three digits, "-", three digits.
bool ValidarEstablecimiento(const std::string& text);

// The caption of the first item that is not valid, in the order the
// editor checks them, or empty when the data may be saved.
// `establishment_label` is the establishment's label ("…:"),
// `delivery_notes` the menu's delivery-notes caption without its mark.
std::string OkDatosAdicionales(const THondurasData& data, const std::string& establishment_label,
                               const std::string& delivery_notes);

// "Valor asignado a <caption> no es válido."
std::string DatoNoValidoText(const std::string& caption);
