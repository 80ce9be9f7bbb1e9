/*
 * Runs the window where a clerk enters a product's offers and presentations, and wraps it as the
 * product screen's offers editor. The controls hold one entry at a time: prices_ works out its
 * price line, weekdays_ its days, and EntryNode and ShowNode carry it to and from store_.Lines,
 * whose order the list follows row for row. A tab change goes through TabChanging and
 * PageControl1Change and ends in InitSelection, which starts a blank entry. TOfertas must put the
 * product's context and tax rates into the price model before it opens the window or loads
 * entries.
 */
#include "inventory/editors/ofertas_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QHeaderView>

#include "core/environment.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/price_rounding.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/shown_event_filter.h"
#include "inventory/editors/product_editors.h"
#include "inventory/pricing/price_arithmetic.h"
#include "core/qt_text.h"

// Set by the TOfertas constructed last; a TOfertas destructor clears it only if it still points to
// that editor's own window.
TKelvoOfertasPromocionesForm* KelvoOfertasPromocionesForm = nullptr;
TKelvoOfertasPromocionesForm* KelvoOfertasPromocionesHelp = nullptr;

namespace {

// Text that does not parse counts as zero, so the result cannot tell a bad or blank field from a
// typed 0. EntryNode therefore tests the download quantity for blank itself.
Currency ReadAmount(const std::string& text) {
  Currency value;
  if (!TryStrToCurr(Convert_Mask(text, 2), value)) return Currency();
  return value;
}

std::string ShowAmount(Currency value, int decimals) {
  return value.ToFixedString(decimals, FormatSettings().DecimalSeparator);
}

// An empty or unreadable date is none.
TDateTime ReadDate(const TKelvoDateEdit* edit) {
  TDateTime value = 0;
  return edit->Date(value) ? value : 0;
}

// Counterpart of ReadDate: 0 stands for no date and clears the field, so an entry without a limit
// is still without one after being shown and read back.
void ShowDate(TKelvoDateEdit* edit, TDateTime date) {
  if (date > 0) {
    edit->SetDate(date);
  } else {
    edit->clear();
  }
}

std::string TrimmedCode(const std::string& text) { return S(Q(text).trimmed().toUpper()); }

}  // namespace

TKelvoOfertasPromocionesForm::TKelvoOfertasPromocionesForm(TKelvoDataModules* modules, QWidget* parent)
    : TSustitutosForm(modules, parent), data_(modules) {
  BuildControls();
}

TKelvoOfertasPromocionesForm::~TKelvoOfertasPromocionesForm() {
  // Hiding the window while it closes moves the focus: nothing of this
  // window may answer then.
  for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
  // The child widgets are deleted by the QWidget base, after prices_ and store_ are gone, so the
  // price fields must stop reporting their keys here.
  for (QLineEdit* e : {SinImpuestoPrecio1, TotalPrecio1}) e->removeEventFilter(this);
}

