/*
 * Builds the bank transaction filter and carries its choices between the widgets and a
 * TBankFilterModel owned elsewhere, which must outlive the form because it is held by reference.
 * Load() fills the widgets from the model at construction and again on each showing; Store()
 * writes them back when B_Iniciar015 is clicked. Concept, payee, user and cost centre don't wait
 * for Store(): the typing handlers, ChooseClick(), CentroChosen() and FormEventFilter() put them
 * in the model at once. loading_ marks the moments when the form itself fills the boxes, so that
 * its own text isn't taken for typing.
 */
#include "reports/filtrar_transacciones_form.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/prompt_service.h"
#include "core/qt_text.h"
#include "core/system_messages.h"

namespace {

// NoFocus leaves the keyboard focus where the clerk had it when the button is clicked.
QPushButton* Chooser(QWidget* parent, int tag) {
  auto* button = new QPushButton(QStringLiteral("..."), parent);
  button->setProperty("Tag", tag);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

TKelvoFiltrarTransaccionesForm::TKelvoFiltrarTransaccionesForm(TBankFilterModel& model, TChoosers choosers,
                                                               QWidget* parent)
    : TEForm(parent), model_(model), choosers_(std::move(choosers)) {
  setObjectName(QStringLiteral("KelvoFiltrarTransaccionesForm"));
  setWindowTitle(QStringLiteral("Filtro operaciones"));
  setProperty("HelpContext", 52500);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;

  GroupTipo = new QGroupBox(QStringLiteral("Tipo de Operación"), this);
  GroupTipo->setObjectName(QStringLiteral("GroupTipo"));
  GroupTipo->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* marcar = new QAction(QStringLiteral("Marcar Todas"), GroupTipo);
  auto* desmarcar = new QAction(QStringLiteral("Desmarcar Todas"), GroupTipo);
  GroupTipo->addAction(marcar);
  GroupTipo->addAction(desmarcar);
  connect(marcar, &QAction::triggered, this, [this] { MarcarTodas(true); });
  connect(desmarcar, &QAction::triggered, this, [this] { MarcarTodas(false); });
  auto* kinds = new QVBoxLayout(GroupTipo);
  // This is the order on screen, while captions and Kind are indexed by the value of TBankKind.
  // Moving a pair here moves the box and nothing else; changing the enum's values means reordering
  // captions.
  const std::pair<TBankKind, const char*> boxes[] = {
      {TBankKind::Cheques, "Check_Cheques"},       {TBankKind::Debitos, "Check_Debitos"},
      {TBankKind::DebitoBancario, "Check_DebitoBancario"}, {TBankKind::Depositos, "Check_Depositos"},
      {TBankKind::Creditos, "Check_Creditos"},     {TBankKind::Transferencias, "CheckTransferencias"}};
  const char* captions[kBankKinds] = {"Cheques", "Notas de Débito", "Depósitos", "Notas de Crédito",
                                      "N/D Débito Bancario", "Transferencias"};
  for (const auto& [kind, name] : boxes) {
    const int k = static_cast<int>(kind);
    Kind[k] = new QCheckBox(QString::fromUtf8(captions[k]), GroupTipo);
    Kind[k]->setObjectName(QString::fromUtf8(name));
    kinds->addWidget(Kind[k]);
  }
  kinds->setSpacing(5);
  top->addWidget(GroupTipo);

  auto* right = new QVBoxLayout;
  auto* fechas = new QGroupBox(QStringLiteral("Rango de Fechas"), this);
  auto* fechas_grid = new QGridLayout(fechas);
  Edit_Desde = new QLineEdit(fechas);
  Edit_Desde->setObjectName(QStringLiteral("Edit_Desde"));
  Edit_Hasta = new QLineEdit(fechas);
  Edit_Hasta->setObjectName(QStringLiteral("Edit_Hasta"));
  fechas_grid->addWidget(new QLabel(QStringLiteral("Fecha desde :"), fechas), 0, 0);
  fechas_grid->addWidget(Edit_Desde, 0, 1);
  fechas_grid->addWidget(new QLabel(QStringLiteral("Fecha Hasta :"), fechas), 1, 0);
  fechas_grid->addWidget(Edit_Hasta, 1, 1);
  right->addWidget(fechas);
  RadioGroupStatus = new QGroupBox(QStringLiteral("Status"), this);
  RadioGroupStatus->setObjectName(QStringLiteral("RadioGroupStatus"));
  auto* status = new QGridLayout(RadioGroupStatus);
  const char* statuses[] = {"Pre-Conciliadas", "Conciliadas", "No Conciliadas", "Diferidas", "Tránsito", "Todas"};
  // The index is the value kept in model_.Status, so reordering statuses changes what a kept
  // status means. The grid fills by columns: i = 4 goes to row 4 % 3 = 1, column 4 / 3 = 1.
  for (int i = 0; i < 6; ++i) {
    Status[i] = new QRadioButton(QString::fromUtf8(statuses[i]), RadioGroupStatus);
    status->addWidget(Status[i], i % 3, i / 3);
  }
  right->addWidget(RadioGroupStatus);
  top->addLayout(right);
  layout->addLayout(top);

  auto* grid = new QGridLayout;
  // Builds one grid line. edit refers to the caller's member pointer, which is set here, and the
  // label is returned for the lines that can be hidden later. A tag of -1 gives no lookup button.
  const auto row = [&](int line, const char* caption, QLineEdit*& edit, const char* name, int max, int tag) {
    auto* label = new QLabel(QString::fromUtf8(caption), this);
    edit = new QLineEdit(this);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setMaxLength(max);
    grid->addWidget(label, line, 0);
    grid->addWidget(edit, line, 1, 1, 2);
    if (tag >= 0) {
      QPushButton* button = Chooser(this, tag);
      connect(button, &QPushButton::clicked, this, [this, tag] { ChooseClick(tag); });
      grid->addWidget(button, line, 3);
    }
    return label;
  };
  row(0, "Conceptos :", EditConcepto, "EditConcepto", 60, 0);
  row(1, "Beneficiarios :", EditBeneficiario, "EditBeneficiario", 60, 1);
  row(2, "Documento :", Edit_Documento, "Edit_Documento", 25, -1);
  row(3, "Monto :", EditMonto, "EditMonto", 20, -1);
  TipoMonto = new QComboBox(this);
  TipoMonto->setObjectName(QStringLiteral("TipoMonto"));
  for (const char* item : {"=   (Igual a)", ">= (Mayor o Igual a )", "<= (Menor o Igual a )", "<> (Diferente a)"})
    TipoMonto->addItem(QString::fromUtf8(item));
  // row() let the amount span columns 1 and 2; it is put back in column 1 alone to make room for
  // the comparison combo.
  grid->removeWidget(EditMonto);
  grid->addWidget(EditMonto, 3, 1);
  grid->addWidget(TipoMonto, 3, 2);
  row(4, "Usuario :", ActualUser, "ActualUser", 60, 3);
  ActualUser->setReadOnly(true);
  LabelProveedores = row(5, "Proveedores :", EditProveedores, "EditProveedores", 60, 2);
  LabelClasificacion = new QLabel(QStringLiteral("Clasificación :"), this);
  ComboOperacion = new QComboBox(this);
  ComboOperacion->setObjectName(QStringLiteral("ComboOperacion"));
  CheckActClasifica = new QCheckBox(QStringLiteral("Activar"), this);
  CheckActClasifica->setObjectName(QStringLiteral("CheckActClasifica"));
  grid->addWidget(LabelClasificacion, 6, 0);
  grid->addWidget(ComboOperacion, 6, 1);
  grid->addWidget(CheckActClasifica, 6, 2);
  LabelCentro = row(7, "Centro de Costo :", Edit_CentroDeCosto, "Edit_CentroDeCosto", 60, -1);
  Edit_CentroDeCosto->setReadOnly(true);
  // Kept in a member so that AlinearComponentesDelFiltro() can hide it with its line. The click
  // passes 4 itself and doesn't read the Tag property.
  ButtonCentro = Chooser(this, 2);
  connect(ButtonCentro, &QPushButton::clicked, this, [this] { ChooseClick(4); });
  grid->addWidget(ButtonCentro, 7, 3);
  layout->addLayout(grid);

  auto* buttons = new QHBoxLayout;
  B_Iniciar015 = new QPushButton(QStringLiteral("&Iniciar"), this);
  B_Iniciar015->setObjectName(QStringLiteral("B_Iniciar015"));
  B_Cancelar002 = new QPushButton(QStringLiteral("&Cancelar"), this);
  B_Cancelar002->setObjectName(QStringLiteral("B_Cancelar002"));
  buttons->addStretch();
  buttons->addWidget(B_Iniciar015);
  buttons->addWidget(B_Cancelar002);
  buttons->addStretch();
  layout->addLayout(buttons);
  // Store() runs before accept(), so the model is complete when the caller gets control back.
  connect(B_Iniciar015, &QPushButton::clicked, this, [this] {
    Store();
    accept();
  });
  connect(B_Cancelar002, &QPushButton::clicked, this, &QDialog::reject);

  // Typing drops the chosen code; the supplier box touches nothing else.
  connect(EditConcepto, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!loading_) model_.SetConceptoText(text.toStdString());
  });
  connect(EditBeneficiario, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!loading_) model_.SetBeneficiarioText(text.toStdString());
  });
  ActualUser->installEventFilter(this);
  Edit_CentroDeCosto->installEventFilter(this);
  Load();
}

