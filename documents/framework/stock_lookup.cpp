/*
 * Finds how much of a product is in stock and fills pickers with its lots or sizes, each entry
 * carrying stock, costs and, for lots, price and taxes. AddLotes and AddTallas walk the lot rows,
 * the stock rows or the category's matrix of names, and BuildNodoLote turns each candidate into an
 * entry or drops it. They share the cursors of the lot and stock tables and the working fields of
 * data_, so costs and the working warehouse must be set before a walk starts. BeginCarga and
 * EndCarga bracket a load of many lines, within which the stock table stays on its key and costs
 * and lot lists are kept for reuse.
 */
#include "documents/framework/stock_lookup.h"

#include <algorithm>
#include <cstdlib>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/document_kinds.h"
#include "core/filter_text.h"
#include "core/settings.h"
#include "documents/posting/posting_support.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

constexpr int32_t kTipoLote = 3;        // FL_TIPO of lot rows

// InsideCombo for the length of a filling (invariant 2).
class TInsideCombo {
 public:
  // The destructor writes false instead of the earlier value, so guards on one flag must not nest:
  // the inner one would clear it while the outer filling still runs.
  explicit TInsideCombo(bool& flag) : flag_(flag) { flag_ = true; }
  ~TInsideCombo() { flag_ = false; }
  TInsideCombo(const TInsideCombo&) = delete;
  TInsideCombo& operator=(const TInsideCombo&) = delete;

 private:
  bool& flag_;
};

// Takes an unsigned char so that bytes above 127 stay positive and compare in a fixed order
// whatever the sign of char.
int Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Texts compared without regard to case (ASCII letters; other bytes as they are).
int CompareText(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int d = Lower(static_cast<unsigned char>(a[i])) - Lower(static_cast<unsigned char>(b[i]));
    if (d != 0) return d;
  }
  // With equal beginnings the shorter text comes first, so "Lote" sorts before "Lote 2".
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The text lines of a blob's text (CR, LF or both end a line).
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      // Swallows the LF of a CR LF pair, which would otherwise add a blank line after each real
      // one. Blank lines in the text itself are kept, since callers pick lines by position.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  // The last line may lack an ending; a text that does end in a line break gains no extra blank
  // line.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// An index past the end gives a blank text instead of reading outside the list, as when a category
// declares five sizes but its text holds only four lines.
std::string Item(const std::vector<std::string>& lines, int index) {
  return index >= 0 && index < static_cast<int>(lines.size()) ? lines[index] : std::string();
}

Currency Amount(const nuxtor::TDataSet& table, const char* field) { return table.FieldByName(field)->AsCurrency(); }

}  // namespace

// Text that does not begin with a number gives 0, which ConversionMoneda treats as no currency of
// its own.
int32_t CodigoMoneda(const std::string& code) { return static_cast<int32_t>(std::atoi(code.c_str())); }

// ---- TItemPicker.

void TItemPicker::SetSorted(bool sorted) {
  // Turning sorting on orders the entries already present, which Add relies on for its binary
  // search; turning it off leaves them where they are.
  sorted_ = sorted;
  if (sorted_) {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const TPickerEntry& a, const TPickerEntry& b) { return CompareText(a.Text, b.Text) < 0; });
  }
}

// In a sorted picker the entry goes after those with equal text, so equals keep their order of
// arrival. The index returned holds only until another entry is inserted before it.
int TItemPicker::Add(const std::string& text, std::optional<RegItemCombo> node) {
  auto at = entries_.end();
  if (sorted_) {
    at = std::upper_bound(entries_.begin(), entries_.end(), text,
                          [](const std::string& t, const TPickerEntry& e) { return CompareText(t, e.Text) < 0; });
  }
  at = entries_.insert(at, TPickerEntry{text, std::move(node)});
  return static_cast<int>(at - entries_.begin());
}

// ---- TStockLookup.

TStockLookup::TStockLookup(TKelvoDataModules& modules, TTransaccionData& data, IStockLookupHooks& hooks)
    : modules_(modules), data_(data), hooks_(hooks) {}

bool TStockLookup::EsVenta() const { return TransaccionesDeVentas.Contains(data_.SourceOperacion); }

