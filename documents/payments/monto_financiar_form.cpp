/*
 * Builds three stacked pages and carries data between their controls and the embedded Plan, which
 * computes the figures and decides what is visible, editable and enabled. A button click pulls the
 * controls into Plan, runs the operation its tag selects and, unless the dialog closes, pushes the
 * result back; typing in an amount on the main page takes the same route through Recalc. pushing_
 * keeps the writes of a push from starting another recalculation, and keep_focused spares the edit
 * under the cursor. Pull and Push touch controls of all three pages, so the Build methods must
 * have run before either is called.
 */
#include "documents/payments/monto_financiar_form.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "documents/payments/config_financiamiento_form.h"
#include "core/qt_text.h"

namespace {

// Sets the common limits of the amount edits and starts them at zero. A caller that needs another
// type or range changes it on the returned edit, as BuildMain does for EditCuotas and BuildGiros
// for EMontoGiros.
TKelvoNumberEdit* FinanciarEdit(QWidget* parent, const char* name, int decimals, bool read_only) {
  auto* edit = new TKelvoNumberEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->KelvoNumberObject().SetDecimales(decimals);
  edit->KelvoNumberObject().SetMaxValor(Currency::FromInteger(999999999999LL));
  edit->KelvoNumberObject().NNegative = true;
  edit->setReadOnly(read_only);
  edit->setAlignment(Qt::AlignRight);
  edit->setMinimumWidth(140);
  edit->SetInitText(Currency());
  return edit;
}

QLabel* Caption(QWidget* parent, const QString& text) { return new QLabel(text, parent); }

// While the user types, the edit being typed in keeps its text.
bool keep_focused = false;

// The value into the edit, unless it already shows it or is being typed in.
void SetNumber(TKelvoNumberEdit* edit, Currency value) {
  // Skipping an equal value leaves the text and cursor alone and emits no textChanged. The focus
  // test counts only during Recalc; a push after a button click overwrites the focused edit too.
  if ((keep_focused && edit->hasFocus()) || edit->Value() == value) return;
  edit->SetInitText(value);
}

void SetText(QLineEdit* edit, const std::string& text) {
  const QString value = QString::fromStdString(text);
  if ((keep_focused && edit->hasFocus()) || edit->text() == value) return;
  edit->setText(value);
}

// Both node lists share these four columns, and FillList supplies its texts in the same order, so
// a change of columns has to be made in both places.
QTreeWidget* NodeList(QWidget* parent, const char* name) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setHeaderLabels({QStringLiteral("Vencimiento"), QStringLiteral("Monto"), QStringLiteral("Documento"),
                         QStringLiteral("Detalle")});
  list->setRootIsDecorated(false);
  list->setColumnWidth(0, 80);
  list->setColumnWidth(1, 130);
  list->setColumnWidth(2, 125);
  list->setColumnWidth(3, 322 - 15);
  return list;
}

// The tag is the button's only link to its action: the constructor reads it back on each click and
// hands it to ButtonClick, so it must be unique in the dialog and have a case there.
QPushButton* FinanciarButton(QWidget* parent, const QString& caption, int tag) {
  auto* button = new QPushButton(caption, parent);
  SetComponentTag(button, tag);
  return button;
}

}  // namespace

TKelvoMontoFinanciarForm::TKelvoMontoFinanciarForm(QWidget* parent) : TEForm(parent) {
  setObjectName(QStringLiteral("KelvoMontoFinanciarForm"));
  setWindowTitle(QStringLiteral("Financiamiento"));
  auto* layout = new QVBoxLayout(this);
  Pages = new QStackedWidget(this);
  layout->addWidget(Pages);
  BuildMain();
  BuildExtras();
  BuildGiros();
  // This panel lies outside the page stack, so Aceptar and Cancelar stay usable when showEvent
  // disables the pages, and Push can hide them without touching a page.
  PanelBack = new QFrame(this);
  PanelBack->setObjectName(QStringLiteral("PanelBack"));
  auto* buttons = new QHBoxLayout(PanelBack);
  ButtonAceptar = FinanciarButton(PanelBack, QStringLiteral("&Aceptar"), 0);
  ButtonCancelar = FinanciarButton(PanelBack, QStringLiteral("&Cancelar"), 1);
  buttons->addStretch();
  buttons->addWidget(ButtonAceptar);
  buttons->addWidget(ButtonCancelar);
  layout->addWidget(PanelBack);
  // findChildren searches all levels but sees only buttons that exist now, so this loop must come
  // after the three pages and PanelBack are built. A button created later would need its own
  // connection.
  for (QPushButton* button : findChildren<QPushButton*>()) {
    connect(button, &QPushButton::clicked, this, [this, button] { ButtonClick(ComponentTag(button)); });
  }
}

