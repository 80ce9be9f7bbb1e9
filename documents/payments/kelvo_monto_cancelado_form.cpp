/*
 * Runs a payment window whose data lives in a ClassicPaymentModel, with the widgets holding little
 * more than what is being typed. An operation on the entry row usually takes one path: PullRow
 * copies the controls into the model, a model method acts, and Push or RefreshList writes the
 * result back. While the code itself changes widgets, pushing_ is raised so that the signal
 * handlers ignore those changes. The entry panel floats over the list, so RefreshList resets the
 * list before PlacePanel measures the row. Keys arrive through FormEventFilter and
 * EditMontoKeyDown, which move between fields, commit the row or abandon it.
 */
#include "documents/payments/kelvo_monto_cancelado_form.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QValidator>
#include <QVBoxLayout>

#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/kelvo_radio_group.h"
#include "core/widgets/password_form.h"
#include "documents/payments/cheque_slip_printer.h"
#include "documents/payments/form_retencion.h"
#include "documents/payments/kelvo_aplicar_nota_form.h"
#include "documents/payments/monto_financiar_form.h"
#include "documents/payments/payment_lookup_combo.h"
#include "core/qt_text.h"

namespace {

// The header sections: "Monto", "Tipo", "Banco", "Detalle del documento".
constexpr int kSectionWidths[4] = {150, 100, 150, 200};
// The delegate, the list's height and the entry panel share this value, so the panel covers
// exactly one drawn row.
constexpr int kRowHeight = 24;
// Key codes the program's other controls send for Up and Enter.
constexpr int kKeyUp = 1500;
constexpr int kKeyEnter = 1501;

// Adds up the widths before `section`: SectionLeft(2) is 150 + 100 = 250, and SectionLeft(4), one
// past the last section, is the full width of 600. The argument must lie between 0 and 4.
int SectionLeft(int section) {
  int left = 0;
  for (int i = 0; i < section; ++i) left += kSectionWidths[i];
  return left;
}

// The detail is stored in the single-byte code page: only characters it
// holds may be typed, so the reference searched is the one stored.
class TWin1252Validator : public QValidator {
 public:
  using QValidator::QValidator;
  // Converts the text to the code page and back: a character that does not survive the trip makes
  // the two strings differ, and Invalid makes the line edit refuse the change. Intermediate is not
  // used, since a longer text could not mend such a character.
  State validate(QString& input, int&) const override {
    const std::string utf8 = input.toStdString();
    return Win1252ToUtf8(Utf8ToWin1252(utf8, '\x01')) == utf8 ? Acceptable : Invalid;
  }
};

}  // namespace

// The items of MasterCancel: the lines, then the entry row.
class TMasterCancelModel : public QAbstractListModel {
 public:
  TMasterCancelModel(ClassicPaymentModel& model, QObject* parent) : QAbstractListModel(parent), model_(model) {}
  // The list is flat, so a valid parent has no children. The count is read live from the payment
  // model, so a line added or removed there must be followed by Reset before the view relies on
  // it.
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : model_.ItemCount(); }
  QVariant data(const QModelIndex& index, int role) const override {
    // The delegate does not paint this text; it draws the column texts itself. The role only tells
    // a line from the entry row, which is empty.
    if (role == Qt::DisplayRole) return model_.IsEntryRow(index.row()) ? QString() : QStringLiteral("Cancelación");
    if (role == Qt::SizeHintRole) return QSize(SectionLeft(4), kRowHeight);
    return {};
  }
  // Announces a full change instead of single insertions and removals. A reset also drops the
  // view's current item, which is why RefreshList selects it again straight afterwards.
  void Reset() {
    beginResetModel();
    endResetModel();
  }

 private:
  // Borrowed from the window, which owns it; this class does not free it.
  ClassicPaymentModel& model_;
};

