#include "core/numbering_service.h"

#include <cstdio>

#include "core/data/sistema_open.h"
#include "core/settings.h"

std::string FormatNumeroDocumento(int64_t value, int32_t width) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*lld", width < 0 ? 0 : width, static_cast<long long>(value));
  return text;
}

std::string NumberingService::Draw(const std::string& counter, const std::string& series) {
  TSistemaOpen open(sistema_);
  nuxtor::TNUXTORTable& table = open.Table();
  table.Refresh();
  nuxtor::TField* field = table.FieldByName(counter);  // invariant 4
  if (series.empty() || !table.FindKey({nuxtor::Variant(series)})) table.First();
  table.Edit();  // invariant 1: locked and re-read
  try {
    const int32_t value = field->AsInteger();
    field->SetAsInteger(value + 1);
    table.Post();
    table.First();
    return FormatNumeroDocumento(value, Settings().LenDocument);
  } catch (...) {
    if (table.State() == nuxtor::dsEdit) table.Cancel();
    throw;
  }
}

bool NumberingService::Has(const std::string& counter) {
  TSistemaOpen open(sistema_);
  return open.Table().FindField(counter) != nullptr;
}
