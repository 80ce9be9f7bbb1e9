/*
 * Reads and writes several types of control through one interface by casting the widget on each
 * call, so a cast that fails leads to an empty answer, an ignored write or the base class. Text
 * goes through two helpers that avoid rebuilding an untouched edit or memo. A new enabled state
 * for a control on a hidden tab page is only remembered, with the widget's own state beside it,
 * until Settle applies or drops it.
 */
#include "core/widgets/widget_access.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>

#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_imager.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/kelvo_radio_group.h"

// Equal text is not enough to skip setText: an edit that was typed into also has a modified flag
// and an undo history, which only setText clears.
void SetEditText(QLineEdit* edit, const QString& text) {
  if (edit->text() != text || edit->isModified() || edit->isUndoAvailable() || edit->isRedoAvailable()) {
    edit->setText(text);
    return;
  }
  // What setText leaves besides the text: nothing selected, the cursor at the end.
  if (edit->hasSelectedText()) edit->deselect();
  if (edit->cursorPosition() != text.size()) edit->setCursorPosition(static_cast<int>(text.size()));
}

void SetMemoText(QPlainTextEdit* memo, const QString& text) {
  QTextDocument* document = memo->document();
  // A memo with changes or history takes the full setPlainText, which clears both along with the
  // text.
  if (document->isModified() || document->isUndoAvailable() || document->isRedoAvailable()) {
    memo->setPlainText(text);
    return;
  }
  QTextCursor cursor = memo->textCursor();
  if (memo->toPlainText() != text) {
    // A memo as the last load left it takes the new text in place:
    // setPlainText rebuilds the whole document and lays the text out twice,
    // on every record shown. Nothing goes to the undo history, as with
    // setPlainText.
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    // Put after the old text, which then goes: the memo's own cursor,
    // at the start, stays there. Positions are set inside the edit block,
    // where a cursor move lays nothing out (movePosition would lay out the
    // old text first).
    QTextCursor edit(document);
    edit.beginEditBlock();
    // characterCount includes the closing paragraph mark: for "abc" it is 4, so the old end is 3.
    // Inserting "xy" there gives "abcxy", and removing 0 to 3 leaves "xy".
    const int old_end = document->characterCount() - 1;
    edit.setPosition(old_end);
    edit.insertText(text);
    edit.setPosition(0);
    edit.setPosition(old_end, QTextCursor::KeepAnchor);
    edit.removeSelectedText();
    edit.endEditBlock();
    document->setUndoRedoEnabled(undo);
    // The edit above marks the document modified; left so, the next load would take the full
    // rebuild.
    document->setModified(false);
    cursor = memo->textCursor();
  }
  // What setPlainText leaves besides the text: the cursor at the start, nothing selected.
  if (cursor.position() != 0 || cursor.hasSelection()) {
    cursor.setPosition(0);
    memo->setTextCursor(cursor);
  }
}

TWidgetAccess::TWidgetAccess(QWidget* control, int kind) : control_(control), kind_(kind) {}

// Climbs from the control to the first ancestor that sits in the stack of a tab widget, which is
// its page. The result is kept even when no page is found, so the control must be in its final
// place before the first call. With nested tab widgets only the innermost page counts.
bool TWidgetAccess::OnHiddenPage() const {
  if (!page_found_) {
    page_found_ = true;
    for (QWidget* widget = control_; widget != nullptr && !widget->isWindow(); widget = widget->parentWidget()) {
      QWidget* stack = widget->parentWidget();
      if (qobject_cast<QStackedWidget*>(stack) != nullptr && qobject_cast<QTabWidget*>(stack->parentWidget()) != nullptr) {
        page_ = widget;
        break;
      }
    }
  }
  // A page the tab widget does not show is hidden explicitly, shown window or not.
  return page_ != nullptr && page_->isHidden();
}

bool TWidgetAccess::Kept() const { return enabled_.has_value(); }

// The widget's state is compared with the one noted when the first value was kept. For example, a
// widget that was enabled, kept false and then true, and was disabled directly in between stays
// disabled. The kept value goes in either case, so a second call does nothing.
void TWidgetAccess::Settle() {
  if (!enabled_) return;
  // A widget enabled or disabled directly meanwhile keeps that.
  if (control_->isEnabled() == enabled_before_) control_->setEnabled(*enabled_);
  enabled_.reset();
}

std::string TWidgetAccess::Text() const {
  if (auto* edit = qobject_cast<QLineEdit*>(control_)) return edit->text().toStdString();
  if (auto* combo = qobject_cast<QComboBox*>(control_)) return combo->currentText().toStdString();
  if (auto* memo = qobject_cast<QPlainTextEdit*>(control_)) return memo->toPlainText().toStdString();
  return {};
}

void TWidgetAccess::SetText(const std::string& text) {
  const QString value = QString::fromStdString(text);
  if (auto* edit = qobject_cast<QLineEdit*>(control_)) {
    SetEditText(edit, value);
  } else if (auto* combo = qobject_cast<QComboBox*>(control_)) {
    // A text that is not in the list gives index -1, which leaves the combo with no choice.
    combo->setCurrentIndex(combo->findText(value));
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control_)) {
    SetMemoText(memo, value);
  }
}

