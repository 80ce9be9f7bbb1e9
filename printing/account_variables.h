// The header values of the receivable (kind 19), payable (20), bank and
// payment-order (18, payment orders with StatusOp 4) and point-of-sale (24)
// documents. Several variables of kinds 18 and 20 print the current
// account line (the job's NodoCuentas, made current by the accounts band
// before each of its lines); printed where no account line is current they
// leave their component as it was. The line variables of kinds 19 and 20
// (AssignVariablesDetalleGastos) write nothing.
#pragma once

#include "printing/report/layout_document.h"

class TPrintJob;

class TAccountVariables {
 public:
  explicit TAccountVariables(TPrintJob& job);

  // Kind 19, indexes 0–66; kind 20, 0–79.
  void AssignVariablesOperacionesCtasCobrar(int index, LayoutComponent& component);
  void AssignVariablesOperacionesCtasPagar(int index, LayoutComponent& component);
  // Kind 18: a bank transaction (0–33), or a payment order (0–25).
  void AssignVariablesOperacionesBancos(int index, LayoutComponent& component);
  void AssignVariablesOperacionesOrdenesPago(int index, LayoutComponent& component);
  // Kind 24, 0–2; nothing at all while the header's StatusOp is 1.
  void AssignVariablesOperacionesPunto(int index, LayoutComponent& component);

 private:
  // Indexes 0–65 shared by kinds 19 and 20 (`owner` 1 receivables, 0 payables).
  void Shared(int index, int owner, LayoutComponent& component);
  // The account-line values: `what` 0 code, 1 description, 2 debit,
  // 3 credit, 4 signed amount, 5 third party, 6 cost centre, 7 base,
  // 8 cash, 9 memo. Raises when no account line is current.
  void AccountLine(int what, LayoutComponent& component);
  // One value of a bank or payment-order list: `values` maps the list's
  // indexes to the values both lists share.
  void BankTable(const int* values, int count, int index, LayoutComponent& component);

  TPrintJob& job_;
};

// The header routines of kinds 18, 19, 20 and 24, and the (empty) line
// routines of kinds 19 and 20.
void RegisterAccountVariables();
