// ImportItemSheet: the import cost sheet of one purchase line, without its
// window. Its cells are the general sheet's (ImportSheet), worked on the
// line's own values; any expense may be typed as a percentage of the same
// cell of the general sheet (ArrayFromTable). From the final foreign cost
// per unit u = cell 10 ÷ quantity it proposes six foreign sale prices with
// their margins, a margin being a share of the price.
//
// Invariants:
//  1. ArrayValoresGenerales and PorcentUsers hold each cell as typed (the
//     percentage, or the amount) and are the same for a cell and its twin.
//  2. Prices move only from a margin flagged (typed, or every margin when
//     u changed); a price typed moves its margin only.
//  3. Nothing of the prices moves while the foreign final cost is 0.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "documents/purchases/import_sheet.h"

inline constexpr const char* kPorcentajesSinBase =
    "Los porcentajes hacen referencia a la planilla general de importación cuyo monto actual no ha sido asignado";

// One sale price of the sheet and its margin.
struct TPrecioImportado {
  Currency Precio;
  Currency Utilidad;
  bool Porcentaje = false;  // the margin's text carries "%"
};

class ImportItemSheet : public ImportSheet {
 public:
  // ArrayPlanillaCells are the line's cells (ArrayUsers).
  TRegPlanilla ArrayValoresGenerales{};
  TRegPlanilla ArrayFromTable{};  // the general sheet's cells, base of percentages
  TRegPorcentPlanilla PorcentUsers{};
  std::array<bool, 6> ModifyUtilidImp{};
  std::array<TPrecioImportado, 6> Precios{};
  Currency Cantidad;               // Edit_Cantidad
  std::string NumeroItem;          // Edit_Planilla
  std::string Expediente;          // Edit_Expendiente
  // Shows a warning.
  std::function<void(const std::string& text)> Aviso;

  // u: the foreign final cost per unit (0 without quantity).
  Currency Unitario() const;
  // The local final cost per unit.
  Currency NacionalUnitario() const;
  // Leaving cost cell `tag` typed as `value`, a percentage when `percent`.
  void CeldaItemDejada(int tag, Currency value, bool percent);
  // The typed value and flag of `cell` go to its twin.
  void IgualaColumnaPorcentajes(int cell);
  // The text a percentage-capable edit shows again when entered ("20%"),
  // empty when the cell was typed as an amount.
  std::string TextoAlEntrar(int tag) const;
  // The four totals labels; when the unit text changed, every margin is
  // flagged and the prices follow.
  void InitTabladeValores();
  std::string LabelNacional() const;
  std::string LabelNacionalUnitario() const;
  std::string LabelExtranjera() const;
  std::string LabelExtranjeraUnitario() const { return unitario_; }
  // The price from margin k (0 to 5) over u.
  Currency ResultPrecio(int k) const;
  // The margin price `price` gives over u, in margin k's kind.
  Currency ResultUtilidad(int k, Currency price) const;
  // Every flagged price from its margin (only with a foreign final cost).
  void RecalcPrices();
  void CalcCostoImportado() { RecalcPrices(); }
  // Margin k typed in (a key or a paste).
  void MargenTecleado(int k) { ModifyUtilidImp.at(k) = true; }
  // The exits of Edit_Precio1Exit: the quantity, price k, margin k.
  void CantidadDejada(Currency quantity);
  void PrecioDejado(int k, Currency price);
  void MargenDejado(int k, Currency margin, bool percent);
  // Prices and margins of a stored record.
  void AssignPrices(const RegPlanillaImportacion& record);
  // ClearSelection: everything but ArrayFromTable cleared, the factor kept.
  void ClearSelection();
  // "&Borrar": cleared, every margin flagged.
  void BorrarItem();
  // The line's record loaded (LoadPlanillaImportacion's data steps).
  void FromRecord(const RegPlanillaImportacion& record);
  // The sheet as the line keeps it.
  RegPlanillaImportacion ToRecord() const;

 private:
  std::string unitario_ = "0.00";
};

// The price rows of the item sheet: level k shows when it has a name and a
// row is left under NMaxPrices; rows stack from the top of row 1.
struct TPriceRowsLayout {
  static constexpr std::array<int, 6> kCostoImpTab{45, 74, 103, 132, 161, 190};
  static constexpr int kRangoDiseno = 225;   // ScrollPrices' vertical range at design
  static constexpr int kAlturaDiseno = 145;  // its height
  static constexpr int kAlturaEdit = 19;     // a margin edit's height

  std::array<int, 6> Top{};      // row top of level k, -1 hidden
  int MHeight = 0;
  int FirstPrice = -1, LastPrice = -1;  // tags (10 × level) of the first and last shown
  int Height = kAlturaDiseno;    // ScrollPrices' height
  int Range = kRangoDiseno;      // its scroll range (0: none)

  TPriceRowsLayout(const std::array<std::string, 6>& names, int n_max_prices);
};
