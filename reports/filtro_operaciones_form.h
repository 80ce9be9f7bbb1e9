// TKelvoFiltroOperacionesForm ("Filtro de Operaciones"): the document kinds,
// statuses and narrowing rows of the movement reports, over
// TOperationKindFilterModel. The kind groups' pop-up menu ticks or unticks
// a whole group; the rows' visibility is applied again on every showing
// (the report filter sets ActivarDestino and ActivarMonedas before it).
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "core/widgets/eform.h"
#include "reports/operation_kind_filter_model.h"
#include "reports/report_lookups.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TKelvoDataModules;

class TKelvoFiltroOperacionesForm : public TEForm {
  Q_OBJECT

 public:
  using TChooser = std::function<TLookupChoice(TLookupKind kind)>;
  // `classifications`: FCL_CODIGO and FCL_NOMBRE of each classification.
  TKelvoFiltroOperacionesForm(TOperationKindFilterModel model, TChooser chooser,
                              std::vector<std::pair<std::string, std::string>> classifications,
                              QWidget* parent = nullptr);
  ~TKelvoFiltroOperacionesForm() override;

  TOperationKindFilterModel& Model() { return model_; }
  // The model with the window's entries read in.
  TOperationKindReadOut ReadOut();

  std::array<QCheckBox*, 15> Kinds{};
  std::array<QGroupBox*, 3> Groups{};
  QGroupBox* GroupStatus = nullptr;
  std::array<QCheckBox*, 4> Status{};
  QLineEdit* Edit_Clientes = nullptr;
  QLabel* L_Clientes = nullptr;
  QLineEdit* Edit_Documento = nullptr;
  QComboBox* ComboOperacion = nullptr;
  QLabel* L_Clasificacion = nullptr;
  QLineEdit* Edit_Origen = nullptr;
  QLineEdit* EditUsuario = nullptr;
  QPushButton* DetalleUsuario006 = nullptr;
  QLineEdit* Edit_CentroDeCosto = nullptr;
  QPushButton* DetalleCentro006 = nullptr;
  QCheckBox* CheckClasificacion = nullptr;
  QCheckBox* CheckImpuestos = nullptr;
  QCheckBox* CheckDestino = nullptr;
  QCheckBox* CheckMonedas = nullptr;
  QPushButton* B_Aceptar001 = nullptr;

  // "Marcar Todas" (true) or "Desmarcar Todas" on the group of `tag`.
  void MarkGroup(int tag, bool tick);
  void LookupClick(int tag);

 protected:
  void showEvent(QShowEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplyRows();
  void Sync();

  TOperationKindFilterModel model_;
  TChooser chooser_;
  std::vector<std::pair<std::string, std::string>> classifications_;
  bool laid_out_ = false;
};

// The filter as the report launchers make it: cost centres offered, the
// session's user, taxes and currencies, and the classifications read by
// name from a private copy of their table (none: the row stays hidden).
std::unique_ptr<TKelvoFiltroOperacionesForm> MakeOperationsFilter(TKelvoDataModules& modules,
                                                                 TKelvoFiltroOperacionesForm::TChooser chooser,
                                                                 QWidget* parent);