// Works in two ways: summed totals the visible rows of the product in one warehouse, whatever
// their lot; otherwise a single row is looked up by its full key. The quantity in other operations
// is taken off only in the single-row case.
Currency TStockLookup::FindExistencia(Currency& detailed, bool summed, bool by_warehouse, int32_t warehouse,
                                      const std::string& code, const std::string& lot, int32_t lot_random) {
  TNUXTORTable& stock = modules_.InventarioFiles.FT_INVDEPO;
  detailed = Currency();
  // Inside a load's walk the table is refreshed and on its key already.
  if (stock_ready_ && !summed) return ExistenciaEnFila(detailed, warehouse, code, lot, lot_random);
  stock.Refresh();
  TTableStateGuard guard(stock);
  if (stock.IndexName() != "") stock.SetIndexName("");
  if (!summed) return ExistenciaEnFila(detailed, warehouse, code, lot, lot_random);
  // A product not kept by warehouse has its stock under kSinDeposito, so the warehouse passed is
  // ignored for it.
  const int32_t w = by_warehouse ? warehouse : kSinDeposito;
  const nuxtor::TKeyValues key{Variant(kTipoExistencia), Variant(code), Variant(w)};
  // The range fixes only type, code and warehouse, the first fields of the key, so every lot of
  // the product falls inside it.
  stock.SetRange(key, key);
  Currency total;
  for (stock.First(); !stock.Eof(); stock.Next()) {
    if (!stock.FieldByName("FT_VISIBLE")->AsBoolean()) continue;
    total += Amount(stock, "FT_EXISTENCIA");
    detailed += Amount(stock, "FT_EXISTENCIADETALLADA");
  }
  return total;
}

// Needs the stock table on its primary index, which FindExistencia or an open TStockWalk provides,
// and leaves the cursor on the row found. It must not be called from a loop over the same table.
Currency TStockLookup::ExistenciaEnFila(Currency& detailed, int32_t warehouse, const std::string& code,
                                        const std::string& lot, int32_t lot_random) {
  TNUXTORTable& stock = modules_.InventarioFiles.FT_INVDEPO;
  detailed = Currency();
  auto find = [&](int32_t w) {
    return stock.FindKey({Variant(kTipoExistencia), Variant(code), Variant(w), Variant(lot), Variant(lot_random)});
  };
  // The row without warehouse is tried only when the warehouse has none of its own. With neither,
  // both quantities are zero.
  if (!find(warehouse) && !find(kSinDeposito)) return Currency();
  detailed = Amount(stock, "FT_EXISTENCIADETALLADA");
  // May be negative when other operations hold more than the row has; callers compare with zero.
  return Amount(stock, "FT_EXISTENCIA") - hooks_.ExistenciaEnOtrasOperaciones();
}

// Only the outermost walk refreshes the table, saves its state and sets the primary index. A walk
// opened inside another finds the flag set and leaves the table alone, which spares a refresh for
// each product of a load.
TStockLookup::TStockWalk::TStockWalk(TStockLookup& lookup)
    : lookup_(lookup), stock_(lookup.modules_.InventarioFiles.FT_INVDEPO), was_ready_(lookup.stock_ready_) {
  if (!was_ready_) {
    stock_.Refresh();
    guard_.emplace(stock_);
    if (stock_.IndexName() != "") stock_.SetIndexName("");
  }
  lookup_.stock_ready_ = true;
}

// Puts back the flag found at the start, so the end of an inner walk does not end the outer one.
// The guard, if this walk holds one, restores the table after this body has run.
TStockLookup::TStockWalk::~TStockWalk() { lookup_.stock_ready_ = was_ready_; }

// Walks the product's visible rows in all warehouses, taking layaways and orders off each row when
// asked. The return value and warehouse_stock follow different rules once a lot is given.
Currency TStockLookup::FindTotalExistencia(bool less_orders, bool less_layaways, Currency& warehouse_stock,
                                           int32_t warehouse, bool per_warehouse, const std::string& code,
                                           const std::string& lot) {
  TNUXTORTable& stock = modules_.InventarioFiles.FT_INVDEPO;
  warehouse_stock = Currency();
  data_.OldIndex = stock.IndexName();
  TTableStateGuard guard(stock);
  if (stock.IndexName() != "") stock.SetIndexName("");
  // Type and code alone, so the range runs across every warehouse and lot.
  const nuxtor::TKeyValues key{Variant(kTipoExistencia), Variant(code)};
  stock.SetRange(key, key);
  Currency total;
  for (stock.First(); !stock.Eof(); stock.Next()) {
    if (!stock.FieldByName("FT_VISIBLE")->AsBoolean()) continue;
    const bool own_warehouse = stock.FieldByName("FT_CODIGODEPOSITO")->AsInteger() == warehouse;
    Currency available = Amount(stock, "FT_EXISTENCIA");
    if (less_layaways) available -= Amount(stock, "FT_EXISTENCIAAPARTADA");
    if (less_orders) available -= Amount(stock, "FT_EXISTENCIAPEDIDO");
    // Take rows of 5 (warehouse 1, lot A), 3 (warehouse 1, lot B) and 4 (warehouse 2, lot A),
    // asked for warehouse 1 with per_warehouse. Without a lot the total is 12 and warehouse_stock
    // 8; with lot A the total is 8, the warehouse's rows of any lot, and warehouse_stock 5.
    if (lot.empty() || (per_warehouse && own_warehouse)) total += available;
    if (per_warehouse && own_warehouse && (lot.empty() || stock.FieldByName("FT_LOTE")->AsString() == lot))
      warehouse_stock += available;
  }
  return total;
}