namespace {

// MasterCancelDrawItem: the row's colour, a rule at the end of each header
// section, and the line's texts unless the line is open in the entry row.
class TMasterCancelDelegate : public QStyledItemDelegate {
 public:
  TMasterCancelDelegate(ClassicPaymentModel& model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
    painter->setPen(palette.mid().color());
    // Each rule falls on the last pixel of its section, at offsets 149, 249, 399 and 599 from the
    // left edge.
    for (int section = 1; section <= 4; ++section) {
      const int x = option.rect.left() + SectionLeft(section) - 1;
      painter->drawLine(x, option.rect.top(), x, option.rect.bottom());
    }
    // A row without a line gets only its background and rules. The same goes for a line being
    // changed, because its values stand in the controls of ItemsPanel.
    TRegMontoCancelado* line = model_.LineAt(index.row());
    if (line == nullptr || line->IsModify) return;
    const std::array<std::string, 4> texts = model_.LineTexts(*line);
    painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
    for (int section = 0; section < 4; ++section) {
      // Leaves 4 pixels free on both sides: the amount's cell starts at offset 4 and is 150 - 8 =
      // 142 wide, so it ends at 146 of 150. Longer texts are cut with an ellipsis to that width.
      const QRect cell(option.rect.left() + SectionLeft(section) + 4, option.rect.top(), kSectionWidths[section] - 8,
                       option.rect.height());
      const int align = (section == 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
      painter->drawText(cell, align, option.fontMetrics.elidedText(Q(texts[static_cast<std::size_t>(section)]),
                                                                    Qt::ElideRight, cell.width()));
    }
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {SectionLeft(4), kRowHeight};
  }

 private:
  ClassicPaymentModel& model_;
};

QPushButton* CanceladoButton(QWidget* parent, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  // An auto-default button in a dialog can be clicked by Enter, while here Enter has to walk
  // through the fields of the row.
  button->setAutoDefault(false);
  return button;
}

TKelvoLookupCombo* LookupCombo(QWidget* parent, const char* name, TPaymentLookup& lookup) {
  auto* combo = new TKelvoLookupCombo(parent);
  combo->setObjectName(QString::fromLatin1(name));
  BindPaymentLookup(*combo, lookup);
  combo->setToolTip(QStringLiteral("Seleccione el banco"));
  // The bank, card and classification combos share tag 2 because they take turns in the same
  // column; the amount has 0, the kind 1, the detail 3 and the list 4.
  SetComponentTag(combo, 2);
  return combo;
}

}  // namespace

// Members are initialised in the order they are declared, model_ before modules_, so the model is
// built from the parameter and not from the member, which is not bound yet at that point.
TKelvoMontoCanceladoForm::TKelvoMontoCanceladoForm(TKelvoDataModules& modules, uint8_t origen_modulo,
                                                   QWidget* parent)
    : TEForm(parent),
      model_(std::make_unique<ClassicPaymentModel>(modules, origen_modulo)),
      modules_(modules) {
  setObjectName(QStringLiteral("KelvoMontoCanceladoForm"));
  setWindowTitle(QStringLiteral("Forma de Pago"));
  // Lets the model ask for a password without knowing about windows. The lambda captures this
  // window, which owns the model, and reads SourceDocument at the time of the call rather than
  // now.
  model_->MasterPassWordTransaction = [this](const std::string& caption) {
    return ::MasterPassWordTransaction(modules_, caption, 1, model_->SourceDocument, this);
  };
  // The combos, the list model and the delegate are bound to *model_ in here, so the model has to
  // exist before this call.
  BuildControls();
  InstallDialogs();
}

// Defined here because the header only forward-declares the dialog classes held by unique_ptr, and
// deleting them needs their full definitions.
TKelvoMontoCanceladoForm::~TKelvoMontoCanceladoForm() = default;

void TKelvoMontoCanceladoForm::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  LabelTitulo = new QLabel(this);
  LabelTitulo->setObjectName(QStringLiteral("LabelTitulo"));
  LabelTotal = new QLabel(this);
  LabelTotal->setObjectName(QStringLiteral("LabelTotal"));
  QFont big = LabelTotal->font();
  big.setBold(true);
  big.setPointSize(big.pointSize() + 2);
  LabelTotal->setFont(big);
  LabelTotal->setMinimumWidth(390);
  GroupMoneda = new TKelvoRadioGroup(this);
  GroupMoneda->setObjectName(QStringLiteral("GroupMoneda"));
  GroupMoneda->setTitle(QStringLiteral("Moneda"));
  // Two blank items create the radio buttons now, so that BuildControls can connect them;
  // InicializarMontoCancelado writes the currency names into them later.
  GroupMoneda->SetItems({QString(), QString()});
  LabelFactor = new QLabel(this);
  LabelFactor->setObjectName(QStringLiteral("LabelFactor"));
  auto* title = new QHBoxLayout;
  auto* title_texts = new QVBoxLayout;
  title_texts->addWidget(LabelTitulo);
  title_texts->addWidget(LabelTotal);
  title_texts->addWidget(LabelFactor);
  title->addLayout(title_texts, 1);
  title->addWidget(GroupMoneda);
  layout->addLayout(title);

