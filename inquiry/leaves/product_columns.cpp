/*
 * Turns the option string in the settings into extra product columns and computes the text of each
 * cell. Each character of the string switches one position: Headers and GetExtraFieldInventario
 * decide which columns exist, and GetStringConfigurada fills one cell. Prices, margins and costs
 * come from one cached cost record per product, optionally overwritten from a lot, while stock is
 * summed from the warehouse table on each call. Amounts pass through DisplayValue, which picks the
 * currency from Context. LoadSettings has to run before the string means anything, and the tax
 * helpers rely on the cached record being that of the current product.
 */
#include "inquiry/leaves/product_columns.h"

#include <cstdlib>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/info_options.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

// Prices, margins and costs need the cost record; stock at 14 does not, so a stock-only setup
// never reads it.
bool ReadsCostRecord(int position) { return (position >= 1 && position <= 12) || (position >= 18 && position <= 20); }

// Positions that are switches of the other columns, never a column.
bool NeverAColumn(int position) {
  // For instance, 15 and 16 only change how Existencia computes the stock shown at 14.
  return position == 13 || position == 15 || position == 16 || position == 17 || position == 21;
}

// With 2 decimals the pattern is "%20.2N", so amounts come out padded to 20 characters and line up
// on the right.
std::string FormatAmount(Currency value, int decimals) {
  return Format("%20." + std::to_string(decimals) + "N", {value});
}

}  // namespace

TProductColumns::TProductColumns(TKelvoDataModules& modules) : modules_(modules) {}

void TProductColumns::LoadSettings() {
  std::string& options = Settings().ActiveInfoString;
  if (!options.empty()) return;
  // A blank marks the settings read: a blank string is never read again.
  options = " ";
  ResetInfoOptionsRead();
  LoadActiveInfoString();
  // An empty result becomes a blank, so the next call takes the early return and does not load
  // again.
  if (options.empty()) options = " ";
  // A lone "$" is emptied instead, which makes the next call read the settings afresh.
  if (options == "$") options.clear();
}

// Positions count from 1. Anything outside the string reads as '0', so a short string simply
// leaves the later columns off.
char TProductColumns::At(int position) {
  const std::string& options = Settings().ActiveInfoString;
  return position >= 1 && position <= static_cast<int>(options.size()) ? options[static_cast<size_t>(position - 1)]
                                                                        : '0';
}

// Example: "110000000000011" has positions 1, 2, 14 and 15 set and gives 3, since 15 is a switch
// and not a column.
int TProductColumns::GetExtraFieldInventario() const {
  const std::string& options = Settings().ActiveInfoString;
  if (options.find_first_not_of(" ") == std::string::npos) return 0;
  int count = 0;
  for (int position = 1; position <= static_cast<int>(options.size()); ++position)
    if (!NeverAColumn(position) && At(position) > '0') ++count;
  return count;
}

std::vector<TExtraColumn> TProductColumns::Headers() const {
  std::vector<TExtraColumn> headers;
  if (GetExtraFieldInventario() == 0) return headers;
  const TKelvoSettings& s = Settings();
  for (int position = 1; position <= static_cast<int>(s.ActiveInfoString.size()); ++position) {
    if (NeverAColumn(position) || At(position) < '1') continue;
    TExtraColumn column;
    column.Position = position;
    column.Width = 90;
    // Up to 12, odd positions are prices and even ones the margin of the price before. Position 5
    // takes the name at index (5 - 1) / 2 = 2, the third price.
    if (position <= 12 && position % 2 == 1) {
      column.Title = s.PreciosInv[static_cast<size_t>((position - 1) / 2)];
      if (Taxed()) column.Title += " con " + s.TituloImpuesto1;
    } else if (position <= 12) {
      column.Title = "%Utilidad";
      column.Width = 60;
    } else if (position == 14) {
      column.Title = s.NameExistencia;
    } else if (position == 18) {
      column.Title = "Costo Anterior";
    } else if (position == 19) {
      column.Title = "Costo Actual";
    } else if (position == 20) {
      column.Title = "Costo Promedio";
    } else {
      continue;  // a position past the table makes no column of its own
    }
    headers.push_back(column);
  }
  return headers;
}

