// The item lines a batch run builds for one customer from its automatic
// charges and the extra lines typed in the charges editor: whether the
// customer is due, its billing currency, each line's price, discount and
// taxes, the agreements that replace them, the advances applied, and after
// posting the customer's next billing date and the instalments used up.
//
// Display-free: every read and write goes through IBatchTables, so the run
// window and the tests drive the same rules.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/cost_record.h"
#include "core/date_time.h"
#include "core/document_records.h"
#include "core/money.h"
#include "masters/agreement_rules.h"

// Billing frequencies of a customer (FC_FRECUENCIA).
enum TBillingFrequency : int {
  kSemanal = 0,
  kQuincenal = 1,
  kMensual = 2,
  kTrimestral = 3,
  kSemestral = 4,
  kAnual = 5,
};

// The date one billing period after `date`; a frequency outside 0..5 leaves
// it unchanged. Month steps keep the day, or take the month's last day when
// that day does not exist.
TDateTime NextBillingDate(TDateTime date, int frequency);

struct TBatchCustomer {
  std::string Codigo;          // FC_CODIGO
  bool Status = true;          // FC_STATUS
  std::string Moneda;          // FC_MONEDA
  bool MonedaCargosFijo = false;  // FC_MONEDACARGOSFIJO "1"
  bool MonedaConvenio = false;    // FC_MONEDACONVENIO "1"
  int Frecuencia = kMensual;      // FC_FRECUENCIA
  bool Exento = false;            // FC_EXENTO
};

// The customer's running-totals row ("9" + code of SFixed).
struct TBatchFixed {
  TDateTime UltimoCorte = 0;  // FX_ULTIMOCORTE: start of the first unbilled period, 0 never billed
  Currency ComprasAno;        // FX_COMPRASANO: net of the last batch document
};

struct TBatchCharge {
  bool Visible = true;
  bool Status = true;
  int32_t Cuotas = 0;
  int32_t CuotasAplicadas = 0;
  std::string Producto;
  std::string Autorizado;
  Currency Cantidad;
  int32_t Precio = 0;    // price level minus one
  double Descuento = 0;  // > 0 amount per unit, < 0 percentage
  int32_t AutoIncrement = 0;
};

// A line typed in the editor's batch list.
struct TBatchExtraLine {
  std::string Code;
  Currency Cantidad;
  int32_t ActivePrice = 0;  // price level minus one
  Currency Comision;        // the discount
  bool EnPresenta = false;  // the discount is a percentage
  int32_t AutoIncr = 0;     // authorised person, 0 none
  std::string LocalCliente;  // empty: every customer
};

struct TBatchProduct {
  std::string Codigo, Descripcion, Moneda, Categoria;
  bool Status = true;
  bool ExistDecimal = false;
  uint8_t ManejoInventario = 0;
  bool Seriales = false, Depositos = false, CompuestoSeriales = false;
  int32_t Clasificacion = 0;
  Currency Capacidad;
  bool SujetoAComision = false;
  Currency MontoComision;
  bool MontoComisionP = false;
  bool VendedorFijoActivo = false;
  std::string VendedorFijo;
  RegCostos Costos;  // already read back (ReadFixedCostos)
};

// Agreement kinds (FCV_TIPO): kConvenioCategoria, kConvenioProducto and
// kConvenioGeneral, the price agreements' own.

struct TBatchAgreement {
  bool Visible = true;
  TDateTime FechaFin = 0;
  int PrecioDescuento = 0;  // 0 price agreement, otherwise discount agreement
  bool EsPorcent = false;
  double Valor = 0;  // FCV_PORCPRECIO1
};

struct TBatchAdvance {
  Currency Saldo;     // FCC_SALDODOCUMENTO
  Currency SaldoExt;  // FCC_SALDOMONEDAEXT
  Currency MontoExt;  // FCC_MONTOMONEDAEXT: above 0, an advance in foreign currency
};

// A customer's pending advances as the review lists them: in national
// currency the balances of the national advances, in foreign currency the
// foreign balances of the foreign ones.
Currency PendingAdvances(const std::vector<TBatchAdvance>& advances, bool foreign);

struct TBatchPerson {
  bool Status = true;
  std::string Cliente;
};

