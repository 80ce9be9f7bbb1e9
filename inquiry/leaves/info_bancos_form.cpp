/*
 * Sets up the browser windows for bank accounts, payees, bank concepts and currencies, and answers
 * their menus. The constructors pass table, dictionary, layout, titles and key field to the shared
 * base through Configure, and name the table areas it works with. A menu choice then reaches
 * ActiveSubMenu as a tag, which opens a report launcher, the statistics, a read-only window or the
 * master record for the selected row. Accounts also need a row of the shared FX_FIXED table for
 * their balances and formats, so those two methods hold a TTableStateGuard while they use it.
 */
#include "inquiry/leaves/info_bancos_form.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_number_edit.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "masters/bancos_formatos_form.h"
#include "masters/bancos_saldos_form.h"
#include "masters/cuentas_contables_form.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

constexpr int kReportsSubsystem = 17;
// The menu tag that opens the selected row's master record; the four ActiveSubMenu switches all
// answer it.
constexpr int kVisualizarForma = 1500;

const std::vector<std::string> kTitBancos = {"Saldo Inicial ",      "Saldo Final",      "No. Cheques ?",
                                             "Monto Cheques",       "No. Depositos ?",  "Monto Depósitos",
                                             "No. Notas Débito ?",  "Monto Notas Débito", "No. Notas crédito ?",
                                             "Monto Notas crédito"};
// Shared by the payees and the concepts forms, so a change here alters both statistics windows.
const std::vector<std::string> kTitBeneficiarios = {"No. Operaciones ", "Total Débitos $", "Total Créditos $ ",
                                                    "Saldo Mes $"};
const std::vector<std::string> kTitMonedas = {
    "Tasa de cambio",      "Compras Unidades ?", "Compras ",         "Ventas Unidades ?",     "Ventas ",
    "Costo Ventas",        "Descuentos",         "Utilidad ",        "Total Comisiones",      "Cargos Unidades ?",
    "Cargos ",             "Descargo Unidades ?", "Descargos ",      "Cheques Emitidos ?",    "Monto Cheques ",
    "Notas Débito ?",      "Monto Notas débito ", "Depósitos Recibidos ?", "Monto Depósitos ", "Notas Crédito ?",
    "Monto Notas crédito "};
// GetFieldBancos 0-5.
constexpr const char* kFieldBancos[6] = {"FX_COSTOINICIALINV", "FX_SALDOADELANTOEXT", "FX_SALDOADELANTO",
                                         "FX_SALDOMONEDAEXT", "FX_SALDO", "FX_EXISTENCIA"};

// The lambdas capture the BancosFiles object itself, not the local reference variable, so they
// stay valid after the return for as long as `modules` lives.
std::vector<TLeafArea> BankAreas(TKelvoDataModules& modules) {
  TBancosFiles& banks = modules.BancosFiles;
  return {{&banks.FB_BANCO, [&banks] { banks.BancosOpenFiles(); }, [&banks] { banks.BancosCloseFiles(); }},
          {&banks.FB_BANCOCONFIG, [&banks] { banks.BancosConfigOpenFiles(); },
           [&banks] { banks.BancosConfigCloseFiles(); }}};
}

// `fixed` is the one-character kind of the leaf's rows in FX_FIXED ("6" accounts, "7" payees, "8"
// concepts, "4" currencies). `key` names the column with the row's code and serves both as the
// fixed-row field and as the source field, so the two cannot drift apart.
void Configure(TInfoLeafForm& leaf, TNUXTORTable& table, const char* file, TNUXTORTable& dictionary,
               const char* layout, const char* menu, const std::vector<std::string>& titles, const char* fixed,
               const char* key) {
  leaf.LeafTable = &table;
  leaf.LeafTableFile = file + Settings().EXTDATOS;
  leaf.LeafDictionary = &dictionary;
  leaf.LayoutCode = layout;
  leaf.MenuName = menu;
  leaf.StatTitles = titles;
  leaf._IndexFixed = fixed;
  leaf._FixedFieldName = key;
  leaf.SourceFieldOrigen = key;
}

// The mode travels twice, as the request's ReportNumber and as the SourceReporte property: mode 3
// sets both to 3. `properties` is a copy, so the two inserts do not reach the caller's map, and
// they replace entries of the same name.
void Launch(QWidget* owner, const char* class_name, int mode, QVariantMap properties) {
  TWindowRequest request;
  request.ClassName = class_name;
  request.Kind = TWindowKind::Launcher;
  request.Subsystem = kReportsSubsystem;
  request.ReportNumber = mode;
  properties.insert(QStringLiteral("SourceReporte"), mode);
  properties.insert(QStringLiteral("InsideModule"), true);
  request.Properties = std::move(properties);
  request.Owner = owner;
  ShowRegisteredWindow(request);
}

}  // namespace

