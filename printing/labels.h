// Label printing: product labels (kind 21) and customer labels (kind 22).
// A label layout has one band printed once per row of labels; a row holds
// NEtiquetasLinea labels side by side (1 to 10). Each label is a slot: a
// copy of the master record it shows and, for products, its own data
// (serial, batch or size, prices, costs, statistics). Components pick their
// slot by the number in their Hint.
//
// Which records become labels: the walked table's records in its order,
// each as many times as its copy count (at least once), left to right
// within a row and on into the next. Products pass the launcher's range,
// kind, status and filter tests and get their count from an offer, the
// launcher's count or their stock; customers pass the launcher's range,
// status and the customer filter.
//
// The launchers hand their fields over as plain structs before the print
// (SetProductLabels / SetCustomerLabels); without them every record passes.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/cost_record.h"
#include "core/date_time.h"
#include "core/product_filter.h"
#include "printing/variable_registry.h"

class TPrintJob;

// The inventory report filter (TKelvoReportesFilterInventarioForm).
struct InventoryFilterOptions {
  QString Filter_Deposito;  // chosen warehouse code
  QString Edit_Depositos;
  bool CheckExistencias = false;  // "Incluir items sin existencias :"
  int RadioImpuestos = 2;         // 0 exempt, 1 taxed, 2 both
  QString Edit_Categorias, Edit_Proveedor, Edit_Marca, Edit_SubCategoria, Edit_Modelo, Edit_Unidad, Edit_Vendedor;
  bool EnabledMoneda = false;
  int MonedaCode = 0;  // "FM_CODE" of the currency chosen
  // The stored code of a product attribute for the typed text; the text
  // itself when unset.
  std::function<QString(const std::string& field, const QString& typed)> ConvertControl;
};

// The filter's values as the product test takes them (a hidden row comes
// over empty; the currency row is there with multi-currency management).
TProductFilterValues ProductFilterValues(const InventoryFilterOptions& filter);

// The product-labels launcher (TKelvoSelectReportesInvForm).
struct ProductLabelOptions {
  int NIndexP = 1;  // 1 code, 2 description, 3 category and code, 4 reference
  QString EditDesde, EditHasta;
  bool T1 = true, T2 = true, T3 = true;     // products, services, composites
  bool R1 = false, R2 = false, R3 = true;   // active: yes, no, all
  QString EditOferta;
  int Cantidad = 0;  // whole part of Edit_DiasCantidad; 0 prints the stock
  QString EditSeriales;
  int TipoDeItem = 0;  // 1: only products with a bar code
  QString FiltroCodeUnicoAsociado, FiltroTallaLoteAsociado;
  // Labels by purchase document: its number (not empty selects them) and
  // its key ("FDI_OPERACION_AUTOINCREMENT" of its lines, which the caller
  // opens in the transactions' FTI_ITEMSCOMP).
  QString EditDocumento;
  int32_t KeyDocumento = 0;
  InventoryFilterOptions Filter;  // the launcher keeps it open
};

// The customer filter (TKelvoFiltroClientesForm).
struct CustomerFilterOptions {
  QString EditZonas, EditVendedor, EditFecha;
  bool CheckMeses = false;  // "Activar todo el Mes"
};

// The customer-labels launcher (TKelvoSelectReportesClientesForm).
struct CustomerLabelOptions {
  bool Orden_Codigo = true;
  QString EditDesde, EditHasta;
  bool R1 = false, R2 = false, R3 = true;
  int Cantidad = 1;
  std::optional<CustomerFilterOptions> Filter;
};

// One product label (RegEtqSeriales).
struct RegEtqSeriales {
  QString EtqDocumento;
  TDateTime EtqVencimiento = 0;
  TDateTime EtqFechaHasta = 0;
  QString EtqSerial, EtqLoteTalla;
  std::array<RegUnPrecio, kPriceLevels> EtqPrecios{};
  QString EtqProveedor, EtqNameProveedor;
  double CostoPromedioBs = 0, CostoActualBs = 0, CostoActualEx = 0;
  QString EtqCodigoUnico, EtqRealCode;
  bool EtqUsaDepositos = false, EtqUsaDecimales = false;
  double EtqUndCompradas = 0, EtqBsCompras = 0, EtqUndVendidas = 0, EtqBsVendidos = 0;
  TDateTime EtqFechaCompra = 0;
};

// One batch or size still to label (TRegLotesTallas).
struct TRegLotesTallas {
  QString LoteTalla;
  double Existencia = 0;
  TDateTime Vencimiento = 0;
  double LCostoPromedioBs = 0, LCostoActualBs = 0, LCostoActualEx = 0;
  RegUnPrecio PreciosLote;
  QString CodigoUAsignado;
  bool HasPrecios = false;  // the batch record was found
};

// The statistics totals a label shows, from the 8,568-byte record.
struct TLabelStatistics {
  double UndCompradas = 0, BsCompras = 0, UndVendidas = 0, BsVendidos = 0;
  static TLabelStatistics FromRecord(const std::vector<uint8_t>& record);
};

// The label state of one print job.
class TLabelRun {
 public:
  std::optional<ProductLabelOptions> Products;
  std::optional<CustomerLabelOptions> Customers;

  // The current row: slot records (1-based in the API) and label data.
  std::array<std::vector<uint8_t>, 10> RecordCopy;
  std::array<RegEtqSeriales, 10> RecordCosto;
  int SlotsFilled = 0;

  RegCostos CostosProducto;
  QString SourceCode;  // EstadVentas: the product whose data is loaded
  TLabelStatistics Estadistica;
  bool InitEtiquetas = true;
  int ActualEtiquetas = 0;
  int NumTotEtiquetas = 0;
  int OriginalEtiquetas = 0;
  int OriginalEtiquetasCompra = 0;  // the launcher's count for documents
  RegUnPrecio CostosLote;           // the purchase line's batch prices
  TDateTime LocalDateVcto = 0;      // the purchase line's batch due date
  int NSeriales = 0;
  TDateTime FechaTopOferta = 0;
  QString OfertaCodigoUnico;  // BuscarCodigoUnicoOferta of the product
  std::vector<TRegLotesTallas> ListaLotesTallas;
  // The record the walked table stands on, put back before each row
  // (components copy slot records over its buffer).
  std::vector<uint8_t> CurrentRecord;
};

// The label state of `job` (made on first use).
TLabelRun& LabelRun(TPrintJob& job);
void SetProductLabels(TPrintJob& job, ProductLabelOptions options);
void SetCustomerLabels(TPrintJob& job, CustomerLabelOptions options);

// The next row of labels of the job's kind; true when a slot was filled.
bool GetProximaEtiqueta(TPrintJob& job);
// A new pass starts the walk again.
void ResetLabelPass(TPrintJob& job);

// The label variables (group 1) of kinds 21 and 22.
void AssignVariablesOperacionesEtiquetas(TPrintJob& job, const TVariableCall& call, LayoutComponent& component);
void AssignVariablesOperacionesEtqCliente(TPrintJob& job, const TVariableCall& call, LayoutComponent& component);

// GetThePrecio: level 1–6, part 0 (without tax), 1 (with tax), 2 (tax).
Currency GetThePrecio(const RegEtqSeriales& label, int level, int part, bool always_moneda_nacional);

// Registers the label variables for kinds 21 and 22.
void RegisterLabelVariables();

// The job of the customer and authorised-person windows' record labels
// (kind 22): the customers table limited to `customer`, one copy.
void PrepararEtiquetasRegistro(TPrintJob& job, const QString& customer);
