/*
 * Reads the rows of a table into memory, shows them in a popup grid and keeps one of them as the
 * choice. The edit, the grid and the typed keys all work on that copy, which is filled by
 * ReadRows() and becomes stale when the table or the columns are replaced. The choice is a value
 * plus the text shown for it; comparing the edit's text with that text tells whether the user
 * changed anything. Keys pressed in the popup are sent back to the edit's key handler, and each
 * way of closing clears the form's dropped flag.
 */
#include "core/widgets/kelvo_lookup_combo.h"

#include <algorithm>

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

#include "core/widgets/eform.h"
#include "core/widgets/widget_access.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// Empty items are kept and there is at least one item: "A\t\tB" gives three and "" gives one empty
// item, so a caller may read items[0] unchecked.
std::vector<std::string> SplitTabs(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = text.find('\t', start);
    items.push_back(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return items;
    start = tab + 1;
  }
}

// Walks a table from its first record and puts it back where it was.
class TPositionKeeper {
 public:
  // An empty table has no record to return to; the bookmark then stays empty and the destructor
  // moves nothing.
  explicit TPositionKeeper(nuxtor::TDataSet& table) : table_(table) {
    if (!table_.IsEmpty()) bookmark_ = table_.GetBookmark();
  }
  ~TPositionKeeper() {
    // An exception that leaves a destructor ends the program, so a failed jump must be caught
    // here.
    try {
      if (!bookmark_.empty() && table_.Active()) table_.GotoBookmark(bookmark_);
    } catch (...) {
      // The record may have left the range or filter meanwhile: the table
      // stays where the walk ended.
    }
  }
  // A copy would move the table a second time when it is destroyed.
  TPositionKeeper(const TPositionKeeper&) = delete;
  TPositionKeeper& operator=(const TPositionKeeper&) = delete;

 private:
  nuxtor::TDataSet& table_;
  nuxtor::TBookmark bookmark_;
};

}  // namespace

TKelvoLookupCombo::TKelvoLookupCombo(QWidget* parent) : TKelvoPopupEdit(parent) {
  grid_ = new QTableView(this);
  // The popup flag makes the grid a window of its own, able to reach beyond the form, while the
  // edit as its parent still deletes it.
  grid_->setWindowFlags(Qt::Popup);
  grid_->setObjectName(QStringLiteral("LookupGrid"));
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->verticalHeader()->hide();
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->setWordWrap(false);
  // Disabled while closed: the grid's dozen widgets (view, headers, scroll
  // bars) then stay out of every change of the edit's enabled state, which
  // a master screen makes on all its controls at each change of mode.
  grid_->setEnabled(false);
  model_ = new QStandardItemModel(this);
  grid_->setModel(model_);
  grid_->installEventFilter(this);
  grid_->viewport()->installEventFilter(this);
  connect(grid_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    grid_->setCurrentIndex(index);
    PopupClose(true);
  });
  // textEdited comes only from the user's editing, not from setText(), so texts put in by code
  // start no search.
  connect(this, &QLineEdit::textEdited, this, [this] {
    if (PopupShown()) SearchTyped();
  });
}

// A combo destroyed while dropped would otherwise leave the flag set on a form that lives on.
TKelvoLookupCombo::~TKelvoLookupCombo() { SetDroppedFlag(false); }

// The old rows go at once because their bookmarks belong to the former table. The chosen value and
// its text stay.
void TKelvoLookupCombo::SetLookupTable(nuxtor::TNUXTORTable* table) {
  table_ = table;
  rows_.clear();
  rows_read_ = false;
}

// "NAME\t30\tName" gives field NAME, width 30, title Name and an empty flag. The rows still hold
// the former columns until the next reading.
void TKelvoLookupCombo::SetSelected(const std::vector<std::string>& columns) {
  columns_.clear();
  for (const std::string& text : columns) {
    const std::vector<std::string> items = SplitTabs(text);
    TLookupColumn column;
    column.Field = items[0];
    if (items.size() > 1) {
      try {
        // "0" and "-5" become 1, and "12x" is read as 12 because stoi stops at the first other
        // character; an empty width throws and takes the default.
        column.Width = std::max(1, std::stoi(items[1]));
      } catch (const std::exception&) {
        column.Width = 10;  // a width that is no number keeps the default
      }
    }
    if (items.size() > 2) column.Title = FromUtf8(items[2]);
    if (items.size() > 3) column.Flag = items[3];
    columns_.push_back(column);
  }
  rows_read_ = false;
}

