/*
 * Edits the import costs of a single item: a grid of cost cells, the quantity they are divided by,
 * and up to six sale prices with their margins. Every entry goes to sheet_ when its edit is left,
 * and InitTabladeValores then writes all the edits and totals again from the sheet, with
 * refreshing_ set so that this is not taken for new input. Tags tell the handlers which cell or
 * price row they serve. The costs of the general sheet are fetched through a second dialog, and
 * the last function registers both windows with the window factory.
 */
#include "documents/purchases/planilla_importacion_items_form.h"

#include <algorithm>

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/kelvo_library.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "documents/purchases/planilla_importacion_form.h"

namespace {

struct TFila {
  const char* caption;
  const char* local_caption;
  int cell;
};
// Cells 1 to 10 and their twins 11 to 20 all have a row, and the factor is added apart as cell 0.
// The loops over Edits in this form therefore need no test for null.
constexpr TFila kFilas[] = {{"Costo F.O.B. :", "Costo F.O.B :", 1},
                            {"Costo Seguro y Flete :", "Costo Seguro y Flete :", 2},
                            {"Costo C.I.F :", "Costo C.I.F", 3},
                            {"Costo Arancel :", "Costo Arancel :", 4},
                            {"Nacionalización", "Nacionalización", 5},
                            {"Aduana :", "Aduana :", 6},
                            {"Comisiones", "Comisiones :", 7},
                            {"Gastos Aduanales :", "Gastos Aduanales :", 8},
                            {"Otros Gastos", "Otros Gastos :", 9},
                            {"Costo Final :", "Costo Final :", 10}};

// The cells typed as plain numbers only.
bool SoloNumeros(int cell) { return cell == 1 || cell == 3 || cell == 10 || cell == 11 || cell == 13 || cell == 20; }

// With `both` the edit takes an amount or a percentage. Cell 12 gets it, while its neighbour 13 is
// one of the plain numbers.
TKelvoNumberEdit* NumberEdit(QWidget* parent, const QString& name, int tag, bool both) {
  auto* edit = new TKelvoNumberEdit(parent);
  edit->setObjectName(name);
  SetComponentTag(edit, tag);
  edit->KelvoNumberObject().NNegative = true;
  edit->KelvoNumberObject().SetDecimales(2);
  edit->KelvoNumberObject().SetMaxValor(Curr("9999999999999.99"));
  if (both) edit->SetPorcent(Ambos);
  return edit;
}

// The sign lives only in the text, so it has to be read before a refresh rewrites the edit.
bool HasPercent(const TKelvoNumberEdit* edit) { return edit->text().contains('%'); }

}  // namespace

