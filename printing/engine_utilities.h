// Small operations of the print engine that the value routines share:
// parts of a component's name, fields of a text, and the marks in a label's
// caption or hint that change how an amount or a date prints ("/" whole
// units, "@" a date in words, "COPY<start>,<length>" a slice of the date).
// Marks found are written back into the component's Hint, so they hold for
// the later bands and passes of the engine's layout copy.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/date_time.h"
#include "core/document_records.h"
#include "core/money.h"
#include "engine/dataset/variant.h"
#include "printing/report/layout_document.h"

namespace nuxtor {
class TNUXTORTable;
}

// The integer mask of amounts (one of the job's masks).
inline const QString kFormatEnteros = QStringLiteral("%16.0N");

// The part of `name` after the n-th "_" (parts from 0) up to the next one,
// trimmed, as an integer modulo 256; 0 when missing, empty or not a number.
uint8_t FindUnderScore(const QString& name, int part);
// Field `field` (from 1) of `text` split at `separator`; the last field when
// there are fewer; a field "NONE" gives "".
QString GetString(const QString& text, int field, QChar separator);
// The text, or "0" when it is empty.
QString VerifyCadena(const QString& text);
// The text without one leading "?".
QString SinInterrogacion(const QString& text);

// With "/" in the caption or hint: the hint becomes "/" and the integer
// mask is answered; otherwise `mask`.
QString GetRealMask(LayoutComponent& component, const QString& mask);
// With "/" in the caption or hint: the hint becomes "/" and the amount
// loses its decimals (cut); otherwise the amount.
Currency GetRealMonto(LayoutComponent& component, Currency amount);
// For a label with "@" in its caption or hint: the date as
// dd "de" mmmm " de " yyyy (the hint becomes "@"); otherwise the short date
// through ProcesarLaFecha.
QString ConvertFecha(LayoutComponent& component, TDateTime date);
// For a label captioned "COPY<start>,<length>" (any case): that slice of
// the date text (start from 1); otherwise, or on any fault, the text.
QString ProcesarLaFecha(const LayoutComponent& component, const QString& date_text);
// Empties a label's caption or a memo's lines.
void CleanDataMemo(LayoutComponent& component);

// True when `text` is blank; with `compare`, also when both texts, trimmed
// and upper-cased, are equal.
bool CheckOtro(const QString& text, const QString& other, bool compare);

// Positions `table` on the record whose primary key is `key` (the table is
// refreshed first) and answers that record's `field` as text; "" when not
// found or `field` is empty. The table's index is restored on every path.
std::string FindProveedorCliente(nuxtor::TNUXTORTable& table, const std::string& key, const std::string& field);
// As FindProveedorCliente for a key of any type; true when found.
bool FindInTable(nuxtor::TNUXTORTable& table, const nuxtor::Variant& key);

// A memo field's text (at most 32,767 bytes, carriage returns and line
// feeds as blanks) into a label's caption or a memo's lines, unless it is
// blank and `print_blank` is not set. Source 0 reads the company table at
// its first record (opened for the read and closed again when it was
// closed); 1 reads `table` at its current record.
void AddMemoField(bool print_blank, nuxtor::TNUXTORTable& table, LayoutComponent& target, int source,
                  const std::string& field);

// A memo's text (at most 32,767 bytes) split at every carriage return or
// line feed: each non-blank piece, cut to 100 characters, fills the next of
// the 21 slots; the other slots are left empty.
void GetMemo(std::string_view text, ArrayDetalle& lines);

// Type 0: the header's tax-discount percentage; type 1: that percentage of
// the line's PrecioSinDescuento, rounded to the amount decimals; else 0.
Currency GetDescuentoIVA(int type, const RegEncOperacion& header, const RegItemsProducto& line);
// 0 for every header and type.
Currency GetPuntosIVA(const RegEncOperacion& header, int type);
// Mode 1: the due date of the batch (product, batch, batch key) in the
// batches table `lots`, 0 when there is none; other modes 0.
TDateTime GetFechaVencimientoLote(nuxtor::TNUXTORTable& lots, const std::string& product, const std::string& batch,
                                  int mode, int32_t batch_key);
// The factor of currency "2" in the currencies table, 0 when there is none.
double GetCambioDolar(nuxtor::TNUXTORTable& currencies);
// Entries of the withholdings of other periods, 0 without a list.
template <typename List>
int CountListaRetenciones(const std::unique_ptr<List>& list) {
  return list ? static_cast<int>(list->size()) : 0;
}

// Frees every node of a list and empties it; with `free_list` the list too.
template <typename List>
void DisposeNodos(std::unique_ptr<List>& list, bool free_list) {
  if (!list) return;
  list->clear();
  if (free_list) list.reset();
}
// The guide's detail lines (DisposeNodosDetalleGuia).
inline void DisposeNodosDetalleGuia(std::unique_ptr<std::vector<TNodoDetalleGuiaDespacho>>& list, bool free_list) {
  DisposeNodos(list, free_list);
}
