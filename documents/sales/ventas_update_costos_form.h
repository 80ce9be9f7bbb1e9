// TKelvoVentasUpdateCostosForm ("Actualización de Costos"): the price
// adjustment of the sale being entered, a thin window over CostAdjustment.
// The list shows each product line with its price, unit cost, utility and
// margin; Enter (or a double click) opens the in-row editor, where an
// amount or a margin ("25%") sets the line's price. "&Ajustar" shows the
// page of bulk changes (one margin over a cost for every line, or a target
// total). "&Aplicar" writes the changed lines into the sale after a Yes;
// "&Cancelar" leaves the sale as it was. "&Imprimir" prints the adjustment.
// Nothing is written to the database.
#pragma once

#include <string>
#include <vector>

#include "core/widgets/eform.h"
#include "documents/sales/cost_adjustment.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QHeaderView;
class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class TKelvoDataModules;
class TKelvoNumberEdit;
class TKelvoReporteViewCostosForm;

class TKelvoVentasUpdateCostosForm : public TEForm {
  Q_OBJECT

 public:
  explicit TKelvoVentasUpdateCostosForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoVentasUpdateCostosForm() override;

  // --- Set by the caller before showing.
  std::string SourceTipoOperacion;
  std::vector<RegItemsProducto*> SourceItems;
  // The sales grid's first two titles replace "Código" and "Descripción".
  void SetTitulos(const QString& code, const QString& description);

  // The adjustment (UpdateCIVA, EsExtranjera, MonedaExt and SourceFactor are
  // the caller's; UpdateDone its answer).
  CostAdjustment Ajuste;
  bool UpdateDone() const { return Ajuste.UpdateDone; }

  QHeaderView* TitulosCostos = nullptr;
  QListWidget* ListaItems = nullptr;
  QStackedWidget* MainPages = nullptr;
  QWidget *TabPrecios = nullptr, *TabConfig = nullptr;
  QGroupBox *RadioMonedas = nullptr, *RadioCostos = nullptr, *RadioPrecios = nullptr;
  std::vector<QRadioButton*> Monedas, Costos, Precios;
  QLabel *LabelMontoEt = nullptr, *LabelMonto = nullptr, *LabelCostoP = nullptr, *LabelUtilidadP = nullptr,
         *LabelPromedioP = nullptr, *LabelCostoA = nullptr, *LabelUtilidadA = nullptr, *LabelActualP = nullptr;
  TKelvoNumberEdit *EditPorcent = nullptr, *EditTotal = nullptr, *EditMonto = nullptr;
  QComboBox* ComboCosto = nullptr;
  QFrame* PanelEdit = nullptr;
  QPushButton *B_Aceptar001 = nullptr, *B_Restablecer026 = nullptr, *B_Cancelar002 = nullptr,
              *B_Ajustar024 = nullptr, *B_Aju015 = nullptr, *B_Cancel002 = nullptr, *B_Init015 = nullptr,
              *B_Imprimir004 = nullptr;
  QProgressBar* qzMeter = nullptr;
  QTimer* TimerLoad = nullptr;
  QMenu* PopupMenu1 = nullptr;

  // The timer's load: one node per line, then the totals.
  void LoadProductos();
  void UpdateTotales();
  // Fills the printout as ImprimirOperacion gives it to the report.
  void FillReport(TKelvoReporteViewCostosForm& report) const;
  // The side inquiries of the list's pop-up menu (0 stock, 1 suppliers,
  // 2 substitutes) on the selected line's product.
  void Histrico1Click(int tag);
  bool EditorOpen() const;

 protected:
  void showEvent(QShowEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  QWidget* BuildTotals();
  QWidget* BuildConfig();
  void AlignTitulos();
  void B_Aceptar001Click(int tag);
  void ActivarPagina(QWidget* page);
  void RadioMonedasClick();
  void EnabledList();
  void DisableList(bool focus);
  void UpdatePrecioItem(bool update, const std::string& text, int row);
  void UpdatexMargen();
  void MakeAjusteXTotal();
  void RestablecerValoresOriginales();
  void AplicarAjuste();
  void ImprimirOperacion();
  void EnableCambios();
  void ShowExistencias(int row);
  void ActiveProveedores(int row);
  void ActiveSustitutos(int row);
  int Checked(const std::vector<QRadioButton*>& group) const;

  TKelvoDataModules& modules_;
  QVBoxLayout* radios_precios_ = nullptr;  // where the radio groups sit on each page
  QVBoxLayout* radios_config_ = nullptr;
  bool loaded_ = false;
};
