// TKelvoComprasForm: the common window of every document entered against a
// supplier (purchase and service orders, supplier delivery notes, purchases
// and their returns). On the item editor it puts a supplier in the header in
// place of the target warehouse, the document's currency and exchange
// factor, a unit cost and a line total in the entry row, the freight and
// partial-discount panels, and the hooks through which each kind totals and
// posts itself. It is never shown as itself: the menu creates a leaf, asks
// NoShowModule and shows it or frees it.
//
// The window stays thin: the supplier's values come from SupplierFromRow,
// the currency from PurchaseCurrency, the totals from PurchaseRunningTotals,
// the cost test from CostEntryRules, the line prices from
// PurchaseCostRules, and the panels' values from FreightSplit and
// PurchasePartialDiscount.
//
// Lifecycle: constructed (controls) → FormCreate (the item editor's, then
// the allowed product kinds, disabled buttons, the freight captions; each
// leaf then sets its kind, counter and options) → NoShowModule (look-ups,
// refusals, currency) → shown (FormShow: buttons by the options) → closed
// (refused while a panel is open).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/shell/window_factory.h"
#include "documents/framework/cost_entry_rules.h"
#include "documents/framework/kelvo_traslados_form.h"
#include "documents/purchases/freight_split.h"
#include "documents/purchases/purchase_currency.h"
#include "documents/purchases/purchase_line_costs.h"
#include "documents/purchases/purchase_partial_discount.h"
#include "documents/purchases/purchase_running_totals.h"
#include "documents/purchases/supplier_choice.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class TKelvoCostosForm;
class TqzEditarOfertasForm;
struct TPaymentReference;

class TKelvoComprasForm : public TKelvoTrasladosForm {
  Q_OBJECT

 public:
  TKelvoComprasForm(TKelvoDataModules& modules, TOpInventario kind, QWidget* parent = nullptr);
  ~TKelvoComprasForm() override;

  // ---- Header.
  QLabel* LabelMonedas = nullptr;
  QComboBox* ComboMonedas = nullptr;
  QFrame* ShapeMonedas = nullptr;
  QLabel* EtiquetaFactorCambio = nullptr;  // the factor edit's caption
  TKelvoNumberEdit* Edit_FactorCambio = nullptr;
  QFrame* Shape_FactorCambio = nullptr;
  QPushButton* B_InfoProveedor006 = nullptr;
  QGroupBox* GroupDivisas = nullptr;
  QLabel* LabelDivisasRe = nullptr;
  QLabel* LabelMontoRe = nullptr;
  QLabel* Label_FactordeCambio = nullptr;  // on the tool panel
  // ---- Entry row.
  QComboBox* SelectCostoPrecio = nullptr;
  TKelvoNumberEdit* EditTotal = nullptr;
  QWidget* Separator3 = nullptr;
  QWidget* Separator4 = nullptr;
  // ---- Tool bar and menus.
  QToolButton* B_Incluir = nullptr;
  QToolButton* B_Flete = nullptr;
  QToolButton* B_Descuento = nullptr;
  QToolButton* B_Plan = nullptr;
  QToolButton* B_Compras = nullptr;
  QAction* MenuProveedores = nullptr;
  QAction* MenuDetalleItem = nullptr;
  QAction* MenuFlete = nullptr;
  // ---- Freight panel.
  QFrame* PanelFlete = nullptr;
  QLabel* FleteTitulo = nullptr;
  QLabel* FleteEtiqueta = nullptr;
  TKelvoNumberEdit* Edit_FleteGeneral = nullptr;
  QLabel* LabelPorcentAcumulado = nullptr;
  QPushButton* B_AceptarFlete001 = nullptr;
  QPushButton* B_CancelarFlete002 = nullptr;
  // ---- Discount panel.
  QFrame* PanelDescuento = nullptr;
  TKelvoNumberEdit* Edit_Precio = nullptr;
  QLineEdit* EditDescuento1 = nullptr;
  QLineEdit* EditDescuento2 = nullptr;
  QLabel* LabelDescuento1 = nullptr;
  QLabel* LabelDescuento2 = nullptr;
  TKelvoNumberEdit* Edit_PrecioDescuento = nullptr;
  QLabel* Label_Descuento = nullptr;
  QPushButton* B_AceptarDescuento001 = nullptr;
  QPushButton* B_CancelarDescuento002 = nullptr;