std::vector<std::string> TKelvoLookupCombo::Selected() const {
  std::vector<std::string> texts;
  for (const TLookupColumn& c : columns_)
    texts.push_back(c.Field + "\t" + std::to_string(c.Width) + "\t" + c.Title.toStdString() + "\t" + c.Flag);
  return texts;
}

void TKelvoLookupCombo::SetColumnText(const std::string& field, TColumnText text) {
  auto found = std::find_if(column_texts_.begin(), column_texts_.end(),
                            [&](const auto& entry) { return entry.first == field; });
  // Erasing before adding leaves at most one function per field, so the searches by field may stop
  // at the first entry.
  if (found != column_texts_.end()) column_texts_.erase(found);
  if (text) column_texts_.emplace_back(field, std::move(text));
  rows_read_ = false;
}

std::string TKelvoLookupCombo::Text() const { return text().toStdString(); }

void TKelvoLookupCombo::Clear() {
  value_.clear();
  chosen_text_.clear();
  // Loading a record clears every lookup without a value: most are empty already.
  SetEditText(this, QString());
}

// Uses the rows already read, so a record added to the table since then is found only after a
// refresh or a drop-down. With duplicate values the first row wins. Unlike Choose(), this does not
// move the table to the record.
bool TKelvoLookupCombo::SetValue(const std::string& value) {
  if (!rows_read_) ReadRows();
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].Value == value) {
      value_ = value;
      // Without columns there is no text to show, so the value itself stands in the edit.
      chosen_text_ = FromUtf8(rows_[i].Texts.empty() ? value : rows_[i].Texts[0]);
      SetEditText(this, chosen_text_);
      return true;
    }
  }
  Clear();
  return false;
}

void TKelvoLookupCombo::RefreshLookup() { ReadRows(); }

int TKelvoLookupCombo::RowCount() const { return int(rows_.size()); }

std::string TKelvoLookupCombo::CellText(int row, int column) const {
  if (row < 0 || row >= RowCount() || column < 0 || column >= int(rows_[row].Texts.size())) return {};
  return rows_[row].Texts[column];
}

void TKelvoLookupCombo::ReadRows() {
  rows_.clear();
  // Set before the table is checked: a closed table counts as read with no rows, and its rows
  // appear only after a refresh, a drop-down or another change that resets the flag.
  rows_read_ = true;
  if (table_ == nullptr || !table_->Active()) return;
  // The walk moves the table's current record; the keeper puts it back on every way out, an
  // exception included.
  TPositionKeeper keeper(*table_);
  for (table_->First(); !table_->Eof(); table_->Next()) {
    TRow row;
    for (const TLookupColumn& column : columns_) {
      auto custom = std::find_if(column_texts_.begin(), column_texts_.end(),
                                 [&](const auto& entry) { return entry.first == column.Field; });
      // The function reads the table's current record, so it has to run inside the walk and cannot
      // be put off until the text is shown.
      if (custom != column_texts_.end()) {
        row.Texts.push_back(custom->second(*table_));
      } else {
        // A field the table does not have gives an empty text rather than no entry, so that the
        // index of a text stays the index of its column.
        nuxtor::TField* field = table_->FindField(column.Field);
        row.Texts.push_back(field != nullptr ? field->DisplayText() : std::string());
      }
    }
    if (nuxtor::TField* key = table_->FindField(lookup_field_)) row.Value = key->AsString();
    row.Bookmark = table_->GetBookmark();
    rows_.push_back(std::move(row));
  }
}