// Decides whether a product row is listed. The cheap tests on flags come first, because the last
// one searches the stock table for every product that reaches it.
void TStockLookup::FilterRecord(nuxtor::TDataSet& products, bool& accept) {
  const bool per_warehouse = products.FieldByName("FI_DEPOSITOS")->AsBoolean();
  if (data_.ShowEmpty || (!per_warehouse && !data_.ProductosSinDeposito)) {
    accept = true;
    return;
  }
  // In a sale, products of classifications other than 0 and 3 are listed whatever their stock.
  if (EsVenta()) {
    const int32_t kind = products.FieldByName("FI_CLASIFICACION")->AsInteger();
    if (kind != 0 && kind != 3) {
      accept = true;
      return;
    }
  }
  Currency detailed;
  // A non-zero FI_MANEJOINVENTARIO totals the product's rows, while zero looks at one row only.
  // Stock must be above zero; exactly zero hides the product.
  accept = FindExistencia(detailed, products.FieldByName("FI_MANEJOINVENTARIO")->AsInteger() != 0, per_warehouse,
                          DepSource, products.FieldByName("FI_CODIGO")->AsString(), "", 0) > Currency();
}

void TStockLookup::SetCostosProducto(const std::string& code) {
  // During a load the first reading of a product's costs serves all its lines, so a change made
  // meanwhile is seen only by the next load.
  if (carga_.depth > 0) {
    if (const auto kept = carga_.costos.find(code); kept != carga_.costos.end()) {
      data_.CostosProducto = kept->second;
      return;
    }
  }
  // Cleared first, so that a product with no cost record ends with default costs and not those of
  // the product before it.
  data_.CostosProducto = RegCostos();
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  {
    TTableStateGuard guard(fixed);
    if (fixed.IndexName() != "") fixed.SetIndexName("");
    if (fixed.FindKey({Variant("B"), Variant(code)})) {
      data_.CostosProducto = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
      ReadFixedCostos(data_.CostosProducto);
    }
  }
  // A product without a record is kept too, which saves repeating a search that found nothing.
  if (carga_.depth > 0) carga_.costos.emplace(code, data_.CostosProducto);
}

// Calls may nest: the depth is counted and only the first opens the walk. With the stock table
// closed no walk is opened, but costs and lots are still kept.
void TStockLookup::BeginCarga() {
  if (carga_.depth++ == 0 && modules_.InventarioFiles.FT_INVDEPO.Active()) carga_.walk.emplace(*this);
}

// The last matching call frees the walk, which gives the stock table back its state, and drops
// what was kept. A call without a BeginCarga does nothing.
void TStockLookup::EndCarga() {
  if (carga_.depth > 0 && --carga_.depth == 0) {
    carga_.walk.reset();
    carga_.costos.clear();
    carga_.lotes.clear();
  }
}

// Loads the costs and derives the tax fields that TaxOf and BuildNodoLote read, so it must run
// before a product's entries are built. A tax amount is zero unless the tax is enabled, the
// product is not exempt from it and the operation is not exempt; the percentage and exemption
// flags are copied regardless.
void TStockLookup::GetCostosProducto(const std::string& code) {
  SetCostosProducto(code);
  const RegCostos& c = data_.CostosProducto;
  const TKelvoSettings& s = Settings();
  data_.MtoImpuesto1Prd = s.Impuesto1 && !c.Excento1 && !data_.ExcentoImpuestos ? c.MImpuesto1 : Currency();
  data_.MtoImpuesto1Porcent = c.PorcentImp1;
  data_.MtoImpuesto1Exento = c.Excento1;
  data_.MtoImpuesto2Prd = s.Impuesto2 && !c.Excento2 && !data_.ExcentoImpuestos ? c.MImpuesto2 : Currency();
  data_.MtoImpuesto2Porcent = c.PorcentImp2;
  data_.MtoImpuesto2Exento = c.Excento2;
  data_.MtoImpuestoPercibido = c.Percibido;
}

