/*
 * Builds the payment window's pages and panels and moves data between its controls and a
 * NewPaymentModel, which holds the payment state and takes the decisions. A button click, a kind
 * button or a function key goes through Pull, one model operation and Push, so the screen is
 * redrawn from the model after the command. Ticking an advance is the exception: it updates the
 * model and one label directly. The flag pushing_ marks the time when Push is writing, so that
 * signals raised by the writing are not taken for user input. The kind buttons are made at the
 * first show, after the model's groups have been loaded.
 */
#include "documents/payments/qz_new_pagos_form.h"

#include <QAction>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <tuple>

#include "core/date_time.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "documents/payments/payment_lookup_combo.h"
#include "core/qt_text.h"

namespace {

// The buttons' tags (the window's one click handler dispatches on them).
enum : int {
  kSiguiente = 1,
  kCancelar = 10,
  kIncluir = 20,
  kEliminar = 21,
  // First of three consecutive tags, one for each currency button. ClickBoton subtracts this base
  // to get the currency index, so tag 31 gives index 1. The tags 30 to 32 must stay free of other
  // uses.
  kMonedaBase = 30,
  kAplicarAdelantos = 42,
  kCancelarAdelantos = 45,
  kSalir = 55,
};

constexpr int kListWidths[5] = {110, 110, 110, 80, 220};

// Makes a button whose tag decides what a click does. Switching autoDefault off keeps Qt from
// making it the dialog's default button, which Enter would press from another field.
QPushButton* TaggedButton(QWidget* parent, const char* name, const QString& caption, int tag) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  SetComponentTag(button, tag);
  return button;
}

QLabel* NamedLabel(QWidget* parent, const char* name, const QString& text = {}) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

}  // namespace

// Builds the pages and panels first and connects the clicks last, because the connecting loop
// finds only buttons that already exist. The model is created in the initializer list, since
// BuildBolivares already hands its look-ups to the bank and card combos.
TqzNewPagosForm::TqzNewPagosForm(TKelvoDataModules& modules, QWidget* parent)
    : TEForm(parent), model_(std::make_unique<NewPaymentModel>(modules)) {
  setWindowTitle(QStringLiteral("Formas de Pago"));
  auto* layout = new QVBoxLayout(this);
  PanelUp = new QFrame(this);
  PanelUp->setObjectName(QStringLiteral("PanelUp"));
  auto* up = new QHBoxLayout(PanelUp);
  auto* gestion = NamedLabel(PanelUp, "LabelGestion", QStringLiteral("GESTION DE CAMBIO "));
  QFont bold = gestion->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 4);
  gestion->setFont(bold);
  up->addWidget(gestion, 0, Qt::AlignCenter);
  layout->addWidget(PanelUp);

  Paginas = new QStackedWidget(this);
  Paginas->setObjectName(QStringLiteral("Paginas"));
  TabMonedas = BuildMonedas();
  TabBolivares = BuildBolivares();
  TabAdelantos = BuildAdelantos(0);
  TabAdelantosDolar = BuildAdelantos(1);
  // The order of insertion gives each page its index in the stack. Push selects a page by casting
  // the model's Pagina to that index, so reordering this list would show the wrong page.
  for (QWidget* page : {TabMonedas, TabBolivares, TabAdelantos, TabAdelantosDolar}) Paginas->addWidget(page);
  layout->addWidget(Paginas);
  PanelGrid = BuildGrid();
  layout->addWidget(PanelGrid);
  PanelDown = BuildDown();
  layout->addWidget(PanelDown);

  Edit_VendedorGuardar = new TKelvoLookupCombo(this);
  Edit_VendedorGuardar->setObjectName(QStringLiteral("Edit_VendedorGuardar"));
  Edit_Clasificacion = new TKelvoLookupCombo(this);
  Edit_Clasificacion->setObjectName(QStringLiteral("Edit_Clasificacion"));
  for (QWidget* unused : {static_cast<QWidget*>(Edit_VendedorGuardar), static_cast<QWidget*>(Edit_Clasificacion)})
    unused->hide();

  // Connects the buttons built so far to ClickBoton, leaving out those with tag 0. The kind
  // buttons do not exist yet; BuildGrupos connects them itself, and so their own tags never reach
  // ClickBoton and cannot clash with the tags used there.
  for (QPushButton* button : findChildren<QPushButton*>()) {
    const int tag = ComponentTag(button);
    if (tag > 0) connect(button, &QPushButton::clicked, this, [this, tag] { ClickBoton(tag); });
  }
  resize(640, 620);
}

