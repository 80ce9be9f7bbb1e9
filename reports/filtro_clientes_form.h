// TKelvoFiltroClientesForm: the filter of the customer and supplier
// reports. What it offers comes from TCustomerFilterModel; the window lays
// it out, keeps every value for the next opening (it closes only with
// "&Aceptar"), holds the due-date bracket panel of mode 3 and the
// withholding-kind list of mode 6 ("A&vanzado").
#pragma once

#include <array>
#include <functional>
#include <string>

#include "core/widgets/eform.h"
#include "reports/customer_block.h"
#include "reports/customer_filter_model.h"
#include "reports/due_brackets.h"
#include "reports/report_lookups.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;

class TKelvoFiltroClientesForm : public TEForm {
  Q_OBJECT

 public:
  using TChooser = std::function<TLookupChoice(TLookupKind kind, const std::string& customer)>;
  // The withholding kinds, code and description, in description order.
  using TWithholdingKinds = std::function<std::vector<std::pair<std::string, std::string>>()>;

  TKelvoFiltroClientesForm(TCustomerFilterContext context, TChooser chooser, TWithholdingKinds kinds,
                           QWidget* parent = nullptr);
  ~TKelvoFiltroClientesForm() override;

  TCustomerFilterModel& Model() { return model_; }
  // The launcher relabels or hides kind boxes through the model, then asks
  // the window to show them again.
  void ShowKinds();
  void HideFacturas();
  void ActivarOtros(bool clasificacion_enabled);
  // "A&vanzado": the brackets (mode 3) or the withholding list (mode 6).
  void B_Filtro025Click();
  void LoadFiltroRetenciones();
  // The bracket file of the side: load or save.
  void SaveValoresEscala(bool save);
  void DetallarCliente006Click(int tag);
  void BInfoCentro_006Click();

  TCustomerFilterState State() const;
  const TDueBrackets& Brackets() const { return brackets_; }
  bool RowShown(TCustomerFilterRow row) const;
  QLabel* Label(TCustomerFilterRow row) const { return labels_[static_cast<int>(row)]; }

  QLineEdit* EditAutorizado = nullptr;
  QLineEdit* EditVendedor = nullptr;
  QLineEdit* EditCobrador = nullptr;
  QLineEdit* EditZonas = nullptr;
  QLineEdit* EditUsuario = nullptr;
  QLineEdit* EditFecha = nullptr;
  QCheckBox* CheckMeses = nullptr;
  QComboBox* ComboOperacion = nullptr;
  QCheckBox* CheckClasificacion = nullptr;
  QLineEdit* Edit_CentroDeCosto = nullptr;
  QGroupBox* PanelFechas = nullptr;
  QLineEdit* FechaDesde = nullptr;
  QLineEdit* FechaHasta = nullptr;
  QCheckBox* CheckFechaLibro = nullptr;
  QGroupBox* GroupTransacciones = nullptr;
  std::array<QCheckBox*, kCustomerKinds> Kinds{};
  QGroupBox* GroupEgresos = nullptr;
  QComboBox* Combo_Tipo = nullptr;
  QComboBox* ComboOrden = nullptr;
  QCheckBox* CheckDetalleMov = nullptr;
  QCheckBox* CheckCuentas = nullptr;
  QLineEdit* EditDocumento = nullptr;
  QLineEdit* EditFiltroMonto = nullptr;
  QPushButton* B_Aceptar001 = nullptr;
  QPushButton* B_Filtro025 = nullptr;
  QGroupBox* PanelVence = nullptr;
  std::array<QSpinBox*, 7> EditVence{};  // EditVence1..7 at 0..6
  QPushButton* B_Restablecer = nullptr;
  QPushButton* B_AceptarVence = nullptr;
  QListWidget* ListaRetencion = nullptr;
  QCheckBox* CheckOtrasRetenciones = nullptr;
  QPushButton* B_OkRet001 = nullptr;
  QStackedWidget* Pages = nullptr;

  std::string KeyUsuario, KeyAutorizado, KeyCliente, NameCentro;
  int ClasificacionCode = 0;  // FCL_CODIGO of the chosen classification

 protected:
  bool FormEventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;
  void showEvent(QShowEvent* event) override;

 private:
  void AssignTitulos();
  void ShowBrackets();
  void LeaveVence(int field);

  TCustomerFilterModel model_;
  TChooser chooser_;
  TWithholdingKinds kinds_source_;
  TDueBrackets brackets_;
  std::array<QLabel*, kCustomerFilterRows> labels_{};
  std::array<QWidget*, kCustomerFilterRows> edits_{};
  std::array<QPushButton*, kCustomerFilterRows> buttons_{};
  QWidget* basic_ = nullptr;
};
