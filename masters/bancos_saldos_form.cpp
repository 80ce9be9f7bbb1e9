/*
 * Builds the balances window in code and moves amounts between its edits and TBankBalances, which
 * does the reading and the arithmetic. The constructor runs FormCreate, which makes the controls
 * once; each show then runs FormShow, which sets what is enabled from SourceOp, _ReadOnly and the
 * active user, so the opener sets those members before showing. The two buttons that read data
 * work on the account in SourceBank. Closing passes through done, which asks FormCloseQuery first.
 */
#include "masters/bancos_saldos_form.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "engine/dataset/nuxtor_table.h"
#include "masters/bank_balances.h"
#include "masters/master_screen_parts.h"

namespace {

// Tells the value labels from the captions beside them, which are QLabels too: CleanForm empties
// only labels with this tag.
constexpr int kSummaryTag = 125;

QLabel* SummaryRow(QGridLayout* grid, int row, const char* caption, const char* name, QWidget* parent) {
  grid->addWidget(new QLabel(QString::fromUtf8(caption), parent), row, 0);
  auto* value = new QLabel(parent);
  value->setObjectName(QString::fromUtf8(name));
  SetComponentTag(value, kSummaryTag);
  grid->addWidget(value, row, 1);
  return value;
}

TKelvoNumberEdit* BalanceRow(QGridLayout* grid, int row, const char* caption, const char* name, QWidget* parent) {
  grid->addWidget(new QLabel(QString::fromUtf8(caption), parent), row, 0);
  auto* edit = new TKelvoNumberEdit(parent);
  edit->setObjectName(QString::fromUtf8(name));
  edit->KelvoNumberObject().NNegative = true;
  // The minimum lies close to the negative end of a signed 64-bit integer (whose maximum is
  // 9223372036854775807), so an overdrawn balance is not stopped at zero.
  edit->KelvoNumberObject().SetMinValor(-Currency::FromScaled(9223372036854775800));
  edit->KelvoNumberObject().SetDecimales(Settings().DecimalAllowMto);
  grid->addWidget(edit, row, 1);
  return edit;
}

}  // namespace

TKelvoBancosSaldosForm::TKelvoBancosSaldosForm(TKelvoDataModules& modules, QWidget* parent)
    : TEForm(parent), modules_(modules) {
  // A virtual call made in a constructor runs this class's FormCreate, never an override further
  // down. After it the control pointers are set, so the opener can fill the window before it is
  // first shown.
  FormCreate();
}

TKelvoBancosSaldosForm::~TKelvoBancosSaldosForm() = default;

