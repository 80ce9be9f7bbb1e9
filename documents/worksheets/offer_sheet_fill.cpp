/*
 * Decides which products enter the offer sheet and builds their rows. The two overrides work as a
 * pair through Costos: OkParameters loads the product's cost record, and BuildNodoLocal lets Rules
 * rework it and stores the result as bytes in FA_PRECIOS. TOfferSheetApply::Run later decodes
 * those bytes, so the prices written are those worked out here.
 */
#include "documents/worksheets/offer_sheet_fill.h"

#include <vector>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "documents/worksheets/worksheet_filter.h"

TOfferSheetFill::TOfferSheetFill(TKelvoDataModules& modules, nuxtor::TNUXTORTable& sheet)
    : TWorksheetFill(modules, sheet) {
  ManageDetalleLotes = false;
  ManageDetalleMatriz = false;
}

bool TOfferSheetFill::OkParameters() {
  // Reset before any test, so a product without a balance row works on zero costs and not on those
  // of the product before it.
  Costos = RegCostos();
  nuxtor::TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  if (Filter != nullptr && !Filter->VerifyParameters(products, NoReadMore, DepSource)) return false;
  // Stays false when the category is not found, and Admite then rejects the product.
  bool ofertas = false;
  {
    nuxtor::TNUXTORTable& categories = modules_.InventarioFiles.FD_CATEGORIAS;
    TTableStateGuard guard(categories);
    if (!categories.IndexName().empty()) categories.SetIndexName("");
    if (categories.FindKey({nuxtor::Variant(products.FieldByName("FI_CATEGORIA")->AsString())}))
      ofertas = categories.FieldByName("FD_OFERTAS")->AsBoolean();
  }
  // Tested before FX_FIXED is refreshed and searched, so rejected products skip that work.
  if (!TOfferSheetRules::Admite(Rules.Kind, ofertas, products.FieldByName("FI_CAPACIDAD")->AsCurrency())) return false;
  nuxtor::TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  TTableStateGuard guard(fixed);
  if (!fixed.IndexName().empty()) fixed.SetIndexName("");
  fixed.Refresh();
  if (fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(products.FieldByName("FI_CODIGO")->AsString())})) {
    nuxtor::TField& field = *fixed.FieldByName("FX_COSTOS");
    Costos = CostosFromImage(field.IsNull() ? std::vector<uint8_t>() : field.AsBytes());
    ReadFixedCostos(Costos);
  }
  return true;
}

void TOfferSheetFill::BuildNodoLocal(bool, bool, const std::string& lot, const std::string& suffix,
                                     int32_t lot_number, bool decimals, bool, bool, bool) {
  nuxtor::TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  // Changes Costos in place, so it expects a record fresh from OkParameters. With Rules.Descarga 2
  // and a cost of 10, the first pass gives 20 and a second on the same record would give 40.
  Rules.ApplyOferta(Costos, products.FieldByName("FI_MANEJOINVENTARIO")->AsInteger(),
                    products.FieldByName("FI_CAPACIDAD")->AsCurrency());
  const std::string shown = products.FieldByName("FI_DESCRIPCION")->AsString() + " " + suffix;
  sheet_.Append();
  try {
    sheet_.FieldByName("FA_CODIGO")->SetAsString(products.FieldByName("FI_CODIGO")->AsString());
    sheet_.FieldByName("FA_REFERENCIA")->SetAsString(products.FieldByName("FI_REFERENCIA")->AsString());
    // The description with its suffix is cut by bytes to the field's size; a size of 0 or less
    // means no cut.
    const int size = sheet_.FieldByName("FA_DESCRIPCION")->Size();
    sheet_.FieldByName("FA_DESCRIPCION")
        ->SetAsString(size > 0 && static_cast<int>(shown.size()) > size ? shown.substr(0, size) : shown);
    sheet_.FieldByName("FA_MANEJOINVENTARIO")->SetAsInteger(products.FieldByName("FI_MANEJOINVENTARIO")->AsInteger());
    // Unlike a plain fill of the minimum and maximum sheet, each row starts marked, so it is
    // applied unless the mark is removed.
    sheet_.FieldByName("FA_HASUPDATE")->SetAsBoolean(true);
    sheet_.FieldByName("FA_LOTE")->SetAsString(lot);
    sheet_.FieldByName("FA_LOTERANDOM")->SetAsInteger(lot_number);
    // This field carries the offer amount here; the apply skips rows where it is not above 0 and
    // takes a discount's amount from it.
    sheet_.FieldByName("FA_EXISTENCIAMINIMA")->SetAsCurrency(Rules.Monto);
    sheet_.FieldByName("FA_EXISTENCIADECIMAL")->SetAsBoolean(decimals);
    const auto image = CostosImage(Costos);
    sheet_.FieldByName("FA_PRECIOS")->SetAsBytes(std::vector<uint8_t>(image.begin(), image.end()));
    sheet_.Post();
  } catch (...) {
    // Drops the half-filled row, so the sheet is not left in the middle of an insert when the
    // error reaches the caller.
    sheet_.Cancel();
    throw;
  }
}
