/*
 * Turns the warehouses, lots or matrix cells and stock rows of one product into editable lines,
 * totals them and writes the edited ones back. ActiveBodegas builds a line per warehouse and cell,
 * and where_ indexes the listed ones by key so that a rebuild finds what was typed before. Lines
 * of forbidden warehouses go to hidden_, which the totals read and SaveData does not. SaveData
 * decides what to write by comparing a line with the AntExistenc and AntPuesto it got when first
 * built.
 */
#include "inventory/editors/stock_lines.h"

#include <algorithm>

#include "core/data/table_state_guard.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

constexpr size_t kTextWidth = 60;

// A zero divisor yields 0, so CostoDetallado is 0 for a product without stock instead of dividing
// by zero.
Currency Divide(Currency a, Currency b) { return b == Currency() ? Currency() : a / b; }

// The values must stay in the field order of the index chosen with SetIndexName(""), on which both
// the load and the save search.
nuxtor::TKeyValues RowKey(const std::string& code, int32_t warehouse, const std::string& lote, int32_t key) {
  return {nuxtor::Variant(kStockRowType), nuxtor::Variant(code), nuxtor::Variant(warehouse), nuxtor::Variant(lote),
          nuxtor::Variant(key)};
}

// The description cut or padded to 60 characters, then the lot: a sorted
// list orders by warehouse, then lot.
std::string SortedText(const std::string& description, const std::string& lote) {
  // Equal widths let the warehouse decide before the lot: "Norte" gets 55 spaces and then "L1".
  std::string text = description.substr(0, kTextWidth);
  text.resize(kTextWidth, ' ');
  return text + lote;
}

}  // namespace

// The three go together: where_ holds positions in lines_ and would otherwise point at lines that
// are gone.
void StockLines::Clear() {
  lines_.clear();
  hidden_.clear();
  where_.clear();
}

// The caller selects the index first. The figures are zeroed before the search, so a miss leaves
// nothing from an earlier read; AntPuesto is left to the caller.
bool StockLines::FindExistencia(nuxtor::TNUXTORTable& stock, const std::string& code, int32_t warehouse,
                                const std::string& lote, int32_t key, TExistencia& line) {
  line.Existencia = line.ExistDetallada = line.AntExistenc = Currency();
  line.Puesto.clear();
  if (!stock.FindKey(RowKey(code, warehouse, lote, key))) return false;
  line.Existencia = stock.FieldByName("FT_EXISTENCIA")->AsCurrency();
  line.ExistDetallada = stock.FieldByName("FT_EXISTENCIADETALLADA")->AsCurrency();
  line.AntExistenc = line.Existencia;
  line.Puesto = stock.FieldByName("FT_PUESTO")->AsString();
  return true;
}

// Assembles the result in local containers while lines_ and where_ still answer for the previous
// build. Hidden lines are not indexed, so they are built afresh on each call.
StockLines::TBuild StockLines::ActiveBodegas(bool keep, const TStockSource& source, nuxtor::TNUXTORTable* stock) {
  if (!keep) Clear();
  size_t q = 1, r = 1;
  if (source.IncludeLote == 1) {
    q = source.LotsEnabled ? source.Lots.size() : 0;
  } else if (source.IncludeLote == 2) {
    q = static_cast<size_t>(std::max(source.EjeX, 0));
    r = static_cast<size_t>(std::max(source.EjeY, 0));
    // One axis alone counts as a single row or column: 5 by 0 becomes 5 by 1. With both at 0, q
    // stays 0 and there is no matrix.
    if (q != 0 || r != 0) {
      q = std::max<size_t>(q, 1);
      r = std::max<size_t>(r, 1);
    }
  }
  // With nothing to split by, the old lines go even under keep, typed values included.
  if (q == 0) {
    Clear();
    return source.IncludeLote == 1 ? TBuild::SinLotes : TBuild::SinMatriz;
  }
  const bool read = stock != nullptr && (source.Operation == 2 || source.InInfoShow);
  // Optional, so that the guard exists only when the table is read, yet lives past this block
  // until the loops have finished reading.
  std::optional<TTableStateGuard> guard;
  if (read) {
    guard.emplace(*stock);
    stock->Refresh();
    stock->SetIndexName("");
  }
  const bool sorted = source.IncludeLote == 1 && source.OkDepositos;
  std::vector<TWarehouse> warehouses = source.Warehouses;
  if (!source.OkDepositos) warehouses = {{kLineaSinDeposito, source.NameProduct, source.ProductActive}};
  std::vector<TExistencia> built;
  std::map<TKey, size_t> where;
  hidden_.clear();
  for (const TWarehouse& warehouse : warehouses) {
    // Runs across both inner loops and restarts per warehouse: in a 2 by 3 matrix, i = 1 and j = 2
    // is cell 5, the sixth title.
    size_t cell = 0;
    for (size_t i = 0; i < q; ++i) {
      for (size_t j = 0; j < r; ++j, ++cell) {
        std::string lote;
        int32_t lote_key = 0;
        const TLotLine* lot = nullptr;
        if (source.IncludeLote == 1) {
          lot = &source.Lots[i];
          lote = lot->Lote;
          lote_key = lot->RandomPos;
        } else if (source.IncludeLote == 2 && cell < source.TallasX.size()) {
          lote = source.TallasX[cell];
        }
        const TKey key{warehouse.Codigo, lote, lote_key};
        TExistencia line;
        const auto existing = where_.find(key);
        if (existing != where_.end()) {
          // OkRec: typed stock and location stay; cost and price follow
          // the lot or the calculator.
          line = lines_[existing->second];
          line.NewRecord = false;
          if (!source.OkDepositos) {
            line.Texto = source.NameProduct;
            line.Activo = source.ProductActive;
          }
        } else {
          line._Deposito = warehouse.Codigo;
          line.LoteE = lote;
          line.LoteAutoIncr = lote_key;
          if (read) FindExistencia(*stock, source.KeyProducto, warehouse.Codigo, lote, lote_key, line);
          // Copied after FindExistencia has filled Puesto. Without a stock row both stay empty, so
          // an untouched line is not written by SaveData.
          line.AntPuesto = line.Puesto;
          line.Activo = warehouse.Status;
          line.Texto = sorted ? SortedText(warehouse.Descripcion, lote) : warehouse.Descripcion;
        }
        line.CostoAlmacen = lot != nullptr ? lot->Costo : source.CostoPromedio;
        if (lot != nullptr) line.PrecioE = lot->Precio;
        const bool shown = line.Existencia != Currency() || !source.InInfoShow || !line.Puesto.empty();
        // Tested before shown, so a forbidden warehouse never reaches the list or the index,
        // whatever stock it has.
        if (source.Forbidden.contains(warehouse.Codigo)) {
          hidden_.push_back(std::move(line));
        } else if (shown) {
          where.emplace(key, built.size());
          built.push_back(std::move(line));
        }
      }
    }
  }
  // Sorting moves the lines, so the positions noted while building no longer hold and the index is
  // made again.
  if (sorted) {
    std::stable_sort(built.begin(), built.end(),
                     [](const TExistencia& a, const TExistencia& b) { return a.Texto < b.Texto; });
    where.clear();
    for (size_t i = 0; i < built.size(); ++i)
      where.emplace(TKey{built[i]._Deposito, built[i].LoteE, built[i].LoteAutoIncr}, i);
  }
  lines_ = std::move(built);
  where_ = std::move(where);
  return TBuild::Built;
}

