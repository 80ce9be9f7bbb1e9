/*
 * Shows a table of ranges as four one-column grids side by side and passes what is typed to the
 * model in editor_. A finished cell edit raises itemChanged, which ReadCell turns into a model
 * value; a row key or the focus leaving a grid then has the model check or rebuild its rows, and
 * ShowData refills the grids from the result. The showing_ flag keeps that refill from being read
 * back as typing. Entry zigzags: leaving the "to" grid selects the same row of the result grid,
 * and leaving that one moves to the next "to" row. Accept is called on the model only from the
 * accept button or its shortcut.
 */
#include "masters/comisiones_volumen_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>

#include "core/edit_rules.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/widgets/tcolor.h"
#include "core/widgets/kelvo_prop.h"

namespace {

constexpr int kRowHeight = 17;
const char* const kConstant = "        -";

// The keys that end a cell edit and start a row check. The delegate resends them and the grid
// reports them, so both must use this one list. Esc is left out: inside a cell it only cancels the
// edit, through the base delegate.
bool RowKey(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
         key == Qt::Key_Up || key == Qt::Key_Down;
}

}  // namespace

void TRangeHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  int x = 0;
  // Stops at the shorter of the two lists, so a width without a title is not painted. Each section
  // starts where the widths before it end: 120, 55 and 116 put the fourth at x 291.
  for (std::size_t i = 0; i < Widths.size() && i < static_cast<std::size_t>(Sections.size()); ++i) {
    const QRect section(x, 0, Widths[i], height());
    painter.fillRect(section, TColorToQColor(Settings().ColorTitleMaster));
    painter.setPen(Qt::white);
    const int indent = font().pointSize();
    painter.drawText(section.adjusted(indent, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, Sections[static_cast<int>(i)]);
    painter.setPen(Qt::gray);
    painter.drawLine(section.topRight(), section.bottomRight());
    x += Widths[i];
  }
}

// --- TArrayEditor ---

TArrayEditor::TArrayEditor(QWidget* parent) : QTableWidget(kTablaRows, 1, parent) {
  horizontalHeader()->hide();
  verticalHeader()->hide();
  // The one column fills the grid whatever its width: a column kept at the
  // header's default width would put right-aligned values out of sight in
  // a grid narrower than that.
  horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  verticalHeader()->setMinimumSectionSize(kRowHeight);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Tab is then free to leave the grid for the next control, which is what runs the exit step.
  setTabKeyNavigation(false);
  setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  // 15 rows of 17 pixels take 255, plus 2 for the frame. With the scroll bars off, a lower grid
  // would cut off its last rows.
  setFixedHeight(kTablaRows * kRowHeight + 2);
  // Each cell gets its item here, so the code that fills and reads the grids can use item(row, 0)
  // without a null test.
  for (int row = 0; row < kTablaRows; ++row) {
    auto* item = new QTableWidgetItem;
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setItem(row, 0, item);
  }
}

void TArrayEditor::keyPressEvent(QKeyEvent* event) {
  // The grid moves first, so the callback sees the new position: Down on row 2 reports with
  // currentRow() already at 3.
  QTableWidget::keyPressEvent(event);
  if (OnKeyDown && (RowKey(event->key()) || event->key() == Qt::Key_Escape)) OnKeyDown(event->key());
}

void TArrayEditor::focusOutEvent(QFocusEvent* event) {
  QTableWidget::focusOutEvent(event);
  // Qt has already set the new focus widget when this event arrives, so it tells where the focus
  // went. A null widget does not count as staying inside and goes on to the test below.
  QWidget* focus = QApplication::focusWidget();
  if (focus != nullptr && isAncestorOf(focus)) return;  // into its own cell editor
  // An open cell editor holds back the exit step, as its text has not reached the model yet.
  if (OnExit && state() != QAbstractItemView::EditingState) OnExit();
}

// --- TMaskDelegate ---

