// PostingRun: the one writer of finished documents of every kind. A
// document window (or the requisition processing, the branch import, batch
// invoicing) fills a run with copies of its header and lines, the run
// decides from the kind and status which ledgers the document touches and
// writes, in a fixed order, the number, the header row, the item rows with
// stock, costs and statistics, the payable and receivable side, the prices
// edited after a purchase and the charge document of a transformation.
//
// States (each call moves one way only):
//   created      defaults of creation; the caller sets the inputs
//   derived      DeriveSwitches has set the switches, item table and signs
//   ran          Run has run once; later calls of Run do nothing
//
// Invariants:
//  1. Every write of the steps (BeforeSteps first, AfterSteps last) runs
//     in one TDataTransaction on the data database: a failure rolls it
//     back and leaves the company as it was, the drawn number given back.
//     Exempt: the caller's preliminary work tables and the point-of-sale
//     change log.
//  2. The run works on its own copies (EncabezadoOperacion, ListUpdate);
//     after a commit the caller copies back what the steps wrote, after a
//     failure it keeps its own data, so no rolled-back number or lot stays
//     in memory.
//  3. Training mode writes nothing, draws no number and reports success.
//  4. A later step whose code has not landed raises an error naming it
//     (never a document without its stock or ledger rows).
//  5. OkUpdate is true only after the commit (or in training mode).
//
// No Qt: the progress window TKelvoUnitUpdateForm shows it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/cost_record.h"
#include "core/data/field_cache.h"
#include "core/document_records.h"
#include "core/money.h"
#include "documents/posting/posting_outcome.h"
#include "documents/posting/stock_poster.h"

class TKelvoDataModules;
namespace posting {
class TTableOpen;
}
class PaymentSession;  // the payment windows' results (payments area)
class PriceCalculatorModel;
class OfferPriceEditorModel;
class TStockPoster;
class TReceivablePoster;
class TPayablePoster;
class IOtrasCuentasXPagar;

namespace nuxtor {
class TNUXTORTable;
}

// A failure of a posting step (the engine's own errors pass unchanged).
class EPostingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The posting's payment counted on an advance that another
// station used since the payment window read it: nothing is posted, and
// the window says system message 68 once the transaction has rolled back,
// so that the clerk chooses the payment again.
class EPagoCambiado : public EPostingError {
 public:
  EPagoCambiado();
};

// "Paso de actualización no disponible: " + step.
std::string PasoNoDisponibleText(const std::string& step);

// The general import cost sheet of a purchase, read by the header step.
class IImportSheet {
 public:
  virtual ~IImportSheet() = default;
  virtual bool IsEmpty() const = 0;
  virtual std::string NumeroPlanilla() const = 0;  // up to 50 characters
  virtual Currency Tasa() const = 0;
  virtual std::array<Currency, 21> ArrayPlanilla() const = 0;
};

// Statistics slots of the product statistics value (rows of its plane).
enum EstadInventario : int32_t {
  CompraUnidades_ = 1,
  VentasUnidades_ = 3,
  CargosUnidades_ = 9,
  DescargoUnidades_ = 11,
  TrasladosUnidades_ = 13,
};

class PostingRun {
 public:
  // FormCreate: the defaults below, the default tables, UpdateFilePartes,
  // and the statistics switch of the settings row (NO_USEESTADISTICAS).
  // `modules` must outlive the run.
  explicit PostingRun(TKelvoDataModules& modules);
  virtual ~PostingRun();
  PostingRun(const PostingRun&) = delete;
  PostingRun& operator=(const PostingRun&) = delete;

