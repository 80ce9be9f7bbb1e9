// TKelvoCostosLoteForm: the lot costs and prices window ("Costos por lote"),
// a thin view over LotCostsModel. Each field, box, rounding list and button
// hands what the clerk does to the model and shows what it holds
// afterwards: the rates and exempt boxes, the lot's cost and expiry, its one
// price page, the lot number with "Activo", "&Incluir", "&Grabar",
// "&Aceptar", the lot list and the imported-cost panel over it.
//
// KelvoCostosLoteForm is the product screen's editor behind TLotEditor
// (LotesEditor); KelvoCostosLoteFormHelp a second window for read-only
// showings (information and cost-update windows).
#pragma once

#include <memory>
#include <vector>

#include "core/widgets/eform.h"
#include "inventory/editors/lot_costs.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TKelvoNumberEdit;
class TKelvoDataModules;
class TLotEditor;

inline constexpr int kCostosLoteTag = 25;
inline constexpr int kCostosLoteHelp = 14000;
inline constexpr const char* kVencimientoInvalido = "La fecha de vencimiento no es válida.";

class TKelvoCostosLoteForm : public TEForm {
  Q_OBJECT

 public:
  explicit TKelvoCostosLoteForm(QWidget* parent = nullptr);
  ~TKelvoCostosLoteForm() override;

  LotCostsModel& Model() { return model_; }

  // The model's operations with the controls following.
  void LoadData(const RegCostos& record, nuxtor::TNUXTORTable& products, nuxtor::TNUXTORTable& lots,
                const std::string& code, Currency adjusted_cost);
  void CleanForm();
  void Refresh();

  TKelvoNumberEdit* Field(TLotField field) const;
  QTableWidget* ListLotes = nullptr;
  QLineEdit* EditLote = nullptr;
  QLineEdit* EditVencimiento = nullptr;
  QCheckBox* CheckActivo = nullptr;
  std::array<QCheckBox*, 2> CheckExento{};
  QComboBox* TipoRedondeo = nullptr;
  QLabel* LabelPorcentUt = nullptr;
  QPushButton* B_Incluir = nullptr;
  QPushButton* B_Grabar = nullptr;
  QPushButton* B_Aceptar = nullptr;
  QPushButton* B_Importado = nullptr;
  QGroupBox* PanelImportado = nullptr;

  // Closes the imported-cost panel first when open.
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  TKelvoNumberEdit* AddNumber(QWidget* parent, const char* name, TLotField field);
  void IncluirClick(bool rewrite);
  void LotSelected();
  void OpenImportado();
  void CloseImportado();
  template <typename Operation>
  void Act(Operation operation);

  LotCostsModel model_;
  QGroupBox* top_ = nullptr;
  QGroupBox* page_ = nullptr;
  QLabel* cambio_ = nullptr;
  std::vector<std::pair<TKelvoNumberEdit*, TLotField>> numbers_;
  bool refreshing_ = false;
};

// The lot window behind the product screen's interface. `modules` must
// outlive the editor; the product table and the lot table are its inventory
// files.
std::unique_ptr<TLotEditor> LotesEditor(TKelvoDataModules& modules);
