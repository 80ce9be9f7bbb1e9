/*
 * Shows the lot costs editor as a Qt window and lends it to the product screen through a small
 * adapter. The figures live in the model: typed text goes to it as it changes, and leaving a
 * field, choosing a rounding kind or clicking an exempt box runs a model operation through Act,
 * after which Refresh copies the model's state back to the widgets. While refreshing_ is set, the
 * guarded handlers ignore widget changes, so that copy is not taken for typing. The product
 * screen's adapter sets the model's switches first and then runs the window, because showEvent
 * reads them to decide what is visible, editable and focused.
 */
#include "inventory/editors/lot_costs_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/price_rounding.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/shown_event_filter.h"
#include "inventory/editors/product_editors.h"
#include "core/qt_text.h"

namespace {

// The "*" takes its precision from the first argument, so the list shows DecimalAllowMto decimals.
// Width 20 pads short amounts with blanks, hence the trim.
std::string Amount(Currency value) {
  return TrimI(Format("%20.*N", {Settings().DecimalAllowMto, value}), false, '\0');
}

// Rates take their own route: leaving one runs RateChanged with the tax index instead of
// FieldLeft, and typing in one sends no KeyPress to the model.
bool IsRate(TLotField field) { return field == TLotField::Tasa1 || field == TLotField::Tasa2; }

}  // namespace

