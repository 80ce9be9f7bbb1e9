/*
 * Runs the record screen shared by payees and bank concepts, taking from kind_ the tables,
 * settings, fields and edits through pointers to members. FormCreate binds the tables and
 * AfterCreate adds the ledger window. On a save, GrabarRegistro wraps the framework's own save,
 * while MoveInsideData settles the code, copies the ledger accounts and writes the statistics.
 * Operacion (0 browse, 1 include) decides which of these steps apply, and one TFixedRow is kept
 * from load to save.
 */
#include "masters/bank_auxiliary_file.h"

#include <QLineEdit>

#include "core/data/data_modules.h"
#include "core/data/sistema_open.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_edit.h"
#include "core/widgets/kelvo_icons.h"
#include "core/widgets/kelvo_prop.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "masters/auto_code.h"
#include "masters/cuentas_contables_form.h"
#include "masters/master_screen_parts.h"
#include "masters/money_master_search.h"

// Uses one key as both start and end of the range, so only rows with exactly that key remain and a
// single one settles the answer. For code "0007" the key is (0, "0007") with `leading_zero` and
// ("0007") without.
bool BankAuxiliaryInUse(nuxtor::TNUXTORTable& table, const std::string& index, bool leading_zero,
                        const std::string& code) {
  TTableStateGuard guard(table);
  table.SetIndexName(index);
  // Refreshed so that transactions entered by other stations count too.
  table.Refresh();
  std::vector<nuxtor::Variant> key;
  if (leading_zero) key.emplace_back(0);
  key.emplace_back(code);
  table.SetRange(key, key);
  table.First();
  const bool any = !table.Eof();
  table.CancelRange();
  return any;
}

TBankAuxiliaryFile::TBankAuxiliaryFile(TKelvoDataModules& modules, const TBankAuxiliaryKind& kind, QWidget* parent)
    : TKelvoMainFormFiles(modules, parent), kind_(kind) {
  // The derived screen is not yet constructed here, so FormCreate may use kind_ but must not reach
  // the pure virtual InitCuentas; that waits for AfterCreate.
  FormCreate();
}

TBankAuxiliaryFile::~TBankAuxiliaryFile() = default;

void TBankAuxiliaryFile::FormCreate() {
  TKelvoMainFormFiles::FormCreate();
  PrefixImagen = kind_.PrefixImagen;
  LocalCaption = SinAmpersand(MenuCaption(kind_.MenuItem), false) + " ";
  // The screen's own icons start at position 9: an IconCount of 3 fills 9, 10 and 11. IconCount
  // must not exceed 5, the size of Icons.
  for (int i = 0; i < kind_.IconCount; ++i) IConosPos[static_cast<size_t>(9 + i)] = kind_.Icons[i];
  NormalImages.clear();
  AddCommonImages(Image16x16, kind_.CommonImages, NormalImages);
  TSistemaFiles& sf = modules_.SistemaFiles;
  sf.SistemaOpenFiles();
  TBancosFiles& banks = modules_.BancosFiles;
  banks.BancosOpenFiles();
  banks.BancosConfigOpenFiles();
  // The pointer to member selects a table inside the banks data module, so this is the address of
  // the module's own object, not a copy, and the screen does not own it.
  F_SourcePersistent = &(banks.*kind_.Shared);
  OpenSource(kind_.Table);
  F_SourceFix = &sf.FX_FIXED;
  HasFixed = true;
  // Only the first character is taken, while TFixedRow receives the whole string; the two agree as
  // long as FixedType is a single character, as in "7".
  KeyFixed = kind_.FixedType[0];
  F_ConfigSource = &(banks.*kind_.Config);
  NameFormFile = LayoutFileName(kind_.Layout);
  KeyFieldName = LocalMasterKey = kind_.CodeField;
}

void TBankAuxiliaryFile::AfterCreate() {
  TKelvoMainFormFiles::AfterCreate();
  // An instance that is not to be shown gets no ledger window, so Cuentas stays null.
  // CancelarOtros tests for that; a full MoveDataU and MoveInsideData need the window.
  if (NoShowForm) return;
  RealHelpTopic = kind_.HelpTopic;
  SetComponentTag(this, kind_.WindowTag);
  LoadBotonesSource(false, true, kind_.WindowTag);
  Cuentas = new TKelvoCuentasContablesForm(modules_, this);
  InitCuentas();
}

// Created at first use because F_SourceFix is set only in FormCreate. The same object must serve
// load and save, since it carries what it knows of the row from one to the other.
TFixedRow& TBankAuxiliaryFile::Fixed() {
  if (!fixed_) fixed_ = std::make_unique<TFixedRow>(*F_SourceFix, kind_.FixedType);
  return *fixed_;
}

// Empty when there is no open table, which GetDataEstadisticas takes as nothing to load.
std::string TBankAuxiliaryFile::GetActiveCode() {
  if (!F_Source || !F_Source->Active()) return {};
  return F_Source->FieldByName(kind_.CodeField)->AsString();
}

bool TBankAuxiliaryFile::BusquedaRegistros() { return MoneyMasterSearch(*this); }

bool TBankAuxiliaryFile::TieneAutoCode() { return Settings().*kind_.AutoCode; }

std::string TBankAuxiliaryFile::GetTitleEstadisticas(uint8_t index) {
  const auto& titles = Settings().*kind_.Titles;
  return index < titles.size() ? titles[index] : std::string();
}

int TBankAuxiliaryFile::GetOrigenMensaje(std::string&) { return 0; }

// --- Codes ---

