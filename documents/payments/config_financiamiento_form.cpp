/*
 * Edits the stored defaults of financing plans: the interest type and rates, the extra charge per
 * instalment, the number and due days of instalments, and which instalment counts are offered. The
 * dialog has a page of fields and a page with a tick list of counts, and only one of them is shown
 * at a time. Showing it copies the stored configuration, if there is one, into the widgets, which
 * then hold the edits. Nothing is written until the main accept button has checked the ticks and
 * gathered the widgets into a new record. The buttons carry numeric tags, and one handler acts on
 * them.
 */
#include "documents/payments/config_financiamiento_form.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"

namespace {

// Zero decimals makes the field an integer one, as the counts and days need; otherwise it takes
// the given decimals. `maximum` is in whole units, so 100 means 100 and not 1.00.
TKelvoNumberEdit* NumberEdit(QWidget* parent, const char* name, int decimals, int64_t maximum) {
  auto* edit = new TKelvoNumberEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->KelvoNumberObject().TipoDato = decimals == 0 ? Entero : Reales;
  edit->KelvoNumberObject().SetDecimales(decimals);
  edit->KelvoNumberObject().SetMaxValor(Currency::FromInteger(maximum));
  edit->KelvoNumberObject().NNegative = true;
  edit->setAlignment(Qt::AlignRight);
  edit->SetInitText(Currency());
  return edit;
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& caption) {
  auto* check = new QCheckBox(caption, parent);
  check->setObjectName(QString::fromLatin1(name));
  return check;
}

// Value() is a fixed-point number, so dividing its scaled form by the scale gives the whole part.
// The fields read this way are capped at 500, far inside the 32-bit range.
int32_t Whole(const TKelvoNumberEdit* edit) {
  return static_cast<int32_t>(edit->Value().Scaled() / Currency::kScale);
}

}  // namespace

