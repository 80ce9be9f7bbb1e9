/*
 * Writes the worked prices of the sheet's rows back to the stored tables. Run hands ApplySheetRows
 * a callback that decodes the current row's cost record and sends it to a presentation, or to a
 * lot or product by its inventory handling. Each writer finds its target by key and returns
 * quietly when it is gone. For a composite product the costs are written as well, and then the
 * last cost kept with its parts.
 */
#include "documents/worksheets/price_sheet_apply.h"

#include <string>
#include <vector>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "documents/worksheets/worksheet_apply.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

nuxtor::TField& F(TNUXTORTable& table, const char* field) { return *table.FieldByName(field); }

}  // namespace

void TPriceSheetApply::Run() {
  if (Settings().InTraining) return;
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
  TNUXTORTable& offers = modules_.InventarioFiles.FII_OFERTAS;
  TNUXTORTable& parts = modules_.InventarioFiles.FC_COMPUESTOS;
  const std::vector<TNUXTORTable*> tables{&fixed, &lots, &offers, &parts};
  TChangeLog log(modules_.SistemaFiles);
  ApplySheetRows(
      modules_, sheet_, tables, OnProgress,
      [&] {
        nuxtor::TField& image = F(sheet_, "FA_PRECIOS");
        const RegCostos update = CostosFromImage(image.IsNull() ? std::vector<uint8_t>() : image.AsBytes());
        // The presentation flag has to be tested first: such rows carry inventory handling 0 and
        // would otherwise be written as a product.
        if (F(sheet_, "FA_PRESENTACION").AsBoolean())
          UpdateRecordPresentacion(update);
        else
          UpdateRecordInventario(update);
      },
      EliminarCentimos);
}

// Handling 1 writes to the lot, 0 and 2 to the product's cost record, and other values write
// nothing. `update` is the record as the sheet worked it, so in a foreign run its results are in
// the national fields.
void TPriceSheetApply::UpdateRecordInventario(const RegCostos& update) {
  const std::string code = F(sheet_, "FA_CODIGO").AsString();
  const int32_t manejo = F(sheet_, "FA_MANEJOINVENTARIO").AsInteger();
  if (manejo == 1) {
    TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
    TTableStateGuard guard(lots);
    // The key values below are those of the default index, so a named index has to be left before
    // FindKey.
    if (!lots.IndexName().empty()) lots.SetIndexName("");
    if (!lots.FindKey({Variant(code), Variant(F(sheet_, "FA_LOTE").AsString()),
                       Variant(F(sheet_, "FA_LOTERANDOM").AsInteger())}))
      return;
    const RegUnPrecio& p = update.Precios[0];
    lots.Edit();
    if (ApplyImportada) {
      F(lots, "FL_PORCENTUTILIDADIMP").SetAsBoolean(p.PorcUtil);
      F(lots, "FL_UTILIDADIMPORTADO").SetAsCurrency(p.Utilidad);
      // The foreign run keeps its taxes at zero, so the price before tax is the foreign price
      // itself.
      F(lots, "FL_PRECIOIMPORTADO").SetAsCurrency(p.SinImpuesto);
    } else {
      F(lots, "FL_PORCENTUTILIDAD").SetAsBoolean(p.PorcUtil);
      F(lots, "FL_UTILIDAD").SetAsCurrency(p.Utilidad);
      F(lots, "FL_PRECIOSINIMPUESTO").SetAsCurrency(p.SinImpuesto);
      F(lots, "FL_MONTOIMPUESTO1").SetAsCurrency(p.MtoImpuesto1);
      F(lots, "FL_MONTOIMPUESTO2").SetAsCurrency(p.MtoImpuesto2);
      F(lots, "FL_PRECIO").SetAsCurrency(p.TotalPrecio);
      F(lots, "FL_TIPOROUND").SetAsInteger(p.TipoRound);
    }
    lots.Post();
    return;
  }
  if (manejo != 0 && manejo != 2) return;
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  TTableStateGuard guard(fixed);
  if (!fixed.IndexName().empty()) fixed.SetIndexName("");
  if (!fixed.FindKey({Variant("B"), Variant(code)})) return;
  fixed.Edit();
  nuxtor::TField& stored_image = F(fixed, "FX_COSTOS");
  // The stored record is the base and the sheet's values are laid over it, so levels from
  // ActivePrices on, the unworked currency's prices and, but for a composite, the costs keep what
  // they hold.
  RegCostos record = CostosFromImage(stored_image.IsNull() ? std::vector<uint8_t>() : stored_image.AsBytes());
  ReadFixedCostos(record);
  for (int level = 0; level < ActivePrices && level < kPriceLevels; ++level) {
    const RegUnPrecio& from = update.Precios[level];
    RegUnPrecio& to = record.Precios[level];
    if (ApplyImportada) {
      // The mirror of PerformIncrementoEnOtraMoneda, which copied these foreign fields into the
      // national ones to work on them.
      to.PorcUtilEx = from.PorcUtil;
      to.UtilidadEx = from.Utilidad;
      to.TotalPrecioEx = from.SinImpuesto;
    } else {
      to.PorcUtil = from.PorcUtil;
      to.Utilidad = from.Utilidad;
      to.SinImpuesto = from.SinImpuesto;
      to.MtoImpuesto1 = from.MtoImpuesto1;
      to.MtoImpuesto2 = from.MtoImpuesto2;
      to.TotalPrecio = from.TotalPrecio;
      to.TipoRound = from.TipoRound;
    }
  }
  if (Compuesto) {
    record.CostoPromedioBs = update.CostoPromedioBs;
    record.CostoAnteriorBs = update.CostoAnteriorBs;
    record.CostoActualBs = update.CostoActualBs;
  }
  const auto bytes = FixedCostosImage(record);
  stored_image.SetAsBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  fixed.Post();
  // Comes after Post because it moves the same table to the parts' records. It also relies on the
  // default index chosen above, as it does not select one itself.
  if (Compuesto) UpdateLastCostoPartes(code);
}

