/*
 * Edits the invoice series in a four-column grid whose last two columns hold counters. The values
 * live in two copies: model_ has what the user sees and types, rows_ what the table last held, and
 * WriteRow saves the difference. Leaving a row, adding, deleting and exiting go through WriteRow,
 * while MakeFileAjuste refills both copies from series_ and drops whatever was not written. The
 * scroll bar beside the grid has a row number as its value, so it and the current cell drive each
 * other; rebuilding_ silences both handlers while rows are replaced.
 */
#include "masters/series_form.h"

#include <QGuiApplication>
#include <limits>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "core/data/sistema_files.h"
#include "core/menu_tables.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/kelvo_radio_group.h"

namespace {

// The columns are code 0, creator 1, invoice counter 2 and return counter 3. The code relies on
// this order: a column of 2 or more is an editable counter.
constexpr int kCodeColumn = 0;
constexpr int kFacturaColumn = 2;
constexpr int kLastColumn = 3;
constexpr int kNominalWidth = 30;
constexpr double kMaxPorcentCode = 0.2;
// In column order: entry 0 goes with column 2 and Factura, entry 1 with column 3 and Devolucion.
// WriteRow picks field, column and member by the same index, so they must be reordered together.
const char* const kCounterFields[] = {"NO_FACTURA", "NO_DEVOLUCION"};

// Counter cells: up to ten digits, nothing else; a cell left empty keeps
// the value it had.
class TCounterDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Mutable because createEditor is const, and a QPointer because the view deletes its editors: it
  // turns null by itself. WriteRow reads it to commit text still being typed.
  mutable QPointer<QLineEdit> open;  // the editor shown last
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* edit = new QLineEdit(parent);
    open = edit;
    edit->setMaxLength(10);
    edit->setFrame(false);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,10}")), edit));
    return edit;
  }
  // Returning without setData is what keeps the old value. Ten digits pass the validator and may
  // still not fit: 2147483647 is stored, 2147483648 is ignored.
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    const QString text = static_cast<QLineEdit*>(editor)->text();
    if (text.isEmpty()) return;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // Beyond the field's range the cell keeps its value as well.
    if (!ok || value > std::numeric_limits<int32_t>::max()) return;
    model->setData(index, static_cast<int>(value), Qt::EditRole);
  }
};

int32_t CellValue(const QStandardItemModel& model, int row, int column) {
  return model.data(model.index(row, column), Qt::EditRole).toInt();
}

}  // namespace

// --- The grid's keys ---

void TSeriesGrid::keyPressEvent(QKeyEvent* event) {
  const QModelIndex current = currentIndex();
  const int rows = model() != nullptr ? model()->rowCount() : 0;
  if (!current.isValid() || rows == 0) return QTableView::keyPressEvent(event);
  const int row = current.row(), column = current.column();
  // Moves the current cell and, from column 2 on, opens its editor at once so that the user can
  // type straight away.
  auto go = [this](int r, int c) {
    setCurrentIndex(model()->index(r, c));
    if (c >= kFacturaColumn) edit(currentIndex());
  };
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: EnterMove(); return;
    case Qt::Key_Home: go(0, column); return;
    case Qt::Key_End: go(rows - 1, column); return;
    case Qt::Key_Up:
      // Up climbs a row from column 0 or 2, but from 1 or 3 it first steps left: from row 4,
      // column 3, two presses lead to column 2 and then to row 3.
      if (column == kCodeColumn || column == kFacturaColumn) {
        if (row > 0) go(row - 1, column);
      } else {
        go(row, column - 1);
      }
      return;
    case Qt::Key_Down:
      if (row + 1 < rows) go(row + 1, column);
      return;
    default: QTableView::keyPressEvent(event);
  }
}

