// TKelvoProcesarRequisicionForm: the requisition processing window, thin
// over RequisitionProcessing. The clerk picks a pending document, a
// supplier (modes 30 and 31) and edits a line in place: quantity, delivery
// days and unit cost. In mode 31 the edits can be kept for later in the
// user's saved-work file; modes 30 and 32 never touch that file, so their
// runs cannot erase the quotation work kept there.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/widgets/eform.h"
#include "documents/purchases/order_proposal.h"
#include "documents/purchases/requisition_dispatch.h"
#include "documents/purchases/requisition_processing.h"

class QComboBox;
class QPlainTextEdit;
class QSpinBox;
class QStackedWidget;
class QFrame;
class QHeaderView;
class QLabel;
class QLineEdit;
class QListWidget;
class QAction;
class QMenu;
class QPushButton;
class TKelvoDataModules;

class TKelvoProcesarRequisicionForm : public TEForm {
  Q_OBJECT
  Q_PROPERTY(int SourceOp READ GetSourceOp WRITE SetSourceOp)

 public:
  TKelvoProcesarRequisicionForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoProcesarRequisicionForm() override;

  int GetSourceOp() const { return source_op_; }
  void SetSourceOp(int mode);

  // The first load (the timer's tick; tests may call it at once).
  void TimerLoad();
  // Mode 31: asks to keep the edits for later. Whether the window may close.
  bool GuardarProceso();
  // The saved-work file of the active user, as a file-system path.
  static std::string SavedWorkPath();

  RequisitionProcessing& Proceso() { return *proceso_; }
  const std::vector<TDocumentoPendiente>& Documentos() const { return documentos_; }

  // The window's caption as a title above the pages.
  QLabel* LabelTitle = nullptr;
  QListWidget* ListaOperaciones = nullptr;
  // The headers the lists are drawn against (tags 0, 1 and 4).
  QHeaderView* SolicitudHeader = nullptr;
  QHeaderView* ItemHeader = nullptr;
  QHeaderView* HeaderDespacho = nullptr;
  // The caption before ComboProveedores: the suppliers menu's caption, in
  // mode 32 the warehouses menu's.
  QLabel* LabelProveedor = nullptr;
  QComboBox* ComboProveedores = nullptr;
  // Mode 32: the origin warehouse, in the place of the supplier combo.
  QComboBox* ComboDeposito = nullptr;
  QListWidget* ListaItems = nullptr;
  QFrame* PanelEdit = nullptr;
  QLineEdit* EditCantidad = nullptr;
  QLineEdit* EditDias = nullptr;
  QLineEdit* EditCosto = nullptr;
  // The buttons in mask order: Resumen, Preliminar, Totalizar, Aceptar,
  // Borrar, Salir; each acts through B_Salir016Click by its tag.
  QPushButton* B_Resumen = nullptr;
  QPushButton* B_Preliminar = nullptr;
  QPushButton* B_Totalizar = nullptr;
  QPushButton* B_Aceptar = nullptr;
  // The document list's pop-up menu: the marking entries (tags 0-3) and
  // the two kinds of order (tags 4, 5; modes 30 and 31).
  QMenu* PopupMenu1 = nullptr;
  QAction* MenuOrdenDias = nullptr;
  QAction* MenuOrdenCosto = nullptr;
  QLabel* LabelOrden = nullptr;
  QLabel* LabelItems = nullptr;
  QLabel* LabelNo = nullptr;
  // The line list's pop-up menu: equal delivery days, the last cost.
  QMenu* PopupMenu2 = nullptr;
  QAction* MenuEntrega = nullptr;
  QAction* UltimoCosto = nullptr;
  QPushButton* B_Borrar = nullptr;
  QPushButton* B_Salir = nullptr;

  // ---- Orders (modes 30 and 31): the proposed lines, the summary per
  // supplier and the totals page, each a page of Paginas.
  QStackedWidget* Paginas = nullptr;
  QWidget* TabBasico = nullptr;
  QWidget* TabOrdenes = nullptr;
  QWidget* TabResumen = nullptr;
  QWidget* TabTotalizar = nullptr;
  QHeaderView* OrdenHeader = nullptr;
  QListWidget* ListaOrden = nullptr;
  QHeaderView* ProveedorHeader = nullptr;
  QListWidget* ListaResumen = nullptr;
  // The order-line editor: supplier code, quantity, days and cost.
  QFrame* PanelProveedor = nullptr;
  QLineEdit* EditCode = nullptr;
  QLineEdit* EditCtd = nullptr;
  QLineEdit* EditDay = nullptr;
  QLineEdit* EditCto = nullptr;
  QMenu* PopUpProveedor = nullptr;
  QAction* MenuProveedor = nullptr;
  QAction* MenuCosto = nullptr;
  QAction* MenuDiasEntrega = nullptr;
  QLineEdit* Edit_Bruto = nullptr;
  QLineEdit* Edit_Impuesto1 = nullptr;
  QLineEdit* Edit_Impuesto2 = nullptr;
  QLineEdit* Edit_TotalNeto = nullptr;
  QLineEdit* EditTOrdenes = nullptr;
  QLineEdit* Edit_Condiciones = nullptr;
  QLineEdit* Edit_FEmision = nullptr;
  QLineEdit* Edit_FVence = nullptr;
  QSpinBox* Edit_DiasVencimiento = nullptr;
  QLabel* LabelClasificaOrden = nullptr;  // the configured classification caption
  QComboBox* ComboOperacion = nullptr;
  QLabel* LabelDeposito = nullptr;  // the warehouses menu's caption
  QComboBox* ComboDepositoOrden = nullptr;  // the orders' warehouse
  QPlainTextEdit* MemoDetalle = nullptr;

