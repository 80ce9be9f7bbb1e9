/*
 * Runs the bank account screen, where one save covers three tables: the account row, its fixed row
 * with balances and statistics, and the opening movement. FormCreate opens the tables and
 * AfterCreate builds the three companion windows, whose controls hold the values between load and
 * save. MoveDataU fills those controls from the rows, and MoveInsideData writes them back inside
 * the framework's transaction. The fixed row is written between Begin and Post, and a failure
 * there cancels the open edits and passes on. Dialogs and messages stay outside that transaction:
 * OkIncluir asks before it and GrabarRegistro reports after it.
 */
#include "masters/bancos_form.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/last_operations.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_icons.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "masters/bancos_formatos_form.h"
#include "masters/bancos_saldos_form.h"
#include "masters/cuentas_contables_form.h"
#include "masters/money_master_search.h"

namespace {

// The ledger-link fields, in the order of BankLinkEdits.
constexpr const char* kLinkFields[10] = {
    "FB_CUENTABANCO",    "FB_CUENTADEBITO",      "FB_CUENTACOMISION1",   "FB_CUENTACOMISION2", "FB_CUENTACAJA",
    "FB_CONCEPTOBANCO", "FB_CONCEPTODEBITO", "FB_CONCEPTOCOMISION1", "FB_CONCEPTOCOMISION2", "FB_CONCEPTOCAJA"};

// The four format lists and their fields.
struct TFormatList {
  // A pointer to member lets the load and save loops handle all four lists alike. It is applied to
  // the current Formatos window, so the table can stay constant.
  QComboBox* TKelvoBancosFormatosForm::*List;
  const char* Field;
};
constexpr TFormatList kFormatLists[4] = {{&TKelvoBancosFormatosForm::Formato_Cheques, "FB_FORMATOCHEQUES"},
                                         {&TKelvoBancosFormatosForm::Formato_Debitos, "FB_FORMATOSNDEBITOS"},
                                         {&TKelvoBancosFormatosForm::Formato_Creditos, "FB_FORMATOSNCREDITO"},
                                         {&TKelvoBancosFormatosForm::Formato_Depositos, "FB_FORMATODEPOSITOS"}};

// The decimals come from the settings: with DecimalAllowMto at 2 the pattern is "%20.2N", which
// pads the text on the left to 20 characters.
std::string Amount(Currency value) {
  return Format("%20." + std::to_string(Settings().DecimalAllowMto) + "N", {value});
}

}  // namespace

// FormCreate is virtual, but during construction the call reaches this class's version, so an
// override in a derived class would not run from here.
TBancosForm::TBancosForm(TKelvoDataModules& modules, QWidget* parent) : TKelvoMainFormFiles(modules, parent) {
  FormCreate();
}

TBancosForm::~TBancosForm() = default;

void TBancosForm::FormCreate() {
  TKelvoMainFormFiles::FormCreate();
  PrefixImagen = "BANCOS";
  LocalCaption = SinAmpersand(MenuCaption("Menu_Bancos"), false);
  if (LocalCaption.empty() || LocalCaption.back() != ' ') LocalCaption += ' ';
  const int icons[] = {25, 34, 15, 16, 18, 9};
  // Slots 9 to 14 take the six icons in order, so slot 9 gets 25 and slot 14 gets 9.
  // ToolButton1Click answers the tags 9 to 13.
  for (int i = 0; i < 6; ++i) IConosPos[static_cast<size_t>(9 + i)] = icons[i];
  NormalImages.clear();
  AddCommonImages(Image16x16, 14, NormalImages);
  TSistemaFiles& sf = modules_.SistemaFiles;
  // The files are opened before their tables are handed to the framework's pointers and before
  // OpenSource.
  sf.SistemaOpenFiles();
  modules_.BancosFiles.BancosOpenFiles();
  modules_.BancosFiles.BancosConfigOpenFiles();
  F_SourcePersistent = &modules_.BancosFiles.FB_BANCO;
  OpenSource("Sbancos");
  F_SourceFix = &sf.FX_FIXED;
  HasFixed = true;
  // The same "6" is passed to TFixedRow in Fixed(); the two must stay equal.
  KeyFixed = '6';
  F_ConfigSource = &modules_.BancosFiles.FB_BANCOCONFIG;
  NameFormFile = LayoutFileName("09");
  KeyFieldName = LocalMasterKey = "FB_NOCUENTA";
  UltimasOp.assign(kUltimasOperacionesSize, 0);
}