// Places the controls by fixed coordinates while y runs down the window; its last value, 314,
// becomes list_top_, so a row added above pushes the list down too. The signals are connected
// after the boxes are filled, so filling them calls no handler.
void TKelvoOfertasPromocionesForm::BuildControls() {
  resize(620, 470);
  TabControl1 = new QTabBar(this);
  TabControl1->addTab("Ofertas");
  TabControl1->addTab("Presentaciones");
  TabControl1->setGeometry(8, 8, 604, 26);
  int y = 40;
  auto label = [&](const char* caption, int x, int top) {
    auto* l = new QLabel(caption, this);
    l->setGeometry(x, top, 140, 22);
    return l;
  };
  auto edit = [&](const char* caption, int top, int x = 8) {
    QLabel* l = label(caption, x, top);
    auto* e = new QLineEdit(this);
    // The buddy link is more than a keyboard aid: Shown finds a field's caption through it. A
    // field whose label has no buddy would be hidden while its caption stayed on the window.
    l->setBuddy(e);
    e->setGeometry(x + 140, top, 150, 22);
    return e;
  };
  DescripOferta = edit("Descripción :", y);
  DescripOferta->setMaxLength(50);
  DescripOferta->setGeometry(148, y, 300, 22);
  y += 28;
  TipoOferta = new QComboBox(this);
  TipoOferta->addItems({"Precio", "Descuento"});
  TipoOferta->setGeometry(8, y, 130, 22);
  // Takes the same place as TipoOferta; PageControl1Change shows one of the two, depending on the
  // tab.
  TipoPresenta = new QComboBox(this);
  TipoPresenta->addItems({"Unidad Completa", "Detallada"});
  TipoPresenta->setGeometry(8, y, 130, 22);
  TipoPresenta->hide();
  label("Redondeo :", 300, y);
  TipoRedondeo1 = new QComboBox(this);
  TipoRedondeo1->setGeometry(380, y, 160, 22);
  y += 28;
  SinImpuestoPrecio1 = edit("Precio :", y);
  KelvoPorcentEdit = edit("Monto Descuento :", y, 300);
  Shown(KelvoPorcentEdit, false);
  y += 26;
  // The temporary string behind c_str() lives until the whole call ends, and QLabel has copied the
  // caption by then.
  Impuesto1Precio1 = edit(Settings().TituloImpuesto1.empty() ? "Impuesto 1 :" : (Settings().TituloImpuesto1 + " :").c_str(), y);
  // The tax amounts are results: ShowPrices fills them from the price model, and neither typing
  // nor the Tab key reaches them.
  Impuesto1Precio1->setReadOnly(true);
  Impuesto1Precio1->setFocusPolicy(Qt::NoFocus);
  EditDescarga = edit("Unidades descarga :", y, 300);
  y += 26;
  Impuesto2Precio1 = edit(Settings().TituloImpuesto2.empty() ? "Impuesto 2 :" : (Settings().TituloImpuesto2 + " :").c_str(), y);
  Impuesto2Precio1->setReadOnly(true);
  Impuesto2Precio1->setFocusPolicy(Qt::NoFocus);
  EditCapacidad = edit("Capacidad  o Contenido :", y, 300);
  EditCapacidad->setReadOnly(true);
  y += 26;
  TotalPrecio1 = edit(" Total :", y);
  EditFactor = edit("Factor Precio :", y, 300);
  y += 26;
  EditComisiones = edit("Comisión  :", y);
  y += 26;
  Edit_CodigoUnico = edit("Código único :", y);
  Edit_CodigoUnico->setMaxLength(30);
  y += 26;
  CheckExclusivo = new QCheckBox("Exclusivo :", this);
  CheckExclusivo->setGeometry(8, y, 140, 22);
  CheckExclusivoPunto = new QCheckBox("Exclusivo para el punto de venta:", this);
  CheckExclusivoPunto->setGeometry(150, y, 260, 22);
  Activo = new QCheckBox("Activo :", this);
  Activo->setGeometry(420, y, 100, 22);
  y += 30;
  int x = 8;
  auto button = [&](const char* caption) {
    auto* b = new QPushButton(caption, this);
    b->setGeometry(x, y, 92, 26);
    x += 98;
    return b;
  };
  Bo_Incluir009 = button("&Incluir");
  B_Grabar012 = button("&Grabar");
  Bo_Borrar010 = button("&Borrar");
  B_Avanzado025 = button("&Avanzado");
  B_Cancelar002 = button("&Cancelar");
  Bo_Salir016 = button("&Salir");
  y += 32;
  list_top_ = y;
  setMinimumSize(620, 470);

  PanelAvanzado = new QFrame(this);
  PanelAvanzado->setFrameShape(QFrame::Panel);
  // The panel lies over the window's own controls, which would show through without a filled
  // background.
  PanelAvanzado->setAutoFillBackground(true);
  PanelAvanzado->setGeometry(8, 25, 604, 300);
  // A template lambda, so the date fields come back with their own type and not as plain line
  // edits. These captions get no buddy, so Shown cannot hide them; the panel is shown and hidden
  // as a whole.
  auto place = [&](auto* edit, const char* caption, int px, int top) {
    auto* l = new QLabel(caption, PanelAvanzado);
    l->setGeometry(px, top, 100, 22);
    edit->setGeometry(px + 100, top, 100, 22);
    return edit;
  };
  auto pedit = [&](const char* caption, int px, int top) {
    return place(new QLineEdit(PanelAvanzado), caption, px, top);
  };
  // Empty dates leave the offer unbounded on that side.
  FechaInicio = place(new TKelvoDateEdit(PanelAvanzado), "Fecha Inicio :", 8, 8);
  FechaFinal = place(new TKelvoDateEdit(PanelAvanzado), "Fecha Final :", 8, 36);
  HoraInicio = pedit("Hora Inicio :", 8, 64);
  HoraFinal = pedit("Hora Final :", 8, 92);
  for (QLineEdit* hour : {HoraInicio, HoraFinal}) hour->setInputMask("99:99");
  // Each hour has its own half-day box, and both boxes offer both halves: BoxAM stands beside the
  // start hour and BoxPM beside the end hour, whatever the names suggest.
  BoxAM = new QComboBox(PanelAvanzado);
  BoxAM->addItems({"A.M.", "P.M."});
  BoxAM->setGeometry(212, 64, 70, 22);
  BoxPM = new QComboBox(PanelAvanzado);
  BoxPM->addItems({"A.M.", "P.M."});
  BoxPM->setGeometry(212, 92, 70, 22);
  EditLimitada = pedit("Cantidad ", 8, 120);
  EditMaxima = pedit("Ventas a la fecha :", 8, 148);
  auto* group = new QLabel("Día de la Semana", PanelAvanzado);
  group->setGeometry(320, 8, 200, 22);
  CheckListBox1 = new QListWidget(PanelAvanzado);
  CheckListBox1->setGeometry(320, 32, 270, 180);
  B_AceptarAvanzado001 = new QPushButton("&Aceptar", PanelAvanzado);
  B_AceptarAvanzado001->setGeometry(8, 260, 92, 26);
  PanelAvanzado->hide();

  // QTabBar reports a change after making it, so a refused change has to be undone by putting
  // tab_, the last accepted tab, back. The signals are blocked meanwhile, or the way back would
  // come in here as another change.
  connect(TabControl1, &QTabBar::currentChanged, this, [this](int index) {
    if (index == tab_) return;
    if (!TabChanging(index)) {
      const QSignalBlocker block(TabControl1);
      TabControl1->setCurrentIndex(tab_);
      return;
    }
    // Must come before PageControl1Change, which reads tab_ to decide between offers and
    // presentations.
    tab_ = index;
    PageControl1Change();
  });
  connect(TipoOferta, &QComboBox::currentIndexChanged, this, [this] { TipoOfertaChange(); });
  connect(TipoPresenta, &QComboBox::currentIndexChanged, this, [this](int index) {
    prices_.TipoPresentaChange(index == 1);
    ShowPrices();
  });
  // activated answers the clerk's choice alone, and also when the current item is picked again;
  // currentIndexChanged would miss that second case and would react to changes made by code.
  connect(TipoRedondeo1, &QComboBox::activated, this, [this](int index) {
    prices_.TipoRedondeo1Change(index);
    ShowPrices();
  });
  connect(DescripOferta, &QLineEdit::textChanged, this, [this](const QString& t) { DescripOfertaChange(t); });
  connect(Edit_CodigoUnico, &QLineEdit::textChanged, this, [this](const QString& t) {
    // Writing the upper-case text back would raise textChanged again from inside its own handler.
    const QSignalBlocker block(Edit_CodigoUnico);
    // setText moves the cursor to the end, so a letter typed in the middle of the code would throw
    // the clerk out of place. The position is kept and restored.
    const int pos = Edit_CodigoUnico->cursorPosition();
    Edit_CodigoUnico->setText(t.toUpper());
    Edit_CodigoUnico->setCursorPosition(pos);
    DescripOfertaChange(t);
  });
  // Taxes and total are worked out when the field is left or Enter is pressed, not at each key;
  // the keys themselves reach the price model through FormEventFilter.
  connect(SinImpuestoPrecio1, &QLineEdit::editingFinished, this, [this] { PriceExit(TOfferField::SinImpuesto); });
  connect(TotalPrecio1, &QLineEdit::editingFinished, this, [this] { PriceExit(TOfferField::Total); });
  for (QLineEdit* e : {SinImpuestoPrecio1, TotalPrecio1}) e->installEventFilter(this);
  for (QLineEdit* hour : {HoraInicio, HoraFinal})
    connect(hour, &QLineEdit::editingFinished, this, [hour] { hour->setText(Q(HourExit(S(hour->text())))); });
  connect(CheckListBox1, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    const int row = CheckListBox1->row(item);
    if (row > 1) return;
    weekdays_.ClickCheck(row, item->checkState() == Qt::Checked);
    FillWeekdays();
  });
  connect(Bo_Incluir009, &QPushButton::clicked, this, [this] { B_IncluirClick(0); });
  connect(B_Grabar012, &QPushButton::clicked, this, [this] { B_IncluirClick(3); });
  connect(Bo_Borrar010, &QPushButton::clicked, this, [this] { B_BorrarClick(); });
  connect(B_Avanzado025, &QPushButton::clicked, this, [this] { B_Avanzado025Click(); });
  connect(B_AceptarAvanzado001, &QPushButton::clicked, this, [this] { B_AceptarAvanzado001Click(); });
  connect(B_Cancelar002, &QPushButton::clicked, this, [this] {
    InitSelection(true);
    DescripOferta->setFocus();
  });
  connect(Bo_Salir016, &QPushButton::clicked, this, [this] { B_Salir016Click(); });
  connect(ListSustitutos, &QListWidget::itemDoubleClicked, this, [this] { ListSustitutosClick(); });
  setTabOrder(DescripOferta, TipoOferta);
  setTabOrder(TipoOferta, TipoRedondeo1);
  setTabOrder(TipoRedondeo1, SinImpuestoPrecio1);
  setTabOrder(SinImpuestoPrecio1, TotalPrecio1);
  setTabOrder(TotalPrecio1, EditDescarga);
  setTabOrder(EditDescarga, EditComisiones);
  setTabOrder(EditComisiones, Edit_CodigoUnico);
  ShowRounding();
}

