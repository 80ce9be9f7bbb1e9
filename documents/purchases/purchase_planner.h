// PurchasePlanner: the replenishment planner of a supplier document, without
// the window. For the supplier's products it gathers the last purchased
// quantity, the stock, the stock limits, the replacement cost, the pending
// quantity of open purchase orders (of every supplier) and the units sold in
// up to three period slots: the current period and the two latest closed
// ones. The planning window shows what it holds; the proposals edit it.
//
// Invariants:
//  1. A slot whose Name is empty holds no period and contributes nothing;
//     a slot whose sales table does not exist contributes nothing either.
//  2. Slot 1 counts every row of the current period; slots 2 and 3 only
//     rows dated inside their period.
//  3. The scan leaves the shared tables (products, stock, statistics,
//     supplier links) on the index and range it found them with.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/date_time.h"
#include "core/money.h"

class TKelvoDataModules;
namespace nuxtor {
class TNUXTORTable;
}

// One period slot (not named like the serial trace's movement record: the
// program links both, and one name must have one definition).
struct TRegPeriodo {
  std::string Name;      // display name; empty: no period
  TDateTime FechaI = 0;  // first day of a closed period
  TDateTime FechaF = 0;  // last day of a closed period
  std::string RealPath;  // the period's data folder (stored form, trailing "\")
};

// One product line, or one size/colour cell of a product.
struct TNodoCompra {
  std::string OrigenCode;  // a cell's product code; empty for a product
  std::string Codigo;      // product code, or a cell's unique code
  std::string Referencia;
  std::string Nombre;      // description, or a cell's label
  bool ManageDecimal = false;
  bool CodeMatriz = false;
  Currency UltCompra, OrdenCompra, ExistMax, ExistMin, Existencia, Cantidad, CostoOrgReposi, CostoReposi;
  std::array<Currency, 3> ArrayVtas{};  // units sold in slots 1..3
};

using TNodoCompraPtr = std::shared_ptr<TNodoCompra>;
using TListaNodos = std::vector<TNodoCompraPtr>;

// One open purchase-order line of a product.
struct TNodoOrden {
  TDateTime Fecha = 0;
  std::string Documento;
  Currency CtdPendiente, Cantidad, Costo, Impuesto, Descuentos;
  std::string Proveedor;
  // (Costo + Impuesto) × Cantidad − Descuentos.
  Currency Total() const;
};
// The discounts of an order line: D1 = B × d1 ÷ 100, D2 = (B − D1) × d2 ÷
// 100, with B = (cost + tax) × quantity.
Currency DescuentosOrden(Currency cost, Currency tax, Currency quantity, Currency d1, Currency d2);

// The cells' labels of a category: X outer and Y inner as "X/Y" when both
// axes have labels, else the labels of the one that has. An axis with fewer
// labels than its count builds only the labels there are.
std::vector<std::string> MatrixLabels(int nx, const std::string& stored_x, int ny, const std::string& stored_y);

// The user's planning settings, and their file of four lines.
struct TPlanningSettings {
  bool IncludeHistoria = true;
  bool IncludeNotas = true;
  bool IncludeActual = true;
  int64_t EvaluaMinima = 0;
};

// METRICSPATH + "ConfigCompras" + user + ".qz" (stored form).
std::string PlanningSettingsFile(const std::string& user);
// Reads the lines of `text` into `settings` in order; the first line that
// is not an integer stops the reading, what was read stays. Answers whether
// all four were read.
bool ParsePlanningSettings(const std::string& text, TPlanningSettings& settings);
// The file's text: flags "1"/"0", the minimum as a whole number.
std::string PlanningSettingsText(const TPlanningSettings& settings);

// The products, sales, orders and costs the planner reads.
class PurchasePlanner {
 public:
  // `supplier`: the code of the document's supplier.
  PurchasePlanner(TKelvoDataModules& modules, std::string supplier);
  ~PurchasePlanner();
  PurchasePlanner(const PurchasePlanner&) = delete;
  PurchasePlanner& operator=(const PurchasePlanner&) = delete;

