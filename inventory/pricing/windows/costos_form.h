// TKelvoCostosForm: the cost and price calculator window ("Costos y
// Precios"), a thin view over PriceCalculatorModel. Every field, box and
// rounding list hands what the clerk does to the model and shows what the
// model holds afterwards; the window itself only lays the controls out
// (one tab per named price, rows stacked at 48, 80, 112, 144 and 176
// pixels), moves the buttons with the active tab and shows the messages of
// the close checks.
//
// Its tools: the imported-cost panel ("&Importación", "Costos
// Importación"), the composite's parts ("&Partes", the parts editor the
// owner hands in) and the reference cost ("Costo Referencial", "...").
#pragma once

#include <array>
#include <functional>

#include "core/widgets/eform.h"
#include "inventory/pricing/price_calculator.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class TKelvoDateEdit;
class TKelvoNumberEdit;
class TSustitutosForm;

class TKelvoCostosForm : public TEForm {
  Q_OBJECT

 public:
  explicit TKelvoCostosForm(QWidget* parent = nullptr);
  ~TKelvoCostosForm() override;

  // The calculator's data and operations; mode fields are set here before
  // LoadData or showing.
  PriceCalculatorModel& Model() { return model_; }

  // The model's LoadData and SaveData, with the controls following.
  void LoadData(const RegCostos& record);
  void SaveData(RegCostos& record, double& adjusted_cost) const;
  void CleanForm();

  // Shows the model's fields, lists and boxes in the controls.
  void Refresh();

  // Closes only when the close checks pass (their message is shown) and
  // the imported-cost panel is closed; closing clears the reference cost.
  void done(int result) override;

  // The parts editor of the product screen (null: "&Partes" is not
  // available); the calculator prepares and shows it.
  TSustitutosForm* PartesCompuesto = nullptr;
  bool InsideInvModule = false;
  // The product currency's description, shown in the imported-cost panel.
  std::string MonedaDescripcion;

  // The tools' handlers.
  void B_Importacion019Click();
  void B_ImportadoAceptar001Click();
  void B_Recalculo021Click();
  void B_Compuesto020Click();
  void B_AjustarClick();
  // "A&justes de Precio": the price editor of the purchase that opened the
  // calculator, for kind 0 offers, 1 presentations, 2 composites, with the
  // entry's caption. The purchase window sets it; unset, the entries say the
  // option is not available yet.
  std::function<void(int kind, const QString& caption)> AjustesDePrecio;
  void Ofertas1Click(int kind, const QString& caption);

 protected:
  void showEvent(QShowEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  struct PriceTab {
    QWidget* Page = nullptr;
    TKelvoNumberEdit* Utilidad = nullptr;
    QLabel* LabelPorcentUt = nullptr;
    QComboBox* TipoRedondeo = nullptr;
    std::array<QLabel*, 5> RowLabels{};            // price, tax 1, tax 2, total, former total
    std::array<TKelvoNumberEdit*, 5> RowEdits{};
  };

  TKelvoNumberEdit* AddNumber(QWidget* parent, const char* name, TFieldRef field, int x, int y);
  void BuildCosts();
  void BuildTaxes();
  void BuildPriceTab(int price);
  void LayoutRows();
  void MoveButtons(int page);
  void Accept();
  void Cancel();
  // Runs a model operation and shows the result.
  template <typename Operation>
  void Act(Operation operation);

  void BuildImportado();
  TKelvoNumberEdit* AddImportNumber(QWidget* parent, const QString& name, TFieldRef field, int x, int y);
  // Closes the panel and enables the rest of the window again.
  void CerrarImportado();

  PriceCalculatorModel model_;
  QGroupBox* group_importado_ = nullptr;
  QLabel* label_cambio_ = nullptr;
  QLabel* factor_cambio_ = nullptr;
  QPushButton* importado_aceptar_ = nullptr;
  QPushButton* recalculo_ = nullptr;
  TKelvoNumberEdit* costo_referencia_ = nullptr;
  std::vector<std::pair<TKelvoNumberEdit*, TFieldRef>> import_numbers_;
  QGroupBox* group_costos_ = nullptr;
  QGroupBox* group_impuestos_ = nullptr;
  QTabWidget* page_control_ = nullptr;
  std::array<PriceTab, kPriceLevels> tabs_{};
  std::array<QLabel*, 4> cost_labels_{};  // LUtilidadAnterior … LUtilidadReposicion
  std::array<QCheckBox*, 2> exempt_{};
  QCheckBox* percibido_ = nullptr;
  QLineEdit* lote_ = nullptr;
  TKelvoDateEdit* vencimiento_ = nullptr;
  QPushButton* aceptar_ = nullptr;
  QPushButton* cancelar_ = nullptr;
  QPushButton* detalle_ = nullptr;
  QPushButton* ajustes_ = nullptr;  // "A&justes de Precio", purchase use only
  std::vector<std::pair<TKelvoNumberEdit*, TFieldRef>> numbers_;
  bool refreshing_ = false;  // the controls are being written from the model
  bool first_shown_ = false;  // FirstAper: the one-time height reduction is done
};