// Builds every control, even those the settings hide, so that Refresh and showEvent can address
// them without testing for null. The number edits must go through AddNumber, which enters them in
// numbers_, the list the rest of the window works from.
TKelvoCostosLoteForm::TKelvoCostosLoteForm(QWidget* parent) : TEForm(parent) {
  setObjectName("KelvoCostosLoteForm");
  setWindowTitle("Costos por lote");
  SetComponentTag(this, kCostosLoteTag);
  RealHelpTopic = kCostosLoteHelp;
  const TKelvoSettings& settings = Settings();
  auto* layout = new QVBoxLayout(this);

  top_ = new QGroupBox(this);
  top_->setObjectName("PanelTop");
  auto* top = new QGridLayout(top_);
  // The index 0 or 1 is also the tax number the model's Exento, ExemptClicked and RateChanged
  // expect, and the grid row.
  for (int tax = 0; tax < 2; ++tax) {
    auto* caption = new QLabel(Q(tax == 0 ? settings.TituloImpuesto1 : settings.TituloImpuesto2), top_);
    caption->setObjectName(tax == 0 ? "LabelImpuesto1" : "LabelImpuesto2");
    TKelvoNumberEdit* rate = AddNumber(top_, tax == 0 ? "Impuesto1" : "Impuesto2", tax == 0 ? TLotField::Tasa1 : TLotField::Tasa2);
    CheckExento[tax] = new QCheckBox(Q(settings.NameExento), top_);
    CheckExento[tax]->setObjectName(tax == 0 ? "CheckExento1" : "CheckExento2");
    SetComponentTag(CheckExento[tax], tax);
    // Connected to clicked, not toggled: setChecked in Refresh does not emit clicked, so restoring
    // the box from the model does not run the exempt operation again.
    connect(CheckExento[tax], &QCheckBox::clicked, this,
            [this, tax](bool checked) { Act([&] { model_.ExemptClicked(tax, checked); }); });
    // A tax switched off in the settings keeps its three widgets, merely hidden; Refresh goes on
    // writing to them.
    const bool active = tax == 0 ? settings.Impuesto1 : settings.Impuesto2;
    for (QWidget* w : std::initializer_list<QWidget*>{caption, rate, CheckExento[tax]}) w->setVisible(active);
    top->addWidget(caption, tax, 0);
    top->addWidget(rate, tax, 1);
    top->addWidget(CheckExento[tax], tax, 2);
  }
  auto* cost_caption = new QLabel("Costo Actual :", top_);
  cost_caption->setObjectName("LabelCosto");
  top->addWidget(cost_caption, 2, 0);
  top->addWidget(AddNumber(top_, "Costo", TLotField::Costo), 2, 1);
  B_Importado = new QPushButton("I&mportado", top_);
  B_Importado->setObjectName("B_Importado");
  B_Importado->setAutoDefault(false);
  B_Importado->hide();
  connect(B_Importado, &QPushButton::clicked, this, &TKelvoCostosLoteForm::OpenImportado);
  top->addWidget(B_Importado, 2, 2);
  auto* expiry_caption = new QLabel("Vencimiento :", top_);
  expiry_caption->setObjectName("LabelVencimiento");
  EditVencimiento = new QLineEdit(top_);
  EditVencimiento->setObjectName("EditVencimiento");
  EditVencimiento->setMaxLength(10);
  // textChanged also fires on setText, so the guard is needed to keep Refresh from writing its own
  // text back to the model.
  connect(EditVencimiento, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!refreshing_) model_.EditVencimiento = text.toStdString();
  });
  top->addWidget(expiry_caption, 3, 0);
  top->addWidget(EditVencimiento, 3, 1);
  // The adjusted cost is kept but never shown.
  TKelvoNumberEdit* adjusted = AddNumber(top_, "CostoAjustado", TLotField::CostoAjustado);
  adjusted->hide();
  layout->addWidget(top_);

  // The box takes the title the model holds at construction. Refresh reads PageTitle again, but
  // for the list headings.
  page_ = new QGroupBox(Q(model_.PageTitle), this);
  page_->setObjectName("TabPrecio1");
  auto* page = new QGridLayout(page_);
  page->addWidget(new QLabel("Utilidad :", page_), 0, 0);
  page->addWidget(AddNumber(page_, "Utilidad", TLotField::Utilidad), 0, 1);
  LabelPorcentUt = new QLabel(page_);
  LabelPorcentUt->setObjectName("Label_PorcentUt");
  page->addWidget(LabelPorcentUt, 0, 2);
  page->addWidget(new QLabel("Redondeo :", page_), 1, 0);
  TipoRedondeo = new QComboBox(page_);
  TipoRedondeo->setObjectName("TipoRedondeo");
  // The position in the list is the rounding kind itself: activated passes the index on as the
  // kind, and Refresh selects the item numbered TipoRedondeo(). The captions must therefore stay
  // in the order of the kinds.
  for (const char* caption : kRoundingCaptions) TipoRedondeo->addItem(caption);
  // Only a clerk's choice runs the rounding change.
  connect(TipoRedondeo, &QComboBox::activated, this, [this](int kind) { Act([&] { model_.RoundingChosen(kind); }); });
  page->addWidget(TipoRedondeo, 1, 1);
  const bool any_tax = settings.Impuesto1 || settings.Impuesto2;
  const struct {
    QString caption;
    const char* name;
    TLotField field;
    bool visible;
  } rows[] = {{"Sin Impuesto :", "SinImpuesto", TLotField::SinImpuesto, any_tax},
              {"Impuesto  1:", "Impuesto1Precio", TLotField::Impuesto1, settings.Impuesto1},
              {"Impuesto 2 :", "Impuesto2Precio", TLotField::Impuesto2, settings.Impuesto2},
              {Q(SinPuntos(settings.PreciosInv[0]).empty() ? std::string("Total") : SinPuntos(settings.PreciosInv[0])) +
                   " Total :",
               "Total", TLotField::Total, true}};
  // Rows 0 and 1 hold the margin and the rounding. The four prices take rows 2 to 5 whether
  // visible or not, so the lot number lands on row 6 and the buttons on row 7 under any settings.
  int row = 2;
  for (const auto& r : rows) {
    auto* caption = new QLabel(r.caption, page_);
    TKelvoNumberEdit* edit = AddNumber(page_, r.name, r.field);
    caption->setVisible(r.visible);
    edit->setVisible(r.visible);
    // Taxes follow from the price; the total is typed only without both taxes.
    if (r.field == TLotField::Impuesto1 || r.field == TLotField::Impuesto2) edit->setReadOnly(true);
    // showEvent leaves the taxes and the total out when it sets read-only states, so what is
    // decided here lasts for the life of the window.
    if (r.field == TLotField::Total) edit->setReadOnly(settings.Impuesto1 && settings.Impuesto2);
    page->addWidget(caption, row, 0);
    page->addWidget(edit, row++, 1);
  }
  page->addWidget(new QLabel("Lote :", page_), row, 0);
  EditLote = new QLineEdit(page_);
  EditLote->setObjectName("EditLote");
  EditLote->setMaxLength(settings.KLOTE);
  // textEdited fires for the clerk's typing and not for setText, so no refreshing_ test is needed,
  // and showing a selected lot does not switch B_Grabar off.
  connect(EditLote, &QLineEdit::textEdited, this, [this](const QString& text) {
    model_.EditLote = text.toStdString();
    B_Grabar->setEnabled(false);  // a new number is a new lot
  });
  page->addWidget(EditLote, row, 1);
  CheckActivo = new QCheckBox("Activo", page_);
  CheckActivo->setObjectName("CheckActivo");
  // toggled also fires when Refresh calls setChecked, so unlike the exempt boxes this one needs
  // the guard.
  connect(CheckActivo, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_) model_.Activo = on;
  });
  page->addWidget(CheckActivo, row++, 2);
  auto* buttons = new QHBoxLayout;
  B_Incluir = new QPushButton("&Incluir", page_);
  B_Incluir->setObjectName("B_Incluir");
  SetComponentTag(B_Incluir, 0);
  B_Grabar = new QPushButton("&Grabar", page_);
  B_Grabar->setObjectName("B_Grabar");
  SetComponentTag(B_Grabar, 1);
  B_Aceptar = new QPushButton("&Aceptar", page_);
  B_Aceptar->setObjectName("B_Aceptar");
  // An auto-default button in a Qt dialog is pressed by Enter. With that off, Enter in a price
  // field does not press one of these three.
  for (QPushButton* button : {B_Incluir, B_Grabar, B_Aceptar}) {
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  connect(B_Incluir, &QPushButton::clicked, this, [this] { IncluirClick(false); });
  connect(B_Grabar, &QPushButton::clicked, this, [this] { IncluirClick(true); });
  connect(B_Aceptar, &QPushButton::clicked, this, [this] { done(mrOk); });
  page->addLayout(buttons, row, 0, 1, 3);
  layout->addWidget(page_);

  // Starts with no rows; Refresh creates them, and keeps at least one.
  ListLotes = new QTableWidget(0, 4, this);
  ListLotes->setObjectName("ListLotes");
  ListLotes->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListLotes->setSelectionMode(QAbstractItemView::SingleSelection);
  ListLotes->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListLotes->verticalHeader()->hide();
  const int widths[] = {92, 92, 85, 120};
  for (int column = 0; column < 4; ++column) ListLotes->setColumnWidth(column, widths[column]);
  ListLotes->horizontalHeader()->setStretchLastSection(true);
  ListLotes->installEventFilter(this);
  connect(ListLotes, &QTableWidget::itemSelectionChanged, this, &TKelvoCostosLoteForm::LotSelected);
  layout->addWidget(ListLotes, 1);

  // Shares the lower part of the window with the lot list: OpenImportado hides one and shows the
  // other, and CloseImportado swaps them back.
  PanelImportado = new QGroupBox("Detalle de Importación", this);
  PanelImportado->setObjectName("PanelImportado");
  auto* imported = new QGridLayout(PanelImportado);
  imported->addWidget(new QLabel("Costo Importado :", PanelImportado), 0, 0);
  imported->addWidget(AddNumber(PanelImportado, "CostoImportado", TLotField::CostoImp), 0, 1);
  imported->addWidget(new QLabel("Utilidad :", PanelImportado), 1, 0);
  imported->addWidget(AddNumber(PanelImportado, "UtilidadImportado", TLotField::UtilidadImp), 1, 1);
  imported->addWidget(new QLabel("Precio Importado :", PanelImportado), 2, 0);
  imported->addWidget(AddNumber(PanelImportado, "PrecioImportado", TLotField::PrecioImp), 2, 1);
  cambio_ = new QLabel(PanelImportado);
  cambio_->setObjectName("LabelCambio");
  imported->addWidget(cambio_, 3, 0, 1, 2);
  auto* imported_ok = new QPushButton("&Aceptar", PanelImportado);
  imported_ok->setObjectName("B_AceptarImportado");
  imported_ok->setAutoDefault(false);
  connect(imported_ok, &QPushButton::clicked, this, &TKelvoCostosLoteForm::CloseImportado);
  imported->addWidget(imported_ok, 4, 1);
  PanelImportado->hide();
  layout->addWidget(PanelImportado, 1);
  resize(470, 560);
  NoInitDecimales = true;
  // Text that FormCreate may put in the controls must not reach the model. The Refresh that
  // follows then overwrites it with the model's own state.
  refreshing_ = true;
  FormCreate();
  refreshing_ = false;
  Refresh();
}

