// TqzImpresionChequeForm, "Impresión de Cheques": prints a cheque received
// as payment on the fiscal printer's document station while the classic
// payment window accepts a cheque line. OkPrint tells how it was left: 0
// closed without a button, 1 "F3" (not printed, or leaving after printing),
// 2 "F10" (the line is refused). A failed print releases the document,
// warns, and lets "F2" try again from the first step.
#pragma once

#include "core/widgets/eform.h"
#include "documents/payments/cheque_slip_printer.h"

class QPushButton;

class TqzImpresionChequeForm : public TEForm {
  Q_OBJECT

 public:
  explicit TqzImpresionChequeForm(QWidget* parent = nullptr);

  Currency SourceMonto;
  TChequeSlipPrinter* LocalPrint = nullptr;  // must outlive the dialog
  uint8_t OkPrint = 0;

  void F2Execute();
  // "F3" (tag 1) and "F10" (tag 2).
  void Salir(uint8_t tag);

  QPushButton *B_F2, *B_F3, *B_F10;

 protected:
  void showEvent(QShowEvent* event) override;
};