// Divides by the operation's exchange factor and rounds to the configured decimals in whole
// numbers. With 2 decimals, 100 over 36.5 gives 273.97, rounded to 274 hundredths, that is 2.74. A
// zero factor answers zero instead of dividing.
Currency TStockLookup::DivFactor(Currency value) const {
  const Currency factor = data_.FactorMonedaCurso;
  if (factor == Currency()) return Currency();
  // The clamp keeps the unit from exceeding the scale of Currency, so that kScale / unit below is
  // a whole number and not zero.
  const int decimals = std::clamp(Settings().DecimalAllowMto, 0, Currency::kDecimals);
  __int128 unit = 1;  // 10^decimals
  for (int i = 0; i < decimals; ++i) unit *= 10;
  // The product is taken in 128 bits because a large scaled amount times the unit can pass 64. The
  // scales of value and factor cancel out in the division.
  const __int128 quotient = money_detail::DivideRounded(static_cast<__int128>(value.Scaled()) * unit, factor.Scaled());
  return Currency::FromScaled(static_cast<int64_t>(quotient * (Currency::kScale / unit)));
}

// Gives a cost in the operation's currency, from the lot's own figures when `local` is passed and
// from the product's cost record otherwise. The cases run from no conversion, through dividing the
// local cost by the factor, to taking the foreign cost as it stands.
Currency TStockLookup::ConversionMoneda(int32_t currency, const RegCostos& record, std::optional<Currency> local,
                                        std::optional<Currency> foreign) const {
  const int kind = data_.SourceOperacion;
  const int32_t local_currency = CodigoMoneda(Settings().CodigoMonedaLocal);
  const bool current_cost_kind = TransaccionesdeCompras.Contains(kind);  // 5 to 8 and 23
  const bool fields = local.has_value();
  // The operation is in local currency, or imported costs are not in use: the local figure goes
  // out unchanged.
  if (data_.MonedaOperacion == 0 || data_.MonedaOperacion == local_currency || !data_.UtilizaCostosImportados) {
    if (fields) return *local;
    return current_cost_kind || kind == _Cargos ? record.CostoActualBs : record.CostoPromedioBs;
  }
  // The operation is in a foreign currency that is not the product's, so its stored foreign cost
  // does not apply and the local one is divided by the factor.
  if (currency == 0 || currency == local_currency || currency != data_.MonedaOperacion) {
    if (fields) return DivFactor(*local);
    return DivFactor(current_cost_kind ? record.CostoActualBs : record.CostoPromedioBs);
  }
  // Product and operation share the foreign currency. Outside sales the stored foreign cost is
  // used directly; a sale still divides the local cost, so 365 at a factor of 36.5 becomes 10.
  if (fields) return EsVenta() ? DivFactor(*local) : foreign.value_or(Currency());
  return EsVenta() ? DivFactor(record.CostoPromedioBs) : record.CostoActualEx;
}

// `amount` is a percentage or a fixed sum according to `percent`: for a price of 50 and an amount
// of 16 the tax is 8 in the first case and 16 in the second. Only the percentage result is
// rounded.
Currency TStockLookup::TaxOf(Currency price, Currency amount, bool percent) const {
  if (amount == Currency() || data_.ExcentoImpuestos) return Currency();
  if (!percent) return amount;
  return Currency::MulDiv(price, amount, Currency::FromInteger(100)).RoundTo(Settings().DecimalAllowMto);
}

// Reprices an entry from the imported price of the current lot row: 10 at a factor of 36.5 gives
// 365, and a 16 percent tax is then 58.40. The taxes are worked out after the price because they
// are based on it. Without a positive factor and imported price the node is left untouched.
bool TStockLookup::ReviewPrecioDolares(RegItemCombo& node) {
  const double factor = Settings().FactorAplicar;
  const Currency imported = Amount(modules_.InventarioFiles.FL_INVLOTES, "FL_PRECIOIMPORTADO");
  if (!(factor > 0) || imported <= Currency()) return false;
  node.Precio = (imported * Currency::FromDouble(factor)).RoundTo(Settings().DecimalAllowMto);
  node.Iva1 = TaxOf(node.Precio, data_.MtoImpuesto1Prd, data_.MtoImpuesto1Porcent);
  node.Iva2 = TaxOf(node.Precio, data_.MtoImpuesto2Prd, data_.MtoImpuesto2Porcent);
  return true;
}

