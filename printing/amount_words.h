// Amounts in words, in capitals, with the cents as a fraction: Spanish
// (Letters) and English (LettersDollar), for cheques, invoices and
// receipts.
//
// The amount is the fixed-point amount itself, so the words and cents are
// those of the decimal value (2.675 reads "CON 68/100" at any size). It is
// rounded once, half away from zero, to two decimals; the words and the
// cents both come from that value (1.999 reads "DOS"). A
// negative amount reads "MENOS " (English "MINUS ") and the words of its
// absolute value. Amounts past the words' range (Spanish above
// 999 999 999 999, English above 999 999 999) print as numbers with
// `mask`, the engine's amount mask, trimmed.
//
// With `es_moneda` the cents follow as "CON nn/100" ("AND nn/100");
// without it they follow as "CON nn" only when they are not zero.
#pragma once

#include <string>

#include "core/money.h"

std::string Letters(bool es_moneda, Currency amount, const std::string& mask = "%16.2N");
std::string LettersDollar(bool es_moneda, Currency amount, const std::string& mask = "%16.2N");