void TKelvoMontoFinanciarForm::BuildMain() {
  TabSimple = new QWidget(Pages);
  TabSimple->setObjectName(QStringLiteral("TabSimple"));
  auto* grid = new QGridLayout(TabSimple);
  grid->setVerticalSpacing(10);
  const int amount = Settings().DecimalAllowMto;
  EditInicial = FinanciarEdit(TabSimple, "EditInicial", amount, true);
  EditSaldo = FinanciarEdit(TabSimple, "EditSaldo", amount, true);
  EditIntereses = FinanciarEdit(TabSimple, "EditIntereses", amount, false);
  EditManejo = FinanciarEdit(TabSimple, "EditManejo", amount, false);
  EditCuotas = FinanciarEdit(TabSimple, "EditCuotas", 0, false);
  EditCuotas->KelvoNumberObject().TipoDato = Entero;
  // Replaces the general limit set by FinanciarEdit, so the count stops at 240 instalments.
  EditCuotas->KelvoNumberObject().SetMaxValor(Currency::FromInteger(240));
  EditCuotas->setToolTip(QStringLiteral("Entre 1 y 240"));
  ComboPeriodos = new QComboBox(TabSimple);
  ComboPeriodos->setObjectName(QStringLiteral("ComboPeriodos"));
  // The combo stands in for EditCuotas when the plan offers a fixed list of instalment counts;
  // Push shows exactly one of the two.
  ComboPeriodos->setVisible(false);
  EditExtra = FinanciarEdit(TabSimple, "EditExtra", amount, false);
  EditSubTotal = FinanciarEdit(TabSimple, "EditSubTotal", amount, true);
  EditExtraOrdinaria = FinanciarEdit(TabSimple, "EditExtraOrdinaria", amount, true);
  EditIntExtras = FinanciarEdit(TabSimple, "EditIntExtras", amount, true);
  EditTotal = FinanciarEdit(TabSimple, "EditTotal", amount, true);
  EditFirstCuota = new TKelvoDateEdit(TabSimple);
  EditFirstCuota->setObjectName(QStringLiteral("EditFirstCuota"));
  EditFirstCuota->setMinimumWidth(140);
  // These labels hold results, not captions: Push writes them as text the plan has already
  // formatted.
  auto value_label = [this](const char* name) {
    auto* label = new QLabel(TabSimple);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(110);
    return label;
  };
  LabelInteres = value_label("LabelInteres");
  LabelManejo = value_label("LabelManejo");
  LabelCuota = value_label("LabelCuota");
  LabelExtra = value_label("LabelExtra");
  LabelMtoIntIVA = value_label("LabelMtoIntIVA");
  LabelIntIVA = Caption(TabSimple, QStringLiteral("I.V.A. :"));
  LabelIntIVA->setObjectName(QStringLiteral("LabelIntIVA"));
  // Both captions of the extra row stay blank until Push fills them from the plan's NameExtras.
  LabelNameExtra = Caption(TabSimple, QString());
  LabelTituloExtra = Caption(TabSimple, QString());
  ButtonIncluirCuota = FinanciarButton(TabSimple, QStringLiteral("Incluir cuota"), 10);
  ButtonMostrarGiros = FinanciarButton(TabSimple, QStringLiteral("Mostrar Giros"), 11);

  // The edit and the combo share one container so that they occupy a single grid cell and
  // whichever is visible takes the space.
  auto* cuotas = new QWidget(TabSimple);
  auto* cuotas_layout = new QHBoxLayout(cuotas);
  cuotas_layout->setContentsMargins(0, 0, 0, 0);
  cuotas_layout->addWidget(EditCuotas);
  cuotas_layout->addWidget(ComboPeriodos);
  // The position in this list is the row number used by main_rows_ and by rows_visible in Push.
  // With EditInicial as row 0, EditExtra is row 5 and EditFirstCuota row 10. Inserting or moving a
  // row means changing rows_visible to match, and a twelfth row also needs a larger main_rows_.
  const QList<QList<QWidget*>> rows = {
      {Caption(TabSimple, QStringLiteral("Monto Inicial :")), EditInicial},
      {Caption(TabSimple, QStringLiteral("Monto a Financiar (1) :")), EditSaldo},
      {Caption(TabSimple, QStringLiteral("Tasa de Interés Anual (2) :")), EditIntereses,
       Caption(TabSimple, QStringLiteral("Interéses :")), LabelInteres},
      {Caption(TabSimple, QStringLiteral("Interéses de Manejo (3) :")), EditManejo,
       Caption(TabSimple, QStringLiteral("Manejo :")), LabelManejo},
      {Caption(TabSimple, QStringLiteral("Número de Cuotas o Giros")), cuotas,
       Caption(TabSimple, QStringLiteral("Monto Cuota :")), LabelCuota},
      {LabelNameExtra, EditExtra, LabelTituloExtra, LabelExtra},
      {Caption(TabSimple, QStringLiteral("Saldo + Interéses (1+2+3+4) :")), EditSubTotal, LabelIntIVA, LabelMtoIntIVA},
      {Caption(TabSimple, QStringLiteral("Cuotas Extraordinarias :")), EditExtraOrdinaria, ButtonIncluirCuota},
      {Caption(TabSimple, QStringLiteral("Intereses Cuotas Extraordinarias :")), EditIntExtras},
      {Caption(TabSimple, QStringLiteral("Monto Total Operación :")), EditTotal},
      {Caption(TabSimple, QStringLiteral("Vencimiento primera cuota :")), EditFirstCuota, ButtonMostrarGiros},
  };
  for (int row = 0; row < rows.size(); ++row) {
    main_rows_[row] = rows[row];
    for (int column = 0; column < rows[row].size(); ++column) grid->addWidget(rows[row][column], row, column);
  }
  // The empty row after the last one absorbs spare height, so the rows above stay together when
  // some of them are hidden.
  grid->setRowStretch(static_cast<int>(rows.size()), 1);
  // Only the entries that feed the calculation are connected. The read-only totals are written by
  // Push, and the first due date is merely picked up by the next Pull.
  for (TKelvoNumberEdit* edit : {EditIntereses, EditManejo, EditCuotas, EditExtra}) {
    connect(edit, &QLineEdit::textChanged, this, [this] { Recalc(); });
  }
  // Clearing or refilling the combo in Push also emits this signal; Recalc ignores it there
  // because pushing_ is set.
  connect(ComboPeriodos, &QComboBox::currentIndexChanged, this, [this] { Recalc(); });
  Pages->addWidget(TabSimple);
}