void TKelvoBancosSaldosForm::FormCreate() {
  // TEForm calls it again at the first show: the controls are built once.
  if (built_) return;
  // Set before the controls are made, so a nested call during the build returns as well.
  built_ = true;
  setObjectName(QStringLiteral("KelvoBancosSaldosForm"));
  setWindowTitle(QStringLiteral("Saldos de Cuenta"));
  RealHelpTopic = 50500;
  auto* layout = new QVBoxLayout(this);

  GroupBox1 = new QGroupBox(QString::fromUtf8("Datos Ultima conciliación"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  auto* summary = new QGridLayout(GroupBox1);
  Label_Fecha = SummaryRow(summary, 0, "Fecha :", "Label_Fecha", GroupBox1);
  Label_Saldo = SummaryRow(summary, 1, "Saldo Anterior :", "Label_Saldo", GroupBox1);
  Label_SaldoFinal = SummaryRow(summary, 2, "Saldo Final :", "Label_SaldoFinal", GroupBox1);
  Label_Cheques = SummaryRow(summary, 3, "Cheques Emitidos :", "Label_Cheques", GroupBox1);
  Label_NotasD = SummaryRow(summary, 4, "Notas Débito  :", "Label_NotasD", GroupBox1);
  Label_NotasCr = SummaryRow(summary, 5, "Notas Crédito :", "Label_NotasCr", GroupBox1);
  Label_Depositos = SummaryRow(summary, 6, "Depositos :", "Label_Depositos", GroupBox1);
  B_Ultima006 = new QPushButton(QStringLiteral("&Vistazo"), GroupBox1);
  B_Ultima006->setObjectName(QStringLiteral("B_Ultima006"));
  summary->addWidget(B_Ultima006, 7, 1, Qt::AlignRight);
  layout->addWidget(GroupBox1);

  GroupBoxSaldos = new QGroupBox(QStringLiteral("Saldos"), this);
  GroupBoxSaldos->setObjectName(QStringLiteral("GroupBoxSaldos"));
  auto* balances = new QGridLayout(GroupBoxSaldos);
  Edit_SaldoAnterior = BalanceRow(balances, 0, "Saldo Ultima Conciliación :", "Edit_SaldoAnterior", GroupBoxSaldos);
  balances->addWidget(new QLabel(QString::fromUtf8("Fecha Ultima Conciliación :"), GroupBoxSaldos), 1, 0);
  Edit_UltimaConcilacion = new TKelvoDateEdit(GroupBoxSaldos);
  Edit_UltimaConcilacion->setObjectName(QStringLiteral("Edit_UltimaConcilacion"));
  Edit_UltimaConcilacion->setToolTip(QString::fromUtf8("Indique fecha de Emisión"));
  balances->addWidget(Edit_UltimaConcilacion, 1, 1);
  Edit_Transito = BalanceRow(balances, 2, "Depositos Tránsito :", "Edit_Transito", GroupBoxSaldos);
  Edit_Diferido = BalanceRow(balances, 3, "Débitos Diferidos :", "Edit_Diferido", GroupBoxSaldos);
  Edit_SaldoActual = BalanceRow(balances, 4, "Saldo Actual :", "Edit_SaldoActual", GroupBoxSaldos);
  Edit_SaldoDisponible = BalanceRow(balances, 5, "Saldo disponible :", "Edit_SaldoDisponible", GroupBoxSaldos);
  // Off until FormShow decides; the date opens only in include mode.
  Edit_UltimaConcilacion->setEnabled(false);
  layout->addWidget(GroupBoxSaldos);

  // LabelMensaje and PBar are null until this call fills them in, so the lines that use them must
  // stay below it.
  PanelProgress = MakeProgressPanel(this, QStringLiteral("Calculando Saldo de Cuentas"), LabelMensaje, PBar);
  LabelMensaje->setObjectName(QStringLiteral("LabelMensaje"));
  PBar->setObjectName(QStringLiteral("PBar"));
  PBar->setRange(0, 100);

  auto* buttons = new QHBoxLayout;
  B_Recalcular022 = new QPushButton(QStringLiteral("&Recalcular"), this);
  B_Recalcular022->setObjectName(QStringLiteral("B_Recalcular022"));
  B_Recalcular022->hide();
  B_Aceptar001 = new QPushButton(QStringLiteral("&Aceptar"), this);
  B_Aceptar001->setObjectName(QStringLiteral("B_Aceptar001"));
  buttons->addWidget(B_Recalcular022);
  buttons->addStretch();
  buttons->addWidget(B_Aceptar001);
  layout->addLayout(buttons);

  connect(B_Ultima006, &QPushButton::clicked, this, [this] { RunHandler([this] { B_Ultima006Click(); }); });
  connect(B_Recalcular022, &QPushButton::clicked, this, [this] { RunHandler([this] { B_Recalcular022Click(); }); });
  // Goes through the virtual done, so accepting is also subject to the close question.
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { done(mrOk); });

  TEForm::FormCreate();
  // Must follow the creation of the controls: it searches the children and uses
  // Edit_UltimaConcilacion directly.
  CleanForm();
  // Must be set before the first show: FormShow reads the enabled state of Edit_Transito back and
  // passes it to the rules as the user's permission.
  const bool administrator = Settings().ActiveUser == "1";
  Edit_Transito->setEnabled(administrator);
  Edit_Diferido->setEnabled(administrator);
}

// findChildren searches at every depth, so the edits and labels inside both group boxes are
// reached.
void TKelvoBancosSaldosForm::CleanForm() {
  for (TKelvoNumberEdit* edit : findChildren<TKelvoNumberEdit*>()) edit->SetInitText(Currency());
  for (QLabel* label : findChildren<QLabel*>())
    if (ComponentTag(label) == kSummaryTag) label->clear();
  Edit_UltimaConcilacion->clear();
}

// Edit_SaldoAnterior has no rule of its own and follows its group box. In Qt a disabled group
// disables its children whatever their own setting, so _ReadOnly closes every balance at once,
// even those enabled individually below.
void TKelvoBancosSaldosForm::FormShow() {
  // isEnabled is read here, before the setters below change the group and the edit.
  const TBalanceEnabling e =
      TBankBalances::Enabling(Settings().ActiveUser, SourceOp, _ReadOnly, Edit_Transito->isEnabled());
  B_Ultima006->setEnabled(e.Ultima);
  GroupBox1->setEnabled(e.Ultima);
  GroupBoxSaldos->setEnabled(e.Saldos);
  Edit_UltimaConcilacion->setEnabled(e.Fecha);
  Edit_Transito->setEnabled(e.TransitDeferred);
  Edit_Diferido->setEnabled(e.TransitDeferred);
  Edit_SaldoActual->setEnabled(e.Actual);
  Edit_SaldoDisponible->setEnabled(e.Actual);
  QZVisible(B_Recalcular022, e.Recalcular);
}

// The base goes first because it may run FormCreate at the first show; the enabling rules then
// have the last word.
void TKelvoBancosSaldosForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  FormShow();
}

