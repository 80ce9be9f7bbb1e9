/*
 * Builds a window of read-only edits in two groups, accounts and concepts, each filled from a
 * record chooser through its own "..." button. A click reaches BInfoB1_006Click, where the
 * button's tag picks the table to choose from, and a property on the button says which edit
 * receives the code. The controls are made once, from the constructor, so a caller can fill the
 * edits before the window is shown. FormShow then adapts the window to the mode flags, which have
 * to be set before it runs.
 */
#include "masters/cuentas_contables_form.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/record_chooser.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_prop.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

// Key of the button property holding its edit: written when a row is built, read back by
// AttachedEdit.
constexpr const char* kEditProperty = "KelvoAttachedEdit";

// The parts are joined as they stand, so both settings must end in their own backslash:
// "C:\CONTA\" and "EMP1\" give "C:\CONTA\EMP1\DATA\".
std::string ChartFolder() {
  const TKelvoSettings& s = Settings();
  return s.CONTABILIDADPATH + s.CONTABILIDADEMPRESAPATH + "DATA\\";
}

}  // namespace

TKelvoCuentasContablesForm::TKelvoCuentasContablesForm(TKelvoDataModules& modules, QWidget* parent)
    : TEForm(parent), modules_(modules) {
  FormCreate();
}

TKelvoCuentasContablesForm::~TKelvoCuentasContablesForm() = default;

void TKelvoCuentasContablesForm::FormCreate() {
  // TEForm calls it again at the first show: the controls are built once.
  if (built_) return;
  // Set before anything is built, so a repeated call returns at once and skips the base's
  // FormCreate at the end as well.
  built_ = true;
  setObjectName(QStringLiteral("KelvoCuentasContablesForm"));
  setWindowTitle(QStringLiteral("Conceptos y Cuentas Contables"));
  auto* layout = new QVBoxLayout(this);
  auto row = [this](QGroupBox* group, QGridLayout* grid, const char* caption, const char* edit_name,
                    const char* button_name, int tag, QLabel** label_out = nullptr) {
    // Qt counts one row in an empty grid, so the first line goes to row 1, the next to row 2, and
    // row 0 stays empty.
    const int line = grid->rowCount();
    auto* label = new QLabel(QString::fromUtf8(caption), group);
    auto* edit = new QLineEdit(group);
    edit->setObjectName(QString::fromUtf8(edit_name));
    edit->setReadOnly(true);
    // A read-only edit ignores Backspace, so FormEventFilter has to see the key first to clear the
    // field.
    edit->installEventFilter(this);
    // The buddy is also how InitConceptos and FormShow find the label to hide along with an edit.
    label->setBuddy(edit);
    auto* button = new QPushButton(QStringLiteral("..."), group);
    button->setObjectName(QString::fromUtf8(button_name));
    button->setFixedWidth(28);
    button->setFocusPolicy(Qt::NoFocus);
    SetComponentTag(button, tag);
    // Stored as QObject*, the same type AttachedEdit asks for; a different type here would make it
    // read null.
    button->setProperty(kEditProperty, QVariant::fromValue<QObject*>(edit));
    connect(button, &QPushButton::clicked, this, [this, button] { RunHandler([&] { BInfoB1_006Click(button); }); });
    grid->addWidget(label, line, 0);
    grid->addWidget(edit, line, 1);
    grid->addWidget(button, line, 2);
    if (label_out != nullptr) *label_out = label;
    return edit;
  };
  GroupCuentas = new QGroupBox(QStringLiteral(" Cuentas Contables"), this);
  GroupCuentas->setObjectName(QStringLiteral("GroupCuentas"));
  auto* accounts = new QGridLayout(GroupCuentas);
  // LabelDebitos belongs to this first row and LabelCreditos to the second, because InitConceptos
  // retitles these two rows as the debit and credit accounts.
  EditBancosCuenta = row(GroupCuentas, accounts, "Bancos :", "EditBancosCuenta", "BInfoB1_006", 0, &LabelDebitos);
  LabelDebitos->setObjectName(QStringLiteral("LabelDebitos"));
  EditDebitoCuenta =
      row(GroupCuentas, accounts, "Débito Bancario :", "EditDebitoCuenta", "BInfoB2_006", 1, &LabelCreditos);
  LabelCreditos->setObjectName(QStringLiteral("LabelCreditos"));
  EditComisionesCuenta =
      row(GroupCuentas, accounts, "Comisiones Bancarias :", "EditComisionesCuenta", "BInfoB3_006", 2);
  // Several rows share tag 2, and tag 5 below: the tag selects only the chooser, and the edit
  // comes from the button's property.
  EditCuentaCaja = row(GroupCuentas, accounts, "Caja Chica :", "EditCuentaCaja", "B_InfoCaja006", 2);
  EditComisionesRetencion =
      row(GroupCuentas, accounts, "Retenciones Banco :", "EditComisionesRetencion", "B_InfoReten006", 2);
  layout->addWidget(GroupCuentas);
  GroupConceptos = new QGroupBox(QStringLiteral("Conceptos "), this);
  GroupConceptos->setObjectName(QStringLiteral("GroupConceptos"));
  auto* concepts = new QGridLayout(GroupConceptos);
  EditBancosConceptos = row(GroupConceptos, concepts, "Bancos :", "EditBancosConceptos", "BInfoC1_006", 3,
                            &EditBancosConceptosLabel1);
  EditBancosConceptosLabel1->setObjectName(QStringLiteral("EditBancosConceptosLabel1"));
  EditDebitoConceptos = row(GroupConceptos, concepts, "Débito Bancario :", "EditDebitoConceptos", "BInfoC2_006", 4);
  EditComisionesConceptos =
      row(GroupConceptos, concepts, "Comisiones Bancarias :", "EditComisionesConceptos", "BInfoC3_006", 5);
  EditCajaChicaConceptos =
      row(GroupConceptos, concepts, "Caja Chica :", "EditCajaChicaConceptos", "B_InfoConCaja006", 5);
  EditRetencionesConceptos =
      row(GroupConceptos, concepts, "Retenciones Banco :", "EditRetencionesConceptos", "BInfoC4_006", 5);
  layout->addWidget(GroupConceptos);
  B_Aceptar001 = new QPushButton(QStringLiteral("&Aceptar"), this);
  B_Aceptar001->setObjectName(QStringLiteral("B_Aceptar001"));
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { done(mrOk); });
  layout->addWidget(B_Aceptar001, 0, Qt::AlignRight);
  TEForm::FormCreate();
}

