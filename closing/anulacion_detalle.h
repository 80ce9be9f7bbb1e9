// TAnulacionDetalle: the line step of an annulment. It walks the item
// lines of the annulled document and undoes what their posting did: stock
// per warehouse and lot, the average cost of purchased products, serial
// numbers, the parts of composite lines and the charge and discharge
// documents derived for them; it takes out the line statistics and deletes
// each line.
//
// Invariants:
//  1. It runs inside the run's one transaction, after the header step has
//     found and marked the header; it never commits nor closes a table.
//  2. The stock sign is the side's: sale +1, sales return −1, purchase −1,
//     purchase return +1. A missing stock row is created with the signed
//     quantity (and reported to the warehouse audit).
//  3. A composite's own stock is not touched: its parts' stock is restored
//     and its part rows deleted.
//  4. The average cost is recomputed only when it stays above 0; prices are
//     kept and only the margins follow.
//
// No Qt.
#pragma once

#include <cstdint>
#include <string>

#include "core/money.h"

class TAnulacionRun;
struct TAnulacionLinea;

class TAnulacionDetalle {
 public:
  explicit TAnulacionDetalle(TAnulacionRun& run);

  // Sign of the stock change of side `lado`.
  static int Signo(int lado);

  void AnularDetalleOperacion();
  // GetCantidad: sales sides FDI_CANTIDAD × FDI_UNDDESCARGA, purchases
  // FDI_CANTIDAD, of the current line.
  Currency GetCantidad() const;
  void UpdateExistencia(bool first, bool part, Currency quantity, const std::string& code);
  void UpdateExistenciaPartes();
  void UpdateSeriales(const std::string& code);
  void UpdateCostosInventario(const std::string& code, Currency capacity);
  Currency FindExistencia(const std::string& code, Currency capacity);
  void AnularCargoOperacion(int32_t kind, const std::string& document);
  // The average cost once a purchase of `q` at `c` × `f` is taken out of a
  // stock left at `e` units: ((e + q) × avg − q × f × c) / e to 4 places;
  // 0 when `e` is 0.
  static Currency NuevoPromedio(Currency e, Currency avg, Currency q, Currency f, Currency c);

 private:
  bool EsProductoCompuesto();
  void LineStatistics(const TAnulacionLinea& line, const std::string& category, int32_t warehouse,
                      const std::string& product);
  void PartStatistics(bool first, int32_t warehouse, const std::string& part, const std::string& part_category);

  TAnulacionRun& run_;
  int lado_ = 0;
};
