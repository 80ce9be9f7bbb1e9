// TKelvoDateEdit: the program's date edit. Keys are filtered as typed (the
// separators are written for the user, so eight digits give a full date),
// the text is brought into the bounds of its owned TKelvoDateObject when the
// edit is left, and the drop-down button opens a calendar bounded by
// MinFecha and MaxFecha. Years are always shown with four digits; a year
// typed with two counts from 2000.
#pragma once

#include "core/date_time.h"
#include "core/edit_rules.h"
#include "core/widgets/kelvo_popup_edit.h"

class QCalendarWidget;
class QFrame;

class TKelvoDateEdit : public TKelvoPopupEdit {
  Q_OBJECT

 public:
  explicit TKelvoDateEdit(QWidget* parent = nullptr);
  ~TKelvoDateEdit() override;

  // True while the calendar is open.
  bool DropDownDate() const { return drop_down_date_; }

  TKelvoDateObject& KelvoDateObject() { return range_; }
  const TKelvoDateObject& KelvoDateObject() const { return range_; }
  void SetKelvoDateObject(const TKelvoDateObject& range) { range_.Assign(range); }

  // The date of the text; false when it is not a valid date.
  bool Date(TDateTime& date) const;
  void SetDate(TDateTime date);

  // Pastes a valid date from the clipboard; anything else empties the
  // clipboard and pastes nothing.
  void PasteClipboard();

  void PopupOpen() override;
  bool PopupShown() const override;

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  TKelvoDateObject range_;
  bool drop_down_date_ = false;
  QFrame* popup_ = nullptr;              // the calendar's popup frame, created on first use
  QCalendarWidget* calendar_ = nullptr;  // inside popup_
};
