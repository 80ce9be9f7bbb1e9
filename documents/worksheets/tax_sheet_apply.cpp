/*
 * Carries a tax change from the working sheet to the stored prices of products, lots and offers.
 * Run hands ApplySheetRows a callback that decodes a row's price record, and UpdateRow sends that
 * record to the product or its lots and then to its offers. One record object passes by reference
 * through these steps and is altered on the way, so their order matters. TTaxRateChange does the
 * arithmetic; the code here loads its input and stores its result.
 */
#include "documents/worksheets/tax_sheet_apply.h"

#include <string>
#include <vector>

#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "documents/worksheets/worksheet_apply.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

nuxtor::TField& F(TNUXTORTable& table, const char* field) { return *table.FieldByName(field); }

// A null field is decoded as an empty image, so the caller gets a record in either case.
RegCostos StoredCosts(nuxtor::TField& field) {
  RegCostos record = CostosFromImage(field.IsNull() ? std::vector<uint8_t>() : field.AsBytes());
  ReadFixedCostos(record);
  return record;
}

}  // namespace

void TTaxSheetApply::Run() {
  // Leaves before a transaction is opened.
  if (Settings().InTraining) return;
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
  TNUXTORTable& offers = modules_.InventarioFiles.FII_OFERTAS;
  const std::vector<TNUXTORTable*> tables{&fixed, &lots, &offers};
  ApplySheetRows(modules_, sheet_, tables, OnProgress, [&] {
    nuxtor::TField& image = F(sheet_, "FA_PRECIOS");
    // Decoded afresh for each row, so nothing worked for one product carries over to the next.
    RegCostos record = CostosFromImage(image.IsNull() ? std::vector<uint8_t>() : image.AsBytes());
    UpdateRow(record);
  });
}

void TTaxSheetApply::UpdateRow(RegCostos& record) {
  const std::string code = F(sheet_, "FA_CODIGO").AsString();
  // Value 1 goes to the lots and leaves the product's cost record alone, 0 and 2 go to the cost
  // record, and any other value gets its offers updated and nothing else.
  const int32_t manejo = F(sheet_, "FA_MANEJOINVENTARIO").AsInteger();
  if (manejo == 1)
    UpdateLotes(code, record);
  else if (manejo == 0 || manejo == 2)
    UpdateProducto(code, record);
  UpdateOfertas(code, record);
}

void TTaxSheetApply::UpdateProducto(const std::string& code, RegCostos& record) {
  // Runs on the sheet's prices, which then replace the stored ones. It comes before the look-up,
  // so the record carries the new tax even when there is no cost record to write.
  Change.Apply(record);
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  TTableStateGuard guard(fixed);
  if (!fixed.IndexName().empty()) fixed.SetIndexName("");
  if (!fixed.FindKey({Variant("B"), Variant(code)})) return;
  fixed.Edit();
  // The costs as stored now; the prices and margins as worked.
  const RegCostos stored = StoredCosts(F(fixed, "FX_COSTOS"));
  // Replaced only after Change.Apply has run: the margins rest on the sheet's costs, while a cost
  // stored since the sheet was loaded is not overwritten by an older one.
  record.CostoAnteriorBs = stored.CostoAnteriorBs;
  record.CostoAnteriorEx = stored.CostoAnteriorEx;
  record.CostoActualBs = stored.CostoActualBs;
  record.CostoActualEx = stored.CostoActualEx;
  record.CostoPromedioBs = stored.CostoPromedioBs;
  record.CostoPromedioEx = stored.CostoPromedioEx;
  const auto bytes = FixedCostosImage(record);
  F(fixed, "FX_COSTOS").SetAsBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  fixed.Post();
}

