// The product screen's rules that need no display: a department's settings
// and whether a product may change to another department, the department
// margins given to the calculator, which user buttons show, the widths and
// prefixes of product codes, and whether a new product still lacks its
// costs.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/money.h"

namespace nuxtor {
class TNUXTORTable;
}

// The settings of a product's department (a row of Scategoria).
struct TDepartmentSettings {
  std::string Prefix;  // FD_PREFIJO
  std::string Codigo;  // FD_CODIGO
  bool Depositos = false, Ofertas = false, Vencimiento = false, Seriales = false;
  int TipoCosto = 0;     // 0 average, 1 batches, 2 matrix
  int TipoProducto = 0;  // 0 and 3 keep stock; 1 service; 2 composite
  int EjeX = 0, EjeY = 0;
  std::string DescrX, DescrY;
  int IndexPorcent = 0;  // bit k: margin k+1 is a percentage
  std::array<Currency, 6> Margins{};
  std::vector<std::string> ValuesX, ValuesY;  // the axes' values
  bool operator==(const TDepartmentSettings&) const = default;
};

// The current row of a department table.
TDepartmentSettings ReadDepartment(nuxtor::TNUXTORTable& departments);

// Whether a product of department `current` may move to `chosen` keeping
// what it has: same cost kind (never from kind 2), same per-warehouse flag,
// and serials still handled when it had them.
bool DepartmentChangeCompatible(const TDepartmentSettings& current, const TDepartmentSettings& chosen);

enum class TDepartmentChange {
  Apply,          // the new department applies
  ClearAndApply,  // include: codes, stock and serial lists emptied first
  SnapBack,       // modify: the previous department comes back, message 27
};
// What choosing `chosen` does in mode `operation` (0 browse … 3 delete).
TDepartmentChange OnDepartmentChange(int operation, const TDepartmentSettings& current,
                                     const TDepartmentSettings& chosen);

// The save's check in modify mode: the department keeps the cost kind,
// classification, per-warehouse and serial flags loaded with the product.
bool DepartmentKeepsLoaded(const TDepartmentSettings& loaded, const TDepartmentSettings& chosen);
// "La modificación hecha en Departamentos  no es permitida, revise la
// configuración de Departamentos ." (the menu's caption).
std::string DepartmentRefusalText();
// "No existen Depositos  creados." (the menu's caption).
std::string NoWarehousesText();

// The department's margin for price `price` (0 to 5) as the calculator
// starts it: its value, whether it is a percentage, and its text ("30%").
struct TDepartmentMargin {
  Currency Value;
  bool Percent = false;
  std::string Text;
};
TDepartmentMargin DepartmentMargin(const TDepartmentSettings& department, int price);

// Whether user button `tag` shows for its layout value; tag 9 always shows
// and sets `hide_costos` when its value is '0'; tag 18 needs associated
// codes on.
bool UserButtonVisible(int tag, char value, bool codigo_unico, bool& hide_costos);

// The width of a new product code: the code edit's maximum length, 10 when
// it sets none.
int ProductCodeLength(int max_length);
// The department prefix an automatic code takes: none unless more than two
// characters are left for the number.
std::string ProductCodePrefix(const std::string& prefix, int length);

// IncludeCostosDelProducto's test for a new product.
struct TIncludeCosts {
  int CostKind = 0;
  bool HideCostos = false;
  Currency CostoPromedio, SinImpuesto1;  // the calculator's
  bool Exempt1 = false;
  int LotCount = 0;
  bool Impuesto1 = false, Impuesto2 = false;  // taxes active in the settings
  Currency Tax1, Tax2;                        // the editor's rates
};
struct TIncludeCostsCheck {
  bool Missing = false;   // the costs are not given yet
  bool TwoRates = false;  // both taxes apply
  bool OpenEditor() const { return Missing || TwoRates; }
};
TIncludeCostsCheck CheckIncludeCosts(const TIncludeCosts& in);
inline constexpr const char* kDosAlicuotas =
    "Existen 2 alicuotas de impuestos para este producto, es esto correcto. Confirme su selección ?";

// The stock editor's caption: S + " POR " + warehouses + " " + P when per
// warehouse, else S + " " + P (S the stock caption, P the description;
// `warehouses` is the menu's caption with its trailing blank).
std::string StockCaption(const std::string& stock_name, const std::string& warehouses, bool per_warehouse,
                         const std::string& description);