TqzNewPagosForm::~TqzNewPagosForm() = default;

// Lays out the total on row 0 and one button with its amount label on each of rows 1 to 3.
// Captions and amounts stay empty here; Push fills them and hides the dollar and peso rows when
// the model does not offer them.
QWidget* TqzNewPagosForm::BuildMonedas() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("TabMonedas"));
  auto* grid = new QGridLayout(page);
  LabelTotalDocumentos = NamedLabel(page, "LabelTotalDocumentos");
  grid->addWidget(LabelTotalDocumentos, 0, 0, 1, 2);
  B_Bolivares = TaggedButton(page, "B_Bolivares", {}, kMonedaBase);
  B_Dolares = TaggedButton(page, "B_Dolares", {}, kMonedaBase + 1);
  B_Pesos = TaggedButton(page, "B_Pesos", {}, kMonedaBase + 2);
  LabelBolivares = NamedLabel(page, "LabelBolivares");
  L_Dolares = NamedLabel(page, "L_Dolares");
  L_Pesos = NamedLabel(page, "L_Pesos");
  int row = 1;
  for (auto [button, label] : {std::pair{B_Bolivares, LabelBolivares}, std::pair{B_Dolares, L_Dolares},
                               std::pair{B_Pesos, L_Pesos}}) {
    button->setMinimumSize(220, 48);
    QFont big = label->font();
    big.setPointSize(big.pointSize() + 4);
    label->setFont(big);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(button, row, 0);
    grid->addWidget(label, row, 1);
    ++row;
  }
  grid->setRowStretch(row, 1);
  return page;
}

// Puts the three groups of kind buttons on the left and the entry fields on the right. The groups
// stay empty until BuildGrupos fills them, and Push later shows or hides each group and each field
// with its label.
QWidget* TqzNewPagosForm::BuildBolivares() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("TabBolivares"));
  auto* outer = new QHBoxLayout(page);
  auto* left = new QVBoxLayout;
  LabelGrupo = NamedLabel(page, "LabelGrupo");
  left->addWidget(LabelGrupo);
  const char* names[3] = {"GrupoBolivares", "GrupoDolares", "GrupoPesos"};
  for (std::size_t g = 0; g < 3; ++g) {
    GruposPago[g] = new QWidget(page);
    GruposPago[g]->setObjectName(QString::fromLatin1(names[g]));
    // The parent argument installs the grid as the group's layout. BuildGrupos fetches it again
    // with a static_cast to QGridLayout, so the layout type must not change here alone.
    new QGridLayout(GruposPago[g]);
    left->addWidget(GruposPago[g]);
  }
  left->addStretch();
  outer->addLayout(left, 1);

  auto* fields = new QGridLayout;
  fields->addWidget(NamedLabel(page, "LabelMonto", QStringLiteral("Monto :")), 0, 0);
  EditMonto = new TKelvoNumberEdit(page);
  EditMonto->setObjectName(QStringLiteral("EditMonto"));
  fields->addWidget(EditMonto, 0, 1);
  LabelBanco = NamedLabel(page, "LabelBanco", QStringLiteral("Banco :"));
  EditBanco = new TKelvoLookupCombo(page);
  EditBanco->setObjectName(QStringLiteral("EditBanco"));
  LabelTarjetas = NamedLabel(page, "LabelTarjetas", QStringLiteral("Tarjeta :"));
  EditTarjetas = new TKelvoLookupCombo(page);
  EditTarjetas->setObjectName(QStringLiteral("EditTarjetas"));
  LabelDocumento = NamedLabel(page, "LabelDocumento", QStringLiteral("No. Documento :"));
  EditDocumento = new QLineEdit(page);
  EditDocumento->setObjectName(QStringLiteral("EditDocumento"));
  LabelDetalle = NamedLabel(page, "LabelDetalle", QStringLiteral("Detalle :"));
  EditDetalle = new QLineEdit(page);
  EditDetalle->setObjectName(QStringLiteral("EditDetalle"));
  RefuseUnlistedPaymentLookup(*EditBanco, model_->Bancos);
  RefuseUnlistedPaymentLookup(*EditTarjetas, model_->Tarjetas);
  int row = 1;
  for (auto [label, edit] : {std::pair<QWidget*, QWidget*>{LabelBanco, EditBanco}, {LabelTarjetas, EditTarjetas},
                             {LabelDocumento, EditDocumento}, {LabelDetalle, EditDetalle}}) {
    fields->addWidget(label, row, 0);
    fields->addWidget(edit, row, 1);
    ++row;
  }
  // After the loop row is 5: the amount took row 0 and the four pairs rows 1 to 4. Row 5 takes the
  // spare height, which pushes the buttons on row 6 to the bottom.
  fields->setRowStretch(row, 1);
  auto* buttons = new QHBoxLayout;
  B_Incluir = TaggedButton(page, "B_Incluir", QStringLiteral("Incluir"), kIncluir);
  B_Eliminar = TaggedButton(page, "B_Eliminar", QStringLiteral("Eliminar"), kEliminar);
  B_Salir = TaggedButton(page, "B_Salir", QStringLiteral("Salir"), kSalir);
  for (QPushButton* b : {B_Incluir, B_Eliminar, B_Salir}) buttons->addWidget(b);
  fields->addLayout(buttons, row + 1, 0, 1, 2);
  outer->addLayout(fields, 1);
  return page;
}