void TTaxSheetApply::UpdateLotes(const std::string& code, RegCostos& record) {
  TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
  TTableStateGuard guard(lots);
  lots.SetIndexName("FL_KEYLOAD");
  // Both ends of the range are the same key, which limits the loop to this product's entries.
  lots.SetRange({Variant(int32_t{3}), Variant(code)}, {Variant(int32_t{3}), Variant(code)});
  // Each lot goes on from the record the previous one left.
  for (lots.First(); !lots.Eof(); lots.Next()) {
    TTaxLotPrices lot;
    lot.Costo = F(lots, "FL_COSTO").AsCurrency();
    lot.PorcentUtilidad = F(lots, "FL_PORCENTUTILIDAD").AsBoolean();
    lot.Utilidad = F(lots, "FL_UTILIDAD").AsCurrency();
    lot.SinImpuesto = F(lots, "FL_PRECIOSINIMPUESTO").AsCurrency();
    lot.Impuesto1 = F(lots, "FL_MONTOIMPUESTO1").AsCurrency();
    lot.Impuesto2 = F(lots, "FL_MONTOIMPUESTO2").AsCurrency();
    lot.Precio = F(lots, "FL_PRECIO").AsCurrency();
    lot.TipoRound = F(lots, "FL_TIPOROUND").AsInteger();
    // Replaces the costs and the first level, so those of the previous lot do not leak into this
    // one. The tax flags and rates stay as the sheet and the change left them.
    TTaxRateChange::FillLote(record, lot);
    Change.Apply(record);
    // FillLote put the lot on the first level, so its result is read back from there; what Apply
    // did to the other levels is not stored.
    const RegUnPrecio& p = record.Precios[0];
    lots.Edit();
    F(lots, "FL_PORCENTUTILIDAD").SetAsBoolean(p.PorcUtil);
    F(lots, "FL_UTILIDAD").SetAsCurrency(p.Utilidad);
    // Written together, so the lot's total is its price plus its taxes.
    F(lots, "FL_PRECIOSINIMPUESTO").SetAsCurrency(p.SinImpuesto);
    F(lots, "FL_MONTOIMPUESTO1").SetAsCurrency(p.MtoImpuesto1);
    F(lots, "FL_MONTOIMPUESTO2").SetAsCurrency(p.MtoImpuesto2);
    F(lots, "FL_PRECIO").SetAsCurrency(p.TotalPrecio);
    F(lots, "FL_TIPOROUND").SetAsInteger(p.TipoRound);
    lots.Post();
  }
  // Lifts the product's range while the table is still under the guard.
  lots.CancelRange();
}

// Goes through the product's offers with the record left by the product or lot step. FillOferta
// resets its costs and first level before each use, so that step's prices do not reach the offer.
void TTaxSheetApply::UpdateOfertas(const std::string& code, RegCostos& record) {
  TNUXTORTable& offers = modules_.InventarioFiles.FII_OFERTAS;
  TTableStateGuard guard(offers);
  offers.SetIndexName("FO_KEYLOAD");
  offers.SetRange({Variant(code)}, {Variant(code)});
  for (offers.First(); !offers.Eof(); offers.Next()) {
    // Hidden offers keep their old tax and total.
    if (!F(offers, "FO_VISIBLE").AsBoolean()) continue;
    // A discount offer has no price of its own.
    if (F(offers, "FO_TIPOPRECIO").AsInteger() == 0 && F(offers, "FO_TIPOOFERTA").AsInteger() != 0) continue;
    TOfferPrices offer;
    offer.PrecioDesc = F(offers, "FO_PRECIODESC").AsCurrency();
    offer.Impuesto1 = F(offers, "FO_MTOIMPUESTO1").AsCurrency();
    offer.Impuesto2 = F(offers, "FO_MTOIMPUESTO2").AsCurrency();
    offer.Total = F(offers, "FO_MTOTOTAL").AsCurrency();
    offer.TipoRound = F(offers, "FO_TIPOROUND").AsInteger();
    TTaxRateChange::FillOferta(record, offer);
    Change.Apply(record);
    const RegUnPrecio& p = record.Precios[0];
    offers.Edit();
    // The price, both taxes and the total come from the same worked level, so they add up. The
    // margin Apply works out is not stored for an offer.
    F(offers, "FO_PRECIODESC").SetAsCurrency(p.SinImpuesto);
    F(offers, "FO_MTOIMPUESTO1").SetAsCurrency(p.MtoImpuesto1);
    F(offers, "FO_MTOIMPUESTO2").SetAsCurrency(p.MtoImpuesto2);
    F(offers, "FO_MTOTOTAL").SetAsCurrency(p.TotalPrecio);
    F(offers, "FO_TIPOROUND").SetAsInteger(p.TipoRound);
    offers.Post();
  }
  offers.CancelRange();
}
