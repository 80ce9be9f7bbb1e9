// StockLines: the stock of one product split by warehouse and, for lot and
// size/colour products, by lot or matrix cell, with no display. Lines are
// built from the warehouses, the product's lots or matrix cells and its
// stock rows (SinvDep, type 4); typed stock and locations are kept on the
// lines and written back by SaveData.
//
// Invariants:
//  1. Rebuilding keeps the typed values of lines that exist already (found
//     through a map, not a scan).
//  2. A warehouse forbidden to the user leaves the list, not the totals.
//  3. SaveData changes nothing of the lines: a save rolled back and run
//     again writes the same rows. A row that cannot be written raises.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/money.h"

namespace nuxtor {
class TNUXTORTable;
}

// FT_TIPO of a stock row.
inline constexpr int kStockRowType = 4;
// The warehouse of a product that does not handle warehouses.
inline constexpr int32_t kLineaSinDeposito = -1;

// One line.
struct TExistencia {
  std::string Texto;       // the list's text
  bool NewRecord = true;
  int32_t _Deposito = kLineaSinDeposito;
  Currency AntExistenc;    // as read (0 without a row)
  Currency Existencia;     // as possibly typed
  Currency ExistDetallada;
  Currency PrecioE;        // lot lines: the lot's price without tax
  int32_t LoteAutoIncr = 0;
  std::string LoteE;       // lot number, matrix cell, or empty
  std::string AntPuesto;
  std::string Puesto;
  bool Activo = false;
  Currency CostoAlmacen;   // unit cost of the line
};

// A lot of the lot editor.
struct TLotLine {
  std::string Lote;
  int32_t RandomPos = 0;
  Currency Precio;  // without tax
  Currency Costo;
};

struct TWarehouse {
  int32_t Codigo = 0;
  std::string Descripcion;
  bool Status = true;
};

// What the lines are built from.
struct TStockSource {
  int IncludeLote = 0;     // 0 plain, 1 lots, 2 matrix
  bool OkDepositos = false;
  bool InInfoShow = false;  // inquiry: empty lines are not listed
  uint8_t Operation = 0;   // 1 new product, 2 edit
  std::string KeyProducto;
  std::string NameProduct;
  bool ProductActive = true;
  std::vector<TWarehouse> Warehouses;  // in description order
  std::set<int32_t> Forbidden;         // warehouses the user may not see
  bool LotsEnabled = false;            // the lot editor lists lots
  std::vector<TLotLine> Lots;
  int EjeX = 0, EjeY = 0;
  std::vector<std::string> TallasX;    // one title per matrix cell
  Currency CostoPromedio;              // the calculator's
};

class StockLines {
 public:
  enum class TBuild { Built, SinLotes, SinMatriz };
  // Builds the lines, or refreshes them keeping typed values (`keep`).
  // SinLotes (message 22) and SinMatriz leave no line.
  TBuild ActiveBodegas(bool keep, const TStockSource& source, nuxtor::TNUXTORTable* stock);
  // The stock row (4, code, warehouse, lot, lot key) of an edited product
  // or in inquiry; false and zeros otherwise.
  static bool FindExistencia(nuxtor::TNUXTORTable& stock, const std::string& code, int32_t warehouse,
                             const std::string& lote, int32_t key, TExistencia& line);

  std::vector<TExistencia>& Lines() { return lines_; }
  const std::vector<TExistencia>& Lines() const { return lines_; }
  bool Empty() const { return lines_.empty(); }
  void Clear();

  // Totals over every line, those left out of the list included.
  Currency TotExistencia() const;
  Currency TotDetallada() const;
  // Σ stock × unit cost, each product rounded to four decimals.
  Currency TotalCostoInv() const;
  // The cost of the detailed stock: D × ((cost / T) / capacity), 0 where a
  // divisor is 0.
  Currency CostoDetallado(Currency capacity) const;

  // Writes the lines whose stock or location changed. `audit` is asked
  // before a new row is inserted (the warehouse's audit entry).
  void SaveData(nuxtor::TNUXTORTable& stock, const std::string& code, const std::function<void(int32_t)>& audit) const;

 private:
  using TKey = std::tuple<int32_t, std::string, int32_t>;
  std::vector<TExistencia> lines_;
  std::vector<TExistencia> hidden_;  // forbidden warehouses: counted, not listed
  std::map<TKey, size_t> where_;     // key → index in lines_ (hidden: none)
};
