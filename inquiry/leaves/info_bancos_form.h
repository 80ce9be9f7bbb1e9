// The bank area's browser leaves: bank accounts, payees, bank concepts and
// currencies. The account's balances and formats windows open read-only
// from its fixed-balance row; what they show is worked out without a
// display (TBankSummaryTexts).
#pragma once

#include <array>
#include <string>

#include "core/last_operations.h"
#include "core/money.h"
#include "inquiry/leaves/info_leaf_form.h"

// The balances window's texts of an account's first last-operation summary.
struct TBankSummaryTexts {
  std::string Fecha;  // empty: the date label keeps its text
  std::string Saldo, SaldoFinal;  // "%20.<decimals>N"
  std::string Cheques, NotasD, Depositos, NotasCr;  // "%5d" + " x " + the amount
};
TBankSummaryTexts BankSummaryTexts(const RegUltimasOperaciones& first, int decimals);

class TKelvoInfoBancosForm : public TInfoLeafForm {
  Q_OBJECT

 public:
  explicit TKelvoInfoBancosForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  void ActiveSubMenu(int tag) override;
  std::string AssignMonedaLocal() override { return {}; }
  // The account's balances and its formats, read-only; nothing without its
  // fixed-balance row. Answer whether the window opened.
  bool ActiveSaldos();
  bool ActiveFormatos();
  void ActiveCuentasContables();
  // The five balances of the account's fixed-balance row (GetFieldBancos 0-4).
  std::array<Currency, 5> Saldos{};
  TBankSummaryTexts Summary;

 private:
  // The account's fixed-balance row found on SFixed; false without it.
  bool FindFixed();
};

class TKelvoInfoBeneficiariosForm : public TInfoLeafForm {
  Q_OBJECT

 public:
  explicit TKelvoInfoBeneficiariosForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  void ActiveSubMenu(int tag) override;
};

class TKelvoInfoConceptosForm : public TInfoLeafForm {
  Q_OBJECT

 public:
  explicit TKelvoInfoConceptosForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  void ActiveSubMenu(int tag) override;
};

class TKelvoInfoMonedasForm : public TInfoLeafForm {
  Q_OBJECT

 public:
  explicit TKelvoInfoMonedasForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  void ActiveSubMenu(int tag) override;
  std::string AssignMonedaLocal() override;
};

// Registers the four leaves and their master-screen lookups.
void RegisterInfoBancos(TKelvoDataModules& modules);