// Without an imported currency in the context the local amount is used as it is. Otherwise, with a
// factor of 40, a product in the origin currency at 10 foreign shows 400 in local display and 10
// in foreign; a product in another currency at 400 local shows 400 and 10. A zero factor yields
// zero instead of a division by zero.
Currency TProductColumns::DisplayValue(const std::string& product_currency, Currency foreign, Currency local) const {
  if (!Context.MonedaImportada) return local;
  if (product_currency == Context.MonedaOrigen) return Local() ? foreign * Context.FactorOrigen : foreign;
  if (Local()) return local;
  return Context.FactorOrigen == Currency() ? Currency() : local / Context.FactorOrigen;
}

std::string TProductColumns::DisplayAmount(const std::string& product_currency, Currency foreign,
                                           Currency local) const {
  return FormatAmount(DisplayValue(product_currency, foreign, local), Settings().DecimalAllowMto);
}

// Works on the cached record, so ReadBlobCosto must have run for this product. Local taxes are the
// amounts stored with the price level; foreign ones are computed from the rate, so a foreign price
// of 50 at 16 percent adds 8. Untaxed display or a level outside 1 to 6 adds nothing.
Currency TProductColumns::TaxOf(bool foreign, int level) const {
  if (!Taxed() || level < 1 || level > 6) return {};
  const TKelvoSettings& s = Settings();
  const RegUnPrecio& price = Cached.Precios[static_cast<size_t>(level - 1)];
  Currency tax;
  if (!foreign) {
    if (s.Impuesto1 && !Cached.Excento1) tax += price.MtoImpuesto1;
    if (s.Impuesto2 && !Cached.Excento2) tax += price.MtoImpuesto2;
    return tax;
  }
  // A fixed-amount tax adds nothing to a foreign price.
  if (s.Impuesto1 && !Cached.Excento1 && Cached.PorcentImp1)
    tax += Currency::MulDiv(price.TotalPrecioEx, Cached.MImpuesto1, kCien);
  if (s.Impuesto2 && !Cached.Excento2 && Cached.PorcentImp2)
    tax += Currency::MulDiv(price.TotalPrecioEx, Cached.MImpuesto2, kCien);
  return tax;
}

bool TProductColumns::ReadBlobCosto(const std::string& code) {
  // Emptied before the search, so a product without a cost record shows zeros and not the figures
  // of the previous row.
  Cached = RegCostos();
  CostoAjustado = Currency();
  ++CostReads;
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  bool found = false;
  if (fixed.Active()) {
    // The table is shared with other code; the guard puts its state back after the index change
    // and the search.
    TTableStateGuard guard(fixed);
    if (refresh_fixed_) fixed.Refresh();
    refresh_fixed_ = false;
    if (!fixed.IndexName().empty()) fixed.SetIndexName("");
    if (fixed.FindKey({Variant("B"), Variant(code)})) {
      Cached = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
      ReadFixedCostos(Cached);
      found = true;
    }
  }
  // Set even when no record was found, so the other columns of the row do not repeat the search.
  CachedCode = code.substr(0, std::min<size_t>(code.size(), 50));
  return found;
}

// The rate field has two meanings. As a percentage, 16 on a price of 250 gives 40; as a fixed
// amount it is returned unchanged whatever the price.
Currency TProductColumns::LotTax(int tax, Currency price) const {
  const TKelvoSettings& s = Settings();
  const bool in_use = tax == 1 ? s.Impuesto1 : s.Impuesto2;
  const bool exempt = tax == 1 ? Cached.Excento1 : Cached.Excento2;
  if (!in_use || exempt) return {};
  const Currency rate = tax == 1 ? Cached.MImpuesto1 : Cached.MImpuesto2;
  if (!(tax == 1 ? Cached.PorcentImp1 : Cached.PorcentImp2)) return rate;
  return TruncDecimalAllow(true, Currency::MulDiv(price, rate, kCien).RoundTo(0), s.DecimalAllowMto, true);
}