// Overwrites whatever the boxes held that was not stored. model_.Status must lie between 0 and 5,
// as it indexes the radio buttons directly; checking one clears the others because they share a
// parent. ComboOperacion keeps its current entry.
void TKelvoFiltrarTransaccionesForm::Load() {
  loading_ = true;
  for (int k = 0; k < kBankKinds; ++k) Kind[k]->setChecked(model_.Kinds[k]);
  Edit_Desde->setText(Q(model_.FechaDesde));
  Edit_Hasta->setText(Q(model_.FechaHasta));
  Status[model_.Status]->setChecked(true);
  EditConcepto->setText(Q(model_.ConceptoText()));
  EditBeneficiario->setText(Q(model_.BeneficiarioText()));
  Edit_Documento->setText(Q(model_.Documento));
  EditMonto->setText(Q(model_.Monto));
  TipoMonto->setCurrentIndex(model_.TipoMonto);
  ActualUser->setText(Q(model_.Usuario()));
  EditProveedores->setText(Q(model_.Proveedor));
  Edit_CentroDeCosto->setText(Q(model_.CentroCosto));
  CheckActClasifica->setChecked(model_.ActivarClasificacion);
  loading_ = false;
}

// Concept, payee, user and cost centre are not read here because the model already has them. A new
// field that isn't written to the model directly needs a line both here and in Load().
void TKelvoFiltrarTransaccionesForm::Store() {
  for (int k = 0; k < kBankKinds; ++k) model_.Kinds[k] = Kind[k]->isChecked();
  model_.FechaDesde = Edit_Desde->text().toStdString();
  model_.FechaHasta = Edit_Hasta->text().toStdString();
  for (int i = 0; i < 6; ++i)
    if (Status[i]->isChecked()) model_.Status = i;
  model_.Documento = Edit_Documento->text().toStdString();
  model_.Monto = EditMonto->text().toStdString();
  model_.TipoMonto = TipoMonto->currentIndex();
  model_.Proveedor = EditProveedores->text().toStdString();
  model_.ActivarClasificacion = CheckActClasifica->isChecked();
  // isVisibleTo(this) asks whether the combo would show along with the form, so the answer holds
  // even if Store() is called while the window is closed; isVisible() would be false then and drop
  // the classification. An index of -1 means nothing is selected.
  model_.ClasificacionEnabled = ComboOperacion->isVisibleTo(this) && ComboOperacion->isEnabled() &&
                                ComboOperacion->currentIndex() >= 0;
  model_.ClasificacionCode = ComboOperacion->currentData().toString().toStdString();
  model_.ClasificacionName = ComboOperacion->currentText().toStdString();
}

