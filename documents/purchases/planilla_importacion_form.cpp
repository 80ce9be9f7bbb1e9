/*
 * Shows the general import costs as a grid of number edits over an ImportSheet, which holds the
 * values and does the arithmetic. Leaving an edit hands its value to the sheet, and then the whole
 * grid is read back from it, so the edits never hold a figure of their own for long. The number of
 * a cell is at once its index in Edits, its tag and its index in the sheet's array. A stored sheet
 * arrives through window properties, which are read when the window is shown.
 */
#include "documents/purchases/planilla_importacion_form.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/kelvo_library.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"

namespace {

// The rows of the sheet: caption and the foreign cell (its local twin is
// cell + 10); the factor row has no twin.
struct TFila {
  const char* caption;
  int cell;
};
// Cells 1 and 3 have no row here, so their places in Edits and those of their twins 11 and 13 stay
// null. A loop over Edits has to test for that.
constexpr TFila kFilas[] = {{"Factor de Cambio :", 0}, {"Seguro :", 2},           {"Arancel :", 4},
                            {"Nacionalización", 5},    {"Aduana :", 6},           {"Comisiones :", 7},
                            {"Gastos Aduanales :", 8}, {"Otros Gastos :", 9},     {"Total :", 10}};

// The tag set here is what the exit handler, the typing handler and the focus filter use to find
// the cell.
TKelvoNumberEdit* CellEdit(QWidget* parent, int cell) {
  auto* edit = new TKelvoNumberEdit(parent);
  edit->setObjectName(QString("Edit%1").arg(cell));
  SetComponentTag(edit, cell);
  edit->KelvoNumberObject().NNegative = true;
  edit->KelvoNumberObject().SetDecimales(2);
  edit->KelvoNumberObject().SetMaxValor(Curr("9999999999999.99"));
  edit->setMinimumWidth(130);
  return edit;
}

}  // namespace

TKelvoPlanillaImportacionForm::TKelvoPlanillaImportacionForm(QWidget* parent) : TEForm(parent) {
  setObjectName("KelvoPlanillaImportacionForm");
  setWindowTitle(QString::fromUtf8("Costos y Gastos Generales de Importación"));
  auto* layout = new QVBoxLayout(this);
  auto* titles = new QWidget(this);
  titles->setObjectName("PanelTitulos");
  auto* title_row = new QGridLayout(titles);
  Label_MonedaNacional = new QLabel("Moneda Local", titles);
  Label_MonedaNacional->setObjectName("Label_MonedaNacional");
  Label_Nacional = new QLabel("0.00", titles);
  Label_Nacional->setObjectName("Label_Nacional");
  Label_MonedaExtranjera = new QLabel(QString::fromUtf8("Moneda Transacción"), titles);
  Label_MonedaExtranjera->setObjectName("Label_MonedaExtranjera");
  Label_Extranjera = new QLabel("0.00", titles);
  Label_Extranjera->setObjectName("Label_Extranjera");
  for (QLabel* total : {Label_Nacional, Label_Extranjera}) total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  title_row->addWidget(Label_MonedaNacional, 0, 1);
  title_row->addWidget(Label_Nacional, 1, 1);
  title_row->addWidget(Label_MonedaExtranjera, 0, 2);
  title_row->addWidget(Label_Extranjera, 1, 2);
  title_row->setColumnMinimumWidth(0, 150);
  layout->addWidget(titles);

  BackScroll = new QScrollArea(this);
  BackScroll->setObjectName("BackScroll");
  BackScroll->setWidgetResizable(true);
  auto* cells = new QWidget(BackScroll);
  auto* grid = new QGridLayout(cells);
  grid->setColumnMinimumWidth(0, 150);
  int row = 0;
  for (const TFila& fila : kFilas) {
    grid->addWidget(new QLabel(QString::fromUtf8(fila.caption), cells), row, 0);
    Edits[fila.cell] = CellEdit(cells, fila.cell);
    grid->addWidget(Edits[fila.cell], row, 2);
    // Twins land ten places higher: cell 2 in column 2 has its local twin 12 in column 1.
    if (fila.cell != 0) {
      Edits[fila.cell + 10] = CellEdit(cells, fila.cell + 10);
      grid->addWidget(Edits[fila.cell + 10], row, 1);
    }
    ++row;
  }
  // The factor is shown but not typed here; it comes in through the sheet.
  Edits[0]->setReadOnly(true);
  // The tab order runs down the local column, then down the foreign one.
  QWidget* previous = nullptr;
  for (int pass = 0; pass < 2; ++pass) {
    for (const TFila& fila : kFilas) {
      QWidget* edit = Edits[pass == 0 ? fila.cell + 10 : fila.cell];
      // The factor has no twin, and 0 + 10 would name the foreign total. Without this skip, edit
      // 10 would head the local column's order.
      if (fila.cell == 0 && pass == 0) continue;
      if (previous != nullptr) setTabOrder(previous, edit);
      previous = edit;
    }
  }
  BackScroll->setWidget(cells);
  layout->addWidget(BackScroll, 1);

  auto* buttons = new QHBoxLayout;
  B_Aceptar001 = new QPushButton("&Aceptar", this);
  B_Aceptar001->setObjectName("B_Aceptar001");
  B_Borrar010 = new QPushButton("&Borrar", this);
  B_Borrar010->setObjectName("B_Borrar010");
  B_Borrar010->setEnabled(false);
  // In a dialog, Enter presses an auto-default button. With that off, Enter in a cell finishes the
  // entry and does not close the window or clear the sheet.
  for (QPushButton* b : {B_Aceptar001, B_Borrar010}) b->setAutoDefault(false);
  buttons->addStretch();
  buttons->addWidget(B_Aceptar001);
  buttons->addWidget(B_Borrar010);
  buttons->addStretch();
  layout->addLayout(buttons);
  resize(480, 420);

  // Each handler captures the tag by value, so it does not depend on the loop variable. QLineEdit
  // sends textEdited for the user's typing but not for text set by code, so refreshing the grid
  // clears no marks.
  for (TKelvoNumberEdit* edit : Edits) {
    if (edit == nullptr) continue;
    const int tag = ComponentTag(edit);
    connect(edit, &QLineEdit::editingFinished, this, [this, tag] { Edit0Exit(tag); });
    // A foreign cell typed in marks its twin (the factor and the total, all).
    connect(edit, &QLineEdit::textEdited, this, [this, tag] { sheet_.ClearMark(tag); });
  }
  connect(B_Aceptar001, &QPushButton::clicked, this, &QDialog::accept);
  connect(B_Borrar010, &QPushButton::clicked, this, [this] { B_Borrar010Click(); });
  InitTabladeValores();
}