  // ---- Inputs, set by the caller before DeriveSwitches.
  RegEncOperacion EncabezadoOperacion;  // a copy; NameDocumento names the counter
  // Copies of the window's entries (CopyDocumentEntries), ending with the
  // empty entry row: TotalItems = entries − 1.
  TDocumentEntries ListUpdate;
  TOpInventario TipoOperacion = _Traslados;
  bool ActiveTransacction = true;  // the window's ActiveTransacctionSave
  int32_t ActivarPreliminar = 0;   // 0 full posting, 1 into the caller's work tables
  bool AumentaCorrelativo = false;
  bool UpdateItemsTrans = true;
  bool AllowCambiarPartes = false;
  bool PreliminarLote = false;
  bool TransaccionDiferida = false;
  bool UpdateEstadisticasPtoVenta = true;
  bool OmitirCuentaPendiente = false;
  int32_t CodeSucursalOrigen = 0;
  bool UpdatePrecios = false, EditPrices = false;
  bool UpdateCostCompuesto = false, UpdatePrecCompuesto = false;
  bool IncluirFlete = false, AplicarPorcentFlete = false;
  bool UpdateCostos = false, RecalcPrecios = false;
  bool ElaborarNotaCredito = false;
  bool UsingNewFPago = false;
  std::string AdmSerialPrinterFiscal;
  std::string FileFormatoOriginal;
  std::string NoReciboCajaUpdate;
  nuxtor::TNUXTORTable* LocalTransFile = nullptr;    // preliminary header table
  nuxtor::TNUXTORTable* LocalDetalleFile = nullptr;  // preliminary item table
  // Other windows, read only; null when the window does not exist.
  const PaymentSession* Pagos = nullptr;
  const IImportSheet* PlanillaImportacion = nullptr;
  const IOtrasCuentasXPagar* KelvoComprasOtrasCuentasForm = nullptr;  // extra payables of a purchase
  // The purchase window's price editor: the offer, presentation and
  // composite prices changed during the purchase (written for a purchase).
  const OfferPriceEditorModel* EditorPrecios = nullptr;
  // The window's serial, composite and layaway nodes; null when none.
  const std::vector<TNodosSeriales>* ListSerialesUpdate = nullptr;
  const std::vector<TNodosCompuestos>* ListCompuestosUpdate = nullptr;
  const std::vector<TNodosApartados>* ListApartadosUpdate = nullptr;
  // The outputs of a product transformation (a discharge's totals window);
  // null or empty when the discharge is none.
  const std::vector<TNodoTotales>* ListaTransformacion = nullptr;
  std::string MemoDetalle;  // the window's detail lines, for derived headers
  // The caller's actions inside the transaction, before the header (payment
  // references, consumption of source documents).
  std::vector<std::function<void(PostingRun&)>> BeforeSteps;
  // The caller's actions inside the transaction, after the last step, with
  // the number drawn (the advance an invoice's change leaves).
  std::vector<std::function<void(PostingRun&)>> AfterSteps;
  // Tables the caller's steps write besides the run's own: they join the
  // run's transaction.
  std::vector<nuxtor::TNUXTORTable*> ExtraTablesToWrite;
  // Called with (position, range) as the run advances.
  std::function<void(int32_t position, int32_t range)> OnProgress;

  // ---- Switches (DeriveSwitches).
  bool UpdateInv = false;
  bool UpdateDepositos = false;
  bool UpdateCtasXPagar = false;
  bool UpdateCtasXCobrar = false;
  int32_t StatusOperacion = 0;
  bool RepitSeriales = false;
  int32_t PosEstadistics = DescargoUnidades_;
  bool ExtraEstadistics = false;
  bool ModifyEstadistics = false;
  bool ModifyEstadisticsTralados = false;
  // This run's statistics switch: the settings' _USEESTADISTICAS and
  // UpdateEstadisticasPtoVenta (the program-wide setting stays as it is).
  bool UseEstadisticas = true;
  int16_t SignoSource = -1, SignoTarget = 1, SignoCosto = 1, SignoEstadistics = 1;

  // ---- Tables (not owned). Defaults: the document data module's header,
  // inventory items, parts and the inventory module's serials.
  nuxtor::TNUXTORTable* FMainTrans = nullptr;
  nuxtor::TNUXTORTable* FTransFile = nullptr;
  nuxtor::TNUXTORTable* FTransCompuestos = nullptr;
  nuxtor::TNUXTORTable* FMainPartes = nullptr;
  nuxtor::TNUXTORTable* FMainSeriales = nullptr;
  bool UpdateFilePartes = false;  // SDetallePartes is installed

  // ---- Working values of the header step.
  int32_t ActualDepositoOperacion = 0;
  std::string ActualVendedorOperacion;
  bool HasMultipleDeposito = false;
  bool HasMultipleVendedor = false;
  Currency TotalDescuentoParcial;

