/*
 * Builds and drives the editor of one discount table: six grids side by side over a
 * TDescuentosTable, which holds the real values. Typed cells enter it through ReadCell; the row
 * keys and leaving the to-days or second discount grid rebuild it, and ShowData writes the cells
 * back. showing_ keeps those writes from being taken for typing. While the window is hidden, loads
 * and resets leave the cells alone and showEvent fills them. Accepting only closes the window; the
 * owner calls SaveData to write the field.
 */
#include "masters/descuentos_clientes_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>

#include "core/edit_rules.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/widgets/kelvo_prop.h"
#include "masters/comisiones_volumen_form.h"

namespace {

constexpr int kRowHeight = 17;
constexpr int kHelpContextDescuentosClientesForm = 21000;

}  // namespace

TKelvoDescuentosClientes::TKelvoDescuentosClientes(QWidget* parent) : TEForm(parent) {
  setObjectName("KelvoDescuentosClientes");
  setWindowTitle("Descuentos  pronto pago");
  SetIntegerProperty(this, QStringLiteral("HelpContext"), kHelpContextDescuentosClientesForm);
  // The two empty titles, sections 3 and 5, are filled in by CheckPorcentajeClick.
  header_ = new TRangeHeader(this, {70, 55, 70, 130, 30, 130}, {"Dias", "Hasta", "Dias", "", "+", ""});
  header_->setObjectName("HeaderControl1");
  header_->setGeometry(0, 0, 489, 20);
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("TabControl1");
  tabs_->setTabPosition(QTabWidget::South);
  // With 15 rows this is 295 high and ends at y 315, just above the check box at 326; a taller row
  // has to move the controls below.
  tabs_->setGeometry(0, 20, 489, kTablaRows * kRowHeight + 40);
  auto* page = new QWidget;
  tabs_->addTab(page, "Descuentos");
  // Each x is the sum of the header widths before it (70, 70 + 55 = 125, 125 + 70 = 195), so a
  // width changed here must change in the header too. Tag -1 marks the columns that hold only a
  // sign.
  const struct {
    const char* name;
    int x, width, tag;
    TArrayEditor** grid;
  } grids[] = {{"ArrayDesde", 0, 70, 0, &desde_},        {"ConstArray", 70, 55, -1, &constant_},
               {"ArrayHasta", 125, 70, 1, &hasta_},      {"ArrayResult", 195, 130, 2, &result_},
               {"ConstArray2", 325, 30, -1, &plus_},     {"ArrayResult2", 355, 130, 3, &result2_}};
  for (const auto& g : grids) {
    *g.grid = new TArrayEditor(page);
    (*g.grid)->setObjectName(g.name);
    (*g.grid)->setGeometry(g.x, 2, g.width, kTablaRows * kRowHeight + 2);
    if (g.tag >= 0) SetComponentTag(*g.grid, g.tag);
  }
  // These three stay disabled: showEvent enables only the editable grids and the check box.
  desde_->setEnabled(false);
  constant_->setEnabled(false);
  plus_->setEnabled(false);
  for (int row = 0; row < kTablaRows; ++row) {
    constant_->item(row, 0)->setText("        -");
    plus_->item(row, 0)->setText("+");
  }
  days_mask_ = new TMaskDelegate(this);
  days_mask_->WholeNumbers = true;
  // One delegate per grid: a delegate's editor signals reach every view it
  // serves.
  for (TMaskDelegate** mask : {&amount_mask_, &amount_mask2_}) {
    *mask = new TMaskDelegate(this);
    (*mask)->IntegerDigits = 8;  // "##,###,###."
  }
  hasta_->setItemDelegate(days_mask_);
  result_->setItemDelegate(amount_mask_);
  result2_->setItemDelegate(amount_mask2_);
  for (TArrayEditor* grid : {hasta_, result_, result2_})
    connect(grid, &QTableWidget::itemChanged, this, [this, grid](QTableWidgetItem* item) { ReadCell(grid, item->row()); });
  // The disabled from-days grid follows the row of the to-days grid, so both halves of a range are
  // marked together.
  connect(hasta_, &QTableWidget::currentCellChanged, this, [this](int row) { desde_->setCurrentCell(row, 0); });
  // Esc closes from a grid, whose keys the window leaves alone; the row
  // keys complete the ranges.
  hasta_->OnKeyDown = [this](int key) { key == Qt::Key_Escape ? CloseWindow() : CheckValue(1); };
  result_->OnKeyDown = [this](int key) { key == Qt::Key_Escape ? CloseWindow() : CheckValue(0); };
  result2_->OnKeyDown = [this](int key) { key == Qt::Key_Escape ? CloseWindow() : CheckValue(0); };
  hasta_->OnExit = [this] { HastaExit(); };
  result_->OnExit = [this] { ResultExit(); };
  result2_->OnExit = [this] { Result2Exit(); };

  check_porcentaje_ = new QCheckBox("Descuento en Porcentaje", this);
  check_porcentaje_->setObjectName("CheckPorcentaje");
  check_porcentaje_->setGeometry(8, 326, 220, 20);
  connect(check_porcentaje_, &QCheckBox::clicked, this, [this] { CheckPorcentajeClick(); });
  aceptar_ = new QPushButton("&Aceptar", this);
  aceptar_->setObjectName("B_Aceptar001");
  aceptar_->setGeometry(389, 330, 92, 28);
  // Alt+A leaves the focus where it is, as a click does: a focus move would
  // first run the grids' exit steps.
  aceptar_->setShortcut(QKeySequence());
  connect(aceptar_, &QPushButton::clicked, this, &TKelvoDescuentosClientes::B_Aceptar001Click);
  // Stands in for the button's own Alt+A, cleared above.
  auto* accelerator = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_A), this);
  connect(accelerator, &QShortcut::activated, this, [this] {
    // The shortcut belongs to the window and fires whatever the button's state, so that state is
    // tested here.
    if (aceptar_->isEnabled()) B_Aceptar001Click();
  });
  auto* status = new QStatusBar(this);
  status->setObjectName("StatusBar1");
  status->setGeometry(0, 366, 489, 20);
  status->showMessage("Indique valores para la tabla");

  SetDOSEmulation(false);
  SetStandardKeyHandling(false);
  FNoAllowKey = true;
  setFixedSize(489, 386);
  FormCreate();
  // The window is still hidden, so this resets the table and the current rows; the cells get their
  // text in showEvent.
  CleanForm();
}

