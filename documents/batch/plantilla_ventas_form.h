// TqzPlantillaVentasForm: the sales templates window of the sales menu. It
// keeps the templates (include, modify, delete, recalculate; the printed
// list comes later) over TTemplateStore and TTemplatePrices, which do all
// the computing and writing.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>


#include "core/widgets/eform.h"
#include "documents/batch/template_levels.h"
#include "documents/batch/template_prices.h"
#include "documents/batch/template_store.h"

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

class TqzPlantillaVentasForm : public TEForm {
  Q_OBJECT

 public:
  TqzPlantillaVentasForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TqzPlantillaVentasForm() override;

  // The template list's modes.
  enum TModo { ModoModificar = 0, ModoEliminar = 1, ModoImprimir = 2, ModoRecalcular = 3 };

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
  QTreeWidget* ListaSeleccion = nullptr;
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
  bool editing_existing_ = false;
};
