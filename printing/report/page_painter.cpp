/*
 * Draws prepared pages onto a QPainter and sets up the targets: an image, a PDF and a printer.
 * Each target prepares its device and hands its pages to Paint, which scales the painter so that
 * PaintItem can work in 1/1200 inch whatever the device's resolution. Item rectangles arrive in
 * layout units and pass through ToReference first. For a PDF or a printer, a page's layout must be
 * set before the painter begins or right before newPage, because it applies to the page started
 * next.
 */
#include "printing/report/page_painter.h"

#include <QBuffer>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <algorithm>

#include "printing/report/text_measurer.h"

namespace {

// Reference pixels (1/1200 inch) per layout unit (1/96 inch).
constexpr double kScale = 1200.0 / 96.0;

QRectF ToReference(const QRectF& rect) {
  return QRectF(rect.x() * kScale, rect.y() * kScale, rect.width() * kScale, rect.height() * kScale);
}

QPageLayout LayoutOf(const PreparedPage& page) {
  // Named sizes keep the printer's paper choice; the rest are custom.
  QPageSize size;
  switch (page.Paper) {
    case PaperSize::A4: size = QPageSize(QPageSize::A4); break;
    case PaperSize::A5: size = QPageSize(QPageSize::A5); break;
    case PaperSize::Letter: size = QPageSize(QPageSize::Letter); break;
    case PaperSize::Legal: size = QPageSize(QPageSize::Legal); break;
    case PaperSize::Statement: size = QPageSize(QPageSize::Statement); break;
    case PaperSize::Custom: {
      // Page sizes already have the orientation applied, while QPageLayout turns a landscape size
      // itself. A landscape page of 960 x 480 units is therefore given as 5 x 10 inches and comes
      // out 10 x 5.
      const double width = page.Landscape ? page.Height : page.Width;
      const double height = page.Landscape ? page.Width : page.Height;
      // ExactMatch keeps a custom size from snapping to a standard paper that is merely close to
      // it.
      size = QPageSize(QSizeF(width / 96.0, height / 96.0), QPageSize::Inch, {}, QPageSize::ExactMatch);
      break;
    }
  }
  return QPageLayout(size, page.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

Qt::Alignment AlignmentOf(TextAlignment alignment) {
  switch (alignment) {
    case TextAlignment::Left: return Qt::AlignLeft;
    case TextAlignment::Center: return Qt::AlignHCenter;
    case TextAlignment::Right: return Qt::AlignRight;
  }
  return Qt::AlignLeft;
}

// What painting one page keeps between items: colours and fonts are built
// once per distinct value, not once per item.
class TPaintCache {
 public:
  // The reference points into the hash, so a later insert can invalidate it; callers copy the
  // colour at once.
  const QColor& Color(const QString& name) {
    auto found = colors_.constFind(name);
    if (found == colors_.constEnd()) found = colors_.insert(name, QColor(name));
    return *found;
  }
  // Holds just the latest font: a run of items with equal fonts builds it once, but the sequence
  // A, B, A builds three.
  const QFont& Font(const LayoutFont& font) {
    if (!has_font_ || !(font_key_ == font)) {
      font_key_ = font;
      font_ = ReferenceFont(font);
      has_font_ = true;
    }
    return font_;
  }

 private:
  QHash<QString, QColor> colors_;
  LayoutFont font_key_;
  QFont font_;
  // Needed because font_key_ starts out equal to a default LayoutFont, which would otherwise match
  // before font_ was built.
  bool has_font_ = false;
};

QPen PenOf(const PageItem& item, TPaintCache& cache) {
  // Qt draws a pen of width 0 as a one-pixel line, so no width has to mean no pen.
  if (item.PenColor.isEmpty() || item.PenWidth <= 0) return Qt::NoPen;
  QPen pen(cache.Color(item.PenColor), item.PenWidth * kScale);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

QBrush BrushOf(const PageItem& item, TPaintCache& cache) {
  return item.FillColor.isEmpty() ? QBrush(Qt::NoBrush) : QBrush(cache.Color(item.FillColor));
}

// Every kind sets the pen, brush and font it paints with, so only a clip
// (its own or an image's) needs the painter's state kept around it.
void PaintItem(const PageItem& item, QPainter& painter, TPaintCache& cache) {
  const QRectF rect = ToReference(item.Rect);
  const bool keep_state = !item.Clip.isEmpty() || item.ItemKind == PageItem::Kind::Image;
  if (keep_state) painter.save();
  if (!item.Clip.isEmpty()) painter.setClipRect(ToReference(item.Clip), Qt::IntersectClip);
  switch (item.ItemKind) {
    case PageItem::Kind::Text:
      painter.setFont(cache.Font(item.Font));
      painter.setPen(cache.Color(item.Font.Color));
      // TextDontClip lets glyphs run past the rectangle; what cuts them is the item's Clip, if
      // set. Without a wrap flag, lines break only at breaks in the text itself.
      painter.drawText(rect, static_cast<int>(AlignmentOf(item.Alignment) | Qt::AlignTop | Qt::TextDontClip),
                       item.Text);
      break;
    case PageItem::Kind::Image: {
      // Leaves the switch, not the function, so the restore below still matches the save.
      if (item.Picture.isNull()) break;
      // Never smoothed: bar and QR modules stay sharp.
      painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
      if (item.Stretch) {
        painter.drawImage(rect, item.Picture);
      } else {
        painter.setClipRect(rect, Qt::IntersectClip);
        // Without Stretch one picture pixel takes one layout unit: 200 pixels span 2500 reference
        // units, about 2.08 inches. What exceeds the item's rectangle is clipped, on top of any
        // Clip set above.
        const QRectF natural(rect.topLeft(), QSizeF(item.Picture.width() * kScale, item.Picture.height() * kScale));
        painter.drawImage(natural, item.Picture);
      }
      break;
    }
    case PageItem::Kind::Line:
      painter.setPen(PenOf(item, cache));
      // The line is the rectangle's diagonal, so a height of 0 gives a horizontal line and a width
      // of 0 a vertical one.
      painter.drawLine(rect.topLeft(), rect.bottomRight());
      break;
    case PageItem::Kind::Rectangle:
      painter.setPen(PenOf(item, cache));
      painter.setBrush(BrushOf(item, cache));
      painter.drawRect(rect);
      break;
    case PageItem::Kind::Ellipse:
      painter.setPen(PenOf(item, cache));
      painter.setBrush(BrushOf(item, cache));
      painter.drawEllipse(rect);
      break;
  }
  if (keep_state) painter.restore();
}

}  // namespace

void PagePainter::Paint(const PreparedPage& page, QPainter& painter, double dpi) {
  painter.save();
  // At 96 dpi the factor is 0.08, which with kScale's 12.5 makes one layout unit one pixel; at
  // 1200 dpi it is 1.
  painter.scale(dpi / 1200.0, dpi / 1200.0);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  TPaintCache cache;
  // Items are drawn in list order, so later ones cover earlier ones.
  for (const PageItem& item : page.Items) PaintItem(item, painter, cache);
  painter.restore();
}

QImage PagePainter::RenderImage(const PreparedPage& page, double dpi) {
  // At least one pixel each way, since a QImage with a zero side is null and cannot be painted on.
  QImage image(std::max(1, qRound(page.Width * dpi / 96.0)), std::max(1, qRound(page.Height * dpi / 96.0)),
               QImage::Format_RGB32);
  image.setDotsPerMeterX(qRound(dpi / 0.0254));
  image.setDotsPerMeterY(qRound(dpi / 0.0254));
  image.fill(Qt::white);
  QPainter painter(&image);
  Paint(page, painter, dpi);
  return image;
}

namespace {

// REQUIRES at least one page, because the first one sets the layout before the painter begins;
// both callers check this.
bool PaintPdf(const PreparedPages& pages, QPdfWriter& writer) {
  writer.setResolution(1200);
  writer.setCreator(QStringLiteral("Kelvo"));
  writer.setPageLayout(LayoutOf(pages.Pages.front()));
  QPainter painter;
  if (!painter.begin(&writer)) return false;
  for (std::size_t i = 0; i < pages.Pages.size(); ++i) {
    if (i > 0) {
      writer.setPageLayout(LayoutOf(pages.Pages[i]));
      writer.newPage();
    }
    PagePainter::Paint(pages.Pages[i], painter, 1200);
  }
  return painter.end();
}

}  // namespace

bool PagePainter::WritePdf(const PreparedPages& pages, const QString& path) {
  if (pages.Pages.empty()) return false;
  QPdfWriter writer(path);
  return PaintPdf(pages, writer);
}

QByteArray PagePainter::PdfBytes(const PreparedPages& pages) {
  if (pages.Pages.empty()) return {};
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    // The inner scope destroys the writer before the buffer's bytes are read.
    QPdfWriter writer(&buffer);
    if (!PaintPdf(pages, writer)) return {};
  }
  return buffer.data();
}

bool PagePainter::Print(const PreparedPages& pages, QPrinter& printer, int copies, int from, int to) {
  if (pages.Pages.empty()) return false;
  const int count = static_cast<int>(pages.Pages.size());
  // Limits count from 1 and are clamped to the set: with 10 pages, 4 to 99 prints 4 to 10, and a 0
  // leaves that end open.
  const int first = from > 0 ? std::min(from, count) : 1;
  const int last = to > 0 ? std::min(to, count) : count;
  // Paint expects its origin at the sheet's corner, not at the corner of the printable area.
  printer.setFullPage(true);
  printer.setCopyCount(std::max(1, copies));
  printer.setPageLayout(LayoutOf(pages.Pages[first - 1]));
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  for (int i = first; i <= last; ++i) {
    if (i > first) {
      printer.setPageLayout(LayoutOf(pages.Pages[i - 1]));
      printer.newPage();
    }
    Paint(pages.Pages[i - 1], painter, printer.resolution());
  }
  return painter.end();
}