// The four entry fields under the list describe one instalment. They are not connected to Recalc:
// their contents reach the plan with the next Pull, normally the one that opens ButtonClick when
// Incluir is pressed.
void TKelvoMontoFinanciarForm::BuildExtras() {
  TabExtras = new QWidget(Pages);
  TabExtras->setObjectName(QStringLiteral("TabExtras"));
  auto* layout = new QGridLayout(TabExtras);
  LabelFinanciar = new QLabel(TabExtras);
  LabelFinanciar->setObjectName(QStringLiteral("LabelFinanciar"));
  layout->addWidget(Caption(TabExtras, QStringLiteral("Monto a Financiar :")), 0, 0);
  layout->addWidget(LabelFinanciar, 0, 1);
  ListaEspeciales = NodeList(TabExtras, "ListaEspeciales");
  layout->addWidget(ListaEspeciales, 1, 0, 1, 4);
  EVencimiento = new TKelvoDateEdit(TabExtras);
  EVencimiento->setObjectName(QStringLiteral("EVencimiento"));
  EMonto = FinanciarEdit(TabExtras, "EMonto", Settings().DecimalAllowMto, false);
  EDocumento = new QLineEdit(TabExtras);
  EDocumento->setObjectName(QStringLiteral("EDocumento"));
  EDocumento->setMaxLength(15);
  EDetalle = new QLineEdit(TabExtras);
  EDetalle->setObjectName(QStringLiteral("EDetalle"));
  EDetalle->setMaxLength(150);
  layout->addWidget(Caption(TabExtras, QStringLiteral("Vencimiento :")), 2, 0);
  layout->addWidget(EVencimiento, 2, 1);
  layout->addWidget(Caption(TabExtras, QStringLiteral("Monto :")), 2, 2);
  layout->addWidget(EMonto, 2, 3);
  layout->addWidget(Caption(TabExtras, QStringLiteral("Documento :")), 3, 0);
  layout->addWidget(EDocumento, 3, 1);
  layout->addWidget(Caption(TabExtras, QStringLiteral("Detalle :")), 3, 2);
  layout->addWidget(EDetalle, 3, 3);
  auto* buttons = new QHBoxLayout();
  ButtonIncluirExtra = FinanciarButton(TabExtras, QStringLiteral("&Incluir"), 3);
  ButtonBorrarExtra = FinanciarButton(TabExtras, QStringLiteral("&Borrar"), 4);
  ButtonAceptarExtra = FinanciarButton(TabExtras, QStringLiteral("Ac&eptar"), 2);
  buttons->addStretch();
  buttons->addWidget(ButtonIncluirExtra);
  buttons->addWidget(ButtonBorrarExtra);
  buttons->addWidget(ButtonAceptarExtra);
  layout->addLayout(buttons, 4, 0, 1, 4);
  Pages->addWidget(TabExtras);
}

