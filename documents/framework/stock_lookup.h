// TStockLookup: what a document window needs to know of a product while a
// line is entered or loaded, without a display: its stock (per warehouse,
// per lot, net of what orders and layaways hold), its costs in the
// document's currency, and the entries of the lot and size/colour pickers
// (TItemPicker), which the window's SelectDescripcion only shows.
//
// It works on the window's state (TTransaccionData: options, costs of the
// product, the last entry built) and calls the window's hooks through
// IStockLookupHooks.
//
// Invariants:
//  1. Every operation leaves the shared tables it touches (stock per
//     warehouse, lots, categories, statistics) with the index, range,
//     filter and filter event it found, on every path (TTableStateGuard).
//  2. InsideCombo is true only while a picker is being filled; it is false
//     again when the filling ends, also by an exception.
//  3. Codes and lots enter filter texts only through FilterLiteral.
//  4. "÷ factor" is FactorMonedaCurso's exact quotient rounded half away
//     from zero to the amount decimals; 0 when the factor is 0.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/cost_record.h"
#include "core/data/table_state_guard.h"
#include "core/document_records.h"
#include "core/money.h"
#include "documents/framework/transaccion_data.h"

class TKelvoDataModules;
namespace nuxtor {
class TDataSet;
class TNUXTORTable;
}  // namespace nuxtor

// The window's hooks the look-ups call (the root document window fills
// them; its leaves override them).
class IStockLookupHooks {
 public:
  virtual ~IStockLookupHooks() = default;
  // Stock of the product held by other open operations.
  virtual Currency ExistenciaEnOtrasOperaciones() = 0;
  virtual bool LaVentaEsImportada() = 0;
  virtual Currency ReturnPrecioImportado(int32_t currency, Currency price, Currency imported) = 0;
  // Stage 1 to 7 of the size picker's filling.
  virtual void DisplayCodeForma(int step) = 0;
  // The line above the item list's selected line; nullptr when there is none.
  virtual const RegItemsProducto* LineaAnteriorSeleccionada() = 0;
};

// One entry of a picker: its text and its node; the empty first entry has
// no node.
struct TPickerEntry {
  std::string Text;
  std::optional<RegItemCombo> Node;
};

// The entries of a lot or size/colour picker. A sorted picker keeps its
// entries in the order of their texts without regard to case (an entry goes
// after those equal to it); an unsorted one in the order of adding.
class TItemPicker {
 public:
  void Clear() { entries_.clear(); }
  bool Sorted() const { return sorted_; }
  // Setting it sorts the entries already there.
  void SetSorted(bool sorted);
  // Adds an entry; answers its position.
  int Add(const std::string& text, std::optional<RegItemCombo> node);
  int Count() const { return static_cast<int>(entries_.size()); }
  const std::vector<TPickerEntry>& Entries() const { return entries_; }
  // An entry to change in place (its stock after a warehouse change).
  TPickerEntry& Entry(int index) { return entries_.at(static_cast<size_t>(index)); }

 private:
  std::vector<TPickerEntry> entries_;
  bool sorted_ = false;
};

// Warehouse of the stock row of a product that keeps no stock per warehouse.
inline constexpr int32_t kSinDeposito = -1;
// The new-lot entry's lot name.
inline constexpr const char* kNuevoLote = "*NUEVO*";
// FT_TIPO of the stock rows.
inline constexpr int32_t kTipoExistencia = 4;

class TStockLookup {
 public:
  // All three must outlive the look-up.
  TStockLookup(TKelvoDataModules& modules, TTransaccionData& data, IStockLookupHooks& hooks);
  TStockLookup(const TStockLookup&) = delete;
  TStockLookup& operator=(const TStockLookup&) = delete;

  // ---- Stock. REQUIRES: the stock table (SinvDep) is open.
  // Not summed: the row (code, warehouse, lot, lot id), else the same with
  // warehouse -1: FT_EXISTENCIA less ExistenciaEnOtrasOperaciones, and its
  // detailed stock; 0 without a row. Summed: Σ over the visible rows of
  // (code, by_warehouse ? warehouse : -1).
  Currency FindExistencia(Currency& detailed, bool summed, bool by_warehouse, int32_t warehouse,
                          const std::string& code, const std::string& lot, int32_t lot_random);
  // Σ over the visible rows of the product of stock less layaways (when
  // `less_layaways`) less orders (when `less_orders`); with a lot only the
  // given warehouse's rows count, and only `per_warehouse`. The warehouse's
  // share (rows of that lot, any lot when none is given) goes to
  // `warehouse_stock` when `per_warehouse`.
  Currency FindTotalExistencia(bool less_orders, bool less_layaways, Currency& warehouse_stock, int32_t warehouse,
                               bool per_warehouse, const std::string& code, const std::string& lot);
  // The filter of the product look-ups; `products` is on the row to judge.
  void FilterRecord(nuxtor::TDataSet& products, bool& accept);

  // ---- Costs.
  // CostosProducto from the product's statistics row (cleared without one),
  // then the tax fields of the window from it.
  void GetCostosProducto(const std::string& code);
  // The cost in the document currency: the local cost for a local document,
  // else the local cost divided by the factor, or the foreign cost a
  // purchase in that currency keeps; the optional fields are the lot's own
  // local and foreign costs.
  Currency ConversionMoneda(int32_t currency, const RegCostos& record, std::optional<Currency> local,
                            std::optional<Currency> foreign) const;
  // `value` ÷ FactorMonedaCurso (invariant 4).
  Currency DivFactor(Currency value) const;