// Builds one picker entry, or none when there is nothing to offer. Source 1 reads the current row
// of the lot table; otherwise the entry is the size called `name` or, with no name, the current
// row of the stock table. The caller must have placed those cursors and loaded the product's
// costs.
std::optional<RegItemCombo> TStockLookup::BuildNodoLote(int32_t warehouse, const std::string& code,
                                                        const std::string& description, bool show_decimals,
                                                        int source, const std::string& name, Currency cost,
                                                        int32_t currency) {
  TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
  TNUXTORTable& stock = modules_.InventarioFiles.FT_INVDEPO;
  Currency detailed;
  Currency existencia;
  // Inside a walk the stock table is refreshed and on its key once for all
  // the entries (TStockWalk); alone, FindExistencia does both.
  auto existencia_de = [&](const std::string& lot, int32_t lot_random) {
    return stock_ready_ ? ExistenciaEnFila(detailed, warehouse, code, lot, lot_random)
                        : FindExistencia(detailed, false, false, warehouse, code, lot, lot_random);
  };
  if (source == 1) {
    existencia = existencia_de(lots.FieldByName("FL_LOTE")->AsString(), lots.FieldByName("FL_RANDOM")->AsInteger());
  } else if (!name.empty()) {
    existencia = existencia_de(name, 0);
  } else {
    // Read from the current row without a search, because WalkExistencias is looping over this
    // table and a FindKey would move its cursor.
    existencia = Amount(stock, "FT_EXISTENCIA") - hooks_.ExistenciaEnOtrasOperaciones();
  }
  // Entries with no stock, or less than none, stay only when empty ones are shown or every lot or
  // size was asked for.
  const bool all = source == 1 ? data_.AllLotes : data_.AllTallas;
  if (existencia <= Currency() && !data_.ShowEmpty && !all) return std::nullopt;

  RegItemCombo node;
  node._Source = static_cast<uint8_t>(source);
  node.Descripcion = description;
  node._ShowDecimal = show_decimals;
  node.Existencia = existencia;
  if (source == 1) {
    const TKelvoSettings& s = Settings();
    node.NLote = lots.FieldByName("FL_LOTE")->AsString();
    node.NRandomLote = lots.FieldByName("FL_RANDOM")->AsInteger();
    const Currency local = Amount(lots, "FL_COSTO");
    const Currency foreign = Amount(lots, "FL_COSTOIMPORTADO");
    node.Costo = ConversionMoneda(currency, data_.CostosProducto, local, foreign);
    node.CostoActual = local;
    node.CostoDolares = foreign;
    if (hooks_.LaVentaEsImportada()) {
      // The price comes from the hook, so the lot's stored taxes no longer match it and are
      // computed again.
      node.Precio =
          hooks_.ReturnPrecioImportado(currency, Amount(lots, "FL_PRECIOSINIMPUESTO"), Amount(lots, "FL_PRECIOIMPORTADO"));
      node.Iva1 = TaxOf(node.Precio, data_.MtoImpuesto1Prd, data_.MtoImpuesto1Porcent);
      node.Iva2 = TaxOf(node.Precio, data_.MtoImpuesto2Prd, data_.MtoImpuesto2Porcent);
    } else {
      node.Iva1 = data_.ExcentoImpuestos || !s.Impuesto1 ? Currency() : Amount(lots, "FL_MONTOIMPUESTO1");
      node.Iva2 = data_.ExcentoImpuestos || !s.Impuesto2 ? Currency() : Amount(lots, "FL_MONTOIMPUESTO2");
      node.Precio = Amount(lots, "FL_PRECIOSINIMPUESTO");
      // Comes last because it replaces the price and taxes just set; when it does not apply, the
      // lot's stored figures stand.
      ReviewPrecioDolares(node);
    }
  } else {
    node.NLote = name.empty() ? stock.FieldByName("FT_LOTE")->AsString() : name;
    // Costs of a size are the product's, worked out once by AddTallas before the walk, not read
    // for each row.
    node.Costo = cost;
    node.CostoActual = data_.CostoActualNacional;
    node.CostoDolares = data_.CostoActualDolares;
  }
  data_.NodosCombo = node;
  return node;
}

// A lot is expired from its expiry date on, that day included. `expired` is reported even when the
// lot is not rejected, so the entry can carry a warning; a lot without an expiry date is neither.
bool TStockLookup::LoteRechazado(TDateTime expiry, bool lots_expire, bool& expired) const {
  expired = false;
  if (!(expiry > 0)) return false;
  expired = expiry <= posting::FechaSistemaDate();
  return data_.ActiveVencimientos && lots_expire && expired;
}

// An unknown category counts as one whose lots do not expire.
bool TStockLookup::LotesVencen(const std::string& category) {
  TNUXTORTable& categories = modules_.InventarioFiles.FD_CATEGORIAS;
  TTableStateGuard guard(categories);
  if (categories.IndexName() != "") categories.SetIndexName("");
  return categories.FindKey({Variant(category)}) && categories.FieldByName("FD_VENCIMIENTO")->AsBoolean();
}