// ActiveDebitoBancario is read at each showing, so a change between showings takes effect. Load()
// then discards box contents left over from a cancelled showing.
void TKelvoFiltrarTransaccionesForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  Kind[static_cast<int>(TBankKind::DebitoBancario)]->setVisible(model_.ActiveDebitoBancario);
  Load();
}

// Boxes and model are set together, without waiting for Store(). The loop also ticks the bank
// debit box while it is hidden.
void TKelvoFiltrarTransaccionesForm::MarcarTodas(bool on) {
  for (QCheckBox* box : Kind) box->setChecked(on);
  model_.MarcarTodas(on);
}

// Hiding ComboOperacion also switches the classification off in Store(). The casts give each list
// one element type, and adjustSize() comes last so that the window fits the lines that remain.
void TKelvoFiltrarTransaccionesForm::AlinearComponentesDelFiltro(bool clasificacion, bool centro) {
  for (QWidget* w : {static_cast<QWidget*>(LabelClasificacion), static_cast<QWidget*>(ComboOperacion),
                     static_cast<QWidget*>(CheckActClasifica)})
    w->setVisible(clasificacion);
  for (QWidget* w : {static_cast<QWidget*>(LabelCentro), static_cast<QWidget*>(Edit_CentroDeCosto),
                     static_cast<QWidget*>(ButtonCentro)})
    w->setVisible(centro);
  adjustSize();
}

