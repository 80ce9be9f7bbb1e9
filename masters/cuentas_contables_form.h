// TKelvoCuentasContablesForm ("Conceptos y Cuentas Contables"): the ledger
// accounts and bank concepts linked to a bank account, a payee or a bank
// concept. The owner screen puts its stored links into the edits when a
// record is shown and takes them back when it saves; this window only
// reads the accounting product's chart of accounts (DbCuentasContab,
// always closed again) and never writes a table.
//
// Every edit is read-only: a value comes only through its lookup button
// (by the button's Tag: 0-2 an account, 3-5 a concept), and Backspace
// empties it. Variants: the payee's (InBeneficiarios: one account, one
// concept), the concept's (InitConceptos: debit and credit accounts,
// HideConceptos) and the browsers' read-only one (ReadOnlyForm).
#pragma once

#include <array>
#include <string>

#include "core/widgets/eform.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TKelvoDataModules;
namespace nuxtor {
class TNUXTORTable;
}

class TKelvoCuentasContablesForm : public TEForm {
  Q_OBJECT

 public:
  // `modules` must outlive the window.
  explicit TKelvoCuentasContablesForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoCuentasContablesForm() override;
  void FormCreate() override;

  // --- Flags ---
  bool InBeneficiarios = false;  // payee variant
  bool HideConceptos = false;    // the concepts group hidden
  bool ReadOnlyForm = false;     // both groups disabled

  // --- Controls ---
  QGroupBox* GroupCuentas = nullptr;    // " Cuentas Contables"
  QGroupBox* GroupConceptos = nullptr;  // "Conceptos "
  QLineEdit *EditBancosCuenta = nullptr, *EditDebitoCuenta = nullptr, *EditComisionesCuenta = nullptr,
            *EditCuentaCaja = nullptr, *EditComisionesRetencion = nullptr;
  QLineEdit *EditBancosConceptos = nullptr, *EditDebitoConceptos = nullptr, *EditComisionesConceptos = nullptr,
            *EditCajaChicaConceptos = nullptr, *EditRetencionesConceptos = nullptr;
  QLabel *LabelDebitos = nullptr, *LabelCreditos = nullptr, *EditBancosConceptosLabel1 = nullptr;
  QPushButton* B_Aceptar001 = nullptr;

  // The accounting data is reachable: CONTABILIDADPATH +
  // CONTABILIDADEMPRESAPATH + "DATA\" + qzCCuentas + EXTDATOS exists.
  static bool OkEnlace();
  // Empties every edit.
  void CleanCuentas();
  // The concept variant: debit and credit accounts.
  void InitConceptos();
  // The layout at the first show, the variant captions, the enabling.
  void FormShow();
  // A lookup button, by its Tag.
  void BInfoB1_006Click(QObject* button);
  // The account lookup for `button`; `copy_to_second` also fills an empty
  // EditDebitoCuenta.
  void ActiveContabilidad(QObject* button, bool copy_to_second);

  // The ten links in the order of the bank row's fields FB_CUENTABANCO,
  // FB_CUENTADEBITO, FB_CUENTACOMISION1, FB_CUENTACOMISION2, FB_CUENTACAJA,
  // FB_CONCEPTOBANCO, FB_CONCEPTODEBITO, FB_CONCEPTOCOMISION1,
  // FB_CONCEPTOCOMISION2, FB_CONCEPTOCAJA.
  std::array<QLineEdit*, 10> BankLinkEdits() const;

 protected:
  void showEvent(QShowEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* AttachedEdit(QObject* button) const;
  void ActiveConcepto(QObject* button);
  TKelvoDataModules& modules_;
  bool built_ = false;  // the controls exist
  bool laid_out_ = false;
};
