// TBancosForm: the bank account master screen ("Sbancos", layout 09). Beside
// the framework's record operations it keeps the account's SFixed row ("6",
// account): balances, next cheque number, statistics and the last
// reconciliation's summary (FX_LASTOPERATION entry 1); writes the opening
// movement of a new account with an opening balance into Stransbanco;
// stores the print-format names and the ten ledger links. Three companion
// windows serve it: balances (TKelvoBancosSaldosForm), print formats
// (TKelvoBancosFormatosForm) and ledger links (TKelvoCuentasContablesForm).
//
// The save runs in the framework's one transaction: the account row, its
// SFixed row and the opening movement land together or not at all. A new
// account's balances window, with its confirmation, is shown before the
// transaction starts (OkIncluir); its values are written inside. When the
// SFixed row changed since the account was loaded, the account row and the
// ledger links are still saved and message 69 follows the commit.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "masters/fixed_row.h"
#include "masters/main_form_files.h"

class TKelvoBancosFormatosForm;
class TKelvoBancosSaldosForm;
class TKelvoCuentasContablesForm;

class TBancosForm : public TKelvoMainFormFiles {
  Q_OBJECT

 public:
  std::string LeafClassName() const override { return "TKelvoInfoBancosForm"; }
  explicit TBancosForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TBancosForm() override;
  void FormCreate() override;

  // The companion windows (created by AfterCreate, owned by the screen).
  TKelvoBancosSaldosForm* Saldos = nullptr;
  TKelvoBancosFormatosForm* Formatos = nullptr;
  TKelvoCuentasContablesForm* Cuentas = nullptr;
  // The 1,680-byte last-operations list of the account shown.
  std::vector<uint8_t> UltimasOp;

  // --- The framework's operations ---
  bool OkAllowDelete(uint8_t flag) override;
  bool OkIncluir() override;
  void ToolButton1Click(QObject* sender) override;
  std::string AssignMonedaLocal() override;
  bool BusquedaRegistros() override;
  std::string GetTitleEstadisticas(uint8_t index) override;
  int GetOrigenMensaje(std::string& origin) override;
  void MoveInsideData() override;
  void AfterCreate() override;
  void GrabarRegistro() override;
  void MoveDataU(bool import, bool full) override;
  void MoveDataParticular() override;
  void CancelarOtros() override;
  void DeleteFixPart() override;
  std::string GetActiveCode() override;
  void GetDataEstadisticas(const std::string& code) override;
  std::vector<nuxtor::TNUXTORTable*> SaveTables() override;

  // --- Own operations ---
  void LoadDataSaldos();
  void LoadDataFormatos();
  void SaveDataSaldos();
  // Flag 0: the layout names into the row; 1: the next cheque number.
  void SaveDataFormatos(int flag);
  void IncludeTransaccionApertura();
  // Shows the balances window for the account; with `confirm` it closes
  // only once the opening balance is confirmed.
  void ActiveSaldos(const std::string& caption, bool confirm);
  void ActiveOperacionesBancos();
  void ActivarCuentasContables();

 private:
  TFixedRow& Fixed();
  std::string ControlText(const std::string& field);
  std::unique_ptr<TFixedRow> fixed_;
};

// Registers the screen with the window factory (menu tag 11).
// REQUIRES: `modules` outlives the registration.
void RegisterBancosForm(TKelvoDataModules& modules);