// Has the same layout as the extras page, plus the amount still to be covered in Label9 and a
// button to include all bills. Its fields also wait for the next Pull.
void TKelvoMontoFinanciarForm::BuildGiros() {
  TabGiros = new QWidget(Pages);
  TabGiros->setObjectName(QStringLiteral("TabGiros"));
  auto* layout = new QGridLayout(TabGiros);
  Label7 = new QLabel(TabGiros);
  Label7->setObjectName(QStringLiteral("Label7"));
  Label9 = new QLabel(TabGiros);
  Label9->setObjectName(QStringLiteral("Label9"));
  layout->addWidget(Caption(TabGiros, QStringLiteral("Monto a Financiar :")), 0, 0);
  layout->addWidget(Label7, 0, 1);
  layout->addWidget(Caption(TabGiros, QStringLiteral("Resta :")), 0, 2);
  layout->addWidget(Label9, 0, 3);
  ListaGiros = NodeList(TabGiros, "ListaGiros");
  layout->addWidget(ListaGiros, 1, 0, 1, 4);
  EVenceGiros = new TKelvoDateEdit(TabGiros);
  EVenceGiros->setObjectName(QStringLiteral("EVenceGiros"));
  EMontoGiros = FinanciarEdit(TabGiros, "EMontoGiros", Settings().DecimalAllowMto, false);
  // Unlike the other amounts, this one gets a negative lower limit that mirrors the upper one,
  // giving a range of -999999999999 to 999999999999.
  EMontoGiros->KelvoNumberObject().NNegative = false;
  EMontoGiros->KelvoNumberObject().SetMinValor(Currency::FromInteger(-999999999999LL));
  EDocumentoGiro = new QLineEdit(TabGiros);
  EDocumentoGiro->setObjectName(QStringLiteral("EDocumentoGiro"));
  EDocumentoGiro->setMaxLength(15);
  EDetalleGiro = new QLineEdit(TabGiros);
  EDetalleGiro->setObjectName(QStringLiteral("EDetalleGiro"));
  EDetalleGiro->setMaxLength(150);
  layout->addWidget(Caption(TabGiros, QStringLiteral("Vencimiento :")), 2, 0);
  layout->addWidget(EVenceGiros, 2, 1);
  layout->addWidget(Caption(TabGiros, QStringLiteral("Monto :")), 2, 2);
  layout->addWidget(EMontoGiros, 2, 3);
  layout->addWidget(Caption(TabGiros, QStringLiteral("Documento :")), 3, 0);
  layout->addWidget(EDocumentoGiro, 3, 1);
  layout->addWidget(Caption(TabGiros, QStringLiteral("Detalle :")), 3, 2);
  layout->addWidget(EDetalleGiro, 3, 3);
  auto* buttons = new QHBoxLayout();
  ButtonIncluirGiro = FinanciarButton(TabGiros, QStringLiteral("&Incluir"), 6);
  ButtonIncluirTodas = FinanciarButton(TabGiros, QStringLiteral("I&ncluir Todas"), 9);
  ButtonBorrarGiro = FinanciarButton(TabGiros, QStringLiteral("&Borrar"), 7);
  ButtonSalir = FinanciarButton(TabGiros, QStringLiteral("&Salir"), 8);
  buttons->addStretch();
  for (QPushButton* button : {ButtonIncluirGiro, ButtonIncluirTodas, ButtonBorrarGiro, ButtonSalir}) {
    buttons->addWidget(button);
  }
  layout->addLayout(buttons, 4, 0, 1, 4);
  Pages->addWidget(TabGiros);
}

