// TKelvoVentasForm: the item-entry window every sales document window
// derives from; never shown by itself. On the item editor it puts the
// customer in the target field, prices each entry row through the price
// engine (EditPrecio, the option list DetallePrecios, EditTotal), keeps the
// customer's data, the document's currency and price level, shows the
// running totals of the sale (TSalesRunningTotals) and gates "Totalizar",
// storing and deleting by the customer's state and the lines' origin.
//
// Lifecycle: constructed (controls) → FormCreate (the item editor's, then
// the sales set-up: customer tables, tax labels, the option list; a leaf
// then copies its kind's policy) → NoShowModule (refusals, look-ups,
// customer, currency, price levels) → shown (policies of the header,
// buttons) → closed (refused while the discount panel shows).
//
// The customer, currency and price level are free while the document has
// no items and frozen once it has some (CheckStatusBotones). A customer
// whose currency is another active one sells in that currency: the combo
// shows "Moneda Transacción" and the factor; BotonConvert021 converts the
// lines between the two. The rules live in display-free classes
// (TCustomerContext, TLineConversion, TSalesStock, TOfferSources,
// TLookupPrices); the window gathers their figures and shows their texts.
#pragma once

#include <QPointer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "documents/framework/kelvo_traslados_form.h"
#include "documents/sales/price_context.h"
#include "documents/sales/sales_policy.h"
#include "documents/sales/sales_running_totals.h"

class QFrame;
class TSerialPort;
class TDeviceLine;
class PoleDisplay;
class QListWidget;
class QMenu;
class TKelvoTotalVentasForm;
struct TFiscalSaleWindow;
struct TSalesHeaderWindow;
struct TFiscalStation;
class TPriceEngine;
class TPriceTables;
class TOfferTables;
class TOfferSources;
class TLookupPriceTables;
class TLookupPrices;
class TPanelDescuento;
class TCompositeParts;
class TPriceValidation;
class TLineDiscounts;
class TSaleCompositeParts;
class ISaleCompositeSource;
class ISaleCompositeWindow;
class IPartesCompuestoDialog;

class TKelvoVentasForm : public TKelvoTrasladosForm, public TSalesSwitches {
  Q_OBJECT

 public:
  TKelvoVentasForm(TKelvoDataModules& modules, TOpInventario kind, QWidget* parent = nullptr);
  ~TKelvoVentasForm() override;

  // ---- Controls of the sales window.
  QComboBox* MasterPrices = nullptr;    // "Precio 1" … "Precio 6"
  QToolButton* B_InfoClientes006 = nullptr;
  QComboBox* ComboMonedas = nullptr;    // hidden: local currency only
  QPushButton* BotonConvert021 = nullptr;
  TKelvoNumberEdit* Edit_FactorCambio = nullptr;
  QLabel* Label_FactordeCambio = nullptr;
  QLabel* LabelMonedas = nullptr;
  TKelvoNumberEdit* EditPrecio = nullptr;  // tag 6
  QToolButton* AttachList = nullptr;
  TKelvoNumberEdit* EditTotal = nullptr;   // tag 7
  QWidget* TotalesBox = nullptr;
  QLabel *Etiqueta_Impuesto1 = nullptr, *Label_Impuesto1 = nullptr;
  QLabel *Etiqueta_Impuesto2 = nullptr, *Label_Impuesto2 = nullptr;
  QLabel *Etiqueta_TotalOperacion = nullptr, *Label_TotalOperacion = nullptr;
  QLabel *Etiqueta_PesoItem = nullptr, *Label_PesoItem = nullptr;
  QLabel *Etiqueta_PesoTotal = nullptr, *Label_PesoTotal = nullptr;
  QWidget* GroupDivisas = nullptr;
  QLabel *LabelDivisasRe = nullptr, *LabelMontoRe = nullptr;
  TPanelDescuento* PanelDescuento = nullptr;  // the line discount panel
  QListWidget* DetallePrecios = nullptr;  // the option list of the entry row
  QToolButton *B_DetalleItem = nullptr, *B_Descuento = nullptr, *B_Vendedores = nullptr;
  QToolButton *B_AbonoApartados = nullptr, *B_HistoricoPrecios = nullptr, *B_Plantillas = nullptr;
  QToolButton *B_Ventas = nullptr, *B_Cargos = nullptr;
  QAction *MenuClientes = nullptr, *MenuDetalleItem = nullptr, *MenuDescuento = nullptr, *MenuVendedores = nullptr;
  // Opens the price adjustment (the framework's dispatch, tag 10).
  QAction* MenuCostos = nullptr;