// Hides or shows a field together with its caption, which is found by looking for the label whose
// buddy is that field.
void TKelvoOfertasPromocionesForm::Shown(QWidget* edit, bool shown) {
  edit->setVisible(shown);
  for (QLabel* label : findChildren<QLabel*>())
    if (label->buddy() == edit) label->setVisible(shown);
}

void TKelvoOfertasPromocionesForm::PlaceList() {
  // The base's strip of entry controls gives way to this window's own.
  Panel1->hide();
  // The base may have no header control, so it is tested first.
  if (HeaderControl1 != nullptr) HeaderControl1->hide();
  // The list takes the space left under the buttons with a margin of 8. At 620 by 470 with
  // list_top_ at 314 it is 604 wide and 470 - 314 - 8 = 148 high.
  ListSustitutos->setGeometry(8, list_top_, width() - 16, height() - list_top_ - 8);
  // The advanced panel ends at 25 + 300 = 325, 11 pixels below the top of the list. Keeping the
  // list under its siblings makes the panel cover it there, and not the reverse.
  ListSustitutos->lower();
}

void TKelvoOfertasPromocionesForm::resizeEvent(QResizeEvent* event) {
  // The base handles the resize first and PlaceList follows, so this window's placing of the list
  // has the last word.
  TSustitutosForm::resizeEvent(event);
  PlaceList();
}

// --- The price line ---

void TKelvoOfertasPromocionesForm::ShowRounding() {
  // Both rebuilding the list and setting its index are changes made by code, and listeners of the
  // box must not take them for the clerk's choice.
  const QSignalBlocker block(TipoRedondeo1);
  QStringList items;
  for (const std::string& item : prices_.RoundingItems()) items << Q(item);
  QStringList shown;
  for (int i = 0; i < TipoRedondeo1->count(); ++i) shown << TipoRedondeo1->itemText(i);
  // Rebuilt only when a stored kind comes or goes: a key in the open list
  // is not lost.
  if (items != shown) {
    TipoRedondeo1->clear();
    TipoRedondeo1->addItems(items);
  }
  TipoRedondeo1->setCurrentIndex(prices_.TipoRedondeo1());
}

// Copies the model's texts into the four price fields. The model is the authority: text typed but
// not yet handed over by PriceExit is replaced.
void TKelvoOfertasPromocionesForm::ShowPrices() {
  const std::pair<QLineEdit*, TOfferField> fields[] = {{SinImpuestoPrecio1, TOfferField::SinImpuesto},
                                                       {Impuesto1Precio1, TOfferField::Impuesto1},
                                                       {Impuesto2Precio1, TOfferField::Impuesto2},
                                                       {TotalPrecio1, TOfferField::Total}};
  for (const auto& [edit, field] : fields) {
    const QSignalBlocker block(edit);
    edit->setText(Q(prices_.Number(field).Text));
  }
  ShowRounding();
}

// Hands a typed price to the model, lets it work out the rest of the line from that field, and
// shows the result. Either the price before tax or the total may be the starting point.
void TKelvoOfertasPromocionesForm::PriceExit(TOfferField field) {
  QLineEdit* edit = field == TOfferField::Total ? TotalPrecio1 : SinImpuestoPrecio1;
  // A field that was merely passed through still shows the model's own text, so it is not set
  // again as if the clerk had typed a new price.
  if (S(edit->text()) != prices_.Number(field).Text) prices_.SetText(field, S(edit->text()));
  prices_.SinImpuestoPrecio1Exit(field);
  ShowPrices();
}

// Reports the clerk's keys in the two price fields to the price model before the fields act on
// them. Delete is handled completely here; the other keys go on to the base and then to the field.
bool TKelvoOfertasPromocionesForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == SinImpuestoPrecio1 || watched == TotalPrecio1)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Delete) {
      prices_.DeleteKey();
      ShowPrices();
      // Consumes the key: ShowPrices has already rewritten the field, and the line edit would
      // otherwise delete a character from the new text.
      return true;
    }
    const QString text = key->text();
    if (key->key() == Qt::Key_Backspace) {
      prices_.KeyPress('\b', FormatSettings().DecimalSeparator);
    } else if (text.size() == 1 && (text[0].isDigit() || text[0] == QChar(FormatSettings().DecimalSeparator))) {
      prices_.KeyPress(static_cast<char>(text[0].toLatin1()), FormatSettings().DecimalSeparator);
    }
    // Just the rounding box is refreshed. The field has not received the key yet, and ShowPrices
    // would overwrite what the clerk is typing with the model's text.
    ShowRounding();
  }
  return TSustitutosForm::FormEventFilter(watched, event);
}

// --- Showing ---