TKelvoConfigFinanciamientoForm::TKelvoConfigFinanciamientoForm(QWidget* parent) : TEForm(parent) {
  setObjectName(QStringLiteral("KelvoConfigFinanciamientoForm"));
  setWindowTitle(QStringLiteral("Configurando Financiamiento"));
  auto* layout = new QVBoxLayout(this);
  Pages = new QStackedWidget(this);
  layout->addWidget(Pages);

  TabBasico = new QWidget(Pages);
  TabBasico->setObjectName(QStringLiteral("TabBasico"));
  auto* grid = new QGridLayout(TabBasico);
  auto* tipo = new QGroupBox(QStringLiteral("Tipo de Interes"), TabBasico);
  tipo->setObjectName(QStringLiteral("RadioTipo"));
  auto* tipo_layout = new QHBoxLayout(tipo);
  RadioSimple = new QRadioButton(QStringLiteral("Interes Simple"), tipo);
  RadioFuturo = new QRadioButton(QStringLiteral("Valor Futuro"), tipo);
  tipo_layout->addWidget(RadioSimple);
  tipo_layout->addWidget(RadioFuturo);
  // Both radio buttons share the group box as parent, so Qt keeps them exclusive and checking one
  // is enough to clear the other.
  RadioSimple->setChecked(true);
  grid->addWidget(tipo, 0, 0, 1, 3);
  const int amount = Settings().DecimalAllowMto;
  EditInicial = NumberEdit(TabBasico, "EditInicial", amount, 100);
  EditIntereses = NumberEdit(TabBasico, "EditIntereses", amount, 999);
  EditManejo = NumberEdit(TabBasico, "EditManejo", amount, 999);
  EditExtra = NumberEdit(TabBasico, "EditExtra", amount, 999999999);
  EditExtraordinarias = NumberEdit(TabBasico, "EditExtraordinarias", 0, 500);
  EditCuotas = NumberEdit(TabBasico, "EditCuotas", 0, 500);
  EditDiasGiros = NumberEdit(TabBasico, "EditDiasGiros", 0, 500);
  ModifyTasa = Check(TabBasico, "ModifyTasa", QStringLiteral("Modificable"));
  ModifyManejo = Check(TabBasico, "ModifyManejo", QStringLiteral("Modificable"));
  ModifyExtra = Check(TabBasico, "ModifyExtra", QStringLiteral("Modificable"));
  ModifyGiros = Check(TabBasico, "ModifyGiros", QStringLiteral("Modificable"));
  EditNameCuota = new QLineEdit(TabBasico);
  EditNameCuota->setObjectName(QStringLiteral("EditNameCuota"));
  EditNameCuota->setMaxLength(25);
  // One entry per grid row: caption, field and, where a user may be allowed to override the
  // default, its "Modificable" box. A null check leaves the third column empty.
  const struct {
    const char* caption;
    QWidget* edit;
    QWidget* check;
  } rows[] = {
      {"Activar Inicial Mínima Obligatoria :", EditInicial, nullptr},
      {"Tasa de Interes Anual:", EditIntereses, ModifyTasa},
      {"Tasa de Interes x Manejo:", EditManejo, ModifyManejo},
      {"Sumarle a cada Cuota la cantidad de :", EditExtra, ModifyExtra},
      {"Descripción  para Gastos Extras x Cuota :", EditNameCuota, nullptr},
      {"Cuotas Extraordinarias permitidas", EditExtraordinarias, nullptr},
      {"Cantidad de Cuotas o Giros x Defecto :", EditCuotas, ModifyGiros},
      {"Vencimiento de los Giros o Cuotas (días):", EditDiasGiros, nullptr},
  };
  // Row 0 is taken by the interest type box. The counter goes on after the loop, so an entry added
  // to the table pushes the boxes below it down.
  int row = 1;
  for (const auto& r : rows) {
    grid->addWidget(new QLabel(QString::fromUtf8(r.caption), TabBasico), row, 0);
    grid->addWidget(r.edit, row, 1);
    if (r.check != nullptr) grid->addWidget(r.check, row, 2);
    ++row;
  }
  CheckGirosFijos = Check(TabBasico, "CheckGirosFijos", QStringLiteral("Activar selección fija de número de cuotas o giros"));
  ButtonConfigurar = new QPushButton(QStringLiteral("&Configurar"), TabBasico);
  // The tags are the cases of ButtonClick: 0 saves, 1 cancels, 2 opens the tick list and 3 returns
  // from it. A new button needs a tag of its own.
  SetComponentTag(ButtonConfigurar, 2);
  CheckImprimir = Check(TabBasico, "CheckImprimir", QStringLiteral("Imprimr los giros al momento de totalizar el documento"));
  CheckIVA = Check(TabBasico, "CheckIVA", QStringLiteral("Activar Impuesto para los intereses de financiamiento"));
  grid->addWidget(CheckGirosFijos, row, 0, 1, 2);
  // The button shares the row of the box above, which spans two columns, so the row advances only
  // here.
  grid->addWidget(ButtonConfigurar, row++, 2);
  grid->addWidget(CheckImprimir, row++, 0, 1, 3);
  grid->addWidget(CheckIVA, row++, 0, 1, 3);
  // The design values, before anything is read.
  for (QCheckBox* check : {ModifyTasa, ModifyManejo, ModifyExtra, ModifyGiros, CheckImprimir}) check->setChecked(true);
  Pages->addWidget(TabBasico);

  TabCuotas = new QWidget(Pages);
  TabCuotas->setObjectName(QStringLiteral("TabCuotas"));
  auto* cuotas = new QVBoxLayout(TabCuotas);
  ListCuotas = new QListWidget(TabCuotas);
  ListCuotas->setObjectName(QStringLiteral("ListCuotas"));
  // With this policy Qt builds the context menu from the list's own actions, so adding the two
  // actions below is all the menu needs.
  ListCuotas->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* marcar = new QAction(QStringLiteral("Marcar Todas"), ListCuotas);
  SetComponentTag(marcar, 1);
  auto* desmarcar = new QAction(QStringLiteral("Desmarcar Todas"), ListCuotas);
  SetComponentTag(desmarcar, 0);
  for (QAction* action : {marcar, desmarcar}) {
    ListCuotas->addAction(action);
    connect(action, &QAction::triggered, this, [this, action] { MarcarTodas(ComponentTag(action) == 1); });
  }
  cuotas->addWidget(ListCuotas);
  ButtonAceptarCuotas = new QPushButton(QStringLiteral("&Aceptar"), TabCuotas);
  SetComponentTag(ButtonAceptarCuotas, 3);
  cuotas->addWidget(ButtonAceptarCuotas, 0, Qt::AlignRight);
  Pages->addWidget(TabCuotas);

  PanelBack = new QFrame(this);
  PanelBack->setObjectName(QStringLiteral("PanelBack"));
  auto* buttons = new QHBoxLayout(PanelBack);
  ButtonAceptar = new QPushButton(QStringLiteral("&Aceptar"), PanelBack);
  SetComponentTag(ButtonAceptar, 0);
  ButtonCancelar = new QPushButton(QStringLiteral("&Cancelar"), PanelBack);
  SetComponentTag(ButtonCancelar, 1);
  buttons->addStretch();
  buttons->addWidget(ButtonAceptar);
  buttons->addWidget(ButtonCancelar);
  layout->addWidget(PanelBack);
  // The search covers nested children, so it finds the buttons of both pages and of the bottom
  // panel. It has to run after the last button is created; one made later would not be connected.
  for (QPushButton* button : findChildren<QPushButton*>()) {
    connect(button, &QPushButton::clicked, this, [this, button] { ButtonClick(ComponentTag(button)); });
  }
  // CheckGirosFijosClick: "&Configurar" follows the fixed-choices box.
  for (QCheckBox* check : {CheckGirosFijos, CheckIVA}) {
    // The handler reads CheckGirosFijos whichever box was toggled, so a click on CheckIVA leaves
    // the button's state as it was.
    connect(check, &QCheckBox::toggled, this, [this] { ButtonConfigurar->setEnabled(CheckGirosFijos->isChecked()); });
  }
}

