// TKelvoTrasladosForm: the generic item-entry window every document window
// with item lines derives from, and itself the transfer window (kind 1,
// between two warehouses). It adds to the root a header with a source and a
// target warehouse, the item list with an entry row (ItemsPanel) placed over
// the list's row, look-ups of products and warehouses, per-line warehouses,
// the serial dialog, and a second catalogue of hooks through which the
// leaves change the behaviour.
//
// Lifecycle: constructed (controls) → FormCreate (the root's, then icons,
// counter, caption, options copied from the user's transfer options,
// PrepareGrid, the serial dialog, created once) → FormShow (buttons, the
// entry-row placeholder, captions) → closed as the root.
//
// Hooks whose bodies belong to later work answer their base behaviour here
// (nothing, false, true or the root's), as the catalogue below says.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include <QRect>
#include <vector>

#include "core/shell/document_browser.h"
#include "documents/framework/kelvo_main_transacciones.h"
#include "engine/dataset/nuxtor_table.h"

class QAction;
class QComboBox;
class QKeyEvent;
class QPainter;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TKelvoEdit;
class TKelvoLookupCombo;
class TKelvoNumberEdit;
class TKelvoTotales;
class TKelvoTransSerialesForm;
class TKelvoMemoDetalle;

// The serial dialog of the item editor in use (owned by its window).
extern TKelvoTransSerialesForm* KelvoTransSerialesForm;

// Registers the bare item editor under "TKelvoTrasladoInventarioForm" (the
// framework's own tests open it so; the program registers the transfer
// leaf of documents/inventory in its place).
void RegisterTrasladosForm(TKelvoDataModules& modules);

// A stock figure kept while a product look-up is open.
struct TNodoVExistencia {
  std::string CodeProducto;
  double TotExDeposito = 0;  // stock in the warehouse
  double TotExistTotal = 0;  // stock in all warehouses
  RegCostos* CostoPointer = nullptr;
};

// The header widths of the item list by column count (description,
// quantity, cost, total); a count without its own set takes 180/60/60.
std::vector<int> AnchosPorColumnas(int columns);
// "Solo " + the allowed kinds of product + " pueden ser incluidos en la
// transacción."
std::string SoloProductosText(const std::set<uint8_t>& allowed);
// The caption of a main-menu entry with its "&" removed (no blank added).
std::string MenuEntryCaption(const std::string& object_name);
// Shows or hides a tool-bar button (through its tool-bar action), and
// whether it is shown.
void ShowToolButton(QToolButton* button, bool visible);
bool ToolButtonShown(const QToolButton* button);
// Whether the main window's entry is visible (true without a main window).
bool MenuEntryVisible(const std::string& object_name);

class TKelvoTrasladosForm : public TKelvoMainTransacciones {
  Q_OBJECT

 public:
  TKelvoTrasladosForm(TKelvoDataModules& modules, TOpInventario kind = _Traslados, QWidget* parent = nullptr);
  ~TKelvoTrasladosForm() override;

