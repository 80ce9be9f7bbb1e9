// TKelvoTotalVentasForm, "Total Ventas": the totals window a sales document
// window shows before it prints and posts. A thin view over
// TTotalVentasCalculator (the amounts) and TPaymentHandover (the payment):
// every amount edit's exit, every box click and every return from a payment
// window copies the controls into the calculator, recomputes and shows the
// result; a changed net frees the payment taken before it.
//
// Fields are shown and editable by their tab-order bit in the RealConfig
// and RealReadOnly mask pairs the caller sets, stacked in tab order; the
// attached controls (percentage labels, "Aplicar Impuesto" boxes, the
// payment button, the days field) follow their fields.
//
// One instance at a time: KelvoTotalVentasForm points at it while it exists.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "core/widgets/eform.h"
#include "documents/payments/payment_session.h"
#include "documents/sales/payment_handover.h"
#include "documents/sales/total_ventas_calculator.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class TKelvoNumberEdit;

class TKelvoTotalVentasForm : public TEForm {
  Q_OBJECT

 public:
  // `modules` (may be null in tests that pay nothing) must outlive it.
  explicit TKelvoTotalVentasForm(TKelvoDataModules* modules, QWidget* parent = nullptr);
  ~TKelvoTotalVentasForm() override;

  TTotalVentasCalculator Calc;
  PaymentSession Session;
  TPaymentHandover Handover;

  // Set by the caller before showing.
  bool Allow21ActivarPago = false, UsandoPrinterFiscal = false;
  int32_t RealConfig = 0, RealConfig2 = 0, RealReadOnly = 0, RealReadOnly2 = 0;

  // Results.
  bool OkTotal = false, ImprimirPreliminar = false;

  // Acceptance and the buttons (`tag` of the accepting control).
  void B_Aceptar001Click(int tag = 0);
  void B_Cancelar002Click();
  void DetalleCancelado013Click();
  void B_Next015Click();
  // Opens the payment at once and accepts when it is complete.
  void ShowMontoCancelado();

  // The policy steps of the acceptance that are not built yet pass.
  virtual bool OkUpdate(bool skip_cost_centre);
  virtual bool OkLimiteCredito();
  virtual bool OkDescuentosYCostosOperacion();
  virtual bool Ok_Inicial();
  virtual bool OkApartados();
  bool OkSaldoOperacion();
  // Message 68 after a net change following payments; else OkApartados.
  bool FormCloseQuery();

  // Controls, named as the window names them.
  std::map<std::string, TKelvoNumberEdit*> AmountEdits;  // by the calculator's names
  std::map<std::string, QLabel*> DetalleLabels;         // "DetalleDescuento1", … by edit name
  QCheckBox *ActivarImpuesto1, *ActivarImpuesto2, *CheckDescuento;
  QLineEdit *Edit_FEmision, *Edit_FVencimiento, *Edit_DiasVencimiento, *Edit_Condiciones, *Edit_Contacto,
      *Edit_Fiscal1, *Edit_Fiscal2, *Edit_Telefono;
  QPlainTextEdit* Memo_Despacho;
  QPushButton *DetalleCancelado013, *B_Aceptar001, *B_Cancelar002, *B_Next015;
  QScrollArea* ScrollArea;

  // Copies the calculator into the controls.
  void Push();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  QWidget* AddRow(int tab, const QString& caption, QWidget* field, std::initializer_list<QWidget*> attached = {});
  void VisibleComponent();
  void PrepareShow();
  void AmountExit(TKelvoNumberEdit* edit);
  void Recomputed();
  void DatesToCalc();
  void Finish(TModalResult result);

  TKelvoDataModules* modules_;
  std::map<int, QWidget*> rows_;            // by tab order
  std::map<int, QWidget*> fields_;          // the field of each row
  bool prepared_ = false;
  bool dates_busy_ = false;
};

// The program-wide reference (null when no totals window exists).
extern TKelvoTotalVentasForm* KelvoTotalVentasForm;