// Stored values are read again on showing, which drops edits left over from a cancelled session.
// With no configuration stored, the widgets keep what they hold, at first the design values.
void TKelvoConfigFinanciamientoForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  if (ConfigGirosExists()) ReadConfiguracion();
  // Set by hand because `toggled` fires only on a change: a box that was unchecked and stays so
  // would leave the button enabled.
  ButtonConfigurar->setEnabled(CheckGirosFijos->isChecked());
  Pages->setCurrentWidget(TabBasico);
  // The panel may still be hidden from an earlier visit to the tick list.
  PanelBack->setVisible(true);
  EditInicial->setFocus();
}

// Position i - 1 of `choices` stands for i instalments: "0110" ticks 2 and 3. Counts beyond the
// end of a shorter string stay unticked, and `all` ignores the string. The list is cleared first,
// so refilling adds no duplicates.
void TKelvoConfigFinanciamientoForm::FillCuotas(const std::string& choices, bool all) {
  ListCuotas->clear();
  for (int i = 1; i <= kFinancingChoices; ++i) {
    auto* item = new QListWidgetItem(QStringLiteral("%1 Cuota(s)").arg(i), ListCuotas);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    const bool checked = all || (static_cast<size_t>(i) <= choices.size() && choices[static_cast<size_t>(i - 1)] == '1');
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  }
}

void TKelvoConfigFinanciamientoForm::ReadConfiguracion() {
  RegGiros = ReadConfigGiros();
  const RegConfigGiros& r = RegGiros;
  (r.Tipo == 1 ? RadioFuturo : RadioSimple)->setChecked(true);
  EditInicial->SetInitText(r.MtoInicial);
  EditIntereses->SetInitText(r.TasaInteres);
  ModifyTasa->setChecked(r.ModifTasa);
  EditManejo->SetInitText(r.TasaManejo);
  ModifyManejo->setChecked(r.ModifManejo);
  EditExtra->SetInitText(r.ExtraGiros);
  ModifyExtra->setChecked(r.ModifExtra);
  EditExtraordinarias->SetInitText(Currency::FromInteger(r.NoCuotasExtras));
  EditCuotas->SetInitText(Currency::FromInteger(r.NoCuotas));
  ModifyGiros->setChecked(r.ModifCuotas);
  CheckGirosFijos->setChecked(r.ActivarFijo);
  CheckImprimir->setChecked(r.PrintGiros);
  EditDiasGiros->SetInitText(Currency::FromInteger(r.DiasGiros));
  EditNameCuota->setText(QString::fromStdString(r.NameExtras));
  CheckIVA->setChecked(r.ActivarIVA);
  // Filling the list here also keeps ConfigurarCuotas from ticking everything later, since it does
  // that only for an empty list.
  FillCuotas(r.StringGiros, false);
}