  // ---- Header.
  QLabel* Label_Deposito = nullptr;
  TKelvoLookupCombo* DepositoSource = nullptr;
  QLabel* Label2 = nullptr;
  TKelvoLookupCombo* DepositoTarget = nullptr;
  QLabel* EtiquetaDocumento = nullptr;
  QLabel* Label_Documento = nullptr;
  QLabel* EtiquetaFecha = nullptr;
  QLabel* Label_Fecha = nullptr;
  QLabel* EtiquetaCosto = nullptr;
  QLabel* Label_Costo = nullptr;
  // ---- Tool panel.
  QPushButton* B_Detalle008 = nullptr;
  QPushButton* B_Insertar009 = nullptr;
  QPushButton* B_Borrar010 = nullptr;
  QPushButton* B_Cargar011 = nullptr;
  QPushButton* B_Guardar012 = nullptr;
  QPushButton* B_Totalizar013 = nullptr;
  QPushButton* B_CancelOp002 = nullptr;
  QPushButton* B_Salir016 = nullptr;
  // ---- Tool bar (B_Inventario, B_Reimpresion and B_CodeUnico are the root's).
  QToolButton* B_Proveedores = nullptr;
  QToolButton* B_Seriales = nullptr;
  QToolButton* B_Depositos = nullptr;
  QToolButton* B_CentroCosto = nullptr;
  QToolButton* B_Consolidar = nullptr;
  QToolButton* B_Detallado = nullptr;
  // "Detalle Item": made by the leaves that offer a line's long description.
  QToolButton* B_DetalleItem = nullptr;
  // ---- Entry row (inside ItemsPanel).
  TKelvoLookupCombo* EditCode = nullptr;
  QWidget* Separator1 = nullptr;
  TKelvoLookupCombo* EditDescripcion = nullptr;
  QComboBox* SelectDescripcion = nullptr;
  QWidget* Separator2 = nullptr;
  TKelvoNumberEdit* EditCantidad = nullptr;
  QSpinBox* LIncrement = nullptr;
  // ---- Per-line panel.
  QWidget* PanelDeposito = nullptr;
  TKelvoLookupCombo* DepositoParticularOrigen = nullptr;
  TKelvoLookupCombo* DepositoParticularDestino = nullptr;
  TKelvoEdit* Edit_CentroDeCosto = nullptr;
  QLabel* Label_DescAsociado = nullptr;
  QPushButton* B_IncluirUnico009 = nullptr;
  QPushButton* B_Aceptar001 = nullptr;
  QPushButton* B_Cancelar002 = nullptr;
  QLabel* Title_Particular = nullptr;
  QLabel* Label_Origen = nullptr;
  QLabel* Label_Destino = nullptr;
  QLabel* Label_CentroCosto = nullptr;
  QPushButton* BInfoCentro_006 = nullptr;
  // The control focused when the panel opened (given the focus back).
  QWidget* ActiveParticular = nullptr;
  // Mode 9: the descendant's control to focus (ActiveCantidadDespacho sets it).
  QWidget* FocoParticular = nullptr;
  // ---- Load-from panel.
  QWidget* PanelTipo = nullptr;
  QRadioButton* RadioCompras = nullptr;
  QRadioButton* RadioVentas = nullptr;
  QRadioButton* RadioCompraReal = nullptr;
  QPushButton* B_AceptarV001 = nullptr;
  QPushButton* B_CancelarV002 = nullptr;
  // ---- Menus.
  QMenuBar* MainMenu = nullptr;
  QAction* Menu_Cargar = nullptr;
  QAction* Menu_Guardar = nullptr;
  QAction* InventarioMenu = nullptr;
  QAction* MenuReimpresion = nullptr;
  QAction* MenuTotalizar = nullptr;
  QAction* Salir1 = nullptr;
  QAction* MenuDetalle = nullptr;
  QAction* MenuInsertar = nullptr;
  QAction* MenuBorrar = nullptr;
  QMenu* MenuArchivos = nullptr;
  QMenu* MenuEditar = nullptr;
  QMenu* MenuOtros = nullptr;  // "It&ems"
  QAction* MenuSeriales = nullptr;
  QAction* MenuDepositos = nullptr;
  // ---- Tables.
  nuxtor::TNUXTORTable TNDescripcion;
  nuxtor::TNUXTORTable TNCode;
  nuxtor::TNUXTORTable TNDepositoOrigen;
  nuxtor::TNUXTORTable TNDepositoDestino;

  // ---- Own fields.
  int32_t AntIndexCombo = 0;
  bool HasModifyParticular = false;
  bool LoadingPedidoFromC = false;
  bool ActivarTotalizacion = false;
  nuxtor::TBookmark MarkRec;
  bool DropDownCode = false;
  Currency FleteFree;
  Currency PorcentFlete;
  int32_t LengthThumb = 0;
  bool RepitKeyUp = false;
  QWidget* FleteFocus = nullptr;
  std::unique_ptr<std::vector<TNodoVExistencia>> ListaExistencia;
  TNodoVExistencia NodoVExistencia;
  bool ModificarSerialesNota = false;

  // The serial dialog, created once per window (FormCreate step 7).
  TKelvoTransSerialesForm* SerialesForm() const { return seriales_form_; }