// With two decimals the amount format is "%20.2N". Twelve cheques for 1500.5 then give "   12", "
// x " and the amount padded on the left to 20 characters, 28 in all. The widths are minimums, so a
// longer number lengthens the text instead of being cut.
TBankSummaryTexts BankSummaryTexts(const RegUltimasOperaciones& first, int decimals) {
  TBankSummaryTexts texts;
  const std::string format = "%20." + std::to_string(decimals) + "N";
  // Day 0 of a TDateTime is 30 December 1899, so an unset date is left as an empty text rather
  // than shown as a real day.
  if (first.Fecha > 0) texts.Fecha = FormatDateTime(FormatSettings().ShortDateFormat, first.Fecha);
  texts.Saldo = Format(format, {first.Monto});
  texts.SaldoFinal = Format(format, {first.FactorC});
  auto count = [&](int32_t number, Currency amount) { return Format("%5d", {number}) + " x " + Format(format, {amount}); };
  texts.Cheques = count(first.NoCheques, first.MtoCheques);
  texts.NotasD = count(first.NoDebitos, first.MtoDebitos);
  texts.Depositos = count(first.NoDepositos, first.MtoDepositos);
  texts.NotasCr = count(first.NoCreditos, first.MtoCreditos);
  return texts;
}

// ---- Bank accounts ------------------------------------------------------------------------

TKelvoInfoBancosForm::TKelvoInfoBancosForm(TKelvoDataModules& modules, QWidget* parent)
    : TInfoLeafForm(modules, parent) {
  setObjectName("KelvoInfoBancosForm");
  TBancosFiles& b = modules.BancosFiles;
  // The "6" must stay the same as the kind in FindFixed and in the LoadFichaMaestra call below, or
  // the account's rows would be looked up under another kind.
  Configure(*this, b.FB_BANCO, "Sbancos", b.FB_BANCOCONFIG, "09", "Menu_Bancos", kTitBancos, "6", "FB_NOCUENTA");
  Areas = BankAreas(modules);
}

void TKelvoInfoBancosForm::ActiveSubMenu(int tag) {
  switch (tag) {
    case 9: ActiveSaldos(); break;
    case 10: ActiveFormatos(); break;
    case 11: Launch(this, "TKelvoSelectReportesBancosForm", 1, {{"KeyOrigen", Q(Field("FB_NOCUENTA"))}}); break;
    case 12:
      SourceTitle = Field("FB_DESCRIPCION");
      // The number is one less than the count of StatTitles: ten titles, so 9. The payees and
      // concepts pass 3 for four titles and the currencies 20 for twenty-one. Adding a title means
      // changing the number too.
      ShowEstadisticas(9, false);
      break;
    case 13: ActiveCuentasContables(); break;
    case kVisualizarForma: LoadFichaMaestra('6', Field("FB_NOCUENTA")); break;
    default: break;
  }
}

// Looks the account up by kind and code. The index name is cleared first because FindKey searches
// the active index, and the two values fit the primary key. The table's index and current row may
// be changed on return, even when the answer is false, so callers create their guard before
// calling this.
bool TKelvoInfoBancosForm::FindFixed() {
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  if (!fixed.Active()) return false;
  // Rereads the shared table, so that balances changed elsewhere since the last read are the ones
  // shown.
  fixed.Refresh();
  if (!fixed.IndexName().empty()) fixed.SetIndexName("");
  return fixed.FindKey({Variant("6"), Variant(Field("FB_NOCUENTA"))});
}