void TBancosForm::AfterCreate() {
  TKelvoMainFormFiles::AfterCreate();
  // With NoShowForm set, the companion windows are never built and their pointers stay null, which
  // is why CancelarOtros tests them.
  if (NoShowForm) return;
  RealHelpTopic = 50250;
  SetComponentTag(this, 19);
  LoadBotonesSource(false, true, 19);
  Saldos = new TKelvoBancosSaldosForm(modules_, this);
  Formatos = new TKelvoBancosFormatosForm(this, true);
  Cuentas = new TKelvoCuentasContablesForm(modules_, this);
}

// Built on first use, because F_SourceFix is only set in FormCreate and is dereferenced here.
// Later calls share the same object, so what Load, Begin and TakeChanged keep in it carries over
// from one step of an edit to the next.
TFixedRow& TBancosForm::Fixed() {
  if (!fixed_) fixed_ = std::make_unique<TFixedRow>(*F_SourceFix, "6");
  return *fixed_;
}

// These are the three tables MoveInsideData writes; a table added to that save belongs in this
// list too.
std::vector<nuxtor::TNUXTORTable*> TBancosForm::SaveTables() {
  return {F_Source.get(), F_SourceFix, &modules_.BancosFiles.FTB_TRANBANCOS};
}

// Reads what the user has typed, not the stored row. ActiveSaldos needs this while including, when
// the new account number is still only on the screen. A field without a bound control gives an
// empty text.
std::string TBancosForm::ControlText(const std::string& field) {
  for (const TNewControl& entry : ListComponent)
    if (entry.NameCampo == field && entry.Access != nullptr) return entry.Access->Text();
  return {};
}

// Answers an empty code when the table is missing or closed; GetDataEstadisticas stops on that
// value.
std::string TBancosForm::GetActiveCode() {
  if (!F_Source || !F_Source->Active()) return {};
  return F_Source->FieldByName("FB_NOCUENTA")->AsString();
}

std::string TBancosForm::AssignMonedaLocal() { return {}; }

std::string TBancosForm::GetTitleEstadisticas(uint8_t index) {
  const auto& titles = Settings().TitBancos;
  return index < titles.size() ? titles[index] : std::string();
}

int TBancosForm::GetOrigenMensaje(std::string&) { return 0; }

bool TBancosForm::BusquedaRegistros() { return MoneyMasterSearch(*this); }

// --- Load ---

void TBancosForm::MoveDataU(bool import, bool full) {
  // The base loads the record's own controls first. An import skips the fixed row, so balances and
  // format choices stay as they are, while the ledger links are refreshed in both cases. The
  // balances and formats are also left alone when Load answers false.
  TKelvoMainFormFiles::MoveDataU(import, full);
  if (!full) return;
  if (!import && Fixed().Load(GetActiveCode(), &DataEstadistics)) {
    LoadDataSaldos();
    LoadDataFormatos();
  }
  // Edits and kLinkFields are paired by position, so BankLinkEdits must keep the order of that
  // array and return no more than its ten entries.
  const auto edits = Cuentas->BankLinkEdits();
  for (size_t i = 0; i < edits.size(); ++i)
    edits[i]->setText(QString::fromStdString(F_Source->FieldByName(kLinkFields[i])->AsString()));
}