int TWidgetAccess::ItemIndex() const {
  if (auto* combo = qobject_cast<QComboBox*>(control_)) return combo->currentIndex();
  if (auto* group = qobject_cast<TKelvoRadioGroup*>(control_)) return group->ItemIndex();
  return -1;
}

void TWidgetAccess::SetItemIndex(int index) {
  if (auto* combo = qobject_cast<QComboBox*>(control_)) {
    // An index past the end, such as 5 in a list of 3, clears the choice.
    combo->setCurrentIndex(index < combo->count() ? index : -1);
  } else if (auto* group = qobject_cast<TKelvoRadioGroup*>(control_)) {
    group->SetItemIndex(index);
  }
}

bool TWidgetAccess::Checked() const {
  auto* box = qobject_cast<QCheckBox*>(control_);
  return box != nullptr && box->isChecked();
}

void TWidgetAccess::SetChecked(bool checked) {
  if (auto* box = qobject_cast<QCheckBox*>(control_)) box->setChecked(checked);
}

std::vector<std::string> TWidgetAccess::Lines() const {
  std::vector<std::string> lines;
  auto* memo = qobject_cast<QPlainTextEdit*>(control_);
  // Splitting an empty text would give one empty line, so an empty memo is answered as no lines at
  // all.
  if (memo == nullptr || memo->toPlainText().isEmpty()) return lines;
  for (const QString& line : memo->toPlainText().split('\n')) lines.push_back(line.toStdString());
  return lines;
}

void TWidgetAccess::SetLines(const std::vector<std::string>& lines) {
  auto* memo = qobject_cast<QPlainTextEdit*>(control_);
  if (memo == nullptr) return;
  QStringList text;
  for (const std::string& line : lines) text << QString::fromStdString(line);
  // No lines and a single empty line both leave the memo empty, and Lines reads either back as
  // none.
  SetMemoText(memo, text.join('\n'));
}

std::vector<uint8_t> TWidgetAccess::Picture() const {
  auto* imager = qobject_cast<TKelvoImager*>(control_);
  return imager != nullptr ? imager->Bytes() : std::vector<uint8_t>{};
}

std::string TWidgetAccess::Extension() const {
  auto* imager = qobject_cast<TKelvoImager*>(control_);
  return imager != nullptr ? imager->Extension() : std::string();
}

void TWidgetAccess::SetPicture(const std::vector<uint8_t>& bytes, const std::string& extension) {
  if (auto* imager = qobject_cast<TKelvoImager*>(control_)) imager->SetPicture(bytes, extension);
}

const TKelvoNumberObject* TWidgetAccess::NumberRange() const {
  auto* number = qobject_cast<TKelvoNumberEdit*>(control_);
  return number != nullptr ? &number->KelvoNumberObject() : nullptr;
}

void TWidgetAccess::SetAmount(Currency value, bool percent) {
  auto* number = qobject_cast<TKelvoNumberEdit*>(control_);
  if (number == nullptr) return TControlAccess::SetAmount(value, percent);
  number->SetInitText(value);
  // A text that already ends in the mark does not get a second one.
  if (percent && !number->text().endsWith('%')) number->setText(number->text() + '%');
}

const TKelvoDateObject* TWidgetAccess::DateRange() const {
  auto* date = qobject_cast<TKelvoDateEdit*>(control_);
  return date != nullptr ? &date->KelvoDateObject() : nullptr;
}

std::string TWidgetAccess::LookupKey() const {
  auto* combo = qobject_cast<TKelvoLookupCombo*>(control_);
  // For a control that is no lookup combo, the shown text serves as the key.
  return combo != nullptr ? combo->Value() : Text();
}

bool TWidgetAccess::SetLookupKey(const std::string& key) {
  auto* combo = qobject_cast<TKelvoLookupCombo*>(control_);
  if (combo == nullptr) return TControlAccess::SetLookupKey(key);
  return combo->SetValue(key);
}

// The kept state goes before the widget's, so a caller reads back what it last set even while the
// page is hidden.
bool TWidgetAccess::Enabled() const { return enabled_ ? *enabled_ : control_->isEnabled(); }

void TWidgetAccess::SetEnabled(bool enabled) {
  if (OnHiddenPage()) {
    // Only the first kept value notes the widget's state; later ones replace the kept value but
    // not this baseline, which Settle needs.
    if (!enabled_) enabled_before_ = control_->isEnabled();
    enabled_ = enabled;
    return;
  }
  // An older kept value must go, or a later Settle could write it over this one.
  enabled_.reset();
  control_->setEnabled(enabled);
}

int TWidgetAccess::Tag() const {
  if (!tag_read_) {
    tag_ = ComponentTag(control_);
    tag_read_ = true;
  }
  return tag_;
}