  // ---- Events.
  void FormCreate() override;
  void FormShow();

  // ---- Hooks of the item editor.
  virtual bool CompleteOperation();
  virtual bool SortedActivado() { return false; }
  virtual bool EnabledGuardar_Cargar();
  virtual Currency ComboPrecioFunction(double amount) { return Currency::FromDouble(amount); }
  virtual bool OkNewCost() { return true; }
  virtual Currency InitCostoProducto() { return Currency(); }
  virtual bool AllowSaveTransaction() { return true; }
  virtual bool MatchTransaction(int32_t autoincrement, const std::string& number, const std::string& supplier,
                                int32_t currency, int32_t source, int32_t target);
  // May complete `line` (a sales window writes its price into it).
  virtual int OkEditandoPrecios(Currency& price, RegItemsProducto& line, int32_t previous_random);
  virtual std::string TituloModuleCosto() { return "Costo"; }
  virtual bool OkDescuentoParcial(Currency discount, bool flag, Currency price) {
    (void)discount, (void)flag, (void)price;
    return true;
  }
  virtual bool OkChequeo(nuxtor::TNUXTORTable& table, bool keep, Currency& available, Currency& in_list,
                         Currency& detailed, Currency& detailed_in_list, Currency capacity);
  virtual int InsideCompuesto(const std::string& code, int n) {
    (void)code, (void)n;
    return 0;
  }
  // Whether the line at `index` consumes its source document, and whether
  // that gives back committed quantities (`RemoveOrden`); the base is the
  // purchasing windows' rule (TSourceConsumption::IsOrdenCompraBase).
  virtual bool IsOrdenCompra(bool& RemoveOrden, int index, bool whole);
  virtual bool OkPrecioDeVenta(RegItemsProducto& line, bool flag, bool from_invoice) {
    (void)line, (void)flag, (void)from_invoice;
    return true;
  }
  virtual bool LoadingImportado() { return false; }
  virtual bool AfectaTransito(int kind) {
    (void)kind;
    return false;
  }
  virtual bool AcceptCantidadCero(Currency quantity, bool flag) { return !flag && quantity != Currency(); }
  virtual bool CompuestosModificados() { return false; }
  virtual bool DetalleItemActivado() { return false; }
  virtual bool PedidosApartadosRebajanDisponible(int which) {
    (void)which;
    return false;
  }
  virtual void AsignarCodigoCliente(std::string& code) { code.clear(); }
  virtual bool ElaboroPreliminarFiscal() { return false; }
  virtual bool OkReimprimiendoTicketFiscal(bool flag, const RegEncOperacion& header, const TDocumentEntries& lines) {
    (void)flag, (void)header, (void)lines;
    return false;
  }
  virtual bool CanDeleteItems() { return true; }
  virtual int GetRealStatusOperacion() { return 1; }
  virtual bool OkParametrosTransaccion(int n) {
    (void)n;
    return true;
  }
  virtual void GetStringProximaFactura(const std::string& number, std::string& text);
  // Enables the line's detail buttons while the quantity has the focus.
  virtual void ActiveBotonesProductos();
  virtual void CheckStatusBotones(bool enable_edits, bool refresh_cost);
  virtual void ActiveOtros() {}
  virtual void ProcessReturn(int tag, int& key, Qt::KeyboardModifiers shift);
  virtual void UpdateStatusCosto();
  // Draws the quantity of `line` into `rect` up to `right` (leaves add their
  // price and total columns).
  virtual void PrintCantidadPrecio(QPainter& canvas, int right, QRect rect, const RegItemsProducto& line);
  virtual void EnabledOtros(bool flag, Currency price, bool flag2) { (void)flag, (void)price, (void)flag2; }
  virtual void BuildCostoNodo(Currency& cost, Currency& price) { (void)cost, (void)price; }
  virtual void FocusOtros(int n) { (void)n; }
  virtual void ModifyRegistro(int index) {
    (void)index;
    FromCodeSelected = true;
  }
  virtual void CheckExistenciaItems(Currency quantity, bool& ok);
  virtual void RebuildExistenciaVentas() {}
  virtual void PutVentanaDeTotalizacion(bool flag, int n, const std::string& text) { (void)flag, (void)n, (void)text; }
  virtual bool LoadSerialesValidos(int source_status, int source_kind) {
    (void)source_kind;
    return source_status == 2;
  }
  virtual bool OkIncludeSeriales(bool check);
  // Empties the serial dialog's lists for the next row.
  virtual void CleanSeriales(bool clear_memo);
  virtual void CleanOtros(int n) { (void)n; }
  virtual void CleanOtrosMontos() { CodeLoteTallaUnico.clear(); }
  virtual void DeleteCompuestos(int32_t line_key) { (void)line_key; }
  virtual void ActiveItemsVisor(bool flag, int line) { (void)flag, (void)line; }
  // Posts and prints in the order of FirstPrint (traslados_totalizar.cpp).
  virtual void GoAndUpdateTransaccion();
  virtual void DisposeCostoProducto(TNodoVExistencia& node) { (void)node; }
  // Records the leaf's own data in the header of a final document.
  virtual void SaveConsumoInterno(RegEncOperacion& header) { (void)header; }
  // Writes the leaf's own part of the header (a quotation request its
  // suppliers).
  virtual void FillOtrosEncabezado(RegEncOperacion& header) { (void)header; }
  // A quotation request's totals accept the ticked suppliers `codes` only
  // when they fit its header (it says why not).
  virtual bool OkProveedoresSolicitud(const std::vector<std::string>& codes) {
    (void)codes;
    return true;
  }
  // The leaf's cost text follows "Detallado" going down (`down`) or up.
  virtual void DetalladoCambiado(bool down) { (void)down; }
  virtual void HideMenusLoadInventario(QObject* sender) { (void)sender; }
  virtual void PritCargoXTransformacion() {}