void TKelvoMontoFinanciarForm::FormCreate() {
  TEForm::FormCreate();
  LoadTeclasFuncion();
}

void TKelvoMontoFinanciarForm::LoadTeclasFuncion() {
  const TKelvoSettings& s = Settings();
  // The flag is set only when the command is really added. Repeated calls therefore add it once,
  // while a call made before the user or directory condition holds leaves a later call free to add
  // it.
  if (config_command_ || s.ActiveUser != "1" || !DirectoryExists(s.EXECPATH + s.METRICSPATH)) return;
  config_command_ = true;
  AddCommand(QStringLiteral("Configurar Ventana"), kCmdVentanaInfo);
}

void TKelvoMontoFinanciarForm::ConfigurarVentanaInfo() {
  TKelvoConfigFinanciamientoForm config(this);
  config.exec();
}

// There is no Pull first, so whatever stands in the controls is replaced by the plan's loaded
// values, even in the focused edit.
void TKelvoMontoFinanciarForm::LoadConfig() {
  Plan.LoadConfig();
  Push();
}

// Pull comes first so that typed values count. For the same reason, code that changes an entry
// field of Plan directly must call Push before this, or the old contents of the control overwrite
// the change.
void TKelvoMontoFinanciarForm::MakeCalculoInteres() {
  Pull();
  Plan.MakeCalculoInteres();
  Push();
}

void TKelvoMontoFinanciarForm::DisposeFinanciamiento() {
  Plan.DisposeFinanciamiento();
  Push();
}

void TKelvoMontoFinanciarForm::Recalc() {
  // Each edit that Push changes emits textChanged. Without this test the first one would pull the
  // controls that are not yet updated and overwrite the plan's new values with old ones.
  if (pushing_) return;
  Pull();
  Plan.EditChangeRecalc();
  // Set only around this push, so an entry still being typed is not replaced by the plan's version
  // of it; the other controls are refreshed as usual.
  keep_focused = true;
  Push();
  keep_focused = false;
}

void TKelvoMontoFinanciarForm::Pull() {
  Plan.EditIntereses = EditIntereses->Value();
  Plan.EditManejo = EditManejo->Value();
  // Scaled() counts units of 1/kScale, so the division gives back whole instalments: an entry of
  // 12 is held as 12 * kScale and comes out as 12.
  Plan.EditCuotas = static_cast<int32_t>(EditCuotas->Value().Scaled() / Currency::kScale);
  Plan.EditExtra = EditExtra->Value();
  Plan.EditFirstCuota = EditFirstCuota->text().trimmed().toStdString();
  // While the combo is not in use it may be empty, and its index would then be -1; the plan keeps
  // its own PeriodoIndex in that case.
  if (Plan.ComboVisible) Plan.PeriodoIndex = ComboPeriodos->currentIndex();
  Plan.EVencimiento = EVencimiento->text().trimmed().toStdString();
  Plan.EMonto = EMonto->Value();
  Plan.EDocumento = EDocumento->text().toStdString();
  Plan.EDetalle = EDetalle->text().toStdString();
  Plan.EVenceGiros = EVenceGiros->text().trimmed().toStdString();
  Plan.EMontoGiros = EMontoGiros->Value();
  Plan.EDocumentoGiro = EDocumentoGiro->text().toStdString();
  Plan.EDetalleGiro = EDetalleGiro->text().toStdString();
}

