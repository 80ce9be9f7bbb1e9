// TStockPoster: the stock step of a posting. For each line that moves stock
// it keeps the stock and committed quantities per product, warehouse and lot
// (SinvDep), the product's committed totals, activity flag and cut date
// (SFixed "B"), and the current-period statistics of the product, its
// category, the warehouses and the document currency (FX_ESTADISTICA).
//
// It works on the run's copies of the header and lines, through the run's
// switches and signs; the run owns one poster and calls it from
// GoUpdateInventario. Its tables are opened through the data database before
// the run's transaction starts (Open), so every row it writes lands or rolls
// back with the document.
//
// Invariants:
//  1. Committed totals of the product (FX_EXISTENCIA*) never go below 0;
//     warehouse stock (FT_EXISTENCIA) may.
//  2. A statistics blob is read whole (a missing or short one as zeros) and
//     written back whole, 8,568 bytes; only plane 0, row 16 changes.
//  3. A statistics row or product totals row that does not exist is skipped;
//     the stock rows of the line are still written.
//
// No Qt.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/data/field_cache.h"
#include "core/last_operations.h"
#include "core/money.h"
#include "engine/dataset/nuxtor_table.h"

class PostingRun;
class TKelvoDataModules;
namespace posting {
class TTableOpen;
}

class TStockPoster {
 public:
  // Statistics groups (the rows a statistics update is for).
  enum TGrupo : int32_t { GrupoDeposito = 1, GrupoMoneda = 2, GrupoProducto = 3, GrupoCategoria = 4 };

  // `run` and `modules` must outlive the poster.
  TStockPoster(PostingRun& run, TKelvoDataModules& modules);
  ~TStockPoster();
  TStockPoster(const TStockPoster&) = delete;
  TStockPoster& operator=(const TStockPoster&) = delete;

  // Opens the tables the step writes (before the run's transaction); the
  // tables to write, for the transaction's check.
  void Open();
  std::vector<nuxtor::TNUXTORTable*> TablesToWrite();
  // Closes what Open opened.
  void Close();

  // The stock step of one line.
  void GoUpdateInventario(int32_t line);
  // One stock row: `side` 0 source, 1 target; `s` the statistics sign.
  void IncrementaDeposito(int side, int32_t line, int s, Currency full, Currency q, int sign, int32_t warehouse);

  // ---- Quantity arithmetic.
  Currency CheckCantidad(int32_t line, Currency q) const;
  Currency GetCantidadxPresentacion(int32_t line, Currency q) const;
  // Sets the line's RealUpdateCantidad (whole units that move) and returns
  // it; `pool` is the pool of loose units.
  Currency ConvertCantidad(Currency& pool, int sign, Currency q, int32_t line);
  // Loose units of the product's visible stock rows (scope 1) or of those
  // in `warehouse` (scope 0); `clear` sets them to 0 in every row.
  Currency FindFixedDetalle(int scope, bool clear, int32_t warehouse, const std::string& product);
  // Stored stock of a product or of one of its lots.
  Currency FindExistencia(int32_t line, bool no_negative, int32_t lot_key, const std::string& lot,
                          const std::string& product, Currency capacity);

  // ---- Product totals, offers and statistics.
  void UpdateCantidadOferta(int32_t line, int sign, Currency q);
  void UpdateProductos(int32_t line, int sign);
  // On the current SFixed row (in edit); a line below 0 means none.
  void UpdateEstadistics(int32_t line, bool use_local, int32_t group, Currency amount, Currency local, Currency q,
                         int32_t slot, int sign);
  void UpdateCategorias(int32_t line, const std::string& category, Currency amount, Currency local, Currency q,
                        int32_t slot, int sign, bool use_local);
  void UpdateEstadisticasDepositos(int32_t line, bool use_local, Currency amount, Currency local, Currency q,
                                   int32_t slot, int sign, int32_t warehouse);
  void UpdateEstadisticasMoneda(int32_t line, int32_t currency, Currency amount, Currency local, Currency q,
                                int32_t slot, int sign);
  Currency GetCantidad(int32_t line, Currency q) const;
  Currency GetMontoDescuentoGlobal(int32_t line, bool with_line) const;
  Currency GetMontoUnitario(int32_t line) const;
  Currency GetTipoCosto(int which, int32_t line) const;
  // Entry IndexUltOperaciones (1 to 15) of the current SFixed row's
  // last-operations blob; then IndexUltOperaciones := 0.
  void UpdateUltimaOperacion(const RegUltimasOperaciones& entry);
  int32_t IndexUltOperaciones = 0;

  // The category of the product of the last UpdateProductos.
  std::string ActCategoria;

  // The stock table (SinvDep through the data database).
  nuxtor::TNUXTORTable& Stock() { return stock_; }
  // A product whose stock rows the run wrote (through Stock()).
  void Moved(const std::string& product) { moved_.insert(product); }
  // The total stock of every product moved, written into its SFixed row
  // (FX_EXISTENCIA, FX_EXISTENCIADETALLADA = the sums of its stock rows);
  // the run's last write, inside its transaction.
  void StoreStockTotals();

 private:
  // The amount a line passes to statistics, and its local value.
  Currency MontoEstadistica(int32_t line) const;
  Currency MontoLocal(int32_t line) const;
  // Edits the SFixed row (kind, code), runs `update` on it and posts; a
  // missing row is skipped.
  template <typename F>
  void OnFixedRow(const std::string& kind, const std::string& code, F update);
  // Positions the stock cursor on (4, product, warehouse, lot, lot id).
  bool FindStockRow(const std::string& product, int32_t warehouse, const std::string& lot, int32_t lot_id);

  PostingRun& run_;
  TKelvoDataModules& modules_;
  nuxtor::TNUXTORTable stock_;
  std::vector<std::unique_ptr<posting::TTableOpen>> opened_;
  bool offers_ = false;
  std::set<std::string> moved_;
  TFieldCache fields_;
};