void TKelvoOfertasPromocionesForm::FormShow() {
  TSustitutosForm::FormShow();
  HasShow = true;
  store_.HasShow = true;
  // Capacity serves as a divisor and as a limit, so it must be positive here. A composite product
  // arrives from TOfertas::Show with 0 and gets 1.
  if (prices_.Capacidad <= Currency()) prices_.Capacidad = Currency::FromInteger(1);
  prices_.OldCapacidad = Currency::FromInteger(1);
  // The window, the price model and the store each keep their own read-only switch; all three must
  // agree.
  prices_._ReadOnly = _ReadOnly;
  store_._ReadOnly = _ReadOnly;
  // The base's own controls are replaced by this window's; the pointers are tested because the
  // base need not have created them.
  for (QWidget* w : std::initializer_list<QWidget*>{InventarioLookUp, EditDesde, Label1, B_Incluir009, B_Borrar010,
                                                    B_Salir016, B_InfoInv006, B_Recalcular022, B_Seriales017,
                                                    LabelCosto, LabelCostoMonto}) {
    if (w != nullptr) w->hide();
  }
  PlaceList();
  // With a capacity of 1 there is nothing to split, so the presentation stays a complete unit;
  // from above 1 the detailed kind can be chosen.
  TipoPresenta->setEnabled(prices_.Capacidad > Currency::FromInteger(1));
  Shown(Impuesto1Precio1, Settings().Impuesto1);
  Shown(Impuesto2Precio1, Settings().Impuesto2);
  Shown(EditDescarga, !EsCompuesto);
  Bo_Salir016->setVisible(!_ReadOnly);
  B_Cancelar002->setVisible(!_ReadOnly);
  for (QWidget* w : std::initializer_list<QWidget*>{Bo_Incluir009, B_Grabar012, Bo_Borrar010, B_Avanzado025})
    w->setVisible(!_ReadOnly);
  {
    // The signal is blocked and the change is carried out by hand below, because setting tab 0
    // raises nothing when it is already current, and a window shown again must still start afresh.
    const QSignalBlocker block(TabControl1);
    TabControl1->setCurrentIndex(0);
  }
  tab_ = 0;
  PageControl1Change();
  FillList();
  DescripOferta->setFocus();
}

bool TKelvoOfertasPromocionesForm::FormCloseQuery() {
  // The window stays open while the advanced panel is showing; the clerk has to accept the panel
  // first.
  return TSustitutosForm::FormCloseQuery() && PanelAvanzado->isHidden();
}

void TKelvoOfertasPromocionesForm::B_Salir016Click() { done(mrOk); }

bool TKelvoOfertasPromocionesForm::TabChanging(int /*index*/) {
  // isHidden tells whether the panel was hidden explicitly, whatever the state of the window
  // around it; isVisible would also be false while the window itself is not on screen.
  if (!PanelAvanzado->isHidden()) return false;
  // A composite product keeps to the tab it was opened on, and message 35 tells the clerk so.
  if (EsCompuesto) {
    ::UsersMessage(35);
    return false;
  }
  return true;
}

// Sets the window up for the tab in tab_ and starts a blank entry. in_presenta_ comes first, since
// the steps below and EntryNode depend on it.
void TKelvoOfertasPromocionesForm::PageControl1Change() {
  in_presenta_ = tab_ == 1;
  // Prices are per complete unit again, matching the index 0 given to TipoPresenta below with its
  // signals blocked.
  prices_.OldCapacidad = Currency::FromInteger(1);
  TipoOferta->setVisible(!in_presenta_);
  TipoPresenta->setVisible(in_presenta_);
  Shown(EditCapacidad, in_presenta_);
  Shown(EditFactor, in_presenta_);
  {
    const QSignalBlocker block(TipoPresenta);
    TipoPresenta->setCurrentIndex(0);
  }
  prices_.TabChanged();
  {
    // Blocked because TipoOfertaChange would otherwise run in the middle of the change of tab;
    // ShowOfferKind and InitSelection do its work below.
    const QSignalBlocker block(TipoOferta);
    TipoOferta->setCurrentIndex(0);
  }
  // A discount entered before leaves no hidden price behind "Precio".
  ShowOfferKind(false);
  InitSelection(true);
}

// Switches an offer between a price and a discount. A discount starts from an empty field; going
// back to a price starts again from the base price without rounding, and a price typed earlier is
// dropped.
void TKelvoOfertasPromocionesForm::TipoOfertaChange() {
  prices_.RoundFracOf = Currency();
  // The discount kind exists on the offers tab alone; a presentation is always a price.
  const bool discount = TipoOferta->currentIndex() == 1 && !in_presenta_;
  ShowOfferKind(discount);
  if (discount) {
    KelvoPorcentEdit->clear();
    KelvoPorcentEdit->setFocus();
    return;
  }
  prices_.SetValue(TOfferField::SinImpuesto, prices_.PrecioBase);
  prices_.SetTipoRedondeo1(0);
  // Works out taxes and total from the price just set; SetValue alone would leave the rest of the
  // line as it was.
  prices_.SinImpuestoPrecio1Exit(TOfferField::SinImpuesto);
  ShowPrices();
}

// Shows the discount field or the price line, never both, and tells the price model which kind is
// in use. The taxes also need their setting switched on, and the download quantity is left out for
// a composite product.
void TKelvoOfertasPromocionesForm::ShowOfferKind(bool discount) {
  prices_.PriceKind = !discount;
  Shown(KelvoPorcentEdit, discount);
  for (QWidget* w : std::initializer_list<QWidget*>{SinImpuestoPrecio1, TotalPrecio1}) Shown(w, !discount);
  Shown(Impuesto1Precio1, !discount && Settings().Impuesto1);
  Shown(Impuesto2Precio1, !discount && Settings().Impuesto2);
  Shown(EditDescarga, !discount && !EsCompuesto);
}

void TKelvoOfertasPromocionesForm::DescripOfertaChange(const QString& text) {
  if (_ReadOnly) return;
  const bool any = !text.isEmpty();
  QZEnabled(Bo_Incluir009, any);
  QZEnabled(B_Cancelar002, any);
  // Presentations have no advanced data: their DCorte holds the presentation type, while an offer
  // keeps the half of the day of its start hour there.
  QZEnabled(B_Avanzado025, any && !in_presenta_);
}

// Puts the controls back to a blank entry at the base price. The listed entries are untouched.
// With focus false the cursor stays where it is, as CleanForm needs when the window may not be on
// screen.
void TKelvoOfertasPromocionesForm::InitSelection(bool focus) {
  for (QLineEdit* e : {DescripOferta, KelvoPorcentEdit, EditComisiones, Edit_CodigoUnico, EditLimitada, EditMaxima}) {
    // Without the block, clearing the description or the code would call DescripOfertaChange; the
    // buttons are set once, further down.
    const QSignalBlocker block(e);
    e->clear();
  }
  FechaInicio->clear();
  FechaFinal->clear();
  CheckExclusivo->setChecked(false);
  CheckExclusivoPunto->setChecked(false);
  EditDescarga->setText(Q(ShowAmount(Currency::FromInteger(1), SinDecimales ? 0 : Settings().DecimalAllowCtd)));
  EditFactor->setText(Q(ShowAmount(Currency(), 3)));
  // With A.M. and P.M. chosen below, the default runs from 12:01 A.M. to 11:59 P.M., practically
  // the whole day.
  HoraInicio->setText("12:01");
  HoraFinal->setText("11:59");
  // A fresh list with its second row ticked is the default. FillWeekdays must follow, since the
  // visible list is just a copy of weekdays_.
  weekdays_ = TWeekdayList();
  weekdays_.ClickCheck(1, true);
  FillWeekdays();
  BoxAM->setCurrentIndex(0);
  BoxPM->setCurrentIndex(1);
  for (QWidget* w : std::initializer_list<QWidget*>{Bo_Borrar010, B_Grabar012, B_Avanzado025, Bo_Incluir009,
                                                    B_Cancelar002})
    QZEnabled(w, false);
  prices_.RoundFracOf = Currency();
  prices_.SetTipoRedondeo1(0);
  // The base price is divided by OldCapacidad: 120.00 with 12 gives 10.00, and with 1 stays
  // 120.00. The test keeps a zero out of the division and gives a zero price instead.
  prices_.SetValue(TOfferField::SinImpuesto,
                   prices_.OldCapacidad > Currency() ? Currency::MulDiv(prices_.PrecioBase, Currency::FromInteger(1), prices_.OldCapacidad) : Currency());
  prices_.SinImpuestoPrecio1Exit(TOfferField::SinImpuesto);
  ShowPrices();
  EditCapacidad->setText(Q(ShowAmount(prices_.Capacidad, Settings().DecimalAllowCtd)));
  Activo->setChecked(true);
  if (focus) DescripOferta->setFocus();
}