bool TKelvoInfoBancosForm::ActiveSaldos() {
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  TTableStateGuard guard(fixed);
  if (!FindFixed()) return false;
  TKelvoBancosSaldosForm window(modules_, this);
  window._ReadOnly = true;
  window.setWindowTitle(Q("Saldos de : " + Field("FB_NOCUENTA") + " " + Field("FB_DESCRIPCION")));
  window.SourceBank = Field("FB_NOCUENTA");
  // Runs over the five balances, so the sixth name in kFieldBancos, FX_EXISTENCIA, is not read
  // here; ActiveFormatos reads that column itself.
  for (size_t i = 0; i < Saldos.size(); ++i) Saldos[i] = fixed.FieldByName(kFieldBancos[i])->AsCurrency();
  // Must keep the order of kFieldBancos: entry 0, FX_COSTOINICIALINV, goes to Edit_SaldoAnterior
  // and entry 4, FX_SALDO, to Edit_SaldoDisponible.
  TKelvoNumberEdit* edits[5] = {window.Edit_SaldoAnterior, window.Edit_Transito, window.Edit_Diferido,
                                window.Edit_SaldoActual, window.Edit_SaldoDisponible};
  for (size_t i = 0; i < Saldos.size(); ++i)
    if (edits[i] != nullptr) edits[i]->SetInitText(Saldos[i]);
  const RegUltimasOperaciones first = ReadUltimaOperacion(fixed.FieldByName("FX_LASTOPERATION")->AsBytes(), 1);
  Summary = BankSummaryTexts(first, Settings().DecimalAllowMto);
  if (!Summary.Fecha.empty() && window.Label_Fecha != nullptr) window.Label_Fecha->setText(Q(Summary.Fecha));
  // Pointers into Summary, a member, so the texts outlive this list and can still be read after
  // the window has closed.
  const std::pair<QLabel*, const std::string*> labels[] = {
      {window.Label_Saldo, &Summary.Saldo},       {window.Label_SaldoFinal, &Summary.SaldoFinal},
      {window.Label_Cheques, &Summary.Cheques},   {window.Label_NotasD, &Summary.NotasD},
      {window.Label_Depositos, &Summary.Depositos}, {window.Label_NotasCr, &Summary.NotasCr}};
  for (const auto& [label, text] : labels)
    if (label != nullptr) label->setText(Q(*text));
  // Blocks until the window closes, and the guard puts the table back after that. The values were
  // copied into the edits and labels beforehand.
  window.exec();
  return true;
}

bool TKelvoInfoBancosForm::ActiveFormatos() {
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  TTableStateGuard guard(fixed);
  if (!FindFixed()) return false;
  TKelvoBancosFormatosForm window(this, false);
  window.setWindowTitle(Q("Formatos de : " + Field("FB_NOCUENTA") + " " + Field("FB_DESCRIPCION")));
  window._ReadOnly = true;
  // This value comes from the FX_FIXED row, while the formats below come from the account's own
  // row.
  window.Edit_Cheque->SetInitText(fixed.FieldByName("FX_EXISTENCIA")->AsCurrency());
  const std::pair<QComboBox*, const char*> combos[] = {{window.Formato_Cheques, "FB_FORMATOCHEQUES"},
                                                       {window.Formato_Creditos, "FB_FORMATOSNCREDITO"},
                                                       {window.Formato_Debitos, "FB_FORMATOSNDEBITOS"}};
  // Each list is emptied and given the stored format as its one entry, so the user sees the
  // account's choice and cannot pick another.
  for (const auto& [combo, field] : combos) {
    combo->clear();
    combo->addItem(Q(Field(field)));
    combo->setCurrentIndex(0);
  }
  // No column of the account is read for this list, so it is shown empty instead of with the
  // window's own choices.
  window.Formato_Depositos->clear();
  window.exec();
  return true;
}

// Takes its ten texts from the selected account's own row, so unlike the balances and formats it
// needs no FX_FIXED row and no guard, and it has no failure to report.
void TKelvoInfoBancosForm::ActiveCuentasContables() {
  TKelvoCuentasContablesForm window(modules_, this);
  window.setWindowTitle(QStringLiteral("Conceptos y Cuentas Contables"));
  window.ReadOnlyForm = true;
  const std::pair<QLineEdit*, const char*> fields[] = {
      {window.EditBancosCuenta, "FB_CUENTABANCO"},           {window.EditDebitoCuenta, "FB_CUENTADEBITO"},
      {window.EditComisionesCuenta, "FB_CUENTACOMISION1"},   {window.EditComisionesRetencion, "FB_CUENTACOMISION2"},
      {window.EditCuentaCaja, "FB_CUENTACAJA"},              {window.EditBancosConceptos, "FB_CONCEPTOBANCO"},
      {window.EditDebitoConceptos, "FB_CONCEPTODEBITO"},     {window.EditComisionesConceptos, "FB_CONCEPTOCOMISION1"},
      {window.EditRetencionesConceptos, "FB_CONCEPTOCOMISION2"}, {window.EditCajaChicaConceptos, "FB_CONCEPTOCAJA"}};
  for (const auto& [edit, field] : fields)
    if (edit != nullptr) edit->setText(Q(Field(field)));
  window.exec();
}

// ---- Payees, concepts, currencies ---------------------------------------------------------

TKelvoInfoBeneficiariosForm::TKelvoInfoBeneficiariosForm(TKelvoDataModules& modules, QWidget* parent)
    : TInfoLeafForm(modules, parent) {
  setObjectName("KelvoInfoBeneficiariosForm");
  TBancosFiles& b = modules.BancosFiles;
  Configure(*this, b.FBB_BENEFICIA, "Sbeneficiario", b.FBB_BENEFICIACONFIG, "11", "Menu_Beneficiarios",
            kTitBeneficiarios, "7", "FBB_CODIGO");
  Areas = BankAreas(modules);
}

