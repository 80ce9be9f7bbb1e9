// TWorksheetFill: copies the qualifying products of the product table into
// a worksheet's working table, one row per product, lot or size/colour
// cell of the sheet's warehouse, and re-reads every row when the warehouse
// changes. Display-free: the window hands in how to report progress and
// how to ask whether to stop.
//
// Invariants:
//  1. Filling only reads the company's tables: the stock rows (SinvDep)
//     are never written here. A row's detail-unit stock is the sum of the
//     visible stock rows of (4, code, warehouse); it is moved onto the
//     counted row by the posting, inside its transaction.
//  2. Rows filled before a stop or an error stay in the sheet.
//  3. The product, lot, category and stock tables are left on the index,
//     range and filter they had.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/money.h"

class IWorksheetFilter;
class TKelvoDataModules;
namespace nuxtor {
class TNUXTORTable;
}

// What a stock look-up found for a row.
struct TWorksheetStock {
  Currency Existencia;
  Currency Detallada;
  std::string Puesto;
};

class TWorksheetFill {
 public:
  // `modules` with the inventory area open, and the open working table;
  // both outlive the fill.
  TWorksheetFill(TKelvoDataModules& modules, nuxtor::TNUXTORTable& sheet);
  virtual ~TWorksheetFill() = default;
  TWorksheetFill(const TWorksheetFill&) = delete;
  TWorksheetFill& operator=(const TWorksheetFill&) = delete;

  // ---- Set by the window.
  int32_t DepSource = -1;         // the sheet's warehouse; -1 until chosen
  bool SelectorVisible = true;    // the warehouse selector is shown
  bool SoloExistenciaNegativa = false;  // CheckExistencia
  bool TallaColorPrimero = false;       // CheckTallaColor
  bool ManageDetalleLotes = true;       // one row per lot
  bool ManageDetalleMatriz = true;      // one row per matrix cell
  int Ordering = 0;                     // LabelClasificacion's item
  bool HideReferencia = false;          // the reference has no title
  IWorksheetFilter* Filter = nullptr;   // none: every product passes
  // Advances the progress by one.
  std::function<void()> Progress;
  // Asked after each product: true stops the fill (the user said Yes to
  // "Cancelar lectura ?").
  std::function<bool()> CancelRequested;

  // ---- State.
  Currency CantidadExterna;  // the count BuildNodoLocal takes when not filling
  Currency MayorCostoLote;   // highest visible lot cost of the current product
  bool NoReadMore = false;

  // ---- The overridable slots a sheet fills.
  // May the current product row enter the sheet.
  virtual bool OkParameters();
  // The second argument BuildNodoLocal gets while filling.
  virtual bool OkComboPresentacion() { return true; }
  // Inserts one row for the current product (arguments as the framework
  // numbers them: description mode, fill flag, lot text, description
  // suffix, lot number, decimals, detail units, lot row, presentation row).
  virtual void BuildNodoLocal(bool matrix_description, bool filling, const std::string& lot,
                              const std::string& suffix, int32_t lot_number, bool decimals, bool detail,
                              bool lot_row, bool presentation);
  // Called once per product after its rows (the price sheet adds
  // presentation rows).
  virtual void IncluirPresentacionesDelProducto(const std::string& code, bool decimals, bool lot_managed) {
    (void)code, (void)decimals, (void)lot_managed;
  }

  // Fills the sheet from the product table (positioned and ranged by the
  // order and the filter); answers the sheet's rows. The product table's
  // index and range are restored also after an error.
  virtual int32_t MakeFileAjuste();

  // The stock of a row: the sheet warehouse's stock row, else the
  // product-wide one (warehouse -1), else nothing. With `detail`, the
  // detail units: the sum over the visible rows of the sheet's warehouse
  // when found there, the product-wide row's own when found there.
  TWorksheetStock GetExistencias(const std::string& code, const std::string& lot, int32_t lot_number, bool detail);
  // The rows of the current product's lots (all visible ones when `lot` is
  // empty).
  void BuildNodosLote(const std::string& lot, int32_t lot_number);
  // The cell texts of a matrix category ("x/y" per pair), none when the
  // category does not exist.
  std::vector<std::string> CategoryCells(const std::string& category);
  // The rows of the current product's matrix cells.
  void BuildNodoMatrices();
  // The warehouse changed: every row takes the stock, detail stock and
  // location of `warehouse`, counts replaced, and is marked changed
  // (products not kept per warehouse keep warehouse 0).
  void ReReadWarehouse(int32_t warehouse);

 protected:
  TKelvoDataModules& modules_;
  nuxtor::TNUXTORTable& sheet_;
};