// Rebuilds the list from scratch in the order of the nodes, so with nodes present an item's row
// equals its index in the vector. ButtonClick relies on this when it deletes an instalment by row.
void TKelvoMontoFinanciarForm::FillList(QTreeWidget* list, const std::vector<TDataExtra>& nodes) {
  list->clear();
  list->setEnabled(!nodes.empty());
  if (nodes.empty()) {
    list->addTopLevelItem(new QTreeWidgetItem());  // a disabled list holds one empty item
    return;
  }
  for (const TDataExtra& node : nodes) {
    auto* item = new QTreeWidgetItem({Q(DateToStr(node.Vencimiento)), Q(Plan.FormatAmount(node.MontoCuota)),
                                      Q(node.Documento), Q(node.Detalle)});
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    list->addTopLevelItem(item);
  }
  // Every push refills the lists, so an earlier selection is lost and the last node becomes the
  // current one.
  list->setCurrentItem(list->topLevelItem(list->topLevelItemCount() - 1));
}

void TKelvoMontoFinanciarForm::Push() {
  // Cleared again only on the last line, so the body must not return early; a flag left set would
  // make Recalc ignore all further typing.
  pushing_ = true;
  const FinancingPlan& p = Plan;
  SetNumber(EditInicial, p.EditInicial);
  SetNumber(EditSaldo, p.EditSaldo);
  SetNumber(EditIntereses, p.EditIntereses);
  SetNumber(EditManejo, p.EditManejo);
  SetNumber(EditCuotas, Currency::FromInteger(p.EditCuotas));
  SetNumber(EditExtra, p.EditExtra);
  SetNumber(EditSubTotal, p.EditSubTotal);
  SetNumber(EditExtraOrdinaria, p.EditExtraOrdinaria);
  SetNumber(EditIntExtras, p.EditIntExtras);
  SetNumber(EditTotal, p.EditTotal);
  SetText(EditFirstCuota, p.EditFirstCuota);
  EditIntereses->setReadOnly(!p.RowIntereses.Editable);
  EditManejo->setReadOnly(!p.RowManejo.Editable);
  EditCuotas->setReadOnly(!p.RowCuotas.Editable);
  EditExtra->setReadOnly(!p.RowExtra.Editable);
  // Indexed like main_rows_. Rows 7 and 8, the extraordinary instalments and their interest,
  // appear and disappear together.
  const bool rows_visible[11] = {true, true, p.RowIntereses.Visible, p.RowManejo.Visible, true, p.RowExtra.Visible,
                                 true, p.RowExtraOrdinaria.Visible, p.RowExtraOrdinaria.Visible, true, true};
  for (int row = 0; row < 11; ++row) {
    for (QWidget* widget : main_rows_[row]) widget->setVisible(rows_visible[row]);
  }
  // These labels sit in row 6, which the loop above always shows in full, so their own visibility
  // has to be applied after it.
  LabelIntIVA->setVisible(p.IvaVisible);
  LabelMtoIntIVA->setVisible(p.IvaVisible);
  LabelNameExtra->setText(Q(p.NameExtras));
  LabelTituloExtra->setText(Q(p.NameExtras));
  if (p.ComboVisible && ComboPeriodos->count() != static_cast<int>(p.Periodos.size())) {
    ComboPeriodos->clear();
    for (int32_t choice : p.Periodos) ComboPeriodos->addItem(QString::number(choice));
  }
  // Must follow the refill, because clearing the combo drops its index and an index can only be
  // selected once its item exists.
  if (p.ComboVisible) ComboPeriodos->setCurrentIndex(p.PeriodoIndex);
  ComboPeriodos->setVisible(p.ComboVisible);
  EditCuotas->setVisible(!p.ComboVisible);
  LabelInteres->setText(Q(p.LabelInteres));
  LabelManejo->setText(Q(p.LabelManejo));
  LabelCuota->setText(Q(p.LabelCuota));
  LabelExtra->setText(Q(p.LabelExtra));
  LabelMtoIntIVA->setText(Q(p.LabelMtoIntIVA));

  LabelFinanciar->setText(Q(p.FormatAmount(p.EditSaldo)));
  FillList(ListaEspeciales, p.ListaEspeciales);
  SetText(EVencimiento, p.EVencimiento);
  SetNumber(EMonto, p.EMonto);
  SetText(EDocumento, p.EDocumento);
  SetText(EDetalle, p.EDetalle);
  ButtonIncluirExtra->setEnabled(p.IncluirExtraEnabled);
  ButtonBorrarExtra->setEnabled(p.BorrarExtraEnabled);

  FillList(ListaGiros, p.ListaGiros);
  SetText(EVenceGiros, p.EVenceGiros);
  SetNumber(EMontoGiros, p.EMontoGiros);
  SetText(EDocumentoGiro, p.EDocumentoGiro);
  SetText(EDetalleGiro, p.EDetalleGiro);
  Label7->setText(Q(p.Label7));
  Label9->setText(Q(p.Label9));
  ButtonIncluirGiro->setEnabled(p.IncluirGiroEnabled);
  ButtonIncluirTodas->setEnabled(p.IncluirTodasEnabled);
  ButtonBorrarGiro->setEnabled(p.BorrarGiroEnabled);

  QWidget* page = p.Page == FinancingPlan::TPage::Main ? TabSimple : (p.Page == FinancingPlan::TPage::Extras ? TabExtras : TabGiros);
  // Focus moves only when the page really changes. Otherwise the push after each keystroke would
  // pull the cursor out of the field being typed in.
  if (Pages->currentWidget() != page) {
    Pages->setCurrentWidget(page);
    if (page == TabExtras) EVencimiento->setFocus();
    if (page == TabGiros) EVenceGiros->setFocus();
  }
  PanelBack->setVisible(p.PanelBackVisible());
  pushing_ = false;
}