QWidget* TMaskDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  auto* editor = new QLineEdit(parent);
  editor->setAlignment(Qt::AlignRight);
  // The pattern is built for each edit, so changed settings count from the next cell on. With "."
  // and two decimals it becomes \d{0,15}(\.\d{0,2})?, which takes 1234.56 but no third decimal.
  // The backslash makes the separator literal, and the zero minimums let a cell be emptied.
  const QString decimal(QChar(FormatSettings().DecimalSeparator));
  const QString pattern = WholeNumbers ? QStringLiteral("\\d{0,4}")
                                       : QStringLiteral("\\d{0,%3}(\\%1\\d{0,%2})?")
                                             .arg(decimal)
                                             .arg(Settings().DecimalAllowMto)
                                             .arg(IntegerDigits);
  editor->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), editor));
  return editor;
}

bool TMaskDelegate::eventFilter(QObject* object, QEvent* event) {
  auto* editor = qobject_cast<QWidget*>(object);
  if (editor != nullptr && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (tab || RowKey(key->key())) {
      // The editor sits in the grid's viewport, so the grid is two parents up. It is looked up
      // before closeEditor, which lets go of the editor.
      auto* view = qobject_cast<QAbstractItemView*>(editor->parentWidget()->parentWidget());
      // The order matters: committing stores the typed value in the model through ReadCell, so the
      // check started by the resent key already works with it. NoHint keeps the view from opening
      // another cell by itself.
      emit commitData(editor);
      emit closeEditor(editor, QAbstractItemDelegate::NoHint);
      if (view != nullptr) {
        QKeyEvent again(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
        QCoreApplication::sendEvent(view, &again);
      }
      return true;
    }
  }
  return QStyledItemDelegate::eventFilter(object, event);
}

// --- The window ---

TKelvoComisionesVolumenForm::TKelvoComisionesVolumenForm(QWidget* parent) : TEForm(parent) {
  setObjectName("KelvoComisionesVolumenForm");
  setWindowTitle("Comisiones por volumen");
  // The first three widths repeat those of the grids below and must change with them, or the
  // titles drift away from their columns.
  header_ = new TRangeHeader(this, {120, 55, 116, 140},
                             {"Valor Inicial", "     Hasta", "Valor Final", "Comisión (% o Moneda)"});
  header_->setObjectName("HeaderControl1");
  header_->setGeometry(0, 0, 431, 20);
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("TabControl1");
  tabs_->setTabPosition(QTabWidget::South);
  tabs_->setGeometry(0, 20, 426, kTablaRows * kRowHeight + 40);
  auto* page = new QWidget;
  tabs_->addTab(page, "Ventas");
  const struct {
    const char* name;
    int x, width, tag;
    TArrayEditor** grid;
  } grids[] = {{"ArrayDesde", 0, 120, 0, &desde_},
               {"ConstArray", 120, 55, -1, &const_array_},
               {"ArrayHasta", 175, 116, 1, &hasta_},
               {"ArrayResult", 291, 131, 2, &result_}};
  // Each entry holds the address of the member it fills. A tag of -1 means that the grid gets
  // none.
  for (const auto& g : grids) {
    *g.grid = new TArrayEditor(page);
    (*g.grid)->setObjectName(g.name);
    (*g.grid)->setGeometry(g.x, 2, g.width, kTablaRows * kRowHeight + 2);
    if (g.tag >= 0) SetComponentTag(*g.grid, g.tag);
  }
  desde_->setEnabled(false);
  const_array_->setEnabled(false);
  for (int row = 0; row < kTablaRows; ++row) const_array_->item(row, 0)->setText(kConstant);
  hasta_->setToolTip("Indique Valor final");
  result_->setToolTip("Indique comision");
  // Two delegates are needed because ApplyPicture switches only the range one to whole numbers. A
  // view does not own its delegate, so the window is their parent.
  range_mask_ = new TMaskDelegate(this);
  result_mask_ = new TMaskDelegate(this);
  hasta_->setItemDelegate(range_mask_);
  result_->setItemDelegate(result_mask_);
  // itemChanged also fires when code sets a text, which is why ReadCell tests showing_.
  connect(hasta_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) { ReadCell(hasta_, item->row()); });
  connect(result_, &QTableWidget::itemChanged, this,
          [this](QTableWidgetItem* item) { ReadCell(result_, item->row()); });
  connect(hasta_, &QTableWidget::currentCellChanged, this,
          [this](int row) { desde_->setCurrentCell(row, 0); });
  // Esc closes from a grid, whose keys the window leaves alone.
  hasta_->OnKeyDown = [this](int key) { key == Qt::Key_Escape ? CloseWindow() : CheckValue(true); };
  result_->OnKeyDown = [this](int key) { key == Qt::Key_Escape ? CloseWindow() : CheckValue(false); };
  hasta_->OnExit = [this] { HastaExit(); };
  result_->OnExit = [this] { ResultExit(); };

  check_porcentaje_ = new QCheckBox("Comisión en Porcentaje", this);
  check_porcentaje_->setObjectName("CheckPorcentaje");
  check_porcentaje_->setGeometry(8, 326, 200, 20);
  // clicked, unlike toggled, is not raised by setChecked, so showing or cleaning the window does
  // not write back to the model through here.
  connect(check_porcentaje_, &QCheckBox::clicked, this, [this](bool on) {
    editor_.CheckPorcentaje = on;
    UpdateResultTitle();
  });
  check_utilidad_ = new QCheckBox("Utilidad en Porcentaje", this);
  check_utilidad_->setObjectName("CheckUtilidad");
  check_utilidad_->setGeometry(8, 348, 200, 20);
  check_utilidad_->hide();
  connect(check_utilidad_, &QCheckBox::clicked, this, [this](bool on) { editor_.CheckUtilidad = on; });
  aceptar_ = new QPushButton("&Aceptar", this);
  aceptar_->setObjectName("B_Aceptar001");
  aceptar_->setGeometry(326, 330, 92, 28);
  // Accepting by Alt+A leaves the focus where it is, as clicking does: a
  // focus move would first run the grids' exit steps.
  aceptar_->setShortcut(QKeySequence());
  connect(aceptar_, &QPushButton::clicked, this, &TKelvoComisionesVolumenForm::B_Aceptar001Click);
  auto* accelerator = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_A), this);
  connect(accelerator, &QShortcut::activated, this, [this] {
    // The shortcut belongs to the window, not to the button, so a disabled button would not stop
    // it without this test.
    if (aceptar_->isEnabled()) B_Aceptar001Click();
  });
  auto* status = new QStatusBar(this);
  status->setObjectName("StatusBar1");
  status->setGeometry(0, 366, 426, 20);
  status->showMessage("Indique valores para la tabla");

  // The window's own keys: Enter stays in the grids, Esc closes.
  SetDOSEmulation(false);
  SetStandardKeyHandling(false);
  FNoAllowKey = true;
  setFixedSize(426, 386);
  FormCreate();
}

