// A document sent to a file instead of the printer: the output codes, the
// file's name and folder, and the writers of each kind of file. Every
// writer works from the prepared pages of one pass (the same display list
// the printer and the PDF get), so a file shows what the paper would.
//
//   2 ".Txt"  a text grid: each text item at its row and column
//   3 ".Doc"  RTF, each text item in a frame at its place on the page
//   4 ".Xls"  SpreadsheetML 2003: the text grid's rows and columns as cells
//   5 ".Html" one positioned block per text item
//   6 ".Pdf"  the painter's PDF
//   7 the saved prepared pages (the company's saved-report extension)
//   8 ".TXT"  the data lines: per printed line band, its visible opaque
//             labels' captions, each followed by a tab; CR LF; Windows-1252
//
// Files are written under a temporary name in their folder and renamed over
// the old one, so a failure never leaves half a file in its place.
#pragma once

#include <QByteArray>
#include <QString>
#include <string>

#include "printing/report/layout_document.h"
#include "printing/report/prepared_pages.h"

class TPrintJob;

// The output code of a position in a report launcher's file-type list
// (0-4 → 2-6, 5 → 8; the saved pages, 7, are never offered); 0 otherwise.
int OutputCodeForExportPosition(int position);

// The file's extension for an output code ("" for codes that write none).
QString ExportExtension(int code);

// The writers (bytes as they go to disk).
QByteArray ExportTextGrid(const PreparedPages& pages);
QByteArray ExportRtf(const PreparedPages& pages);
QByteArray ExportSpreadsheet(const PreparedPages& pages);
QByteArray ExportHtml(const PreparedPages& pages);

// Writes `bytes` to `path` through a temporary name renamed over the old
// file; false (the old file untouched) when it cannot. The bytes are
// written into an unnamed file first where the file system has them, so a
// process killed while writing leaves no temporary behind.
bool WriteFileReplacing(const QString& path, const QByteArray& bytes);

// GetDocumentoName: the title of a document kind followed by its number.
// The title is the live menu caption of the kind's entry without its first
// "&", upper-cased and trimmed; for labels (21, 22) a non-empty
// `file_etiquetas_name` replaces the caption; for the books (25, 26) the
// title is `file_etiquetas_name` as given; other kinds are "FR".
QString DocumentTitle(int kind, const QString& file_etiquetas_name);
QString GetDocumentoName(int kind, const QString& file_etiquetas_name, const std::string& number);

// VerifyEdit: a label's caption and a tab when it exists, `flag` is set
// and it is visible and not transparent; otherwise empty.
QString VerifyEdit(const LayoutComponent* component, bool flag);
// A band's data line (Windows-1252, CR LF), empty when no label qualifies.
QByteArray DataLine(const LayoutBand& band);

// The code-8 state of one job: the mark stays on once set, the lines are
// gathered while the file is open.
struct TDataLineExport {
  bool Running = false;
  bool Open = false;
  QByteArray Lines;
};

// ExportLineaDeDatos: called by the after-print handlers of the bands that
// write lines; appends the band's line while a code-8 file is open.
void ExportLineaDeDatos(TPrintJob& job, const LayoutBand& band);
