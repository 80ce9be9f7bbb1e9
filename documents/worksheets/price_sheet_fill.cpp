/*
 * Turns the products that pass the filters into sheet rows with their new prices already worked
 * out. OkParameters admits the current product and loads its cost record into Costos;
 * BuildNodoLocal then adjusts a copy of it for the product, a lot or a presentation, and appends
 * the row with the record's image. Presentations go through the same method, fed by members set
 * just before the call. For composite kinds the adjuster calls back into Composite, which sums the
 * parts. Costos has to belong to the product the inventory table stands on, since the two are read
 * together.
 */
#include "documents/worksheets/price_sheet_fill.h"

#include <vector>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/settings.h"
#include "core/pascal_format.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "documents/worksheets/worksheet_filter.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

nuxtor::TField& F(TNUXTORTable& table, const char* field) { return *table.FieldByName(field); }

// The stored cost record of `code`; false when it has none.
bool ReadCostos(TNUXTORTable& fixed, const std::string& code, RegCostos& record) {
  TTableStateGuard guard(fixed);
  if (!fixed.IndexName().empty()) fixed.SetIndexName("");
  fixed.Refresh();
  if (!fixed.FindKey({Variant("B"), Variant(code)})) return false;
  nuxtor::TField& field = F(fixed, "FX_COSTOS");
  record = CostosFromImage(field.IsNull() ? std::vector<uint8_t>() : field.AsBytes());
  ReadFixedCostos(record);
  return true;
}

}  // namespace

TPriceSheetFill::TPriceSheetFill(TKelvoDataModules& modules, TNUXTORTable& sheet) : TWorksheetFill(modules, sheet) {
  ManageDetalleLotes = true;
  ManageDetalleMatriz = false;
  // The national composite kind: the costs and the checked levels' prices
  // are the sums of the visible parts' own.
  Composite = [this](RegCostos& record) {
    // Costs and checked prices start at zero because the loop adds to them; unchecked levels keep
    // the product's own prices. The composite is the product the inventory table stands on at the
    // time of the call.
    record.CostoPromedioBs = record.CostoAnteriorBs = record.CostoActualBs = Currency();
    const int levels = std::min(Inputs.ActivePrices, kPriceLevels);
    for (int i = 0; i < levels; ++i)
      if (Inputs.Checked[i]) record.Precios[i].SinImpuesto = Currency();
    const std::string code = F(modules_.InventarioFiles.FI_INVENTARIOS, "FI_CODIGO").AsString();
    TNUXTORTable& parts = modules_.InventarioFiles.FC_COMPUESTOS;
    TTableStateGuard guard(parts);
    parts.SetIndexName("FI_KEYPARTE");
    parts.SetRange({Variant(code)}, {Variant(code)});
    const bool foreign = Inputs.TipoAjuste == Inputs.IndexAjusteCompuestoDlr;
    for (parts.First(); !parts.Eof(); parts.Next()) {
      if (!F(parts, "FC_VISIBLE").AsBoolean()) continue;
      const std::string part_code = F(parts, "FC_CODIGOP").AsString();
      const std::optional<std::string> moneda = MonedaDeParte(part_code);
      if (!moneda) continue;  // a part whose product is gone
      RegCostos part;
      // A part without a cost record adds nothing to the sums.
      if (!ReadCostos(modules_.SistemaFiles.FX_FIXED, part_code, part)) continue;
      const Currency quantity = F(parts, "FC_CANTIDAD").AsCurrency();
      // The costs are summed in national currency for both composite kinds; the foreign kind
      // differs in the prices alone.
      record.CostoPromedioBs += quantity * part.CostoPromedioBs;
      record.CostoAnteriorBs += quantity * part.CostoAnteriorBs;
      record.CostoActualBs += quantity * part.CostoActualBs;
      // The foreign kind takes a part kept in another currency at its
      // foreign price by that currency's factor.
      const std::optional<Currency> factor = foreign ? FactorOtraMoneda(*moneda) : std::nullopt;
      for (int i = 0; i < levels; ++i) {
        if (!Inputs.Checked[i]) continue;
        // Two units of a part with foreign price 5 and factor 36 add 2 × 36 × 5 = 360. Without a
        // factor they add twice the part's national price before tax.
        record.Precios[i].SinImpuesto += factor ? quantity * *factor * part.Precios[i].TotalPrecioEx
                                                : quantity * part.Precios[i].SinImpuesto;
      }
    }
    parts.CancelRange();
  };
}