void TBancosForm::LoadDataSaldos() {
  nuxtor::TNUXTORTable& fixed = *F_SourceFix;
  UltimasOp.assign(kUltimasOperacionesSize, 0);
  // GetFieldBancos maps an index to a fixed-row field: 0 to 4 are the balances in the order of the
  // array below, and 5 is the next cheque number. SaveDataSaldos and SaveDataFormatos use the same
  // indexes.
  Formatos->Edit_Cheque->SetInitText(fixed.FieldByName(GetFieldBancos(5))->AsCurrency());
  TKelvoNumberEdit* const balances[5] = {Saldos->Edit_SaldoAnterior, Saldos->Edit_Transito, Saldos->Edit_Diferido,
                                         Saldos->Edit_SaldoActual, Saldos->Edit_SaldoDisponible};
  for (uint8_t i = 0; i < 5; ++i) balances[i]->SetInitText(fixed.FieldByName(GetFieldBancos(i))->AsCurrency());
  nuxtor::TField* blob = fixed.FieldByName("FX_LASTOPERATION");
  if (!blob->IsNull()) UltimasOp = blob->AsBytes();
  // A null or short blob is filled up with zeros, so entry 1 can be read from a list of full size
  // and an account without history shows zero amounts.
  UltimasOp.resize(kUltimasOperacionesSize, 0);
  const RegUltimasOperaciones last = ReadUltimaOperacion(UltimasOp, 1);
  if (last.Fecha > 0) {
    Saldos->Label_Fecha->setText(QString::fromStdString(DateToStr(last.Fecha)));
    Saldos->Edit_UltimaConcilacion->SetDate(last.Fecha);
  }
  Saldos->Label_Saldo->setText(QString::fromStdString(Amount(last.Monto)));
  Saldos->Label_SaldoFinal->setText(QString::fromStdString(Amount(last.FactorC)));
  // Joins a count and its amount: 3 cheques give "    3 x " followed by the padded amount.
  auto count = [](int32_t n, Currency amount) {
    return QString::fromStdString(Format("%5d", {n}) + " x " + Amount(amount));
  };
  Saldos->Label_Cheques->setText(count(last.NoCheques, last.MtoCheques));
  Saldos->Label_NotasD->setText(count(last.NoDebitos, last.MtoDebitos));
  Saldos->Label_Depositos->setText(count(last.NoDepositos, last.MtoDepositos));
  Saldos->Label_NotasCr->setText(count(last.NoCreditos, last.MtoCreditos));
}

void TBancosForm::LoadDataFormatos() {
  for (const TFormatList& format : kFormatLists) {
    QComboBox* list = Formatos->*format.List;
    // A disabled list holds only the "no formats" message, so there is nothing to select in it.
    if (!list->isEnabled()) continue;
    list->setCurrentIndex(
        TKelvoBancosFormatosForm::FindFormatos(list, F_Source->FieldByName(format.Field)->AsString()));
  }
}

// --- Save ---

bool TBancosForm::OkIncluir() {
  // Nothing modal inside the save's transaction: a new account's balances
  // are taken now, and written inside.
  if (Operacion == 1) ActiveSaldos("Incluir los saldos de la última conciliación", true);
  return true;
}

void TBancosForm::GrabarRegistro() {
  // This first call drops any mark left by an earlier save, so the test after the save speaks of
  // this save alone. The message waits until the base has returned, because a dialog inside the
  // transaction would hold it open.
  Fixed().TakeChanged();
  TKelvoMainFormFiles::GrabarRegistro();
  if (Fixed().TakeChanged()) ::UsersMessage(69);
}

void TBancosForm::MoveInsideData() {
  // The format names belong to the account row and go in whatever happens to the fixed row. The
  // cheque number belongs to the fixed row and must wait for Begin, hence the second call with
  // flag 1.
  SaveDataFormatos(0);
  TKelvoMainFormFiles::MoveInsideData();
  // The links typed in this edit are kept even when the balances row turns
  // out to have changed (message 69).
  const auto edits = Cuentas->BankLinkEdits();
  for (size_t i = 0; i < edits.size(); ++i)
    F_Source->FieldByName(kLinkFields[i])->SetAsString(edits[i]->text().toStdString());
  const bool including = Operacion == 1;
  // When Begin refuses, the method returns normally, so the account row's changes go on to be
  // saved while balances, statistics, cheque number and opening movement are left out.
  if (!Fixed().Begin(including, F_Source->FieldByName("FB_NOCUENTA")->AsString())) return;
  try {
    Fixed().WriteStatistics(DataEstadistics);
    SaveDataSaldos();
    SaveDataFormatos(1);
    IncludeTransaccionApertura();
    Fixed().Post();
  } catch (...) {
    // Both tables may be in the middle of an edit here. The movement is cancelled only if its
    // append had started, and the rethrow lets the framework see that the save failed.
    Fixed().Cancel();
    if (Editing(modules_.BancosFiles.FTB_TRANBANCOS)) modules_.BancosFiles.FTB_TRANBANCOS.Cancel();
    throw;
  }
}