  // ---- Run-time fields.
  int32_t DiasTolerancia = 0;
  int32_t ActualPrices = 0;             // price level in force, 0 to 5
  std::string ActualCodeDescuento;
  Currency SaldoPendienteCliente;
  bool ActiveTotalesDelaTransaccion = false;
  bool AllowConvenioDolares = false;
  bool DisableActivo = false;           // blocked by overdue balances (balances not built: false)
  Currency _Cant;
  Currency _Price;
  bool NoExistenClientes = false;
  int32_t DiasCrCliente = 0;
  bool ActivarHistoricoPrecio = false;
  std::string KeyZona, KeyCliente, KeyVendedor, KeyCobrador;
  int32_t CodeMonedaCurso = 0;
  std::string SimboloMonedaCurso;
  int StandardHeight = 0;
  std::string ActiveClienteOp;
  QWidget* DescuentoFocus = nullptr;    // focused before the discount panel opened

  // ---- The price engine of the entry row and the running totals.
  TPriceContext& Prices() { return *price_context_; }
  TPriceEngine& Engine() { return *engine_; }
  TOfferSources& Offers() { return *offer_sources_; }
  // The price column of the product look-ups.
  TLookupPrices& LookupPrices() { return *lookup_prices_; }
  // The price checks of an accepted line.
  TPriceValidation& Validation() { return *validation_; }
  // The discounts of lines built outside the discount panel.
  TLineDiscounts& LineDiscounts() { return *line_discounts_; }
  TSalesRunningTotals Totals;

  // ---- Events.
  void FormCreate() override;
  void FormShow();
  // Whether the window may close (refused while the discount or salesman
  // panel shows).
  bool FormCloseQuery() override;
  // Copies `policy` into the window (a leaf's creation step).
  void ApplyPolicy(const TSalesPolicy& policy);

  // ---- Hooks the sales branch declares.
  virtual bool AllowCreateClientes(TKelvoLookupCombo* customer_field);
  virtual bool AllowCreateProductos() { return NewProductos; }
  virtual Currency MontoEnMonedaNacionalVentas(Currency amount);
  virtual void AsignarOperacionesDisponibles(std::set<int>& kinds) { kinds = {9, 10, 11, 12, 13, 14}; }
  virtual bool NoExistenCargosFijos() { return false; }
  virtual bool OkPasswordOperacion() { return true; }
  virtual void ActiveGroupMonedas();
  virtual void TotalizaLaTransaccion() {}
  virtual void InitDescuentosMaximos(Currency maximum) { (void)maximum; }