void TKelvoFiltrarTransaccionesForm::ChooseClick(int tag) {
  switch (tag) {
    case 0:
    case 1: {
      // The tag doubles as the index into AccountingRoute. With tag 1 and AccountingRoute[1] true,
      // Accounting(true) asks for third parties; with it false, Lookup(Beneficiarios) opens
      // instead.
      const TLookupChoice chosen = AccountingRoute[tag]
                                       ? choosers_.Accounting(tag == 1)
                                       : choosers_.Lookup(tag == 0 ? TLookupKind::Conceptos : TLookupKind::Beneficiarios);
      if (!chosen.Chosen()) return;
      loading_ = true;
      if (tag == 0) {
        model_.ChooseConcepto(chosen.Code, chosen.Description);
        EditConcepto->setText(Q(model_.ConceptoText()));
      } else {
        model_.ChooseBeneficiario(chosen.Code, chosen.Description);
        EditBeneficiario->setText(Q(model_.BeneficiarioText()));
      }
      loading_ = false;
      return;
    }
    case 2: {
      const TLookupChoice chosen = choosers_.Lookup(TLookupKind::Proveedores);
      // The supplier goes to the box alone; Store() takes it to the model later.
      if (chosen.Chosen()) EditProveedores->setText(Q(chosen.Code));
      return;
    }
    case 3: {
      // There is no Chosen() test in this case: the model receives the result even of a cancelled
      // lookup, and the box then shows what Usuario() returns. ChooseUsuario() takes the
      // description before the code, the reverse of ChooseConcepto().
      ActualUser->clear();
      const TLookupChoice chosen = choosers_.Lookup(TLookupKind::Usuarios);
      model_.ChooseUsuario(chosen.Description, chosen.Code);
      ActualUser->setText(Q(model_.Usuario()));
      return;
    }
    case 4: {
      if (const std::optional<TCentroChoice> chosen = choosers_.Centro())
        CentroChosen(chosen->Code, chosen->HasMovimiento, chosen->Movimiento);
      return;
    }
    default:
      return;
  }
}

// The model judges the centre before the box is touched, so after a refusal the two still agree.
void TKelvoFiltrarTransaccionesForm::CentroChosen(const std::string& code, bool has_movimiento, bool movimiento) {
  if (!model_.ChooseCentro(code, has_movimiento, movimiento)) {
    MessageDlg(kCentroNoMovimiento, mtWarning, mbOK);
    return;
  }
  Edit_CentroDeCosto->setText(Q(model_.CentroCosto));
}

// Lets the clerk empty two boxes that are read-only and would ignore the key. Returning true ends
// the key here. Backspace works on both, Delete on the cost centre alone; other keys go to the
// base class.
bool TKelvoFiltrarTransaccionesForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (watched == ActualUser && key == Qt::Key_Backspace) {
      model_.ClearUsuario();
      ActualUser->clear();
      return true;
    }
    if (watched == Edit_CentroDeCosto && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
      model_.CentroCosto.clear();
      Edit_CentroDeCosto->clear();
      return true;
    }
  }
  return TEForm::FormEventFilter(watched, event);
}
