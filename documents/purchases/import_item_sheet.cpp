/*
 * Keeps one item's import sheet: its amounts, the percentages typed for them and six sale prices.
 * A cell left by the user is turned into an amount, mirrored to its twin column and passed to
 * CeldaDejada; then the unit cost, cell 10 over the quantity, is taken again. When that cost
 * changes as displayed, the six prices are marked in ModifyUtilidImp and RecalcPrices works them
 * out from their margins. FromRecord and ToRecord carry the state to and from the stored record.
 */
#include "documents/purchases/import_item_sheet.h"

#include <stdexcept>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"

namespace {

std::string Monto(Currency value) {
  return TrimI(Format("%20.*N", {Settings().DecimalAllowMto, value}), false, '\0');
}

// The cells typed as plain numbers only: FOB, CIF and the totals.
bool SoloNumeros(int cell) { return cell == 1 || cell == 3 || cell == 10 || cell == 11 || cell == 13 || cell == 20; }

}  // namespace

Currency ImportItemSheet::Unitario() const {
  return Cantidad == Currency() ? Currency() : DivCero(ArrayPlanillaCells[10], Cantidad);
}

Currency ImportItemSheet::NacionalUnitario() const {
  return Cantidad == Currency() ? Currency() : DivCero(ArrayPlanillaCells[20], Cantidad);
}

// Cells 1 to 10 pair with 11 to 20, so 4 mirrors to 14 and 14 back to 4. Only the typed value and
// its percent flag are copied, not the amount. Cell 0 and those above 20 have no twin and return
// before the index is used.
void ImportItemSheet::IgualaColumnaPorcentajes(int cell) {
  const int twin = cell <= 10 ? cell + 10 : cell - 10;
  if (cell < 1 || cell > 20) return;
  ArrayValoresGenerales[twin] = ArrayValoresGenerales[cell];
  PorcentUsers[twin] = PorcentUsers[cell];
}

void ImportItemSheet::CeldaItemDejada(int tag, Currency value, bool percent) {
  if (tag < 0 || tag >= kLineasPlanilla) return;
  // Cell 0 and the plain number cells ignore a percent sign, and the value is taken as an amount.
  percent = percent && !SoloNumeros(tag) && tag != 0;
  PorcentUsers[tag] = percent;
  Currency cell = value;
  if (percent) {
    Currency base = ArrayFromTable[tag];
    if (base == Currency()) {
      if (tag == 4) {
        base = ArrayPlanillaCells[3];  // the tariff on the item's own CIF
      } else if (Aviso) {
        Aviso(kPorcentajesSinBase);
      }
    }
    try {
      // A typed 15% on a base of 200 gives 200 × 15 / 100 = 30. If the product overflows, the cell
      // keeps the amount it had.
      cell = TruncDecimalAllow(true, Currency::MulDiv(value, base, kCien), Settings().DecimalAllowMto, true);
    } catch (const std::overflow_error&) {
      Desborde();
      cell = ArrayPlanillaCells[tag];
    }
  }
  // The value is kept as typed, 15 and not 30, so TextoAlEntrar can show "15%" again when the cell
  // is entered.
  ArrayValoresGenerales[tag] = value;
  IgualaColumnaPorcentajes(tag);
  CeldaDejada(tag, cell);
  InitTabladeValores();
  RecalcPrices();
}

std::string ImportItemSheet::TextoAlEntrar(int tag) const {
  if (tag < 0 || tag >= kLineasPlanilla || !PorcentUsers[tag]) return {};
  return ArrayValoresGenerales[tag].ToPlainString() + "%";
}

std::string ImportItemSheet::LabelNacional() const { return Monto(ArrayPlanillaCells[20]); }
std::string ImportItemSheet::LabelNacionalUnitario() const { return Monto(NacionalUnitario()); }
std::string ImportItemSheet::LabelExtranjera() const { return Monto(ArrayPlanillaCells[10]); }

void ImportItemSheet::InitTabladeValores() {
  const std::string unit = Monto(Unitario());
  // The comparison is on the formatted text, so a change below the displayed decimals leaves the
  // prices, including typed ones, alone.
  if (unit != unitario_) {
    ModifyUtilidImp.fill(true);
    unitario_ = unit;
    RecalcPrices();
  }
}

// The percentage is a margin on the sale price, not a markup on cost: a unit cost of 80 with 20%
// gives 80 / 0.80 = 100. A fixed profit is simply added.
Currency ImportItemSheet::ResultPrecio(int k) const {
  const TPrecioImportado& p = Precios.at(k);
  const Currency u = Unitario();
  if (p.Utilidad == Currency()) return u;
  if (!p.Porcentaje) return u + p.Utilidad;
  // A margin of the whole price or more leaves no price.
  if (p.Utilidad >= kCien) return Currency();
  return DivCero(u, DivCero(kCien - p.Utilidad, kCien));
}

// The inverse of ResultPrecio: cost 80 and price 100 give 100 × (1 - 0.80) = 20. A price of zero
// answers 100, which ResultPrecio turns back into zero.
Currency ImportItemSheet::ResultUtilidad(int k, Currency price) const {
  const Currency u = Unitario();
  if (!Precios.at(k).Porcentaje) return price - u;
  if (price == Currency()) return kCien;
  return (kCien * (kUno - DivCero(u, price))).RoundTo(4);
}