std::optional<std::string> TPriceSheetFill::MonedaDeParte(const std::string& code) {
  // A cursor of its own: the fill walks the products' table meanwhile.
  if (!partes_) {
    // Opened at the first part asked for and kept open for the following ones.
    const TKelvoSettings& s = Settings();
    partes_ = std::make_unique<TNUXTORTable>();
    modules_.SistemaFiles.Openfiles(*partes_, "Sinventario" + s.PREFIJOINV + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules_.SistemaFiles.qzDataBaseI, true);
  }
  // No value means the product is gone, which is different from a product whose currency text is
  // empty.
  if (!partes_->FindKey({Variant(code)})) return std::nullopt;
  return TrimI(F(*partes_, "FI_MONEDA").AsString(), false, '\0');
}

// No value tells the caller to use the national price. That is the answer when no local currency
// is set, when the part is kept in the local one, or when its currency is not in the table.
std::optional<Currency> TPriceSheetFill::FactorOtraMoneda(const std::string& moneda) {
  const std::string local = TrimI(Settings().CodigoMonedaLocal, false, '\0');
  if (local.empty() || moneda == local) return std::nullopt;
  if (!factores_) {
    // The factors are read once into a map, so the table is not searched again for each part.
    factores_.emplace();
    const TKelvoSettings& s = Settings();
    TNUXTORTable table;
    modules_.SistemaFiles.Openfiles(table, "Smoneda" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules_.SistemaFiles.qzDataBaseI, true);
    for (table.First(); !table.Eof(); table.Next())
      (*factores_)[TrimI(F(table, "FM_CODE").AsString(), false, '\0')] = F(table, "FM_FACTOR").AsCurrency();
    table.Close();
  }
  const auto found = factores_->find(moneda);
  if (found == factores_->end()) return std::nullopt;
  return found->second;
}

TPriceSheetFill::~TPriceSheetFill() = default;

bool TPriceSheetFill::CompositeKind() const {
  return Inputs.TipoAjuste == Inputs.IndexAjusteCompuestoBs || Inputs.TipoAjuste == Inputs.IndexAjusteCompuestoDlr;
}

// False when no change was made and the adjustments are fixed, except for the exchange and
// composite kinds. The cents kind is not excepted, although PerformIncremento does work it; its
// rows are applied through TPriceSheetApply's EliminarCentimos flag.
bool TPriceSheetFill::HasUpdate() const {
  return !(Inputs.NoChangeMade && Inputs.FijarAjustesEnabled && !CompositeKind() &&
           Inputs.TipoAjuste != Inputs.IndexAjusteCambio);
}

// The row shows level 1 alone, whatever levels were adjusted.
Currency TPriceSheetFill::Shown(const RegCostos& record) const {
  return ConImpuesto ? record.Precios[0].TotalPrecio : record.Precios[0].SinImpuesto;
}

// Tests the current product and, once it passes, loads its costs for the rows to come. Costos is
// cleared first so that a product without a record can't inherit the previous one's prices.
bool TPriceSheetFill::OkParameters() {
  Costos = RegCostos();
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  if (Filter != nullptr && !Filter->VerifyParameters(products, NoReadMore, DepSource)) return false;
  // A composite kind takes products of classification 2 and skips the currency test; the
  // currencies of the parts are dealt with while summing.
  if (CompositeKind()) {
    if (F(products, "FI_CLASIFICACION").AsInteger() != 2) return false;
  } else if (!Moneda.empty() && !MonedaLocal && TrimI(F(products, "FI_MONEDA").AsString(), false, '\0') != Moneda) {
    // A foreign currency chosen: its own products only.
    return false;
  }
  if (TipoProductos != kTodosLosProductos &&
      F(products, "FI_PRECIOLISTA").AsBoolean() != (TipoProductos == kIncrementoManual))
    return false;
  // A product without a cost record is listed with a zero one; applying skips it.
  ReadCostos(modules_.SistemaFiles.FX_FIXED, F(products, "FI_CODIGO").AsString(), Costos);
  return true;
}