  // A QHeaderView takes its sections from a model. This one has no rows and only carries the
  // captions, the third of which Push rewrites to suit the row.
  header_model_ = new QStandardItemModel(0, 4, this);
  header_model_->setHorizontalHeaderLabels({QStringLiteral("Monto"), QStringLiteral("Tipo"), QStringLiteral("Banco"),
                                            QStringLiteral("Detalle del documento")});
  Pages = new QStackedWidget(this);
  Pages->setObjectName(QStringLiteral("Pages"));
  auto* lines_page = new QWidget(Pages);
  auto* lines_layout = new QVBoxLayout(lines_page);
  lines_layout->setContentsMargins(0, 0, 0, 0);
  TitulosHeader = new QHeaderView(Qt::Horizontal, lines_page);
  TitulosHeader->setObjectName(QStringLiteral("TitulosHeader"));
  TitulosHeader->setModel(header_model_);
  // The columns must not be resizable: the delegate and the entry controls are placed from
  // kSectionWidths and would not follow a dragged border.
  TitulosHeader->setSectionResizeMode(QHeaderView::Fixed);
  for (int i = 0; i < 4; ++i) TitulosHeader->resizeSection(i, kSectionWidths[i]);
  TitulosHeader->setFixedSize(SectionLeft(4) + 4, TitulosHeader->sizeHint().height());
  lines_layout->addWidget(TitulosHeader);

  MasterCancel = new QListView(lines_page);
  MasterCancel->setObjectName(QStringLiteral("MasterCancel"));
  SetComponentTag(MasterCancel, 4);
  list_model_ = new TMasterCancelModel(*model_, this);
  MasterCancel->setModel(list_model_);
  MasterCancel->setItemDelegate(new TMasterCancelDelegate(*model_, this));
  MasterCancel->setUniformItemSizes(true);
  // Room for ten rows: 600 + 4 = 604 pixels wide and 24 * 10 + 4 = 244 high. Further lines are
  // reached by scrolling.
  MasterCancel->setFixedSize(SectionLeft(4) + 4, kRowHeight * 10 + 4);
  MasterCancel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The view's own editors stay off, since a line is changed through ItemsPanel.
  MasterCancel->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lines_layout->addWidget(MasterCancel);
  lines_layout->addStretch(1);  // header and list stay together when the advances page is taller
  Pages->addWidget(lines_page);
  layout->addWidget(Pages);

  // As a child of the viewport, and not of the list, the panel uses the same coordinates that
  // visualRect returns, so PlacePanel needs no conversion.
  ItemsPanel = new QFrame(MasterCancel->viewport());
  ItemsPanel->setObjectName(QStringLiteral("ItemsPanel"));
  // Without a filled background the row drawn underneath would show between the controls.
  ItemsPanel->setAutoFillBackground(true);
  EditMonto = new TKelvoNumberEdit(ItemsPanel);
  EditMonto->setObjectName(QStringLiteral("EditMonto"));
  EditMonto->KelvoNumberObject().SetDecimales(Settings().DecimalAllowMto);
  EditMonto->KelvoNumberObject().SetMaxValor(Currency::Parse("99999999999999.99"));
  EditMonto->SetPorcent(Ambos);
  EditMonto->setAlignment(Qt::AlignRight);
  EditMonto->setToolTip(QStringLiteral("Indique el monto a cancelar"));
  SetComponentTag(EditMonto, 0);
  EditTipo = new QComboBox(ItemsPanel);
  EditTipo->setObjectName(QStringLiteral("EditTipo"));
  EditTipo->setToolTip(QStringLiteral("Seleccione el tipo de pago"));
  SetComponentTag(EditTipo, 1);
  EditBanco = LookupCombo(ItemsPanel, "EditBanco", model_->Bancos);
  EditTarjetas = LookupCombo(ItemsPanel, "EditTarjetas", model_->Tarjetas);
  EditClasificacion = LookupCombo(ItemsPanel, "EditClasificacion", model_->Clasificaciones);
  EditDetalle = new QLineEdit(ItemsPanel);
  EditDetalle->setObjectName(QStringLiteral("EditDetalle"));
  EditDetalle->setMaxLength(50);
  EditDetalle->setValidator(new TWin1252Validator(EditDetalle));
  EditDetalle->setToolTip(QStringLiteral("Indique detalle del movimiento"));
  SetComponentTag(EditDetalle, 3);
  EditMonto->setGeometry(0, 0, kSectionWidths[0] - 2, kRowHeight);
  EditTipo->setGeometry(SectionLeft(1), 0, kSectionWidths[1] - 2, kRowHeight);
  // These three lie on top of one another in the third column; Push shows or hides each one from
  // the flags in Row.Third.
  for (TKelvoLookupCombo* combo : {EditBanco, EditTarjetas, EditClasificacion})
    combo->setGeometry(SectionLeft(2), 0, kSectionWidths[2] - 2, kRowHeight);
  EditDetalle->setGeometry(SectionLeft(3), 0, kSectionWidths[3] - 1, kRowHeight);
  ItemsPanel->hide();