TKelvoComisionesVolumenForm::~TKelvoComisionesVolumenForm() {
  // The grids outlive this part of the window; their signals and exits must
  // not reach it while they go.
  for (TArrayEditor* grid : {desde_, hasta_, result_}) {
    grid->disconnect(this);
    grid->OnExit = nullptr;
    grid->OnKeyDown = nullptr;
  }
}

void TKelvoComisionesVolumenForm::SetTabCaption(const QString& caption) { tabs_->setTabText(0, caption); }

void TKelvoComisionesVolumenForm::SetResultTitle(const QString& title) {
  header_->Sections[3] = title;
  header_->update();
}

void TKelvoComisionesVolumenForm::ApplyPicture() {
  range_mask_->WholeNumbers = editor_.ApplyInt;
}

void TKelvoComisionesVolumenForm::UpdateResultTitle() {
  // isHidden is true only for a box hidden explicitly, even while its window is not on screen yet.
  // With the box hidden, the title the owner set stays.
  if (check_porcentaje_->isHidden()) return;
  SetResultTitle(QString::fromStdString(editor_.ResultTitle()));
}

void TKelvoComisionesVolumenForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  ApplyPicture();
  check_porcentaje_->setChecked(editor_.CheckPorcentaje);
  check_utilidad_->setChecked(editor_.CheckUtilidad);
  UpdateResultTitle();
  tabs_->setCurrentIndex(0);
  // Runs before ShowData, which displays what this call leaves in the model.
  editor_.Show();
  ShowData();
  const bool editable = !editor_.InsideHelp;
  for (QWidget* control : std::initializer_list<QWidget*>{hasta_, result_, check_utilidad_, check_porcentaje_}) {
    control->setEnabled(editable);
  }
  if (editable) {
    hasta_->setCurrentCell(0, 0);
    SetFocusHInt(hasta_);
  }
}