  // ---- Root operations replaced.
  void ActiveBotones() override;
  void PrepareGrid() override;
  void InitParametrosInfo(IProductInfoWindow& window) override;
  void LoadBotonesSource(bool clear, bool inherited, int32_t window_tag) override;
  void ActivarProductoGrid(nuxtor::TNUXTORTable& dataset) override;
  bool NoShowModule(bool argument) override;
  void SaveItems() override;
  // "Cargar": a document chosen in the browser is taken over (with
  // `all_kinds`; without it the browser only shows the stored ones).
  void LoadItems(bool all_kinds) override;
  // A stored document's rows are being turned into lines (NodosProducto
  // holds the one being built).
  bool Loading() const { return loading_; }
  // The kinds and statuses the browser offers and marks for "Cargar"
  // (`all_kinds`) or to consult.
  virtual void OpcionesDeCarga(bool all_kinds, TDocumentBrowserRequest& request);
  // Whether the chosen document's prices are recomputed while it loads.
  virtual bool EstaVencida(const RegUnicoOperacion& chosen) {
    (void)chosen;
    return false;
  }
  // One stored row becomes a line (the product's current data, its lot,
  // costs, taxes, parts and serials); false when the row was refused.
  bool InsertItemsControlados(nuxtor::TNUXTORTable& table, bool& pass_allow, Currency total_apartado,
                              const TLoadArguments& arguments) override;
  // A load's rows find their optional fields once (LoadBegins to LoadEnds).
  void LoadBegins() override;
  void LoadEnds() override;
  // Whether a line of that document is already in the list.
  bool ReloadOperation(int32_t autoincrement, const std::string& number);
  void CleanTransaccion() override;
  void RefreshItemCount() override { UpdateStatusCosto(); }

  // ---- Virtual operations added.
  virtual bool LoadOperacionVentasFromTraslados();
  virtual void GetThePrices() {}
  virtual void ActiveSerializacionPostVenta() {}
  // When `flag` is false, the accelerated quantity entry.
  virtual void SelectRealNext(bool flag);
  virtual void LoadIconosFromResource();
  virtual void ActivarCostosOperacion() {}
  virtual void ActiveCantidadDespacho() {}
  virtual void UpdateCantidadDespacho() {}