// Expects rows freshly read with the present columns. It rebuilds the model from nothing, then
// sizes the columns and the popup from the same data.
void TKelvoLookupCombo::FillModel() {
  model_->clear();
  model_->setColumnCount(int(columns_.size()));
  model_->setRowCount(int(rows_.size()));
  bool titled = false;
  for (int c = 0; c < int(columns_.size()); ++c) {
    model_->setHorizontalHeaderItem(c, new QStandardItem(columns_[c].Title));
    titled = titled || !columns_[c].Title.isEmpty();
  }
  // Amounts and quantities are right-aligned: a numeric field, or a computed
  // column whose every text is a number.
  static const QRegularExpression number(QStringLiteral("^-?[0-9][0-9.,]*$"));
  std::vector<bool> right(columns_.size(), false);
  for (int c = 0; c < int(columns_.size()); ++c) {
    nuxtor::TField* field = table_ != nullptr ? table_->FindField(columns_[c].Field) : nullptr;
    const bool custom = std::any_of(column_texts_.begin(), column_texts_.end(),
                                    [&](const auto& entry) { return entry.first == columns_[c].Field; });
    // A column with its own text function is judged by its texts even when the table has the
    // field, since the function may show something other than the number.
    if (field != nullptr && !custom) {
      const nuxtor::TFieldType type = field->DataType();
      right[c] = type == nuxtor::ftSmallint || type == nuxtor::ftInteger || type == nuxtor::ftWord ||
                 type == nuxtor::ftFloat || type == nuxtor::ftCurrency || type == nuxtor::ftBCD ||
                 type == nuxtor::ftLargeint || type == nuxtor::ftFMTBcd;
      continue;
    }
    bool any = false;
    bool all = true;
    for (const TRow& row : rows_) {
      // Empty cells do not speak against a number column, but a column with nothing else stays
      // left-aligned. "-1,250.00" matches the pattern, "12 kg" does not.
      if (c >= int(row.Texts.size()) || row.Texts[c].empty()) continue;
      any = true;
      all = all && number.match(FromUtf8(row.Texts[c])).hasMatch();
    }
    right[c] = any && all;
  }
  for (int r = 0; r < int(rows_.size()); ++r)
    for (int c = 0; c < int(rows_[r].Texts.size()) && c < int(columns_.size()); ++c) {
      auto* cell = new QStandardItem(FromUtf8(rows_[r].Texts[c]));
      if (right[c]) cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      model_->setItem(r, c, cell);
    }
  grid_->horizontalHeader()->setVisible(titled);
  const int char_width = grid_->fontMetrics().averageCharWidth();
  int width = 2 * grid_->frameWidth();
  for (int c = 0; c < int(columns_.size()); ++c) {
    // With characters 7 pixels wide, a width of 10 asks for 10 * 7 + 8 = 78 pixels.
    grid_->setColumnWidth(c, columns_[c].Width * char_width + 8);
    width += grid_->columnWidth(c);
  }
  // With a DropDownCount of 8, 3 rows give a height of 3, 20 rows give 8 plus room for the scroll
  // bar, and an empty list still shows the height of one row.
  const int shown = std::max(1, std::min(DropDownCount, int(rows_.size())));
  const int row_height = grid_->verticalHeader()->defaultSectionSize();
  int height = shown * row_height + 2 * grid_->frameWidth() + (titled ? grid_->horizontalHeader()->sizeHint().height() : 0);
  if (int(rows_.size()) > DropDownCount) width += grid_->verticalScrollBar()->sizeHint().width();
  grid_->resize(std::max(width, this->width()), height);
}

void TKelvoLookupCombo::PopupOpen() {
  if (PopupShown() || !isEnabled()) return;
  code_typed_.clear();
  // Emitted before the reading, so a handler can still change the table's range or filter and have
  // the rows follow it.
  emit DropDown();
  ReadRows();
  FillModel();
  // The row to highlight is that of the chosen value, else one that the edit's text finds, else
  // the first.
  int row = -1;
  for (int i = 0; i < RowCount() && !value_.empty(); ++i)
    if (rows_[i].Value == value_) row = i;
  if (row < 0) row = SearchRow(text());
  if (row < 0 && RowCount() > 0) row = 0;
  grid_->move(mapToGlobal(QPoint(0, height())));
  SetDroppedFlag(true);
  // Must come before setFocus(): a disabled widget does not take the focus, and the popup's keys
  // would be lost.
  grid_->setEnabled(true);
  grid_->show();
  if (row >= 0) grid_->setCurrentIndex(model_->index(row, 0));
  grid_->setFocus(Qt::PopupFocusReason);
}

bool TKelvoLookupCombo::PopupShown() const { return grid_->isVisible(); }