  // ---- Results.
  bool OkUpdate = false;
  // The header row as written inside the transaction (unwritten until
  // then): what finds it on the server when the commit's outcome is lost.
  TPostingMark Mark;
  int32_t AutoTransformacion = 0;
  std::string DocTransformacion;
  int32_t ProgressPosition = 0;
  int32_t ProgressRange = 1;

  // FormShowNVisible: the switches, the item table, slot and signs.
  void DeriveSwitches();
  // FormActivate: the steps in their order, once per run (REQUIRES:
  // DeriveSwitches has run). Raises what a step raised, after the rollback.
  void Run();
  bool HasRun() const { return ran_; }
  // The switch, in both modes: one engine transaction per posting.
  // Always on: a document is never written half, whatever the window's
  // option (kept in ActiveTransacction) says.
  bool OkBloqueoTransaccion(bool) const { return true; }

  // ---- Numbering and header (first steps).
  // Draws from `counter` into `number` when `apply` and the counter are
  // given; the header's series when `use_series`.
  void IncrementaNumeroOperacion(bool use_series, const std::string& counter, std::string& number, bool apply);
  void InitEncabezadoOperacion();
  void TotalizaEncabezados();
  void GoUpdateEncabezado();
  // With `setting` (IGUALARCORRELATIVO, or IGUALARCORRELATIVOCOMPRA for
  // purchases) on the first settings row: `number` := value cut to
  // `max_length`, false; else true and nothing changes.
  bool ActivadoCorrelativoDeDevolucion(std::string& number, std::size_t max_length, const std::string& value,
                                       const char* setting = "IGUALARCORRELATIVO");

  // ---- Item step (posting_items.cpp): per line in list order, serials,
  // the item row (a new lot first), the stock step, the supplier and
  // customer histories, the branch lots.
  virtual void GoUpdateItems();
  // Serials of line `line` whose RandomTrans is `line_key`, on lot `lot`.
  void GoUpdateSeriales(int32_t line, int32_t line_key, const std::string& lot);
  // A new lot row for line `line` (numbers its NloteMatriz and RandomLote).
  void InsertLoteDeProductos(int32_t line);
  // The lot of a branch document's line, when it is not there yet.
  void RevisarCreacionDeLotes(int32_t line);
  // Re-costs the lot row the caller has in edit; the caller posts.
  void CalcularPreciosRedondeoLotes(Currency cost);
  // Per-unit freight and other costs of line `line`, in the document
  // currency or (`local`) in local currency.
  Currency OtrosCostos(int32_t line, bool local) const;
  // The exchange factor of a line: its sheet's, else the header's.
  Currency FactorCambioOperacion(int32_t line) const;
  // A line's unit cost in local currency.
  Currency FactorCambioXCostoOperacion(int32_t line, Currency cost) const;
  // The line at `index` of ListUpdate (REQUIRES: an item line).
  RegItemsProducto& Line(int32_t index) { return *ListUpdate.at(static_cast<std::size_t>(index)).Item; }
  const RegItemsProducto& Line(int32_t index) const { return *ListUpdate.at(static_cast<std::size_t>(index)).Item; }