  auto* sums = new QHBoxLayout;
  auto* paid_caption = new QLabel(QStringLiteral("Cancelado :"), this);
  LabelCancelado = new QLabel(this);
  LabelCancelado->setObjectName(QStringLiteral("LabelCancelado"));
  LabelCancelado->setFont(big);
  LabelCancelado->setMinimumWidth(180);
  LabelVuelto = new QLabel(this);
  LabelVuelto->setObjectName(QStringLiteral("LabelVuelto"));
  LabelVuelto->setFont(big);
  sums->addWidget(paid_caption);
  sums->addWidget(LabelCancelado);
  sums->addStretch(1);
  LabelInteres = new QLabel(this);
  LabelInteres->setObjectName(QStringLiteral("LabelInteres"));
  sums->addWidget(LabelInteres);
  sums->addWidget(LabelVuelto);
  layout->addLayout(sums);

  auto* buttons = new QHBoxLayout;
  B_Aceptar001 = CanceladoButton(this, "B_Aceptar001", QStringLiteral("&Aceptar"));
  B_Cancelar002 = CanceladoButton(this, "B_Cancelar002", QStringLiteral("&Cancelar"));
  B_Adelantos = CanceladoButton(this, "B_Adelantos", QStringLiteral("A&delantos"));
  B_OtraCuenta = CanceladoButton(this, "B_OtraCuenta", QStringLiteral("&Otra Cuenta"));
  B_Borrar010 = CanceladoButton(this, "B_Borrar010", QStringLiteral("&Borrar"));
  B_Financiar = CanceladoButton(this, "B_Financiar", QStringLiteral("&Financiar"));
  B_Retenciones = CanceladoButton(this, "B_Retenciones", QStringLiteral("&Retenciones"));
  B_DetalleGiros = CanceladoButton(this, "B_DetalleGiros", QStringLiteral("&Detalle Giros"));
  B_Cheque = CanceladoButton(this, "B_Cheque", QStringLiteral("&Cheque"));
  for (QPushButton* b : {B_Aceptar001, B_Cancelar002, B_Adelantos, B_OtraCuenta, B_Borrar010, B_Financiar,
                         B_Retenciones, B_DetalleGiros, B_Cheque})
    buttons->addWidget(b);
  buttons->addStretch(1);
  layout->addLayout(buttons);

  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { B_Aceptar001Click(); });
  connect(B_Cancelar002, &QPushButton::clicked, this, [this] { B_Cancelar002Click(); });
  connect(B_Borrar010, &QPushButton::clicked, this, [this] { B_Borrar010Click(); });
  connect(B_Adelantos, &QPushButton::clicked, this, [this] { B_AdelantosClick(); });
  connect(B_OtraCuenta, &QPushButton::clicked, this, [this] { B_OtraCuentaClick(); });
  connect(B_Financiar, &QPushButton::clicked, this, [this] { B_FinanciarClick(); });
  connect(B_Retenciones, &QPushButton::clicked, this, [this] { CalcularYMostrar(true); });
  BuildAdelantos();
  // This signal also fires when code sets the index. Without the pushing_ test, the
  // setCurrentIndex in Push would run PullRow halfway through, and the detail not yet written to
  // its control would be overwritten in the model by the old text.
  connect(EditTipo, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (pushing_) return;
    PullRow();
    model_->EditTipoChange(index);
    Push();
  });
  // Unlike currentIndexChanged, this fires only on the user's choice, and also when the same kind
  // is chosen again, so it needs no pushing_ test.
  connect(EditTipo, &QComboBox::activated, this, [this](int index) {
    PullRow();
    if (model_->EditTipoCloseUp(index)) Push();
  });
  // A bank or card typed that is not in the list is refused, and the list
  // goes back to its first record.
  RefuseUnlistedPaymentLookup(*EditBanco, model_->Bancos);
  RefuseUnlistedPaymentLookup(*EditTarjetas, model_->Tarjetas);
  // A name not in this list is given to the model as a new record. An empty code leaves `accept`
  // as it came; otherwise the look-up is refreshed before the text is accepted.
  connect(EditClasificacion, &TKelvoLookupCombo::NotInList, this, [this](const QString& text, bool& accept) {
    const std::string code = model_->InsertClasificacion(text.toStdString());
    if (code.empty()) return;  // a failing insert is ignored
    EditClasificacion->RefreshLookup();
    accept = true;
  });
  // The amount takes the focus even when EditarLinea returns false, provided the row is open.
  // RefreshList comes first because it shows and places the panel.
  connect(MasterCancel, &QListView::doubleClicked, this, [this] {
    if (model_->EditarLinea()) RefreshList();
    if (ItemsPanel->isVisible()) EditMonto->setFocus();
  });
  // Stores what was typed before closing the row and moving ItemIndex to the new line. The
  // connection is to the selection model that setModel created, so it must be made after that call
  // and again if the list ever gets another model.
  connect(MasterCancel->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (pushing_ || !current.isValid()) return;
            PullRow();
            model_->DisablePanel();
            model_->ItemIndex = current.row();
            model_->CheckStatusBotones();
            RefreshList();
          });
  // Switching currency toggles two buttons, one off and one on; the `checked` test lets only the
  // second through, so the model is told once per switch.
  for (QRadioButton* radio : GroupMoneda->findChildren<QRadioButton*>()) {
    connect(radio, &QRadioButton::toggled, this, [this](bool checked) {
      if (pushing_ || !checked) return;
      PullRow();
      KelvoAplicarNotaForm.reset();  // the note dialog goes with the spread
      model_->GroupMonedaClick(GroupMoneda->ItemIndex());
      RefreshList();
    });
  }
}

