#include "documents/framework/cost_key_filter.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>

#include "core/pascal_format.h"

namespace {

bool CostDigit(char c) { return c >= '0' && c <= '9'; }

char CostSeparator() { return FormatSettings().DecimalSeparator; }

}  // namespace

bool CostKeyAllowed(const std::string& text, int caret, char key, int decimals, char separator) {
  if (key == '\b') return true;
  const std::size_t at = text.find(separator);
  if (CostDigit(key)) {
    if (at == std::string::npos || caret <= static_cast<int>(at)) return true;
    return static_cast<int>(text.size() - at - 1) < decimals;
  }
  if (key != separator) return false;
  if (text.empty() || at != std::string::npos || caret <= 0) return false;
  return static_cast<int>(text.size()) - caret <= decimals;
}

bool CostTextAllowed(const std::string& text, int decimals, char separator) {
  std::size_t separators = 0;
  for (char c : text) {
    if (c == separator)
      ++separators;
    else if (!CostDigit(c))
      return false;
  }
  if (separators == 0) return true;
  const std::size_t at = text.find(separator);
  return separators == 1 && at > 0 && static_cast<int>(text.size() - at - 1) <= decimals;
}

TCostKeyFilter* TCostKeyFilter::Install(QWidget* owner, QLineEdit* edit, int decimals) {
  auto* filter = new TCostKeyFilter(owner, edit, decimals);
  edit->installEventFilter(filter);
  if (owner != edit) owner->installEventFilter(filter);
  // The field's own menu would paste past the filter.
  edit->setContextMenuPolicy(Qt::NoContextMenu);
  return filter;
}

TCostKeyFilter::TCostKeyFilter(QWidget* owner, QLineEdit* edit, int decimals)
    : QObject(edit), owner_(owner), edit_(edit), decimals_(decimals) {}

std::string TCostKeyFilter::WithInserted(const std::string& inserted, int at) const {
  std::string text = edit_->text().toStdString();
  int from = at, length = 0;
  if (edit_->hasSelectedText()) {
    from = edit_->selectionStart();
    length = static_cast<int>(edit_->selectedText().toStdString().size());
  }
  from = std::clamp(from, 0, static_cast<int>(text.size()));
  return text.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(length), inserted);
}

bool TCostKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (watched != edit_ && watched != owner_) return false;
  const char separator = CostSeparator();
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->matches(QKeySequence::Paste)) {
        const std::string pasted = QApplication::clipboard()->text().toStdString();
        if (!CostTextAllowed(WithInserted(pasted, edit_->cursorPosition()), decimals_, separator)) return true;
        return false;
      }
      if (key->key() == Qt::Key_Backspace) return false;
      const QString typed = key->text();
      if (typed.isEmpty() || !typed.at(0).isPrint()) return false;  // moves, Enter and the like
      const std::string text = edit_->text().toStdString();
      if (typed.size() != 1 || typed.at(0).unicode() > 127) return true;
      if (edit_->hasSelectedText())  // the typed key replaces the selection
        return !CostTextAllowed(WithInserted(typed.toStdString(), edit_->cursorPosition()), decimals_, separator);
      return !CostKeyAllowed(text, edit_->cursorPosition(), typed.at(0).toLatin1(), decimals_, separator);
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const std::string dropped = drop->mimeData() != nullptr ? drop->mimeData()->text().toStdString() : "";
      const int at = edit_->cursorPositionAt(drop->position().toPoint());
      if (CostTextAllowed(WithInserted(dropped, at), decimals_, separator)) return false;
      drop->ignore();
      return true;
    }
    default: return false;
  }
}
