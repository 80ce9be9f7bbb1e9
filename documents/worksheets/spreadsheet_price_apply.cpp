/*
 * Turns imported spreadsheet rows into stored sale prices, held either in a product's cost record
 * or in one of its lots. Run loads the company's tax switches and the factor currency into
 * members, then hands the rows in turn to ApplyRow inside one transaction, so those members must
 * be filled before any row is applied. In local mode CalcularIVARedondeo derives taxes, rounding
 * and margin from the imported base price; in foreign-currency mode that step is bypassed and just
 * the foreign price and margin change.
 */
#include "documents/worksheets/spreadsheet_price_apply.h"

#include <string>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/price_rounding.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "documents/worksheets/worksheet_apply.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

nuxtor::TField& F(TNUXTORTable& table, const char* field) { return *table.FieldByName(field); }

struct TaxSums {
  Currency porcent;
  Currency monto;
};

// Used for percentage taxes; a fixed tax amount is copied as it stands.
Currency Cut(Currency value) { return TruncDecimalAllow(true, value, 0, true); }

// Works both taxes of a level from SinImpuesto and returns the percentages and fixed amounts that
// applied, which the caller needs to undo them. With a base of 100, tax 1 at 16 percent and tax 2
// fixed at 2, the total becomes 118 and the sums are porcent 16 and monto 2. Both amounts are
// cleared first, so a tax that does not apply ends at 0.
TaxSums GetImpuestos(RegCostos& record, int level, const SpreadsheetTaxSettings& taxes) {
  TaxSums sums;
  RegUnPrecio& p = record.Precios[level];
  p.MtoImpuesto1 = Currency();
  p.MtoImpuesto2 = Currency();
  if (taxes.Iva1Activo && record.VImpuesto1 && record.MImpuesto1 > Currency() && !record.Excento1) {
    if (record.PorcentImp1) {
      sums.porcent = record.MImpuesto1;
      p.MtoImpuesto1 = Cut(Currency::MulDiv(p.SinImpuesto, record.MImpuesto1, kCien));
    } else {
      p.MtoImpuesto1 = record.MImpuesto1;
      sums.monto = record.MImpuesto1;
    }
  }
  if (taxes.Iva2Activo && record.VImpuesto2 && record.MImpuesto2 > Currency() && !record.Excento2) {
    // Whether tax 2 is a percentage comes from the company settings, while tax 1 takes it from the
    // product's own record.
    if (taxes.PorcentImpuesto2) {
      // Both percentages are charged on the same base, so they add up: 16 and 8 give a divisor of
      // 124.
      sums.porcent += record.MImpuesto2;
      p.MtoImpuesto2 = Cut(Currency::MulDiv(p.SinImpuesto, record.MImpuesto2, kCien));
    } else {
      sums.monto += record.MImpuesto2;
      p.MtoImpuesto2 = record.MImpuesto2;
    }
  }
  p.TotalPrecio = p.SinImpuesto + p.MtoImpuesto1 + p.MtoImpuesto2;
  return sums;
}

}  // namespace

void CalcularIVARedondeo(RegCostos& record, int level, const SpreadsheetTaxSettings& taxes) {
  RegUnPrecio& p = record.Precios[level];
  const TaxSums sums = GetImpuestos(record, level, taxes);
  const Currency rounded = Redondear(p.TipoRound, p.TotalPrecio);
  if (CompareNumber(rounded, p.TotalPrecio, 1)) {
    // Fixed amounts come off before the division because they do not grow with the base. A rounded
    // total of 120 with monto 4 and porcent 16 leaves 116, and 116 * 100 / 116 gives a base of
    // 100.
    p.SinImpuesto = rounded - sums.monto;
    if (sums.porcent > Currency()) p.SinImpuesto = Currency::MulDiv(p.SinImpuesto, kCien, kCien + sums.porcent);
    // The taxes must follow the new base. The returned sums are ignored because they depend on the
    // rates, which have not changed.
    GetImpuestos(record, level, taxes);
  }
  // Worked last, since rounding may have moved the base.
  p.Utilidad = GetEsquemaUtilidad(1, record.CostoPromedioBs, p.SinImpuesto, Currency());
  p.TotalPrecio = p.SinImpuesto + p.MtoImpuesto1 + p.MtoImpuesto2;
}