void TKelvoOfertasPromocionesForm::FillWeekdays() {
  // Filling the items changes their check state, which raises itemChanged; its handler calls this
  // method again, so the signals are blocked.
  const QSignalBlocker block(CheckListBox1);
  CheckListBox1->clear();
  for (size_t i = 0; i < weekdays_.Items().size(); ++i) {
    // Passing the list to the item's constructor both appends the item and gives the list its
    // ownership.
    auto* item = new QListWidgetItem(Q(weekdays_.Items()[i]), CheckListBox1);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(weekdays_.Checked(static_cast<int>(i)) ? Qt::Checked : Qt::Unchecked);
  }
}

// --- The advanced panel ---

void TKelvoOfertasPromocionesForm::DisableTools(bool disable) {
  // The controls behind the panel are disabled, not hidden, so the entry being completed stays
  // readable around the panel and keeps its values.
  for (QWidget* w : std::initializer_list<QWidget*>{
           TabControl1, DescripOferta, TipoOferta, TipoPresenta, TipoRedondeo1, SinImpuestoPrecio1, TotalPrecio1,
           KelvoPorcentEdit, EditDescarga, EditFactor, EditComisiones, Edit_CodigoUnico, ListSustitutos})
    w->setEnabled(!disable);
}

// Opens the advanced panel over the entry. The window's buttons disappear until
// B_AceptarAvanzado001Click brings them back, so the entry cannot be saved or the window left
// halfway.
void TKelvoOfertasPromocionesForm::B_Avanzado025Click() {
  PanelAvanzado->raise();
  PanelAvanzado->show();
  for (QWidget* w : std::initializer_list<QWidget*>{Bo_Incluir009, Bo_Borrar010, B_Avanzado025, B_Grabar012,
                                                    Bo_Salir016, B_Cancelar002})
    w->hide();
  QZEnabled(B_AceptarAvanzado001, true);
  // The first weekday row means the opposite of Activo: it is ticked for an inactive entry. The
  // two are matched here on opening and copied back to Activo on accepting.
  if (weekdays_.Checked(0) != !Activo->isChecked()) {
    weekdays_.ClickCheck(0, !Activo->isChecked());
    FillWeekdays();
  }
  DisableTools(true);
  FechaInicio->setFocus();
}

// Reverses B_Avanzado025Click: reads Activo back from the first weekday row, enables the controls
// and brings the buttons back. Nothing is stored in the list yet; the dates, hours and days stay
// in the panel's controls until EntryNode reads them.
void TKelvoOfertasPromocionesForm::B_AceptarAvanzado001Click() {
  Activo->setChecked(!weekdays_.Checked(0));
  DisableTools(false);
  PanelAvanzado->hide();
  QZEnabled(B_AceptarAvanzado001, false);
  for (QWidget* w : std::initializer_list<QWidget*>{Bo_Incluir009, Bo_Borrar010, B_Avanzado025, B_Grabar012})
    w->setVisible(!_ReadOnly);
  Bo_Salir016->setVisible(!_ReadOnly);
  B_Cancelar002->setVisible(!_ReadOnly);
  // Comes after DisableTools(false), since a disabled field cannot take the focus.
  DescripOferta->setFocus();
}

// --- Entries ---

TOfferNode TKelvoOfertasPromocionesForm::EntryNode() const {
  // Builds an entry from the controls, with several fields in double use, and ShowNode must read
  // them the same way. The row and stored code of an existing line are not known here;
  // B_IncluirClick copies them over.
  TOfferNode n;
  n._Code = S(DescripOferta->text());
  n.EnPresenta = in_presenta_;
  // For an offer this is 0 for a price and 1 for a discount; a presentation always stores 0.
  n.ActivePrice = in_presenta_ ? 0 : TipoOferta->currentIndex();
  n.Cuotas = prices_.TipoRedondeo1();
  n.Status = Activo->isChecked();
  n.SinImpuesto = prices_.Value(TOfferField::SinImpuesto);
  n.Impuesto1 = prices_.Value(TOfferField::Impuesto1);
  n.Impuesto2 = prices_.Value(TOfferField::Impuesto2);
  n.Total = prices_.Value(TOfferField::Total);
  n.Descarga = ReadAmount(S(EditDescarga->text()));
  // A blank quantity means one unit, while a typed 0 stays 0. A composite product always counts as
  // 1, since its field is hidden.
  if (EsCompuesto || EditDescarga->text().trimmed().isEmpty()) n.Descarga = Currency::FromInteger(1);
  n.Descuento = ReadAmount(S(KelvoPorcentEdit->text()));
  // The sign typed by the clerk makes the kind: 10% is a percentage and 10 an amount. ShowNode
  // appends the sign again, so the kind is not lost when the entry is rewritten.
  n.PorcentDesc = KelvoPorcentEdit->text().contains('%');
  // toLongLong gives 0 for blank text and for text that is not a whole number, such as 2.5.
  n.CtdLimitada = Currency::FromInteger(EditLimitada->text().trimmed().toLongLong());
  n.CtdMaxima = Currency::FromInteger(EditMaxima->text().trimmed().toLongLong());
  n.ExistenciaAct = ReadAmount(S(EditFactor->text())).ToDouble();
  n.DateS = ReadDate(FechaInicio);
  n.DateH = ReadDate(FechaFinal);
  n.Frecuencia = weekdays_.Bits();
  // One field with two meanings: the complete or detailed type of a presentation, or the half of
  // the day in which an offer starts.
  n.DCorte = in_presenta_ ? TipoPresenta->currentIndex() : BoxAM->currentIndex();
  n.PmDia = BoxPM->currentIndex();
  // Both hours share one text, parted by an ampersand: the defaults give 12:01&11:59. ShowNode
  // splits it at the same sign.
  n.LoteTalla = S(HoraInicio->text()) + "&" + S(HoraFinal->text());
  n.UnicoActivo = CheckExclusivo->isChecked();
  n.ExclusivoPto = CheckExclusivoPunto->isChecked();
  n.Comision = ReadAmount(S(EditComisiones->text()));
  n.PComision = EditComisiones->text().contains('%');
  n.LocalAutoCode = TrimmedCode(S(Edit_CodigoUnico->text()));
  return n;
}