  TPlanningSettings Config;
  std::array<TRegPeriodo, 3> ListaPeriodos;
  // More than one closed period was found ("Ventas en Unidades." above the columns).
  bool VariosPeriodos = false;
  // Advanced per row scanned: done, total.
  std::function<void(int, int)> Meter;

  // ---- Set-up (run once, before the scan).
  // The settings file and the period slots: without the file only the
  // current period; with it, as its flags say. A bad line or a damaged
  // period summary stops the reading with what was read.
  void LoadConfiguracion();
  // Writes the settings file whole. Empty, or the failure's text.
  std::string GrabarConfiguracion() const;
  // Opens the sales tables of the slots and the order tables.
  void InitArchivosDeMovimiento();
  // The closed periods found, the latest into slot 2 and the one before
  // into slot 3 (a folder whose key repeats an earlier one is ignored).
  void LoadPeriodosDeHistoria();

  // ---- The scan.
  // Every qualifying product linked to the supplier, in link order.
  std::vector<TNodoCompra> LoadProductos();
  // The product, when it may be planned (active, classification 0 or 3).
  // It stays the product table's current row.
  bool OkParametrosProducto(const std::string& code);
  // The node of the product that is the product table's current row, or
  // nothing when the minimum filter drops it.
  bool IncludeProducto(const std::string& code, TNodoCompra& node);
  Currency GetUltimaCompra(const std::string& code);
  // Stock over the visible rows; detailed units counted as whole ones.
  Currency GetExistenciaProducto(const std::string& code, const std::string& lot, Currency capacity);
  // The maximum; `minimum` and both costs are set only when the product
  // has its statistics row.
  Currency GetExistenciaMaxima(const std::string& code, Currency& minimum, Currency& cost_loaded, Currency& cost);
  // Adds sign × units sold of `kind` with `status` to each slot of `node`,
  // or with `cells` to the first cell whose Nombre is the row's lot.
  void ReadVentasDelProducto(int sign, std::vector<std::shared_ptr<TNodoCompra>>* cells, const std::string& code,
                             int32_t status, int32_t kind, TNodoCompra* node);
  // Adds the pending quantities of open purchase orders.
  void ReadOrdenesDeCompra(const std::string& code, std::vector<std::shared_ptr<TNodoCompra>>* cells,
                           TNodoCompra* node);
  // The size/colour cells of `code` with their stock, unique codes and
  // `cost`; `chosen` gives a cell's quantity chosen earlier. Empty when the
  // product's category yields no cell.
  TListaNodos CeldasDelProducto(const std::string& code, Currency cost,
                                const std::function<Currency(const std::string& label)>& chosen);
  // The open order lines of `code` (visible, status 4) with their
  // supplier and discounts.
  std::vector<TNodoOrden> OrdenesAbiertas(const std::string& code);
  // Slot `slot` (1..3) counts a row dated `date`.
  bool OkHistorico(int slot, TDateTime date) const;

  // The open purchase order lines' table and the headers (the order page).
  nuxtor::TNUXTORTable& FileOrden() { return *file_orden_; }
  nuxtor::TNUXTORTable& FileOperacion() { return *file_operacion_; }
  TKelvoDataModules& Modules() { return modules_; }
  const std::string& Proveedor() const { return supplier_; }

 private:
  TKelvoDataModules& modules_;
  std::string supplier_;
  std::array<std::unique_ptr<nuxtor::TNUXTORTable>, 3> lista_files_;
  std::unique_ptr<nuxtor::TNUXTORTable> file_orden_;
  std::unique_ptr<nuxtor::TNUXTORTable> file_operacion_;
  std::unique_ptr<nuxtor::TNUXTORTable> file_ult_compra_;
};