// Walks the cells in reading order, entering later rows at their first counter: (0,0), (0,1),
// (0,2), (0,3), (1,2). From column 3 of the last row it stays put and reopens that cell's editor.
void TSeriesGrid::EnterMove() {
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return;
  const int row = current.row(), column = current.column();
  if (column < kLastColumn) {
    setCurrentIndex(model()->index(row, column == kCodeColumn ? 1 : column + 1));
  } else if (row + 1 < model()->rowCount()) {
    setCurrentIndex(model()->index(row + 1, kFacturaColumn));
  }
  if (currentIndex().column() >= kFacturaColumn) edit(currentIndex());
}

// The base call comes first so that the finished editor is closed before EnterMove opens the next
// one. Qt's delegates send SubmitModelCache for Enter; Tab and Esc carry other hints and do not
// move on from here.
void TSeriesGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  QTableView::closeEditor(editor, hint);
  if (hint == QAbstractItemDelegate::SubmitModelCache && !changing_current_) EnterMove();
}

void TSeriesGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // The former flag is put back instead of false: if the base call changes the cell again, the
  // inner call's end must not clear the flag for the outer one.
  const bool outer = changing_current_;
  changing_current_ = true;
  QTableView::currentChanged(current, previous);
  changing_current_ = outer;
}

// --- The window ---