// Checks the entry and stores it: tag 0, from Bo_Incluir009, adds a line, and tag 3, from
// B_Grabar012, rewrites the selected one. A failed check leaves the controls as typed, so the
// clerk can correct them.
void TKelvoOfertasPromocionesForm::B_IncluirClick(int tag) {
  if (DescripOferta->text().trimmed().isEmpty()) {
    ::UsersMessage(29);
    DescripOferta->setFocus();
    return;
  }
  // -1 stands for a new entry; for a rewrite, the line's index and the code it was loaded with go
  // to the code check below.
  const int index = tag == 3 ? ListSustitutos->currentRow() : -1;
  if (tag == 3 && (index < 0 || index >= static_cast<int>(store_.Lines.size()))) return;
  const std::string old_code = index >= 0 ? store_.Lines[index].AntLocalAuto : std::string();
  // The cost check works on the model's copy of the quantity, so the field is handed over just
  // before it.
  prices_.EditDescarga = ReadAmount(S(EditDescarga->text()));
  if (!prices_.OkCosto()) {
    DescripOferta->setFocus();
    return;
  }
  const TOfferNode entry = EntryNode();
  // isHidden and not isVisible: the check depends on whether the field itself was taken away, not
  // on the window being on screen.
  if (!Edit_CodigoUnico->isHidden() &&
      !store_.OkCodigoUnico(true, true, entry.LocalAutoCode, index, old_code)) {
    Edit_CodigoUnico->setFocus();
    return;
  }
  if (tag == 3) {
    TOfferNode& target = store_.Lines[index];
    TOfferNode updated = entry;
    // The row and its code as loaded stay with the line.
    updated.AutoIncr = target.AutoIncr;
    updated.OldItem = target.OldItem;
    updated.AntLocalAuto = target.AntLocalAuto;
    // The line is replaced in place, so its position still matches its row in the list.
    target = updated;
  } else {
    if (!OkNodoOferta(store_.Lines, entry)) {
      ::UsersMessage(30);
      DescripOferta->setFocus();
      return;
    }
    store_.Lines.push_back(entry);
  }
  FillList();
  InitSelection(true);
}

// Removes the selected line after the store has agreed. The list is rebuilt afterwards, because
// its rows are matched to store_.Lines by index alone.
void TKelvoOfertasPromocionesForm::B_BorrarClick() {
  const int index = ListSustitutos->currentRow();
  if (index < 0 || index >= static_cast<int>(store_.Lines.size())) return;
  if (!store_.PuedeBorrarPresentaciones(*data_, CodeOrigenPrd, index, MenuCaption("Menu_Plantillas"))) return;
  store_.Remove(index);
  FillList();
  if (!store_.Lines.empty()) ListSustitutos->setCurrentRow(0);
  // Row 0 may be highlighted now, but the controls are blank and the delete and save buttons off;
  // the clerk has to open a line again before changing it.
  InitSelection(true);
}

// Opens the selected line for editing. It runs on a double click and on Enter, so moving through
// the list does not replace what is being typed.
void TKelvoOfertasPromocionesForm::ListSustitutosClick() {
  const int index = ListSustitutos->currentRow();
  if (index < 0 || index >= static_cast<int>(store_.Lines.size())) return;
  if (!PanelAvanzado->isHidden()) B_AceptarAvanzado001Click();
  // A copy, so the entry shown does not depend on what the tab change below does.
  const TOfferNode node = store_.Lines[index];
  const int tab = node.EnPresenta ? 1 : 0;
  if (tab != tab_) {
    // The tab is switched without TabChanging, and PageControl1Change is called by hand. It must
    // run before ShowNode, because it ends by clearing the entry.
    const QSignalBlocker block(TabControl1);
    TabControl1->setCurrentIndex(tab);
    tab_ = tab;
    PageControl1Change();
  }
  ShowNode(node);
  ListSustitutos->setCurrentRow(index);
  // The buttons come last, since InitSelection disables them during a change of tab. ShowNode
  // blocks the description's signal, so nothing else enables them here.
  QZEnabled(Bo_Borrar010, !_ReadOnly);
  QZEnabled(B_Grabar012, !_ReadOnly);
  QZEnabled(B_Avanzado025, !_ReadOnly && !in_presenta_);
}

// Reverses EntryNode. The signals are blocked throughout, since TipoOfertaChange would replace the
// stored price with the base price and TipoPresentaChange would recompute it.
void TKelvoOfertasPromocionesForm::ShowNode(const TOfferNode& node) {
  const QSignalBlocker b1(TipoOferta), b2(TipoPresenta), b3(TipoRedondeo1), b4(DescripOferta), b5(Edit_CodigoUnico);
  DescripOferta->setText(Q(node._Code));
  TipoOferta->setCurrentIndex(node.EnPresenta ? 0 : node.ActivePrice);
  if (node.EnPresenta) TipoPresenta->setCurrentIndex(node.DCorte);
  ShowOfferKind(!node.EnPresenta && node.ActivePrice == 1);
  const int amount = Settings().DecimalAllowMto;
  KelvoPorcentEdit->setText(Q(ShowAmount(node.Descuento, amount) + (node.PorcentDesc ? "%" : "")));
  EditComisiones->setText(Q(ShowAmount(node.Comision, amount) + (node.PComision ? "%" : "")));
  // The four amounts are set as stored and not worked out again, so an old entry shows the price
  // it was saved with even if the rates have changed since.
  prices_.SetValue(TOfferField::SinImpuesto, node.SinImpuesto);
  prices_.SetValue(TOfferField::Impuesto1, node.Impuesto1);
  prices_.SetValue(TOfferField::Impuesto2, node.Impuesto2);
  prices_.SetValue(TOfferField::Total, node.Total);
  prices_.SetTipoRedondeo1(node.Cuotas);
  prices_.RoundFracOf = node.Total;
  ShowPrices();
  EditDescarga->setText(Q(ShowAmount(node.Descarga, SinDecimales ? 0 : Settings().DecimalAllowCtd)));
  EditFactor->setText(Q(ShowAmount(Currency::FromDouble(node.ExistenciaAct), 3)));
  EditLimitada->setText(QString::number(node.CtdLimitada.ToDouble(), 'f', 0));
  EditMaxima->setText(QString::number(node.CtdMaxima.ToDouble(), 'f', 0));
  ShowDate(FechaInicio, node.DateS);
  ShowDate(FechaFinal, node.DateH);
  weekdays_.FromBits(node.Frecuencia);
  FillWeekdays();
  // A presentation keeps its type in DCorte, which must not be taken for a half of the day.
  BoxAM->setCurrentIndex(node.EnPresenta ? 0 : node.DCorte);
  BoxPM->setCurrentIndex(node.PmDia);
  const size_t amp = node.LoteTalla.find('&');
  // Without a separator amp is npos, and substr then returns the whole text as the start hour; the
  // end hour is left empty.
  HoraInicio->setText(Q(node.LoteTalla.substr(0, amp)));
  HoraFinal->setText(amp == std::string::npos ? QString() : Q(node.LoteTalla.substr(amp + 1)));
  CheckExclusivo->setChecked(node.UnicoActivo);
  CheckExclusivoPunto->setChecked(node.ExclusivoPto);
  Activo->setChecked(node.Status);
  Edit_CodigoUnico->setText(Q(node.LocalAutoCode));
}