// Gathers the widgets into a new record, so RegGiros still holds the previous values if the write
// throws.
void TKelvoConfigFinanciamientoForm::UpdateConfiguracion() {
  RegConfigGiros r;
  r.Tipo = RadioFuturo->isChecked() ? 1 : 0;
  r.MtoInicial = EditInicial->Value();
  r.TasaInteres = EditIntereses->Value();
  r.ModifTasa = ModifyTasa->isChecked();
  r.TasaManejo = EditManejo->Value();
  r.ModifManejo = ModifyManejo->isChecked();
  r.ExtraGiros = EditExtra->Value();
  r.ModifExtra = ModifyExtra->isChecked();
  r.NoCuotasExtras = Whole(EditExtraordinarias);
  r.NoCuotas = Whole(EditCuotas);
  r.ModifCuotas = ModifyGiros->isChecked();
  r.ActivarFijo = CheckGirosFijos->isChecked();
  r.PrintGiros = CheckImprimir->isChecked();
  // The reverse of FillCuotas: one character per list item, '1' where ticked. A list that was
  // never filled gives an empty string.
  r.StringGiros.assign(static_cast<size_t>(ListCuotas->count()), '0');
  for (int i = 0; i < ListCuotas->count(); ++i) {
    if (ListCuotas->item(i)->checkState() == Qt::Checked) r.StringGiros[static_cast<size_t>(i)] = '1';
  }
  r.DiasGiros = Whole(EditDiasGiros);
  r.NameExtras = EditNameCuota->text().toStdString();
  r.ActivarIVA = CheckIVA->isChecked();
  WriteConfigGiros(r);
  // Reached only after the write succeeded, so the record in memory does not run ahead of the
  // stored one.
  RegGiros = r;
}

// Ticks matter only while the fixed choices are active. Then one is enough; with none the user is
// told and taken to the tick list, and the false result stops the save.
bool TKelvoConfigFinanciamientoForm::OkGrabarConfiguracion() {
  if (!CheckGirosFijos->isChecked()) return true;
  for (int i = 0; i < ListCuotas->count(); ++i) {
    if (ListCuotas->item(i)->checkState() == Qt::Checked) return true;
  }
  MessageDlg("Debe indicar los períodos que se deben aplicar.", mtInformation, mbOK);
  Pages->setCurrentWidget(TabCuotas);
  // The main buttons are hidden while the tick list is shown, so the way back is its own accept
  // button, which shows them again.
  PanelBack->setVisible(false);
  return false;
}

void TKelvoConfigFinanciamientoForm::ConfigurarCuotas() {
  PanelBack->setVisible(false);
  // An empty list means that no configuration was read, so every count starts ticked. A filled
  // list keeps its ticks, including those changed earlier in this session.
  if (ListCuotas->count() == 0) FillCuotas({}, true);
  Pages->setCurrentWidget(TabCuotas);
  ListCuotas->setFocus();
}

void TKelvoConfigFinanciamientoForm::MarcarTodas(bool checked) {
  for (int i = 0; i < ListCuotas->count(); ++i) ListCuotas->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TKelvoConfigFinanciamientoForm::ButtonClick(int tag) {
  switch (tag) {
    case 0:
      // A refused check returns without closing, leaving the user on the tick list.
      if (!OkGrabarConfiguracion()) return;
      // Only a failure of the financing file is handled here: its message is shown and the dialog
      // stays open with the edits intact, so the user can try again. mrOk therefore means that the
      // configuration was written.
      try {
        UpdateConfiguracion();
      } catch (const EFinancingFileError& error) {
        MessageDlg(error.what(), mtError, mbOK);  // the old file stays as it was
        return;
      }
      done(mrOk);
      break;
    // Leaves without writing; the edits remain in the widgets but not in RegGiros.
    case 1: done(mrCancel); break;
    case 2: ConfigurarCuotas(); break;
    // Accepting the list only returns to the first page. The ticks stay in the widget and reach
    // the file when the main accept button is pressed, so cancelling afterwards still leaves them
    // unsaved.
    case 3:
      PanelBack->setVisible(true);
      Pages->setCurrentWidget(TabBasico);
      break;
    default: break;
  }
}