void TKelvoComisionesVolumenForm::ShowData() {
  showing_ = true;
  const int decimals = editor_.ApplyInt ? 0 : Settings().DecimalAllowMto;
  TKelvoNumberObject range;
  range.SetDecimales(decimals);
  // Zero is shown as an empty cell, so unused rows look blank. The lambda holds range by reference
  // and follows each SetDecimales below: with ApplyInt and two amount decimals, results are
  // formatted with 2 and the limits with 0.
  auto text = [&](Currency value) {
    return value == Currency() ? QString() : QString::fromStdString(NumberDisplayText(value, range, Numero, true, "", FormatSettings()));
  };
  range.SetDecimales(Settings().DecimalAllowMto);
  for (int row = 0; row < kTablaRows; ++row) {
    result_->item(row, 0)->setText(text(editor_.DataResult[row]));
  }
  range.SetDecimales(decimals);
  for (int row = 0; row < kTablaRows; ++row) {
    desde_->item(row, 0)->setText(text(editor_.DataDesde[row]));
    hasta_->item(row, 0)->setText(text(editor_.DataHasta[row]));
  }
  showing_ = false;
}

void TKelvoComisionesVolumenForm::ReadCell(TArrayEditor* grid, int row) {
  if (showing_) return;
  Currency value;
  // A text that is not a number counts as zero and turns blank at the next refill.
  if (!NumberTextValue(grid->item(row, 0)->text().toStdString(), FormatSettings(), value)) value = Currency();
  (grid == hasta_ ? editor_.DataHasta : editor_.DataResult)[row] = value;
}

void TKelvoComisionesVolumenForm::CheckValue(bool from_previous) {
  // The row comes from the "to" grid even when the key was pressed in the result grid. The whole
  // table is shown again because a check may touch other rows.
  editor_.CheckValue(hasta_->currentRow(), from_previous);
  ShowData();
}

void TKelvoComisionesVolumenForm::HastaExit() {
  // Leaving the "to" grid on row 4 selects row 4 of the results, so the commission typed next
  // belongs to the same range.
  result_->setCurrentCell(hasta_->currentRow(), 0);
  CheckValue(false);
}

void TKelvoComisionesVolumenForm::ResultExit() {
  const int row = result_->currentRow();
  editor_.RebuildData();
  ShowData();
  // Row 3 leads to row 4; the last row, 14, wraps to 0, and so does -1, when no row was selected.
  // In a read-only window the disabled grid is not given the focus.
  hasta_->setCurrentCell(row >= kTablaRows - 1 ? 0 : row + 1, 0);
  if (hasta_->isEnabled()) SetFocusHInt(hasta_);
}

void TKelvoComisionesVolumenForm::CleanForm() {
  editor_.CleanForm();
  // Sets only the boxes; the model's own flags are left to editor_.CleanForm, as setChecked does
  // not raise clicked.
  check_porcentaje_->setChecked(true);
  check_utilidad_->setChecked(true);
  ShowData();
  hasta_->setCurrentCell(0, 0);
  result_->setCurrentCell(0, 0);
}

void TKelvoComisionesVolumenForm::B_Aceptar001Click() {
  // A cell still being edited counts as typed.
  if (auto* cell = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
    // The shortcut leaves the cell editor open, so its text has not been committed. It is stored
    // here by the same rule as in ReadCell, in the grid that contains the editor, and before
    // Accept takes the working copy.
    for (TArrayEditor* grid : {hasta_, result_}) {
      Currency value;
      if (!grid->isAncestorOf(cell) || grid->currentRow() < 0) continue;
      if (!NumberTextValue(cell->text().toStdString(), FormatSettings(), value)) value = Currency();
      (grid == hasta_ ? editor_.DataHasta : editor_.DataResult)[grid->currentRow()] = value;
    }
  }
  editor_.Accept();
  done(mrOk);
}