void TKelvoInfoBeneficiariosForm::ActiveSubMenu(int tag) {
  switch (tag) {
    // Same launcher and mode as tag 11 of the accounts; the property name KeyOrigenBenef, in place
    // of KeyOrigen, is what marks the code as a payee's.
    case 9: Launch(this, "TKelvoSelectReportesBancosForm", 1, {{"KeyOrigenBenef", Q(Field("FBB_CODIGO"))}}); break;
    case 10:
      SourceTitle = Field("FBB_DESCRIPCION");
      ShowEstadisticas(3, false);
      break;
    case 11: {
      TKelvoCuentasContablesForm window(modules_, this);
      window.setWindowTitle(QStringLiteral("Conceptos y Cuentas Contables"));
      window.ReadOnlyForm = true;
      // A payee has one account and one concept, so two of the ten edits used for bank accounts
      // are filled and the flag tells the window which case it is in.
      window.InBeneficiarios = true;
      if (window.EditBancosCuenta != nullptr) window.EditBancosCuenta->setText(Q(Field("FBB_CUENTA")));
      if (window.EditBancosConceptos != nullptr) window.EditBancosConceptos->setText(Q(Field("FBB_CONCEPTO")));
      window.exec();
      break;
    }
    case kVisualizarForma: LoadFichaMaestra('7', Field("FBB_CODIGO")); break;
    default: break;
  }
}

TKelvoInfoConceptosForm::TKelvoInfoConceptosForm(TKelvoDataModules& modules, QWidget* parent)
    : TInfoLeafForm(modules, parent) {
  setObjectName("KelvoInfoConceptosForm");
  TBancosFiles& b = modules.BancosFiles;
  Configure(*this, b.FBC_CONCEPTO, "Sconceptos", b.FBC_CONCEPTOCONFIG, "10", "Menu_Conceptos", kTitBeneficiarios, "8",
            "FBC_CODIGO");
  Areas = BankAreas(modules);
}

void TKelvoInfoConceptosForm::ActiveSubMenu(int tag) {
  switch (tag) {
    // Tag 9 answers with a message alone, so the report and the statistics sit one tag later here
    // than for the payees.
    case 9: UsersMessage(0); break;
    case 10: Launch(this, "TKelvoSelectReportesBancosForm", 3, {{"KeyOrigen", Q(Field("FBC_CODIGO"))}}); break;
    case 11:
      SourceTitle = Field("FBC_DESCRIPCION");
      ShowEstadisticas(3, false);
      break;
    case kVisualizarForma: LoadFichaMaestra('8', Field("FBC_CODIGO")); break;
    default: break;
  }
}

TKelvoInfoMonedasForm::TKelvoInfoMonedasForm(TKelvoDataModules& modules, QWidget* parent)
    : TInfoLeafForm(modules, parent) {
  setObjectName("KelvoInfoMonedasForm");
  TBancosFiles& b = modules.BancosFiles;
  Configure(*this, b.FM_MONEDAS, "Smoneda", b.FM_MONEDASCONFIG, "81", "Menu_Monedas", kTitMonedas, "4", "FM_CODE");
  Areas = BankAreas(modules);
}

// Hands on the base's answer, where the accounts form answers an empty text.
std::string TKelvoInfoMonedasForm::AssignMonedaLocal() { return TInfoLeafForm::AssignMonedaLocal(); }

void TKelvoInfoMonedasForm::ActiveSubMenu(int tag) {
  // Read once for the switch, since both launchers and the master record take the same currency
  // code.
  const std::string code = Field("FM_CODE");
  switch (tag) {
    case 9:
      SourceTitle = Field("FM_DESCRIPCION");
      ShowEstadisticas(20, false);
      break;
    case 10: Launch(this, "TKelvoSelectReportesVentasForm", 0, {{"ActivarMonedas", Q(code)}}); break;
    case 11: Launch(this, "TKelvoSelectReportesComprasForm", 3, {{"ActivarMonedas", Q(code)}}); break;
    case kVisualizarForma: LoadFichaMaestra('4', code); break;
    default: break;
  }
}

void RegisterInfoBancos(TKelvoDataModules& modules) {
  RegisterLeafClass<TKelvoInfoBancosForm>(modules, "TKelvoInfoBancosForm");
  RegisterLeafClass<TKelvoInfoBeneficiariosForm>(modules, "TKelvoInfoBeneficiariosForm");
  RegisterLeafClass<TKelvoInfoConceptosForm>(modules, "TKelvoInfoConceptosForm");
  RegisterLeafClass<TKelvoInfoMonedasForm>(modules, "TKelvoInfoMonedasForm");
}