TKelvoAjusteSeriesForm::TKelvoAjusteSeriesForm(TSistemaFiles& sistema, QWidget* parent)
    : TEForm(parent), sistema_(sistema), series_(LocalTable) {
  setObjectName(QStringLiteral("KelvoAjusteSeriesForm"));
  setWindowTitle(QStringLiteral("Configuración de series de Factura"));
  // Enter belongs to the grid: it moves between its cells.
  SetStandardKeyHandling(true);
  sistema_.SistemaOpenFiles();
  const TKelvoSettings& s = Settings();
  // Exclusive mode has to be set before the table is opened. series_ already holds LocalTable,
  // which works because LocalTable is declared, and so constructed, ahead of it.
  LocalTable.SetExclusive(s._MONOUSUARIOS);
  sistema_.Openfiles(LocalTable, "SSistema" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema_.qzDataBaseI, true);

  auto* layout = new QVBoxLayout(this);
  LabelTitulo = new QLabel(this);
  LabelTitulo->setObjectName(QStringLiteral("LabelTitulo"));
  layout->addWidget(LabelTitulo);

  auto* grid_row = new QHBoxLayout;
  grid_row->setSpacing(0);
  KelvoGrid = new TSeriesGrid(this);
  KelvoGrid->setObjectName(QStringLiteral("KelvoGrid"));
  model_ = new QStandardItemModel(0, 4, this);
  model_->setHorizontalHeaderLabels(
      {QStringLiteral("Serie Descripción"), QStringLiteral("Creada por"), QStringLiteral("No.Factura "),
       QStringLiteral("No.Devolución ")});
  KelvoGrid->setModel(model_);
  // One delegate per counter column, because each remembers its own open editor. WriteRow casts
  // the delegates of these columns to TCounterDelegate without a check, so another type here would
  // break it.
  KelvoGrid->setItemDelegateForColumn(2, new TCounterDelegate(KelvoGrid));
  KelvoGrid->setItemDelegateForColumn(3, new TCounterDelegate(KelvoGrid));
  KelvoGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);
  KelvoGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  KelvoGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
  KelvoGrid->verticalHeader()->hide();
  KelvoGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  KelvoGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Fixed sections leave the widths to ResizeGrid; the user cannot drag them.
  KelvoGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid_row->addWidget(KelvoGrid, 1);
  KelvoScroll = new QScrollBar(Qt::Vertical, this);
  KelvoScroll->setObjectName(QStringLiteral("KelvoScroll"));
  grid_row->addWidget(KelvoScroll);
  PanelBlank = new QWidget(this);
  // As wide as the scroll bar it takes turns with, so the grid keeps its width when
  // DisplayCurrentBack swaps the two.
  PanelBlank->setFixedWidth(KelvoScroll->sizeHint().width());
  grid_row->addWidget(PanelBlank);
  layout->addLayout(grid_row, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(QStringLiteral("Nueva Serie :"), this));
  EditSeries = new QLineEdit(this);
  EditSeries->setObjectName(QStringLiteral("EditSeries"));
  EditSeries->setMaxLength(10);
  bottom->addWidget(EditSeries);
  auto button = [this, bottom](const char* name, const char* caption, int tag) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    // Without this, Enter in a dialog could press a button instead of serving the grid.
    b->setAutoDefault(false);
    SetComponentTag(b, tag);
    connect(b, &QPushButton::clicked, this, [this, tag] {
      // An exception must not travel through Qt's event dispatch, so it is handed to the
      // application's handler here.
      try {
        B_Salir005Click(tag);
      } catch (...) {
        HandleApplicationException(std::current_exception());
      }
    });
    bottom->addWidget(b);
    return b;
  };
  B_Incluir = button("B_Incluir000", "&Incluir", 0);
  B_Borrar = button("B_Borrar001", "&Borrar", 1);
  B_Detalle = button("B_Detalle002", "&Detalle", 2);
  B_Salir = button("B_Salir005", "&Salir", 10);
  // The additional data of a series are not offered here.
  B_Detalle->hide();
  bottom->addStretch(1);
  auto* right = new QVBoxLayout;
  LabelRegistros = new QLabel(this);
  LabelRegistros->setObjectName(QStringLiteral("LabelRegistros"));
  LabelRegistros->setAlignment(Qt::AlignRight);
  right->addWidget(LabelRegistros);
  TipoSerie = new TKelvoRadioGroup(this);
  TipoSerie->setObjectName(QStringLiteral("TipoSerie"));
  TipoSerie->setTitle(QStringLiteral("Tipo de Serie "));
  TipoSerie->SetItems({QStringLiteral("Usuario"), QStringLiteral("Depósito"), QStringLiteral("Vendedores")});
  TipoSerie->SetItemIndex(0);
  right->addWidget(TipoSerie);
  bottom->addLayout(right);
  layout->addLayout(bottom);

  B_Incluir->setEnabled(false);
  connect(EditSeries, &QLineEdit::textChanged, this, [this](const QString& text) {
    const QString upper = text.toUpper();
    // setText emits textChanged again, this time with text already in capitals, so the nested call
    // changes nothing and the recursion ends: "a1" becomes "A1".
    if (upper != text) EditSeries->setText(upper);
    B_Incluir->setEnabled(!upper.isEmpty());
  });
  // The bar's value is a row: moving it selects that row in the same column, or the first counter
  // when no cell is current. The row change then saves the row left, just as a click would.
  connect(KelvoScroll, &QScrollBar::valueChanged, this, [this](int value) {
    if (rebuilding_ || value < 0 || value >= model_->rowCount()) return;
    const QModelIndex current = KelvoGrid->currentIndex();
    KelvoGrid->setCurrentIndex(model_->index(value, current.isValid() ? current.column() : kFacturaColumn));
  });
  // Must follow setModel, which gives the view its selection model. The bar and the grid do not
  // loop, since setting either to the row it already has emits nothing.
  connect(KelvoGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current, const QModelIndex& previous) {
            if (rebuilding_) return;
            if (previous.isValid()) RowLeft(previous.row());
            if (current.isValid() && KelvoScroll->isVisible()) KelvoScroll->setValue(current.row());
          });

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize size = screen->availableGeometry().size();
    // Multiplying before dividing keeps the integer result: 1920 by 1040 gives 1152 by 624.
    resize(size.width() * 60 / 100, size.height() * 60 / 100);
  }
  const std::string heading = "Series de " + MenuCaption("Menu_Facturas");
  LabelTitulo->setText(QString::fromStdString(heading));
  setWindowTitle(QString::fromStdString(heading));
  LocalTable.Refresh();
  // Whether the table is empty is noted here but reported in showEvent, once the window is on
  // screen.
  OkInitFiles = !LocalTable.IsEmpty();
  MakeFileAjuste();
}

