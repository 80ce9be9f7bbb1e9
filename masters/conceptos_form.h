// TConceptosForm: the bank-concept master screen ("Sconceptos", layout 10),
// a TBankAuxiliaryFile. Its ledger window is the concept variant: a debit
// (FBC_CUENTADEBITO) and a credit account (FBC_CUENTACREDITO).
#pragma once

#include "masters/bank_auxiliary_file.h"

class TConceptosForm : public TBankAuxiliaryFile {
  Q_OBJECT

 public:
  std::string LeafClassName() const override { return "TKelvoInfoConceptosForm"; }
  explicit TConceptosForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  void ToolButton1Click(QObject* sender) override;
  // Button 12: the ledger accounts, when the accounting data is reachable.
  void ActivarCuentasContables();

 protected:
  void InitCuentas() override;
};

// Registers the screen with the window factory (menu tag 12).
// REQUIRES: `modules` outlives the registration.
void RegisterConceptosForm(TKelvoDataModules& modules);
