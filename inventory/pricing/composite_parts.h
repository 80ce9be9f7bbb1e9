// CompositeParts: the related-items list over its tables, without a window.
// A composite product's parts are rows of Scompuesto (index "FI_KEYPARTE",
// ranged on the composite's code SourceKey); a product's substitutes are
// the fields FI_SUSTITUTO1.. of its own row. The product table is the
// editor's own component, the cost records come from SFixed ("B" + code,
// FX_COSTOS read through ReadFixedCostos), the category checks from
// Scategoria.
//
// Invariants:
//  1. Every routine that moves a table's index or range puts it back on
//     every path out, an error included; look-ups also keep the product
//     table's position.
//  2. Part rows are never deleted: a removed part is hidden (FC_VISIBLE
//     false) and the same row shows again when the part comes back.
//  3. Writing changes no line and no node but the OldItem marks of rows
//     that exist, so a save rolled back can run again and writes the same
//     rows. A row that cannot be written raises.
#pragma once

#include <string>

#include "core/money.h"
#include "engine/dataset/nuxtor_table.h"
#include "inventory/pricing/related_items.h"

class CompositeParts {
 public:
  struct TTables {
    nuxtor::TNUXTORTable* Productos = nullptr;   // the editor's own product table
    nuxtor::TNUXTORTable* Fixed = nullptr;       // SFixed
    nuxtor::TNUXTORTable* Categorias = nullptr;  // Scategoria
  };
  // REQUIRES: `list` and the tables outlive the object.
  CompositeParts(RelatedItemsList& list, TTables tables) : list_(list), tables_(tables) {}

  // The tables, when they are known only later.
  void SetTables(TTables tables) { tables_ = tables; }

  std::string SourceKey;  // the composite's (or owner's) code

  // --- Parts ---
  // The sums of a load: the parts' current average costs and their costs
  // as saved with the composite, each times its quantity.
  struct TLoadSums {
    Currency Actual;
    Currency Guardado;
    // Message 19: the parts' costs changed since the composite was saved.
    bool Variaron() const { return Actual != Guardado; }
  };
  // Appends the visible parts of SourceKey, in FC_NOL order. With
  // `costo_actual` a node's CostoActualBs is the part's current cost, else
  // its saved cost.
  TLoadSums LoadData(nuxtor::TNUXTORTable& parts, bool costo_actual);
  // Inserts a row for every line whose node is not OldItem.
  void SaveData(nuxtor::TNUXTORTable& parts) const;
  // Rewrites every row of SourceKey from its line (hidden when none), then
  // inserts the lines that matched no row.
  void RebuildData(nuxtor::TNUXTORTable& parts) const;
  // Every line's cost record read again.
  void RecalculaCostosPartes();

  // --- Substitutes ---
  // Appends the substitutes of the product row current in `product`.
  void LoadDataSustitutos(nuxtor::TNUXTORTable& product);
  // Writes the first lines' codes into the substitute fields the row has
  // (the others emptied); raises when a field cannot be written.
  void SaveDataSustitutos(nuxtor::TNUXTORTable& product) const;
  // How many substitute fields (FI_SUSTITUTO1 onwards, at most five) the
  // product table has.
  static int CamposSustitutos(nuxtor::TNUXTORTable& product);

  // --- Look-ups ---
  // Field `field` of product `code`; "Descripción no disponible." when the
  // product is missing. `sin_decimales` (when given) receives "whole
  // quantities" of a found product.
  std::string FindDescripcion(const std::string& code, const std::string& field, bool* sin_decimales = nullptr) const;
  // The product's average cost (CostoPromedioBs of its stored cost record);
  // 0 when the product or its cost row is missing.
  Currency FindCostoPromedio(const std::string& code) const;
  // The product's current cost (CostoActualBs); 0 without a cost row.
  Currency FindCostoActual(const std::string& code) const;
  // The stored cost record of `code`, read; zeros without a row.
  RegCostos CostosDe(const std::string& code) const;

  // --- Inclusion ---
  // The category checks of the product current in the product table:
  // messages 11 and 74 (both may show). True when it may be a part.
  bool OkCompuesto() const;
  // Fills `nodo` from the product current in the product table; with
  // `costos` the cost record and SinDecimales too.
  void BuildNodo(RegPartes& nodo, Currency existencia, bool costos) const;

 private:
  // Looks `code` up; `text` receives field `field` (none when empty).
  bool FindProducto(const std::string& code, const std::string& field, std::string& text, bool* sin_decimales) const;

  RelatedItemsList& list_;
  TTables tables_;
};

inline constexpr const char* kDescripcionNoDisponible = "Descripción no disponible.";