// The entry stands for a lot still to be created, so it skips the stock test and carries no cost
// or price.
void TStockLookup::AddNuevoLote(TItemPicker& picker, const std::string& description) {
  RegItemCombo node;
  node.NewLote = true;
  node.NLote = kNuevoLote;
  node._Source = 1;
  node.Descripcion = description;
  picker.Add("Nuevo Lote " + description, node);
}

// Adds an entry for each acceptable lot of the product. The answer tells whether the product has
// lot rows, not whether any was listed, so a caller can tell a product without lots from one whose
// lots are all out of stock or expired.
bool TStockLookup::WalkLotes(int32_t warehouse, TItemPicker& picker, bool lots_expire, const std::string& code,
                             const std::string& description, bool show_decimals, int32_t currency) {
  TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
  data_.FilterString.clear();
  TTableStateGuard guard(lots);
  lots.SetIndexName("FL_KEYLOAD");
  const nuxtor::TKeyValues key{Variant(kTipoLote), Variant(code)};
  lots.SetRange(key, key);
  const bool had_rows = !lots.IsEmpty();
  // The range is the product's lot rows (type and code); status and
  // visibility are judged below, so no filter is compiled for every call.
  lots.SetOnFilterRecord(nullptr);
  lots.SetFiltered(false);
  // Opened once around the loop, so the stock of each lot is a plain key search without a refresh.
  TStockWalk walk(*this);
  for (lots.First(); !lots.Eof(); lots.Next()) {
    const bool status = lots.FieldByName("FL_STATUS")->AsBoolean();
    // Skips a row only when its status is false and StatusP is true; with StatusP false, rows of
    // either status pass.
    if (status != data_.StatusP && !status) continue;
    if (!lots.FieldByName("FL_VISIBLE")->AsBoolean()) continue;
    // A null expiry becomes 0, which LoteRechazado reads as no expiry.
    const TDateTime expiry = lots.FieldByName("FL_VENCIMIENTO")->IsNull() ? 0 : lots.FieldByName("FL_VENCIMIENTO")->AsDateTime();
    bool expired = false;
    if (LoteRechazado(expiry, lots_expire, expired)) continue;
    std::optional<RegItemCombo> node = BuildNodoLote(warehouse, code, description, show_decimals, 1, "", Currency(), currency);
    if (!node) continue;
    node->Vencimiento = expiry;
    node->WarmVencido = expired;
    // BuildNodoLote stored the node before its expiry was known, so the shared copy is written
    // again, and before the node is moved into the picker.
    data_.NodosCombo = *node;
    picker.Add(lots.FieldByName("FL_LOTE")->AsString() + " " + description, std::move(node));
  }
  return had_rows;
}

// Refills the picker for one product and answers the index to select. Entry 0 is a blank without a
// node, so 0 means nothing is chosen.
int TStockLookup::AddLotes(int32_t warehouse, nuxtor::TDataSet& product, TItemPicker& picker) {
  TInsideCombo inside(data_.InsideCombo);
  const std::string code = product.FieldByName("FI_CODIGO")->AsString();
  const std::string category = product.FieldByName("FI_CATEGORIA")->AsString();
  const std::string description = product.FieldByName("FI_DESCRIPCION")->AsString();
  const bool show_decimals = product.FieldByName("FI_EXISTDECIMAL")->AsBoolean();
  const int32_t currency = CodigoMoneda(product.FieldByName("FI_MONEDA")->AsString());
  GetCostosProducto(code);
  const bool lots_expire = LotesVencen(category);
  picker.Clear();
  // Unsorted, so the blank stays first, a new lot follows it and the lots keep the order of the
  // index.
  picker.SetSorted(false);
  picker.Add("", std::nullopt);
  const int kind = data_.SourceOperacion;
  // These kinds may always open a new lot; quotes and orders, further down, only when the product
  // has no lot rows at all.
  if (kind == _Cargos || kind == _OrdenCompra || kind == _Compras || kind == _NEntregaCompras || kind == _OrdenServicio)
    AddNuevoLote(picker, description);
  const bool had_rows = WalkLotes(warehouse, picker, lots_expire, code, description, show_decimals, currency);
  if (!had_rows && (kind == _Presupuestos || kind == _Pedidos)) AddNuevoLote(picker, description);
  // Fewer than two entries means only the blank is there.
  return picker.Count() < 2 ? 0 : GetDelCodigoUnicoAsociado(code, picker);
}

