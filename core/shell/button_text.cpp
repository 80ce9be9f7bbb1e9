#include "core/shell/button_text.h"

QString WithoutAccelerator(const QString& caption) {
  QString text = caption;
  const qsizetype mark = text.indexOf(QLatin1Char('&'));
  if (mark >= 0) text.remove(mark, 1);
  return text;
}

QString ButtonText(const QString& caption, int screen_width) {
  const QString upper = WithoutAccelerator(caption).toUpper();
  qsizetype limit = screen_width <= 700 ? 6 : (screen_width <= 1000 ? 9 : 14);
  for (qsizetype i = 0; i < limit && i < upper.size(); ++i) {
    if (upper[i] == QLatin1Char('W')) --limit;
  }
  if (upper.isEmpty()) return {};
  QString text = upper.left(1) + upper.mid(1, limit).toLower();
  if (upper.trimmed().size() > limit + 1) text += QStringLiteral("...");
  return text;
}

TToolBarFont ToolBarFontFor(int screen_width) {
  if (screen_width >= 1200) return TToolBarFont::Unchanged;
  if (screen_width > 1024) return TToolBarFont::Small;
  return TToolBarFont::NoCaptions;
}
