// CostKeyFilter: what a cost field of an entry row lets in. Typed keys:
// only Backspace, the digits and the decimal separator; a digit past the
// amount decimals after the separator and a separator at the start, twice,
// or too far left are dropped. A paste or a drop brings a whole text at
// once: it goes in only when the field's resulting text is still a plain
// cost (digits, at most one separator not at the start, no more decimals
// than allowed), so a negative or lettered cost cannot get in that way.
#pragma once

#include <string>

#include <QObject>

class QLineEdit;

// Whether `key` typed at `caret` into `text` passes.
bool CostKeyAllowed(const std::string& text, int caret, char key, int decimals, char separator);
// Whether `text` is a cost the field may hold.
bool CostTextAllowed(const std::string& text, int decimals, char separator);

// Installed on the field's line edit (and kept by it): filters its keys,
// pastes (keys and context menu) and drops.
class TCostKeyFilter : public QObject {
 public:
  // The filter is the edit's child; `decimals` the amount decimals.
  // `owner` is the widget the keys arrive at (the edit, or the editable
  // combo box that hands them to its edit).
  static TCostKeyFilter* Install(QWidget* owner, QLineEdit* edit, int decimals);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TCostKeyFilter(QWidget* owner, QLineEdit* edit, int decimals);
  // The edit's text with `inserted` put where the selection or caret is.
  std::string WithInserted(const std::string& inserted, int at) const;

  QWidget* owner_;
  QLineEdit* edit_;
  int decimals_;
};