void TKelvoMontoCanceladoForm::InicializarMontoCancelado() {
  model_->InicializarMontoCancelado();
  // Adding the first item to an empty combo moves its index from -1 to 0, and the flag keeps that
  // from reaching EditTipoChange. The items follow the order of Kinds, as the combo's position is
  // what PullRow stores in KindIndex.
  pushing_ = true;
  EditTipo->clear();
  for (const TNodoTipoPago& kind : model_->Kinds) EditTipo->addItem(Q(kind.Nombre));
  pushing_ = false;
  const QStringList captions = {Q(model_->DescripMonedaLocal), Q(model_->DescripMonedaExt)};
  // Relies on the buttons being found in the order they were created, local currency first and
  // foreign second. The loop stops at the shorter of the two lists.
  const QList<QRadioButton*> radios = GroupMoneda->findChildren<QRadioButton*>();
  for (int i = 0; i < radios.size() && i < captions.size(); ++i) radios[i]->setText(captions[i]);
  // Runs without showing the dialog, and only while the model reports no withholdings, so showing
  // the window again does not repeat the step once they are there.
  if (!model_->ActiveCodeRetencion.empty() && !model_->HasRetencionesCreadas()) CalcularYMostrar(false);
  RefreshList();
}

void TKelvoMontoCanceladoForm::showEvent(QShowEvent* event) {
  // Clears the result of an earlier showing, so a window shown again does not start out as
  // accepted.
  OkCancelado = false;
  TEForm::showEvent(event);
  InicializarMontoCancelado();
  // The amount holds the keyboard, its text selected, as soon as the window
  // shows: what the clerk types at once replaces it. Given again once the
  // window is active, which the platform may activate after this event.
  auto focus_amount = [this] {
    if (!ItemsPanel->isVisible()) return;
    EditMonto->setFocus(Qt::OtherFocusReason);
    EditMonto->selectAll();
  };
  focus_amount();
  // Passing the window as context drops the call if the window is destroyed before the event loop
  // gets to it.
  QTimer::singleShot(0, this, focus_amount);
  // Started only if the model asks for the warning and has no advance yet.
  if (model_->WarningAdelantos && !model_->HasAdelanto()) Timer(500, [this] { TimerLoadTimer(); });
}

