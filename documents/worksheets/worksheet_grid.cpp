/*
 * Passes keystrokes to the display-free rules and turns their answers into Qt actions. With no
 * editor open, keyPressEvent maps a plain key to a TKey and Navigate moves the current cell. With
 * one open, the delegate's event filter offers each key press to EditorKey first, which stores the
 * text and moves, swallows a refused key, or lets the line edit have it. The row's flags travel to
 * EditorKey as properties set on the editor at its creation, so checking a key needs no model
 * read.
 */
#include "documents/worksheets/worksheet_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "core/pascal_format.h"
#include "core/settings.h"
#include "documents/worksheets/worksheet_model.h"

namespace {

using TKey = TWorksheetGridRules::TKey;

bool GridKey(int key, TKey& out) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: out = TKey::Enter; return true;
    case Qt::Key_Up: out = TKey::Up; return true;
    case Qt::Key_Down: out = TKey::Down; return true;
    case Qt::Key_PageUp: out = TKey::PageUp; return true;
    case Qt::Key_PageDown: out = TKey::PageDown; return true;
    case Qt::Key_Home: out = TKey::Home; return true;
    case Qt::Key_End: out = TKey::End; return true;
    default: return false;
  }
}

}  // namespace

// The cell editor: a flat line edit of at most 10 characters whose keys the
// grid filters; an emptied cell stores "0", an unchanged one writes nothing.
class TWorksheetCellDelegate : public QStyledItemDelegate {
 public:
  explicit TWorksheetCellDelegate(TWorksheetGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setMaxLength(10);
    editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    editor->setObjectName(QStringLiteral("CellEditor%1").arg(index.column()));
    // EditorKey receives only the widget, not the index, so the column and the row's two flags are
    // fixed here for as long as the editor lives.
    editor->setProperty("WorksheetColumn", index.column());
    editor->setProperty("WorksheetDecimals", index.data(TWorksheetModel::kDecimalsRole));
    editor->setProperty("WorksheetManaged", index.data(TWorksheetModel::kManagedDetailRole));
    return editor;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* line = static_cast<QLineEdit*>(editor);
    line->setText(index.data(Qt::EditRole).toString());
    line->selectAll();
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    // The comparison uses the exit text: clearing a cell that shows "0" counts as unchanged, while
    // clearing one that shows "5" stores "0". Skipping the write matters because the model's
    // setData marks the row as updated.
    const QString text =
        QString::fromStdString(TWorksheetGridRules::ExitText(static_cast<QLineEdit*>(editor)->text().toStdString()));
    if (text == index.data(Qt::EditRole).toString()) return;
    model->setData(index, text, Qt::EditRole);
  }

 protected:
  // The editor's keys reach the grid's rules before the delegate's own
  // handling of Enter and Esc.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* editor = qobject_cast<QLineEdit*>(watched);
    // Returning true ends the key here. Otherwise the base filter would also act on Enter and the
    // line edit would insert a refused character.
    if (editor != nullptr && event->type() == QEvent::KeyPress &&
        grid_->EditorKey(editor, static_cast<QKeyEvent*>(event))) {
      return true;
    }
    return QStyledItemDelegate::eventFilter(watched, event);
  }

 private:
  TWorksheetGrid* grid_;
};