void TKelvoLookupCombo::PopupClose(bool choose) {
  if (!PopupShown() || closing_) return;
  // Hiding the grid sends it a Hide event, which eventFilter() would take for a click outside and
  // answer with a CloseUp of its own.
  closing_ = true;
  int row = grid_->currentIndex().isValid() ? grid_->currentIndex().row() : -1;
  // Keys typed that name no row, neither by its shown text nor by its
  // code, choose nothing: the row highlighted before stays unchosen.
  const QString typed = code_typed_;
  code_typed_.clear();
  const bool unnamed = choose && !CodeField.empty() && Style == csDropDownList && !typed.isEmpty() &&
                       CodeRow(typed) < 0 && SearchRow(typed) < 0;
  if (unnamed) row = -1;
  grid_->hide();
  closing_ = false;
  SetDroppedFlag(false);
  const bool chosen = choose && row >= 0 && row < RowCount();
  if (chosen) {
    Choose(row);
  } else if (Style == csDropDownList) {
    // Searching puts the text of the found row into the edit; when nothing is chosen, the text of
    // the last choice returns.
    setText(chosen_text_);
  }
  setFocus(Qt::PopupFocusReason);
  // Comes after the edit has taken the focus, because Qt moves the focus away from a widget that
  // is disabled while holding it.
  grid_->setEnabled(false);
  if (unnamed) {
    bool accept = false;
    emit NotInList(typed, accept);
  }
  emit CloseUp(chosen);
}

// The row must be valid; callers check it. This also moves the table to the row's record, which
// the position keeping in ReadRows() avoids.
void TKelvoLookupCombo::Choose(int row) {
  value_ = rows_[row].Value;
  chosen_text_ = FromUtf8(rows_[row].Texts.empty() ? value_ : rows_[row].Texts[0]);
  setText(chosen_text_);
  if (table_ != nullptr && table_->Active() && !rows_[row].Bookmark.empty()) table_->GotoBookmark(rows_[row].Bookmark);
}

// Rows are tried in order, so with "Anna" and "Antwerp" the text "an" finds the first and "ant"
// the second. Only when no first column fits is the text tried as a code.
int TKelvoLookupCombo::SearchRow(const QString& text) const {
  if (text.isEmpty()) return -1;
  for (int i = 0; i < RowCount(); ++i) {
    if (!rows_[i].Texts.empty() && FromUtf8(rows_[i].Texts[0]).startsWith(text, Qt::CaseInsensitive)) return i;
  }
  return CodeRow(text);
}