  // ---- Operations offered to the leaves.
  // The line's quantity ("%15.dN", the quantity decimals when it keeps
  // them) in the third column and its CostoPrecio ("%15.dN", the amount
  // decimals) in the fourth: the windows whose lines carry a figure of
  // their own beside the quantity.
  void PrintCantidadYCosto(QPainter& canvas, QRect rect, const RegItemsProducto& line);
  // The entry row's value field for that fourth column ("SelectCostoPrecio",
  // tag 6, editable, no list to drop), after its separator ("Separator3"),
  // which `separator` receives.
  QComboBox* AddCampoValor(QWidget*& separator);
  // The quantity and `field` fitted into the third and fourth columns; the
  // field enabled with the quantity.
  void AjustarCampoValor(QComboBox* field);
  bool ExisteContabInstalada() const;
  bool NoManejaDetallados(Currency& capacity);
  bool OkActivarSerie(int kind) const { return kind == _Ventas || kind == _DevVentas; }
  void DepositoOrigenTransaccion(std::string& text);
  void UpdateDepositosDestinos(int which);
  void DisplayMessageCompras();
  void EnabledDisablesEx(const std::string& name, int mode);

  // ---- Look-ups (the window's tables; see NoShowModule).
  // A look-up over a table opened by name (kept by the window until
  // CloseLocalFile).
  void InitLookUpS(TKelvoLookupCombo* combo, bool warn_single, bool skip_first, const std::string& table,
                   const std::string& field, const std::string& index, const std::string& filter,
                   const std::vector<std::string>& columns, bool select, bool root_filter, bool filtered);
  // A look-up over one of the window's table components; `mode` 0 products
  // (`codes` names the titles and widths of the columns), 1 warehouses.
  void InitLookUpGrid(nuxtor::TNUXTORTable& table, TKelvoLookupCombo* combo, const std::string& table_name,
                      const std::string& field, const std::string& index, const std::string& filter,
                      const std::vector<std::string>& columns, bool root_filter, bool filtered,
                      const std::string& codes, int mode);
  // The filter event of the warehouse look-ups: warehouses the active user
  // is denied in SUsersFlag are left out. It reads no table: on a served
  // company it runs inside the server's filter request, where no other
  // request can go; ExistenDepositosRestringidos reads the denied ones first.
  void TDepositosFilter(nuxtor::TDataSet& dataset, bool& accept);
  bool ExistenDepositosRestringidos();
  std::set<std::string> DepositosDenegados;  // FU_CODE of the active user's kind "2" rows
  static std::string GetIndicePrimario(const std::string& field);
  std::string NameDepositTitle(int column) const;
  // The product look-ups' columns: by code (the key field first) or by
  // description, the stock column last when ShowExistencia is set.
  std::vector<std::string> ColumnasProducto(bool by_code) const;
  // Whether the product look-up has a row (its position kept).
  bool ExistenProductos();
  // Closes the tables InitLookUpS opened.
  void CloseLocalFile();
  // The width of a look-up column of `field`.
  int FindFieldSize(const std::string& field, bool use);

  // ---- The per-line panel PanelDeposito (traslados_panel.cpp). Modes: 1
  // the line's warehouses, 2 its cost centre, 3 the associated code it was
  // scanned by, 9 a descendant's own.
  void B_DepositosClick(int mode) { ActivarDepositosParticulares(mode); }
  void ActivarDepositosParticulares(int mode);
  // Accept (`tag` 0) or cancel (1) of the panel.
  void B_Aceptar001Click(int tag);
  void DepositoParticularOrigenCloseUp();
  void Edit_CentroDeCostoExit();
  void BInfoCentro_006Click();
  // Checks the associated code typed in the panel; true when it does not
  // exist. With `fill` an empty entry row takes its product, lot and offer.
  bool NoExisteCodigoUnico(bool fill);
  // Shows the warehouse `code` in `combo`.
  void UpdateLookUpTableDeposito(int32_t code, TKelvoLookupCombo* combo);
  // The shown stock of `code` in the line's warehouse.
  void RebuildExistenciasEnCurso(const std::string& code);