// Works out one row and appends it when `filling` is set and the adjuster accepts it. The flags
// choose the source: a presentation from presentation_, a lot row from its stored prices,
// otherwise the product's own record.
void TPriceSheetFill::BuildNodoLocal(bool, bool filling, const std::string& lot, const std::string& suffix,
                                     int32_t lot_number, bool, bool, bool lot_row, bool presentation) {
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  const int32_t manejo = F(products, "FI_MANEJOINVENTARIO").AsInteger();
  // A copy, because one product can give several rows and each has to start from the stored costs.
  RegCostos record = Costos;
  if (presentation) {
    FillPresentacion(record, presentation_, manejo == 1, MayorCostoLote);
  } else if (lot_row) {
    TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
    TTableStateGuard guard(lots);
    if (!lots.IndexName().empty()) lots.SetIndexName("");
    const std::string code = F(products, "FI_CODIGO").AsString();
    // A lot that can't be found gives no row.
    if (!lots.FindKey({Variant(code), Variant(lot), Variant(lot_number)})) return;
    TLotPrices stored;
    stored.Costo = F(lots, "FL_COSTO").AsCurrency();
    stored.CostoImportado = F(lots, "FL_COSTOIMPORTADO").AsCurrency();
    stored.PorcentUtilidad = F(lots, "FL_PORCENTUTILIDAD").AsBoolean();
    stored.PorcentUtilidadImp = F(lots, "FL_PORCENTUTILIDADIMP").AsBoolean();
    stored.Utilidad = F(lots, "FL_UTILIDAD").AsCurrency();
    stored.UtilidadImportado = F(lots, "FL_UTILIDADIMPORTADO").AsCurrency();
    stored.PrecioSinImpuesto = F(lots, "FL_PRECIOSINIMPUESTO").AsCurrency();
    stored.MontoImpuesto1 = F(lots, "FL_MONTOIMPUESTO1").AsCurrency();
    stored.MontoImpuesto2 = F(lots, "FL_MONTOIMPUESTO2").AsCurrency();
    stored.Precio = F(lots, "FL_PRECIO").AsCurrency();
    stored.PrecioImportado = F(lots, "FL_PRECIOIMPORTADO").AsCurrency();
    stored.TipoRound = static_cast<uint8_t>(F(lots, "FL_TIPOROUND").AsInteger());
    FillLotePrecios(record, stored);
  }
  // Kind 1 limits the adjuster to level 1, the one level that the fill functions set for lots and
  // presentations.
  const int row_kind = presentation || lot_row ? 1 : manejo;
  TPriceAdjuster adjuster(record, Inputs);
  const bool computed = Inputs.ApplyImportada ? adjuster.PerformIncrementoEnOtraMoneda(row_kind, Composite)
                                              : adjuster.PerformIncremento(row_kind, Composite);
  // The adjuster answers false when the cents kind found no cents to remove, and such a row is
  // left out.
  if (!filling || !computed) return;
  const std::string shown = F(products, "FI_DESCRIPCION").AsString() + " " + suffix;
  sheet_.Append();
  try {
    sheet_.FieldByName("FA_CODIGO")->SetAsString(F(products, "FI_CODIGO").AsString());
    sheet_.FieldByName("FA_REFERENCIA")->SetAsString(F(products, "FI_REFERENCIA").AsString());
    const int size = sheet_.FieldByName("FA_DESCRIPCION")->Size();
    // The suffix can make the text longer than the field, so it is cut to the field's size; a size
    // of zero means no cut.
    sheet_.FieldByName("FA_DESCRIPCION")
        ->SetAsString(size > 0 && static_cast<int>(shown.size()) > size ? shown.substr(0, size) : shown);
    // TPriceSheetApply chooses the table to write by this value and by FA_PRESENTACION, so both
    // have to match the kind of row.
    sheet_.FieldByName("FA_MANEJOINVENTARIO")->SetAsInteger(lot_row ? 1 : presentation ? 0 : manejo);
    sheet_.FieldByName("FA_LOTE")->SetAsString(lot_row ? lot : std::string());
    // One field serves two keys: the offer's code for a presentation and the lot's number for a
    // lot row.
    sheet_.FieldByName("FA_LOTERANDOM")->SetAsInteger(presentation ? offer_code_ : lot_row ? lot_number : 0);
    sheet_.FieldByName("FA_PRESENTACION")->SetAsBoolean(presentation);
    sheet_.FieldByName("FA_HASUPDATE")->SetAsBoolean(HasUpdate());
    sheet_.FieldByName("FA_EXISTENCIAMINIMA")->SetAsCurrency(Shown(record));
    const auto image = CostosImage(record);
    // The whole worked record travels in the row, so applying the sheet needs no second
    // calculation.
    sheet_.FieldByName("FA_PRECIOS")->SetAsBytes(std::vector<uint8_t>(image.begin(), image.end()));
    sheet_.Post();
  } catch (...) {
    // Drops the half-filled row before the error goes on, so the sheet is not left in the middle
    // of an insert.
    sheet_.Cancel();
    throw;
  }
}