Currency StockLines::TotExistencia() const {
  Currency total;
  for (const auto* list : {&lines_, &hidden_})
    for (const TExistencia& line : *list) total += line.Existencia;
  return total;
}

Currency StockLines::TotDetallada() const {
  Currency total;
  for (const auto* list : {&lines_, &hidden_})
    for (const TExistencia& line : *list) total += line.ExistDetallada;
  return total;
}

// Rounding comes before adding: 1.25 at 0.3333 counts as 0.4166, and two such lines make 0.8332.
Currency StockLines::TotalCostoInv() const {
  Currency total;
  for (const auto* list : {&lines_, &hidden_})
    for (const TExistencia& line : *list) total += (line.Existencia * line.CostoAlmacen).RoundTo(4);
  return total;
}

// With 3 detailed, a total cost of 50, a stock of 10 and a capacity of 5: 50 / 10 = 5, 5 / 5 = 1,
// and the result is 3.
Currency StockLines::CostoDetallado(Currency capacity) const {
  return TotDetallada() * Divide(Divide(TotalCostoInv(), TotExistencia()), capacity);
}

// AntExistenc stays as loaded, so once a save stands the lines must be built again without keep
// before another one; otherwise the same difference would be added twice.
void StockLines::SaveData(nuxtor::TNUXTORTable& stock, const std::string& code,
                          const std::function<void(int32_t)>& audit) const {
  TTableStateGuard guard(stock);
  stock.Refresh();
  stock.SetIndexName("");
  for (const TExistencia& line : lines_) {
    const bool stock_changed = line.Existencia != line.AntExistenc;
    if (!stock_changed && line.Puesto == line.AntPuesto) continue;
    if (stock.FindKey(RowKey(code, line._Deposito, line.LoteE, line.LoteAutoIncr))) {
      stock.Edit();
      if (stock_changed) {
        nuxtor::TField* existencia = stock.FieldByName("FT_EXISTENCIA");
        // A visible row receives only the typed difference, which keeps changes made to it since
        // loading: loaded 10, typed 12, now 7 in the table gives 9. A row not visible takes the
        // typed figure whole.
        const Currency now = stock.FieldByName("FT_VISIBLE")->AsBoolean()
                                 ? existencia->AsCurrency() + (line.Existencia - line.AntExistenc)
                                 : line.Existencia;
        existencia->SetAsCurrency(now);
        stock.FieldByName("FT_INVENTARIOINICIALUND")->SetAsCurrency(now);
      }
    } else {
      if (audit) audit(line._Deposito);
      // No row exists to add a difference to, so the typed stock is stored as it stands. A line
      // with only a location gets a row too, with stock 0.
      stock.Append();
      stock.FieldByName("FT_TIPO")->SetAsInteger(kStockRowType);
      stock.FieldByName("FT_CODIGOPRODUCTO")->SetAsString(code);
      stock.FieldByName("FT_CODIGODEPOSITO")->SetAsInteger(line._Deposito);
      stock.FieldByName("FT_LOTE")->SetAsString(line.LoteE);
      stock.FieldByName("FT_EXISTENCIA")->SetAsCurrency(line.Existencia);
      stock.FieldByName("FT_LOTEAUTOINCREMENT")->SetAsInteger(line.LoteAutoIncr);
      stock.FieldByName("FT_INVENTARIOINICIALUND")->SetAsCurrency(line.Existencia);
    }
    stock.FieldByName("FT_PUESTO")->SetAsString(line.Puesto);
    // From here on the row counts as visible, so later saves add differences to it.
    stock.FieldByName("FT_VISIBLE")->SetAsBoolean(true);
    stock.Post();
  }
}
