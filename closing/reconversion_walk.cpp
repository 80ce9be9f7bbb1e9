/*
 * Locates tables inside a folder and walks one of them, converting the records that meet the
 * kind's condition. The walk is handed a table already open and reports progress through the
 * context's optional callbacks. Its result is the summary figures, which stay empty unless the
 * caller asks for them.
 */
#include "closing/reconversion_walk.h"

#include "closing/reconversion_catalogue.h"
#include "closing/reconversion_steps.h"
#include "core/data/table_paths.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

// Records between two calls of Yield.
constexpr int kYieldEvery = 64;

}  // namespace

// When the file is missing, the table object is left untouched.
bool OpenFolderTable(nuxtor::TNUXTORTable& table, const std::string& folder, const std::string& name, bool open) {
  const std::string file = WithPathDelimiter(folder) + name + Settings().EXTDATOS;
  if (!FileExists(file)) return false;
  const TTableLocation location = LocateTableFile(file);
  table.SetSessionName("");
  table.SetDatabaseName(location.Directory + "/");
  table.SetTableName(location.TableName);
  if (open) table.Open();
  return true;
}

TUnitFigures ConversionMonetaria(TReconversionContext& context, TReconversionSteps& steps,
                                 const TReconversionKind& kind, nuxtor::TNUXTORTable& table,
                                 nuxtor::TNUXTORTable* lookup, const std::string& name, bool summary) {
  TUnitFigures figures;
  std::vector<nuxtor::TField*> fields;
  // Fields are looked up once, before the walk; names the table lacks are skipped.
  for (const std::string& field_name : kind.Fields)
    if (nuxtor::TField* field = table.FindField(field_name)) fields.push_back(field);
  if (context.LineTwo) context.LineTwo("Leyendo " + name);
  if (context.TableMeter) context.TableMeter(0);
  const int64_t count = table.RecordCount();
  int64_t seen = 0;
  for (table.First(); !table.Eof(); table.Next()) {
    ++seen;
    // Record 300 of 1200 gives 300 × 100 / 1200 = 25.
    if (context.TableMeter && count > 0) context.TableMeter(static_cast<int>(seen * 100 / count));
    if (OkCondicion(kind, table, lookup, context.Conditions)) {
      // The before figures must be taken ahead of Convert, which overwrites the amounts; the after
      // figures follow the special conversion, so they include its changes.
      if (summary) steps.AddFigures(context, kind, table, false, figures);
      table.Edit();
      for (nuxtor::TField* field : fields) context.Amounts.Convert(*field, name);
      if (kind.Special) steps.ConvertEspecial(context, kind, table, lookup);
      if (summary) steps.AddFigures(context, kind, table, true, figures);
      table.Post();
    }
    if (seen % kYieldEvery == 0 && context.Yield) context.Yield();
  }
  if (context.Yield) context.Yield();
  return figures;
}
