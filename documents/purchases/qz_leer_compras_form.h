// TqzLeerComprasForm: the purchase planning window of a supplier document,
// thin over PurchasePlanner (what is loaded) and PlanningProposals (what the
// buyer does). One page lists the supplier's products with open orders,
// stock, quantity to buy, replacement cost and sales per period slot; the
// others show a product's open orders, its size/colour cells and the
// settings. The caller reads Nodos, Propuestas.ListaDetMatrices and
// LoadItems after the window closed.
//
// Lifecycle: constructed (controls, settings, period slots, work tables) →
// shown (buttons "11100", typing buffers cleared) → the one-shot timer loads
// the product list → pages move by header clicks, the popup and "At&rás" →
// closed (by "&Importar" after Yes, or "&Salir").
#pragma once

#include <string>
#include <vector>

#include <QString>

#include "core/widgets/eform.h"
#include "documents/purchases/planning_proposals.h"
#include "documents/purchases/purchase_planner.h"

class QAction;
class QCheckBox;
class QHeaderView;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTimer;
class TKelvoDataModules;
class TKelvoList;

class TqzLeerComprasForm : public TEForm {
  Q_OBJECT

 public:
  TqzLeerComprasForm(TKelvoDataModules& modules, const std::string& supplier, QWidget* parent = nullptr);
  ~TqzLeerComprasForm() override;

  // ---- Set by the caller before showing.
  std::string CodeOrigen;
  std::string TitleCode = "Código", TitleDescripcion = "Descripción", TitleReferencia = "Referencia";
  // ---- Read by the caller afterwards.
  bool LoadItems = false;
  TListaNodos Nodos;            // ListaItems' products
  PlanningProposals Propuestas; // holds the chosen cells (ListaDetMatrices)
  PurchasePlanner Planner;

  // ---- Components.
  QStackedWidget* MainPage = nullptr;
  QWidget *TabBasico = nullptr, *TabOrdenes = nullptr, *TabMatrices = nullptr, *TabConfiguracion = nullptr;
  QHeaderView *HeaderSeleccion = nullptr, *HeaderOrdenes = nullptr, *HeaderTallas = nullptr;
  TKelvoList *ListaItems = nullptr, *ListaOrden = nullptr, *ListaMatrices = nullptr;
  QLabel *PanelOrden = nullptr, *PanelMatrices = nullptr;
  QCheckBox *CheckHistorico = nullptr, *CheckActual = nullptr, *CheckNotas = nullptr;
  QSpinBox* EditMinimo = nullptr;
  QPushButton *B_Preliminar003 = nullptr, *B_Importar009 = nullptr, *B_Salir016 = nullptr, *B_Atrar016 = nullptr,
              *B_Grabar009 = nullptr;
  QLabel *LabelItems = nullptr, *LabelEstimado = nullptr, *LabelVentas = nullptr;
  QProgressBar* qzMeter = nullptr;
  QTimer* TimerLoad = nullptr;
  QMenu* PopUpMenu = nullptr;
  QAction *PonerCantidadaCero01 = nullptr, *N1 = nullptr, *M_Actual = nullptr, *M_Historico = nullptr,
          *M_Promedio = nullptr, *Menu_UltCompra = nullptr, *AsignarExistenciaActual1 = nullptr, *MenuMaxima = nullptr,
          *MenuUpdateReposi = nullptr, *VerHistricodelproducto1 = nullptr, *Menu_Ordenes = nullptr,
          *Aplicaratodoslositems1 = nullptr, *MenuAmpliar = nullptr;

  bool ActiveCode = true;
  std::string ActualPageString, ReturnPageString;
  int ActualIndexPage = 0;
  std::vector<TNodoOrden> Ordenes;  // ListaOrden's lines
  TListaNodos Celdas;               // ListaMatrices' cells

  // ---- Operations.
  void ActiveBotones(const std::string& mask);
  void TimerLoadTimer();
  void PutTotal();
  bool OkCantidad();
  void B_Salir016Click(int tag);
  void HeaderSeleccionSectionClick(int section);
  // A key typed on ListaItems (`matrix` false) or ListaMatrices.
  void ListaItemsKeyPress(bool matrix, char key);
  void PutCostoEstimado();
  // Captions and availability, for the list the menu opens on.
  void PopUpMenuPopup(bool matrix);
  void PonerCantidadaCero01Click(int tag, bool matrix);
  void EditandoLasMatrices(int row);
  void ActivandoOrdenesDeCompra(int row);
  void ActivarHistoricoProducto();
  void ConfigurarWindow();
  void RebuildConfiguracion(bool reload);
  void InitDataConfiguracion(int direction);
  void CheckHistoricoClick();
  // The printout of the list (the planning list print).
  void MakePreliminar();
  // The selected node of ListaItems (null without one).
  TNodoCompra* Seleccionado();
  // "Total Items ..." and "Reposición Estimada : ..." as shown.
  QString TextoItems() const;

  void ConfigurarVentana() override { ConfigurarWindow(); }

 protected:
  void showEvent(QShowEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void ArrangeComponentes();
  void ResizeHeader();
  void IncluirColumna(int slot);
  void CentrarWindow();
  void ActivarPagina(QWidget* page);
  TKelvoList* PopupList() const { return popup_matrix_ ? ListaMatrices : ListaItems; }
  TListaNodos& PopupNodes() { return popup_matrix_ ? Celdas : Nodos; }
  void Repaint(TKelvoList* list);

  TKelvoDataModules& modules_;
  bool loaded_ = false;
  bool popup_matrix_ = false;
  int matrix_row_ = -1;  // the product whose cells are shown
  bool printing_ = false;
};