TKelvoCostosLoteForm::~TKelvoCostosLoteForm() = default;

// Creates a number edit, sets its range and entry kind from the field, and registers it in
// numbers_. An edit missing from that list would not be refreshed, would not run its model
// operation on leaving, and would not be found by Field.
TKelvoNumberEdit* TKelvoCostosLoteForm::AddNumber(QWidget* parent, const char* name, TLotField field) {
  auto* edit = new TKelvoNumberEdit(parent);
  edit->setObjectName(name);
  edit->setAlignment(Qt::AlignRight);
  SetComponentTag(edit, LotCostsModel::Tag(field));
  const bool margin = field == TLotField::Utilidad || field == TLotField::UtilidadImp;
  TKelvoNumberObject& range = edit->KelvoNumberObject();
  range.SetDecimales(margin ? Settings().UtilidadDecimal : Settings().DecimalAllowMto);
  // A margin may be negative, for a price below the cost, so the lower limit mirrors the upper
  // one: a maximum of 999 gives a minimum of -999.
  if (margin) range.SetMinValor(-range.MaxValor());
  // Margins and rates can be entered as an amount or as a percentage; the remaining fields are
  // plain numbers.
  edit->SetPorcent(margin || IsRate(field) ? Ambos : Numero);
  edit->installEventFilter(this);
  // Passes the raw text on while it is being typed. The model turns it into a value later, when
  // the field is left.
  connect(edit, &QLineEdit::textChanged, this, [this, field](const QString& text) {
    if (refreshing_) return;
    model_.SetText(field, text.toStdString());
  });
  numbers_.emplace_back(edit, field);
  return edit;
}

