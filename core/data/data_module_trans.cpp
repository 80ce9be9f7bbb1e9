/*
 * Opens the transaction tables from the history folder and gives the three item-line tables a
 * calculated total cost. The constructor hooks two events on each of them: before opening, the
 * column is added to the table's fields, and then the calculation event fills it from the line's
 * kind, quantity and operation cost. The assembly tables are optional and open after the others.
 */
#include "core/data/data_module_trans.h"

#include <exception>
#include <memory>

#include "core/data/field_cache.h"
#include "core/data/module_support.h"
#include "core/data/sistema_files.h"
#include "core/data/table_paths.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "engine/dataset/field_classes.h"

// Kind 4 returns the cost as it is, whatever the quantity. Otherwise the quantity is cut to four
// decimals before multiplying: one third at a cost of 3.00 gives 0.3333 × 3.00 = 0.9999, not 1.
Currency CostoTotalLinea(int32_t kind, double quantity, Currency operation_cost) {
  if (kind == 4) return operation_cost;
  return (Currency::FromDouble(quantity) * operation_cost).RoundTo(4);
}

namespace {

void CalcCostoTotal(nuxtor::TDataSet& dataset, TFieldCache& fields) {
  const Currency total = CostoTotalLinea(fields.Field(dataset, "FDI_TIPOOPERACION").AsInteger(),
                                         fields.Field(dataset, "FDI_CANTIDAD").AsFloat(),
                                         fields.Field(dataset, "FDI_COSTOOPERACION").AsCurrency());
  fields.Field(dataset, "FDI_COSTOTOTAL").SetAsCurrency(total);
}

}  // namespace

TDataModuleTrans::TDataModuleTrans(TSistemaFiles& sistema) : sistema_(sistema) {
  for (nuxtor::TNUXTORTable* table : {&FTI_ITEMINV, &FTI_ITEMSCOMP, &FTI_ITEMSVTA}) {
    // The table pointer is captured by value, so each handler keeps its own table. It also holds
    // this, which stays valid because the module cannot be copied.
    table->BeforeOpen = [this, table](nuxtor::TDataSet&) { AddCostoTotalField(*table); };
    // The event runs for every value written to a line: its four fields
    // are looked up by name once per table, not four times per value.
    table->OnCalcFields = [fields = std::make_shared<TFieldCache>()](nuxtor::TDataSet& dataset) {
      CalcCostoTotal(dataset, *fields);
    };
  }
}

TDataModuleTrans::~TDataModuleTrans() {
  try {
    for (nuxtor::TNUXTORTable* table : {&FTI_OPERACIONINV, &FTI_ITEMINV, &FTI_ITEMSVTA, &FTI_ITEMSCOMP, &FTI_PARTES})
      table->Close();
  } catch (const std::exception&) {
    // Nothing can be reported from a destructor; the engine closes the rest.
  }
}

void TDataModuleTrans::TransaccionesDeInventarioOpenFiles(nuxtor::TNUXTORDatabase* source, bool open_assemblies) {
  const TKelvoSettings& s = Settings();
  TSistemaFiles& sf = sistema_;
  nuxtor::TNUXTORDatabase* database = source != nullptr ? source : &sf.qzDataBaseIII;
  // Must come after the choice above: a history prefix overrides even a source passed by the
  // caller.
  if (!s.PREFIXHISTORICO.empty()) database = nullptr;
  const std::string history = HistoryFolder();
  sf.Openfiles(FTI_OPERACIONINV, HistoryFile("SOperacionInv"), history, database, true);
  sf.Openfiles(FTI_ITEMINV, HistoryFile("SDetalleInv"), history, database, true);
  sf.Openfiles(FTI_ITEMSCOMP, HistoryFile("SDetalleCompra"), history, database, true);
  sf.Openfiles(FTI_ITEMSVTA, HistoryFile("SDetalleVenta"), history, database, true);
  sf.Openfiles(FTI_PARTES, HistoryFile("SDetallePartes"), history, database, true);
  // This one file stands for the whole assembly set; the other three are opened without a check of
  // their own.
  if (!open_assemblies || !FileExists(WithPathDelimiter(history) + "SEnsambles" + s.EXTDATOS)) return;
  sf.Openfiles(FTE_ENSAMBLE, "SEnsambles" + s.EXTDATOS, history, database, true);
  sf.Openfiles(FTE_ENSAMBLEORDEN, "SEnsamblesOrden" + s.EXTDATOS, history, database, true);
  sf.Openfiles(FTE_ENSAMBLEDETALLE, "SEnsamblesDetalle" + s.EXTDATOS, history, database, true);
  sf.Openfiles(FTE_ENSAMBLESERIAL, "SEnsambleSeriales" + s.EXTDATOS, history, database, true);
}

void TDataModuleTrans::TransaccionesDeInventarioCloseFiles() {
  for (nuxtor::TNUXTORTable* table : {&FTI_OPERACIONINV, &FTI_ITEMINV, &FTI_ITEMSVTA, &FTI_ITEMSCOMP, &FTI_PARTES,
                                      &FTE_ENSAMBLE, &FTE_ENSAMBLEORDEN, &FTE_ENSAMBLEDETALLE, &FTE_ENSAMBLESERIAL})
    table->Close();
}

// Starts with an empty cache on each call, so it keeps no fields from another dataset, at the
// price of looking them up again.
void TDataModuleTrans::FTI_ITEMINVCalcFields(nuxtor::TDataSet& dataset) {
  TFieldCache fields;
  CalcCostoTotal(dataset, fields);
}

// Runs before every open, so the check for the column keeps a reopened table from getting its
// fields twice.
void TDataModuleTrans::AddCostoTotalField(nuxtor::TNUXTORTable& table) {
  if (table.FindField("FDI_COSTOTOTAL") != nullptr) return;
  // The loop below reads these definitions, so they must be loaded first.
  table.FieldDefs().Update();
  for (int32_t i = 0; i < table.FieldDefs().Count(); ++i) nuxtor::CreateField(*table.FieldDefs().Items(i), table);
  auto* total = new nuxtor::TCurrencyField(&table);  // owned by the table
  // Name and kind are set before the field is attached, so the table receives it already marked as
  // calculated.
  total->SetFieldName("FDI_COSTOTOTAL");
  total->SetFieldKind(nuxtor::fkCalculated);
  total->SetDataSet(&table);
}