  // ---- Lot list, stock columns and item-list events (traslados_lot_list.cpp).
  // "MOSTRARALLDEPOSITOS" of SSistema (true when the table has no such field).
  bool MostrarAllDepositos = true;
  // The stock columns of the product and warehouse look-ups (NoShowModule).
  void InstallStockColumns();
  std::string TCodeFI_EXISTDEPGetText(nuxtor::TDataSet& product);
  // Tag 0 and 2: the stock of the row's warehouse; 1 and 3: its location.
  std::string FDP_EXISTENCIAGetText(nuxtor::TDataSet& warehouse, int tag);
  // The cached stock of `code` (warehouse and total), computed on first use.
  const TNodoVExistencia& InsertNodoExistencia(const std::string& code, bool per_warehouse);
  void SelectDescripcionExit();
  // A double click in an empty code repeats the last product.
  void EditCodeDblClick();

  // ---- Entry row, buttons and item list.
  void ActivePanel(const QRect& rect, bool show, int new_line, int row);
  // The entry row over the list entry at `rect`, its fields in the columns.
  void LayItemsPanel(const QRect& rect);
  void DisablePanel();
  void InitBotonesMenu();
  // The common click of the tool buttons and menu entries, by the sender's tag.
  void B_Salir016Click(QObject* sender);
  // An item memo: the memo dialog's lines into the current line, a stored
  // memo field into the memo dialog, or a line's memo into the dialog.
  void GrabarMemoDetalle(const std::vector<std::string>& memo_lines);
  void GrabarMemoDetalleCampo(const std::string& field_text);
  void GrabarMemoDetalle(const RegItemsProducto& line);
  void DepositoSourceDropDown(TKelvoLookupCombo* combo);
  virtual void DepositoSourceCloseUp(TKelvoLookupCombo* combo, bool selected);
  // Consumes the stored documents the lines were loaded from (wholly or
  // line by line, DeleteAfterLoad / DeleteAfterLoadPartial); true when all
  // were consumed or none is to be. Runs inside the posting's transaction
  // (the first of its BeforeSteps), where a failure raises EConsumoFallido.
  bool CheckPreviousLoad();

  // ---- Loading source documents (traslados_sources.cpp).
  // The load-from panel PanelTipo: mode 0 inventory, 1 purchases.
  void ActivePanelCarga(int mode);
  // Both buttons of PanelTipo: the accept button loads the checked choice
  // (1 a stored document of this kind, 2 a sales document, 3 a purchase).
  void B_AceptarV001Click(QObject* sender);
  // Loads the lines of a sales document chosen in the sales browser.
  void LoadOperacionesDeVenta();
  // Loads the lines of a purchase or a supplier delivery note chosen in the
  // purchase browser (ChoosePurchaseDocument).
  void LoadOperacionesDeCompra();
  // The lines of the chosen source document into the window.
  void LoadChosenSource(const RegUnicoOperacion& chosen);
  // "Consolidar": merges repeated lines (TSourceConsumption::Consolidar).
  virtual void B_ConsolidarClick();
  // The sales browser as a chooser; nothing when the user chose nothing.
  std::optional<RegUnicoOperacion> ChooseSalesDocument(const TDocumentBrowserRequest& request, bool force_transito);
  // Back to the current period after a browser switched to a closed one.
  void RestoreHistoryPeriod();

  // ---- Reprint (traslados_reprint.cpp).
  // "Reimpresión" (B_Reimpresion, MenuReimpresion): a stored document of
  // the window's kind chosen in the browser, then reprinted; a supervisor
  // authorises it unless the user's option allows reprints.
  virtual void B_ReimpresionClick();
  // Reprints one stored document (its key, number and kind) with the
  // kind's formats that take part in reprints; `flag` lets the user cancel
  // the print. The window's own lines, serials, parts and tax exemption
  // are as they were afterwards. False when the print engine asked to stop.
  bool LoadAndReprintDocumentos(bool flag, int32_t key, const std::string& number, int kind);
  // The line the entry row edits or the selected line (nullptr for the
  // placeholder).
  RegItemsProducto* SelectedLine();
  // The memo dialog of the lines, once one exists.
  TKelvoMemoDetalle* MemoDetalle = nullptr;
  // The entries SelectDescripcion shows (lots, sizes), in its order.
  TItemPicker SelectItems;
  // The line being built or edited by the entry row.
  std::shared_ptr<RegItemsProducto> NodosProducto;

