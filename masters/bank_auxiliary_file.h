// TBankAuxiliaryFile: the common screen of the payees ("Sbeneficiario",
// layout 11) and the bank concepts ("Sconceptos", layout 10). The two are
// near-twins; what differs is data (TBankAuxiliaryKind), and each keeps its
// own tool buttons.
//
// New records are numbered automatically or their typed codes zero-filled
// (company settings); the code shown in include mode is a proposal, taken
// again under the settings table's semaphore at the save. The record, its
// SFixed row (type, code) with the statistics and its two ledger fields are
// written in the framework's one transaction. The ledger fields are written
// before the SFixed check, so a row another station changed (message 69,
// shown after the commit) never loses what was typed in this edit.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "masters/fixed_row.h"
#include "masters/main_form_files.h"

class QLineEdit;
class TBancosFiles;
class TKelvoCuentasContablesForm;
struct TKelvoSettings;

// What sets one screen apart from the other.
struct TBankAuxiliaryKind {
  const char* Table;        // "Sbeneficiario"
  // The shared table and its dictionary in the banks data module.
  nuxtor::TNUXTORTable TBancosFiles::*Shared;
  nuxtor::TNUXTORTable TBancosFiles::*Config;
  const char* Layout;       // "11"
  const char* CodeField;    // "FBB_CODIGO"
  const char* FixedType;    // "7"
  const char* MenuItem;     // "Menu_Beneficiarios"
  const char* PrefixImagen;  // "BENEFICIARIO"
  const char* LedgerFields[2];
  // The ledger window's edits of the two fields, in the same order.
  QLineEdit* TKelvoCuentasContablesForm::*LedgerEdits[2];
  bool TKelvoSettings::*AutoCode;
  bool TKelvoSettings::*FillCode;
  const char* FillField;  // "FILLCODEBENEFICIARIO"
  // The bank transactions that block a delete: table, index, and whether
  // the key starts with 0 (account lines of a concept).
  nuxtor::TNUXTORTable TBancosFiles::*Blocking;
  const char* BlockingIndex;
  bool BlockingLeadingZero;
  int Icons[5];
  int IconCount;
  int CommonImages;
  int WindowTag;
  int HelpTopic;
  const std::array<std::string, 4> TKelvoSettings::*Titles;  // statistics titles
};

class TBankAuxiliaryFile : public TKelvoMainFormFiles {
  Q_OBJECT

 public:
  // `kind` must outlive the screen (a static of the derived screen).
  TBankAuxiliaryFile(TKelvoDataModules& modules, const TBankAuxiliaryKind& kind, QWidget* parent = nullptr);
  ~TBankAuxiliaryFile() override;
  void FormCreate() override;

  // The width of a new record's code (10, or the code edit's maximum).
  int LenCode = 10;
  // The ledger-account window (created by AfterCreate, owned by the screen).
  TKelvoCuentasContablesForm* Cuentas = nullptr;

  // --- The framework's operations ---
  bool OkAllowDelete(uint8_t flag) override;
  bool BusquedaRegistros() override;
  bool ChequeoEspecial(TNewControl& entry) override;
  bool EnabledAutoCode(TNewControl& entry) override;
  bool TieneAutoCode() override;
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

  // The bank report launcher (mode, and the record's code under `key`).
  void ActiveOperacionesBancos(int mode, const char* key);

 protected:
  // Sets the ledger window's variant (payee or concept).
  virtual void InitCuentas() = 0;
  const TBankAuxiliaryKind& kind_;

 private:
  TFixedRow& Fixed();
  std::unique_ptr<TFixedRow> fixed_;
};

// Whether bank transactions use the record: `table` ranged on `index` with
// the key (code), or (0, code) when `leading_zero`. The index and range are
// restored in every case.
bool BankAuxiliaryInUse(nuxtor::TNUXTORTable& table, const std::string& index, bool leading_zero,
                        const std::string& code);
