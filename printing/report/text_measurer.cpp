#include "printing/report/text_measurer.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <cmath>

QFont ReferenceFont(const LayoutFont& font) {
  QFont result(font.Name);
  result.setPixelSize(std::max(1, static_cast<int>(std::lround(font.Size * 1200.0 / 72.0))));
  result.setHintingPreference(QFont::PreferNoHinting);
  result.setStyleStrategy(QFont::ForceOutline);
  result.setBold(font.Bold());
  result.setItalic(font.Italic());
  result.setUnderline(font.Underline());
  result.setStrikeOut(font.StrikeOut());
  return result;
}

FontTextMeasurer::TFontEntry& FontTextMeasurer::Entry(const LayoutFont& font) const {
  for (TFontEntry& entry : fonts_) {
    if (entry.Font == font) return entry;
  }
  // A layout that keeps changing fonts must not grow the list without end.
  if (fonts_.size() >= 64) fonts_.clear();
  fonts_.push_back({font, QFontMetricsF(ReferenceFont(font)), {}});
  return fonts_.back();
}

double FontTextMeasurer::TextWidth(const LayoutFont& font, const QString& text) const {
  TFontEntry& entry = Entry(font);
  if (const auto found = entry.Widths.constFind(text); found != entry.Widths.cend()) return *found;
  const double width = entry.Metrics.horizontalAdvance(text) * kUnitsPerReferencePixel;
  // Nor the widths: a long report's unique texts are forgotten in bulk.
  if (entry.Widths.size() >= 100000) entry.Widths.clear();
  entry.Widths.insert(text, width);
  return width;
}

double FontTextMeasurer::LineHeight(const LayoutFont& font) const {
  return Entry(font).Metrics.lineSpacing() * kUnitsPerReferencePixel;
}

QString FontTextMeasurer::ResolvedFamily(const LayoutFont& font) { return QFontInfo(ReferenceFont(font)).family(); }
namespace {

// Appends the lines of one paragraph (no line breaks inside).
void WrapParagraph(const TextMeasurer& measurer, const LayoutFont& font, const QString& paragraph, double width,
                   QStringList& lines) {
  if (measurer.TextWidth(font, paragraph) <= width) {
    lines.append(paragraph);
    return;
  }
  QString line;
  const QStringList words = paragraph.split(u' ');
  for (int i = 0; i < words.size(); ++i) {
    const QString candidate = line.isEmpty() && i == 0 ? words[i] : line + u' ' + words[i];
    if (measurer.TextWidth(font, candidate) <= width) {
      line = candidate;
      continue;
    }
    if (!line.isEmpty() || i > 0) lines.append(line);
    line = words[i];
    // A word wider than the box is broken between characters. Only the
    // piece being fitted is measured and copied, so a long word costs time
    // in proportion to its length, not to its square.
    qsizetype start = 0;
    while (line.size() - start > 1) {
      qsizetype fit = 1;
      while (start + fit < line.size() && measurer.TextWidth(font, line.mid(start, fit + 1)) <= width) ++fit;
      if (start + fit == line.size()) break;  // the rest fits
      lines.append(line.mid(start, fit));
      start += fit;
    }
    line = line.mid(start);
  }
  lines.append(line);
}

}  // namespace

QStringList WrapText(const TextMeasurer& measurer, const LayoutFont& font, const QString& text, double width,
                     bool word_wrap) {
  QString normalised = text;
  normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  normalised.replace(u'\r', u'\n');
  const QStringList paragraphs = normalised.split(u'\n');
  if (!word_wrap) return paragraphs;
  QStringList lines;
  for (const QString& paragraph : paragraphs) WrapParagraph(measurer, font, paragraph, width, lines);
  return lines;
}
