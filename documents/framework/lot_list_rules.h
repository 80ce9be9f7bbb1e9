// TLotListRules: the texts around the item editor's entry row without a
// display: the columns of the lot list SelectDescripcion, and the stock
// columns of the product and warehouse look-ups.
#pragma once

#include <string>
#include <vector>

#include "core/document_records.h"
#include "core/money.h"

// One column of a lot-list entry: its left edge and width in pixels.
struct TLotColumn {
  int Left = 0;
  int Width = 0;
  std::string Text;
};

// What the lot list's columns read of the window.
struct TLotListContext {
  int Kind = 0;                 // the window's document kind
  bool ShowExistencia = false;  // stock column shown
  bool DisplayIVAGrid = false;  // prices with taxes
  bool ExcentoImpuestos = false;
  bool Impuesto1 = false;  // the company's tax switches
  bool Impuesto2 = false;
  int DecimalesMonto = 2;
  int DecimalesCantidad = 2;
};

class TLotListRules {
 public:
  // The entry without object (a new product choice).
  static std::string PrimeraEntrada(int count);
  // The columns of an entry across `width` pixels: a lot entry 40 %, 25 %,
  // 20 % (with stock) and the rest; another 50 %, 20 % (with stock) and the
  // rest; the entry without object one column.
  static std::vector<TLotColumn> Columnas(const RegItemCombo* node, int count, int width,
                                          const TLotListContext& context);
  // Kinds whose lot list shows the cost instead of the price.
  static bool MuestraCosto(int kind);

  // The product look-up's stock column: classes 0 and 3 only; the total
  // without warehouses; "warehouse / total" when they differ (only the
  // warehouse's when `mostrar_todos` is false).
  static std::string ExistenciaProducto(int clasificacion, bool depositos, int decimals, Currency warehouse,
                                        Currency total, bool mostrar_todos);
  // The warehouse look-up's stock column: warehouse " Total : " total for a
  // lot-managed product whose figures differ, else the warehouse's.
  static std::string ExistenciaDeposito(bool lotes, int decimals, Currency warehouse, Currency total);
};
