// TKelvoTotales, "Totalizar traslado": the totals window of the inventory
// documents of the item editor. It collects the header data of the document
// (classification, cost centre, issue date, responsible, authoriser,
// purpose, comment) and, for transformations, the output products and how
// the cost is split among them. The item editor creates it once, sets the
// inputs, shows it modally and reads the controls and outputs back.
//
// The arithmetic (row stacking, centring, percentages, the comment file)
// is in totales_rules.h; the window only wires controls to it.
//
// Pages: TabBasico, the suppliers and prices pages of a request for
// quotation (kind 31: TabProveedor, TabPrecios) and TabTransformacion.
#pragma once

#include <string>
#include <vector>

#include "core/widgets/eform.h"
#include "documents/framework/totales_rules.h"
#include "engine/dataset/nuxtor_table.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TKelvoDataModules;
class TKelvoLookupCombo;
class TKelvoMainTransacciones;

// "Debe indicar el detalle del item" and the other refusals of an output
// product, in the order they are checked.
inline constexpr const char* kIndiqueItem = "Indique un item.";
inline constexpr const char* kIndiqueDetalle = "Debe indicar el detalle del item";
inline constexpr const char* kIndiqueCantidad = "Indique cantidad";
inline constexpr const char* kIndiquePorcentaje = "Indique porcentaje del costo";
inline constexpr const char* kExcedeCien = "El total de la transformación excede el 100% del costo";

// A 90 × 25 button of the totals window and its pages, with its tag.
QPushButton* TotalesBoton(QWidget* parent, const char* name, const QString& caption, int tag);

class TKelvoTotales : public TEForm {
  Q_OBJECT