bool TKelvoOfertasPromocionesForm::ListSustitutosKeyPress(int key) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    ListSustitutosClick();
    return true;
  }
  return false;
}

void TKelvoOfertasPromocionesForm::FillList() {
  // The selection is kept by row number, because clear() drops it. If the list has become shorter
  // than that, nothing is selected.
  const int selected = ListSustitutos->currentRow();
  ListSustitutos->clear();
  for (const TOfferNode& node : store_.Lines) ListSustitutos->addItem(Q(node._Code));
  ListSustitutos->setEnabled(true);
  if (selected >= 0 && selected < ListSustitutos->count()) ListSustitutos->setCurrentRow(selected);
}

// Paints a row as columns from the entry itself; the item's own text holds just the description.
// The index is checked because the entries and the widget's rows are separate lists.
void TKelvoOfertasPromocionesForm::ListSustitutosDrawItem(QPainter& painter, int index, const QRect& rect,
                                                          bool selected) {
  if (index < 0 || index >= static_cast<int>(store_.Lines.size())) return;
  const TOfferNode& node = store_.Lines[index];
  if (selected) {
    painter.fillRect(rect, palette().highlight());
    painter.setPen(palette().highlightedText().color());
  } else {
    painter.fillRect(rect, palette().base());
    painter.setPen(palette().text().color());
  }
  for (int x : {78, 276, 356, 436}) painter.drawLine(x, rect.top(), x, rect.bottom());
  auto cell = [&](int left, int right, const std::string& text, Qt::Alignment align = Qt::AlignLeft) {
    painter.drawText(QRect(left, rect.top(), right - left, rect.height()), align | Qt::AlignVCenter, Q(text));
  };
  cell(2, 77, node.EnPresenta ? "Presentación" : (node.ActivePrice == 1 ? "Descuento" : "Precio"));
  cell(79, 275, node._Code);
  // A column stays blank when that side of the offer has no date.
  if (node.DateS > 0) cell(278, 356, DateToStr(node.DateS));
  if (node.DateH > 0) cell(359, 426, DateToStr(node.DateH));
  const bool discount = !node.EnPresenta && node.ActivePrice == 1;
  const std::string amount = discount ? ShowAmount(node.Descuento, Settings().DecimalAllowMto) +
                                            (node.PorcentDesc ? "%" : "")
                                      : ShowAmount(node.Total, Settings().DecimalAllowMto);
  // Amounts are aligned to the right so their decimals line up; a discount shows its own figure,
  // with the sign if it is a percentage, and other entries their total.
  cell(437, rect.right() - 4, amount, Qt::AlignRight);
}

// --- Data ---

void TKelvoOfertasPromocionesForm::LoadData(const std::string& code) {
  // The store is given prices_, which already has the rates of the cost source by then:
  // TOfertas::LoadData calls Sources first.
  store_.LoadData(*data_, code, prices_);
  FillList();
}

void TKelvoOfertasPromocionesForm::SaveData(const std::string& code) {
  store_.SaveData(*data_, code, CurrentTaxSource(prices_));
}

void TKelvoOfertasPromocionesForm::ReloadData(const std::string& code) {
  store_.ReloadData(*data_, code, CurrentTaxSource(prices_));
}

void TKelvoOfertasPromocionesForm::CleanForm() {
  TSustitutosForm::CleanForm();
  store_.CleanForm();
  FillList();
  // Follows the clearing of the store and the list, and does not move the focus, since the editor
  // also cleans a window that is not showing.
  InitSelection(false);
}

// Recomputes the listed entries after a rate or exemption has changed. Their amounts are copied
// out, handed to the price model as pointers and copied back by index, so the order must stay the
// same throughout.
void TKelvoOfertasPromocionesForm::ChangeExento() {
  std::vector<TOfferAmounts> amounts;
  for (const TOfferNode& n : store_.Lines)
    amounts.push_back({n.PriceKind(), n.SinImpuesto, n.Impuesto1, n.Impuesto2, n.Total, static_cast<uint8_t>(n.Cuotas)});
  std::vector<TOfferAmounts*> entries;
  // The pointers are taken in a second loop, when amounts has stopped growing; push_back can move
  // the elements and leave earlier pointers invalid.
  for (TOfferAmounts& a : amounts) entries.push_back(&a);
  prices_.ChangeExento(entries);
  for (size_t i = 0; i < amounts.size(); ++i) {
    TOfferNode& n = store_.Lines[i];
    n.SinImpuesto = amounts[i].SinImpuesto;
    n.Impuesto1 = amounts[i].Impuesto1;
    n.Impuesto2 = amounts[i].Impuesto2;
    n.Total = amounts[i].Total;
    n.Cuotas = amounts[i].TipoRound;
  }
  // The items' texts have not changed, so the list would not repaint by itself; the new totals
  // appear through the drawing method.
  ListSustitutos->viewport()->update();
}

// --- The product screen's editor ---