  // ---- Own fields, in the order of the design.
  QWidget* DescuentoFocus = nullptr;
  bool MouseActivo = false;
  bool NoChangeExist = false;
  bool ActiveTotalesDelaTransaccion = false;
  Currency NewCostoAjustado;
  Currency _Cant;
  Currency _Price;
  Currency PorcentRetencionIVA;
  std::string KeyProveedor;
  std::string NCodigoPersona;
  int32_t NDiasVctoProv = 0;
  bool NoExistenProveedores = false;
  int32_t CodeMonedaCurso = 0;
  std::string SimboloMonedaCurso;
  int StandardHeight = 0;
  // User options, loaded by each leaf.
  bool ModifyCosto = false, CostoMenorPromedio = false, NewProveedor = false, NewProductos = false;
  bool InactiveProveedor = false, ModifyWindows = false;
  bool CalcNewPrecios = false, EditPrecios = false, AllowPreciosMenores = false, AllowPreciosBajoCosto = false;
  bool UpdeteCostosCompuesto = false, UpdatePreciosCompuesto = false, LotesAutomaticos = false;
  bool EmitirCheque = false, AfectaFleteCosto = false, DistribuirFlete = false, ChangeFactor = false;
  bool AplicarAdelantos = false, AllowDescuentosParcial = false, AllowNotaDeCredito = false;
  bool AllowPlanificaCompras = false, AplicarUtilidadDepartamento = false, ShowEstadisticasdeCompra = false;
  bool AllowSaveSaldoDolares = false, AllowActivarNewPago = false, AllowGestionVuelto = false;

  // The display-free models the window shows.
  PurchaseCurrency Moneda;
  PurchaseRunningTotals Totales;
  FreightSplit Flete;
  PurchasePartialDiscount Descuento;

  // ---- Hooks this class declares.
  // May the window open when the product list is empty.
  virtual bool AllowCreateProductos() { return false; }
  // May the window open without suppliers (`sender`: the supplier look-up).
  virtual bool AllowCreateProveedores(TKelvoLookupCombo* sender) {
    (void)sender;
    return false;
  }
  // `source` of the line at `index` in local currency.
  virtual Currency MontoEnMonedaNacionalCompras(int index, Currency source) {
    (void)index;
    return source;
  }
  // The product look-ups' filter (without the warehouse sub-filter).
  virtual void SetFilterString(std::string& filter);
  // The document's currency after the supplier changed (and before showing).
  virtual void ActiveGroupMonedas();
  // The kind's totalling road.
  virtual void TotalizaLaTransaccion() {}
  // Fetches the import cost sheet of a loaded document.
  virtual void InsertPlanillaImportacion(int32_t autoincrement, const std::string& document) {
    (void)autoincrement, (void)document;
  }
  // Asked before posting.
  virtual bool OkProveedores() { return true; }
  // A new exchange factor for an open general import sheet.
  virtual void FactorPlanillaGeneral(Currency factor) { (void)factor; }

  // ---- Item-editor hooks replaced.
  int32_t ElementosGrid() override { return 5; }
  bool NoShowModule(bool argument) override;
  void FormCreate() override;
  void ActiveBotones() override;
  void LoadIconosFromResource() override;
  bool EnabledGuardar_Cargar() override;
  void DepositoSourceCloseUp(TKelvoLookupCombo* combo, bool selected) override;
  void B_Totalizar013Click() override;
  bool FormCloseQuery() override;
  bool DetalleItemActivado() override;
  // The typed cost (_Price; 0 when the text is not a number).
  Currency ComboPrecioFunction(double amount) override;
  bool OkNewCost() override;
  Currency InitCostoProducto() override;
  int OkEditandoPrecios(Currency& price, RegItemsProducto& line, int32_t previous_random) override;
  void BuildCostoNodo(Currency& cost, Currency& price) override;
  // With `fill`, the cost field shows `price`.
  void EnabledOtros(bool fill, Currency price, bool enable) override;
  void UpdateStatusCosto() override;
  void CleanOtrosMontos() override;
  // While a stored line loads (`loading`), its partial discounts and prices
  // come from the purchase item row being read; answers false.
  bool OkPrecioDeVenta(RegItemsProducto& line, bool loading, bool keep_cost) override;

