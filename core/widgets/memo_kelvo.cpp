/*
 * Lets QPlainTextEdit handle each key first, then compares the text and, if it changed and no
 * longer fits, restores the copy taken beforehand.
 */
#include "core/widgets/memo_kelvo.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>


TMemoKelvo::TMemoKelvo(QWidget* parent) : QPlainTextEdit(parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

bool TMemoKelvo::Fits() const {
  if (MaxLineas > 0 && document()->blockCount() > MaxLineas) return false;
  if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) return true;
  return verticalScrollBar()->maximum() == 0;
}

void TMemoKelvo::keyPressEvent(QKeyEvent* event) {
  const QString before = toPlainText();
  const int position = textCursor().position();
  QPlainTextEdit::keyPressEvent(event);
  if (toPlainText() == before || Fits()) return;
  // Put the text back as it was: the memo has no room for the change.
  setPlainText(before);
  // setPlainText puts the caret at the start, so it is returned to where it stood before the key.
  QTextCursor cursor = textCursor();
  cursor.setPosition(position);
  setTextCursor(cursor);
}