// Builds one advance page: 0 is the national one, 1 the foreign one. The same number picks the
// list member and the slot in the three label arrays, and PushAdelantos relies on that same
// numbering.
QWidget* TqzNewPagosForm::BuildAdelantos(int which) {
  auto* page = new QWidget(this);
  page->setObjectName(which == 0 ? QStringLiteral("TabAdelantos") : QStringLiteral("TabAdelantosDolar"));
  auto* layout = new QVBoxLayout(page);
  auto* list = new QListWidget(page);
  list->setObjectName(which == 0 ? QStringLiteral("ListaAdelantos") : QStringLiteral("ListaAdelantoDolar"));
  (which == 0 ? ListaAdelantos : ListaAdelantoDolar) = list;
  layout->addWidget(list);
  const std::size_t w = static_cast<std::size_t>(which);
  // The three labels have the same object names on both pages, so a search by name has to start
  // from the page and not from the window.
  LabelSaldoAdelantos[w] = NamedLabel(page, "LabelSaldoAdelantos");
  LabelCanceladoAdelantos[w] = NamedLabel(page, "LabelCanceladoAdelantos");
  LabelMarcado[w] = NamedLabel(page, "LabelMarcado");
  QFont fixed(QStringLiteral("Monospace"));
  fixed.setStyleHint(QFont::TypeWriter);
  for (QLabel* label : {LabelSaldoAdelantos[w], LabelCanceladoAdelantos[w], LabelMarcado[w]}) {
    label->setFont(fixed);
    layout->addWidget(label);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  // Both pages use the same tags for accepting and cancelling. ClickBoton is not told which page
  // was clicked, so the model has to know from its own state which list is meant.
  buttons->addWidget(TaggedButton(page, which == 0 ? "B_AceptarAdelantos" : "B_AceptarAdelantosDolar",
                                  QStringLiteral("&Aceptar"), kAplicarAdelantos));
  buttons->addWidget(TaggedButton(page, which == 0 ? "B_CancelarAdelantos" : "B_CancelarAdelantosDolar",
                                  QStringLiteral("&Cancelar"), kCancelarAdelantos));
  layout->addLayout(buttons);
  connect(list, &QListWidget::itemChanged, this, [this, list, which](QListWidgetItem* item) {
    // itemChanged also fires when PushAdelantos sets flags and check states, which pushing_
    // filters out. The second test ignores a list that does not belong to the model's current
    // slot: slot 0 goes with list 0, and a slot other than 0 goes with list 1.
    if (pushing_ || (model_->Slot == 0) != (which == 0)) return;
    // Only the marked sum changes; the list is not rebuilt under its own signal.
    model_->MarcarAdelanto(list->row(item), item->checkState() == Qt::Checked);
    LabelMarcado[static_cast<std::size_t>(which)]->setText(Q(model_->LabelMontoMarcado));
  });
  return page;
}

// Builds the table of payment lines and the three totals under it. The five column widths add up
// to 630, just under the window's initial width of 640.
QFrame* TqzNewPagosForm::BuildGrid() {
  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("PanelGrid"));
  panel->setFixedHeight(300);
  auto* layout = new QVBoxLayout(panel);
  ListaPagos = new QTreeWidget(panel);
  ListaPagos->setObjectName(QStringLiteral("ListaPagos"));
  ListaPagos->setRootIsDecorated(false);
  ListaPagos->setColumnCount(5);
  ListaPagos->setHeaderLabels({QStringLiteral("Bs.Monto"), QStringLiteral("Monto (Divisa)"), QStringLiteral("Moneda"),
                               QStringLiteral("Factor"), QStringLiteral("Detalle")});
  for (int c = 0; c < 5; ++c) ListaPagos->setColumnWidth(c, kListWidths[c]);
  layout->addWidget(ListaPagos);
  auto* totals = new QHBoxLayout;
  LabelCancelado = NamedLabel(panel, "LabelCancelado");
  LabelCambio = NamedLabel(panel, "LabelCambio");
  LabelSaldo = NamedLabel(panel, "LabelSaldo");
  for (auto [caption, label] : {std::pair{"Cancelado", LabelCancelado}, std::pair{"Cambio", LabelCambio},
                                std::pair{"Saldo", LabelSaldo}}) {
    totals->addWidget(new QLabel(QString::fromLatin1(caption) + QStringLiteral(" :"), panel));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setMinimumWidth(110);
    totals->addWidget(label);
    totals->addSpacing(16);
  }
  totals->addStretch();
  layout->addLayout(totals);
  return panel;
}

