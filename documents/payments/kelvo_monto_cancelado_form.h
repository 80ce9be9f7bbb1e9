// TKelvoMontoCanceladoForm, "Forma de Pago": the classic payment window, a
// thin view over ClassicPaymentModel. The line list MasterCancel is a list
// view whose delegate draws each line in the four columns of TitulosHeader;
// the entry row ItemsPanel is a panel laid over the row being typed or
// changed. Every key of the row and the list goes through EditMontoKeyDown;
// the window copies the row's controls into the model before an operation
// and the model back into the controls after it.
//
// "&Aceptar" and "&Cancelar" both close the window and keep the lines; only
// "&Aceptar" sets OkCancelado. The buttons whose windows are not built yet
// tell the user so.
#pragma once

#include <memory>

#include "core/widgets/eform.h"
#include "documents/payments/classic_payment_model.h"

class QFrame;
class QHeaderView;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QComboBox;
class QStandardItemModel;
class TKelvoLookupCombo;
class TKelvoNumberEdit;
class TKelvoRadioGroup;
class TMasterCancelModel;

class TKelvoMontoCanceladoForm : public TEForm {
  Q_OBJECT

 public:
  // `modules` must outlive the window; `origen_modulo` 0 sales, 1 purchases.
  TKelvoMontoCanceladoForm(TKelvoDataModules& modules, uint8_t origen_modulo, QWidget* parent = nullptr);
  ~TKelvoMontoCanceladoForm() override;

  ClassicPaymentModel& Model() { return *model_; }

  // Prepares the model and the controls for the settings in force.
  void InicializarMontoCancelado();
  Currency GetMontoCancelado() const { return model_->GetMontoCancelado(); }
  // Set by "&Aceptar" only (read by the totals and layaway windows).
  bool OkCancelado = false;

  // The key handler of the row's controls (by tag) and of the list (tag 4).
  // True when the key was used.
  bool EditMontoKeyDown(QWidget* control, int key);
  // Copies the row's controls into the model / the model into the window.
  void PullRow();
  void Push();

  void B_Aceptar001Click();
  void B_Cancelar002Click();
  void B_Borrar010Click();

  // Controls, named as the Parts name them.
  QLabel *LabelTitulo, *LabelTotal, *LabelFactor, *LabelCancelado, *LabelVuelto;
  TKelvoRadioGroup* GroupMoneda;
  QHeaderView* TitulosHeader;
  QListView* MasterCancel;
  QFrame* ItemsPanel;
  TKelvoNumberEdit* EditMonto;
  QComboBox* EditTipo;
  TKelvoLookupCombo *EditBanco, *EditTarjetas, *EditClasificacion;
  QLineEdit* EditDetalle;
  QPushButton *B_Aceptar001, *B_Cancelar002, *B_Adelantos, *B_OtraCuenta, *B_Borrar010, *B_Financiar,
      *B_Retenciones, *B_DetalleGiros, *B_Cheque;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  // Redraws the list, selects the model's item and opens the entry row
  // where the list draws it.
  void RefreshList();
  void PlacePanel();
  void FocusNext(QWidget* from);
  void FocusPrevious(QWidget* from);
  void NotAvailable(QPushButton* button);
  void ActiveItems();

  std::unique_ptr<ClassicPaymentModel> model_;
  TKelvoDataModules& modules_;
  TMasterCancelModel* list_model_ = nullptr;
  QStandardItemModel* header_model_ = nullptr;
  bool pushing_ = false;
};