bool TBankAuxiliaryFile::ChequeoEspecial(TNewControl& entry) {
  if (entry.NameCampo == kind_.CodeField)
    if (auto* edit = qobject_cast<TKelvoEdit*>(entry._Source)) edit->FillCero = Settings().*kind_.FillCode;
  return true;
}

// Returns false in one case only: the code field of a new record under automatic numbering.
bool TBankAuxiliaryFile::EnabledAutoCode(TNewControl& entry) {
  if (Operacion != 1 || entry.NameCampo != kind_.CodeField) return true;
  // Taken before the AutoCode test because MoveInsideData also needs the width to fill typed
  // codes.
  LenCode = CodeEditLength(entry);
  if (!(Settings().*kind_.AutoCode)) return true;
  // Only a proposal: the code is taken again, under the lock, at the save.
  // The settings row is read afresh: another station may have changed it.
  TSistemaOpen sistema(modules_.SistemaFiles);
  sistema.Table().Refresh();
  const std::string preview = GetAutoCode("", false, kind_.FillField, LenCode);
  entry.InitValor = preview;
  if (entry.Access != nullptr) entry.Access->SetText(preview);
  return false;
}

// --- Load, save, delete ---

void TBankAuxiliaryFile::MoveDataU(bool import, bool full) {
  TKelvoMainFormFiles::MoveDataU(import, full);
  if (!full) return;
  // An import leaves the statistics as they are; the ledger edits are refreshed either way.
  if (!import) Fixed().Load(GetActiveCode(), &DataEstadistics);
  for (int i = 0; i < 2; ++i)
    (Cuentas->*kind_.LedgerEdits[i])
        ->setText(QString::fromStdString(F_Source->FieldByName(kind_.LedgerFields[i])->AsString()));
}

void TBankAuxiliaryFile::GrabarRegistro() {
  // The result is dropped on purpose: this clears a mark left by an earlier save, so the test
  // after the save speaks of this one alone.
  Fixed().TakeChanged();
  TKelvoMainFormFiles::GrabarRegistro();
  // After the commit: the statistics that could not be written.
  if (Fixed().TakeChanged()) ::UsersMessage(69);
}

void TBankAuxiliaryFile::MoveInsideData() {
  TKelvoMainFormFiles::MoveInsideData();
  nuxtor::TField* code = F_Source->FieldByName(kind_.CodeField);
  const TKelvoSettings& s = Settings();
  // Only a new record has its code changed here. Automatic numbering wins over zero-filling, and
  // with neither the code is stored as typed.
  if (Operacion == 1) {
    if (s.*kind_.AutoCode) {
      code->SetAsString(GetAutoCode("", true, kind_.FillField, LenCode));
    } else if (s.*kind_.FillCode) {
      code->SetAsString(FillCodigoCeros(code->AsString(), LenCode));
    }
  }
  for (int i = 0; i < 2; ++i)
    F_Source->FieldByName(kind_.LedgerFields[i])->SetAsString((Cuentas->*kind_.LedgerEdits[i])->text().toStdString());
  try {
    // The code is read back from the field, so the statistics go under the final code and not
    // under the number proposed on screen.
    Fixed().SaveStatistics(Operacion == 1, code->AsString(), DataEstadistics);
  } catch (...) {
    // Drops the pending record when its statistics fail, so the table is not left in edit or
    // insert; the error then goes on to the caller.
    if (F_Source->State() == nuxtor::dsEdit || F_Source->State() == nuxtor::dsInsert) F_Source->Cancel();
    throw;
  }
}

void TBankAuxiliaryFile::MoveDataParticular() { MoveImagenes(GetActiveCode()); }

void TBankAuxiliaryFile::CancelarOtros() {
  TKelvoMainFormFiles::CancelarOtros();
  if (Cuentas != nullptr) Cuentas->CleanCuentas();
  // Tests the pointer instead of calling Fixed(), which would create the object just to clear it.
  if (fixed_) fixed_->Forget();
}

// The code comes from the current row, so the record being deleted must still be current.
void TBankAuxiliaryFile::DeleteFixPart() { Fixed().Delete(GetActiveCode()); }

void TBankAuxiliaryFile::GetDataEstadisticas(const std::string& code) {
  // Only in browse mode: during an edit a reload would replace the statistics that the save is
  // about to write.
  if (Operacion != 0 || code.empty()) return;
  Fixed().Load(code, &DataEstadistics);
}

// True means the delete may go on. With `flag` 0 a record in use is refused without a message.
bool TBankAuxiliaryFile::OkAllowDelete(uint8_t flag) {
  bool in_use = true;
  try {
    nuxtor::TNUXTORTable& blocking = modules_.BancosFiles.*kind_.Blocking;
    in_use = BankAuxiliaryInUse(blocking, kind_.BlockingIndex, kind_.BlockingLeadingZero, GetActiveCode());
  } catch (...) {
    // A check that cannot be made refuses the delete.
    HandleApplicationException(std::current_exception());
    return false;
  }
  if (in_use && flag != 0) ::UsersMessage(4);
  return !in_use;
}

// `key` is the name of the launcher property that receives the code, so each screen can pass its
// record under its own name.
void TBankAuxiliaryFile::ActiveOperacionesBancos(int mode, const char* key) {
  TWindowRequest request;
  request.ClassName = "TKelvoSelectReportesBancosForm";
  request.Kind = TWindowKind::Launcher;
  request.Subsystem = 17;
  request.Owner = this;
  request.Properties = {{"SourceReporte", mode}, {key, QString::fromStdString(GetActiveCode())}, {"InsideModule", true}};
  ShowRegisteredWindow(request);
}