// Tells whether the chart of accounts can be reached, by looking for its file without opening it.
// An empty path is refused first, since the folder would otherwise begin with the company part
// alone.
bool TKelvoCuentasContablesForm::OkEnlace() {
  const TKelvoSettings& s = Settings();
  if (s.CONTABILIDADPATH.empty()) return false;
  return FileExists(ChartFolder() + std::string(FC_CUENTASCONTABLES) + s.EXTDATOS);
}

// Accounts take indexes 0 to 4 and the matching concepts 5 to 9, so a concept is its account's
// index plus 5. The order is not the one on screen: retentions (3) come before petty cash (4).
std::array<QLineEdit*, 10> TKelvoCuentasContablesForm::BankLinkEdits() const {
  return {EditBancosCuenta,        EditDebitoCuenta,        EditComisionesCuenta,   EditComisionesRetencion,
          EditCuentaCaja,          EditBancosConceptos,     EditDebitoConceptos,    EditComisionesConceptos,
          EditRetencionesConceptos, EditCajaChicaConceptos};
}

void TKelvoCuentasContablesForm::CleanCuentas() {
  for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->clear();
}

// Hides the third account row piece by piece, as its button and label have no member of their own:
// the button is found by object name, the label by its buddy.
void TKelvoCuentasContablesForm::InitConceptos() {
  LabelDebitos->setText(QStringLiteral("Cuenta Débitos  : "));
  LabelCreditos->setText(QString::fromUtf8("Cuenta Créditos : "));
  EditComisionesCuenta->hide();
  if (auto* button = findChild<QPushButton*>(QStringLiteral("BInfoB3_006"))) button->hide();
  for (QLabel* label : GroupCuentas->findChildren<QLabel*>())
    if (label->buddy() == EditComisionesCuenta) label->hide();
}

void TKelvoCuentasContablesForm::FormShow() {
  if (!laid_out_) {
    // The layout is computed once, at the first show.
    laid_out_ = true;
    // Tested only at the first show, so a chart file that appears later does not bring the group
    // back in this window. HideConceptos is likewise read just once, while ReadOnlyForm is applied
    // at every show.
    GroupCuentas->setVisible(OkEnlace());
    GroupConceptos->setVisible(!HideConceptos);
    adjustSize();
  }
  GroupCuentas->setEnabled(!ReadOnlyForm);
  GroupConceptos->setEnabled(!ReadOnlyForm);
  setWindowTitle(QString::fromStdString(SinAmpersand(MenuCaption("Menu_Conceptos"), false) + " ") +
                 QStringLiteral(" y Cuentas Contables."));
  // From here only the first row of each group is kept. Nothing shows the other rows again, so a
  // window once shown in this mode stays reduced.
  if (!InBeneficiarios) return;
  LabelDebitos->setText(QStringLiteral("Cuenta :"));
  EditBancosConceptosLabel1->setText(QStringLiteral("Concepto : "));
  for (QLineEdit* edit : findChildren<QLineEdit*>()) {
    if (edit == EditBancosCuenta || edit == EditBancosConceptos) continue;
    edit->hide();
    for (QLabel* label : findChildren<QLabel*>())
      if (label->buddy() == edit) label->hide();
    for (QPushButton* button : findChildren<QPushButton*>())
      if (AttachedEdit(button) == edit) button->hide();
  }
}

