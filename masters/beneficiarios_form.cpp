/*
 * Supplies what is particular to payees on top of the shared auxiliary-file screen: a constant
 * table of settings handed to the base constructor, the ledger window's payee switch and the
 * routing of three toolbar tags. The base class does the rest of the work from that table.
 * Registration gives the window factory a creator that builds the screen on request.
 */
#include "masters/beneficiarios_form.h"

#include "core/data/bancos_files.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_prop.h"
#include "masters/cuentas_contables_form.h"

namespace {

// LedgerFields and LedgerEdits run in the same order, account first and concept second, so a
// change to one list has to be made in the other.
const TBankAuxiliaryKind kPayees = {
    .Table = "Sbeneficiario",
    .Shared = &TBancosFiles::FBB_BENEFICIA,
    .Config = &TBancosFiles::FBB_BENEFICIACONFIG,
    .Layout = "11",
    .CodeField = "FBB_CODIGO",
    .FixedType = "7",
    .MenuItem = "Menu_Beneficiarios",
    .PrefixImagen = "BENEFICIARIO",
    .LedgerFields = {"FBB_CUENTA", "FBB_CONCEPTO"},
    .LedgerEdits = {&TKelvoCuentasContablesForm::EditBancosCuenta, &TKelvoCuentasContablesForm::EditBancosConceptos},
    .AutoCode = &TKelvoSettings::AutoCodeBeneficiario,
    .FillCode = &TKelvoSettings::FillCodeBeneficiario,
    .FillField = "FILLCODEBENEFICIARIO",
    .Blocking = &TBancosFiles::FTB_TRANBANCOS,
    .BlockingIndex = "FTB_KEYREPORT",
    .BlockingLeadingZero = false,
    .Icons = {15, 16, 18, 9, 0},
    .IconCount = 4,
    .CommonImages = 12,
    .WindowTag = 20,
    .HelpTopic = 51500,
    .Titles = &TKelvoSettings::TitBeneficiarios,
};

}  // namespace

TBeneficiariosForm::TBeneficiariosForm(TKelvoDataModules& modules, QWidget* parent)
    : TBankAuxiliaryFile(modules, kPayees, parent) {}

void TBeneficiariosForm::InitCuentas() { Cuentas->InBeneficiarios = true; }

// A standard exception from any of the three actions stops here and is reported under the window's
// title.
void TBeneficiariosForm::ToolButton1Click(QObject* sender) {
  try {
    switch (ComponentTag(sender)) {
      case 9: ActiveOperacionesBancos(1, "KeyOrigenBenef"); break;
      case 10: ActiveEstadisticas(false, 4); break;
      case 11: Cuentas->exec(); break;
      default: break;
    }
  } catch (const std::exception&) {
    ::DisplayDebugMessage(windowTitle().toStdString(), 0);
  }
}

void RegisterBeneficiariosForm(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = 13;
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TBeneficiariosForm(modules, request.Owner);
  };
  RegisterWindowClass("TBeneficiariosForm", std::move(window_class));
}
