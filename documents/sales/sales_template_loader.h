// SalesTemplateLoader: the sales window's "Plantillas" and "&Cargos"
// without a display. It fills the grid with the products of the ticked
// sales templates, or with the customer's automatic charges due for
// billing: each line gets the product's data, cost, taxes, price (the
// template's own prices, the current level, the lot's price, an offer or
// presentation), discounts and composite parts, and goes in like a line
// typed in the entry row.
//
// Invariants:
//  1. A line's key (RandomPosTran) is unique within the document: serials
//     and composite parts hang on it.
//  2. The document never holds more lines than MaxNumeroItems; a refused
//     line leaves no composite parts behind.
//  3. Charges load once per document; templates only in local currency.
//
// No Qt: the window answers ISalesTemplateWindow, the tables
// ISalesTemplateSource, and the template window (built with batch
// invoicing) IPlantillaVentasForm.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>
#include <string>
#include <vector>

#include "core/cost_record.h"
#include "core/date_time.h"
#include "core/document_records.h"
#include "core/money.h"
#include "core/prompt_service.h"

inline constexpr const char* kMsgSoloMonedaLocal = "Operación autorizada solamente en la moneda local.";
inline constexpr const char* kMsgCargosExisten = "Ya existen cargos automáticos incluidos en el documento.";

// A product as a template line reads it (Sinventario).
struct TProductoPlantilla {
  std::string Codigo, Descripcion, Categoria, VendedorFijo;
  std::string Clave;  // the value of the window kind's key field
  bool VendedorFijoActivo = false;
  int32_t Manejo = 0;  // FI_MANEJOINVENTARIO: 1 lots, 2 matrices
  int32_t Clasificacion = 0;
  bool Decimal = false, Seriales = false, Depositos = false;
  bool SujetoComision = false, ComisionPorcent = false;
  Currency MontoComision, Capacidad, Peso;
  int32_t Moneda = 0;
};

// A lot row (Sinvlote).
struct TLotePlantilla {
  Currency Costo, PrecioSinImpuesto, MontoImpuesto1, MontoImpuesto2, PrecioImportado;
};

// A visible part of a composite with its product data and cost record.
struct TPartePlantilla {
  std::string Codigo, Descripcion;
  Currency Cantidad;
  bool Seriales = false, Decimal = false;
  int32_t Clasificacion = 0;
  RegCostos Costos;
};

class ISalesTemplateSource {
 public:
  virtual ~ISalesTemplateSource() = default;
  virtual std::optional<TProductoPlantilla> Producto(const std::string& code) = 0;
  // The product's cost record read fixed; zeros without one.
  virtual RegCostos Costos(const std::string& code) = 0;
  virtual std::optional<TLotePlantilla> Lote(const std::string& code, const std::string& lot, int32_t random) = 0;
  // The product's lots (handling 1) or matrix entries (2), sorted: the
  // lot text and its random id.
  virtual std::vector<std::pair<std::string, int32_t>> Lotes(const std::string& code, int32_t handling) = 0;
  // The composite's visible parts that are products with a cost record.
  virtual std::vector<TPartePlantilla> Partes(const std::string& code) = 0;
};

// A template detail row (SPlantillaVentasDetalle).
struct TDetallePlantilla {
  std::string CodeProducto;
  Currency Cantidad;
  int32_t OrigenAuto = 0;      // offer or presentation id, 0 none
  std::string CodePresenta;    // lot or matrix entry
  std::vector<uint8_t> Costos;  // FDP_COSTOS: six price-level images
};

// A node of the template window's lists.
struct TNodoPartePlantilla {
  std::string Codigo;     // template, or product of a charge
  std::string Texto;      // a period's text
  int32_t OrigenAutoInc = 0;  // template: FPV_TIPOUPDATE; charges: the period
  Currency ComisionVTA;   // template: commission (negative: an amount)
  TDateTime FechaCorte = 0;  // charge: the period's cut-off date
  Currency Cantidad;
  int32_t OldNodo = 1;       // charge: price level 1 to 6
  RegCostos CostoProducto;   // charge: the product's cost record
};