QFrame* TqzNewPagosForm::BuildDown() {
  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("PanelDown"));
  auto* layout = new QHBoxLayout(panel);
  B_Siguiente = TaggedButton(panel, "B_Siguiente", QStringLiteral("&Siguiente"), kSiguiente);
  B_Detalle = TaggedButton(panel, "B_Detalle", QStringLiteral("Detalle"), 0);
  // Carries the same tag as B_Eliminar on the kind page, so both buttons run the model's Eliminar.
  // Push enables the two from the same flag.
  B_Delete010 = TaggedButton(panel, "B_Delete010", QStringLiteral("&Eliminar"), kEliminar);
  B_Cancelar = TaggedButton(panel, "B_Cancelar", QStringLiteral("&Cancelar"), kCancelar);
  for (QPushButton* b : {B_Siguiente, B_Detalle, B_Delete010, B_Cancelar}) layout->addWidget(b);
  layout->addStretch();
  return panel;
}

// Runs the inherited setup, then the model's, and takes over the function keys F2 to F12.
void TqzNewPagosForm::FormCreate() {
  TEForm::FormCreate();
  model_->FormCreate();
  // F2 to F12 carry the tags 0 to 10.
  for (int number = 2; number <= 12; ++number) {
    QAction* action = FunctionKeyAction(number);
    SetComponentTag(action, number - 2);
    action->setEnabled(true);
    // Removes handlers already connected to this action, so that a key press runs just the model's
    // operation and not an earlier handler as well.
    disconnect(action, &QAction::triggered, nullptr, nullptr);
    // The key number is captured by value because the loop variable is gone when the key is
    // pressed. The model receives the tag, so F5 calls FunctionKey(3).
    connect(action, &QAction::triggered, this, [this, number] {
      Pull();
      model_->FunctionKey(number - 2);
      Push();
    });
  }
}

void TqzNewPagosForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  // The kind buttons must exist before Push, which sets their checked state, and this step also
  // raises the flag that lets Push show the look-up values. It runs at the first show only: groups
  // loaded into the model after that do not get new buttons.
  if (!grupos_built_) BuildGrupos();
  // The caller opens the look-ups after creating the window.
  BindPaymentLookup(*EditBanco, model_->Bancos);
  BindPaymentLookup(*EditTarjetas, model_->Tarjetas);
  Push();
}