TKelvoDescuentosClientes::~TKelvoDescuentosClientes() {
  // The grids are children, deleted by the base class after this class's members are gone. Cutting
  // the connections and handlers here keeps a late focus or item event from reaching a
  // half-destroyed window.
  for (TArrayEditor* grid : {hasta_, result_, result2_}) {
    grid->disconnect(this);
    grid->OnExit = nullptr;
    grid->OnKeyDown = nullptr;
  }
}

void TKelvoDescuentosClientes::LoadData(nuxtor::TDataSet& table, std::string_view field) {
  table_.LoadData(table, field);
  // Hidden, the grids wait for the show, which fills them from the table:
  // an owner stepping through its records loads one table per record.
  if (!isVisible()) return;
  check_porcentaje_->setChecked(table_.CheckPorcentaje);
  ShowData();
}

void TKelvoDescuentosClientes::SaveData(nuxtor::TDataSet& table, std::string_view field) const {
  table_.SaveData(table, field);
}

void TKelvoDescuentosClientes::CleanForm() {
  table_.CleanForm();
  if (isVisible()) {  // hidden, it is filled when shown
    check_porcentaje_->setChecked(true);
    ShowData();
  }
  // Done even when hidden, so the next show does not start on the row of an earlier record.
  for (TArrayEditor* grid : {hasta_, result_, result2_}) grid->setCurrentCell(0, 0);
}

void TKelvoDescuentosClientes::CheckPorcentajeClick() {
  // The table holds the mode, and the titles of both discount columns are taken from it after the
  // change.
  table_.CheckPorcentaje = check_porcentaje_->isChecked();
  const QString title = QString::fromStdString(table_.DiscountTitle());
  header_->Sections[3] = title;
  header_->Sections[5] = title;
  header_->update();
}

void TKelvoDescuentosClientes::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  // SaveData writes the field only once this has been set.
  table_.HasShow = true;
  check_porcentaje_->setChecked(table_.CheckPorcentaje);
  // setChecked does not emit clicked, so the handler is called by hand to bring the titles up to
  // date.
  CheckPorcentajeClick();
  tabs_->setCurrentIndex(0);
  ShowData();
  const bool editable = !table_.InsideHelp;
  for (QWidget* control : std::initializer_list<QWidget*>{hasta_, result_, result2_, check_porcentaje_})
    control->setEnabled(editable);
  // Stays enabled on a read-only instance too, so the window can still be closed with it.
  aceptar_->setEnabled(true);
  if (editable) {
    hasta_->setCurrentCell(0, 0);
    SetFocusHInt(hasta_);
  }
}

