/*
 * Supplies the values a printed stock worksheet shows. AssignVariablesDetalleAjustes turns a
 * variable's index into a value from the current worksheet record and writes it to the layout
 * component. Costs and prices are looked up in the product and batch tables and pass through
 * fields of the shared print job, so GetCostos has to run before a count difference is calculated.
 * The two free functions at the end create a worksheet table and append records to it from JSON
 * values.
 */
#include "printing/worksheet_variables.h"

#include <exception>
#include <stdexcept>

#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/company_variables.h"
#include "printing/document_amounts.h"
#include "printing/engine_utilities.h"
#include "printing/print_job.h"
#include "printing/variable_output.h"
#include "printing/variable_registry.h"

namespace out = variable_output;

namespace {

// Positions the batches table on the worksheet record's batch (its index
// restored); false when the table is closed or the batch is not on file.
bool FindBatch(TPrintJob& job, nuxtor::TNUXTORTable& sheet, const std::function<void(nuxtor::TNUXTORTable&)>& read) {
  TKelvoDataModules* data = job.Data();
  if (!data || !data->InventarioFiles.FL_INVLOTES.Active()) return false;
  nuxtor::TNUXTORTable& lots = data->InventarioFiles.FL_INVLOTES;
  // Created before the index and position change, so its destructor puts the batches table back on
  // each way out.
  TTableStateGuard guard(lots);
  lots.Refresh();
  // FindKey searches the active index, so the primary one, which has the empty name, must be
  // active for the key of product, batch and batch number.
  if (!lots.IndexName().empty()) lots.SetIndexName("");
  if (!lots.FindKey({nuxtor::Variant(sheet.FieldByName("FA_CODIGO")->AsString()),
                     nuxtor::Variant(sheet.FieldByName("FA_LOTE")->AsString()),
                     nuxtor::Variant(sheet.FieldByName("FA_LOTERANDOM")->AsInteger())}))
    return false;
  // The caller reads through this callback because the table leaves the batch as soon as the guard
  // ends; reading it after the return would give another record.
  read(lots);
  return true;
}

}  // namespace

TWorksheetVariables::TWorksheetVariables(TPrintJob& job) : job_(job) {}

// Leaves its results in the job's CapacidadReal and CostoReal. An early return keeps the capacity
// at 1 and CostoReal as it was.
void TWorksheetVariables::GetCostos() {
  job_.CapacidadReal = Currency::FromInteger(1);
  TKelvoDataModules* data = job_.Data();
  nuxtor::TNUXTORTable* sheet = job_.TableAjuste;
  if (!data || !sheet || !data->DataModuleTrans.FSOURCE_INV.Active()) return;
  nuxtor::TNUXTORTable& products = data->DataModuleTrans.FSOURCE_INV;
  const std::string code = sheet->FieldByName("FA_CODIGO")->AsString();
  if (!FindInTable(products, nuxtor::Variant(code))) return;
  // Loads the product's costs into the job; CostosProducto is read from there below.
  if (!TDocumentAmounts(job_).GetBlobCosto(code)) return;
  const Currency capacity = products.FieldByName("FI_CAPACIDAD")->AsCurrency();
  // Capacities of 1 or less are ignored, so the division in DiferenciaConteo never gets 0 from
  // here.
  if (capacity > Currency::FromInteger(1)) job_.CapacidadReal = capacity;
  // Modes 0 and 2 use the product's average cost, while mode 1 takes the cost stored with the
  // worksheet's own batch.
  switch (products.FieldByName("FI_MANEJOINVENTARIO")->AsInteger()) {
    case 0:
    case 2: job_.CostoReal = job_.CostosProducto.CostoPromedioBs; break;
    case 1:
      FindBatch(job_, *sheet, [this](nuxtor::TNUXTORTable& lots) {
        job_.CostoReal = lots.FieldByName("FL_COSTO")->AsCurrency();
      });
      break;
    default: break;
  }
}

// Gives the price of one level, 1 to 6, without tax for tipo 0 and with the enabled taxes for tipo
// 1. Another level or tipo, or a missing worksheet, gives 0.
Currency TWorksheetVariables::ReadRegistroBlobAjuste(int tipo, int level) {
  nuxtor::TNUXTORTable* sheet = job_.TableAjuste;
  if (!sheet || level < 1 || level > 6) return Currency();
  RegCostos& costos = job_.CostosProducto;
  // A record's prices are loaded once and shared by the twelve price variables. This method only
  // sets the flag, so it has to be cleared elsewhere when the worksheet moves to another record.
  if (!job_.CostosHasLoad) {
    if (sheet->FieldByName("FA_MANEJOINVENTARIO")->AsInteger() == 1) {
      FindBatch(job_, *sheet, [&costos](nuxtor::TNUXTORTable& lots) { CopyBatchPrices(lots, costos); });
    } else {
      TDocumentAmounts(job_).GetBlobCosto(sheet->FieldByName("FA_CODIGO")->AsString());
    }
    // Set even if the batch was not found, so a failed search is not repeated for each price.
    job_.CostosHasLoad = true;
  }
  const RegUnPrecio& price = costos.Precios[static_cast<std::size_t>(level - 1)];
  const TKelvoSettings& s = Settings();
  switch (tipo) {
    case 0: return price.SinImpuesto;
    case 1:
      // With a price of 100 and taxes of 16 and 5, only the first enabled, the result is 116.
      return price.SinImpuesto + (s.Impuesto1 ? price.MtoImpuesto1 : Currency()) +
             (s.Impuesto2 ? price.MtoImpuesto2 : Currency());
    default: return Currency();
  }
}