 public:
  // `modules` must outlive the window.
  explicit TKelvoTotales(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoTotales() override;

  // ---- Pages and controls.
  QStackedWidget* MainPage = nullptr;
  QWidget* TabBasico = nullptr;
  QWidget* TabTransformacion = nullptr;
  QLabel* L_Calsificacion = nullptr;
  TKelvoLookupCombo* ComboOperacion = nullptr;
  QLabel* L_CentroCosto = nullptr;
  QLineEdit* Edit_CentroDeCosto = nullptr;
  QPushButton* BInfoCentro_006 = nullptr;
  QLabel* L_FEmision = nullptr;
  QLineEdit* Edit_FEmision = nullptr;
  QLabel* L_Responsable = nullptr;
  QLineEdit* EditResponsable = nullptr;
  QLabel* L_Autorizado = nullptr;
  QLineEdit* EditAutorizado = nullptr;
  QLabel* L_Proposito = nullptr;
  QLineEdit* EditProposito = nullptr;
  QLabel* L_Serie = nullptr;
  QComboBox* Combo_NameSerie = nullptr;
  QLabel* L_Detalle = nullptr;
  QPlainTextEdit* MemoDetalle = nullptr;
  QPushButton* B_Aceptar001 = nullptr;
  QPushButton* B_Cancelar002 = nullptr;
  QPushButton* B_Preliminar006 = nullptr;
  QPushButton* ConfigPrinter004 = nullptr;
  QPushButton* B_Proveedores036 = nullptr;
  // Suppliers page (kind 31).
  QWidget* TabProveedor = nullptr;
  QLineEdit* EditProveedor = nullptr;
  QPushButton* B_InfoInv006 = nullptr;
  QLabel* LabelName = nullptr;
  QPushButton* B_Generar025 = nullptr;
  QPushButton* B_Incluir009 = nullptr;
  QPushButton* B_Acepta001 = nullptr;
  // The check list; its header is ProveedorHeader ("Código", "Descripción").
  QTreeWidget* ListaProveedores = nullptr;
  // Prices page: a supplier's products with their last cost or purchase date.
  QWidget* TabPrecios = nullptr;
  QTreeWidget* ListaPrecios = nullptr;  // its header is HeaderInventario
  QPushButton* B_Acept001 = nullptr;
  // Transformation page.
  QListWidget* ListaTransformacion = nullptr;
  QLineEdit* EditCode = nullptr;
  QLabel* LabelDescripcion = nullptr;
  QComboBox* DbDetalle = nullptr;
  QComboBox* DbTipo = nullptr;
  QLineEdit* EditCtd = nullptr;
  QLineEdit* EditPorcent = nullptr;
  QLabel* LabelTPorcen = nullptr;
  QLabel* LabelTMonto = nullptr;
  QPushButton* B_TIncluir009 = nullptr;
  QPushButton* B_TBorrar010 = nullptr;
  QPushButton* B_TCancelar002 = nullptr;
  QPushButton* B_TSiguiente032 = nullptr;
  QProgressBar* qzMeter = nullptr;

  // ---- Inputs, set by the caller before showing.
  bool ActivePreliminar = false;
  bool ActiveCentroCosto = false;
  bool AllowCObligatorio = false;
  int32_t SourceOperacionTot = 0;
  bool StandarDialog_Print = false;
  bool Dialog_Printer = false;
  bool Print_Document = true;
  int32_t Max_Copias = 1;
  int32_t Numero_Copias = 1;
  TKelvoMainTransacciones* ModuloTransaccion = nullptr;
  const TDocumentEntries* SourceListaItems = nullptr;
  Currency TotalTransformacion;

  // ---- Outputs.
  bool ImprimirPreliminar = false;
  int32_t ClasifyCode = 0;
  bool OkTransformacion = false;
  std::vector<TNodoTotales> Transformacion;  // ListaTransformacion's nodes
  std::vector<TNodoTotales> Proveedores;     // ListaProveedores' nodes, in its order
  std::vector<TNodoTotales> Precios;         // ListaPrecios' nodes
  bool ActiveDate = false;                   // the prices list shows the last purchase date
  int AlturaStandard = 0;
  bool ProductoUsaDecimal = false;
  Currency CapContenidoItem;

  // ---- Operations.
  // The classification look-up over Sclasificacion by FCL_KEYNOMBRE; an
  // empty table leaves no drop-down and `caption` as the text.
  void InitClasificaciones(const std::string& caption);
  void ArrangeBotones();
  void LoadDetalleFromFile();
  bool ActivarSerie() const { return false; }
  // Kind 31: every product carried by a ticked supplier, one ticked, and
  // the list fits the document (the document window's check); others true.
  bool OkOperacionTotalizar();
  // Kind 31: the document window collects the source requisitions and
  // merges the lines.
  void MarcarRequisiciones();
  bool OkCentroDeCosto(bool preliminary);
  // Accept: tag 0 accepts, tag 2 accepts for a preliminary print.
  void B_Aceptar001Click(int tag);
  void B_Preliminar006Click();
  void ConfigPrinter004Click();
  // The cost-centre look-up (BInfoCentro_006).
  void BInfoCentroClick();
  void InitForma();
  // Empties the basic page's inputs (the item editor's CleanTransaccion).
  void ClearBasico();

  // Suppliers (kind 31).
  // The ticked suppliers' codes in the list's order (none while the list
  // is disabled).
  std::vector<std::string> ProveedoresMarcados() const;
  // Lines without a ticked supplier: the warning naming them, false.
  bool TodosTienenProveedor();
  // The suppliers of the lines' products, each once, ticked.
  void GenerarProveedores();
  // With `pick` and no code the supplier browser chooses; a supplier found
  // shows its name and may be included.
  void BuscarProveedor(bool pick, const std::string& code);
  // The supplier found, added by hand (code + "»"), ticked.
  void IncluirProveedor();
  // The prices page for supplier `code`'s products in the document.
  void DisplayDetalleProductos(const std::string& code);
  // A click on the prices header: dates or costs.
  void ToggleActiveDate();

  // Transformation.
  void InitPageTransformacion();
  void BuscarProducto(const std::string& code);
  // DbDetalle's entries: the product's active lots, or its category's sizes
  // and colours.
  void LoadLotesDisponibles(const std::string& code);
  void LoadTallasYColores(const std::string& category);
  bool OkItemTransformacion();
  void InsertItemsTransforma();
  void EliminarItemsTransformacion();
  bool VerificarTransformacion();
  void ClearTransformacion();
  void PutTotalTransformacion();
  Currency GetTotalPorcent() const { return TotalPorcent(Transformacion); }
  bool MasDeCienPorcent(Currency extra) const { return GetTotalPorcent() + extra > Currency::FromInteger(100); }

  void LoadTeclasFuncion() override;
  void LoadDetalles() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildBasico();
  void BuildTransformacion();
  void BuildProveedores();
  void BuildPrecios();
  void ShowList();
  void ShowProveedores();
  void ShowPrecios();
  // The supplier rows (Sproveedor) and product-supplier rows (Sprovinvent),
  // opened when first needed.
  nuxtor::TNUXTORTable& TablaProveedores();
  nuxtor::TNUXTORTable& TablaProveedorProducto();
  void ClasificacionElegida();
  bool ClasificacionNueva(const QString& text);

  TKelvoDataModules& modules_;
  nuxtor::TNUXTORTable clasificaciones_;
  std::vector<QLabel*> row_labels_;
  std::vector<QWidget*> row_edits_;
};
