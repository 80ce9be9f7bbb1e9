/*
 * A line edit for dates whose text is the only stored value: Date() parses it and SetDate()
 * rewrites it. Typed characters go through DateKeyPress, while the paste shortcut and the menu's
 * paste action both go through PasteClipboard. Leaving the edit passes the text through
 * DateExitText with range_, and the same range_ limits the calendar, which is built once and
 * reused. drop_down_date_ is set by PopupOpen and cleared by the popup itself when it hides.
 */
#include "core/widgets/kelvo_date_edit.h"

#include <QAction>
#include <QCalendarWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QVBoxLayout>

#include "core/environment.h"
#include "core/pascal_format.h"

namespace {

const QDate kDateZero(1899, 12, 30);

// Whole days count from 30 December 1899, and the cast drops the time of day: 2.75 gives 1 January
// 1900.
QDate ToQDate(TDateTime date) { return kDateZero.addDays(static_cast<qint64>(date)); }

TDateTime FromQDate(const QDate& date) { return static_cast<TDateTime>(kDateZero.daysTo(date)); }

// Shown while the calendar is open; tells its edit when it closes.
class TCalendarPopup : public QFrame {
 public:
  TCalendarPopup(QWidget* parent, bool* open_flag) : QFrame(parent, Qt::Popup), open_flag_(open_flag) {}

 protected:
  // Hiding is the one event common to a picked date and a click outside, so the flag is cleared
  // here.
  void hideEvent(QHideEvent* event) override {
    QFrame::hideEvent(event);
    *open_flag_ = false;
  }

 private:
  bool* open_flag_;
};

}  // namespace

TKelvoDateEdit::TKelvoDateEdit(QWidget* parent) : TKelvoPopupEdit(parent) {}

TKelvoDateEdit::~TKelvoDateEdit() = default;

bool TKelvoDateEdit::Date(TDateTime& date) const {
  return !text().isEmpty() && TryDateEntryToDate(text().toStdString(), date);
}

void TKelvoDateEdit::SetDate(TDateTime date) { setText(QString::fromStdString(DateEntryText(date))); }

void TKelvoDateEdit::focusOutEvent(QFocusEvent* event) {
  TKelvoPopupEdit::focusOutEvent(event);
  // Opening the calendar also takes the focus away; the text must not be adjusted while the user
  // is still choosing.
  if (event->reason() == Qt::PopupFocusReason || PopupShown()) return;
  const QString left = QString::fromStdString(DateExitText(text().toStdString(), range_));
  // setText clears the undo history and the modified flag, so an unchanged text is left alone.
  if (left != text()) setText(left);
}

void TKelvoDateEdit::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Paste)) {
    PasteClipboard();
    return;
  }
  const QString typed = event->text();
  // Backspace arrives as '\b', which is not printable, so it is named here to reach DateKeyPress.
  // Arrows and Ctrl or Alt combinations go to the base class.
  const bool character = typed.size() == 1 && (typed[0].isPrint() || typed[0] == QLatin1Char('\b')) &&
                         !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (!character) {
    TKelvoPopupEdit::keyPressEvent(event);
    return;
  }
  TEditText edit;
  edit.text = text().toStdString();
  edit.selection_start = hasSelectedText() ? selectionStart() : cursorPosition();
  edit.selection_length = hasSelectedText() ? static_cast<int>(selectedText().size()) : 0;
  const TKeyOutcome outcome = DateKeyPress(edit, typed[0].unicode(), FormatSettings());
  switch (outcome.verdict) {
    case TKeyVerdict::Refuse:
      event->accept();
      return;
    case TKeyVerdict::Replace:
      setText(QString::fromStdString(outcome.text));
      end(false);
      event->accept();
      return;
    case TKeyVerdict::Accept:
      TKelvoPopupEdit::keyPressEvent(event);
      return;
  }
}

void TKelvoDateEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (QAction* action : menu->actions()) {
    if (action->objectName() == QLatin1String("edit-paste")) {
      // The action's own connection must go first, or the menu would also paste without the date
      // check.
      disconnect(action, &QAction::triggered, nullptr, nullptr);
      connect(action, &QAction::triggered, this, &TKelvoDateEdit::PasteClipboard);
    }
  }
  menu->popup(event->globalPos());
}

void TKelvoDateEdit::PasteClipboard() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QString pasted = clipboard->text().trimmed();
  TDateTime date = 0;
  if (pasted.isEmpty() || isReadOnly() || !TryDateEntryToDate(pasted.toStdString(), date)) {
    clipboard->clear();
    return;
  }
  paste();
}

void TKelvoDateEdit::PopupOpen() {
  if (popup_ == nullptr) {
    popup_ = new TCalendarPopup(this, &drop_down_date_);
    auto* layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(0, 0, 0, 0);
    calendar_ = new QCalendarWidget(popup_);
    calendar_->setObjectName(QStringLiteral("Calendario"));
    layout->addWidget(calendar_);
    connect(calendar_, &QCalendarWidget::activated, this, [this](const QDate& date) {
      SetDate(FromQDate(date));
      // SetDate ends in setText, which resets the modified flag; a picked date is a user's edit,
      // so it is set again.
      setModified(true);
      popup_->hide();
    });
    // Chained to activated so that a single click picks the date and closes the popup.
    connect(calendar_, &QCalendarWidget::clicked, calendar_, &QCalendarWidget::activated);
  }
  TDateTime bound = 0;
  // A bound that does not parse leaves that side open, down to year 100 or up to 9999. Both limits
  // are renewed at each opening, before the selection, because range_ may have changed.
  calendar_->setMinimumDate(TryDateEntryToDate(range_.MinFecha(), bound) ? ToQDate(bound) : QDate(100, 1, 1));
  calendar_->setMaximumDate(TryDateEntryToDate(range_.MaxFecha(), bound) ? ToQDate(bound) : QDate(9999, 12, 31));
  TDateTime current = 0;
  calendar_->setSelectedDate(Date(current) ? ToQDate(current) : ToQDate(::Date()));
  drop_down_date_ = true;
  popup_->adjustSize();
  popup_->move(mapToGlobal(QPoint(0, height())));
  popup_->show();
  calendar_->setFocus();
}

bool TKelvoDateEdit::PopupShown() const { return popup_ != nullptr && popup_->isVisible(); }