// Values the gap between counted and expected stock; a shortage is negative. Uses TableAjuste
// without a test, so the caller must have checked it.
Currency TWorksheetVariables::DiferenciaConteo() {
  nuxtor::TNUXTORTable& sheet = *job_.TableAjuste;
  const auto field = [&sheet](const char* name) { return sheet.FieldByName(name)->AsCurrency(); };
  // Has to come first: both products below use the cost and capacity it sets.
  GetCostos();
  job_.OldExist = field("FA_EXISTENCIATEORICA");
  job_.OldExistDetallada = field("FA_EXISTENCIADETALLADA");
  Currency retail;
  // Loose units are valued at the cost divided by the capacity. With cost 10, capacity 4, 8
  // counted of 12 and 3 loose units against 1, the result is 10 * -4 + 2.5 * 2 = -35.
  if (Settings().ManageDetallado)
    retail = DivCero(job_.CostoReal, job_.CapacidadReal) * (field("FA_EXISTENCIAFISICADETALLADA") - job_.OldExistDetallada);
  return job_.CostoReal * (field("FA_EXISTENCIAFISICA") - job_.OldExist) + retail;
}

void TWorksheetVariables::AssignVariablesDetalleAjustes(int index, LayoutComponent& component) {
  nuxtor::TNUXTORTable* sheet = job_.TableAjuste;
  // An index outside 0 to 34, or 22, writes nothing, which differs from the cases below that write
  // an empty text.
  if (!sheet || index == 22 || index > 34 || index < 0) return;
  try {
    const auto field = [sheet](const char* name) { return sheet->FieldByName(name); };
    const auto sheet_quantity = [&](Currency value) {
      // The record itself says whether its quantities have decimals, so every quantity goes
      // through this helper.
      out::Quantity(job_, component, value, field("FA_EXISTENCIADECIMAL")->AsBoolean());
    };
    const auto text = [&](const char* name) { out::Text(job_, component, field(name)->AsString()); };
    if (index >= 23) {
      // 23 to 28 are levels 1 to 6 without tax and 29 to 34 the same levels with tax. Index 31
      // gives 8 % 6 + 1 = level 3, with tax.
      out::Amount(job_, component, ReadRegistroBlobAjuste(index >= 29 ? 1 : 0, (index - 23) % 6 + 1));
      return;
    }
    switch (index) {
      case 0: text("FA_CODIGO"); break;
      case 1: text("FA_DESCRIPCION"); break;
      case 2: text("FA_LOTE"); break;
      case 3:
      case 5:
      case 11:
      case 12:
      case 13:
      case 14: out::Text(job_, component, QString()); break;
      case 4: out::Text(job_, component, QString::number(job_.PosItem)); break;
      case 6: {
        if (job_.ReimpresionDeAjustes) {
          // A reprint shows the stored figure and adds nothing.
          out::Amount(job_, component, field("FA_EXISTENCIAMINIMA")->AsCurrency());
          break;
        }
        const Currency value = DiferenciaConteo();
        // A layout may show this variable more than once on a line. The line number last added is
        // remembered, so the total grows once per line while each component still gets its value.
        if (job_.TotalCostoLinea != job_.PosItem) {
          job_.FormatEnc.TotalCosto += value;
          job_.TotalCostoLinea = job_.PosItem;
        }
        out::Amount(job_, component, value);
        break;
      }
      case 7: sheet_quantity(field("FA_EXISTENCIATEORICA")->AsCurrency()); break;
      case 8: sheet_quantity(field("FA_EXISTENCIADETALLADA")->AsCurrency()); break;
      case 9: text("FA_PUESTO"); break;
      case 10: out::Text(job_, component, job_.FormatEnc.Dep_SourceName); break;
      // Asks the deposits table for the stock of this product and batch, unlike the neighbouring
      // cases, which print figures stored in the worksheet. Without the data modules the component
      // is left as it is.
      case 15: {
        TKelvoDataModules* data = job_.Data();
        if (!data) break;
        QString place;
        const std::string lot = field("FA_LOTE")->AsString();
        sheet_quantity(Currency::FromDouble(GetTotalDepositos(data->InventarioFiles.FT_INVDEPO, true, "FT_EXISTENCIA",
                                                              place, lot, field("FA_DEPOSITOS")->AsBoolean(),
                                                              field("FA_CODIGO")->AsString(), 0, true, lot)));
        break;
      }
      case 16: sheet_quantity(field("FA_EXISTENCIAFISICA")->AsCurrency()); break;
      case 17: sheet_quantity(field("FA_EXISTENCIAFISICADETALLADA")->AsCurrency()); break;
      case 18:
        // Counted less expected: 8 counted against 12 gives -4.
        sheet_quantity(field("FA_EXISTENCIAFISICA")->AsCurrency() - field("FA_EXISTENCIATEORICA")->AsCurrency());
        break;
      case 19:
        sheet_quantity(field("FA_EXISTENCIAFISICADETALLADA")->AsCurrency() -
                       field("FA_EXISTENCIADETALLADA")->AsCurrency());
        break;
      case 20: sheet_quantity(field("FA_EXISTENCIAMINIMA")->AsCurrency()); break;
      case 21: sheet_quantity(field("FA_EXISTENCIAMAXIMA")->AsCurrency()); break;
      default: break;
    }
  } catch (const EPrintJobFailure&) {
    // Passed on unchanged, so the general handler below does not wrap it a second time.
    throw;
  } catch (const std::exception& e) {
    // A worksheet without the field cannot be printed: the job ends.
    throw EPrintJobFailure(e.what());
  }
}