class IBatchTables {
 public:
  virtual ~IBatchTables() = default;
  virtual std::optional<TBatchFixed> Fixed(const std::string& customer) = 0;
  // The customer's charges of kind 0, in FCF_KEYLOAD order.
  virtual std::vector<TBatchCharge> Charges(const std::string& customer) = 0;
  virtual std::optional<TBatchProduct> Product(const std::string& code) = 0;
  virtual std::optional<TBatchAgreement> Agreement(int kind, const std::string& customer, const std::string& key) = 0;
  // SSistema's TIPO_CONVENIOVALIDA, when the field exists.
  virtual std::optional<int> ConvenioValida() = 0;
  // The customer's open receivables of kind 6.
  virtual std::vector<TBatchAdvance> Advances(const std::string& customer) = 0;
  virtual std::optional<TBatchPerson> Person(int32_t code) = 0;
  // FM_FACTOR of the currency, when it exists.
  virtual std::optional<double> CurrencyFactor(int32_t code) = 0;

  // Writes, inside the caller's transaction.
  virtual void WriteFixed(const std::string& customer, const TBatchFixed& row) = 0;
  // The second copy of the billing date, when SUltCorte exists.
  virtual void WriteUltCorte(const std::string& customer, TDateTime date) = 0;
  // Adds one to FCF_CUOTASAPLICADAS of (0, customer, product, autoincrement);
  // false when there is no such charge.
  virtual bool AddInstalment(const std::string& customer, const std::string& product, int32_t autoincrement) = 0;
};

// The charges editor's choices that a run reads.
struct TBatchOptions {
  bool Shown = false;               // the editor was shown for this run
  bool DesactivarCargos = false;    // "Desactivar cargos del Período"
  bool AplicarAdelantos = false;    // "Aplicar adelantos pendientes"
  bool ActualizarFechas = true;     // "Actualizar Fechas de Pago"
  bool Extranjera = false;          // the currency choice is "Extranjera"
  int Documento = 0;                // "Documento :": 0 invoices, 1 quotes, 2 orders
  std::vector<TBatchExtraLine> Extra;
};

struct TBatchTotals {
  Currency MtoFactura, MtoBrutoCliente, MtoCostoVenta, MtoNetoCliente, MtoImpuesto1Clie, MtoImpuesto2Clie;
};

class TBatchLineBuilder {
 public:
  TBatchLineBuilder(IBatchTables& tables, TBatchOptions options, TDateTime cut_off, TDateTime working_date);

  // Starts a customer: forgets the previous one's lines and totals.
  void Begin(const TBatchCustomer& customer);
  // The customer is due; sets UltFacturacion.
  bool IsDueForBilling();
  // Decides the billing currency.
  void ChooseCurrency();
  // The extra lines that apply; true when one was added.
  bool AddExtraLines();
  // The lines of the customer's charges; true when one was added.
  bool AddChargeLines();
  // InsertItemsFromFile: a line read back from the preliminary tables, in
  // the currency of its document (SetCurrency); the totals grow as for a
  // built line.
  void AddStoredLine(RegItemsProducto line);
  void SetCurrency(int32_t moneda, double factor);
  // The advances applied to the document (at most its net amount).
  Currency Advances();
  // After posting: the next billing date and the last net stored.
  void AdvanceBillingDate();
  // After posting: one instalment used of every limited charge billed.
  void CountInstalments();

  // The price after the customer's agreement (mode 0 national, 1 foreign
  // product in the billing currency, 2 converted); `discount` is replaced
  // by a discount agreement.
  Currency ApplyAgreement(int mode, const std::string& customer, const std::string& product,
                          const std::string& category, Currency price, double& discount);

  // Newest first, as the run's item list shows them.
  const std::deque<RegItemsProducto>& Lines() const { return lines_; }
  const TBatchTotals& Totals() const { return totals_; }
  Currency UltFacturacion() const { return ult_facturacion_; }
  bool EsImportadoLote() const { return importado_lote_; }
  int32_t RealMonedaVenta() const { return moneda_venta_; }
  double RealFactorCambio() const { return factor_; }
  // The currency group of the payment window shows its second item.
  bool ShowCurrencyGroup() const { return show_currency_; }

 private:
  bool PersonAllows(int32_t code, bool check_customer);
  void AddLine(const TBatchProduct& product, const std::string& customer, Currency quantity, int32_t autorizado,
               int32_t level, double discount, const TBatchExtraLine* extra, int32_t row_id, bool cuota);
  bool AgreementValid(TDateTime end);
  void Accumulate(const RegItemsProducto& line);

  IBatchTables& tables_;
  TBatchOptions options_;
  TDateTime cut_off_, working_date_;
  TBatchCustomer customer_;
  std::deque<RegItemsProducto> lines_;
  TBatchTotals totals_;
  Currency ult_facturacion_;
  bool importado_lote_ = false, importado_convenio_ = false, show_currency_ = false;
  int32_t moneda_venta_ = 0;
  double factor_ = 1;
};