  // ---- Dispatch (mode 32): the summary per product and the header page.
  QWidget* TabResumenProducto = nullptr;
  QHeaderView* HeaderResumen = nullptr;
  QListWidget* ListaProductos = nullptr;
  QWidget* TabTotalCargo = nullptr;
  QLineEdit* EditEmision = nullptr;
  QLabel* LabelClasifica = nullptr;
  QComboBox* ComboClasifica = nullptr;
  QLabel* LabelDestino = nullptr;
  QComboBox* ComboTransaccion = nullptr;
  QComboBox* ComboDestino = nullptr;
  QComboBox* Combo_Tipo = nullptr;
  QLineEdit* EditResponsable = nullptr;
  QLineEdit* EditAutorizado = nullptr;
  QLineEdit* EditProposito = nullptr;
  QPlainTextEdit* MemoTraslado = nullptr;
  QLabel* LEdit_Centro = nullptr;
  QLineEdit* Edit_CentroDeCosto = nullptr;
  QPushButton* BInfoCentro_006 = nullptr;

  OrderProposal& Propuesta() { return *propuesta_; }
  RequisitionDispatch& Despacho() { return *despacho_; }
  // 1 transfer, 3 discharge, by ComboTransaccion.
  int32_t GetUpdateOperacion() const;
  // The header page's values.
  TDatosDespacho DatosDespacho() const;
  bool ActiveResumenXProductos(bool display);
  void ElaborarTrasladosDescargos();
  // The kind's user flags: cost centres used and required, negative stock.
  void InitPoliticasTransaccion();
  void ImprimirPreliminarDeDespacho();
  void BInfoCentro_006Click();
  // Tag 4 by delivery days, 5 by cost.
  void PreliminarDeOrden(int rule);
  bool ActiveResumen(bool display);
  // 0 to the totals page, 1 back to the order lines.
  void TotalizaLaOrden(int mode);
  void ElaborarOrdenesCompra();
  void PopUpProveedorPopup();

  // Shows the buttons whose mask position is "1", left to right.
  void LocateBotones(const std::string& mask);
  // The one handler of the buttons, by the sender's tag.
  void B_Salir016Click(int tag);

  // Tag 1 marks every document, 0 unmarks, 2 inverts, 3 keeps only the
  // marked ones (dropping the edited lines of the others).
  void MarcarTodas1Click(int tag);
  // The counts of documents and lines, and the open document's number.
  void UpdateStatus();
  // Refreshes PopupMenu2's entries as it opens.
  void PopupMenu2Popup();

  void reject() override;

 protected:
  // The title and the captions that come from the menu and the settings.
  void showEvent(QShowEvent* event) override;

 private:
  // A click on a pending document (or on its mark): what was open closes,
  // and a marked document opens as a double click opens it.
  void ListaOperacionesClick(int row);
  void AbrirDocumento(int row);
  void PintarOrden();
  void EditarOrden(int row);
  // Closes the order editor storing; `refocus` puts the focus back on the list.
  void AceptarOrden(bool refocus = true);
  void InitCamposTotalizacion();
  void CargarDepositos(QComboBox* combo);
  void ImprimirOrdenes(const std::vector<TOrdenElaborada>& orders, int32_t kind);
  void InitCamposDespacho();
  void CargarClasificaciones(QComboBox* combo);
  // A classification typed that is not listed is added and chosen; one that
  // cannot be added is not accepted.
  void AceptarClasificacion(QComboBox* combo);
  bool allow_sin_existencia_ = false;
  bool centro_activo_ = false, obligar_centro_ = false;
  // Message 86, the saved work dropped in mode 31, the window closed.
  void CerrarTransaccion();
  void CargarItems();
  void PintarItems();
  void EditarLinea(int row);
  // Closes the line editor storing; `refocus` puts the focus back on the list.
  void AceptarLinea(bool refocus = true);
  void CerrarEdicion();
  void BorrarDocumentos();
  void PintarDocumentos();

  // The origin warehouse is locked while a requisition is marked.
  void ReviewDepositos();

  TKelvoDataModules& modules_;
  int source_op_ = 30;
  std::unique_ptr<RequisitionProcessing> proceso_;
  std::unique_ptr<OrderProposal> propuesta_;
  std::unique_ptr<RequisitionDispatch> despacho_;
  int orden_ = -1;  // the order line in the editor
  bool inside_fecha_ = false;
  std::vector<TDocumentoPendiente> documentos_;
  std::vector<RRNodoSolicitudes> items_;
  int documento_ = -1;
  int linea_ = -1;
  bool cargado_ = false;
};

// Registers the window under "TKelvoProcesarRequisicionForm".
void RegisterProcesarRequisicionForm(TKelvoDataModules& modules);