TKelvoAjusteSeriesForm::~TKelvoAjusteSeriesForm() {
  try {
    LocalTable.Close();
  } catch (...) {
    // Closing a table never stops the window from going.
  }
}

// With no option chosen the index is negative, which reads as 0.
int TKelvoAjusteSeriesForm::TipoSerieValue() const { return std::max(0, TipoSerie->ItemIndex()); }

void TKelvoAjusteSeriesForm::SetTipoSerie(int value) { TipoSerie->SetItemIndex(value >= 0 && value <= 2 ? value : 0); }

// The grid is built again although the constructor did it, because whether the rows overflow
// depends on the viewport's height, and that is settled by the time the window shows.
void TKelvoAjusteSeriesForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  if (!OkInitFiles) ::UsersMessage(9);
  MakeFileAjuste();
  KelvoGrid->setFocus();
}

void TKelvoAjusteSeriesForm::resizeEvent(QResizeEvent* event) {
  TEForm::resizeEvent(event);
  ResizeGrid();
  DisplayCurrentBack();
}

void TKelvoAjusteSeriesForm::MakeFileAjuste() {
  // Replacing rows moves the current cell. Without the flag, RowLeft would compare the old grid's
  // cells with the new rows_ and save the difference.
  rebuilding_ = true;
  rows_ = series_.Rows();
  model_->removeRows(0, model_->rowCount());
  for (const TSeriesRow& row : rows_) {
    QList<QStandardItem*> items;
    for (const std::string& text : {row.Code, row.Creator}) {
      auto* item = new QStandardItem(QString::fromStdString(text));
      item->setEditable(false);
      items << item;
    }
    for (int32_t value : {row.Factura, row.Devolucion}) {
      auto* item = new QStandardItem;
      // Stored as a number under EditRole, the role CellValue reads back with toInt.
      item->setData(value, Qt::EditRole);
      items << item;
    }
    model_->appendRow(items);
  }
  if (!rows_.empty()) KelvoGrid->setCurrentIndex(model_->index(0, kFacturaColumn));
  rebuilding_ = false;
  ResizeGrid();
  DisplayCurrentBack();
  UpdateStatus();
}

// Counts whole rows: a viewport of 310 with rows of 30 holds 10, so 11 rows overflow. The lower
// limits of 1 prevent a division by zero and cover a viewport not yet laid out.
bool TKelvoAjusteSeriesForm::Overflows(int rows) const {
  const int row_height = std::max(1, KelvoGrid->verticalHeader()->defaultSectionSize());
  const int visible = std::max(1, (KelvoGrid->viewport()->height()) / row_height);
  return rows > visible;
}

void TKelvoAjusteSeriesForm::DisplayCurrentBack() {
  const int rows = model_->rowCount();
  KelvoGrid->setVisible(rows > 0);
  const bool overflow = rows > 0 && Overflows(rows);
  KelvoScroll->setVisible(overflow);
  PanelBlank->setVisible(!overflow);
  if (overflow) {
    // The range ends at the last row, not at the last full page, because the value names the
    // current row.
    KelvoScroll->setRange(0, rows - 1);
    const QModelIndex current = KelvoGrid->currentIndex();
    KelvoScroll->setValue(current.isValid() ? current.row() : 0);
  }
}

void TKelvoAjusteSeriesForm::ResizeGrid() {
  const int width = KelvoGrid->viewport()->width();
  const std::vector<int> widths =
      TInvoiceSeries::ResizeGrid(width, std::vector<int>(4, kNominalWidth), kMaxPorcentCode);
  for (int i = 0; i < static_cast<int>(widths.size()); ++i) KelvoGrid->horizontalHeader()->resizeSection(i, widths[i]);
}

void TKelvoAjusteSeriesForm::UpdateStatus() {
  LabelRegistros->setText(QStringLiteral("Registros : ") + QString::number(model_->rowCount()));
  B_Borrar->setEnabled(model_->rowCount() > 0);
}