  // ---- Framework hooks answered here.
  int32_t ElementosGrid() override { return 5; }
  bool NoShowModule(bool argument) override;
  bool SortedActivado() override { return OrdenarItems; }
  bool EnabledGuardar_Cargar() override;
  bool AllowSaveTransaction() override;
  bool CanDeleteItems() override;
  void AsignarCodigoCliente(std::string& code) override { code = KeyCliente; }
  void ActiveBotonesProductos() override;
  void CheckStatusBotones(bool enable_edits, bool refresh_cost) override;
  void ActiveOtros() override;
  void ProcessReturn(int tag, int& key, Qt::KeyboardModifiers shift) override;
  void EnabledOtros(bool flag, Currency price, bool recalculate) override;
  void FocusOtros(int tag) override;
  void CleanOtrosMontos() override;
  std::string TituloModuleCosto() override { return "Precio"; }
  void UpdateStatusCosto() override;
  void PrintCantidadPrecio(QPainter& canvas, int right, QRect rect, const RegItemsProducto& line) override;
  Currency ComboPrecioFunction(double amount) override;
  // A typed price rebuilds the discount panel from it; always true.
  bool OkNewCost() override;
  Currency InitCostoProducto() override;
  // The option and the discount panel into the line, then the refusals in
  // order (offer limit, price, composite), each restoring a modified line.
  int OkEditandoPrecios(Currency& price, RegItemsProducto& line, int32_t previous_random) override;
  bool OkPrecioDeVenta(RegItemsProducto& line, bool from_source, bool from_invoice) override;
  bool OkDescuentoParcial(Currency discount, bool is_percent, Currency price) override;
  bool PedidosApartadosRebajanDisponible(int which) override;
  bool AfectaTransito(int which) override;
  void ActiveBotones() override;
  void InitParametrosInfo(IProductInfoWindow& window) override;
  void ActiveInventario(bool create, bool keep) override;
  void DepositoSourceCloseUp(TKelvoLookupCombo* combo, bool selected) override;
  void GetThePrices() override;
  void SelectRealNext(bool flag) override;
  void LoadIconosFromResource() override;
  void ActivarCostosOperacion() override;
  // Stock hooks of the framework answered with the sales rules.
  void CheckExistenciaItems(Currency quantity, bool& ok) override;
  Currency InsideTheList(const std::string& code, int32_t detail, int32_t warehouse, bool flag) override;
  int InsideCompuesto(const std::string& code, int warehouse) override;
  Currency ExistenciaEnOtrasOperaciones() override;
  bool OkChequeo(nuxtor::TNUXTORTable& table, bool keep, Currency& available, Currency& in_list,
                 Currency& detailed, Currency& detailed_in_list, Currency capacity) override;
  void RebuildExistenciaVentas() override;
  // The sales rule of consumed sources (TSalesStock::IsOrdenCompra).
  bool IsOrdenCompra(bool& RemoveOrden, int index, bool whole) override;
  bool LaVentaEsImportada() override { return Prices().LaVentaEsImportada(); }
  // The open balance (`balance_field` of each row) of the deposits on the
  // customer's layaway: its kind-11 receivables.
  Currency AbonosAbiertos(const std::string& customer, const std::string& layaway, const char* balance_field);
  Currency ReturnPrecioImportado(int32_t currency, Currency price, Currency imported) override {
    return Prices().Moneda.ReturnPrecioImportado(currency, price, imported);
  }

  // ---- Operations of this window.
  // The "Totalizar" gate: runs TotalizaLaTransaccion when the customer may
  // be invoiced (or the supervisor allows it).
  void B_Totalizar013Click() override;
  // The customer lookup's current record into the window's customer data;
  // the leaf's InitDescuentosMaximos receives FC_MAXIMODESCUENTO.
  void InitDatosDelCliente(bool check_card);
  // Defaults and policies of the header: the discount and salesman
  // buttons, the default warehouse and customer, the price level.
  void InitPoliticasDePrecios();
  // Whether the customer screen layout switches its price-history page on.
  bool HistoricoActivado();
  bool NoMonedasActivas();
  // Whether the cost and price adjustment may open.
  bool ActivacionDeCostos();
  // The weight labels (ShowPesoTransaccion).
  void DisplayPesoTransaccion();
  // Disables (on false) or restores the menus, tool bar, tool panel, header
  // and, `with_list`, the item list, while the option list is open.
  void DesactiveControles(bool on, bool with_list);
  // The option list under the description field / closed again (EditPrecio focused).
  void ShowDetallePrecios();
  void HideDetallePrecios();
  void DetallePreciosClick();
  // The line total from price × quantity.
  void UpdateTotalItem();
  void EditPrecioExit();
  void EditTotalExit();
  void EditTotalEnter();
  // The customers entry's caption text ("Clientes ").
  static std::string CustomersCaption();