void TKelvoCuentasContablesForm::showEvent(QShowEvent* event) {
  FormShow();
  TEForm::showEvent(event);
}

// Backspace empties the whole field, as its code is chosen and not typed. The event is consumed
// afterwards. With ReadOnlyForm the groups are disabled, so their edits get no key presses and
// keep their codes.
bool TKelvoCuentasContablesForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit != nullptr && edit->isReadOnly() && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
      edit->clear();
      return true;
    }
  }
  return TEForm::FormEventFilter(watched, event);
}

// Gives null for a button without the property. FormShow relies on that to leave B_Aceptar001
// visible, but the choosers use the result unchecked, so their buttons must be built by the row
// helper.
QLineEdit* TKelvoCuentasContablesForm::AttachedEdit(QObject* button) const {
  return qobject_cast<QLineEdit*>(button->property(kEditProperty).value<QObject*>());
}

void TKelvoCuentasContablesForm::BInfoB1_006Click(QObject* button) {
  const int tag = ComponentTag(button);
  if (tag >= 0 && tag <= 2) {
    // Only the first account button, and only with the concepts hidden, may also fill the second
    // account.
    ActiveContabilidad(button, tag == 0 && HideConceptos);
  } else if (tag >= 3 && tag <= 5) {
    ActiveConcepto(button);
  }
}

void TKelvoCuentasContablesForm::ActiveConcepto(QObject* button) {
  TBancosFiles& bancos = modules_.BancosFiles;
  nuxtor::TNUXTORTable& concepts = bancos.FBC_CONCEPTO;
  if (!concepts.Active()) bancos.BancosOpenFiles();
  concepts.Refresh();
  // Being at the end right after First means the table is empty, so a message replaces the
  // chooser.
  concepts.First();
  if (concepts.Eof()) {
    UsersMessage(9);
    return;
  }
  TRecordChoice choice;
  choice.SourceName = QStringLiteral("INFORMACION DE CONCEPTOS");
  choice.Table = &concepts;
  const std::string code = ChooseRecord(this, choice);
  // An empty code means nothing was chosen, and the edit keeps what it had.
  if (!code.empty()) AttachedEdit(button)->setText(QString::fromStdString(code));
}

void TKelvoCuentasContablesForm::ActiveContabilidad(QObject* button, bool copy_to_second) {
  const TKelvoSettings& s = Settings();
  nuxtor::TNUXTORTable& chart = modules_.BancosFiles.DbCuentasContab;
  // Closes the chart on every way out, early returns and exceptions included. It is declared
  // before Openfiles so that a failure while opening is covered too.
  struct TCloseChart {
    nuxtor::TNUXTORTable& chart;
    ~TCloseChart() { chart.Close(); }
  } close_chart{chart};
  modules_.SistemaFiles.Openfiles(chart, std::string(FC_CUENTASCONTABLES) + s.EXTDATOS, ChartFolder(),
                                  &modules_.SistemaFiles.qzDataBaseI, true);
  chart.First();
  if (chart.Eof()) {
    UsersMessage(9);
    return;
  }
  modules_.SistemaFiles.GetTheMascara();
  TRecordChoice choice;
  choice.SourceName = QStringLiteral("INFORMACION DE CUENTAS");
  choice.Table = &chart;
  choice.MinWidth = 100;
  const std::string code = ChooseRecord(this, choice);
  // FindKey puts the table on the chosen account, so that MOVIMIENTO below is read from that
  // record.
  if (code.empty() || !chart.FindKey({nuxtor::Variant(code)})) return;
  // An account whose MOVIMIENTO is false is refused with a message, and the edit is left
  // unchanged.
  if (!chart.FieldByName("MOVIMIENTO")->AsBoolean()) {
    UsersMessage(113);
    return;
  }
  AttachedEdit(button)->setText(QString::fromStdString(code));
  // Only an empty second account is filled: choosing 1101 puts 1101 in both, but a second account
  // already holding 2101 keeps it.
  if (copy_to_second && EditDebitoCuenta->text().isEmpty()) EditDebitoCuenta->setText(QString::fromStdString(code));
}