TWorksheetGrid::TWorksheetGrid(QWidget* parent) : QTableView(parent) {
  setObjectName(QStringLiteral("KelvoGrid"));
  setItemDelegate(new TWorksheetCellDelegate(this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                  QAbstractItemView::EditKeyPressed);
  setTabKeyNavigation(false);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setObjectName(QStringLiteral("TitulosHeader"));
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setHighlightSections(false);
  setWordWrap(false);
  // The columns always share out the grid's width (ResizeGrid).
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TWorksheetGrid::SetWorksheetModel(TWorksheetModel* model) {
  worksheet_ = model;
  setModel(model);
}

// Counts whole rows from the default height: a viewport of 305 with rows of 24 gives 12. The
// minimum of 1 keeps the paging keys moving in a very low window.
int TWorksheetGrid::VisibleRows() const {
  const int height = verticalHeader()->defaultSectionSize();
  return height > 0 ? std::max(1, viewport()->height() / height) : 1;
}

// Does nothing on an empty sheet. With no current cell the move starts from row 0 at
// FirstEditable, so the first key already lands relative to an editable column.
void TWorksheetGrid::Navigate(TKey key) {
  if (model() == nullptr || model()->rowCount() == 0) return;
  const QModelIndex current = currentIndex();
  TWorksheetGridRules::TGrid grid{model()->rowCount(), VisibleRows(), model()->columnCount(), FirstEditable};
  const TWorksheetGridRules::TCell from{current.isValid() ? current.row() : 0,
                                        current.isValid() ? current.column() : FirstEditable};
  const TWorksheetGridRules::TCell to = TWorksheetGridRules::Move(grid, from, key);
  const QModelIndex target = model()->index(to.Row, to.Column);
  setCurrentIndex(target);
  scrollTo(target);
  // scrollTo may shift the view sideways, and with the horizontal bar hidden the user would have
  // no bar to bring it back.
  horizontalScrollBar()->setValue(0);
}

void TWorksheetGrid::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  if (OnResized) OnResized();
}

void TWorksheetGrid::keyPressEvent(QKeyEvent* event) {
  TKey key;
  // Keypad keys carry their own modifier and must count as plain. With Shift, Ctrl or Alt the key
  // goes to Qt unchanged, as do digits, which open the editor through the edit triggers.
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    // The sheet's handler is asked before the move; when it answers false, Enter falls through and
    // navigates like the other keys.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && OnCellReturn &&
        OnCellReturn(currentIndex())) {
      event->accept();
      return;
    }
    if (GridKey(event->key(), key)) {
      Navigate(key);
      event->accept();
      return;
    }
  }
  QTableView::keyPressEvent(event);
}

bool TWorksheetGrid::EditorKey(QLineEdit* editor, QKeyEvent* key_event) {
  TKey key;
  if (GridKey(key_event->key(), key) && (key_event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    // The cell is left: its text is stored, then the grid moves.
    commitData(editor);
    // NoHint stops the view from picking a next cell itself, leaving the choice to Navigate. The
    // commit has to come first, since closing alone does not store the text.
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    Navigate(key);
    return true;
  }
  // These keys keep their usual meaning in the line edit or the delegate, such as moving the caret
  // or leaving the cell.
  if (key_event->key() == Qt::Key_Escape || key_event->key() == Qt::Key_Delete ||
      key_event->key() == Qt::Key_Left || key_event->key() == Qt::Key_Right || key_event->key() == Qt::Key_Tab) {
    return false;
  }
  if (key_event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
  const QString typed = key_event->text();
  // Stays 0 for text that is not a single ASCII character, and AcceptKey then refuses it because
  // it is no digit. Bare modifier keys produce no text and pass through below.
  char character = 0;
  if (key_event->key() == Qt::Key_Backspace) {
    character = '\b';
  } else if (typed.size() == 1 && typed.at(0).unicode() < 128) {
    character = static_cast<char>(typed.at(0).unicode());
  } else if (typed.isEmpty()) {
    return false;
  }
  TWorksheetGridRules::TCellState cell;
  QString text = editor->text();
  int cursor = editor->cursorPosition();
  // The key will replace the selection, so it is judged against what remains. With two decimals
  // allowed and "12.50" fully selected, a digit is checked against an empty text at cursor 0 and
  // accepted; unselected with the caret at the end, it is refused.
  if (editor->hasSelectedText()) {
    cursor = editor->selectionStart();
    text.remove(cursor, editor->selectedText().size());
  }
  cell.Text = text.toStdString();
  cell.Cursor = cursor;
  cell.Decimals = editor->property("WorksheetDecimals").toBool();
  cell.ManagedDetail = editor->property("WorksheetManaged").toBool();
  // Zero means the sheet has no such column; without that test column 0 would match it.
  cell.DetailColumn = TagDetallado != 0 && editor->property("WorksheetColumn").toInt() == TagDetallado;
  cell.DecimalAllowCtd = Settings().DecimalAllowCtd;
  cell.Separator = FormatSettings().DecimalSeparator;
  // Inverted because true tells the event filter to swallow the key.
  return !TWorksheetGridRules::AcceptKey(cell, character);
}
