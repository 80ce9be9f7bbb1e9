/*
 * Describes the bank-concept screen mostly as a constant table of files, fields and settings
 * handed to the shared base class. What is coded here is the toolbar dispatch, the opening of the
 * ledger window in the base's Cuentas member, and the registration with the window factory.
 */
#include "masters/conceptos_form.h"

#include "core/prompt_service.h"
#include "core/data/bancos_files.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_prop.h"
#include "masters/cuentas_contables_form.h"

namespace {

// FE_TIPOOPERACION 0 marks the account lines that name a bank concept in
// FE_CODECUENTA (1 marks deferred deposits): only those keep a concept.
const TBankAuxiliaryKind kConcepts = {
    .Table = "Sconceptos",
    .Shared = &TBancosFiles::FBC_CONCEPTO,
    .Config = &TBancosFiles::FBC_CONCEPTOCONFIG,
    .Layout = "10",
    .CodeField = "FBC_CODIGO",
    .FixedType = "8",
    .MenuItem = "Menu_Conceptos",
    .PrefixImagen = "CONCEPTOS",
    .LedgerFields = {"FBC_CUENTADEBITO", "FBC_CUENTACREDITO"},
    .LedgerEdits = {&TKelvoCuentasContablesForm::EditBancosCuenta, &TKelvoCuentasContablesForm::EditDebitoCuenta},
    .AutoCode = &TKelvoSettings::AutoCodeConcepto,
    .FillCode = &TKelvoSettings::FillCodeConcepto,
    .FillField = "FILLCODECONCEPTO",
    .Blocking = &TBancosFiles::FTB_TRANSCUENTAS,
    .BlockingIndex = "FE_KEYREPORT",
    .BlockingLeadingZero = true,
    .Icons = {10, 15, 16, 18, 9},
    .IconCount = 5,
    .CommonImages = 13,
    .WindowTag = 18,
    .HelpTopic = 51600,
    .Titles = &TKelvoSettings::TitConceptos,
};

}  // namespace

TConceptosForm::TConceptosForm(TKelvoDataModules& modules, QWidget* parent)
    : TBankAuxiliaryFile(modules, kConcepts, parent) {}

void TConceptosForm::InitCuentas() { Cuentas->InitConceptos(); }

void TConceptosForm::ActivarCuentasContables() {
  // Set before the link is tested, so it holds whenever the window opens. Without a link to the
  // accounting data the user gets a message instead of the window.
  Cuentas->HideConceptos = true;
  if (TKelvoCuentasContablesForm::OkEnlace()) {
    Cuentas->exec();
    return;
  }
  MessageDlg(" No existe enlace con la Contabilidad establecido.", mtWarning, mbOK);
}

void TConceptosForm::ToolButton1Click(QObject* sender) {
  // A failing action ends in a message under the window's title and leaves the screen open. Only
  // exceptions derived from std::exception stop here. Buttons with other tags do nothing.
  try {
    switch (ComponentTag(sender)) {
      case 9: ::UsersMessage(0); break;
      case 10: ActiveOperacionesBancos(3, "KeyOrigen"); break;
      case 11: ActiveEstadisticas(false, 4); break;
      case 12: ActivarCuentasContables(); break;
      default: break;
    }
  } catch (const std::exception&) {
    ::DisplayDebugMessage(windowTitle().toStdString(), 0);
  }
}

void RegisterConceptosForm(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = 13;
  // Runs at each request, after this function has returned, and builds a new window every time;
  // hence the captured reference to the modules.
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TConceptosForm(modules, request.Owner);
  };
  RegisterWindowClass("TConceptosForm", std::move(window_class));
}