void TKelvoMontoFinanciarForm::ButtonClick(int tag) {
  // Runs for every tag, Cancelar included, so the plan holds the last entries even after a
  // cancelled showing.
  Pull();
  switch (tag) {
    case 0:
      // On success the controls are brought up to date before the dialog closes, since they can be
      // read afterwards. On refusal the dialog stays open and the Push at the end shows the plan's
      // state.
      if (Plan.Aceptar()) {
        Push();
        done(mrOk);
        return;
      }
      break;
    case 1: done(mrCancel); return;
    case 2: Plan.AceptarCuotasExtras(); break;
    case 3: Plan.IncluirCuotaExtra(); break;
    case 4: {
      // The row has to be read before the closing Push, which rebuilds the list and moves the
      // selection. It is -1 when no item is current.
      const int index = ListaEspeciales->indexOfTopLevelItem(ListaEspeciales->currentItem());
      Plan.DeleteCuotaExtra(index);
      break;
    }
    case 6: Plan.IncluirGiro(); break;
    case 7: Plan.EliminarFinanciamiento(); break;
    case 8: Plan.SalirGiros(); break;
    case 9: Plan.IncludeTodas(); break;
    case 10: Plan.ShowCuotasExtras(); break;
    case 11: Plan.InicializarCalculoGiros(); break;
    default: break;
  }
  Push();
}

void TKelvoMontoFinanciarForm::showEvent(QShowEvent* event) {
  // The dialog and its plan are reused across showings, so an acceptance from an earlier one is
  // withdrawn and the main page restored before Push puts the state on screen.
  Plan.OkFinanciamiento = false;
  Plan.Page = FinancingPlan::TPage::Main;
  // With LoadDevolucion set, all three pages can be looked at but not edited.
  Pages->setEnabled(!Plan.LoadDevolucion);
  if (!Settings().TituloImpuesto1.empty()) LabelIntIVA->setText(Q(Settings().TituloImpuesto1 + " :"));
  Push();
  TEForm::showEvent(event);
  // The first visible editable row takes the focus.
  for (TKelvoNumberEdit* edit : {EditIntereses, EditManejo, EditCuotas, EditExtra}) {
    // The order of the list decides: with the interest row hidden and the handling row editable,
    // EditManejo gets the focus. If none qualifies, the combo is tried and then the first due
    // date.
    if (edit->isVisible() && !edit->isReadOnly()) {
      edit->setFocus();
      return;
    }
  }
  if (ComboPeriodos->isVisible()) {
    ComboPeriodos->setFocus();
    return;
  }
  EditFirstCuota->setFocus();
}

// Esc arrives here through QDialog. The buttons are not affected, because ButtonClick closes the
// dialog with done().
void TKelvoMontoFinanciarForm::reject() {
  if (!Plan.PanelBackVisible()) return;  // the window closes only from the main page
  TEForm::reject();
}

void TKelvoMontoFinanciarForm::closeEvent(QCloseEvent* event) {
  if (!Plan.PanelBackVisible()) {
    // A close event counts as accepted unless it is ignored, so returning alone would still let
    // the window close.
    event->ignore();
    return;
  }
  TEForm::closeEvent(event);
}
