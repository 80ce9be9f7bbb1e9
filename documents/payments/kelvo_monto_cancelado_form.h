// TKelvoMontoCanceladoForm, "Forma de Pago": the classic payment window, a
// thin view over ClassicPaymentModel. The line list MasterCancel is a list
// view whose delegate draws each line in the four columns of TitulosHeader;
// the entry row ItemsPanel is a panel laid over the row being typed or
// changed. Every key of the row and the list goes through EditMontoKeyDown;
// the window copies the row's controls into the model before an operation
// and the model back into the controls after it.
//
// "&Aceptar" and "&Cancelar" both close the window and keep the lines; only
// "&Aceptar" sets OkCancelado. The advances panel PanelAdelantos and the
// advances page TabAdelantos are modal within the window: while the panel
// shows, the window does not close. The note, withholding and financing
// dialogs are made on first use and kept while the window lives.
#pragma once

#include <functional>
#include <memory>

#include "core/widgets/eform.h"
#include "documents/payments/classic_payment_model.h"

class FinancingPlan;
class QListWidget;
class QStackedWidget;
class TChequeSlipPrinter;
class TFormRetencion;
class TKelvoAplicarNotaForm;
class TKelvoMontoFinanciarForm;
class WithholdingVoucherSet;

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

  // "A&delantos" (or, for returns, the note of the return).
  void B_AdelantosClick();
  void AplicarNotasDeCreditoDebito();
  // The automatic advance check, 500 ms after showing.
  void TimerLoadTimer();
  // The panel's buttons: "&Aceptar" (tag 0) and "&Cancelar" (tag 1).
  void BotonAdelantosClick(int tag);
  // Fills the advances page, 250 ms after the panel's "&Aceptar".
  void TimerAdelantosTimer();
  // "&Retenciones" (`show`) and the automatic withholdings at preparation.
  void CalcularYMostrar(bool show);
  void B_FinanciarClick();
  void B_OtraCuentaClick();

  // Starts a one-shot timer; tests put their own clock here.
  std::function<void(int msec, std::function<void()> step)> StartTimer;
  // Runs a dialog modally; tests drive it from here.
  std::function<int(QDialog& dialog)> ShowModal;
  // The document station a cheque line prints on (the station's fiscal
  // printer unless a test puts its own).
  std::function<std::unique_ptr<TChequeSlipPrinter>()> ChequePrinter;

  // The dialogs kept while the window lives (null until first used).
  std::unique_ptr<TKelvoAplicarNotaForm> KelvoAplicarNotaForm;
  std::unique_ptr<TFormRetencion> FormRetencion;
  std::unique_ptr<TKelvoMontoFinanciarForm> KelvoMontoFinanciarForm;
  const WithholdingVoucherSet* Retenciones() const;
  const FinancingPlan* Financiamiento() const;

  // Controls, by their object names (the layouts and tests find them so).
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
  QLabel* LabelInteres;
  QStackedWidget* Pages;  // the lines, then TabAdelantos
  QWidget* TabAdelantos;
  QHeaderView* HeaderAdelantos;
  QListWidget* DisplayAdelantos;
  QLabel* LabelAsignado;
  QFrame* PanelAdelantos;
  QLabel* LabelSaldoAdelantos;
  TKelvoNumberEdit* EditMontoAdelantos;
  QPushButton *BotonAdelantosAceptar, *BotonAdelantosCancelar;

 protected:
  bool FormEventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void BuildControls();
  // Redraws the list, selects the model's item and opens the entry row
  // where the list draws it.
  void RefreshList();
  void PlacePanel();
  void FocusNext(QWidget* from);
  void FocusPrevious(QWidget* from);
  void ActiveItems();
  void BuildAdelantos();
  void InstallDialogs();
  void ShowPanelAdelantos();
  void CancelarBotonAdelantos();
  void FillDisplayAdelantos();
  int RunModal(QDialog& dialog);
  void Timer(int msec, std::function<void()> step);

  std::unique_ptr<ClassicPaymentModel> model_;
  TKelvoDataModules& modules_;
  TMasterCancelModel* list_model_ = nullptr;
  QStandardItemModel* header_model_ = nullptr;
  bool pushing_ = false;
  bool filling_ = false;
};
