// TKelvoBancosSaldosForm ("Saldos de Cuenta"): the balances of one bank
// account and the summary of its last reconciliation. The bank screen fills
// it when a record is shown, opens it from its tool button 9 and, for a new
// account, as the save starts (NoCloseForm: closing asks to confirm the
// opening balance); the bank browser shows a read-only instance. The window
// is thin over TBankBalances (recalculation, last 20 rows, enabling rules,
// the close question).
#pragma once

#include <cstdint>
#include <string>

#include "core/widgets/eform.h"

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;
class TKelvoDataModules;
class TKelvoDateEdit;
class TKelvoNumberEdit;
struct TBalanceProgress;

class TKelvoBancosSaldosForm : public TEForm {
  Q_OBJECT

 public:
  // `modules` must outlive the window.
  explicit TKelvoBancosSaldosForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoBancosSaldosForm() override;
  void FormCreate() override;

  // --- Controls ---
  QGroupBox* GroupBox1 = nullptr;  // "Datos Ultima conciliación"
  QLabel *Label_Fecha = nullptr, *Label_Saldo = nullptr, *Label_SaldoFinal = nullptr, *Label_Cheques = nullptr,
         *Label_NotasD = nullptr, *Label_NotasCr = nullptr, *Label_Depositos = nullptr;  // Tag 125
  QPushButton* B_Ultima006 = nullptr;  // "&Vistazo"
  QGroupBox* GroupBoxSaldos = nullptr;  // "Saldos"
  TKelvoNumberEdit *Edit_SaldoAnterior = nullptr, *Edit_Transito = nullptr, *Edit_Diferido = nullptr,
                   *Edit_SaldoActual = nullptr, *Edit_SaldoDisponible = nullptr;
  TKelvoDateEdit* Edit_UltimaConcilacion = nullptr;
  QPushButton* B_Recalcular022 = nullptr;  // "&Recalcular"
  QWidget* PanelProgress = nullptr;        // "Calculando Saldo de Cuentas"
  QLabel* LabelMensaje = nullptr;
  QProgressBar* PBar = nullptr;
  QPushButton* B_Aceptar001 = nullptr;

  // --- State ---
  bool NoCloseForm = false;  // closing must be confirmed (a new account's balances)
  bool _ReadOnly = false;    // the balances group is disabled
  uint8_t SourceOp = 0;      // the bank screen's mode: 0 browse, 1 include, 2 modify
  std::string SourceBank;    // the account listed and recalculated

  // Every number edit to 0, the Tag 125 labels and the date emptied.
  void CleanForm();
  // Recent transactions ("&Vistazo").
  void B_Ultima006Click();
  // Recalculation ("&Recalcular"): shown and, when the account's SFixed row
  // exists, written at once.
  void B_Recalcular022Click();
  // Whether the window may close now (the confirmation of NoCloseForm).
  bool FormCloseQuery();
  // The enabling rules of a show.
  void FormShow();

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TBalanceProgress Progress();
  TKelvoDataModules& modules_;
  bool built_ = false;  // the controls exist
};