  // ---- Later steps: each raises PasoNoDisponibleText when its switches
  // call it, until its code lands.
  virtual void UpdateRealCostoDeVentas();
  // The stock step of line `line` (when UpdateInv or UpdateDepositos):
  // TStockPoster.
  virtual void GoUpdateInventario(int32_t line);
  TStockPoster& StockPoster();
  // The cost passes and the composite documents the stock step calls (a
  // later step): each raises PasoNoDisponibleText until it lands.
  virtual void UpdateCostoOperacion(int32_t line, bool lots);
  virtual void UpdateCostoOperacionCompras(int32_t line, bool lots);
  virtual void UpdatePreciosNotasEntrega(int32_t line);
  virtual void UpdateCostoCompuestosCompras(int32_t line, bool charge);
  virtual void GenerarDocumentosCompuestos(int32_t line, Currency quantity);
  // Before anything is written: raises, naming it, the first of those
  // steps a line of the document needs while it has not landed.
  virtual void CheckPasosDisponibles();
  // The commission fields of a sales line's row, before its post.
  virtual void UpdateComisionesDeVenta(nuxtor::TNUXTORTable& row, int32_t line);
  // The supplier-product history (when UpdateCtasXPagar).
  virtual void UpdateProveedoresOperacion(int32_t line);
  // The customer-product history (final invoices with history).
  virtual void UpdateClientesOperacion(int32_t line);
  // Whether that step writes; it does also when no receivable is written
  // (a preliminary posting, a branch import).
  bool GuardaHistoricoCliente() const;
  virtual void GoUpdateCuentasXPagar();
  virtual void GoUpdateCuentasXCobrar();
  // The editor's changed prices into SInvOferta and the composites' cost
  // records (posting_offer_prices.cpp); a vanished row is skipped.
  virtual void UpdateOfertasPresentacionesYCompuestos();
  // Whether that step writes (a purchase with changed prices).
  bool EscribePreciosEditados() const;
  // The charge document of a transformation's outputs (the run's last
  // step; posting_transformation.cpp).
  virtual void UpdateCargoXTransformacion();
  bool TieneTransformacion() const { return ListaTransformacion != nullptr && !ListaTransformacion->empty(); }
  // The output's quantity in units.
  Currency GetCtdTransformacion(std::size_t node) const;
  // An output's stock row and average cost (`handling` FI_MANEJOINVENTARIO).
  void UpdateExistenciaTransformacion(std::size_t node, int32_t handling);
  void UpdatePromedioTransformacion(std::size_t node, int32_t handling, Currency cost, Currency capacity);
  // Whether a sales return is settled with credit notes (the note
  // application window); false while no such window exists here.
  virtual bool DevolucionesConNotaCredito() const;

  // ---- Costs and sale prices after a document (posting_costs.cpp).
  // The cost record the product pass changes (read when the pass starts,
  // written whole when it ends) and the last line's new cost, which the
  // composite cost step reads right after the product pass.
  RegCostos CostosProducto;
  Currency NewCosto;
  // The hidden price calculator, one per run.
  PriceCalculatorModel& FormUpdateCostos();
  // The part of `q` a line from an open supplier delivery note already put
  // in stock (mode 1), or the part that enters now (mode 0).
  Currency CantidadSinNotasEntrega(int mode, int32_t line, Currency q) const;
  // `x` less the header's two discounts, one after the other.
  Currency AplicarDescuentos(Currency x) const;
  // The foreign-currency costs of a product (or of the lot in edit) bought
  // in its own currency; true when the line is such a purchase.
  bool CheckCostosImportados(int32_t line, bool lot);
  void UpdatePreciosDeVenta(bool lot, bool imported, int32_t line);
  void CalculalosPreciosManteniendoMargen(bool imported, int32_t line);
  void CalculalosPreciosLotesManteniendoMargen(bool imported, int32_t line);

  // ---- Sales commissions (posting_commissions.cpp).
  // The commission table of the run: the salesman and category it was
  // loaded for, levels 1 to 6 and the minimum, each a percentage or not.
  std::string ActualVendedor, ActualCategoria;
  std::array<Currency, 7> TablaDeComision{};
  std::array<bool, 7> TablaDeComisionP{};
  bool VendedorManageCategoria = false;
  bool TablaDeComisionCargada = false;
  // The sum of the lines' commissions.
  Currency TotalComisionVenta;
  // Loads the table for the line's salesman (and category) when needed.
  void GetTabladeComisiones(const RegItemsProducto& line);
  // The document's commission into its header row, after the item walk.
  void UpdateComisionDocumento();