// Creates the kind buttons from the model's groups and keeps them in group_buttons_ in the model's
// order, since Push matches button and model entry by position.
void TqzNewPagosForm::BuildGrupos() {
  grupos_built_ = true;
  for (std::size_t g = 0; g < 3; ++g) {
    auto* grid = static_cast<QGridLayout*>(GruposPago[g]->layout());
    // deleteLater puts off the destruction until control is back in the event loop, so a button is
    // not destroyed while one of its own signals is still being handled.
    for (QPushButton* old : group_buttons_[g]) old->deleteLater();
    group_buttons_[g].clear();
    const TGrupoPago& group = model_->Grupos[g];
    // Two columns need half the buttons as rows, rounded up: 5 buttons give (5 + 1) / 2 = 3 rows.
    // Other column settings put all of them in one column. An empty group gives 0 rows, but then
    // the loop that divides by rows does not run.
    const int rows = group.Columns == 2 ? (static_cast<int>(group.Buttons.size()) + 1) / 2
                                        : static_cast<int>(group.Buttons.size());
    for (std::size_t i = 0; i < group.Buttons.size(); ++i) {
      const TBotonPago& b = group.Buttons[i];
      auto* button = new QPushButton(Q(b.Caption), GruposPago[g]);
      button->setObjectName(QStringLiteral("BotonPago%1_%2").arg(g).arg(i));
      button->setAutoDefault(false);
      button->setCheckable(true);
      button->setMinimumHeight(28);
      SetComponentTag(button, b.Tag);
      button->setProperty("HelpContext", b.HelpContext);
      button->setProperty("Hint", Q(b.Hint));
      const int index = static_cast<int>(i);
      // Fills downwards first. With 5 buttons in 3 rows, index 2 lands on row 2 of column 0 and
      // index 3 on row 0 of column 1.
      grid->addWidget(button, index % rows, index / rows);
      // Passes the position inside the group but not the group, which the model must take from its
      // own state. Qt has already toggled the checkable button by now; Push sets it back to the
      // model's Down value, so the model decides which kind looks pressed.
      connect(button, &QPushButton::clicked, this, [this, index] {
        Pull();
        model_->ClickPagoBolivares(index);
        Push();
      });
      group_buttons_[g].push_back(button);
    }
  }
}

// Takes the typed values into the model before the operation, so that the operation works on what
// is on screen. Afterwards it redraws, and closes with mrOk once the model reports OkPagos.
void TqzNewPagosForm::ClickBoton(int tag) {
  Pull();
  NewPaymentModel& m = *model_;
  switch (tag) {
    case kSiguiente: m.Siguiente(); break;
    case kCancelar:
      // A false result means there is nothing left to step back from inside the window, so it
      // closes with mrCancel and skips the redraw. On true the window stays open and shows the
      // model's new state.
      if (!m.Cancelar()) {
        done(mrCancel);
        return;
      }
      break;
    case kIncluir: m.Incluir(); break;
    case kEliminar: m.Eliminar(); break;
    case kMonedaBase:
    case kMonedaBase + 1:
    case kMonedaBase + 2: m.ActivePago(tag - kMonedaBase); break;
    case kAplicarAdelantos: m.AplicarAdelantos(); break;
    case kCancelarAdelantos:
    case kSalir: m.Salir(); break;
    default: break;
  }
  Push();
  if (m.OkPagos) done(mrOk);
}

// Does nothing while Push is writing, because the controls are then half old and half new and
// reading them would overwrite the model.
void TqzNewPagosForm::Pull() {
  if (pushing_) return;
  NewPaymentModel& m = *model_;
  m.MontoText = EditMonto->text().toStdString();
  m.NoDocumento = EditDocumento->text().toStdString();
  m.Detalle = EditDetalle->text().toStdString();
  m.Bancos.Selected = EditBanco->Value();
  m.Tarjetas.Selected = EditTarjetas->Value();
  const int row = ListaPagos->indexOfTopLevelItem(ListaPagos->currentItem());
  // With no current line the index is -1, and the model keeps the selection it had.
  if (row >= 0) m.SelectedLine = row;
}