void TPriceSheetFill::IncluirPresentacionesDelProducto(const std::string& code, bool decimals, bool) {
  // Presentations are stored with national prices only, so a foreign run or a foreign currency
  // choice lists none.
  if (Presentaciones == 1 || !MonedaLocal || Inputs.ApplyImportada) return;
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  TNUXTORTable& offers = modules_.InventarioFiles.FII_OFERTAS;
  struct Row {
    int32_t Code;
    std::string Suffix;
    TPresentationPrice Price;
  };
  // The offers are collected first and the rows built afterwards, when the range on the table has
  // been cancelled.
  std::vector<Row> rows;
  {
    TTableStateGuard guard(offers);
    offers.SetIndexName("FO_KEYLOAD");
    offers.SetRange({Variant(code)}, {Variant(code)});
    for (offers.First(); !offers.Eof(); offers.Next()) {
      // Hidden offers and those whose price type is not 1 are passed over.
      if (!F(offers, "FO_VISIBLE").AsBoolean() || F(offers, "FO_TIPOPRECIO").AsInteger() != 1) continue;
      TPresentationPrice p;
      p.UndDescarga = F(offers, "FO_UNDDESCARGA").AsCurrency();
      p.TipoOferta = F(offers, "FO_TIPOOFERTA").AsInteger();
      p.Capacidad = F(products, "FI_CAPACIDAD").AsCurrency();
      p.PrecioDesc = F(offers, "FO_PRECIODESC").AsCurrency();
      p.MtoImpuesto1 = F(offers, "FO_MTOIMPUESTO1").AsCurrency();
      p.MtoImpuesto2 = F(offers, "FO_MTOIMPUESTO2").AsCurrency();
      p.Impuesto1Visible = F(offers, "FO_SOURCEIMP1VISIBLE").AsBoolean();
      p.Impuesto2Visible = F(offers, "FO_SOURCEIMP2VISIBLE").AsBoolean();
      p.TipoRound = static_cast<uint8_t>(F(offers, "FO_TIPOROUND").AsInteger());
      rows.push_back({F(offers, "FO_CODE").AsInteger(),
                      Format("%10.2N", {p.PrecioDesc.ToDouble()}) + " " + F(offers, "FO_DESCRIPCION").AsString(), p});
    }
    offers.CancelRange();
  }
  for (const Row& row : rows) {
    // BuildNodoLocal has no parameters for the offer's code and price and takes them from these
    // two members, so they must be set before each call.
    offer_code_ = row.Code;
    presentation_ = row.Price;
    BuildNodoLocal(false, true, "", row.Suffix, 0, decimals, false, false, true);
  }
}