// Must run before a model operation that ends in Push, or Push would put the model's older values
// back over what has just been typed.
void TKelvoMontoCanceladoForm::PullRow() {
  TEntryRow& row = model_->Row;
  row.MontoText = EditMonto->text().toStdString();
  row.KindIndex = EditTipo->currentIndex();
  row.Detalle = EditDetalle->text().toStdString();
  // Hidden combos are read as well as the visible one. An empty or unlisted value leaves the
  // look-up's Selected as it was, so pulling does not clear an earlier choice.
  const std::pair<TKelvoLookupCombo*, TPaymentLookup*> combos[] = {
      {EditBanco, &model_->Bancos}, {EditTarjetas, &model_->Tarjetas}, {EditClasificacion, &model_->Clasificaciones}};
  for (const auto& [combo, lookup] : combos) {
    // A classification typed in is chosen by the model, by its new code.
    if (!combo->Value().empty() && lookup->Locate(combo->Value())) lookup->Selected = combo->Value();
  }
}

void TKelvoMontoCanceladoForm::Push() {
  const ClassicPaymentModel& m = *model_;
  // The flag does not nest: Push lowers it at the end whatever it was before, so a caller that
  // still needs it raised must not call Push in between. RefreshList lowers its own first.
  pushing_ = true;
  LabelTitulo->setText(Q(m.TitleText));
  LabelTotal->setText(Q(m.LabelTotal));
  LabelFactor->setVisible(m.EsImportada);
  LabelFactor->setText(QStringLiteral("Factor de cambio : ") + Q(m.FactorText));
  LabelCancelado->setText(Q(m.LabelCancelado));
  LabelVuelto->setText(Q(m.LabelVuelto));
  LabelVuelto->setVisible(m.VueltoVisible);
  GroupMoneda->setVisible(m.GroupMonedaVisible());
  GroupMoneda->setEnabled(m.GroupMonedaEnabled);
  GroupMoneda->SetItemIndex(m.GroupMoneda);
  B_Borrar010->setEnabled(m.BorrarEnabled);
  B_Retenciones->setVisible(m.RetencionesVisible);
  B_OtraCuenta->setVisible(m.OtraCuentaVisible);
  B_DetalleGiros->setVisible(m.OtraCuentaVisible);
  B_Cheque->setVisible(m.OtraCuentaVisible);
  B_Financiar->setVisible(m.ViewFinanciamiento);
  B_Adelantos->setVisible(m.AdelantosVisible);
  LabelInteres->setVisible(m.ViewFinanciamiento);
  LabelInteres->setText(Q(m.LabelInteres));
  B_Adelantos->setText(Q(m.AdelantosCaption));
  B_Cheque->setEnabled(m.Row.ChequeEnabled);
  B_DetalleGiros->setEnabled(m.Row.DetalleGirosEnabled);

  const TEntryRow& row = m.Row;
  // Texts are written only when they differ, because setText moves the cursor to the end and drops
  // the selection, which would disturb someone typing.
  if (EditMonto->text().toStdString() != row.MontoText) EditMonto->setText(Q(row.MontoText));
  if (EditTipo->currentIndex() != row.KindIndex) EditTipo->setCurrentIndex(row.KindIndex);
  if (EditDetalle->text().toStdString() != row.Detalle) EditDetalle->setText(Q(row.Detalle));
  const struct {
    TKelvoLookupCombo* Combo;
    const TPaymentLookup& Lookup;
    bool Visible, Enabled;
  } combos[] = {{EditBanco, m.Bancos, row.Third.BancoVisible, row.Third.BancoEnabled},
                {EditTarjetas, m.Tarjetas, row.Third.TarjetasVisible, row.Third.TarjetasEnabled},
                {EditClasificacion, m.Clasificaciones, row.Third.ClasificacionVisible,
                 row.Third.ClasificacionEnabled}};
  // Each combo gets its flags on every Push, so one left over from another kind of payment does
  // not stay on top of the one now in use.
  for (const auto& c : combos) {
    c.Combo->setVisible(c.Visible);
    c.Combo->setEnabled(c.Enabled);
    ShowPaymentLookup(*c.Combo, c.Lookup);
  }
  header_model_->setHeaderData(2, Qt::Horizontal, Q(row.Third.Caption));
  pushing_ = false;
}

