// The one drawing path of prepared pages. Every target (preview image, PNG,
// PDF, printer) goes through Paint over a user space of 1/1200 inch, with
// fonts sized for 1200 dpi (ReferenceFont), so text is laid out with the
// same advances the measurer gave on every device.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include "printing/report/prepared_pages.h"

class QPainter;
class QPrinter;

class PagePainter {
 public:
  // Draws one page. REQUIRES: `painter` is active on a device of `dpi`
  // dots per inch, untransformed, its origin at the sheet's corner.
  static void Paint(const PreparedPage& page, QPainter& painter, double dpi);

  // The page as an image of `dpi` dots per inch on white.
  static QImage RenderImage(const PreparedPage& page, double dpi);
  // Writes every page to a PDF at 1200 dpi, each page with its own size and
  // orientation and no margins. Returns false when the file cannot be
  // written. An empty set writes nothing and returns false.
  static bool WritePdf(const PreparedPages& pages, const QString& path);
  // The same PDF as bytes (empty for an empty set), for writers that put
  // the file in place in one step.
  static QByteArray PdfBytes(const PreparedPages& pages);
  // Sends pages `from`..`to` (from 1; 0 and 0 = all) to a printer in
  // full-page mode, `copies` copies, each page with its own size and
  // orientation. Returns false when the printer cannot be started.
  static bool Print(const PreparedPages& pages, QPrinter& printer, int copies = 1, int from = 0, int to = 0);
};