// Rewrites the controls from the model. The flag stays set until the lists are filled and is
// cleared before the focus moves, so signals raised by the focus change are handled normally.
void TqzNewPagosForm::Push() {
  pushing_ = true;
  const NewPaymentModel& m = *model_;
  const int page = static_cast<int>(m.Pagina);
  // Compared before the page is switched, since afterwards the two would be equal and the focus
  // step below could not tell that the page is new.
  const bool page_changed = Paginas->currentIndex() != page;
  Paginas->setCurrentIndex(page);
  // The currency page.
  B_Bolivares->setText(Q(m.CaptionMonedas[0]));
  B_Dolares->setText(Q(m.CaptionMonedas[1]));
  B_Pesos->setText(Q(m.CaptionMonedas[2]));
  B_Dolares->setVisible(m.DolarVisible);
  L_Dolares->setVisible(m.DolarVisible);
  B_Pesos->setVisible(m.PesoVisible);
  L_Pesos->setVisible(m.PesoVisible);
  LabelBolivares->setText(Q(m.LabelBolivares));
  L_Dolares->setText(Q(m.L_Dolares));
  L_Pesos->setText(Q(m.L_Pesos));
  LabelTotalDocumentos->setVisible(!m.LabelTotalDocumentos.empty());
  LabelTotalDocumentos->setText(QStringLiteral("Total Documento : ") + Q(m.LabelTotalDocumentos));
  // The kind page.
  LabelGrupo->setText(Q(m.GrupoCaption));
  for (std::size_t g = 0; g < 3; ++g) {
    GruposPago[g]->setVisible(m.Grupos[g].Visible);
    // Both sizes are checked because the buttons are made once while the model's groups can be
    // reloaded. Before the first show there are no buttons and the loop does nothing.
    for (std::size_t i = 0; i < group_buttons_[g].size() && i < m.Grupos[g].Buttons.size(); ++i)
      group_buttons_[g][i]->setChecked(m.Grupos[g].Buttons[i].Down);
  }
  if (EditMonto->text().toStdString() != m.MontoText) {
    EditMonto->clear();
    EditMonto->setText(Q(m.MontoText));
  }
  EditMonto->setReadOnly(!m.MontoEditable);
  for (auto [visible, label, edit] :
       {std::tuple<bool, QWidget*, QWidget*>{m.BancoVisible, LabelBanco, EditBanco},
        {m.TarjetasVisible, LabelTarjetas, EditTarjetas},
        {m.DocumentoVisible, LabelDocumento, EditDocumento},
        {m.DetalleVisible, LabelDetalle, EditDetalle}}) {
    label->setVisible(visible);
    edit->setVisible(visible);
  }
  if (grupos_built_) {  // shown once: the look-ups are bound then
    ShowPaymentLookup(*EditBanco, m.Bancos);
    ShowPaymentLookup(*EditTarjetas, m.Tarjetas);
  }
  // A look-up without rows is disabled: its kinds are not offered.
  EditBanco->setEnabled(!m.Bancos.Empty);
  EditTarjetas->setEnabled(!m.Tarjetas.Empty);
  // setText moves the cursor to the end and drops the selection, so a field that already holds the
  // model's text is left alone.
  if (EditDocumento->text().toStdString() != m.NoDocumento) EditDocumento->setText(Q(m.NoDocumento));
  if (EditDetalle->text().toStdString() != m.Detalle) EditDetalle->setText(Q(m.Detalle));
  B_Incluir->setEnabled(m.IncluirEnabled);
  B_Eliminar->setEnabled(m.DeleteEnabled);
  B_Delete010->setEnabled(m.DeleteEnabled);
  // The panels.
  PanelGrid->setVisible(m.PanelGridVisible);
  PanelDown->setVisible(m.PanelDownVisible);
  PanelUp->setVisible(m.PanelUpVisible);
  B_Siguiente->setEnabled(m.SiguienteEnabled);
  // The positions in BotonesVisibles follow the order of the buttons in the lower panel: 0
  // Siguiente, 1 Detalle, 2 Eliminar, 3 Cancelar.
  B_Detalle->setVisible(m.BotonesVisibles[1]);
  B_Detalle->setEnabled(m.DetalleEnabled);
  B_Siguiente->setVisible(m.BotonesVisibles[0]);
  B_Delete010->setVisible(m.BotonesVisibles[2]);
  B_Cancelar->setVisible(m.BotonesVisibles[3]);
  LabelCancelado->setText(Q(m.LabelCancelado));
  LabelCambio->setText(Q(m.LabelCambio));
  LabelSaldo->setText(Q(m.LabelSaldo));
  PushList();
  PushAdelantos(0);
  PushAdelantos(1);
  pushing_ = false;
  // Elsewhere the focus moves only when the page changes. On the kind page it returns to the
  // amount after each command, with the text selected, so the next amount can be typed over it.
  // The :: prefix picks the model's page constants, since the window has widget members with the
  // same names.
  if (page_changed || m.Pagina == ::TabBolivares) {
    if (m.Pagina == ::TabBolivares && isVisible()) {
      EditMonto->setFocus();
      EditMonto->selectAll();
    } else if (m.Pagina == ::TabAdelantos) {
      ListaAdelantos->setFocus();
    } else if (m.Pagina == ::TabAdelantosDolar) {
      ListaAdelantoDolar->setFocus();
    } else if (m.Pagina == ::TabMonedas && isVisible()) {
      B_Bolivares->setFocus();
    }
  }
}

