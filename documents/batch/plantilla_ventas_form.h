// TqzPlantillaVentasForm: the sales templates window. From the sales menu
// it keeps the templates (include, modify, delete, print, recalculate)
// over TTemplateStore and TTemplatePrices, which do all the computing and
// writing. The sales window opens it (IPlantillaVentasForm) to pick active
// templates (selection) or a customer's due charges by period (charges,
// TDueCharges); in those two modes it opens no data areas and writes
// nothing.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>


#include "core/widgets/eform.h"
#include "documents/batch/due_charges.h"
#include "documents/batch/template_levels.h"
#include "documents/batch/template_prices.h"
#include "documents/batch/template_store.h"
#include "documents/sales/sales_template_loader.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;
class TKelvoDataModules;

void RegisterPlantillaVentasForm(TKelvoDataModules& modules);
// The templates window as the sales window's IPlantillaVentasForm (it owns
// the window).
std::unique_ptr<IPlantillaVentasForm> PlantillaVentasForSale(TKelvoDataModules& modules, QWidget* owner);

class TqzPlantillaVentasForm : public TEForm {
  Q_OBJECT

 public:
  TqzPlantillaVentasForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TqzPlantillaVentasForm() override;

  // The template list's modes.
  enum TModo {
    ModoModificar = 0,
    ModoEliminar = 1,
    ModoImprimir = 2,
    ModoRecalcular = 3,
    ModoSeleccion = 4,
    ModoCargos = 5
  };

  // ---- What the sales window calls (through PlantillaVentasForSale).
  // Opens the two template tables; true when a template is active and
  // valid on the working date.
  bool OkPlantillasDeVenta();
  // The due charges of `customer` on the sales window's open tables; true
  // when a period is offered.
  bool OkCargosAutomaticos(const std::string& customer);
  // Level 1 to 6 of the sales window; true when the user accepted.
  bool ShowModalFor(int32_t active_price, bool select, bool charges);
  // The ticked templates or periods as the sales window takes them.
  std::vector<TNodoPartePlantilla> Marcados() const;
  // Charges: one node per product and period.
  std::vector<TNodoPartePlantilla> CargosDebidos() const;
  // A template's stored lines as the sales window loads them.
  std::vector<TDetallePlantilla> Detalle(const std::string& template_code);
  // The ticked periods are the oldest ones; says why not.
  bool OkCargosMarcados();

  bool SelectPlantilla = false, FromCargosAut = false, OkLoad = false;
  const std::vector<TDuePeriod>& Periodos() const { return due_periods_; }

  int ActiveOp = 0;
  int ActivePrice = 0;  // 0-based level in the line list's price column
  bool ImpuestoSBaseImponible = false;
  TPriceSet LocalPrecios{};
  std::vector<TTemplateLine>& Lineas() { return lines_; }

  QStackedWidget* MainPage = nullptr;
  QWidget *TabBasico = nullptr, *TabProductos = nullptr, *TabPrecios = nullptr, *TabSeleccion = nullptr;
  QLineEdit *EditCode = nullptr, *EditDescripcion = nullptr, *EditFechaDesde = nullptr, *EditFechaHasta = nullptr,
            *EditComision = nullptr;
  QPlainTextEdit* MemoDetallada = nullptr;
  QCheckBox* CheckActivo = nullptr;
  QComboBox* DbCalcPrecios = nullptr;
  QLineEdit *EditDesde = nullptr, *EditCantidad = nullptr;
  QLabel* LabelProducto = nullptr;
  QComboBox* ComboPresentacion = nullptr;
  QTreeWidget* ListaPartes = nullptr;
  QLabel *TotalPrecio = nullptr, *TotalImpuesto1 = nullptr, *TotalImpuesto2 = nullptr, *TotalConImpuesto = nullptr;
  QTabBar* TabPrecio = nullptr;
  QTreeWidget* ListaPrecios = nullptr;
  QLineEdit *EditSinImpuesto = nullptr, *EditImpuesto1 = nullptr, *EditImpuesto2 = nullptr, *EditTotal = nullptr;
  QFrame* PanelPrecio = nullptr;
  QLineEdit* EditPrecioAjustado = nullptr;
  QLabel *LabelPrecioActual = nullptr, *LabelCostoPromedio = nullptr, *LabelMargen = nullptr,
         *LabelDiferencia = nullptr;
  QTreeWidget* ListaSeleccion = nullptr;  // templates or periods, with check boxes
  QLabel* LabelItems = nullptr;             // charges: "Items: n Monto :sum"
  QCheckBox *CheckDetalle = nullptr, *CheckPagina = nullptr;  // print mode only
  QLabel* StatusBar = nullptr;
  std::array<QPushButton*, 14> Botones{};

  // Shows the buttons of a 14-character "0"/"1" pattern.
  void ShowButtons(const std::string& pattern);
  std::string ButtonPattern() const;
  // The selected price tab's level (0-based).
  int SelectedLevel() const;
  // Template list operations of the pop-up menu.
  void MarcarVencidas();
  void MarcarActivas();
  void BuscarPorItem(const std::string& product);

 public slots:
  // Refused while a search by item runs.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void ButtonClick(int tag);
  void Idle();
  void ClearTemplate();
  void ProductoLeave();
  void AddLine();
  void RefreshLines();
  void DisplayTotales();
  void ShowPricePage();
  void RefreshPricePage();
  void OpenAdjust();
  void AcceptAdjust();
  bool SeleccionarPlantilla(bool manual_only, int mode, const QString& caption);
  void AcceptList();
  void LoadTemplate(const std::string& code);
  void LoadLines(const std::string& code, bool manual);
  void PrepareCharges();
  void RefreshItemsLabel();
  void ShowDetail();
  void BackFromDetail();
  void ShowListButtons();
  void Save();
  std::vector<std::string> Ticked() const;
  int PageIndex() const;

  TKelvoDataModules& modules_;
  std::unique_ptr<TTemplateStore> store_;
  TTemplateTables source_;
  TTemplatePrices prices_;
  std::vector<TTemplateLine> lines_;
  std::vector<TTemplateHeader> listed_;
  std::vector<TTemplatePresentation> combo_presentations_;
  std::vector<TTemplateLot> combo_lots_;
  std::optional<TTemplateProduct> product_;
  TQuantityKeys keys_;
  QString actual_caption_;
  int mode_ = 0;
  bool shown_ = false, detail_ = false, searching_ = false;
  std::vector<TDuePeriod> due_periods_;
  std::vector<TDueLine> due_lines_;
  std::vector<int> line_levels_;  // charges detail: each line's own level
  bool editing_existing_ = false;
};