void TSpreadsheetPriceApply::Run(const std::vector<TImportExcel>& rows) {
  if (Settings().InTraining) return;
  TNUXTORTable& config = modules_.SistemaFiles.F_CONFIGINIT;
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  config.Refresh();
  products.Refresh();
  taxes_.Iva1Activo = F(config, "ACTIVAR_IMPUESTO1").AsBoolean();
  taxes_.Iva2Activo = F(config, "ACTIVAR_IMPUESTO2").AsBoolean() && F(config, "MODO_IVA").AsInteger() == 1;
  taxes_.PorcentImpuesto2 = Settings().PorcentImpuesto2;
  // This goes into the shared settings rather than a member, so it stays in force after the run.
  Settings().TipoCalculoUtilidad = F(config, "TIPO_CALCULOUTILIDAD").AsInteger();
  moneda_factor_ = F(config, "UTILIZA_FACTOR").AsString();
  TChangeLog log(modules_.SistemaFiles);
  ApplyInTransaction(modules_, {&fixed, &lots}, [&] {
    const int count = static_cast<int>(rows.size());
    for (int i = 0; i < count; ++i) {
      // Called with a zero-based index before the row is worked, so the last call reports count -
      // 1.
      if (OnProgress) OnProgress(i, count);
      ApplyRow(rows[i]);
    }
  });
}

// Each early return skips just this row; the run goes on with the next one.
void TSpreadsheetPriceApply::ApplyRow(const TImportExcel& row) {
  const std::string code = row.CodeProd.toStdString();
  if (UpdateDolares) {
    // Looked up by code whatever key the rows were read by.
    TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
    TTableStateGuard guard(products);
    if (!products.IndexName().empty()) products.SetIndexName("");
    // A product that is missing or priced in another currency is left alone, its lots included.
    if (!products.FindKey({Variant(code)}) || F(products, "FI_MONEDA").AsString() != moneda_factor_) return;
  }
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  TTableStateGuard fixed_guard(fixed);
  if (!fixed.IndexName().empty()) fixed.SetIndexName("");
  // This comes before the lot branch, so a lot row also needs its product's cost record.
  if (!fixed.FindKey({Variant("B"), Variant(code)})) return;
  nuxtor::TField& image = F(fixed, "FX_COSTOS");
  RegCostos record = CostosFromImage(image.IsNull() ? std::vector<uint8_t>() : image.AsBytes());
  ReadFixedCostos(record);

  if (!row.LoteCode.isEmpty()) {
    TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
    TTableStateGuard guard(lots);
    if (!lots.IndexName().empty()) lots.SetIndexName("");
    if (!lots.FindKey({Variant(code), Variant(row.LoteCode.toStdString())})) return;
    // Tested before Edit, so a skipped lot is never put into edit state.
    if (row.Precio[0] == Currency()) return;  // the lot keeps its price
    lots.Edit();
    if (UpdateDolares) {
      F(lots, "FL_PRECIOIMPORTADO").SetAsCurrency(row.Precio[0]);
      F(lots, "FL_UTILIDADIMPORTADO")
          .SetAsCurrency(GetEsquemaUtilidad(1, F(lots, "FL_COSTOIMPORTADO").AsCurrency(), row.Precio[0], Currency()));
    } else {
      // Level 0 of the product's record serves as a work area here: it brings the product's tax
      // flags and rates, and the return below keeps it from being saved.
      RegUnPrecio& p = record.Precios[0];
      p.SinImpuesto = row.Precio[0];
      p.TipoRound = F(lots, "FL_TIPOROUND").AsInteger();
      CalcularIVARedondeo(record, 0, taxes_);
      F(lots, "FL_PRECIOSINIMPUESTO").SetAsCurrency(p.SinImpuesto);
      F(lots, "FL_MONTOIMPUESTO1").SetAsCurrency(p.MtoImpuesto1);
      F(lots, "FL_MONTOIMPUESTO2").SetAsCurrency(p.MtoImpuesto2);
      F(lots, "FL_PRECIO").SetAsCurrency(p.SinImpuesto + p.MtoImpuesto1 + p.MtoImpuesto2);
      // The margin left in p rests on the product's average cost, so the lot's is worked again
      // from its own FL_COSTO.
      F(lots, "FL_UTILIDAD").SetAsCurrency(GetEsquemaUtilidad(1, F(lots, "FL_COSTO").AsCurrency(), p.SinImpuesto, Currency()));
    }
    lots.Post();
    return;
  }

  bool changed = false;
  for (int level = 0; level < kImportPriceLevels && level < kPriceLevels; ++level) {
    // The flag decides, not the amount: a cell holding 0 is written as a price of 0.
    if (!row.PrecioLeido[level]) continue;
    RegUnPrecio& p = record.Precios[level];
    changed = true;
    if (UpdateDolares) {
      p.TotalPrecioEx = row.Precio[level];
      p.UtilidadEx = GetEsquemaUtilidad(1, record.CostoActualEx, row.Precio[level], Currency());
    } else {
      p.SinImpuesto = row.Precio[level];
      CalcularIVARedondeo(record, level, taxes_);
    }
  }
  if (!changed) return;
  fixed.Edit();
  // The whole record is written back, and levels that were not read go back with the values loaded
  // above.
  const auto bytes = FixedCostosImage(record);
  image.SetAsBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  fixed.Post();
}
