// Small operations of the print engine that the value routines share:
// parts of a component's name, fields of a text, and the marks in a label's
// caption or hint that change how an amount or a date prints ("/" whole
// units, "@" a date in words, "COPY<start>,<length>" a slice of the date).
// Marks found are written back into the component's Hint, so they hold for
// the later bands and passes of the engine's layout copy.
#pragma once

#include <QString>
#include <cstdint>

#include "core/date_time.h"
#include "core/money.h"
#include "printing/report/layout_document.h"

// The integer mask of amounts (Part of the job's masks).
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
