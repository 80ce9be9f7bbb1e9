// Prepared pages: what one pass of the band runner produces, before any
// device is involved. Each page has its size and a display list in layout
// units (1/96 inch, page coordinates), drawn in order. Every item names the
// band and component it came from. The painter draws exactly this list, and
// tests compare its JSON form, so it is the oracle of every printed page.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>
#include <vector>

#include "printing/report/layout_document.h"

struct PageItem {
  enum class Kind { Text, Image, Line, Rectangle, Ellipse };

  Kind ItemKind = Kind::Text;
  QString Band;
  QString Component;
  // Text: the line's box (text is aligned inside it); Image and shapes:
  // their bounds; Line: from the top-left to the bottom-right corner.
  QRectF Rect;
  // Where the band was cut off (a band taller than the page); empty when
  // the item is not clipped.
  QRectF Clip;

  // Text
  QString Text;
  LayoutFont Font;
  TextAlignment Alignment = TextAlignment::Left;
  // Image
  QImage Picture;
  bool Stretch = false;
  // Shapes and lines: pen (empty colour = none) and fill (empty = none).
  QString PenColor;
  double PenWidth = 0;
  QString FillColor;
};

struct PreparedPage {
  double Width = 0;   // layout units, orientation applied
  double Height = 0;
  bool Landscape = false;
  PaperSize Paper = PaperSize::A4;
  std::vector<PageItem> Items;
};

// A text item that shows the page's number or the count of pages (its
// text is Prefix + the figures), so pages joined from several passes can
// be numbered as one report.
struct PageNumberItem {
  std::size_t Page = 0;
  std::size_t Item = 0;
  SysDataKind Kind = SysDataKind::PageNumber;
  QString Prefix;
};

class PreparedPages {
 public:
  std::vector<PreparedPage> Pages;
  // The pass was cancelled: the pages are those prepared until then.
  bool Cancelled = false;
  std::vector<PageNumberItem> PageNumbers;

  int PageCount() const { return static_cast<int>(Pages.size()); }
  // Keeps the first `count` pages.
  void KeepPages(std::size_t count);
  // Appends the pages of another pass; every page number and count of
  // the whole then counts the joined report ("Página 2 de 3").
  void Append(PreparedPages&& more);
  // Writes the page-number texts from the pages as they are now.
  void NumberPages();
  // Stable JSON: fixed key order, numbers to 0.01, images as their size and
  // the SHA-1 of their pixels. Equal pages give equal text.
  QByteArray ToJson() const;
  // The texts of one page's items of one band, in display order.
  QStringList TextsOf(int page, const QString& band) const;
  // How many distinct repetitions of `band` a page holds (counted by the
  // items of its first component).
  int CountOf(int page, const QString& band) const;
};