  // ---- Customer (display-free rules in TCustomerContext).
  // The card warning for the customer lookup's current record.
  void VerificarVencimiento();
  // The customer's balances: DisableActivo, SaldoPendienteCliente and,
  // `ask`, the question that opens the receivables report selection.
  void ActivarSaldosCliente(bool ask, const std::string& code);
  // Whether the customer `code` may replace the current one.
  bool PuedoCambiarCliente(const std::string& code);
  // The customer browser as a chooser.
  void B_InfoClientes006Click();
  void B_InfoClientes006Exit();
  // The "Clientes" tool button: the customer master in insert mode (or the
  // browser to consult).
  void B_ClientesClick();
  // The customer to preselect (ActiveClienteOp) after the focus step.
  void ActivarFocoControl();
  void B_HistoricoPreciosClick();
  // "Plantillas" (`charges` false) and "&Cargos": the chosen template or
  // due charge lines into the grid (B_PlantillasClick, LoadCargosAtomaticos).
  void TemplateLines(bool charges);

  // ---- Currency.
  void GroupMonedaClick();
  void ComboMonedasCloseUp();
  void Edit_FactorCambioExit();
  // The text of the combo item that is not selected.
  std::string GetMonedaInversa();
  // BotonConvert021: every line into the other currency, after asking.
  void ConvierteMontosTransaccion();

  // ---- The discount panel (the values live in Engine().Panel).
  // Opens the panel over the disabled window, loaded from the line being
  // modified, or rebuilt from EditPrecio for another product or a typed
  // price.
  void B_DescuentoClick();
  // "&Aceptar": EditPrecio takes the panel's price and the panel closes,
  // unless the panel refused.
  void B_AceptarDescuento001Click();
  void B_CancelarDescuento002Click();
  // The grid's current line is being modified and is not a lot line.
  bool IsInModify();
  bool CheckPreciosAManopla();

  // ---- Stock.
  // Ctrl+H in the quantity field: the package list of the product.
  void ActiveCapacity();

  // ---- The salesman panel (ventas_vendedores.cpp): the salesman of the
  // lines entered next, or (number mode) the number the next document
  // takes; the rules of the number are TNumberChange's.
  QFrame* PanelVendedores = nullptr;
  QLabel* Title_Vendedores = nullptr;
  QLabel* Label4 = nullptr;
  TKelvoLookupCombo* VendedorParticularOrigen = nullptr;
  TKelvoNumberEdit* EditCorrelativoNumber = nullptr;  // tag: the kind while a number changes
  QPushButton *B_AceptarVen001 = nullptr, *B_CanVen002 = nullptr;
  // Opens the panel in salesman mode.
  void B_VendedoresClick();
  // Opens the panel in number mode (the quote and order windows' button).
  void ActivarCambioCorrelativo();
  // Closes the panel: `button` is B_AceptarVen001 (accept) or B_CanVen002.
  void B_AceptarVen001Click(QPushButton* button);
  // Positions `lookup` on the salesman `code` and shows its description.
  void UpdateLookUpTableVendedores(const std::string& code, TKelvoLookupCombo* lookup);
  // Stores the counter `field` of the first SSistema row (written only
  // when it differs).
  void CambiarCorrelativo(const std::string& field, int32_t number);

  // ---- Pole display and cash drawer (ventas_visor.cpp): both on the
  // window's serial ports, opened on their first write; a device error
  // never stops the sale.
  // Greets on the display (window show).
  void InitVisor();
  // The closing texts (window close).
  void CloseVisor();
  // One display line; nothing without a display or room in its buffer.
  void OutStringVisor(int line, const std::string& text);
  // The greeting, or line `line`'s description and quantity × price.
  void ActiveItemsVisor(bool flag, int line) override;
  // Kicks the drawer: `by_key` is the drawer key (Ctrl+A), false the
  // opening after a finished paid document.
  void OpenGaveta(bool by_key) override;

  // ---- Composites and serials (TSaleCompositeParts).
  TSaleCompositeParts& CompositeParts();
  // The parts flow of an accepted composite line; false refuses it.
  bool SerialesyPartesDelCompuesto(RegItemsProducto& line, int32_t previous_key);
  // The parts dialog; tests may put a scripted one in (null: the window's own).
  std::unique_ptr<IPartesCompuestoDialog> PartesDialog;
  // The serial window for part row `row` of the open parts dialog.
  void CheckSerialesCompuestosClick(int row);
  bool CompuestosModificados() override;