void TBancosForm::SaveDataSaldos() {
  nuxtor::TNUXTORTable& fixed = *F_SourceFix;
  const bool including = Operacion == 1;
  fixed.FieldByName(GetFieldBancos(0))->SetAsCurrency(Saldos->Edit_SaldoAnterior->Value());
  fixed.FieldByName(GetFieldBancos(1))->SetAsCurrency(Saldos->Edit_Transito->Value());
  fixed.FieldByName(GetFieldBancos(2))->SetAsCurrency(Saldos->Edit_Diferido->Value());
  // A new account starts with its current and available balances equal to the previous one: 500.00
  // typed there is stored in all three fields. Transit and deferred amounts are stored as typed
  // and do not alter them.
  if (including) {
    Saldos->Edit_SaldoActual->SetInitText(Saldos->Edit_SaldoAnterior->Value());
    Saldos->Edit_SaldoDisponible->SetInitText(Saldos->Edit_SaldoAnterior->Value());
  }
  fixed.FieldByName(GetFieldBancos(3))->SetAsCurrency(Saldos->Edit_SaldoActual->Value());
  fixed.FieldByName(GetFieldBancos(4))->SetAsCurrency(Saldos->Edit_SaldoDisponible->Value());
  TDateTime date = 0;
  // The reconciliation summary is written only for a new account with a valid date; for an
  // existing account the stored list is left untouched.
  if (!including || !Saldos->Edit_UltimaConcilacion->Date(date) || date <= 0) return;
  nuxtor::TField* blob = fixed.FieldByName("FX_LASTOPERATION");
  std::vector<uint8_t> stored = blob->IsNull() ? std::vector<uint8_t>() : blob->AsBytes();
  // Only the date of entry 1 is replaced; its other values are read from the stored list and
  // written back. UltimasOp takes the same image, so the screen's copy matches the row.
  RegUltimasOperaciones first = ReadUltimaOperacion(stored, 1);
  first.Fecha = date;
  UltimasOp = UltimasOperacionesImage(stored, 1, first);
  blob->SetAsBytes(UltimasOp);
}

void TBancosForm::SaveDataFormatos(int flag) {
  if (flag == 1) {
    F_SourceFix->FieldByName(GetFieldBancos(5))->SetAsCurrency(Formatos->Edit_Cheque->Value());
    return;
  }
  for (const TFormatList& format : kFormatLists) {
    QComboBox* list = Formatos->*format.List;
    // A disabled list is skipped so that its message text never replaces the format name already
    // stored.
    if (list->isEnabled()) F_Source->FieldByName(format.Field)->SetAsString(list->currentText().toStdString());
  }
}

// Runs between Begin and Post of the fixed row, so an error here also cancels the balances. An
// existing account or a zero opening balance writes no movement.
void TBancosForm::IncludeTransaccionApertura() {
  const Currency opening = Saldos->Edit_SaldoAnterior->Value();
  if (Operacion != 1 || opening == Currency()) return;
  TDateTime date = 0;
  Saldos->Edit_UltimaConcilacion->Date(date);
  nuxtor::TNUXTORTable& movements = modules_.BancosFiles.FTB_TRANBANCOS;
  movements.Append();
  auto set_text = [&](const char* field, const std::string& value) { movements.FieldByName(field)->SetAsString(value); };
  set_text("FTB_BANCO", F_Source->FieldByName("FB_NOCUENTA")->AsString());
  for (const char* field : {"FTB_FECHA", "FTB_FECHALIBERACION", "FTB_FECHACONCILIACION"})
    movements.FieldByName(field)->SetAsDateTime(date);
  set_text("FTB_STATUS", "X");
  movements.FieldByName("FTB_STATUSLIBERACION")->SetAsBoolean(false);
  set_text("FTB_DOCUMENTO", "INICIO");
  // The amount is stored without its sign: an opening of -150.00 is written as 150.00. The type on
  // the next line is chosen from the signed value.
  movements.FieldByName("FTB_MONTO")->SetAsCurrency(opening < Currency() ? -opening : opening);
  movements.FieldByName("FTB_TIPO")->SetAsInteger(CompareNumber(opening, Currency(), 2) ? 3 : 1);
  movements.FieldByName("FTB_FACTORORIGINAL")->SetAsCurrency(Currency::FromInteger(1));
  movements.FieldByName("FTB_IMPUESTO")->SetAsCurrency(Currency());
  set_text("FTB_BENEFICIARIO", "MOVIMIENTO DE APERTURA");
  set_text("FTB_CODEBENEFICIARIO", "");
  movements.FieldByName("FTB_ORIGENBENEFICIARIO")->SetAsInteger(0);
  set_text("FTB_CONCEPTO", "MOVIMIENTO DE APERTURA DE CUENTA");
  set_text("FTB_CODECONCEPTO", "");
  set_text("FTB_MONEDAORIGINAL", F_Source->FieldByName("FB_MONEDA")->AsString());
  movements.Post();
}