TKelvoPlanillaImportacionItemsForm::TKelvoPlanillaImportacionItemsForm(QWidget* parent)
    : TEForm(parent), layout_(Settings().PreciosInv, NMaxPrices) {
  setObjectName("KelvoPlanillaImportacionItemsForm");
  setWindowTitle(QString::fromUtf8("Planilla de Importación"));
  auto* layout = new QVBoxLayout(this);

  auto* titles = new QGridLayout;
  auto label = [this](const char* name, const QString& text) {
    auto* l = new QLabel(text, this);
    l->setObjectName(name);
    return l;
  };
  Label_MonedaNacional = label("Label_MonedaNacional", "Moneda Local");
  Label_Nacional = label("Label_Nacional", "0.00");
  Label_MonedaNacionalUnitario = label("Label_MonedaNacionalUnitario", "Moneda Local / Cantidad");
  Label_NacionalUnitario = label("Label_NacionalUnitario", "0.00");
  Label_MonedaExtranjera = label("Label_MonedaExtranjera", QString::fromUtf8("Moneda Transacción"));
  Label_Extranjera = label("Label_Extranjera", "0.00");
  Label_MonedaExtranjeraUnitario = label("Label_MonedaExtranjeraUnitario", QString::fromUtf8("Moneda Transacción / Cantidad"));
  Label_ExtranjeraUnitario = label("Label_ExtranjeraUnitario", "0.00");
  titles->addWidget(Label_MonedaNacional, 0, 0);
  titles->addWidget(Label_Nacional, 0, 1);
  titles->addWidget(Label_MonedaExtranjera, 0, 2);
  titles->addWidget(Label_Extranjera, 0, 3);
  titles->addWidget(Label_MonedaNacionalUnitario, 1, 0);
  titles->addWidget(Label_NacionalUnitario, 1, 1);
  titles->addWidget(Label_MonedaExtranjeraUnitario, 1, 2);
  titles->addWidget(Label_ExtranjeraUnitario, 1, 3);
  layout->addLayout(titles);

  GroupItems = new QGroupBox(this);
  GroupItems->setObjectName("GroupItems");
  auto* items = new QGridLayout(GroupItems);
  Edit_Cantidad = NumberEdit(GroupItems, "Edit_Cantidad", 0, false);
  Edit_Cantidad->setToolTip(
      QString::fromUtf8("Indique la cantidad del item, el costo final será dividido entre este número"));
  Edit_Planilla = new QLineEdit(GroupItems);
  Edit_Planilla->setObjectName("Edit_Planilla");
  Edit_Planilla->setMaxLength(30);
  Edit_Expendiente = new QLineEdit(GroupItems);
  Edit_Expendiente->setObjectName("Edit_Expendiente");
  Edit_Expendiente->setMaxLength(29);
  items->addWidget(new QLabel("Cantidad :", GroupItems), 0, 0);
  items->addWidget(Edit_Cantidad, 0, 1);
  items->addWidget(new QLabel("No. Planilla :", GroupItems), 0, 2);
  items->addWidget(Edit_Planilla, 0, 3);
  items->addWidget(new QLabel("No. Expediente :", GroupItems), 1, 2);
  items->addWidget(Edit_Expendiente, 1, 3);

  // The price rows at absolute places in their scroll box.
  ScrollPrices = new QScrollArea(GroupItems);
  ScrollPrices->setObjectName("ScrollPrices");
  prices_box_ = new QWidget;
  prices_box_->setFixedSize(420, TPriceRowsLayout::kRangoDiseno);
  const TKelvoSettings& s = Settings();
  // The tags encode the row: margins take 1 to 6 and prices 10 to 60. Edit_Precio1Exit decodes
  // them, so both places have to change together. They overlap the tags of the cost cells, which
  // is why the focus filter leaves this box out.
  for (int k = 0; k < 6; ++k) {
    const QString n = QString::number(k + 1);
    LEdit_Utilidad[k] = new QLabel("Utilidad :", prices_box_);
    LEdit_Utilidad[k]->setObjectName("LEdit_Utilidad" + n);
    Edit_Utilidad[k] = NumberEdit(prices_box_, "Edit_Utilidad" + n, k + 1, true);
    // Margins have their own number of decimals, which replaces the 2 set by NumberEdit; a
    // negative setting counts as 0.
    Edit_Utilidad[k]->KelvoNumberObject().SetDecimales(std::max(0, s.UtilidadDecimal));
    Edit_Utilidad[k]->setToolTip(
        QString::fromStdString("Indique utilidad (" + s.MonedaLocal + " o %) para " + s.PreciosInv[k]));
    LEdit_Precio[k] = new QLabel(QString::fromStdString(s.PreciosInv[k]), prices_box_);
    LEdit_Precio[k]->setObjectName("LEdit_Precio" + n);
    Edit_Precio[k] = NumberEdit(prices_box_, "Edit_Precio" + n, 10 * (k + 1), false);
    Edit_Precio[k]->setToolTip(QString::fromUtf8("Indique  precio en moneda extranjera"));
  }
  ScrollPrices->setWidget(prices_box_);
  items->addWidget(ScrollPrices, 2, 0, 1, 4);
  layout->addWidget(GroupItems);

  BackScroll = new QScrollArea(this);
  BackScroll->setObjectName("BackScroll");
  BackScroll->setWidgetResizable(true);
  auto* cells = new QWidget(BackScroll);
  auto* grid = new QGridLayout(cells);
  grid->addWidget(new QLabel("Factor de Cambio :", cells), 0, 0);
  Edits[0] = NumberEdit(cells, "Edit0", 0, false);
  grid->addWidget(Edits[0], 0, 2);
  int row = 1;
  for (const TFila& fila : kFilas) {
    grid->addWidget(new QLabel(QString::fromUtf8(fila.caption), cells), row, 0);
    // The local edit is created before the foreign one, and Qt's tab order follows creation, so
    // Tab goes across each row and then down.
    for (int cell : {fila.cell + 10, fila.cell}) {
      Edits[cell] = NumberEdit(cells, QString("Edit%1").arg(cell), cell, !SoloNumeros(cell));
      // Cell 10 is the foreign total and belongs in column 2, hence "greater than 10" and not
      // "from 10 on".
      grid->addWidget(Edits[cell], row, cell > 10 ? 1 : 2);
    }
    Edits[fila.cell + 10]->setToolTip(QString::fromUtf8(fila.local_caption));
    ++row;
  }
  // The C.I.F. cells only show a result, so they can be neither typed in nor reached with Tab.
  for (int cell : {3, 13}) {
    Edits[cell]->setEnabled(false);
    Edits[cell]->setFocusPolicy(Qt::NoFocus);
  }
  BackScroll->setWidget(cells);
  // Every cost cell shows without scrolling where the screen has the room;
  // on a low screen the window may shrink and the cells scroll.
  const int cells_height = cells->sizeHint().height() + 2 * BackScroll->frameWidth();
  BackScroll->setMinimumHeight(std::min(cells_height, 10 * fontMetrics().height()));
  // Kept for the last resize of the constructor, which swaps the scroll box's own size hint for
  // this height: a window hint of 500 with 200 for the box and cells 330 high gives 630.
  cells_height_ = cells_height;
  layout->addWidget(BackScroll, 1);

  auto* buttons = new QHBoxLayout;
  B_Aceptar001 = new QPushButton("&Aceptar", this);
  B_Aceptar001->setObjectName("B_Aceptar001");
  B_Borrar010 = new QPushButton("&Borrar", this);
  B_Borrar010->setObjectName("B_Borrar010");
  B_General028 = new QPushButton("&Planilla General", this);
  B_General028->setObjectName("B_General028");
  buttons->addStretch();
  for (QPushButton* b : {B_Aceptar001, B_Borrar010, B_General028}) {
    // Enter in an edit must finish the entry, not press one of these buttons.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  buttons->addStretch();
  layout->addLayout(buttons);
  resize(560, 600);

  // Typing and leaving are separate events: the first only tells the sheet that the cell was
  // touched, the second delivers the value.
  for (TKelvoNumberEdit* edit : Edits) {
    const int tag = ComponentTag(edit);
    connect(edit, &QLineEdit::editingFinished, this, [this, tag] { Edit0Exit(tag); });
    connect(edit, &QLineEdit::textEdited, this, [this, tag] { sheet_.ClearMark(tag); });
  }
  connect(Edit_Cantidad, &QLineEdit::editingFinished, this, [this] { Edit_Precio1Exit(Edit_Cantidad); });
  // The quantity affects every cell, so typing it sets all the marks at once, where a cost cell
  // goes through ClearMark with its own tag.
  connect(Edit_Cantidad, &QLineEdit::textEdited, this, [this] { sheet_.CalcArrayPlanilla.fill(true); });
  for (int k = 0; k < 6; ++k) {
    TKelvoNumberEdit* price = Edit_Precio[k];
    TKelvoNumberEdit* margin = Edit_Utilidad[k];
    connect(price, &QLineEdit::editingFinished, this, [this, price] { Edit_Precio1Exit(price); });
    connect(margin, &QLineEdit::editingFinished, this, [this, margin] { Edit_Precio1Exit(margin); });
    connect(margin, &QLineEdit::textEdited, this, [this, k] { sheet_.MargenTecleado(k); });
  }
  // These two texts reach the sheet with each keystroke and not on leaving. The next refresh reads
  // them back from the sheet, so anything not passed on by then would be lost.
  connect(Edit_Planilla, &QLineEdit::textEdited, this, [this](const QString& t) { sheet_.NumeroItem = t.toStdString(); });
  connect(Edit_Expendiente, &QLineEdit::textEdited, this,
          [this](const QString& t) { sheet_.Expediente = t.toStdString(); });
  connect(B_Aceptar001, &QPushButton::clicked, this, &QDialog::accept);
  connect(B_Borrar010, &QPushButton::clicked, this, [this] { B_Borrar010Click(); });
  connect(B_General028, &QPushButton::clicked, this, [this] { B_General028Click(); });
  // The sheet has no window of its own and reports through these two callbacks. They are set
  // before the first refresh, which already calls into the sheet.
  sheet_.Aviso = [](const std::string& text) { MessageDlg(text, mtWarning, mbOK); };
  sheet_.Mensaje = [this](int message) { UsersMessage(message); };
  Activar();
  InitTabladeValores();
  // Tall enough for every cost cell; the screen fit makes it smaller when
  // the screen is lower.
  resize(560, sizeHint().height() - BackScroll->sizeHint().height() + cells_height_);
}

TKelvoPlanillaImportacionItemsForm::~TKelvoPlanillaImportacionItemsForm() = default;

// Places the price rows for the current NMaxPrices and has to run again when that changes, as
// showEvent does. A row whose Top is negative has no place and is hidden.
void TKelvoPlanillaImportacionItemsForm::Activar() {
  layout_ = TPriceRowsLayout(Settings().PreciosInv, NMaxPrices);
  for (int k = 0; k < 6; ++k) {
    const int top = layout_.Top[k];
    for (QWidget* w : std::initializer_list<QWidget*>{LEdit_Precio[k], Edit_Precio[k], LEdit_Utilidad[k], Edit_Utilidad[k]})
      w->setVisible(top >= 0);
    if (top < 0) continue;
    // The columns end at 292 + 110 = 402, inside the box's fixed width of 420; a wider edit needs
    // a wider box.
    LEdit_Utilidad[k]->setGeometry(8, top + 2, 70, TPriceRowsLayout::kAlturaEdit);
    Edit_Utilidad[k]->setGeometry(80, top, 110, TPriceRowsLayout::kAlturaEdit);
    LEdit_Precio[k]->setGeometry(200, top + 2, 90, TPriceRowsLayout::kAlturaEdit);
    Edit_Precio[k]->setGeometry(292, top, 110, TPriceRowsLayout::kAlturaEdit);
  }
  // The rows are shown whole: the box is as high as what it would scroll.
  const int rows = layout_.Range > 0 ? layout_.Range : layout_.Height;
  prices_box_->setFixedHeight(rows);
  ScrollPrices->setFixedHeight(rows + 2 * ScrollPrices->frameWidth());
  ScrollPrices->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // DesactivarPreciosDeVenta returns to this height after folding the box.
  initial_height_ = ScrollPrices->height();
}

// The sheet keeps the margin as a number and a flag, and the sign is added back here. Without it,
// leaving the untouched edit would pass a margin of 30% to the sheet as an amount of 30.
void TKelvoPlanillaImportacionItemsForm::ShowMargin(int k) {
  const TPrecioImportado& p = sheet_.Precios[k];
  Edit_Utilidad[k]->setText("");
  Edit_Utilidad[k]->SetInitText(p.Utilidad);
  if (p.Porcentaje && !HasPercent(Edit_Utilidad[k])) Edit_Utilidad[k]->setText(Edit_Utilidad[k]->text() + "%");
}

// The sheet brings its own values up to date first, and the edits then read them. While
// refreshing_ is set, Edit0Exit and Edit_Precio1Exit return at once, so a value being written
// cannot come back as an entry.
void TKelvoPlanillaImportacionItemsForm::InitTabladeValores() {
  refreshing_ = true;
  sheet_.InitTabladeValores();
  for (int i = 0; i < kLineasPlanilla; ++i) {
    // The old text goes first, and with it any "%" that Edit0Exit would otherwise read again.
    Edits[i]->setText("");
    Edits[i]->SetInitText(sheet_.ArrayPlanillaCells[i]);
  }
  Edit_Cantidad->SetInitText(sheet_.Cantidad);
  Edit_Planilla->setText(QString::fromStdString(sheet_.NumeroItem));
  Edit_Expendiente->setText(QString::fromStdString(sheet_.Expediente));
  for (int k = 0; k < 6; ++k) {
    Edit_Precio[k]->SetInitText(sheet_.Precios[k].Precio);
    ShowMargin(k);
  }
  Label_Nacional->setText(QString::fromStdString(sheet_.LabelNacional()));
  Label_NacionalUnitario->setText(QString::fromStdString(sheet_.LabelNacionalUnitario()));
  Label_Extranjera->setText(QString::fromStdString(sheet_.LabelExtranjera()));
  Label_ExtranjeraUnitario->setText(QString::fromStdString(sheet_.LabelExtranjeraUnitario()));
  refreshing_ = false;
}

void TKelvoPlanillaImportacionItemsForm::Edit0Exit(int tag) {
  if (refreshing_) return;
  TKelvoNumberEdit* edit = Edits.at(tag);
  // Both arguments come from the edit as the user left it; the refresh below replaces that text.
  sheet_.CeldaItemDejada(tag, edit->Value(), HasPercent(edit));
  InitTabladeValores();
}

// Called as a cell gains focus, to show what the sheet wants edited in place of the displayed
// value. An empty answer leaves the text as it is.
void TKelvoPlanillaImportacionItemsForm::Edit2Enter(int tag) {
  const std::string text = sheet_.TextoAlEntrar(tag);
  if (!text.empty()) Edits.at(tag)->setText(QString::fromStdString(text));
}

// Serves the quantity, the prices and the margins. The quantity is told apart by its pointer,
// since its tag of 0 is no row. Price tag 30 gives row 30 / 10 - 1 = 2, and margin tag 3 gives the
// same row 2.
void TKelvoPlanillaImportacionItemsForm::Edit_Precio1Exit(QObject* sender) {
  if (refreshing_) return;
  auto* edit = static_cast<TKelvoNumberEdit*>(sender);
  const int tag = ComponentTag(edit);
  if (edit == Edit_Cantidad)
    sheet_.CantidadDejada(edit->Value());
  else if (tag >= 10)
    sheet_.PrecioDejado(tag / 10 - 1, edit->Value());
  else
    sheet_.MargenDejado(tag - 1, edit->Value(), HasPercent(edit));
  InitTabladeValores();
}

// Uses the sheet given in General or, when there is none, one of its own that is created on first
// use and kept, so its costs are still there the next time.
void TKelvoPlanillaImportacionItemsForm::B_General028Click() {
  TKelvoPlanillaImportacionForm* general = General;
  if (general == nullptr) {
    if (!own_general_) {
      // The dialog is also a Qt child of this window. The smart pointer is a member and goes
      // before the QWidget base deletes its children, so the dialog is destroyed once.
      own_general_ = std::make_unique<TKelvoPlanillaImportacionForm>(this);
      own_general_->Sheet().ArrayPlanillaCells[ImportSheet::Index_Cambio] = Edits[0]->Value();
      // The factor edit of the general sheet is read-only, so the factor has to be handed over
      // here, both as the cell shown and as the rate.
      own_general_->Sheet().TasaCambio = Edits[0]->Value();
      own_general_->InitTabladeValores();
    }
    general = own_general_.get();
  }
  general->exec();
  // exec blocks until the dialog closes, so the cells copied are the final ones.
  sheet_.ArrayFromTable = general->Sheet().ArrayPlanillaCells;
}

void TKelvoPlanillaImportacionItemsForm::ClearSelection() {
  sheet_.ClearSelection();
  InitTabladeValores();
}

void TKelvoPlanillaImportacionItemsForm::B_Borrar010Click() {
  sheet_.BorrarItem();
  InitTabladeValores();
}

// Starts at the second row: the first price stays as it is. Rows without a place stay hidden even
// when `show` is true.
void TKelvoPlanillaImportacionItemsForm::HidenPrices(bool show) {
  for (int k = 1; k < 6; ++k)
    for (QWidget* w : std::initializer_list<QWidget*>{LEdit_Precio[k], Edit_Precio[k], LEdit_Utilidad[k], Edit_Utilidad[k]})
      w->setVisible(show && layout_.Top[k] >= 0);
}

// Folds the price box to 45 pixels and disables its edits, or restores the height recorded by
// Activar, which therefore has to run first.
void TKelvoPlanillaImportacionItemsForm::DesactivarPreciosDeVenta(bool off) {
  ScrollPrices->setFixedHeight(off ? 45 : initial_height_);
  ScrollPrices->setVerticalScrollBarPolicy(off || layout_.Range == 0 ? Qt::ScrollBarAlwaysOff
                                                                      : Qt::ScrollBarAsNeeded);
  for (int k = 0; k < 6; ++k) {
    Edit_Precio[k]->setEnabled(!off);
    Edit_Utilidad[k]->setEnabled(!off);
  }
}

void TKelvoPlanillaImportacionItemsForm::DisabledControles() {
  // The search covers all descendants, and the number edits are QLineEdits too, so this reaches
  // costs, quantity, prices and texts alike. The buttons are not touched.
  for (auto* edit : findChildren<QLineEdit*>()) edit->setEnabled(false);
}

void TKelvoPlanillaImportacionItemsForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  // A stored line's sheet handed in through the window factory.
  const QVariant rows = property("NMaxIndex");
  // The number of price rows is set before Activar, which lays the rows out from it, and before
  // the stored prices are shown in them.
  if (rows.isValid()) {
    NMax_Index(rows.toInt());
    Activar();
  }
  const QByteArray image = property("Planilla").toByteArray();
  if (!image.isEmpty()) {
    const RegPlanillaImportacion stored = PlanillaFromImage(
        {reinterpret_cast<const uint8_t*>(image.constData()), static_cast<std::size_t>(image.size())});
    sheet_.NumeroItem = stored._NumeroPlanilla;
    sheet_.Expediente = stored._NumeroExpendiente;
    sheet_.Cantidad = stored._Cantidad;
    sheet_.TasaCambio = stored._FactorCambio;
    sheet_.ArrayPlanillaCells = stored.ValorPlanilla;
    // The stored prices are shown as stored, not proposed again.
    sheet_.InitTabladeValores();
    // Comes after the sheet's own calculation, so the stored prices replace whatever that call put
    // there; in the other order they could be overwritten.
    sheet_.AssignPrices(stored);
    InitTabladeValores();
  }
  if (property("SoloConsulta").toBool()) {
    // The general sheet would bring in new costs, which has no place in a window for reading.
    B_General028->hide();
    DisabledControles();
  }
  BackScroll->verticalScrollBar()->setValue(0);
  ScrollPrices->verticalScrollBar()->setValue(0);
  Edit_Cantidad->setFocus();
}

bool TKelvoPlanillaImportacionItemsForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    // Price and margin edits are left out because their tags repeat cell numbers: the margin of
    // row 2 has tag 2, and the first price has tag 10, which would scroll the cost cells to their
    // end.
    if (auto* edit = qobject_cast<TKelvoNumberEdit*>(watched); edit != nullptr && edit->parentWidget() != prices_box_) {
      const int tag = ComponentTag(edit);
      // The quantity has tag 0, like the factor cell; neither has a text to prepare on entering.
      // Both still bring the cost cells to the top.
      if (edit != Edit_Cantidad && tag > 0 && tag < kLineasPlanilla) Edit2Enter(tag);
      QScrollBar* bar = BackScroll->verticalScrollBar();
      if (tag == 0 || tag == 11) bar->setValue(bar->minimum());
      if (tag == 10 || tag == 20) bar->setValue(bar->maximum());
    }
  }
  return TEForm::FormEventFilter(watched, event);
}

// The factory gets a function that creates each window, not a window. Both forms read their
// properties in showEvent, so whoever asks for one sets them after creation and before showing it.
void RegisterImportSheets() {
  TWindowClass general;
  general.Subsystem = 11;
  general.Create = [](const TWindowRequest& request) -> QDialog* {
    return new TKelvoPlanillaImportacionForm(request.Owner);
  };
  RegisterWindowClass("TKelvoPlanillaImportacionForm", general);
  TWindowClass items;
  items.Subsystem = 11;
  items.Create = [](const TWindowRequest& request) -> QDialog* {
    return new TKelvoPlanillaImportacionItemsForm(request.Owner);
  };
  RegisterWindowClass("TKelvoPlanillaImportacionItemsForm", items);
}