  // ---- Composite products (posting_composites.cpp).
  // One part of the composite being posted.
  struct TRegUpdatePartes {
    std::string A_CodeParte, A_Categoria;
    Currency A_Cantidad;      // part quantity for the posted quantity
    Currency A_CantidadNota;  // part quantity per composite
    Currency A_Costo;         // unit cost of the part
    bool A_Seriales = false, A_Depositos = false, A_Decimales = false;
    int32_t A_TipoProducto = 0;
  };
  // The derived document of the composite itself (nothing when `quantity`
  // is 0); `slot` is the statistics slot, `sign` the derived sign.
  void GenerarCargo(const std::string& counter, int32_t line, Currency quantity, int32_t kind, int32_t slot, int sign);
  // The derived document of the composite's parts (written when `write`),
  // their stock and statistics, and their composite-parts rows.
  void GenerarDescargoPartes(const std::string& counter, bool write, int32_t line, Currency quantity, int32_t kind,
                             int32_t slot, int sign, int return_sign);
  // The part list of line `line` for `quantity` (the composite's own parts,
  // or those edited in the window); false when there is none to post.
  bool ExistenMovimientosDePartes(int32_t line, Currency quantity, std::vector<TRegUpdatePartes>& parts,
                                  Currency& total_cost);
  void RegistrarSoloPartesDelCompuesto(int32_t line, int32_t kind, const std::vector<TRegUpdatePartes>& parts);
  void DescargaDepositoPartes(bool warehouses, const std::string& product, int32_t warehouse, Currency quantity,
                              int sign, int return_sign);
  // The product statistics of a derived row (no document line).
  void UpdateEstadisticsCompuestos(int sign, const std::string& product, int32_t slot, Currency quantity,
                                   Currency amount);
  // The classification of a derived header from the settings field `field`.
  void UpdateClasificacionCompuesto(nuxtor::TNUXTORTable& table, const std::string& field);
  // A line of a sales document holds a composite (derived documents follow).
  bool TieneCompuestos() const;
  // The local currency code as a number (0 when it is not one).
  static int32_t AsignaMonedaNacional();
  // "N/E:" for a customer delivery note, else "FACT:".
  static std::string ReturnTipoOperacion(int32_t kind);
  // ---- Receivable side (posting_receivables.cpp, posting_vouchers.cpp,
  // posting_customers.cpp).
  TReceivablePoster& ReceivablePoster();
  // The VAT withheld by the header's payment lines; 0 without the classic
  // payment window.
  Currency GetMontoRetencionIVA() const;
  // The financing plan's amounts (0 without it): 0 handling, extra charge
  // and financed balance; 1 interest VAT + interest + extra interest; 2
  // interest + extra interest; 3 interest VAT.
  Currency GetMontoFinanciamiento(int part) const;
  // One withholding voucher row into `table` (fields "FC" + `prefix` +
  // suffix) per withholding line of the classic payment window.
  void IncluirRetencionIva(nuxtor::TNUXTORTable& table, char prefix, const std::string& counter, int32_t origin);
  // The series flag of a voucher's number drawing (an extension point).
  virtual bool AsignarSerieHonduras() const { return false; }
  // The last operation the receivable step leaves for the statistics.
  RegUltimasOperaciones RegUpdateUltOperac;

  // ---- Payable side (posting_payables.cpp).
  TPayablePoster& PayablePoster();
  // What a purchase return applied to the supplier's open documents.
  Currency MtoNotaCredito;

  // ---- Shared routines of the steps.
  static bool GetRealTipoPago(const RegFormadePago& pago, int32_t tipo);
  bool ExisteFinanciamiento() const;
  // The header's cascaded global discount of `amount`.
  Currency DG(Currency amount) const;
  Currency GetMontoNeto(Currency monto_venta, Currency amount) const;
  // The date when it is a valid date, else 0.
  static TDateTime ReviewDate(TDateTime date);
  int32_t RevisarDepositoTransaccion(int side, int32_t deposito) const;
  // Advances the progress by one.
  void StepProgress();

 protected:
  // Extension points that do nothing here.
  virtual void UpdateFileAuditoria(const std::string& text) { (void)text; }
  virtual void IncluirDatosOtrosPaises() {}
  // The tables the steps write, checked against the transaction's database
  // (the caller's work tables excluded). Later steps add theirs.
  virtual std::vector<nuxtor::TNUXTORTable*> TablesToWrite();
  // The run's steps inside the transaction, in the order of the mode.
  virtual void RunSteps();
  [[noreturn]] static void PasoNoDisponible(const std::string& step);

  TKelvoDataModules& modules_;