// Runs inside a selection signal, so errors end here. The result of WriteRow can be dropped
// because a counter not written already shows its stored value again.
void TKelvoAjusteSeriesForm::RowLeft(int previous) {
  try {
    WriteRow(previous);
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
}

// Commits an open editor, then saves whichever counters differ from rows_; a row outside rows_ has
// nothing to save and counts as written. The second counter is tried even when the first is
// refused. With 120 in rows_ and 150 in the cell, WriteCounter receives both numbers, and what it
// returns in `fresh` goes into rows_ and the cell alike.
bool TKelvoAjusteSeriesForm::WriteRow(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return true;
  // An editor still open holds what the user typed last.
  for (int column : {kFacturaColumn, kLastColumn})
    if (auto* delegate = static_cast<TCounterDelegate*>(KelvoGrid->itemDelegateForColumn(column));
        delegate->open && delegate->open->isVisible())
      emit delegate->commitData(delegate->open);
  TSeriesRow& shown = rows_[static_cast<std::size_t>(row)];
  bool all = true;
  for (int i = 0; i < 2; ++i) {
    const int column = kFacturaColumn + i;
    int32_t& stored = i == 0 ? shown.Factura : shown.Devolucion;
    const int32_t typed = CellValue(*model_, row, column);
    if (typed == stored) continue;
    int32_t fresh = stored;
    TCounterWrite outcome = TCounterWrite::Changed;
    try {
      outcome = series_.WriteCounter(shown.Code, kCounterFields[i], stored, typed,
                                     [](int32_t now) {
                                       return MessageDlg(CounterLowerQuestion(now), mtConfirmation,
                                                         mbYes | mbNo) == mrYes;
                                     },
                                     fresh);
    } catch (...) {
      // The cell returns to the last known stored value before the error goes on; otherwise the
      // next departure from the row would try the same number again. A counter saved earlier in
      // the loop stays saved.
      model_->setData(model_->index(row, column), stored, Qt::EditRole);
      throw;
    }
    if (outcome == TCounterWrite::Changed) ::UsersMessage(44);
    // rows_ has to follow the table, or the next comparison would start from an outdated number.
    stored = fresh;
    rebuilding_ = true;
    model_->setData(model_->index(row, column), fresh, Qt::EditRole);
    rebuilding_ = false;
    all = all && (outcome == TCounterWrite::Saved || outcome == TCounterWrite::Same);
  }
  return all;
}

void TKelvoAjusteSeriesForm::B_Salir005Click(int tag) {
  switch (tag) {
    case 0:
      // A counter typed in the current row is written before the grid is rebuilt.
      if (const QModelIndex current = KelvoGrid->currentIndex(); current.isValid() && !WriteRow(current.row())) break;
      if (series_.Add(EditSeries->text().toStdString(), Settings().ActiveUserName)) {
        MakeFileAjuste();
        // Clearing the text also disables B_Incluir through textChanged. When Add returns false
        // the typed code stays for correction.
        EditSeries->clear();
      }
      break;
    case 1: {
      const QModelIndex current = KelvoGrid->currentIndex();
      // A pending counter that cannot be written stops the deletion too, leaving the user on the
      // row to see why.
      if (current.isValid() && !WriteRow(current.row())) break;
      const std::string code =
          current.isValid() ? rows_[static_cast<std::size_t>(current.row())].Code : std::string();
      if (!series_.Delete(code)) {
        MessageDlg("La serie no puede ser eliminada.", mtWarning, mbOK);
      } else {
        MakeFileAjuste();
      }
      break;
    }
    case 10: {
      const QModelIndex current = KelvoGrid->currentIndex();
      const bool written = !current.isValid() || WriteRow(current.row());
      // The window stays open when a counter was not written, so the value put back in its cell
      // can be seen.
      if (written) done(mrOk);
      break;
    }
    default: break;
  }
  UpdateStatus();
}

void TKelvoAjusteSeriesForm::reject() {
  // Esc drops a counter not yet written.
  TEForm::reject();
}