  // ---- Entry row (compras_entry_row.cpp).
  // Enter by the focused field's tag: 3 quantity (a quantity other than 0
  // goes on to the cost), 6 cost (to the total), 7 total (accepts the
  // line); 0, 1 and 2 as the item editor.
  void ProcessReturn(int tag, int& key, Qt::KeyboardModifiers shift) override;
  // Up from the total goes to the cost.
  void FocusOtros(int tag) override;
  void ActiveBotonesProductos() override;
  // The line's detail, freight and discount buttons enabled with `flag`.
  void ActiveBotonesProductos(bool flag);
  // The currency combo only while there are no lines and no code typed;
  // the factor and the supplier look-up as the combo and the supplier allow.
  void CheckStatusBotones(bool enable_edits, bool refresh_cost) override;
  // Quantity, unit cost and total right-aligned in their sections.
  void PrintCantidadPrecio(QPainter& canvas, int right, QRect rect, const RegItemsProducto& line) override;
  // The warehouse, and whether and how the document is in a foreign currency.
  void InitParametrosInfo(IProductInfoWindow& window) override;
  // The cost text goes to one detailed unit going down, back up to the package.
  void DetalladoCambiado(bool down) override;
  // Leaving the cost: the total follows.
  void SelectCostoPrecioExit();
  // Leaving the total: with ModifyCosto and a total other than 0, the cost follows.
  void EditTotalExit();
  void EditTotalEnter();
  // total := quantity × cost.
  void UpdateTotalItem();
  // Enter or a double click on the total: the line, unless its quantity is 0.
  void AceptarLinea();
  // "Nuevo": a product created in the product master, its code typed in.
  void B_IncluirClick();
  // The unique codes of the line's product (plain codes; a lot or
  // size/colour product's codes per lot or cell are not offered here).
  void B_IncluirUnico009Click();
  // The typed quantity and cost (0 for a text that is not a number).
  Currency CantidadEscrita() const;
  Currency CostoEscrito() const;

  // ---- Loading earlier documents and reprint (compras_carga.cpp).
  // After lines came in from elsewhere ("Cargar", planning): the first one
  // chosen when none is, and the buttons set by the lines.
  void ShowLoadedLines();
  // "Cargar" (`all_kinds`; without it the browser only consults): a
  // document chosen in the purchase browser is matched, its lines read, and
  // totalled at once when it is complete enough. A closed period the
  // browser switched to is left on every way out.
  void LoadItems(bool all_kinds) override;
  // The purchasing kinds offered (all, or those whose menu entries the user
  // sees) and ticked for "Cargar"; a leaf adds its own after this one.
  void OpcionesDeCarga(bool all_kinds, TDocumentBrowserRequest& request) override;
  // The kinds and statuses the browser ticks for "Cargar" (leaves narrow them).
  virtual void LoadOperacionesProcesadas(CheckedType& kinds, CheckedType& statuses) { (void)kinds, (void)statuses; }
  // The kinds and statuses ticked for a reprint: purchases and returns
  // "Procesadas", every other kind "Transito".
  virtual void LoadOperacionesForReprint(CheckedType& kinds, CheckedType& statuses);
  bool MatchTransaction(int32_t autoincrement, const std::string& number, const std::string& supplier,
                        int32_t currency, int32_t source, int32_t target) override;
  // The totals window at once for a loaded document still stored.
  void PutVentanaDeTotalizacion(bool flag, int autoincrement, const std::string& number) override;
  // "Reimpresión": a supervisor unless the user may reprint.
  void B_ReimpresionClick() override;

  // ---- Verified payment forms (compras_pagos.cpp).
  // The references of verified payment forms the document of `kind` pays
  // with; none without a classic payment window.
  virtual std::vector<TPaymentReference> ReferenciasVerificadas(int32_t kind);
  // OkPagoAdicional: all of them still free (else the message, and false).
  // Nothing is written here: they are registered inside the posting.
  bool OkPagoAdicional(int32_t kind);
  // Registers them as the first step of `run`; one taken meanwhile fails
  // the posting, its message shown once rolled back (ReferenciaTomada).
  void RegistrarReferencias(PostingRun& run, int32_t kind);
  bool ReferenciaTomada() const { return referencia_tomada_; }