// The code is looked up among the texts read, so CodeField must be one of the columns; otherwise
// nothing is found. Blanks around either text are ignored: " a1" finds "A1".
int TKelvoLookupCombo::CodeRow(const QString& text) const {
  if (CodeField.empty() || text.isEmpty()) return -1;
  std::size_t column = 0;
  while (column < columns_.size() && columns_[column].Field != CodeField) ++column;
  if (column == columns_.size()) return -1;
  for (int i = 0; i < RowCount(); ++i)
    if (column < rows_[i].Texts.size() && FromUtf8(rows_[i].Texts[column]).trimmed().compare(text.trimmed(), Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

// Value and first column are compared row by row, so the shown text of an earlier row wins over
// the value of a later one. Codes come last.
int TKelvoLookupCombo::MatchRow(const QString& text) const {
  for (int i = 0; i < RowCount(); ++i) {
    if (FromUtf8(rows_[i].Value).compare(text, Qt::CaseInsensitive) == 0) return i;
    if (!rows_[i].Texts.empty() && FromUtf8(rows_[i].Texts[0]).compare(text, Qt::CaseInsensitive) == 0) return i;
  }
  return CodeRow(text);
}

void TKelvoLookupCombo::SearchTyped() {
  // Text that starts no row leaves none chosen: Return must not take
  // whichever row happened to be current for a mistyped code.
  const int row = SearchRow(text());
  grid_->setCurrentIndex(row >= 0 ? model_->index(row, 0) : QModelIndex());
}

// Only the nearest TEForm above the combo is told; without one nothing happens.
void TKelvoLookupCombo::SetDroppedFlag(bool dropped) {
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (auto* form = qobject_cast<TEForm*>(w)) {
      form->_DropDown = dropped;
      return;
    }
  }
}

// Is called by Qt for keys in the edit and by eventFilter() for keys in the popup, so both search
// in the same way.
void TKelvoLookupCombo::keyPressEvent(QKeyEvent* event) {
  const QString typed = event->text();
  const bool printable = !typed.isEmpty() && typed.at(0).isPrint() &&
                         !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (printable && Style == csDropDownList) {
    // A drop-down list takes no free text: the key searches the rows.
    if (!PopupShown()) PopupOpen();
    // The typed key extends the text before the caret; when that names no
    // row, the search starts over from the key alone. All the keys typed
    // since the list opened naming a row's code choose that row first.
    code_typed_ += typed;
    // Opening the popup cleared code_typed_, so the key is added after that. With "Berlin" in the
    // edit, the caret after "Be" and "r" typed, wanted is "Ber".
    QString wanted = text().left(cursorPosition()) + typed;
    int row = CodeRow(code_typed_);
    // A code says nothing about the letters of the shown text, so the caret goes to the start and
    // the next key begins a new name search, while code_typed_ keeps growing.
    if (row >= 0) wanted.clear();
    if (row < 0) row = SearchRow(wanted);
    if (row < 0) row = SearchRow(wanted = typed);
    if (row >= 0) {
      // Both searches skip rows without texts, so the first text exists.
      setText(FromUtf8(rows_[row].Texts[0]));
      // The caret marks how much of the text was typed: after "Ber" it stands at 3, and the next
      // key extends those three letters.
      setCursorPosition(int(wanted.size()));
      grid_->setCurrentIndex(model_->index(row, 0));
    }
    event->accept();
    return;
  }
  // The edit takes the key first, so that the popup opens on the new text. PopupOpen() falls back
  // to the first row when nothing fits; SearchTyped() then removes that highlight.
  if (printable && AutoDropDown && !PopupShown()) {
    TKelvoPopupEdit::keyPressEvent(event);
    PopupOpen();
    SearchTyped();
    return;
  }
  TKelvoPopupEdit::keyPressEvent(event);
}

void TKelvoLookupCombo::focusOutEvent(QFocusEvent* event) {
  TKelvoPopupEdit::focusOutEvent(event);
  // Only the clerk leaving the field checks it: another window or a message
  // box coming up must not wipe a code half typed.
  const Qt::FocusReason reason = event->reason();
  if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason || PopupShown()) return;
  CheckInList();
}

void TKelvoLookupCombo::CheckInList() {
  // The same text means the choice stands, so the rows are neither read nor searched and no signal
  // goes out.
  if (text() == chosen_text_) return;
  if (!rows_read_) ReadRows();
  if (text().isEmpty()) {
    value_.clear();
    chosen_text_.clear();
    return;
  }
  const int row = MatchRow(text());
  if (row >= 0) {
    // Typing the code of the row already chosen only brings back its shown text; the signal is
    // kept for a different value.
    const std::string before = value_;
    Choose(row);
    if (value_ != before) emit ChosenByText();
    return;
  }
  if (Style == csDropDownList) {
    setText(chosen_text_);
    return;
  }
  bool accept = false;
  emit NotInList(text(), accept);
  if (accept) {
    // Recording the accepted text as the chosen one makes the next check stop at its first test,
    // so the handler is not asked again.
    value_ = Text();
    chosen_text_ = text();
  } else {
    setText(chosen_text_);
  }
}

bool TKelvoLookupCombo::eventFilter(QObject* watched, QEvent* event) {
  // The grid has the focus while it is open, so keys meant for the edit arrive here. Returning
  // true keeps the view from handling them as well.
  if (watched == grid_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        PopupClose(true);
        return true;
      case Qt::Key_Escape:
        PopupClose(false);
        return true;
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
      case Qt::Key_Home:
      case Qt::Key_End:
        return false;  // the view moves its own current row
      default:
        // Typing goes to the edit, which searches.
        keyPressEvent(key);
        return true;
    }
  }
  if (watched == grid_ && event->type() == QEvent::Hide && !closing_) {
    // Closed by a click outside the popup. The grid is disabled once the
    // closing is over, with the focus back where Qt puts it.
    QMetaObject::invokeMethod(
        this, [this] { if (!PopupShown()) grid_->setEnabled(false); }, Qt::QueuedConnection);
    // Does the tidying of PopupClose() for a popup that is already hidden, where no row may be
    // chosen.
    SetDroppedFlag(false);
    if (Style == csDropDownList) setText(chosen_text_);
    emit CloseUp(false);
  }
  return TKelvoPopupEdit::eventFilter(watched, event);
}