 private:
  // The header's address or comment lines: non-blank ones, each ended by a
  // line break.
  static std::string MoveMemoLines(const ArrayDetalle& lines);
  void UpdatePlanillaImportacion(nuxtor::TNUXTORTable& table);
  void UpdateComisionCobranzas(nuxtor::TNUXTORTable& table);
  void PostFinanciamiento(nuxtor::TNUXTORTable& table);
  std::string GetNumeroImportacion() const;
  // Lines left of the stored document (status 2) in the header numbers.
  bool NotExisteDocumento();

  // The tables the item step needs, opened before the transaction.
  void OpenItemTables();
  // The sales and purchase fields of an item row.
  void GuardarDetalleUnidades(nuxtor::TNUXTORTable& row, int32_t line);
  void GuardarDetalleCompras(nuxtor::TNUXTORTable& row, int32_t line);
  void UpdateCostosOperacion(nuxtor::TNUXTORTable& row, const RegItemsProducto& line);
  void FillOperacionDeVenta(nuxtor::TNUXTORTable& lots, const RegItemsProducto& line);
  void UpdateCostoyPrecio(nuxtor::TNUXTORTable& serials, const RegItemsProducto& line);
  // A new stock row from `posted`, the fields (by position) of the serial
  // row just posted.
  void CopySerial(nuxtor::TNUXTORTable& serials, const RegItemsProducto& line,
                  const std::vector<std::pair<int32_t, nuxtor::Variant>>& posted);
  bool HaSidoVendido(const std::string& product, const std::string& serial);
  int32_t FindTiempoGarantia(const std::string& product);

  // The first free lot number of `product` (lots on the primary index).
  std::string FirstFreeLote(nuxtor::TNUXTORTable& lots, const std::string& product);

  bool ran_ = false;
  std::vector<std::unique_ptr<posting::TTableOpen>> item_tables_;
  std::unique_ptr<TStockPoster> stock_poster_;
  std::unique_ptr<PriceCalculatorModel> form_update_costos_;
  // Runs `update` on the lot row of a line in edit and posts it; a lot
  // that is missing is skipped.
  void OnLoteDeLinea(int32_t line, const std::function<void(nuxtor::TNUXTORTable&)>& update);
  // The product's FI_MANEJOINVENTARIO (0 when the product is missing).
  int32_t ManejoInventario(const std::string& product);
  // The cost record of the SFixed row in edit, read and written whole.
  void ReadCostosProducto();
  void WriteCostosProducto();
  // Composite documents: the derived header (its FTI_AUTOINCREMENT), an
  // item row, a composite-parts row, the part nodes of the loaders.
  int32_t InsertEncabezadoCompuesto(int32_t kind, const std::string& number, int32_t items, Currency cost,
                                    const std::string& classification, bool lots);
  void InsertItemCompuesto(int32_t kind, const std::string& number, int32_t header, int32_t source_line,
                           const std::string& product, int32_t position, Currency cost, Currency quantity,
                           bool decimals, bool serials, bool warehouses, bool part);
  void InsertParteCompuesto(int32_t line, const TRegUpdatePartes& part, int32_t position, int32_t kind,
                            const std::string& number);
  bool LoadParte(const std::string& product, Currency per_unit, Currency quantity, std::vector<TRegUpdatePartes>& parts,
                 Currency& total_cost);
  std::unique_ptr<TReceivablePoster> receivable_poster_;
  std::unique_ptr<TPayablePoster> payable_poster_;
  // The payable tables and the supplier-product history, opened before
  // the transaction when the payable step runs.
  bool CuentasXPagarActivas() const;
  // The receivable tables, opened before the transaction when the
  // receivable step runs.
  bool CuentasXCobrarActivas() const;
  // The fields of the rows the run writes, found by name once per table.
  TFieldCache field_cache_;
  // Salesmen without a statistics row in SFixed (a posting adds none).
  std::set<std::string> salesmen_without_statistics_;
  // Per product, the numbered lots this run has read or written, and the
  // number below which every number is taken.
  struct TLotNumbers {
    std::set<std::string> Taken;
    int64_t Next = 1;
  };
  std::map<std::string, TLotNumbers> lot_numbers_;
};
