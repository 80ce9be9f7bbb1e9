// TKelvoLookupCombo: the program's look-up combo. A line edit with a
// drop-down button whose popup is a table view over the rows of a dataset
// (LookupTable, with its own index, range and filter). Choosing a row puts
// the table on that record, its LookupField into Value and its first column
// into the edit.
//
// Columns are given as the program writes them, one text per column:
// "field\twidth\ttitle\tF" (width in characters; the title is shown in the
// popup's header when any column has one; the last item is kept as given).
//
// States:
//   closed   the popup is hidden; typing edits the text (csDropDownList
//            only searches); AutoDropDown opens the popup at the first key
//   dropped  DropDown() was emitted, then the rows were read from the table
//            and the popup shown; typing searches the first column;
//            Enter or a click chooses (CloseUp(true)), Esc or a click
//            outside closes (CloseUp(false))
// While dropped the TEForm holding the combo has _DropDown set.
//
// Leaving the edit with a text that names no row: csDropDownList puts the
// chosen row's text back; csDropDown emits NotInList(text, accept) and puts
// it back unless a handler accepts the text (Value is then the text). A
// text naming a row (its value, first column or CodeField) chooses it and
// emits ChosenByText when the choice changed. With a CodeField, a
// csDropDownList also takes the code typed while its list is open, and
// Enter on keys that name no row chooses nothing and emits NotInList.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/widgets/kelvo_popup_edit.h"
#include "engine/dataset/dataset.h"

class QTableView;
class QStandardItemModel;
namespace nuxtor {
class TNUXTORTable;
}

class TKelvoLookupCombo : public TKelvoPopupEdit {
  Q_OBJECT
  // TEForm reads it: a dropped-down look-up combo keeps Esc and Enter.
  Q_PROPERTY(bool LookupCombo READ LookupCombo CONSTANT)

 public:
  enum TLookupStyle { csDropDown, csDropDownList };

  struct TLookupColumn {
    std::string Field;
    int Width = 10;  // characters
    QString Title;
    std::string Flag;  // the fourth item, as given
  };
  // The text of a column for the table's current record.
  using TColumnText = std::function<std::string(nuxtor::TDataSet& table)>;

  explicit TKelvoLookupCombo(QWidget* parent = nullptr);
  ~TKelvoLookupCombo() override;

  bool LookupCombo() const { return true; }

  // The table the rows come from; it must outlive the combo or be unset.
  nuxtor::TNUXTORTable* LookupTable() const { return table_; }
  void SetLookupTable(nuxtor::TNUXTORTable* table);
  // The field whose text is Value.
  const std::string& LookupField() const { return lookup_field_; }
  void SetLookupField(const std::string& field) { lookup_field_ = field; }
  // The columns as "field\twidth\ttitle\tF" texts (missing items keep their
  // defaults: width 10, no title).
  void SetSelected(const std::vector<std::string>& columns);
  std::vector<std::string> Selected() const;
  const std::vector<TLookupColumn>& Columns() const { return columns_; }
  // Replaces the shown text of `field`'s column (an empty function removes it).
  void SetColumnText(const std::string& field, TColumnText text);

  // The chosen row's LookupField text ("" when none is chosen).
  const std::string& Value() const { return value_; }
  // Chooses the row whose LookupField is `value`; without one, clears the
  // choice and the text. Answers whether it was found. Emits nothing.
  bool SetValue(const std::string& value);
  // The edit's text as UTF-8.
  std::string Text() const;
  // Clears the choice and the text.
  void Clear();
  // Forgets the chosen row and keeps the text (the clerk edited it, so it
  // names no row until it is searched or chosen again).
  void ForgetChoice() {
    value_.clear();
    chosen_text_.clear();
  }

  // A column whose exact text also names its row: the code a clerk types
  // in place of the name shown ("" none).
  std::string CodeField;
  int DropDownCount = 8;  // rows the popup shows before it scrolls
  bool AutoDropDown = false;
  TLookupStyle Style = csDropDown;

  // Reads the rows again from the table (the table's position is kept).
  void RefreshLookup();
  // Rows read by the last drop-down or refresh.
  int RowCount() const;
  // The text of `column` in row `row` of the last reading.
  std::string CellText(int row, int column) const;
  // The popup's view (tests drive it).
  QTableView* Grid() const { return grid_; }

  void PopupOpen() override;
  bool PopupShown() const override;
  // Closes the popup; with `choose` the highlighted row is chosen.
  void PopupClose(bool choose);

 signals:
  void DropDown();
  void CloseUp(bool selected);
  void NotInList(const QString& text, bool& accept);
  // Leaving the edit with a text that names another row chose that row.
  void ChosenByText();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TRow {
    std::vector<std::string> Texts;
    std::string Value;
    nuxtor::TBookmark Bookmark;
  };
  void ReadRows();
  void FillModel();
  // The first row whose first column starts with `text` (no case), or -1.
  int SearchRow(const QString& text) const;
  // The row whose CodeField column is exactly `text` (no case), or -1.
  int CodeRow(const QString& text) const;
  // The row whose value, first column or code is `text` (no case), or -1.
  int MatchRow(const QString& text) const;
  void Choose(int row);
  void SearchTyped();
  void SetDroppedFlag(bool dropped);
  void CheckInList();

  nuxtor::TNUXTORTable* table_ = nullptr;
  std::string lookup_field_;
  std::vector<TLookupColumn> columns_;
  std::vector<std::pair<std::string, TColumnText>> column_texts_;
  std::vector<TRow> rows_;
  bool rows_read_ = false;    // rows_ holds a reading of the table
  std::string value_;
  QString chosen_text_;       // the edit's text when the row was chosen
  QTableView* grid_ = nullptr;   // the popup, a top-level child
  QStandardItemModel* model_ = nullptr;
  bool closing_ = false;      // PopupClose is hiding the popup
  QString code_typed_;        // keys typed since the list opened (a code)
};