// Adds to the picker without clearing it and does not load costs: GetCostosProducto must have run
// for this product. In a load the lots of a product and warehouse are walked once and later lines
// get copies.
void TStockLookup::AddLotes(int32_t warehouse, TItemPicker& picker, const std::string& category,
                            const std::string& code, const std::string& description, bool show_decimals,
                            int32_t currency) {
  TInsideCombo inside(data_.InsideCombo);
  if (carga_.depth == 0) {
    WalkLotes(warehouse, picker, LotesVencen(category), code, description, show_decimals, currency);
    return;
  }
  // The key is code and warehouse only, so repeated lines of a product reuse the description,
  // currency and stock of its first one in the load.
  auto kept = carga_.lotes.find({code, warehouse});
  if (kept == carga_.lotes.end()) {
    // Walked into a picker of its own, so that what the caller's picker already held is not kept
    // along with the lots.
    TItemPicker walked;
    WalkLotes(warehouse, walked, LotesVencen(category), code, description, show_decimals, currency);
    kept = carga_.lotes.emplace(std::make_pair(code, warehouse), walked.Entries()).first;
  }
  for (const TPickerEntry& entry : kept->second) picker.Add(entry.Text, entry.Node);
}

// Lists the sizes that have a stock row in RealDeposito. That field and CostoPromedio must be set
// beforehand.
void TStockLookup::WalkExistencias(TItemPicker& picker, const std::string& code, const std::string& description,
                                   bool show_decimals, int32_t currency) {
  TNUXTORTable& stock = modules_.InventarioFiles.FT_INVDEPO;
  TTableStateGuard guard(stock);
  stock.SetIndexName("FT_KEYLOAD");
  const nuxtor::TKeyValues key{Variant(data_.RealDeposito), Variant(code)};
  stock.SetRange(key, key);
  stock.SetOnFilterRecord(nullptr);
  stock.SetFilter("FT_CODIGOPRODUCTO = " + FilterLiteral(code) + " AND " + "FT_CODIGODEPOSITO = " +
                  std::to_string(data_.RealDeposito) + " AND " + "FT_TIPO    = " + "4" + " AND " + "FT_VISIBLE = " +
                  "True");
  stock.SetFiltered(true);
  for (stock.First(); !stock.Eof(); stock.Next()) {
    // Tested again in code, so a row must pass both the filter and this check; the type written in
    // the filter has to agree with kTipoExistencia or nothing would be listed.
    if (!stock.FieldByName("FT_VISIBLE")->AsBoolean() ||
        stock.FieldByName("FT_TIPO")->AsInteger() != kTipoExistencia)
      continue;
    std::optional<RegItemCombo> node =
        BuildNodoLote(data_.RealDeposito, code, description, show_decimals, 2, "", data_.CostoPromedio, currency);
    if (node) picker.Add(stock.FieldByName("FT_LOTE")->AsString() + " " + description, std::move(node));
  }
}

// Refills the picker with the product's sizes and answers the index to select, 0 when only the
// blank is there.
int TStockLookup::AddTallas(int32_t warehouse, nuxtor::TDataSet& product, TItemPicker& picker) {
  TInsideCombo inside(data_.InsideCombo);
  hooks_.DisplayCodeForma(1);
  data_.RealDeposito = DepSource;
  const std::string code = product.FieldByName("FI_CODIGO")->AsString();
  hooks_.DisplayCodeForma(2);
  const std::string description = product.FieldByName("FI_DESCRIPCION")->AsString();
  const bool show_decimals = product.FieldByName("FI_EXISTDECIMAL")->AsBoolean();
  const std::string category = product.FieldByName("FI_CATEGORIA")->AsString();
  const int32_t currency = CodigoMoneda(product.FieldByName("FI_MONEDA")->AsString());
  GetCostosProducto(code);
  // Must come before the walk, which takes its range from RealDeposito: stock of a product not
  // kept by warehouse lies under kSinDeposito.
  if (!product.FieldByName("FI_DEPOSITOS")->AsBoolean()) data_.RealDeposito = kSinDeposito;
  hooks_.DisplayCodeForma(3);
  data_.CostoPromedio = ConversionMoneda(currency, data_.CostosProducto, std::nullopt, std::nullopt);
  data_.CostoActualNacional = data_.CostosProducto.CostoActualBs;
  data_.CostoActualDolares = data_.CostosProducto.CostoActualEx;
  hooks_.DisplayCodeForma(4);
  picker.Clear();
  // Sorted, yet the blank remains at index 0: every other text holds at least a space and so sorts
  // after it.
  picker.SetSorted(true);
  picker.Add("", std::nullopt);
  // Either every size the category defines, in stock or not, or only those with a stock row.
  if (data_.AllTallas) {
    LoadMatricesInventario(warehouse, picker, category, code, description, show_decimals, currency);
  } else {
    WalkExistencias(picker, code, description, show_decimals, currency);
  }
  hooks_.DisplayCodeForma(5);
  const int selected = picker.Count() < 2 ? 0 : GetDelCodigoUnicoAsociado(code, picker);
  hooks_.DisplayCodeForma(6);
  hooks_.DisplayCodeForma(7);
  return selected;
}