void TKelvoMontoCanceladoForm::RefreshList() {
  // ItemCount() - 1 is the last item: with two lines followed by the entry row the count is 3, and
  // ActivePanel receives 2.
  ClassicPaymentModel& m = *model_;
  // The row appears where the list draws the selected entry row, or when
  // the list holds nothing else.
  if (!m.Row.Visible && (m.IsEntryRow(m.ItemIndex) || m.ItemCount() == 1)) m.ActivePanel(m.ItemCount() - 1);
  // Otherwise setCurrentIndex would run the currentChanged handler, which closes the row just
  // opened and calls this method again.
  pushing_ = true;
  list_model_->Reset();
  MasterCancel->setCurrentIndex(list_model_->index(m.ItemIndex));
  pushing_ = false;
  Push();
  // Comes last because selecting the item may scroll the list, and the panel has to be measured
  // after that.
  PlacePanel();
}

void TKelvoMontoCanceladoForm::PlacePanel() {
  const ClassicPaymentModel& m = *model_;
  if (!m.Row.Visible) {
    ItemsPanel->hide();
    return;
  }
  // Starts from the last item, the entry row, and moves to a line flagged IsModify if there is
  // one. With two lines and the second being changed, `item` goes from 2 to 1.
  int item = m.ItemCount() - 1;
  for (int i = 0; i < static_cast<int>(m.Lines.size()); ++i)
    if (m.Lines[static_cast<std::size_t>(i)]->IsModify) item = i;
  const QRect rect = MasterCancel->visualRect(list_model_->index(item));
  ItemsPanel->setGeometry(0, rect.top(), MasterCancel->viewport()->width(), kRowHeight);
  ItemsPanel->show();
  ItemsPanel->raise();
}

void TKelvoMontoCanceladoForm::ActiveItems() {
  PullRow();
  // Tag is 1 for a new line and 0 for an existing one being changed. It is read before the model
  // call, which may alter the row.
  const bool was_new = model_->Row.Tag == 1;
  const bool accepted = model_->ActiveItems();
  RefreshList();
  // An accepted change returns to the list. After a new line, or a refusal, the amount takes the
  // focus if the row is still open, ready for the next entry or a correction.
  if (accepted && !was_new) MasterCancel->setFocus();
  else if (ItemsPanel->isVisible()) EditMonto->setFocus();
}

// Enter on the detail, the last field, commits the whole row instead of moving on.
void TKelvoMontoCanceladoForm::FocusNext(QWidget* from) {
  const TThirdColumn& third = model_->Row.Third;
  if (from == EditMonto) {
    EditTipo->setFocus();
  } else if (from == EditTipo) {
    // A disabled control cannot take the focus, so a combo that is shown but disabled is passed
    // over in favour of the detail. The cast gives both branches of the conditional one pointer
    // type.
    if (third.ClasificacionVisible) (third.ClasificacionEnabled ? static_cast<QWidget*>(EditClasificacion) : EditDetalle)->setFocus();
    else if (third.TarjetasVisible) (third.TarjetasEnabled ? static_cast<QWidget*>(EditTarjetas) : EditDetalle)->setFocus();
    else if (third.BancoEnabled) EditBanco->setFocus();
    else EditDetalle->setFocus();
  } else if (from == EditBanco || from == EditTarjetas || from == EditClasificacion) {
    EditDetalle->setFocus();
  } else if (from == EditDetalle) {
    ActiveItems();
  }
}