// The fields and the index have to be defined before CreateTable, which builds the table from
// them. The table is left open, ready for AppendWorksheetRecord.
void CreateWorksheetTable(nuxtor::TNUXTORTable& table, const std::string& directory, const std::string& name) {
  table.SetDatabaseName(directory);
  table.SetTableName(name);
  auto& defs = table.NUXTORFieldDefs();
  for (const char* text : {"FA_CODIGO", "FA_LOTE", "FA_PUESTO"}) defs.Add(text, nuxtor::ftString, 40);
  defs.Add("FA_DESCRIPCION", nuxtor::ftString, 120);
  for (const char* flag : {"FA_DEPOSITOS", "FA_EXISTENCIADECIMAL", "FA_HASUPDATE"}) defs.Add(flag, nuxtor::ftBoolean, 0);
  for (const char* number : {"FA_LOTERANDOM", "FA_MANEJOINVENTARIO"}) defs.Add(number, nuxtor::ftInteger, 0);
  for (const char* amount : {"FA_EXISTENCIATEORICA", "FA_EXISTENCIADETALLADA", "FA_EXISTENCIAFISICA",
                             "FA_EXISTENCIAFISICADETALLADA", "FA_EXISTENCIAMINIMA", "FA_EXISTENCIAMAXIMA"})
    defs.Add(amount, nuxtor::ftCurrency, 0);
  // The same product may appear with several batches, but the three values together must be
  // unique.
  table.IndexDefs().Add("", "FA_CODIGO;FA_LOTE;FA_LOTERANDOM", {nuxtor::ixPrimary, nuxtor::ixUnique});
  table.CreateTable();
  table.Open();
}

// Adds one record, or none at all: an unknown field, a value of the wrong type or a refused post
// cancels the record and throws.
void AppendWorksheetRecord(nuxtor::TNUXTORTable& table, const std::map<std::string, QJsonValue>& fields) {
  table.Append();
  try {
    // Set before the loop, so a value for this field in the map replaces it.
    table.FieldByName("FA_HASUPDATE")->SetAsBoolean(true);
    for (const auto& [name, value] : fields) {
      nuxtor::TField* field = table.FindField(name);
      if (!field) throw std::invalid_argument("Campo desconocido en Hoja: " + name);
      // Always throws, so the assignment after each check runs only for an accepted value.
      const auto refuse = [&name](const char* expected) {
        throw std::invalid_argument("El campo Hoja." + name + " debe ser " + expected);
      };
      switch (field->DataType()) {
        case nuxtor::ftBoolean:
          if (!value.isBool()) refuse("verdadero o falso");
          field->SetAsBoolean(value.toBool());
          break;
        case nuxtor::ftInteger:
          // toInteger gives 0 for a number with a fraction, so 2.5 compares unequal and is
          // refused, while 3.0 passes.
          if (!value.isDouble() || value.toDouble() != static_cast<double>(value.toInteger())) refuse("un número entero");
          field->SetAsInteger(static_cast<int32_t>(value.toInteger()));
          break;
        case nuxtor::ftCurrency: {
          Currency amount;
          // Amounts must come as text: "12.50" is parsed as a decimal, while the JSON number 12.5
          // is refused, which avoids binary rounding.
          if (!value.isString() || !Currency::TryParse(value.toString().toStdString(), amount))
            refuse("una cantidad en texto decimal");
          field->SetAsCurrency(amount);
          break;
        }
        default:
          if (!value.isString()) refuse("un texto");
          field->SetAsString(value.toString().toStdString());
          break;
      }
    }
    table.Post();
  } catch (...) {
    // Takes the table out of insert mode before the error goes on, so the half-filled record is
    // dropped and the table can be used again.
    table.Cancel();
    throw;
  }
}
