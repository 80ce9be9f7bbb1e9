// TKelvoFiltrarTransaccionesForm: the bank transaction filter ("Filtro
// operaciones"). The launcher owns one for its own life; the window shows
// TBankFilterModel and passes the clerk's edits to it. Concepts and payees
// come from the accounting chart and third parties when the launcher says
// so (AccountingRoute), else from the bank's own leaves; the lookups go
// through a chooser (TReportLookups in the program).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "core/widgets/eform.h"
#include "reports/bank_choosers.h"
#include "reports/bank_filter_model.h"
#include "reports/report_lookups.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TKelvoFiltrarTransaccionesForm : public TEForm {
  Q_OBJECT

 public:
  // The lookups of the bank's own tables, the accounting chart or third
  // parties, and the cost centres (code, whether the table has MOVIMIENTO,
  // its value).
  struct TChoosers {
    std::function<TLookupChoice(TLookupKind kind)> Lookup;
    std::function<TLookupChoice(bool third_parties)> Accounting;
    std::function<std::optional<TCentroChoice>()> Centro;
  };

  TKelvoFiltrarTransaccionesForm(TBankFilterModel& model, TChoosers choosers, QWidget* parent = nullptr);

  // Whether the concept (tag 0) and payee (tag 1) choosers take the
  // accounting chart and third parties.
  std::array<bool, 2> AccountingRoute{false, false};
  // The rows of classification and cost centre.
  void AlinearComponentesDelFiltro(bool clasificacion, bool centro);
  // The chooser of `tag`: 0 concepts, 1 payees, 2 suppliers, 3 users, 4 cost centres.
  void ChooseClick(int tag);
  // A cost centre chosen: refused with the warning when it is not a
  // movement one (the earlier centre stays).
  void CentroChosen(const std::string& code, bool has_movimiento, bool movimiento);
  // "Marcar Todas" / "Desmarcar Todas".
  void MarcarTodas(bool on);
  // The boxes into the model (on "&Aceptar" and before the block is filled).
  void Store();

  QGroupBox* GroupTipo = nullptr;
  std::array<QCheckBox*, kBankKinds> Kind{};  // by TBankKind
  QLineEdit* Edit_Desde = nullptr;
  QLineEdit* Edit_Hasta = nullptr;
  QGroupBox* RadioGroupStatus = nullptr;
  std::array<QRadioButton*, 6> Status{};
  QLineEdit* EditConcepto = nullptr;
  QLineEdit* EditBeneficiario = nullptr;
  QLineEdit* Edit_Documento = nullptr;
  QLineEdit* EditMonto = nullptr;
  QComboBox* TipoMonto = nullptr;
  QLineEdit* ActualUser = nullptr;
  QLineEdit* EditProveedores = nullptr;
  QLabel* LabelProveedores = nullptr;
  QLabel* LabelClasificacion = nullptr;
  QComboBox* ComboOperacion = nullptr;
  QCheckBox* CheckActClasifica = nullptr;
  QLabel* LabelCentro = nullptr;
  QLineEdit* Edit_CentroDeCosto = nullptr;
  QPushButton* ButtonCentro = nullptr;
  QPushButton* B_Iniciar015 = nullptr;
  QPushButton* B_Cancelar002 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void Load();

  TBankFilterModel& model_;
  TChoosers choosers_;
  bool loading_ = false;
};