void TKelvoMontoCanceladoForm::FocusPrevious(QWidget* from) {
  const TThirdColumn& third = model_->Row.Third;
  if (from == EditMonto) {
    // There is no line above the first item, so the key does nothing there. Further down the typed
    // values are stored, the row is closed and the line above is selected: from item 2, ItemIndex
    // becomes 1.
    if (model_->ItemIndex <= 0) return;
    PullRow();
    model_->DisablePanel();
    --model_->ItemIndex;
    model_->CheckStatusBotones();
    RefreshList();
    MasterCancel->setFocus();
  } else if (from == EditTipo) {
    EditMonto->setFocus();
  } else if (from == EditBanco || from == EditTarjetas || from == EditClasificacion) {
    EditTipo->setFocus();
  } else if (from == EditDetalle) {
    // Goes back to the third column's combo only if it is both shown and enabled; otherwise it
    // skips to the kind, mirroring FocusNext.
    if (third.ClasificacionVisible && third.ClasificacionEnabled) EditClasificacion->setFocus();
    else if (third.TarjetasVisible && third.TarjetasEnabled) EditTarjetas->setFocus();
    else if (third.BancoVisible && third.BancoEnabled) EditBanco->setFocus();
    else EditTipo->setFocus();
  }
}

bool TKelvoMontoCanceladoForm::EditMontoKeyDown(QWidget* control, int key) {
  const bool combo_open = (control == EditBanco && EditBanco->PopupShown()) ||
                          (control == EditTarjetas && EditTarjetas->PopupShown()) ||
                          (control == EditClasificacion && EditClasificacion->PopupShown());
  if (control == MasterCancel) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == kKeyEnter) {
      if (model_->EditarLinea()) RefreshList();
      if (ItemsPanel->isVisible()) EditMonto->setFocus();
      return true;
    }
    // Up on the first row is used up here; row() is -1 when nothing is current, which the test
    // also covers. Other keys are left to the list's own navigation.
    if ((key == Qt::Key_Up || key == Qt::Key_PageUp || key == kKeyUp) && MasterCancel->currentIndex().row() <= 0)
      return true;
    return false;
  }
  // An open list of banks, cards or classifications needs the arrows, Enter and Escape for itself.
  if (combo_open) return false;
  // Down and Up change field even in the kind combo, where they would otherwise step through the
  // items and alter the payment.
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
    case kKeyEnter:
      FocusNext(control);
      return true;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case kKeyUp:
      FocusPrevious(control);
      return true;
    case Qt::Key_Escape: {
      PullRow();
      // Read before Escape() for the same reason as in ActiveItems. Returning true also keeps the
      // key from the dialog, which would close on Escape.
      const bool editing = model_->Row.Tag == 0;
      model_->Escape();
      RefreshList();
      if (editing) MasterCancel->setFocus();
      else EditMonto->setFocus();
      return true;
    }
    default: return false;
  }
}

bool TKelvoMontoCanceladoForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* widget = qobject_cast<QWidget*>(watched);
    const bool ours = widget == EditMonto || widget == EditTipo || widget == EditBanco || widget == EditTarjetas ||
                      widget == EditClasificacion || widget == EditDetalle || widget == MasterCancel;
    // A key that was used stops here; one that was not goes on to the base class and then to the
    // control.
    if (ours && EditMontoKeyDown(widget, static_cast<QKeyEvent*>(event)->key())) return true;
  } else if (event->type() == QEvent::FocusIn && watched == MasterCancel && ItemsPanel->isVisible()) {
    // The list passes the focus on to the open row.
    QTimer::singleShot(0, EditMonto, [this] { EditMonto->setFocus(); });
  }
  return TEForm::FormEventFilter(watched, event);
}

void TKelvoMontoCanceladoForm::B_Aceptar001Click() {
  // Set before done(), which ends the modal run, so the caller finds the flag ready.
  OkCancelado = true;
  done(mrOk);
}

// Leaves OkCancelado at the false that showEvent gave it.
void TKelvoMontoCanceladoForm::B_Cancelar002Click() { done(mrCancel); }

void TKelvoMontoCanceladoForm::B_Borrar010Click() {
  // Keeps what is typed in the open row, since RefreshList ends by writing the model's row into
  // the controls.
  PullRow();
  model_->B_Borrar010Click();
  RefreshList();
}
