/*
 * Reads row fields and builds small texts for the report contents. The row readers turn a missing
 * or null field into a neutral value (empty text, 0 or visible), so a content can walk tables of
 * differing layouts without checking first. RowDay is stricter: it asks for the field by name and
 * gives the day number that DayText prints.
 */
#include "reports/runner/report_rows.h"

#include <QDate>
#include <cmath>

#include "engine/dataset/nuxtor_table.h"

// Takes only the space character off both ends; tabs and line breaks stay.
std::string TrimmedText(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(text.begin());
  return text;
}

std::string RowText(nuxtor::TNUXTORTable& table, const char* field) {
  nuxtor::TField* f = table.FindField(field);
  return f == nullptr || f->IsNull() ? std::string() : f->AsString();
}

Currency RowAmount(nuxtor::TField* f) { return f == nullptr || f->IsNull() ? Currency() : f->AsCurrency(); }

Currency RowAmount(nuxtor::TNUXTORTable& table, const char* field) { return RowAmount(table.FindField(field)); }

bool RowVisible(nuxtor::TField* f) { return f == nullptr || f->IsNull() || f->AsBoolean(); }

bool RowVisible(nuxtor::TNUXTORTable& table, const char* field) { return RowVisible(table.FindField(field)); }

int64_t RowDay(nuxtor::TNUXTORTable& table, const char* field) {
  // Day 0 of a stored date is 30/12/1899 and floor drops the time of day: 45292.75 becomes 45292,
  // which is 01/01/2024.
  return QDate(1899, 12, 30)
      .addDays(static_cast<int64_t>(std::floor(table.FieldByName(field)->AsDateTime())))
      .toJulianDay();
}

std::string DayText(int64_t day) {
  return QDate::fromJulianDay(day).toString(QStringLiteral("dd/MM/yyyy")).toStdString();
}

const char* DocumentStatusName(int32_t status) {
  switch (status) {
    case 1: return "Procesada.";
    case 2: return "Pendiente.";
    case 4: return "Tránsito.";
    case 5: return "Anulada.";
    default: return "";
  }
}

void AddOptionsLine(std::vector<std::string>& lines, const std::vector<std::string>& options) {
  if (options.empty()) return;
  std::string text = "Opciones: ";
  for (std::size_t i = 0; i < options.size(); ++i) text += (i ? ", " : "") + options[i];
  lines.push_back(text);
}