// The callbacks capture this window, so the returned object must not be used after it is gone.
// Recalculate uses one such object for two walks, transactions and then deferred lines, so the bar
// restarts at 0 for each.
TBalanceProgress TKelvoBancosSaldosForm::Progress() {
  TBalanceProgress progress;
  progress.Start = [this](int rows) {
    PBar->setValue(0);
    // Short walks show no panel: 10 rows run without it, 11 bring it up.
    if (rows > 10) ShowProgressPanel(this, static_cast<QFrame*>(PanelProgress));
  };
  progress.Step = [this] {
    // One unit per row up to the maximum: with the range 0 to 100, 40 rows end at 40, and 250 rows
    // fill the bar at row 100 and leave it full.
    if (PBar->value() < PBar->maximum()) PBar->setValue(PBar->value() + 1);
  };
  progress.Finish = [this] { PanelProgress->hide(); };
  return progress;
}

// The edits are set only after Recalculate has returned, so if it throws they keep their former
// amounts. The result is shown whether or not it could be stored; the opening balance and its date
// are not touched.
void TKelvoBancosSaldosForm::B_Recalcular022Click() {
  TBancosFiles& bancos = modules_.BancosFiles;
  TBankBalances model(bancos.FTB_TRANBANCOS, bancos.FTB_TRANSCUENTAS, modules_.SistemaFiles.FX_FIXED);
  const TBankRecalc result = model.Recalculate(SourceBank, Progress());
  Edit_Transito->SetInitText(result.Transit);
  Edit_Diferido->SetInitText(result.Deferred);
  Edit_SaldoActual->SetInitText(result.Current);
  Edit_SaldoDisponible->SetInitText(result.Available);
}

void TKelvoBancosSaldosForm::B_Ultima006Click() {
  nuxtor::TNUXTORTable& transactions = modules_.BancosFiles.FTB_TRANBANCOS;
  // ActivarLastTen leaves its index and range on this shared table for the browser to list. The
  // guard therefore has to live until ShowRecordBrowser returns, and puts the table's state back
  // afterwards.
  TTableStateGuard guard(transactions);
  TBankBalances model(transactions, modules_.BancosFiles.FTB_TRANSCUENTAS, modules_.SistemaFiles.FX_FIXED);
  model.ActivarLastTen(SourceBank);
  // The order of the FTB_TIPO items matters: CH and ND stand at 0 and 1, the two kinds that
  // Recalculate subtracts.
  const std::vector<TNewControl> columns = BrowserColumns({
      {"FTB_TIPO", "Tipo", kControlItems, {"CH", "ND", "DP", "NC"}},
      {"FTB_FECHA", "Fecha", kControlDate},
      {"FTB_FECHALIBERACION", "Liberación", kControlDate},
      {"FTB_DOCUMENTO", "Documento"},
      {"FTB_BENEFICIARIO", "Beneficiario"},
      {"FTB_MONTO", "Monto", kControlNumber},
      {"FTB_CONCEPTO", "Concepto"},
  });
  ShowRecordBrowser(this, transactions, columns, "Ultimas 20 transacciones");
}

// The question quotes the date and opening balance as they stand in the edits at that moment. Any
// answer other than Yes refuses the close.
bool TKelvoBancosSaldosForm::FormCloseQuery() {
  if (!NoCloseForm) return true;
  const std::string question = TBankBalances::CloseQuestion(Edit_UltimaConcilacion->text().toStdString(),
                                                            Edit_SaldoAnterior->Value(), Settings().DecimalAllowMto);
  return MessageDlg(question, mtConfirmation, mbYes | mbNo) == mrYes;
}

void TKelvoBancosSaldosForm::done(int result) {
  // Returning without the base call leaves the window open with what was typed.
  if (!FormCloseQuery()) return;
  TEForm::done(result);
}