  // ---- Loading stored and earlier documents (TSalesLoading).
  void OpcionesDeCarga(bool load, TDocumentBrowserRequest& request) override;
  // Lets a document window change the browser's marks (base: none).
  virtual void LoadOperacionesProcesadas(CheckedType& kinds, CheckedType& statuses) { (void)kinds, (void)statuses; }
  bool MatchTransaction(int32_t autoincrement, const std::string& number, const std::string& customer,
                        int32_t currency, int32_t source, int32_t target) override;
  bool EstaVencida(const RegUnicoOperacion& chosen) override;
  // Reopens the totals of the loaded document `autoincrement`.
  void PutVentanaDeTotalizacion(bool reopen, int autoincrement, const std::string& number) override;
  // Remembers the loaded document whose stored totals were just reopened,
  // with its lines as they are now: a later "Totalizar" over the same lines
  // reopens them again, so the stored discounts and payments are not lost
  // when the clerk cancels the totals window once.
  void RecordarCarga(int32_t autoincrement, const std::string& number);
  void CleanTransaccion() override;
  void LoadOperacionesForReprint(CheckedType& kinds, CheckedType& statuses);
  bool ActivacionPartesDelCompuesto() override { return AllowChangeCompuestos; }
  bool LoadSerialesValidos(int source_status, int source_kind) override;
  void DeleteCompuestos(int32_t line_key) override;
  void CleanSeriales(bool clear_memo) override;
  // ---- Fiscal printer (ventas_fiscal.cpp, ventas_fiscal_menu.cpp).
  // "&Impresoras Fiscales" and its eight entries (tags 0 to 7).
  QMenu* Menu_Fiscales = nullptr;
  QAction *MenuFiscal_Configuracion = nullptr, *MenuFiscal_Consultas = nullptr, *MenuFiscal_Encabezados = nullptr,
          *MenuFiscal_Status = nullptr, *MenuFiscal_Fecha = nullptr, *MenuFiscal_CorteX = nullptr,
          *MenuFiscal_CorteZ = nullptr, *JornadaFiscal1 = nullptr;
  // Reads the station file (OkUsandoFiscal) and sets the menu; with
  // `recreate`, or when the facade has no printer, a new facade. Raises
  // EFiscalFileError when the station file cannot be read.
  void InitMenuFiscal(bool recreate);
  // The set-up window on `page` (0, 2, 4, 5 or 6).
  void ActivarConfigFiscal(int page, const std::string& caption);
  void MenuFiscal_ConfiguracionClick(int tag);
  // True at once with `sin_clave`, else the supervisor's key.
  bool VerificarClave(bool sin_clave);
  // The print hook: a format marked fiscal goes to the fiscal printer once.
  bool UtilizaImpresoraFiscal(bool& already_printed, bool& ok, bool fiscal_format,
                              const std::string& numero) override;
  // Prints the document as a fiscal receipt; false (after saying why) when
  // the printer refused it, silently when the station prints no receipts.
  bool ElaboraFacturaFiscal(const std::string& numero);
  // The number of the fiscal receipt printed for the document on screen
  // ("" while none was); CleanTransaccion forgets it.
  std::string NumeroComprobanteImpreso;
  // The document as the fiscal printer's nodes in the facade.
  void FillRegistroDataFiscal();
  // The fiscal printer's next receipt number (empty without a printer).
  std::string NumeroComprobanteFiscal();
  // Serial of the printer TAB the next Z number; empty without a printer.
  std::string GetSerialFiscal() override;
  // The freight-and-discount refusal of models 3 and 6 (said here).
  bool OkMontosBematech();
  // The financing bills of the document just posted, on every bill format
  // (folder "CUENTASXCOBRAR\GIROS\"), from the plan of `totales`.
  void PrintGirosXFinanciamiento(const TKelvoTotalVentasForm& totales);
  Currency GetTotalExcluido(Currency dcto2, Currency dcto1) {
    (void)dcto2, (void)dcto1;
    return Currency();
  }
  Currency FactorExportacion(int kind, Currency value);
  // The preliminary as a ticket on the fiscal printer, when chosen.
  bool ElaboroPreliminarFiscal() override;
  void PrepararPreliminarFiscal();
  // The reprint of a stored invoice or return as a ticket.
  bool OkReimprimiendoTicketFiscal(bool flag, const RegEncOperacion& header, const TDocumentEntries& lines) override;
  // "Reimpresión": a stored document chosen in the browser, reprinted.
  void B_ReimpresionClick() override;
  // The snapshot of the document for the fiscal printer: the sale, the
  // totals window and the payment window. False when no totals window
  // was ever open for this document.
  virtual bool DatosFiscales(TFiscalSaleWindow& out);
  TFiscalStation EstacionFiscal() const;