void ImportItemSheet::RecalcPrices() {
  // Without a positive total there is no cost to price from. The marks are left set, so the prices
  // are still worked out once a total arrives.
  if (ArrayPlanillaCells[10] <= Currency()) return;
  for (int k = 0; k < 6; ++k) {
    if (!ModifyUtilidImp[k]) continue;
    Precios[k].Precio = ResultPrecio(k);
    ModifyUtilidImp[k] = false;
  }
}

void ImportItemSheet::CantidadDejada(Currency quantity) {
  Cantidad = quantity;
  if (ArrayPlanillaCells[10] > Currency()) {
    UpdateXFactorDeCambio();
    UpdateMonedaNacional();
    InitTabladeValores();
    RecalcPrices();
  }
  CalcCostoImportado();
}

// A typed price stands and its margin follows from it. The price is not marked for recalculation
// here, so it lasts until the displayed unit cost changes.
void ImportItemSheet::PrecioDejado(int k, Currency price) {
  Precios.at(k).Precio = price;
  if (ArrayPlanillaCells[10] > Currency()) Precios[k].Utilidad = ResultUtilidad(k, price);
  CalcCostoImportado();
}

void ImportItemSheet::MargenDejado(int k, Currency margin, bool percent) {
  Precios.at(k).Utilidad = margin;
  Precios[k].Porcentaje = percent;
  CalcCostoImportado();
}

void ImportItemSheet::AssignPrices(const RegPlanillaImportacion& record) {
  for (int k = 0; k < 6; ++k) {
    Precios[k].Precio = record.PreciosImp[k];
    Precios[k].Utilidad = record.UtilidadImp[k];
    Precios[k].Porcentaje = record.PorcentUt[k];
  }
}

// The exchange factor lives in the same array as the amounts but applies beyond this item, so it
// is saved and put back around the clearing.
void ImportItemSheet::ClearSelection() {
  const Currency factor = ArrayPlanillaCells[Index_Cambio];
  ArrayPlanillaCells = {};
  ArrayValoresGenerales = {};
  CalcArrayPlanilla = {};
  PorcentUsers = {};
  Precios = {};
  Cantidad = Currency();
  NumeroItem.clear();
  Expediente.clear();
  ArrayPlanillaCells[Index_Cambio] = factor;
  InitTabladeValores();
}

void ImportItemSheet::BorrarItem() {
  ClearSelection();
  ModifyUtilidImp.fill(true);
}

void ImportItemSheet::FromRecord(const RegPlanillaImportacion& record) {
  CalcArrayPlanilla = {};
  ClearSelection();
  NumeroItem = record._NumeroPlanilla;
  Expediente = record._NumeroExpendiente;
  ArrayPlanillaCells = record.ValorPlanilla;
  // The array was just replaced whole, so the record's separate factor has to be written into its
  // cell afterwards.
  ArrayPlanillaCells[Index_Cambio] = record._FactorCambio;
  PorcentUsers = record.PorcentPlanilla;
  ArrayValoresGenerales = record.ValorGeneralPlanilla;
  AssignPrices(record);
  TasaCambio = record._FactorCambio;
  ModifyUtilidImp = {};
  // Comes last because the quantity step derives the unit cost and the prices from the cells and
  // margins loaded above.
  CantidadDejada(record._Cantidad);
}

RegPlanillaImportacion ImportItemSheet::ToRecord() const {
  RegPlanillaImportacion record;
  // Longer texts are cut to 30 and 29 characters, so they do not come back whole from the record.
  record._NumeroPlanilla = NumeroItem.substr(0, 30);
  record._NumeroExpendiente = Expediente.substr(0, 29);
  record._Cantidad = Cantidad;
  record._FactorCambio = ArrayPlanillaCells[Index_Cambio];
  for (int k = 0; k < 6; ++k) {
    record.UtilidadImp[k] = Precios[k].Utilidad;
    record.PorcentUt[k] = Precios[k].Porcentaje;
    record.PreciosImp[k] = Precios[k].Precio;
  }
  record.ValorPlanilla = ArrayPlanillaCells;
  record.PorcentPlanilla = PorcentUsers;
  record.ValorGeneralPlanilla = ArrayValoresGenerales;
  return record;
}

// Shown prices move up to close the gaps. With names 1, 3 and 4 filled and a maximum of 2, prices
// 1 and 3 take the first two positions and 4 is hidden; FirstPrice is 10 and LastPrice 30. Each
// hidden row adds its height to MHeight.
TPriceRowsLayout::TPriceRowsLayout(const std::array<std::string, 6>& names, int n_max_prices) {
  int row = 1;
  for (int k = 0; k < 6; ++k) {
    const bool named = !TrimI(names[k], false, '\0').empty();
    const bool shown = named && n_max_prices >= row;
    Top[k] = shown ? kCostoImpTab[row - 1] : -1;
    if (shown) {
      ++row;
      if (FirstPrice < 0) FirstPrice = 10 * (k + 1);
      LastPrice = 10 * (k + 1);
    } else {
      MHeight += kAlturaEdit + 10;
    }
  }
  const int r = kRangoDiseno - MHeight;
  if (MHeight > 0 && r < Height) {
    Height = r;
    Range = 0;
  } else {
    Range = r;
  }
}
