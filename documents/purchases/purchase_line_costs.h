// TPurchaseLineCosts: the costs and sale prices a supplier document's line
// takes when it is accepted, without the window. It gives the line its own
// copy of the product's cost record, loads it into the calculator's model
// (from the line, from an earlier line of the same product, or from the
// tables with its lot and department margins), sets the calculator up for
// purchase use and, when the user may edit prices, hands it to the window
// to show; what the calculator holds afterwards goes back into the line.
//
// One class for every supplier document; each window's own rules are its
// switches (TLineCostSwitches). The tables are read through
// IPurchaseCostTables.
//
// Invariants:
//  1. A line's record always belongs to its product (CodeCompra =
//     RealCode); a record left from another product is read again.
//  2. Margins derived again from the line's cost are so only in the local
//     currency: an imported purchase keeps the stored margins.
//  3. A cancelled calculator refuses the line (-1) and changes nothing of
//     it but the record loaded.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "core/cost_record.h"
#include "core/document_records.h"
#include "core/money.h"
#include "documents/purchases/purchase_currency.h"

class PriceCalculatorModel;
class TKelvoDataModules;

// A product as the line costs read it (Sinventario).
struct TProductoCosto {
  std::string Codigo;   // FI_CODIGO
  Currency Capacidad;   // FI_CAPACIDAD
  std::string Moneda;   // FI_MONEDA
};

// The cost values of one lot row (Sinvlote).
struct TLoteCosto {
  bool Impuesto1Visible = false, Impuesto2Visible = false;
  Currency Costo, CostoImportado;
  double Vencimiento = 0;
  std::string Lote;
  bool PorcentUtilidad = false, PorcentUtilidadImp = false;
  Currency Utilidad, UtilidadImportado, PrecioSinImpuesto, MontoImpuesto1, MontoImpuesto2, Precio, PrecioImportado;
  uint8_t TipoRound = 0;
};

class IPurchaseCostTables {
 public:
  virtual ~IPurchaseCostTables() = default;
  // The product of `code` on the primary index (the table's index is kept).
  virtual std::optional<TProductoCosto> Producto(const std::string& code) = 0;
  // The decoded cost record of the product's "B" row of SFixed; nothing
  // without the row.
  virtual std::optional<RegCostos> Costos(const std::string& code) = 0;
  virtual std::optional<TLoteCosto> Lote(const std::string& code, const std::string& lot, int32_t random) = 0;
  // FD_PORCENTAJEUTILIDAD1..6 of the product's department; nothing when the
  // product or its department is missing.
  virtual std::optional<std::array<Currency, 6>> MargenesDepartamento(const std::string& code) = 0;
  virtual std::optional<TMonedaCompra> Moneda(const std::string& code) = 0;
};

// The tables of an open company.
class TPurchaseCostTables : public IPurchaseCostTables {
 public:
  explicit TPurchaseCostTables(TKelvoDataModules& modules) : modules_(modules) {}
  std::optional<TProductoCosto> Producto(const std::string& code) override;
  std::optional<RegCostos> Costos(const std::string& code) override;
  std::optional<TLoteCosto> Lote(const std::string& code, const std::string& lot, int32_t random) override;
  std::optional<std::array<Currency, 6>> MargenesDepartamento(const std::string& code) override;
  std::optional<TMonedaCompra> Moneda(const std::string& code) override;

 private:
  TKelvoDataModules& modules_;
};

// What the window says about the line being accepted and its own rules.
struct TLineCostSwitches {
  // ---- The user's options.
  bool ModifyCosto = false, EditPrecios = false, CalcNewPrecios = false;
  bool AplicarUtilidadDepartamento = false, LotesAutomaticos = false;
  bool AllowPreciosBajoCosto = false, AllowPreciosMenores = false;
  // ---- The purchase of merchandise: its run condition counts the import
  // button, and it applies cost by weight.
  bool CompraMercancia = false;
  bool BotonImportacion = false;  // the import button is enabled
  // ---- The purchase return: margins on the price whatever the scheme, no
  // department margins, detailed lines offered as repeated products.
  bool Devolucion = false;
  // ---- The document and the entry row.
  bool Importado = false;          // LaCompraEsImportada
  Currency FactorMonedaCurso = kUno;
  Currency FactorEdit = kUno;      // the exchange-factor edit's value
  bool ReferenciaMoneda = false;   // the factor edit hidden, or the choice on "Moneda Local"
  bool Detallado = false;          // the "Detallado" button is down
  bool SelectorVisible = false;    // SelectDescripcion shows
  std::string SelectorTexto;       // its text
  bool SelectorEnLotes = false;    // it stands on item 1
  std::string Descripcion;         // the product's description
  // Cost by weight (the chosen product's).
  bool PesoAfectaCosto = false;
  Currency PesoProducto;
  bool LineaEnModificacion = false;
  // ---- The company's settings.
  bool ManageMonedas = false;
  std::string CodigoMonedaLocal;
  int DecimalAllowMto = 2;
};