TKelvoPlanillaImportacionForm::~TKelvoPlanillaImportacionForm() = default;

// Only displays: it reads the sheet and changes nothing in it, so it can be called after any
// change to the sheet.
void TKelvoPlanillaImportacionForm::InitTabladeValores() {
  for (int i = 0; i < kLineasPlanilla; ++i)
    if (Edits[i] != nullptr) Edits[i]->SetInitText(sheet_.ArrayPlanillaCells[i]);
  Label_Nacional->setText(QString::fromStdString(sheet_.LabelNacional()));
  Label_Extranjera->setText(QString::fromStdString(sheet_.LabelExtranjera()));
}

// One cell can change others, its twin or a total, so the whole grid is shown again and not just
// this edit. The value is read before that refresh replaces the text. Borrar becomes available
// with the first value above zero.
void TKelvoPlanillaImportacionForm::Edit0Exit(int tag) {
  TKelvoNumberEdit* edit = Edits.at(tag);
  const Currency value = edit->Value();
  if (!B_Borrar010->isEnabled() && value > Currency()) B_Borrar010->setEnabled(true);
  sheet_.CeldaDejada(tag, value);
  InitTabladeValores();
}

void TKelvoPlanillaImportacionForm::B_Borrar010Click() {
  sheet_.Borrar();
  InitTabladeValores();
}

// Aceptar stays enabled, so a sheet shown for reading can still be closed with it.
void TKelvoPlanillaImportacionForm::DisableControles() {
  for (TKelvoNumberEdit* edit : Edits)
    if (edit != nullptr) edit->setEnabled(false);
  B_Borrar010->setEnabled(false);
}

// The cells go in as stored, without CeldaDejada, so showing an old sheet does not calculate it
// again.
void TKelvoPlanillaImportacionForm::LoadStored(const RegPlanillaImportacion& stored) {
  sheet_.Numero = stored._NumeroPlanilla;
  sheet_.TasaCambio = stored._FactorCambio;
  sheet_.ArrayPlanillaCells = stored.ValorPlanilla;
  InitTabladeValores();
}

void TKelvoPlanillaImportacionForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  // A stored sheet handed in through the window factory.
  const QByteArray image = property("Planilla").toByteArray();
  // An unset property gives an empty array, and the sheet then keeps what its owner put in it.
  // With an image set, each showing loads it again over the current values.
  if (!image.isEmpty())
    LoadStored(PlanillaFromImage({reinterpret_cast<const uint8_t*>(image.constData()),
                                  static_cast<std::size_t>(image.size())}));
  if (property("SoloConsulta").toBool()) DisableControles();
  in_panel_ = false;
  BackScroll->verticalScrollBar()->setValue(0);
  // The owner may have changed the sheet through Sheet() since the last refresh, so the grid is
  // brought up to date on showing.
  InitTabladeValores();
}

bool TKelvoPlanillaImportacionForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (auto* edit = qobject_cast<TKelvoNumberEdit*>(watched)) {
      // The factor and the first local cell bring the box to its top, the
      // totals to its bottom.
      const int tag = ComponentTag(edit);
      QScrollBar* bar = BackScroll->verticalScrollBar();
      if (tag == 0 || tag == 11) bar->setValue(bar->minimum());
      if (tag == 10 || tag == 20) bar->setValue(bar->maximum());
    }
  }
  // The focus event is only watched, not consumed: it goes on to the base in every case.
  return TEForm::FormEventFilter(watched, event);
}