// Rebuilds the rows from the model's lines in the same order, so a row number equals the line's
// index. Pull depends on this when it stores the current row as SelectedLine.
void TqzNewPagosForm::PushList() {
  const NewPaymentModel& m = *model_;
  ListaPagos->clear();
  ListaPagos->setEnabled(m.ListEnabled());
  if (!m.ListEnabled()) {
    new QTreeWidgetItem(ListaPagos);  // the empty placeholder row
    return;
  }
  for (const TNodoLocalPago& line : m.Lines) {
    const std::array<std::string, 5> texts = NewPaymentModel::LineTexts(line);
    auto* item = new QTreeWidgetItem(ListaPagos);
    for (int c = 0; c < 5; ++c) {
      item->setText(c, Q(texts[static_cast<std::size_t>(c)]));
      // Columns 0, 1 and 3 hold the two amounts and the factor, so they are aligned to the right.
      if (c == 0 || c == 1 || c == 3) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
  }
  // Clearing the list lost the selection. It is restored if the index still exists; otherwise no
  // line is selected here.
  if (m.SelectedLine >= 0 && m.SelectedLine < ListaPagos->topLevelItemCount())
    ListaPagos->setCurrentItem(ListaPagos->topLevelItem(m.SelectedLine));
}

// Rebuilds one advance list with one item for each model entry, in order, so that the row of a
// ticked item can be passed to MarcarAdelanto as the entry's index. It must run under pushing_, as
// the ticks set here raise itemChanged.
void TqzNewPagosForm::PushAdelantos(int which) {
  const NewPaymentModel& m = *model_;
  const std::vector<TRegNodoAdelantos>& entries = which == 0 ? m.ListaAdelantos : m.ListaAdelantoDolar;
  QListWidget* list = which == 0 ? ListaAdelantos : ListaAdelantoDolar;
  const int current = list->currentRow();
  list->clear();
  for (const TRegNodoAdelantos& entry : entries) {
    std::string description = entry.Descripcion;
    // Each entry is shown on one line, so line breaks in the description become spaces; a carriage
    // return with a line feed leaves two.
    for (char& c : description)
      if (c == '\n' || c == '\r') c = ' ';
    auto* item = new QListWidgetItem(
        Q(entry.Documento + "  " + FormatDateTime("dd/mm/yyyy", entry.Fecha) + "  " + description + "  " +
          NewPaymentModel::FormatMonto(entry.MontoOperacion) + "  " + NewPaymentModel::FormatMonto(entry.SaldoOperacion)),
        list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(entry.OkMarcado ? Qt::Checked : Qt::Unchecked);
  }
  // Goes back to the row that was current before the rebuild, or to the first row if there was
  // none or the list has become shorter.
  if (list->count() > 0) list->setCurrentRow(current >= 0 && current < list->count() ? current : 0);
  const std::size_t w = static_cast<std::size_t>(which);
  LabelSaldoAdelantos[w]->setText(Q(m.LabelSaldoAdelantos));
  LabelCanceladoAdelantos[w]->setText(Q(m.LabelMontoCanceladoAdelantos));
  LabelMarcado[w]->setText(Q(m.LabelMontoMarcado));
}