// The calculator's window-only settings the run decides.
struct TCalculadoraVista {
  std::string Caption;
  bool LoteSoloLectura = false;
  bool ReferenciaVisible = false;  // B_Referencia019
  std::string LabelCambio;
  bool MonedaNoEncontrada = false;  // GroupBox4 and B_Recalculo021 hidden, B_ImportadoAceptar001 centred
};

class TPurchaseLineCosts {
 public:
  TPurchaseLineCosts(IPurchaseCostTables& tables, PriceCalculatorModel& calculator)
      : tables_(tables), calculator_(calculator) {}

  TLineCostSwitches Switches;
  // Asks the repeated-product question (Yes/No).
  std::function<bool(const std::string& question)> Preguntar;
  // Shows the calculator modally (its model is this class's).
  std::function<void()> MostrarCalculadora;
  // The cost field after cost by weight, and the line total.
  std::function<void(const std::string& cost_text, Currency total)> CostoXPesoAplicado;

  // ---- State of the line being accepted.
  Currency CostoFromPlanilla;  // the cost the line takes after the calculator
  bool CostosXLote = false;
  // For the price editor of "A&justes de Precio".
  Currency SourceFactorCompra = kUno;
  std::string CodeProductoOrigen;
  Currency CapacidadProducto;
  const TDocumentEntries* ListaItemsCompra = nullptr;
  TCalculadoraVista Vista;
  double NewCostoAjustado = 0;

  // The run condition of the calculator.
  bool Corre() const;
  // Steps 1 and 2 of accepting `line` (OkEditandoPrecios): the cost it
  // will take, its lot, and the calculator run by how the line was chosen
  // (plain or lot; any other source keeps its cost). 0 or -1.
  int AceptarLinea(RegItemsProducto& line, Currency& cost, const TDocumentEntries& entries, int current_row);
  // InitCostosPromedio for `line` at `current_row` of `entries` (the entry
  // line when it is the last); `cost` is the typed cost, which cost by
  // weight and the calculator may change (and the line's with it). 0
  // accepted, -1 the calculator was cancelled.
  int InitCostosPromedio(RegItemsProducto& line, Currency& cost, const TDocumentEntries& entries, int current_row);
  // LoadCostos from the line's record (`from_line`) or from the tables.
  void LoadCostos(RegItemsProducto& line, bool from_line, Currency cost);
  void LoadCostosxLote(RegItemsProducto& line);
  void LoadUtilidadDepartamento(RegItemsProducto& line);
  bool VerifiqueProductoRepetido(RegItemsProducto& line, Currency cost, const TDocumentEntries& entries,
                                 int current_row);
  // The fields of an earlier line's record the entry line takes.
  static void MoveRecords(const RegCostos& source, RegCostos& target);
  // Each price with a price: its margin again over `cost`, percent by the
  // margin scheme (kind 1), amount as price − cost.
  static void MargenesDesdeCosto(RegCostos& record, Currency cost, bool sobre_precio = false);
  // The cost by weight of `cost` (nothing when it does not apply).
  std::optional<Currency> CheckCostoXPeso(Currency cost) const;
  // The reference currency of a product in `moneda`.
  void InicializarCostosReferencia(const std::string& moneda);
  // CleanOtros: the entry line loses its record and sheet.
  static void CleanOtros(RegItemsProducto& line);

 private:
  IPurchaseCostTables& tables_;
  PriceCalculatorModel& calculator_;
  std::optional<TProductoCosto> producto_;
};

// "El item ya se encuentra incluido en la transacción, desea  importar los
// precios de venta " (two blanks after "desea", as asked).
inline constexpr const char* kItemRepetidoText =
    "El item ya se encuentra incluido en la transacción, desea  importar los precios de venta ";
