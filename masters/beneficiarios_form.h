// TBeneficiariosForm: the payee master screen ("Sbeneficiario", layout 11),
// a TBankAuxiliaryFile. Its ledger window is the payee variant: one
// account (FBB_CUENTA) and one concept (FBB_CONCEPTO).
#pragma once

#include "masters/bank_auxiliary_file.h"

class TBeneficiariosForm : public TBankAuxiliaryFile {
  Q_OBJECT

 public:
  std::string LeafClassName() const override { return "TKelvoInfoBeneficiariosForm"; }
  explicit TBeneficiariosForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  void ToolButton1Click(QObject* sender) override;

 protected:
  void InitCuentas() override;
};

// Registers the screen with the window factory (menu tag 13).
// REQUIRES: `modules` outlives the registration.
void RegisterBeneficiariosForm(TKelvoDataModules& modules);
