// Small readers the report contents share: digits of a block text, fields
// of a row that may be missing or null, the status names, and the sheet's
// "Opciones: " line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/money.h"

namespace nuxtor {
class TNUXTORTable;
}

// The text without its leading and trailing blanks.
std::string TrimmedText(std::string text);

// Position `n` (1-based) of a digit string is "1".
inline bool DigitOn(const std::string& digits, std::size_t n) { return digits.size() >= n && digits[n - 1] == '1'; }

// A field's text, or empty when the table lacks it or it is null.
std::string RowText(nuxtor::TNUXTORTable& table, const char* field);
// A field's amount, or 0 likewise.
Currency RowAmount(nuxtor::TNUXTORTable& table, const char* field);
// Whether the row is visible (a table without the field: always).
bool RowVisible(nuxtor::TNUXTORTable& table, const char* field);
// The same two of a field looked up once for a walk (null: the table
// lacks it).
Currency RowAmount(nuxtor::TField* field);
bool RowVisible(nuxtor::TField* field);
// The day (QDate's Julian day) of a date field.
int64_t RowDay(nuxtor::TNUXTORTable& table, const char* field);
// "dd/mm/yyyy" of such a day.
std::string DayText(int64_t day);
// "Procesada.", "Pendiente.", "Tránsito.", "Anulada." (else empty).
const char* DocumentStatusName(int32_t status);
// Appends "Opciones: a, b" to `lines` when there are options.
void AddOptionsLine(std::vector<std::string>& lines, const std::vector<std::string>& options);