TDescuentosTable::TColumn TKelvoDescuentosClientes::ColumnOf(const TArrayEditor* grid) const {
  if (grid == hasta_) return TDescuentosTable::kHasta;
  if (grid == result_) return TDescuentosTable::kResult;
  // The second discount is the fallback for any other grid, so only the three editable ones may be
  // passed.
  return TDescuentosTable::kResult2;
}

void TKelvoDescuentosClientes::ShowData() {
  // setText raises itemChanged. Without the flag each cell written would go back through SetCell,
  // and a text rounded for display would replace the stored value.
  showing_ = true;
  TKelvoNumberObject range;
  auto text = [&](Currency value) {
    // Zero is shown as an empty cell, so unused rows look blank.
    return value == Currency()
               ? QString()
               : QString::fromStdString(NumberDisplayText(value, range, Numero, false, "", FormatSettings()));
  };
  // The lambda holds `range` by reference, so the decimals set here apply to the calls that
  // follow: the discounts use the configured number, the days 0.
  range.SetDecimales(Settings().DecimalAllowMto);
  for (int row = 0; row < kTablaRows; ++row) {
    result_->item(row, 0)->setText(text(table_.DescuentoResult[static_cast<std::size_t>(row)]));
    result2_->item(row, 0)->setText(text(table_.DescuentoResult2[static_cast<std::size_t>(row)]));
  }
  range.SetDecimales(0);
  for (int row = 0; row < kTablaRows; ++row) {
    desde_->item(row, 0)->setText(text(table_.DescuentoDesde[static_cast<std::size_t>(row)]));
    hasta_->item(row, 0)->setText(text(table_.DescuentoHasta[static_cast<std::size_t>(row)]));
  }
  showing_ = false;
}

// An accepted value is not redrawn here; the cell keeps the typed text until the next ShowData.
void TKelvoDescuentosClientes::ReadCell(TArrayEditor* grid, int row) {
  if (showing_) return;
  // A value the column refuses (a percentage above 100) puts the cell back.
  if (!table_.SetCell(ColumnOf(grid), row, grid->item(row, 0)->text().toStdString())) ShowData();
}

void TKelvoDescuentosClientes::CheckValue(int mode) {
  table_.RebuildData();
  // The row is that of the to-days grid, even when a discount grid sent the key.
  table_.CheckValue(mode, hasta_->currentRow());
  ShowData();
}

void TKelvoDescuentosClientes::HastaExit() {
  const int row = hasta_->currentRow();
  // Both discount grids take the row just left, so entry goes on in the same range.
  result_->setCurrentCell(row, 0);
  result2_->setCurrentCell(row, 0);
  CheckValue(0);
}

void TKelvoDescuentosClientes::ResultExit() {
  // Carries the row to the other grids but rebuilds nothing; that waits for the second discount's
  // exit or a row key.
  const int row = result_->currentRow();
  hasta_->setCurrentCell(row, 0);
  result2_->setCurrentCell(row, 0);
}

void TKelvoDescuentosClientes::Result2Exit() {
  const int row = result2_->currentRow();
  hasta_->setCurrentCell(row, 0);
  table_.RebuildData();
  ShowData();
  // Leaving the second discount ends a range, so entry moves to the next to-days cell: row 3 leads
  // to 4, and the last row, 14, back to 0.
  hasta_->setCurrentCell(row >= kTablaRows - 1 ? 0 : row + 1, 0);
  // On a read-only instance the grid is disabled and the focus is left where it went.
  if (hasta_->isEnabled()) SetFocusHInt(hasta_);
}

void TKelvoDescuentosClientes::B_Aceptar001Click() {
  // A cell still being edited counts as typed.
  if (auto* cell = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
    // The focused line edit is a grid's cell editor only if one of the grids contains it. Its text
    // goes straight to the table, since the window closes without waiting for the editor to hand
    // it over.
    for (TArrayEditor* grid : {hasta_, result_, result2_})
      if (grid->isAncestorOf(cell) && grid->currentRow() >= 0)
        table_.SetCell(ColumnOf(grid), grid->currentRow(), cell->text().toStdString());
  }
  done(mrOk);
}