void TProductColumns::BuildLoteDolares(RegUnPrecio& level, Currency price_imported, Currency price_local,
                                       Currency tax1, Currency tax2) const {
  const TKelvoSettings& s = Settings();
  // With a factor of 36.5, an imported price of 10 becomes 365 local, and a 16 percent tax is
  // worked out anew as 58.40. Without a factor or an imported price, the lot's stored price and
  // taxes are taken together, so price and tax come from the same source.
  if (s.FactorAplicar > 0 && price_imported > Currency()) {
    level.SinImpuesto =
        TruncDecimalAllow(true, price_imported * Currency::FromDouble(s.FactorAplicar), s.DecimalAllowMto, true);
    level.MtoImpuesto1 = LotTax(1, level.SinImpuesto);
    level.MtoImpuesto2 = LotTax(2, level.SinImpuesto);
  } else {
    level.SinImpuesto = price_local;
    level.MtoImpuesto1 = tax1;
    level.MtoImpuesto2 = tax2;
  }
  level.TotalPrecioEx = price_imported;
}

// Must follow ReadBlobCosto: that call resets the cache, and LotTax reads the exemptions and rates
// it loaded. If no lot qualifies, the values from the cost record stay.
void TProductColumns::GetLoteInventario(const std::string& code) {
  TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
  if (!lots.Active()) return;
  TTableStateGuard guard(lots);
  if (!lots.IndexName().empty()) lots.SetIndexName("");
  lots.SetRange({Variant(code)}, {Variant(code)});
  if (lots.IsEmpty()) return;
  // Walks back from the end of the range, so the last lot in key order that is both visible and
  // active wins. Its single cost fills the previous, current and average cost, and its price fills
  // every price level.
  for (lots.Last(); !lots.Bof(); lots.Prior()) {
    if (!lots.FieldByName("FL_VISIBLE")->AsBoolean() || !lots.FieldByName("FL_STATUS")->AsBoolean()) continue;
    const Currency cost = lots.FieldByName("FL_COSTO")->AsCurrency();
    const Currency imported = lots.FieldByName("FL_COSTOIMPORTADO")->AsCurrency();
    Cached.CostoAnteriorBs = Cached.CostoActualBs = Cached.CostoPromedioBs = cost;
    Cached.CostoAnteriorEx = Cached.CostoActualEx = Cached.CostoPromedioEx = imported;
    const Currency price_imported = lots.FieldByName("FL_PRECIOIMPORTADO")->AsCurrency();
    const Currency price_local = lots.FieldByName("FL_PRECIOSINIMPUESTO")->AsCurrency();
    const Currency tax1 = lots.FieldByName("FL_MONTOIMPUESTO1")->AsCurrency();
    const Currency tax2 = lots.FieldByName("FL_MONTOIMPUESTO2")->AsCurrency();
    for (RegUnPrecio& level : Cached.Precios) BuildLoteDolares(level, price_imported, price_local, tax1, tax2);
    return;
  }
}

// A matching record denies the warehouse; its absence allows it, and so does a closed flags table.
// Answers are kept in allowed_ so that summing many products does not search again for the same
// warehouse.
bool TProductColumns::WarehouseAllowed(int32_t warehouse) {
  TNUXTORTable& flags = modules_.SistemaFiles.FUsersFlag;
  if (!flags.Active()) return true;
  if (const auto known = allowed_.find(warehouse); known != allowed_.end()) return known->second;
  TTableStateGuard guard(flags);
  if (!flags.IndexName().empty()) flags.SetIndexName("");
  const bool allowed =
      !flags.FindKey({Variant(Settings().ActiveUser), Variant("2"), Variant(std::to_string(warehouse))});
  allowed_.emplace(warehouse, allowed);
  return allowed;
}