void TBancosForm::MoveDataParticular() { MoveImagenes(GetActiveCode()); }

void TBancosForm::CancelarOtros() {
  TKelvoMainFormFiles::CancelarOtros();
  if (Saldos != nullptr) Saldos->CleanForm();
  if (Cuentas != nullptr) Cuentas->CleanCuentas();
  // Uses fixed_ directly, because calling Fixed() would build the object just to clear it.
  if (fixed_) fixed_->Forget();
  UltimasOp.assign(kUltimasOperacionesSize, 0);
}

// --- Delete ---

bool TBancosForm::OkAllowDelete(uint8_t flag) {
  // An account with at least one movement cannot be deleted. The range has the same account at
  // both ends, so one row found after First is enough and nothing is counted. With flag 0 the
  // answer is given without a message.
  bool in_use = true;
  try {
    nuxtor::TNUXTORTable& movements = modules_.BancosFiles.FTB_TRANBANCOS;
    TTableStateGuard guard(movements);
    movements.Refresh();
    movements.SetIndexName("FTB_KEYORDEN");
    const std::string account = GetActiveCode();
    movements.SetRange({nuxtor::Variant(account)}, {nuxtor::Variant(account)});
    movements.First();
    in_use = !movements.Eof();
    movements.CancelRange();
  } catch (...) {
    // A check that cannot be made refuses the delete.
    HandleApplicationException(std::current_exception());
    return false;
  }
  if (in_use && flag != 0) ::UsersMessage(4);
  return !in_use;
}

void TBancosForm::DeleteFixPart() { Fixed().Delete(GetActiveCode()); }

void TBancosForm::GetDataEstadisticas(const std::string& code) {
  // While a record is being included or edited, DataEstadistics holds the values MoveInsideData
  // will write, so browsing statistics must not overwrite them.
  if (Operacion != 0 || code.empty()) return;
  Fixed().Load(code, &DataEstadistics);
}

// --- The own buttons ---

void TBancosForm::ActiveSaldos(const std::string& caption, bool confirm) {
  Saldos->NoCloseForm = confirm;
  // The destructor clears the flag on every way out, an exception from exec included; otherwise
  // the next plain opening would still demand a confirmation.
  struct TReset {
    TKelvoBancosSaldosForm* window;
    ~TReset() { window->NoCloseForm = false; }
  } reset{Saldos};
  Saldos->setWindowTitle(QString::fromStdString(caption));
  Saldos->SourceOp = Operacion;
  // During an include the row does not yet hold the new number, so it is taken from the control.
  Saldos->SourceBank = Operacion == 1 ? ControlText("FB_NOCUENTA") : GetActiveCode();
  Saldos->SetFocusHInt(Saldos->Edit_SaldoAnterior);
  Saldos->exec();
}

void TBancosForm::ActiveOperacionesBancos() {
  TWindowRequest request;
  // The report window is asked for by its registered name, so this screen does not depend on its
  // class. The properties hand it the active account.
  request.ClassName = "TKelvoSelectReportesBancosForm";
  request.Kind = TWindowKind::Launcher;
  request.Subsystem = 17;
  request.Owner = this;
  request.Properties = {{"SourceReporte", 1}, {"KeyOrigen", QString::fromStdString(GetActiveCode())}, {"InsideModule", true}};
  ShowRegisteredWindow(request);
}

void TBancosForm::ActivarCuentasContables() { Cuentas->exec(); }

void TBancosForm::ToolButton1Click(QObject* sender) {
  try {
    switch (ComponentTag(sender)) {
      case 9: ActiveSaldos("Saldos " + TitleInfo, false); break;
      case 10: Formatos->exec(); break;
      case 11: ActiveOperacionesBancos(); break;
      case 12: ActiveEstadisticas(false, 9); break;
      case 13: ActivarCuentasContables(); break;
      default: break;
    }
  } catch (const std::exception&) {
    ::DisplayDebugMessage(windowTitle().toStdString(), 0);
  }
}

void RegisterBancosForm(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = 13;
  // Each request creates a new screen with the requester as its Qt parent, which deletes it if it
  // is still alive when the parent goes.
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TBancosForm(modules, request.Owner);
  };
  RegisterWindowClass("TBancosForm", std::move(window_class));
}