// Adds to the picker without clearing or selecting. It reads CostosProducto as it stands, so the
// costs of this very product must have been loaded before the call.
void TStockLookup::AddTallas(int32_t warehouse, TItemPicker& picker, const std::string& category,
                             const std::string& code, const std::string& description, bool show_decimals,
                             bool per_warehouse, int32_t currency) {
  TInsideCombo inside(data_.InsideCombo);
  data_.RealDeposito = per_warehouse ? DepSource : kSinDeposito;
  data_.CostoPromedio = ConversionMoneda(currency, data_.CostosProducto, std::nullopt, std::nullopt);
  data_.CostoActualNacional = data_.CostosProducto.CostoActualBs;
  data_.CostoActualDolares = data_.CostosProducto.CostoActualEx;
  if (data_.AllTallas) {
    LoadMatricesInventario(warehouse, picker, category, code, description, show_decimals, currency);
  } else {
    WalkExistencias(picker, code, description, show_decimals, currency);
  }
}

// Builds the names of a category's sizes from its two axes. Sizes S and M with colours Rojo and
// Azul give S/Rojo, S/Azul, M/Rojo and M/Azul, the second axis running fastest. An unknown
// category gives none.
std::vector<std::string> NombresMatriz(TNUXTORTable& categories, const std::string& category) {
  int nx = 0;
  int ny = 0;
  std::vector<std::string> sizes;
  std::vector<std::string> colours;
  {
    TTableStateGuard guard(categories);
    if (categories.IndexName() != "") categories.SetIndexName("");
    if (categories.FindKey({Variant(category)})) {
      nx = categories.FieldByName("FD_TALLAS_EJEX")->AsInteger();
      ny = categories.FieldByName("FD_TALLAS_EJEY")->AsInteger();
      if (nx > 0) sizes = TextLines(categories.FieldByName("FD_DETALLE_EJEX")->AsString());
      if (ny > 0) colours = TextLines(categories.FieldByName("FD_DETALLE_EJEY")->AsString());
    }
  }
  std::vector<std::string> names;
  // With one axis empty its count is zero, so nx + ny is the length of the other and the names
  // carry no slash.
  if (nx < 1 || ny < 1) {
    for (int i = 0; i < nx + ny; ++i) names.push_back(nx < 1 ? Item(colours, i) : Item(sizes, i));
  } else {
    for (int x = 0; x < nx; ++x)
      for (int y = 0; y < ny; ++y) names.push_back(Item(sizes, x) + "/" + Item(colours, y));
  }
  return names;
}

// Looks up each name as a lot with random number 0. Both callers come here only with AllTallas
// set, so sizes without stock are listed too.
void TStockLookup::LoadMatricesInventario(int32_t warehouse, TItemPicker& picker, const std::string& category,
                                          const std::string& code, const std::string& description,
                                          bool show_decimals, int32_t currency) {
  const std::vector<std::string> names = NombresMatriz(modules_.InventarioFiles.FD_CATEGORIAS, category);
  TStockWalk walk(*this);
  for (const std::string& name : names) {
    std::optional<RegItemCombo> node =
        BuildNodoLote(warehouse, code, description, show_decimals, 2, name, data_.CostoPromedio, currency);
    if (node) picker.Add(name + " " + description, std::move(node));
  }
}

// Chooses the entry to preselect: the one named by CodeLoteTallaUnico, else the lot of the line
// above when it is the same product, else the first after the blank. With entries blank, A, B and
// C, a code of C gives 3 and a line above with B gives 2. Callers make sure that index 1 exists.
int TStockLookup::GetDelCodigoUnicoAsociado(const std::string& code, const TItemPicker& picker) {
  int result = 1;
  auto find = [&](const std::string& lot) {
    for (int i = 0; i < picker.Count(); ++i) {
      const auto& node = picker.Entries()[i].Node;
      if (node && node->NLote == lot) return i;
    }
    return -1;
  };
  // A code that is set but not listed falls back to 1; the line above is not consulted then.
  if (!data_.CodeLoteTallaUnico.empty()) {
    if (const int i = find(data_.CodeLoteTallaUnico); i >= 0) result = i;
  } else if (const RegItemsProducto* above = hooks_.LineaAnteriorSeleccionada();
             above != nullptr && above->RealCode.str() == code) {
    if (const int i = find(above->NloteMatriz.str()); i >= 0) result = i;
  }
  // The code serves one filling only; left in place it would steer the selection for the next
  // product.
  data_.CodeLoteTallaUnico.clear();
  return result;
}