Currency TProductColumns::Existencia(const std::string& code) {
  TNUXTORTable& stock = modules_.InventarioFiles.FT_INVDEPO;
  if (!stock.Active()) return {};
  // Both switches lower the result. With 10 in stock, 2 in FT_EXISTENCIAAPARTADA and 3 in
  // FT_EXISTENCIAPEDIDO, the sum is 10 with both off, 8 with only the first on and 5 with both on.
  const bool layaways = At(15) == '1';
  const bool orders = At(16) == '1';
  Currency sum;
  TTableStateGuard guard(stock);
  if (refresh_stock_) stock.Refresh();
  refresh_stock_ = false;
  if (!stock.IndexName().empty()) stock.SetIndexName("");
  // An empty warehouse sums all the product's warehouses; otherwise the longer key narrows the
  // range to one. Either way hidden records and denied warehouses are left out below.
  if (Context.DepositoActivoInfo.empty()) {
    stock.SetRange({Variant(4), Variant(code)}, {Variant(4), Variant(code)});
  } else {
    const int32_t warehouse = std::atoi(Context.DepositoActivoInfo.c_str());
    stock.SetRange({Variant(4), Variant(code), Variant(warehouse)}, {Variant(4), Variant(code), Variant(warehouse)});
  }
  for (stock.First(); !stock.Eof(); stock.Next()) {
    if (!stock.FieldByName("FT_VISIBLE")->AsBoolean()) continue;
    if (!WarehouseAllowed(stock.FieldByName("FT_CODIGODEPOSITO")->AsInteger())) continue;
    sum += stock.FieldByName("FT_EXISTENCIA")->AsCurrency();
    if (layaways) sum -= stock.FieldByName("FT_EXISTENCIAAPARTADA")->AsCurrency();
    if (orders) sum -= stock.FieldByName("FT_EXISTENCIAPEDIDO")->AsCurrency();
  }
  stock.CancelRange();
  return sum;
}

std::string TProductColumns::LeerLaExistencia(nuxtor::TDataSet& row) {
  const int32_t kind = row.FieldByName("FI_CLASIFICACION")->AsInteger();
  const bool decimals = row.FieldByName("FI_EXISTDECIMAL")->AsBoolean();
  // Other kinds show zero without touching the stock table. A product that does not allow decimals
  // is shown with none.
  const Currency stock = kind == 0 || kind == 3 ? Existencia(row.FieldByName("FI_CODIGO")->AsString()) : Currency();
  return FormatAmount(stock, decimals ? Settings().DecimalAllowCtd : 0);
}

std::string TProductColumns::GetStringConfigurada(nuxtor::TDataSet& row, int position) {
  // The sign is dropped, so a negative position gives the same cell as its positive one.
  position = std::abs(position);
  const std::string code = row.FieldByName("FI_CODIGO")->AsString();
  // Columns of the same row share one read. The lot step belongs inside this test, since it alters
  // the record just cached.
  if (ReadsCostRecord(position) && CachedCode != code) {
    ReadBlobCosto(code);
    if (row.FieldByName("FI_MANEJOINVENTARIO")->AsInteger() == 1) GetLoteInventario(code);
  }
  const std::string currency = row.FieldByName("FI_MONEDA")->AsString();
  if (position >= 1 && position <= 12) {
    // A price and its margin share a level: positions 5 and 6 both give 3.
    const int level = (position + 1) / 2;
    const RegUnPrecio& price = Cached.Precios[static_cast<size_t>(level - 1)];
    if (position % 2 == 1) {
      return DisplayAmount(currency, price.TotalPrecioEx + TaxOf(true, level),
                           price.SinImpuesto + TaxOf(false, level));
    }
    const Currency untaxed = DisplayValue(currency, price.TotalPrecioEx, price.SinImpuesto);
    // The margin is taken on the price before tax. An option of '1' measures it against the
    // average local cost, a higher one against the current cost; the foreign cost is the current
    // one in both cases.
    const Currency cost = At(position) == '1' ? DisplayValue(currency, Cached.CostoActualEx, Cached.CostoPromedioBs)
                                              : DisplayValue(currency, Cached.CostoActualEx, Cached.CostoActualBs);
    // A price of 200 with a cost of 150 gives a ratio of 75 and shows 25%. A zero price skips the
    // division and shows 100%.
    const Currency ratio = untaxed == Currency() ? Currency() : Currency::MulDiv(kCien, cost, untaxed);
    return FormatAmount(kCien - ratio, Settings().DecimalAllowMto) + "%";
  }
  switch (position) {
    case 14: return LeerLaExistencia(row);
    case 18: return DisplayAmount(currency, Cached.CostoAnteriorEx, Cached.CostoAnteriorBs);
    case 19: return DisplayAmount(currency, Cached.CostoActualEx, Cached.CostoActualBs);
    // As the stored program shows it: the current foreign cost.
    case 20: return DisplayAmount(currency, Cached.CostoActualEx, Cached.CostoPromedioBs);
    default: return {};
  }
}