  // ---- Code entry (the row prepared for the product current in `lookup`).
  void ElaborarDescripciones(TKelvoLookupCombo* lookup);
  // The FI_CODIGO of the code typed in EditCode; empty when not found.
  std::string GetRealCode();
  // Clears the entry row (while it is open).
  void DeleteSelection();
  // Whether the product look-ups accept the record (the words typed).
  bool TNDescripcionFilterRecord(nuxtor::TNUXTORTable& table, nuxtor::TDataSet& record);
  // Drops the serials of the line `key` from ItemsSeriales; with `keep`
  // lists them as assigned in the serial dialog instead.
  void DeleteSeriales(int32_t key, bool keep);
  // The dialog opened on the line `key` of `code`, with its serials assigned.
  void ReloadSeriales(const std::string& code, int32_t key);
  // Whether every line taken over from a document has all of its serials
  // (warns about the first that has not).
  bool SerialesIncluidos();
  // Enter, Down, Esc, Up and Page Up of the entry row's fields (and of the
  // item list); 1500 is a closed combo's Up, 1501 its Down.
  void EditCodeKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift);
  void ProcessUpKey(int& key, int tag);
  // The other keys of the row's look-ups; true when the key is consumed.
  bool EditCodeKeyPress(QObject* sender, QKeyEvent* event);
  // Keeps InternalCode (EditCode) or InternalName (EditDescripcion) equal
  // to the look-up's current value.
  void EditCodeChange(TKelvoLookupCombo* sender);
  void EditCodeNotInList(QObject* sender);
  void EditCodeCloseUp(TKelvoLookupCombo* sender, bool selected);
  void SelectDescripcionCloseUp(bool selected);
  void SelectDescripcionChange();
  // A text typed into either product look-up: the quantity follows the
  // texts, unless a list of the row is dropped down.
  void EditDescripcionChange();
  void EntradaAceleradaCantidad();
  bool ExisteUnoSolo(const std::string& code);
  // Pads the typed code with zeros to the field's length (FillCodeInventario).
  void CheckFillCero();

  // ---- Line acceptance.
  // Turns the entry row into a line; `sender` holds the quantity.
  void ActiveItems(TKelvoNumberEdit* sender);
  void EditCantidadDblClick();
  // The up/down: one more or one less.
  void LIncrementClick(bool up);
  void EditCantidadEnter();
  void EditCantidadExit();
  // A "?" description takes the memo's first line.
  void ReviewDescripcion(RegItemsProducto& line);
  // Re-opens the selected line for modification.
  void MasterItemsDblClick();
  void B_SerialesClick();
  // "Detallado" was clicked, pressed with Space or by its shortcut: Qt has
  // toggled the button already, so its state is the unit mode asked for.
  // Going down on a product without detailed units is refused with
  // kNoManejaDetallados and the button goes up again.
  void B_DetalladoClick();
  // "Detalle Item": the line's long description in the memo dialog, titled
  // "Detalle de " + the lot or description text, importing the chosen
  // product's description when there is one.
  void B_DetalleItemClick();
  // Draws the keys of lines (RandomPosTran); tests give their own.
  std::function<int32_t()> Random;

  // ---- Stock checks.
  double FindFixedDetalle(const std::string& code, int32_t warehouse);
  bool OkExistenciasDeCompuestos(const std::string& code, int32_t autoincrement, int32_t serial);

  // ---- Totalling (traslados_totalizar.cpp).
  // The totals window, created on the first "Totalizar" (a child).
  TKelvoTotales* KelvoTotales = nullptr;
  // Posted, but its printing failed: "Totalizar" only prints it again.
  bool DocumentoPosteado = false;
  // "Totalizar" (button and menu): a kind's window replaces the transfer's.
  virtual void B_Totalizar013Click();
  void MakeImpresionPreliminar(int mode) override;
  void LoadEncabezado(PostingRun& run, bool print_first) override;
  // The header's part of this window and of the totals window.
  void LoadEncabezadoTotales(RegEncOperacion& header);
  void InitVariablesParticulares(PostingRun& run) override;
  void RefreshNumeroDocumento();
  void ActiveProgressBar(int maximum, int position, const std::string& caption);
  bool FormCloseQuery() override;
  // A new size: the list's columns laid out again, and an open entry row
  // with them, keeping what it holds.
  void FormResize();

 protected:
  // Active warehouses the window needs to open (a transfer moves between two).
  virtual int MinimoDepositos() const { return 2; }
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;
  // UpdateTransaccion with the consumption of the source documents as the
  // posting's first step; a failed consumption's message is shown once
  // everything was rolled back, and consumo_fallido_ tells it apart.
  bool PostConsumiendo(int32_t status, bool increment);
  // Set while a posting or parking consumes the sources.
  bool consumir_origenes_ = false;
  bool consumo_fallido_ = false;
  std::string consumo_error_;

 private:
  // A key of the entry row or the item list; true when it was the row's.
  bool EntryKey(QWidget* control, QKeyEvent* event);
  // Searches `text` in the look-up's table; true when it lands on it.
  bool SearchLookup(TKelvoLookupCombo* combo, const std::string& text);
  // The quantity is enabled once code and description (and a lot) are there.
  void EnableCantidad();
  // Whether a line or node of the document holds the key.
  bool ClaveOcupada(int32_t key) const;
  // Adds a taken-over line (its memo, its serials); false when the list is full.
  bool IncluirNodoProducto(nuxtor::TNUXTORTable& row, const std::shared_ptr<RegItemsProducto>& line, bool reprint);
  // The product admission checks of acceptance (skipped with LookUpFill).
  bool ProductoAdmitido(nuxtor::TDataSet& product);
  // Steps 7 to 16 of acceptance; false when the line was refused.
  bool AcceptLine(nuxtor::TDataSet& product, Currency q, int mode);
  void BuildHeader();
  void BuildTools();
  void BuildEntryRow();
  void BuildPanels();
  // Wires the per-line panel's buttons, menu entry and look-ups.
  void ConnectPanelDeposito();
  // The lot list's drawing and the entry row's exits and double clicks.
  void ConnectLotList();
  // A key of the per-line panel's controls; true when it was consumed.
  bool PanelKey(QWidget* control, QKeyEvent* event);
  void BuildMenus();
  // Copies the user's transfer options into the option fields.
  void CopyOptions();
  void ConnectEntryRow();
  // The entry row opens where the placeholder or a line being modified is
  // selected.
  void MasterItemsSelected();
  void ResetEntryState();
  bool CheckExistenciaNormal(const std::string& code);
  bool CheckExistenciaPartes(int32_t autoincrement, int32_t serial);
  // One part of a composite: whether its stock covers `per_unit` x the
  // line's quantity.
  bool ParteDisponible(const std::string& part, Currency per_unit);
  // The warning of equal warehouses of a transfer.
  void WarnEqualWarehouses();

  // Wires "&Totalizar" (FormCreate).
  void ConnectTotalizar();
  // UpdateTransaccion with the consumption of source documents first inside
  // the posting; message 36 unless the consumption failed (it said why).
  bool PostDocumento(bool increment);
  // Prints a posted document, then clears the window; message 37 and the
  // document kept when printing fails.
  bool ImprimirPosteado();
  // The item table's optional fields as a load found them (null: absent).
  std::unordered_map<const char*, nuxtor::TField*> load_fields_;
  bool loading_ = false;

  TKelvoTransSerialesForm* seriales_form_ = nullptr;  // owned as a child
  // The product look-up whose list is open: its value changes only once
  // the pick has been handled (EditCodeCloseUp compares it first).
  TKelvoLookupCombo* picking_ = nullptr;
  std::vector<std::unique_ptr<nuxtor::TNUXTORTable>> local_tables_;  // InitLookUpS's tables
  QObject* lot_list_hook_ = nullptr;  // ConnectLotList's event hook
  bool editor_created_ = false;
  bool editor_shown_ = false;
};