 protected:
  // What every sales window gives the header builder of its document: its
  // numbers, warehouses, customer, prices and currency.
  void FillHeaderWindow(TSalesHeaderWindow& w, TOpInventario kind);
  bool FormEventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildSalesControls();
  void BuildPanelVendedores();
  // The salesman look-up's table, opened on first use.
  void OpenVendedores();
  // Disables (on false) or restores what the salesman panel covers.
  void DesactiveVendedores(bool on);
  // Centres, shows and focuses the panel.
  void ShowPanelVendedores(QWidget* focus);
  void ConnectSalesControls();
  // The engine's context from the window's state before a run.
  void SyncPriceContext();
  // The discount panel's and the price checks' switches from the window.
  void SyncPriceRules();
  // Closes the discount panel, the window's controls back, the focus where it was.
  void CloseDescuento();
  // Empties the option list and zeroes price and total.
  void ClearPrices();
  // Shows the engine's results in the row.
  void ShowEnginePrices();
  // The customer set-up steps after a customer was chosen.
  void CustomerChosen(bool check_card);
  // Answers whether a window was shown.
  bool OpenWindow(const char* class_name, int subsystem);
  void TaxLabels();
  // The engine's currency from the combo and the factor edit.
  void SyncMoneda();
  // The customer lookup's current record is the customer `code`: shown in
  // the field, then the customer steps (with items present the currency and
  // level stay).
  void CustomerFromCode(const std::string& code, bool with_items);

  std::unique_ptr<TPriceContext> price_context_;
  std::unique_ptr<TPriceTables> price_tables_;
  std::unique_ptr<TOfferTables> offer_rows_;
  std::unique_ptr<TOfferSources> offer_sources_;
  std::unique_ptr<TLookupPriceTables> lookup_reader_;
  std::unique_ptr<TLookupPrices> lookup_prices_;
  std::unique_ptr<TPriceEngine> engine_;
  std::unique_ptr<TCompositeParts> composite_parts_;
  std::unique_ptr<TPriceValidation> validation_;
  std::unique_ptr<TLineDiscounts> line_discounts_;
  std::unique_ptr<ISaleCompositeSource> composite_source_;
  std::unique_ptr<ISaleCompositeWindow> composite_window_;
  std::unique_ptr<TSaleCompositeParts> sale_parts_;
  std::unique_ptr<nuxtor::TNUXTORTable> vendedores_;
  std::unique_ptr<TSerialPort> com_visor_, port_gaveta_;
  // The display on `com_visor_` at port VisorVentas, made on first use.
  PoleDisplay& Visor();
  std::unique_ptr<TDeviceLine> visor_line_;
  std::unique_ptr<PoleDisplay> visor_;
  std::unique_ptr<TDeviceLine> gaveta_line_;
  QPointer<QWidget> vendedores_focus_;  // focused before the salesman panel opened
  QMenu* configuracion_menu_ = nullptr;  // "&Configuración" of the fiscal menu
  // The loaded document a "Totalizar" over unchanged lines reopens.
  struct TCargaTotalizable {
    int32_t AutoInc = 0;
    std::string Numero;
    std::string Huella;  // TDocumentLines::Huella as loaded
  };
  std::optional<TCargaTotalizable> carga_;
  bool reabriendo_ = false;  // inside the reopening of carga_
  bool sales_created_ = false;
  bool sales_shown_ = false;
  bool list_open_ = false;
};
