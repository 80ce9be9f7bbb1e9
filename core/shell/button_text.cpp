/*
 * Pure text and width calculations that turn menu captions and screen widths into what tool
 * buttons show.
 */
#include "core/shell/button_text.h"

QString WithoutAccelerator(const QString& caption) {
  QString text = caption;
  const qsizetype mark = text.indexOf(QLatin1Char('&'));
  if (mark >= 0) text.remove(mark, 1);
  return text;
}

QString ButtonText(const QString& caption) {
  // "&NUEVO Cliente" becomes "NUEVO CLIENTE" here and "Nuevo cliente" below.
  const QString upper = WithoutAccelerator(caption).trimmed().toUpper();
  if (upper.isEmpty()) return {};
  return upper.left(1) + upper.mid(1).toLower();
}

TToolBarFont ToolBarFontFor(int screen_width) {
  if (screen_width >= 1200) return TToolBarFont::Unchanged;
  // Exactly 1024 falls through to no captions.
  if (screen_width > 1024) return TToolBarFont::Small;
  return TToolBarFont::NoCaptions;
}