// The constructor registers an edit for each of the twelve fields, so callers use the result
// without a null test. A field added to TLotField needs its AddNumber before it is asked for here.
TKelvoNumberEdit* TKelvoCostosLoteForm::Field(TLotField field) const {
  for (const auto& [edit, f] : numbers_)
    if (f == field) return edit;
  return nullptr;
}

// Copies the whole model state to the widgets and rebuilds the list. It clears refreshing_ at the
// end rather than restoring it, so it must not be called from inside another section that relies
// on the flag.
void TKelvoCostosLoteForm::Refresh() {
  refreshing_ = true;
  for (const auto& [edit, field] : numbers_) {
    const QString text = Q(model_.Number(field).Text);
    // The field being typed in is left alone: it has the focus, is editable and is marked
    // modified. Writing to it would replace half-typed text and move the cursor, for example when
    // the first key in the cost makes the model change other fields.
    if (edit->text() != text && !(edit->hasFocus() && !edit->isReadOnly() && edit->isModified())) edit->setText(text);
  }
  {
    const QSignalBlocker block(TipoRedondeo);
    TipoRedondeo->setCurrentIndex(model_.TipoRedondeo());
  }
  LabelPorcentUt->setText(Q(model_.MarginLabel()));
  for (int tax = 0; tax < 2; ++tax) CheckExento[tax]->setChecked(model_.Exento(tax));
  CheckActivo->setChecked(model_.Activo);
  if (EditLote->text().toStdString() != model_.EditLote) EditLote->setText(Q(model_.EditLote));
  if (EditVencimiento->text().toStdString() != model_.EditVencimiento) EditVencimiento->setText(Q(model_.EditVencimiento));
  // The list: one line per lot; a disabled list holds one empty line.
  const std::vector<RegCostosLote>& lots = model_.Lots();
  const QSignalBlocker block(ListLotes);
  // Read before the rows are rebuilt, so the same line can be made current again below.
  const int selected = ListLotes->currentRow();
  // With no lots this gives max(1, 0) = 1 row, which the loop fills with empty texts because `has`
  // is false. Row numbers must therefore be checked against Lots() and not against the table.
  ListLotes->setRowCount(std::max<int>(1, static_cast<int>(lots.size())));
  ListLotes->setEnabled(model_.ListEnabled());
  ListLotes->setHorizontalHeaderLabels({"Lote", "Costo", Q(model_.PageTitle + " sin impuesto."), Q(model_.PageTitle)});
  for (int r = 0; r < ListLotes->rowCount(); ++r) {
    const bool has = r < static_cast<int>(lots.size());
    const QString texts[] = {
        has ? Q(lots[r].Lote) : QString(),
        has ? (model_.GoHideCostos ? QString("No Disponible") : Q(Amount(lots[r].Costo))) : QString(),
        has ? Q(Amount(lots[r].Precios[0].SinImpuesto)) : QString(),
        has ? Q(Amount(lots[r].Precios[0].Total)) : QString()};
    for (int column = 0; column < 4; ++column) {
      auto* item = new QTableWidgetItem(texts[column]);
      if (column > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // The table takes ownership of the item and deletes the one it replaces, so rebuilding on
      // each Refresh does not leak.
      ListLotes->setItem(r, column, item);
    }
  }
  // Done while refreshing_ is still set and the list's signals are blocked. Otherwise LotSelected
  // would reload the lot and overwrite the fields being entered. A row past the end of a shortened
  // list is not selected again.
  if (selected >= 0 && selected < static_cast<int>(lots.size())) ListLotes->setCurrentCell(selected, 0);
  refreshing_ = false;
}

// Runs one model operation and shows its result. A call that arrives during a Refresh is dropped,
// since it comes from the window's own updating and not from the clerk.
template <typename Operation>
void TKelvoCostosLoteForm::Act(Operation operation) {
  if (refreshing_) return;
  operation();
  Refresh();
}

// Turns key presses and loss of focus in an editable number edit into model operations. Events of
// other widgets and of read-only edits get no handling here, and all of them go on to the base
// filter, so a key still reaches the edit after the model has heard of it unless the base stops
// it.
bool TKelvoCostosLoteForm::FormEventFilter(QObject* watched, QEvent* event) {
  auto* edit = qobject_cast<TKelvoNumberEdit*>(watched);
  if (edit != nullptr && (event->type() == QEvent::KeyPress || event->type() == QEvent::FocusOut)) {
    for (const auto& [control, field] : numbers_) {
      if (control != edit || edit->isReadOnly()) continue;
      if (event->type() == QEvent::FocusOut) {
        model_.SetText(field, edit->text().toStdString());
        // Cleared before Act so that Refresh may replace the typed text with the model's version,
        // and so that the field does not count as half typed when it next gets the focus.
        edit->setModified(false);
        if (IsRate(field)) {
          Act([&] { model_.RateChanged(field == TLotField::Tasa1 ? 0 : 1); });
        } else {
          Act([&] { model_.FieldLeft(field); });
        }
        break;
      }
      const auto* key = static_cast<QKeyEvent*>(event);
      // Counts keys that change the text: "5" or Backspace does, while arrows, Tab and Ctrl+C do
      // not.
      if (!key->text().isEmpty() && (key->text()[0].isPrint() || key->key() == Qt::Key_Backspace) &&
          !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // The edit has not handled the key yet, so its own flag is not set. Marking it here keeps
        // the Refresh inside Act from overwriting the field.
        edit->setModified(true);
        if (!IsRate(field)) Act([&] { model_.KeyPress(field); });
      }
      break;
    }
  }
  return TEForm::FormEventFilter(watched, event);
}

// Applies the caller's switches at the moment of showing, so InInfoShow, GoHideCostos and the
// others must be set on the model beforehand.
void TKelvoCostosLoteForm::showEvent(QShowEvent* event) {
  const TKelvoSettings& settings = Settings();
  const bool editable = !model_.InInfoShow;
  for (QWidget* w : std::initializer_list<QWidget*>{top_, EditLote, CheckActivo, B_Incluir}) w->setEnabled(editable);
  // The computed taxes must not become typable when the window is editable, and the total keeps
  // the rule set at construction; hence the three exceptions.
  for (const auto& [edit, field] : numbers_)
    if (field != TLotField::Impuesto1 && field != TLotField::Impuesto2 && field != TLotField::Total)
      edit->setReadOnly(!editable);
  TipoRedondeo->setEnabled(editable);
  B_Grabar->setEnabled(false);
  EditVencimiento->setVisible(model_.ShowVencimiento);
  // Found by the object name given in the constructor; renaming the label there without changing
  // it here would give a null pointer.
  findChild<QLabel*>("LabelVencimiento")->setVisible(model_.ShowVencimiento);
  B_Importado->setVisible(model_._Importado && settings.ManageMonedas);
  // Under this operation the rates come from the settings, or 0 for a tax that is switched off.
  // They are set before Refresh so that the edits show them at once.
  if (model_._Operation == 1) {
    model_.SetValue(TLotField::Tasa1, settings.Impuesto1 ? settings.MtoIva1 : Currency());
    model_.SetValue(TLotField::Tasa2, settings.Impuesto2 ? settings.MtoIva2 : Currency());
  }
  // Hidden costs: the price is what the clerk sees and types.
  Field(TLotField::Costo)->setVisible(!model_.GoHideCostos);
  Field(TLotField::Utilidad)->setVisible(!model_.GoHideCostos);
  Refresh();
  TEForm::showEvent(event);
  model_.HasShow = true;
  if (!editable) return;
  (model_.GoHideCostos ? Field(TLotField::SinImpuesto) : Field(TLotField::Costo))->setFocus();
}

// Includes the entered lot as a new one, or rewrites the selected one. The pending field, the lot
// number and the expiry must all reach the model before Incluir, which works from the model and
// not from the widgets.
void TKelvoCostosLoteForm::IncluirClick(bool rewrite) {
  if (model_.InInfoShow) return;
  // The field being typed in is left first, as a click on the button would.
  if (auto* edit = qobject_cast<TKelvoNumberEdit*>(focusWidget())) {
    for (const auto& [control, field] : numbers_) {
      if (control != edit || IsRate(field) || edit->isReadOnly()) continue;
      model_.SetText(field, edit->text().toStdString());
      edit->setModified(false);
      model_.FieldLeft(field);
    }
  }
  model_.EditLote = EditLote->text().toStdString();
  // A lot whose expiry is no date could never be written: refused here.
  model_.EditVencimiento = TrimI(EditVencimiento->text().toStdString(), false, '\0');
  // An empty expiry is accepted. `date` is needed just to call the parser; the model keeps the
  // text. Returning here leaves the list unchanged and the typed fields in place for correction.
  if (TDateTime date = 0; !model_.EditVencimiento.empty() && !TryStrToDate(model_.EditVencimiento, date)) {
    MessageDlg(kVencimientoInvalido, mtWarning, mbOK);
    EditVencimiento->setFocus();
    return;
  }
  const int index = rewrite ? ListLotes->currentRow() : -1;
  // The empty line of a list without lots can be current too: row 0 with size 0 is refused here.
  if (rewrite && (index < 0 || index >= static_cast<int>(model_.Lots().size()))) return;
  const int message = model_.Incluir(index);
  // Off whether the lot was accepted or refused, so another rewrite needs a lot selected again.
  B_Grabar->setEnabled(false);
  if (message != 0) {
    // FieldLeft above ran outside Act, so the widgets are brought up to date before the message
    // appears.
    Refresh();
    UsersMessage(message);
    return;
  }
  Refresh();
  if (!rewrite) {
    // Moves to the last row without running LotSelected, which would reload the fields and enable
    // B_Grabar straight after an inclusion.
    const QSignalBlocker block(ListLotes);
    ListLotes->setCurrentCell(static_cast<int>(model_.Lots().size()) - 1, 0);
  }
  Field(model_.GoHideCostos ? TLotField::SinImpuesto : TLotField::Costo)->setFocus();
}

// Loads the chosen lot into the fields and, in an editable window, allows it to be rewritten.
// Selection changes made by Refresh are ignored.
void TKelvoCostosLoteForm::LotSelected() {
  if (refreshing_ || !model_.ListEnabled()) return;
  const int index = ListLotes->currentRow();
  if (index < 0 || index >= static_cast<int>(model_.Lots().size())) return;
  Act([&] { model_.SelectLot(index); });
  B_Grabar->setEnabled(!model_.InInfoShow);
}

// Opens the import details in place of the list. ImportadoAbrir comes first because it remembers
// the current cost, which ImportadoAceptar needs to tell whether the cost changed. The rest of the
// window is disabled meanwhile, so that cost cannot be edited behind the panel.
void TKelvoCostosLoteForm::OpenImportado() {
  model_.ImportadoAbrir();
  top_->setEnabled(false);
  page_->setEnabled(false);
  ListLotes->hide();
  PanelImportado->show();
  cambio_->setText(Q(model_.LabelCambio + " " + model_.FactorCambio.ToPlainString()));
  for (TLotField field : {TLotField::CostoImp, TLotField::UtilidadImp, TLotField::PrecioImp})
    Field(field)->setReadOnly(model_.InInfoShow);
  Field(TLotField::CostoImp)->setFocus();
}

// Does nothing unless the panel is open, which lets done call it unconditionally.
void TKelvoCostosLoteForm::CloseImportado() {
  if (!PanelImportado->isVisible()) return;
  PanelImportado->hide();
  ListLotes->show();
  // Mirrors showEvent: a read-only window keeps the top box disabled, while the price page is
  // enabled again because its controls carry their own read-only states.
  top_->setEnabled(!model_.InInfoShow);
  page_->setEnabled(true);
  // In a read-only window closing the panel must not recalculate the cost or price.
  if (!model_.InInfoShow) Act([&] { model_.ImportadoAceptar(); });
  Field(TLotField::Costo)->setFocus();
}

// Brings the model up to date before the window closes: first the import panel, then the field
// with the focus, rates included. `result` is not examined, so the edits stay in the model however
// the window is closed.
void TKelvoCostosLoteForm::done(int result) {
  CloseImportado();
  // The field being typed in is left before closing.
  if (auto* edit = qobject_cast<TKelvoNumberEdit*>(focusWidget()); edit != nullptr && !model_.InInfoShow) {
    for (const auto& [control, field] : numbers_) {
      if (control != edit || edit->isReadOnly()) continue;
      model_.SetText(field, edit->text().toStdString());
      IsRate(field) ? model_.RateChanged(field == TLotField::Tasa1 ? 0 : 1) : model_.FieldLeft(field);
    }
  }
  TEForm::done(result);
}

// Loads the model and then shows it, so the window is current even before it is opened.
void TKelvoCostosLoteForm::LoadData(const RegCostos& record, nuxtor::TNUXTORTable& products,
                                    nuxtor::TNUXTORTable& lots, const std::string& code, Currency adjusted_cost) {
  model_.LoadData(record, products, lots, code, adjusted_cost);
  Refresh();
}

void TKelvoCostosLoteForm::CleanForm() {
  model_.CleanForm();
  HasShow = false;
  Refresh();
}

namespace {

// The window behind the product screen's interface; writing goes through the
// model's const SaveData and the rebuild, which only records the warning.
class TLotesEditor : public TLotEditor {
 public:
  // Keeps a reference to the modules, which must outlive this editor. The window is created once,
  // without a parent, and reused for each Show.
  explicit TLotesEditor(TKelvoDataModules& modules) : modules_(modules), form_(std::make_unique<TKelvoCostosLoteForm>()) {
    new TShownEventFilter(*form_);
  }

  bool Show(QWidget* owner, const TEditorContext& context) override {
    LotCostsModel& model = form_->Model();
    model._Operation = context.Operation;
    model.InInfoShow = context.ReadOnly;
    model.GoHideCostos = context.HideCostos;
    model.ShowVencimiento = true;
    model._Importado = context.ActiveMoneda;
    model.FactorCambio = context.SourceFactor;
    // setParent without flags would reset them and turn the dialog into an embedded child; passing
    // the present ones keeps it a separate window.
    if (owner != nullptr) form_->setParent(owner, form_->windowFlags());
    form_->setWindowTitle(QString::fromStdString(context.Caption));
    // Blocks until the window closes, so shown_ becomes true after the clerk has finished with it.
    form_->exec();
    shown_ = true;
    return true;
  }
  bool Shown() const override { return shown_; }
  // Also forgets that the window was shown, so Shown() answers for the time since the last
  // cleaning.
  void CleanForm() override {
    form_->CleanForm();
    shown_ = false;
  }
  void LoadData(const RegCostos& record, const std::string& code, Currency adjusted_cost) override {
    form_->LoadData(record, modules_.InventarioFiles.FI_INVENTARIOS, modules_.InventarioFiles.FL_INVLOTES, code,
                    adjusted_cost);
  }
  int Count() const override { return static_cast<int>(form_->Model().Lots().size()); }
  // Returns copies, so later edits in the window do not alter lines already handed out. The price
  // given is the one without tax, not the total.
  std::vector<TLotLine> LotLines() const override {
    std::vector<TLotLine> lines;
    for (const RegCostosLote& lot : form_->Model().Lots())
      lines.push_back({lot.Lote, lot.RandomPos, lot.Precios[0].SinImpuesto, lot.Costo});
    return lines;
  }
  // Gives the text rather than the value, so a percent sign reaches the caller.
  std::string TaxText(int tax) const override {
    return form_->Model().Number(tax == 0 ? TLotField::Tasa1 : TLotField::Tasa2).Text;
  }
  bool Exempt(int tax) const override { return form_->Model().Exento(tax); }
  void SetMargin(Currency value, bool percent) override {
    LotCostsModel& model = form_->Model();
    // The kind goes in first as text, because SetValue has no argument for it: 30 as a percentage
    // is SetText "%" followed by SetValue 30.
    model.SetText(TLotField::Utilidad, percent ? "%" : "");
    model.SetValue(TLotField::Utilidad, value);
    form_->Refresh();
  }
  void SetOffersHooks(const TOffersHooks& hooks) override {
    form_->Model().OffersRateText = hooks.RateText;
    form_->Model().ChangeExento = hooks.ChangeExento;
  }
  void SaveData(nuxtor::TNUXTORTable& lots, const std::string& code) override { form_->Model().SaveData(lots, code); }
  // Returns true when a lot was left unwritten because its stored row had changed since loading,
  // so the caller can warn the clerk.
  bool RebuildData(nuxtor::TNUXTORTable& lots, const std::string& code) override {
    LotCostsModel& model = form_->Model();
    model.RebuildData(modules_.InventarioFiles.FI_INVENTARIOS, lots, code);
    return model.WarningCosto;
  }

 private:
  TKelvoDataModules& modules_;
  std::unique_ptr<TKelvoCostosLoteForm> form_;
  bool shown_ = false;
};

}  // namespace

// Each call makes an editor with its own window and lots; the caller owns it.
std::unique_ptr<TLotEditor> LotesEditor(TKelvoDataModules& modules) { return std::make_unique<TLotesEditor>(modules); }