  // ---- Pickers.
  // One entry: source 1 from the lots table's current row, source 2 from
  // the name given or, without one, from the stock table's current row.
  // Nothing when the stock is not above 0 and no option shows it. The entry
  // built is kept in NodosCombo.
  std::optional<RegItemCombo> BuildNodoLote(int32_t warehouse, const std::string& code, const std::string& description,
                                            bool show_decimals, int source, const std::string& name, Currency cost,
                                            int32_t currency);
  // Entry-row form: the product is `product`'s current row. Clears the
  // picker, adds the empty entry, the new-lot entry where the kind offers
  // it, and the lots. Answers the entry to select.
  int AddLotes(int32_t warehouse, nuxtor::TDataSet& product, TItemPicker& picker);
  // Loading form: only the lots, added to the picker as it is.
  void AddLotes(int32_t warehouse, TItemPicker& picker, const std::string& category, const std::string& code,
                const std::string& description, bool show_decimals, int32_t currency);
  // Entry-row form (sizes and colours, or the stock rows). Answers the
  // entry to select.
  int AddTallas(int32_t warehouse, nuxtor::TDataSet& product, TItemPicker& picker);
  // Loading form.
  void AddTallas(int32_t warehouse, TItemPicker& picker, const std::string& category, const std::string& code,
                 const std::string& description, bool show_decimals, bool per_warehouse, int32_t currency);
  // The category's size/colour matrix, one entry per size, colour or pair.
  void LoadMatricesInventario(int32_t warehouse, TItemPicker& picker, const std::string& category,
                              const std::string& code, const std::string& description, bool show_decimals,
                              int32_t currency);
  // The entry of CodeLoteTallaUnico, else of the lot of the line above when
  // it is of the same product, else 1. Clears CodeLoteTallaUnico.
  int GetDelCodigoUnicoAsociado(const std::string& code, const TItemPicker& picker);
  // With FactorAplicar above 0 and the lot's imported price above 0: the
  // node's price and taxes from that price; answers whether it did so.
  // REQUIRES: the lots table is on the lot.
  bool ReviewPrecioDolares(RegItemCombo& node);

  // Whether a lot row is refused, and whether it is expired (a lot expiring
  // on the working date is).
  bool LoteRechazado(TDateTime expiry, bool lots_expire, bool& expired) const;

  // ---- A stored document's load. Between BeginCarga and EndCarga nothing
  // writes the products' statistics rows, lots or stock, so a product's
  // cost record and its lot entries per warehouse (loading form) are read
  // for its first row and kept for the rest: the rows of a product cost one
  // read, whatever their number. Pairs nest; EndCarga of the outermost
  // drops what was kept.
  void BeginCarga();
  void EndCarga();

 private:
  // The lots of (code) as entries; answers whether the range held any row.
  bool WalkLotes(int32_t warehouse, TItemPicker& picker, bool lots_expire, const std::string& code,
                 const std::string& description, bool show_decimals, int32_t currency);
  void WalkExistencias(TItemPicker& picker, const std::string& code, const std::string& description,
                       bool show_decimals, int32_t currency);
  // Tax `amount` of a price: percentage or fixed amount; 0 when the tax is 0
  // or the document is exempt.
  Currency TaxOf(Currency price, Currency amount, bool percent) const;
  // Whether the category's lots expire (false for a missing category).
  bool LotesVencen(const std::string& category);
  void AddNuevoLote(TItemPicker& picker, const std::string& description);
  bool EsVenta() const;
  // The not-summed stock of FindExistencia. REQUIRES: the stock table is on
  // its primary index.
  Currency ExistenciaEnFila(Currency& detailed, int32_t warehouse, const std::string& code, const std::string& lot,
                            int32_t lot_random);
  // For the length of a walk: the stock table refreshed once, on its
  // primary index, put back at the end.
  class TStockWalk {
   public:
    explicit TStockWalk(TStockLookup& lookup);
    ~TStockWalk();
    TStockWalk(const TStockWalk&) = delete;
    TStockWalk& operator=(const TStockWalk&) = delete;

   private:
    TStockLookup& lookup_;
    nuxtor::TNUXTORTable& stock_;
    std::optional<TTableStateGuard> guard_;
    bool was_ready_ = false;  // an outer walk's
  };

  // The product's cost record and its window tax fields, the record read
  // from its statistics row (cleared without one) unless `kept` has it.
  void SetCostosProducto(const std::string& code);

  // What a load keeps (BeginCarga): the stock table refreshed once and on
  // its primary index for the whole load, the products' data read.
  struct TCarga {
    int depth = 0;
    std::optional<TStockWalk> walk;
    std::map<std::string, RegCostos> costos;  // by product
    std::map<std::pair<std::string, int32_t>, std::vector<TPickerEntry>> lotes;  // by (product, warehouse)
  };

  TKelvoDataModules& modules_;
  TTransaccionData& data_;
  IStockLookupHooks& hooks_;
  bool stock_ready_ = false;  // a TStockWalk is open
  TCarga carga_;
};

// A currency code as the number the look-ups compare (0 for none).
int32_t CodigoMoneda(const std::string& code);

// The names of a category's size/colour matrix: each size or colour of a
// single axis, else every size + "/" + colour pair, size by size.
std::vector<std::string> NombresMatriz(nuxtor::TNUXTORTable& categories, const std::string& category);