// Walks the parts listed under the composite `code` and looks each visible one up in the cost
// records. A part without a record is passed over, and one whose last cost already agrees is not
// rewritten.
void TPriceSheetApply::UpdateLastCostoPartes(const std::string& code) {
  TNUXTORTable& parts = modules_.InventarioFiles.FC_COMPUESTOS;
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  TTableStateGuard guard(parts);
  parts.SetIndexName("FI_KEYPARTE");
  parts.SetRange({Variant(code)}, {Variant(code)});
  for (parts.First(); !parts.Eof(); parts.Next()) {
    if (!F(parts, "FC_VISIBLE").AsBoolean()) continue;
    if (!fixed.FindKey({Variant("B"), Variant(F(parts, "FC_CODIGOP").AsString())})) continue;
    nuxtor::TField& image = F(fixed, "FX_COSTOS");
    RegCostos part = CostosFromImage(image.IsNull() ? std::vector<uint8_t>() : image.AsBytes());
    ReadFixedCostos(part);
    if (!CompareNumber(F(parts, "FC_LASTCOSTO").AsCurrency(), part.CostoPromedioBs, 1)) continue;
    parts.Edit();
    F(parts, "FC_LASTCOSTO").SetAsCurrency(part.CostoPromedioBs);
    parts.Post();
  }
  parts.CancelRange();
}

// In a presentation row FA_LOTERANDOM holds the offer's code, not a lot number, and together with
// the product code it forms the key.
void TPriceSheetApply::UpdateRecordPresentacion(const RegCostos& update) {
  TNUXTORTable& offers = modules_.InventarioFiles.FII_OFERTAS;
  TTableStateGuard guard(offers);
  if (!offers.IndexName().empty()) offers.SetIndexName("");
  if (!offers.FindKey({Variant(F(sheet_, "FA_LOTERANDOM").AsInteger()), Variant(F(sheet_, "FA_CODIGO").AsString())}))
    return;
  const RegUnPrecio& p = update.Precios[0];
  // The adjuster works taxes from the product's record and does not know which ones the offer
  // shows. A hidden tax is therefore zeroed here and the total added up anew: 100 with a visible
  // 16 and a hidden 3 is stored as 116.
  const Currency tax1 = F(offers, "FO_SOURCEIMP1VISIBLE").AsBoolean() ? p.MtoImpuesto1 : Currency();
  const Currency tax2 = F(offers, "FO_SOURCEIMP2VISIBLE").AsBoolean() ? p.MtoImpuesto2 : Currency();
  offers.Edit();
  F(offers, "FO_PRECIODESC").SetAsCurrency(p.SinImpuesto);
  F(offers, "FO_MTOIMPUESTO1").SetAsCurrency(tax1);
  F(offers, "FO_MTOIMPUESTO2").SetAsCurrency(tax2);
  F(offers, "FO_MTOTOTAL").SetAsCurrency(p.SinImpuesto + tax1 + tax2);
  F(offers, "FO_TIPOROUND").SetAsInteger(p.TipoRound);
  offers.Post();
}
