/*
 * Finds one document's header row by key and decodes the import sheet stored in it, once the row's
 * flag says there is one.
 */
#include "documents/purchases/stored_import_sheet.h"

#include "core/data/table_state_guard.h"
#include "engine/dataset/nuxtor_table.h"

std::optional<RegPlanillaImportacion> PlanillaGuardada(nuxtor::TNUXTORTable& headers, int32_t key) {
  TTableStateGuard guard(headers);
  if (headers.IndexName() != "") headers.SetIndexName("");
  if (!headers.FindKey({nuxtor::Variant(key)})) return std::nullopt;
  if (!headers.FieldByName("FTI_EXISTEPLANILLAIMPORTACION")->AsBoolean()) return std::nullopt;
  return PlanillaFromImage(headers.FieldByName("FTI_PLANILLAIMPORTACION")->AsBytes());
}