// The template window TqzPlantillaVentasForm.
class IPlantillaVentasForm {
 public:
  virtual ~IPlantillaVentasForm() = default;
  virtual bool OkPlantillasDeVenta() = 0;
  virtual bool OkCargosAutomaticos(const std::string& customer) = 0;
  // Shown modally with the level and mode; true when the user confirmed.
  virtual bool ShowModal(int32_t active_price, bool select, bool charges) = 0;
  // The ticked templates or periods.
  virtual std::vector<TNodoPartePlantilla> ListaSeleccion() = 0;
  // Charges: one node per product and period.
  virtual std::vector<TNodoPartePlantilla> ListaPrecios() = 0;
  virtual std::vector<TDetallePlantilla> Detalle(const std::string& template_code) = 0;
};

class ISalesTemplateWindow {
 public:
  virtual ~ISalesTemplateWindow() = default;
  // The template window; null while it is not built (the caller then says
  // the option is not available).
  virtual std::unique_ptr<IPlantillaVentasForm> CrearPlantillas() = 0;
  // The grid's entries, the empty entry row last.
  virtual TDocumentEntries& Entries() = 0;
  virtual std::vector<TNodosCompuestos>& ItemsCompuesto() = 0;
  virtual void InsertLine(int32_t position, std::shared_ptr<RegItemsProducto> line, const std::string& text) = 0;
  virtual bool PuedeIncluirElProducto(const RegItemsProducto& line) = 0;
  virtual void CalcularDescuentosDeProductos(RegItemsProducto& line) = 0;
  // The offer or presentation `id` copied into the line; `factor` gets
  // the cost factor. False when it is not found.
  virtual bool BuscarOfertasYPresentaciones(int32_t id, bool with_price, const RegCostos& costs,
                                            RegItemsProducto& line, Currency& factor) = 0;
  virtual void UpdateStatusCosto() = 0;
  virtual void Message(const std::string& text, TMsgDlgType type) = 0;
  virtual void UsersMessage(int number) = 0;
  virtual void OpcionNoDisponible() = 0;
};

// The window's state the loader reads.
struct TTemplateState {
  bool MonedaTransaccion = false;  // the document is in the transaction currency
  int32_t MasterPrices = 1;        // price level 1 to 6
  int32_t MaxNumeroItems = 32760;
  bool DisplayIVAGrid = false;
  int32_t DepParticularOrigen = 0, DepParticularDestino = 0;
  int32_t MonedaLocal = 0;
  Currency FactorAplicar;
  std::string KeyCliente;
};

class SalesTemplateLoader {
 public:
  // All must outlive the loader.
  SalesTemplateLoader(const TTemplateState& state, ISalesTemplateWindow& window, ISalesTemplateSource& source)
      : state_(state), window_(window), source_(source) {}

  void B_PlantillasClick();
  void LoadCargosAtomaticos();
  // One line from a template detail row; `position` advances when it goes in.
  void LoadItemsPlantilla(int32_t& position, const TDetallePlantilla& row, int32_t kind, Currency commission,
                          const std::string& source_document);
  // No line of the document carries a cut-off date.
  bool NotExistenGrid();

  // Steps, public for the tests.
  void InitRegistroFixed(RegItemsProducto& line, const std::string& code);
  void GetCostosyPrecios(RegItemsProducto& line, int32_t handling);
  void AsignarPreciosManopla(RegItemsProducto& line, const std::vector<uint8_t>& prices);
  void GetPreciosAutomaticos(RegItemsProducto& line, int32_t offer_id);
  void ReviewPrecioPlantilla(RegItemsProducto& line, const TLotePlantilla& lot);
  void LeerPartesDelCompuesto(RegItemsProducto& line);

  RegCostos CostosProducto;  // the cost record of the line being built

 private:
  int32_t InsertPosition();
  // A key not used by any line of the document.
  int32_t NewRandomPosTran();
  void DatosDelProducto(RegItemsProducto& line, const TProductoPlantilla& product);
  void ApplyTaxSettings(RegItemsProducto& line, const RegCostos& costs);
  void SetCostoPrecio(RegItemsProducto& line);
  // Inserts the line when allowed; else its parts go again.
  void Insert(int32_t& position, std::shared_ptr<RegItemsProducto> line);

  const TTemplateState& state_;
  ISalesTemplateWindow& window_;
  ISalesTemplateSource& source_;
  std::unordered_set<int32_t> keys_;  // the keys of the document's lines
};
