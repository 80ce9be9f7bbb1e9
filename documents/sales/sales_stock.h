// TSalesStock: the stock rules of a sale without a display: the quantities
// a product already takes in the document (per unit kind and inside
// composite lines), the committed stock of other operations, the package
// options of the entry row, the quantity check at line acceptance with its
// warnings, the minimum-stock warning, the cut of a line taken from an
// earlier document, which source lines a posting consumes, and whether a
// product built outside the entry row (templates, automatic charges) may
// be sold. The window gathers the figures from its tables and controls and
// shows the texts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/document_records.h"
#include "core/money.h"
#include "documents/sales/price_context.h"

class TDocumentLines;

// The configured stock word without its final colon.
std::string PalabraExistencia(const std::string& name_existencia);
// "La cantidad supera " + word + " Disponible." CR, with `show_stock`
// "Disponible en " + warehouse + ": " + the amount's shortest decimal.
std::string AvisoExistenciaVentasText(const std::string& name_existencia, bool show_stock,
                                      const std::string& warehouse, Currency remaining);
// "Item sin " + word + ". Transacción no autorizada."
std::string ItemSinExistenciaText(const std::string& name_existencia);
// The supervisor's caption for a refused product: "El producto <" +
// description as "%15s" + "> no cumple las políticas establecidas."
std::string NoCumplePoliticasText(const std::string& description);
inline constexpr const char* kExistenciaCercaMinimo = "Producto con existencia cerca del mínimo permitido.";

// The line-acceptance check's figures (CheckExistenciaItems).
struct TStockCheckInput {
  Currency Quantity;         // the quantity tested (see SourceExcess)
  int32_t Kind = 0;          // FI_CLASIFICACION
  Currency Available;        // the chosen variant's stock, else the product's
  Currency InList;           // InsideTheList(mode 0) + InsideCompuesto
  Currency LooseInList;      // InsideTheList(mode 1)
  Currency LooseStock;       // GetExistDetallada's loose stock
  Currency LooseCapacity;    // GetExistDetallada's package capacity (0: none)
  bool OptionLoose = false;  // the selected price option sells loose units
  Currency OptionCapacity;   // its UndCapacidad
  Currency CantidadPromocion = Currency::FromInteger(1);
};

struct TStockCheckResult {
  bool Passes = false;
  Currency Remaining;  // available − in list, in the units compared
};

// The document kind and the source of an invoice line for the check.
// Answers the quantity to test: for an invoice line from an open delivery
// note only the excess over CantOrigen (never below 0).
Currency CantidadAProbar(int32_t window_kind, const RegItemsProducto* line, Currency quantity);

// What a line taken from an earlier document brings (OkChequeo).
struct TChequeoInput {
  bool NegativeAllowed = false;
  Currency ProductCapacity;  // FI_CAPACIDAD
  Currency LooseInList, LooseStock, InList, Stock;
};

// Whether a product may enter a line built outside the entry row
// (PuedeIncluirElProducto), with what the window reads of it.
struct TInclusionInput {
  bool PorDeposito = false;            // FI_DEPOSITOS
  bool WarehouseFieldVisible = false;  // the window's warehouse field
  bool ProductosSinDeposito = false;
  bool Active = true;                  // FI_STATUS
  bool StatusP = false;
  int32_t Kind = 0;
  bool AllowNegative = false;
  // Kinds 0 and 3: the line's available stock, in list and loose in list,
  // the loose stock and the line's units.
  Currency Available, InList, LooseInList, LooseStock;
  bool LineLoose = false;
  Currency Capacity, Quantity, CantDescarga;
  // Kind 2: for each stock-keeping part, its available stock, in list and
  // the part quantity of the line.
  struct TParte {
    Currency Available, InList, ParteXcantidad;
  };
  std::vector<TParte> Partes;
};

class TSalesStock {
 public:
  // Cantidad × CantDescarga of a line counted in `mode` (0 lines not sold
  // in loose units, 1 lines sold in loose units), else 0.
  static Currency ConvertCantidad(const RegItemsProducto& line, int mode);
  // The product's quantity in the document's lines of `warehouse` (and of
  // `variant` when it is 0 or more), lines marked SameNodo left out.
  static Currency InsideTheList(const TDocumentLines& lines, const std::string& code, int32_t variant, int mode,
                                int32_t warehouse);
  // The product's quantity as a part of the composite lines in the
  // document (same composite code and line key), for `warehouse`.
  static Currency InsideCompuesto(const std::vector<TNodosCompuestos>& parts, const TDocumentLines& lines,
                                  const std::string& code, int32_t warehouse);
  // What other open operations hold of a stock row.
  static Currency ExistenciaEnOtrasOperaciones(Currency pedidos, Currency apartados, bool incluir_pedidos,
                                               bool incluir_apartados);
  // The loose stock and capacity of the first option that sells loose
  // units (0 and 0 when none).
  static void GetExistDetallada(const std::vector<TRegDetallePrecios>& options, Currency& loose_stock,
                                Currency& capacity);
  // UndDescarga of the selected option; 1 with none selected.
  static Currency CantidadPromocion(const std::vector<TRegDetallePrecios>& options, int32_t selected);
  // Packages `loose_in_list` takes beyond `loose_stock`, rounded up; 0
  // when they fit or the capacity is not above 0.
  static Currency PaquetesExcedidos(Currency loose_in_list, Currency loose_stock, Currency capacity);
  // Steps 3 to 5 of the quantity check.
  static TStockCheckResult CheckExistenciaItems(const TStockCheckInput& in);
  // The minimum-stock rule: the product's minimum above 0 and not below
  // `remainder` − `margin` (only with a margin above 0).
  static bool WarningExistencia(Currency minimo, int32_t margin, Currency remainder);
  // A line taken from an earlier document cut to the stock: true when it
  // stays; its Cantidad is cut unless negative stock is allowed.
  static bool OkChequeo(RegItemsProducto& line, const TChequeoInput& in);
  // Whether the window of `window_kind` consumes the line's source line
  // (`consumed`) and the answer of the rule; `partial` is set for sources
  // of kinds 10, 13 and 14 when `mark_partial`.
  static bool IsOrdenCompra(int32_t window_kind, const RegItemsProducto& line, bool mark_partial, bool& consumed,
                            bool& partial);
  // The stock of the price options: loose options take `loose_stock`,
  // the others `stock` unless `loose_only`; only with `show_existencia`.
  static void RebuildExistenciaVentas(std::vector<TRegDetallePrecios>& options, bool show_existencia,
                                      bool loose_only, Currency loose_stock, Currency stock);
  // The product rules of a line built outside the entry row; false:
  // refused ("Item sin …", then the supervisor's key when allowed).
  static bool PuedeIncluirElProducto(const TInclusionInput& in);
};