namespace {

bool TaxOn(int tax) { return tax == 0 ? Settings().Impuesto1 : Settings().Impuesto2; }

// The calculator or the lot editor behind the screen's interfaces as the
// offers' cost source: their rate texts and exempt boxes, taxes and
// rounding by the shared price rules.
class TEditorCostSource : public TOfferCostSource {
 public:
  // Keeps a reference to the lots switch, not its value, so a change made by Sources takes effect
  // on the next question without building a new source. Both referenced objects must outlive this
  // one.
  TEditorCostSource(const TProductEditors& editors, const bool& lots) : editors_(editors), lots_(lots) {}
  std::string RateText(int tax) const override {
    return lots_ ? editors_.Lotes->TaxText(tax) : editors_.Costos->TaxText(tax);
  }
  Currency RateValue(int tax) const override {
    Currency value;
    // A rate text that cannot be read counts as a zero rate.
    if (!TryStrToCurr(Convert_Mask(RateText(tax), 2), value)) return Currency();
    return value;
  }
  bool Exempt(int tax) const override { return lots_ ? editors_.Lotes->Exempt(tax) : editors_.Costos->Exempt(tax); }
  Currency ResultImpuesto(Currency price, int tax) const override {
    const std::string text = RateText(tax);
    // The leading :: reaches the shared function; without it the name would be looked up in this
    // class first. The percent sign in the rate text decides whether the rate is a percentage.
    return ::ResultImpuesto(price,
                            TTaxRate{RateValue(tax), text.find('%') != std::string::npos, Exempt(tax), TaxOn(tax)});
  }
  // Without the :: this method would call itself without end.
  Currency Redondear(int kind, Currency value) const override { return ::Redondear(kind, value); }

 private:
  const TProductEditors& editors_;
  const bool& lots_;
};

class TOfertas : public TOffersEditor {
 public:
  TOfertas(TKelvoDataModules& modules, TProductEditors& editors)
      : form_(std::make_unique<TKelvoOfertasPromocionesForm>(&modules)), source_(editors, lots_), editors_(editors) {
    new TShownEventFilter(*form_);
    KelvoOfertasPromocionesForm = form_.get();
    form_->Precios().SetSource(&source_);
    // The codes this window takes pass the codes editor, and the codes
    // editor's take no code a listed entry holds.
    form_->Store().CodesCheck = [this](bool show_message, const std::string& code) {
      // With no codes editor, any code passes this check.
      return !editors_.Codigos || editors_.Codigos->OkCodigoUnico(show_message, code, false);
    };
    if (editors_.Codigos) {
      // Asked from the other side, the check is silent, and -1 with an empty old code means that
      // no listed entry is excepted from the comparison.
      editors_.Codigos->SetOffersCheck(
          [this](const std::string& code) { return form_->Store().OkCodigoUnico(false, false, code, -1, ""); });
    }
    // A rate or exemption changed in the calculator or the lot editor
    // recomputes the listed entries.
    const TOffersHooks hooks{[this](int tax) { return tax == 0 ? form_->Precios()._Impuesto1Mto
                                                                : form_->Precios()._Impuesto2Mto; },
                             [this] { form_->ChangeExento(); }};
    // Both editors get the same hooks, since the product may change from one cost source to the
    // other.
    if (editors_.Costos) editors_.Costos->SetOffersHooks(hooks);
    if (editors_.Lotes) editors_.Lotes->SetOffersHooks(hooks);
  }
  // Takes back the hooks, which hold this object's address; a rate changed after its end would
  // otherwise call into a deleted editor.
  ~TOfertas() override {
    if (KelvoOfertasPromocionesForm == form_.get()) KelvoOfertasPromocionesForm = nullptr;
    // The cost sources outlive this editor on the product screen (the
    // codes editor does not: it goes first and never calls back).
    if (editors_.Costos) editors_.Costos->SetOffersHooks({});
    if (editors_.Lotes) editors_.Lotes->SetOffersHooks({});
  }
  // Copies the product's state into the window and the price model, then runs the window until it
  // closes. The values must be in place before exec, because FormShow builds the first blank entry
  // from them.
  bool Show(QWidget* owner, const TEditorContext& context) override {
    TKelvoOfertasPromocionesForm& f = *form_;
    f._ReadOnly = context.ReadOnly;
    f.CodeOrigenPrd = context.Code;
    f.EsCompuesto = context.Compuesto == 2;
    f.SinDecimales = context.SinDecimales;
    Sources(context.CostKind);
    if (editors_.Codigos) editors_.Codigos->Prepare(context);
    OfferPriceModel& p = f.Precios();
    // The 0 given to a composite product is turned into 1 by FormShow.
    p.Capacidad = f.EsCompuesto ? Currency() : context.Capacidad;
    p.OldCapacidad = Currency::FromInteger(1);
    p.CheckCosto = editors_.Costos->CostoPromedio();
    p.PrecioBase = editors_.Costos->SinImpuesto(0);
    f.setWindowTitle(QString::fromStdString(context.Caption));
    // The flags are passed along because setParent with the parent alone would clear them and turn
    // the window into a child embedded in its owner.
    if (owner != nullptr) f.setParent(owner, f.windowFlags());
    f.exec();
    // The editor outlives the window it was opened from.
    f.setParent(nullptr, f.windowFlags());
    return true;
  }
  bool Shown() const override { return form_->HasShow; }
  void CleanForm() override { form_->CleanForm(); }
  void LoadData(const std::string& code, int cost_kind) override {
    // The order matters: old entries go first, the rates come next, and the load then uses the
    // price model that holds them.
    form_->CleanForm();
    Sources(cost_kind);
    form_->LoadData(code);
  }
  void SaveData(const std::string& code) override {
    // A window that was never opened has nothing to write, so the stored offers are left as they
    // are.
    if (Shown()) form_->SaveData(code);
  }
  void ReloadData(const std::string& code) override {
    if (Shown()) form_->ReloadData(code);
  }

 private:
  // The rates and exemptions of the product's cost source.
  void Sources(int cost_kind) {
    OfferPriceModel& p = form_->Precios();
    // Must come before the reads below: source_ looks at lots_ to choose between the lot editor
    // and the calculator, and would otherwise answer for the previous product's cost source.
    lots_ = cost_kind == 1;
    p.SourceCosto = cost_kind;
    p._Impuesto1Mto = source_.RateText(0);
    p._Impuesto2Mto = source_.RateText(1);
    p._Excento1 = source_.Exempt(0);
    p._Excento2 = source_.Exempt(1);
  }

  std::unique_ptr<TKelvoOfertasPromocionesForm> form_;
  bool lots_ = false;
  TEditorCostSource source_;
  TProductEditors& editors_;
};

}  // namespace

// The returned editor keeps references to both arguments, so they must outlive it.
std::unique_ptr<TOffersEditor> OfertasEditor(TKelvoDataModules& modules, TProductEditors& editors) {
  return std::make_unique<TOfertas>(modules, editors);
}