  // ---- Operations.
  void FormShow();
  // Header widths after a resize.
  void FormResize();
  // Enables (or disables) the menus, the tool bar, the tool panel, the
  // header and, with `all`, the item list.
  void DesactiveControles(bool enable, bool all);
  // The supplier master ("Proveedores") or, without NewProveedor, the
  // supplier browser read-only.
  void B_ProveedoresClick();
  // The supplier browser as a chooser.
  void B_InfoProveedor006Click();
  // Purchase statistics.
  void B_ComprasClick();
  // The supplier fields taken from the current row of `supplier`.
  void TomarProveedor(nuxtor::TDataSet& supplier);
  // The entry row holds a line being modified.
  bool IsInModify();
  // Opens the window without a supplier when NewProveedor allows it (what
  // the leaves' AllowCreateProveedores answer).
  bool AbrirSinProveedores(TKelvoLookupCombo* sender);

  // ---- Planning (compras_planificacion.cpp).
  // "Planifica": the planning window for the document's supplier; the
  // quantities chosen there become lines before the entry row.
  void ActiveEstimacionCompras();
  // One planned line at `position` (advanced when it went in); false when
  // the document is full.
  bool LoadItemsPlanificacion(int32_t& position, const std::string& code, const std::string& key, Currency quantity,
                              Currency replacement);

  // ---- Currency.
  void GroupMonedaClick();
  void ComboMonedasCloseUp();
  void Edit_FactorCambioExit();
  void RefreshMonedaConsulta();

  // ---- Freight and discount panels (compras_panels.cpp).
  void B_FleteClick();
  // Accept (`tag` 0) or cancel (1).
  void B_AceptarFlete001Click(int tag);
  void B_DescuentoClick();
  void B_AceptarDescuento001Click(int tag);
  // Leaving either discount edit.
  void EditDescuento1Exit();
  // The freight share accepted for the line being entered.
  Currency FleteAceptado() const { return PorcentFlete; }

  // ---- The cost calculator of accepted lines (compras_calculadora.cpp):
  // the documents that revise costs and prices line by line (purchase,
  // return, supplier delivery note). Made on first use, freed on closing.
  bool CostosXLote = false;
  std::string OldIndex;
  Currency CostoFromPlanilla;
  RegItemsProducto* NodoReferencia = nullptr;  // the line being accepted
  // The calculator (KelvoCostosCompra), null until first used.
  TKelvoCostosForm* KelvoCostosCompra() const { return costos_.get(); }
  // The price editor of "A&justes de Precio", null until first used.
  TqzEditarOfertasForm* EditorPrecios() const { return editor_.get(); }
  // What the last line acceptance decided of the calculator's display.
  const TCalculadoraVista& VistaCalculadora() const { return vista_; }

 protected:
  // OkEditandoPrecios through TPurchaseLineCosts: the switches the entry
  // row gives, then `own` (the window's rules), the calculator run, then
  // the line's inherited prices at the cost as typed. -1 refuses the line.
  int AceptarConCostos(Currency& price, RegItemsProducto& line,
                       const std::function<void(TLineCostSwitches&)>& own);
  TKelvoCostosForm& Calculadora();
  // The calculator and the price editor, freed in that order.
  void LiberarCalculadora();
  std::unique_ptr<TKelvoCostosForm> costos_;
  std::unique_ptr<TqzEditarOfertasForm> editor_;
  TPurchaseCostTables cost_tables_;
  TCalculadoraVista vista_;
  TPurchaseLineCosts* line_costs_ = nullptr;  // while a line is accepted

  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildHeader();
  void BuildToolBar();
  void BuildEntryCost();
  void BuildPanelFlete();
  void BuildPanelDescuento();
  void ConnectControls();
  // The cost field's key and paste filter, and the entry row's exits.
  void ConnectEntryCost();
  // The currency model's state into the header's controls.
  void ShowMoneda();
  // The discount model into the panel's controls.
  void ShowDescuento();
  // Centres a panel in the client area and shows it, the window disabled.
  void OpenPanel(QFrame* panel);
  void ClosePanel(QFrame* panel, QWidget* focus);
  // The supplier table's row of `code` chosen in the look-up.
  bool SeleccionarProveedor(const std::string& code);
  // FP_MONEDA of the supplier look-up's current row ("" without one).
  std::string MonedaProveedor();
  // The document's local currency row is active (else message 54).
  bool MonedaLocalActiva();
  CostEntryRules CostRules() const;
  // A window of another area through the window factory, owned by this one.
  TWindowRequest Solicitud(const char* class_name, int subsystem);
  void AjustesDePrecio(int kind, const QString& caption);

  bool referencia_tomada_ = false;
  bool compras_created_ = false;
  bool compras_shown_ = false;
  QWidget* supplier_holder_ = nullptr;  // the supplier look-up with its browse button
};
