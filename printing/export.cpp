/*
 * Turns prepared pages into the bytes of a text, RTF, spreadsheet or HTML file, names the document
 * and writes the result to disk. The text and spreadsheet forms share GridOf, which snaps each
 * text to a row and column; RTF and HTML place each text at its own coordinates. These four take
 * over text items and no other kind. WriteFileReplacing puts finished bytes in place with a
 * rename, so the target name is never on a half-written file. Apart from the pages,
 * ExportLineaDeDatos collects the labels of bands as tab-separated lines in an extension of the
 * print job.
 */
#include "printing/export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <map>
#include <set>
#include <vector>

#include "core/kelvo_library.h"
#include "core/live_menu.h"
#include "core/text_codec.h"
#include "printing/print_job.h"

namespace {

// The text grid: 12 columns and 6 rows to the inch (layout units are 1/96).
constexpr double kColumnWidth = 8.0;
constexpr double kRowHeight = 16.0;

// Item points into the page given to GridOf, so the cells must not outlive that page or be used
// after its items change.
struct TGridText {
  int Row = 0;
  int Column = 0;
  const PageItem* Item = nullptr;
};

// The text items of a page at their grid places, in row then column order.
std::vector<TGridText> GridOf(const PreparedPage& page) {
  std::vector<TGridText> cells;
  for (const PageItem& item : page.Items) {
    if (item.ItemKind != PageItem::Kind::Text || item.Text.trimmed().isEmpty()) continue;
    const int length = static_cast<int>(item.Text.size());
    int column = static_cast<int>(std::lround(item.Rect.left() / kColumnWidth));
    // Aligned texts are placed by their length in characters, one per column. Right-aligned text
    // with its right edge at 400 ends at column 50, so 7 characters start at 43; centred on 200
    // (column 25) they start at 25 - 3 = 22. The max keeps a long text from starting left of its
    // own box.
    if (item.Alignment == TextAlignment::Right)
      column = std::max(column, static_cast<int>(std::lround(item.Rect.right() / kColumnWidth)) - length);
    else if (item.Alignment == TextAlignment::Center)
      column = std::max(column, static_cast<int>(std::lround(item.Rect.center().x() / kColumnWidth)) - length / 2);
    cells.push_back({static_cast<int>(std::lround(item.Rect.top() / kRowHeight)), column, &item});
  }
  // The sort is stable, so texts that fall on the same cell keep their order on the page, which is
  // the order in which the text and spreadsheet forms join them.
  std::stable_sort(cells.begin(), cells.end(), [](const TGridText& a, const TGridText& b) {
    return a.Row != b.Row ? a.Row < b.Row : a.Column < b.Column;
  });
  return cells;
}

QByteArray Win1252(const QString& text) { return QByteArray::fromStdString(Utf8ToWin1252(text.toStdString())); }

QString XmlEscaped(const QString& text) { return text.toHtmlEscaped(); }

// RTF text: the markup characters escaped, the rest of Windows-1252 as
// hex bytes, anything else as a Unicode escape.
QByteArray RtfText(const QString& text) {
  QByteArray out;
  for (const QChar ch : text) {
    const char16_t code = ch.unicode();
    if (code == u'\\' || code == u'{' || code == u'}') {
      out += '\\';
      out += static_cast<char>(code);
    } else if (code >= 0x20 && code < 0x80) {
      // Plain ASCII passes through unchanged; the three characters with a meaning in RTF were
      // caught above, and control characters, line breaks included, become blanks below.
      out += static_cast<char>(code);
    } else if (code < 0x20) {
      out += ' ';
    } else {
      const std::string byte = Utf8ToWin1252(QString(ch).toStdString(), '\0');
      if (!byte.empty() && byte[0] != '\0')
        out += "\\'" + QByteArray::number(static_cast<unsigned char>(byte[0]), 16).rightJustified(2, '0');
      else
        out += "\\u" + QByteArray::number(static_cast<int16_t>(code)) + '?';
    }
  }
  return out;
}

// A twip is 1/1440 inch and a layout unit 1/96, so one unit is 15 twips; a width of 816 gives
// 12240.
int Twips(double units) { return static_cast<int>(std::lround(units * 15.0)); }

}  // namespace

// Code 7 is skipped: position 4 gives 6 (".Pdf") and position 5 gives 8 (".TXT"). 0 stands for no
// known position, and ExportExtension answers it with an empty text.
int OutputCodeForExportPosition(int position) {
  if (position >= 0 && position <= 4) return position + 2;
  if (position == 5) return 8;
  return 0;
}

QString ExportExtension(int code) {
  switch (code) {
    case 2: return QStringLiteral(".Txt");
    case 3: return QStringLiteral(".Doc");
    case 4: return QStringLiteral(".Xls");
    case 5: return QStringLiteral(".Html");
    case 6: return QStringLiteral(".Pdf");
    case 8: return QStringLiteral(".TXT");
    default: return {};
  }
}

QByteArray ExportTextGrid(const PreparedPages& pages) {
  QByteArray out;
  for (std::size_t p = 0; p < pages.Pages.size(); ++p) {
    // The form feed is written before the test for an empty page, so a page without text still
    // counts as a page.
    if (p > 0) out += '\f';
    const std::vector<TGridText> cells = GridOf(pages.Pages[p]);
    if (cells.empty()) continue;
    // Counting starts at the first row that has text, so the blank rows above it are not written.
    int row = cells.front().Row;
    QString line;
    for (const TGridText& cell : cells) {
      // Closes the current row and adds an empty line for each row skipped: going from row 3 to
      // row 6 writes row 3 and then two blank lines.
      for (; row < cell.Row; ++row) {
        out += Win1252(line) + "\r\n";
        line.clear();
      }
      // A text never overwrites the one before it on its row.
      if (line.size() > cell.Column) line += u' ';
      // leftJustified pads but does not cut. With "ABC" at column 0 and "XY" at column 2, the
      // blank added above gives "ABC XY", so the later text moves to the right.
      line = line.leftJustified(cell.Column, u' ') + cell.Item->Text;
    }
    // The loop writes a row when a later one begins, so the last row of the page is still pending
    // here.
    out += Win1252(line) + "\r\n";
  }
  return out;
}

QByteArray ExportRtf(const PreparedPages& pages) {
  // One font entry per face used, in order of first use.
  std::vector<QString> fonts;
  const auto font_index = [&fonts](const QString& name) {
    const auto found = std::find(fonts.begin(), fonts.end(), name);
    if (found != fonts.end()) return static_cast<int>(found - fonts.begin());
    fonts.push_back(name);
    return static_cast<int>(fonts.size() - 1);
  };
  // The body is built before the header because the font table can be written only when all the
  // faces in use are known.
  QByteArray body;
  for (std::size_t p = 0; p < pages.Pages.size(); ++p) {
    const PreparedPage& page = pages.Pages[p];
    if (p > 0) body += "\\page\n";
    for (const PageItem& item : page.Items) {
      if (item.ItemKind != PageItem::Kind::Text || item.Text.isEmpty()) continue;
      const int font = font_index(item.Font.Name);
      const char* align = item.Alignment == TextAlignment::Right    ? "\\qr"
                          : item.Alignment == TextAlignment::Center ? "\\qc"
                                                                    : "\\ql";
      // Each text is a paragraph of its own in a frame placed from the page's corner, so the order
      // of the items does not affect the layout. \fs counts half points: size 9.5 is written as
      // 19.
      body += "{\\pard\\pvpg\\phpg\\posx" + QByteArray::number(Twips(item.Rect.left())) + "\\posy" +
              QByteArray::number(Twips(item.Rect.top())) + "\\absw" +
              QByteArray::number(std::max(1, Twips(item.Rect.width()))) + align + "\\f" + QByteArray::number(font) +
              "\\fs" + QByteArray::number(static_cast<int>(std::lround(item.Font.Size * 2)));
      if (item.Font.Bold()) body += "\\b";
      if (item.Font.Italic()) body += "\\i";
      if (item.Font.Underline()) body += "\\ul";
      // The blank ends the last control word; without it the first letters or digits of the text
      // would be read as part of that word.
      body += ' ' + RtfText(item.Text) + "\\par}\n";
    }
  }
  QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
  // \deff0 names font 0 as the default, so the table needs an entry even when there is no text.
  if (fonts.empty()) fonts.push_back(QStringLiteral("Arial"));
  for (std::size_t f = 0; f < fonts.size(); ++f)
    out += "{\\f" + QByteArray::number(static_cast<int>(f)) + ' ' + RtfText(fonts[f]) + ";}";
  out += "}\n";
  // The paper size and orientation come from the first page and hold for the whole document. The
  // margins are zero because the frames carry page coordinates.
  if (!pages.Pages.empty()) {
    const PreparedPage& first = pages.Pages.front();
    out += "\\paperw" + QByteArray::number(Twips(first.Width)) + "\\paperh" +
           QByteArray::number(Twips(first.Height)) + (first.Landscape ? "\\landscape" : "") +
           "\\margl0\\margr0\\margt0\\margb0\n";
  }
  return out + body + "}\n";
}

QByteArray ExportSpreadsheet(const PreparedPages& pages) {
  // The columns are the grid columns used anywhere in the document.
  std::vector<std::vector<TGridText>> grids;
  std::set<int> used;
  for (const PreparedPage& page : pages.Pages) {
    grids.push_back(GridOf(page));
    for (const TGridText& cell : grids.back()) used.insert(cell.Column);
  }
  std::map<int, int> column_of;
  // The set is in ascending order, so grid columns 2, 30 and 55 become sheet columns 1, 2 and 3.
  // Gathering them over all the pages first keeps a grid column in the same sheet column
  // throughout.
  for (int column : used) column_of.emplace(column, static_cast<int>(column_of.size()) + 1);
  QString xml = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
      "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
      "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
      " <Worksheet ss:Name=\"Hoja1\">\n  <Table>\n");
  for (const std::vector<TGridText>& grid : grids) {
    std::size_t i = 0;
    while (i < grid.size()) {
      // Rows exist just for grid rows with text, so vertical gaps are closed up, and the pages
      // follow one another in a single sheet.
      const int row = grid[i].Row;
      xml += QStringLiteral("   <Row>");
      // Sheet columns start at 1, so 0 never matches the first cell of a row.
      int last_column = 0;
      for (; i < grid.size() && grid[i].Row == row; ++i) {
        const int column = column_of[grid[i].Column];
        // Two texts in one grid cell share it.
        if (column == last_column) {
          // The last "</Data>" is the one of the cell just written, since escaped text cannot
          // contain that tag. "A" and "B" in one cell become "A B".
          xml.insert(xml.lastIndexOf(QStringLiteral("</Data>")), u' ' + XmlEscaped(grid[i].Item->Text));
          continue;
        }
        // The text goes in last, so a "%1" or "%2" inside it is not taken for a place marker.
        // Amounts are written as strings too, exactly as printed.
        xml += QStringLiteral("<Cell ss:Index=\"%1\"><Data ss:Type=\"String\">%2</Data></Cell>")
                   .arg(column)
                   .arg(XmlEscaped(grid[i].Item->Text));
        last_column = column;
      }
      xml += QStringLiteral("</Row>\n");
    }
  }
  xml += QStringLiteral("  </Table>\n </Worksheet>\n</Workbook>\n");
  return xml.toUtf8();
}

QByteArray ExportHtml(const PreparedPages& pages) {
  QString html = QStringLiteral(
      "<!DOCTYPE html>\n<html>\n<head><meta charset=\"utf-8\"/><title>Documento</title></head>\n<body>\n");
  // A CSS pixel is 1/96 inch, the same as a layout unit, so no conversion is needed.
  // QString::number writes a decimal point in any locale, as CSS requires.
  const auto px = [](double units) { return QString::number(units, 'f', 2); };
  for (const PreparedPage& page : pages.Pages) {
    html += QStringLiteral("<div class=\"page\" style=\"position:relative;width:%1px;height:%2px;"
                           "page-break-after:always\">\n")
                .arg(px(page.Width), px(page.Height));
    for (const PageItem& item : page.Items) {
      if (item.ItemKind != PageItem::Kind::Text || item.Text.isEmpty()) continue;
      const char* align = item.Alignment == TextAlignment::Right    ? "right"
                          : item.Alignment == TextAlignment::Center ? "center"
                                                                    : "left";
      // The nine short values are filled in first and the text by a second call, so percent signs
      // in the text are left alone. white-space:pre keeps runs of blanks.
      html += QStringLiteral("<div style=\"position:absolute;left:%1px;top:%2px;width:%3px;height:%4px;"
                             "font-family:'%5';font-size:%6pt;text-align:%7;white-space:pre%8%9\">%10</div>\n")
                  .arg(px(item.Rect.left()), px(item.Rect.top()), px(item.Rect.width()), px(item.Rect.height()),
                       XmlEscaped(item.Font.Name), QString::number(item.Font.Size), QLatin1String(align),
                       item.Font.Bold() ? QStringLiteral(";font-weight:bold") : QString(),
                       item.Font.Italic() ? QStringLiteral(";font-style:italic") : QString())
                  .arg(XmlEscaped(item.Text));
    }
    html += QStringLiteral("</div>\n");
  }
  html += QStringLiteral("</body>\n</html>\n");
  return html.toUtf8();
}

namespace {

// Writes the whole of `bytes` to `fd`; false on any error.
bool WriteAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop goes on from what was done. An
    // interrupted call is repeated; a result of 0 counts as an error, or the loop might never end.
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

}  // namespace

bool WriteFileReplacing(const QString& path, const QByteArray& bytes) {
  const QFileInfo target(path);
  if (!QDir().mkpath(target.absolutePath())) return false;
  // The temporary stays in the target's folder because rename cannot cross file systems. The
  // random part, eight hex digits, keeps two writers of the same document apart.
  const QString temporary = target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                            QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));
  const QByteArray temporary_name = QFile::encodeName(temporary);
  const QByteArray path_name = QFile::encodeName(path);
#ifdef O_TMPFILE
  // The bytes go into a file without a name first: a process killed while
  // writing leaves nothing behind in the folder. Only the finished file is
  // given its temporary name, then renamed over the old one.
  const int anonymous = ::open(QFile::encodeName(target.absolutePath()).constData(), O_TMPFILE | O_WRONLY, 0666);
  // A negative descriptor leads on to the named temporary below. Once the unnamed file is open, a
  // later failure ends the call and the second way is not tried.
  if (anonymous >= 0) {
    const bool written = WriteAll(anonymous, bytes);
    const std::string proc = "/proc/self/fd/" + std::to_string(anonymous);
    // The link must be made before the close: a file without a name is gone once its last
    // descriptor closes. That is also why a failed write leaves nothing to remove. linkat does not
    // overwrite an existing name.
    const bool linked =
        written && ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, temporary_name.constData(), AT_SYMLINK_FOLLOW) == 0;
    ::close(anonymous);
    if (!linked) return false;
    if (std::rename(temporary_name.constData(), path_name.constData()) != 0) {
      QFile::remove(temporary);
      return false;
    }
    return true;
  }
#endif
  // Where the file system has no unnamed files: a named temporary.
  const int fd = ::open(temporary_name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, bytes);
  ::close(fd);
  // rename(2) replaces the old file in one step.
  if (!written || std::rename(temporary_name.constData(), path_name.constData()) != 0) {
    QFile::remove(temporary);
    return false;
  }
  return true;
}

QString DocumentTitle(int kind, const QString& file_etiquetas_name) {
  // These two kinds take the given name as it is, without the trimming and upper-casing at the
  // end.
  if (kind == 25 || kind == 26) return file_etiquetas_name;
  static const std::map<int, const char*> entries{
      {1, "TransferenciasOption"},     {2, "CargosOption"},
      {3, "DescargosOption"},          {4, "AjustesOption"},
      {5, "Menu_OrdenesCompra"},       {6, "Menu_Compras"},
      {7, "Menu_Devolucion_Compras"},  {8, "Menu_NotasProveedor"},
      {9, "Menu_Presupuestos"},        {10, "Menu_Pedidos"},
      {11, "Menu_Facturas"},           {12, "Menu_Devoluciones"},
      {13, "Menu_NotasdeEntrega"},     {14, "Menu_Apartados"},
      {15, "Menu_FacturaLote"},        {16, "Menu_Serializar"},
      {17, "MenuMaximosMinimos"},      {18, "Menu_Bancos"},
      {19, "Menu_CuentasxCobrar"},     {20, "Menu_CuentasxPagar"},
      {21, "RepInventario_9"},         {22, "RepClientes_7"},
      {23, "Menu_OrdenServicio"},      {28, "Principal_Ensamblaje"},
      {30, "Requisicion_Emitir"},      {31, "Menu_SolicitarCotizacion"},
      {34, "Menu_EntregaMercancia"}};
  const auto entry = entries.find(kind);
  if (entry == entries.end()) return QStringLiteral("FR");
  std::string caption;
  // Kinds 21 and 22 prefer the given name and fall back on the menu caption when it is empty.
  if ((kind == 21 || kind == 22) && !file_etiquetas_name.isEmpty()) {
    caption = file_etiquetas_name.toStdString();
  } else {
    // When the menu has no such item the caption stays empty, and so does the title;
    // GetDocumentoName then gives the number alone.
    const std::optional<TLiveMenuItem> item = LiveMenuItem(entry->second);
    if (item) caption = item->Caption;
  }
  // SinAmpersand removes the first "&" and upper-cases (and adds a blank
  // the trim takes away again).
  return QString::fromStdString(SinAmpersand(caption, true)).trimmed();
}

// Nothing is put between the two parts: a title "FACTURAS" and the number "00000041" give
// "FACTURAS00000041".
QString GetDocumentoName(int kind, const QString& file_etiquetas_name, const std::string& number) {
  return DocumentTitle(kind, file_etiquetas_name) + QString::fromStdString(number);
}

// Labels that are hidden or transparent are left out of the data line. A visible label with an
// empty caption still gives its tab, which keeps the later columns in place.
QString VerifyEdit(const LayoutComponent* component, bool flag) {
  if (component == nullptr || !flag || component->Class != ComponentClass::Label || !component->Visible ||
      component->Transparent)
    return {};
  return component->Caption + u'\t';
}

QByteArray DataLine(const LayoutBand& band) {
  QString line;
  for (const LayoutComponent& component : band.Components) line += VerifyEdit(&component, true);
  // A band with no label to export adds nothing, not even a line end. Otherwise the line ends with
  // the tab of its last label.
  if (line.isEmpty()) return {};
  return Win1252(line) + "\r\n";
}

void ExportLineaDeDatos(TPrintJob& job, const LayoutBand& band) {
  // Does nothing unless the job carries a data-line export that is both running and open, so it
  // can be called for bands of a job that exports no data.
  TDataLineExport* lines = job.FindExtension<TDataLineExport>();
  if (lines == nullptr || !lines->Running || !lines->Open) return;
  lines->Lines += DataLine(band);
}
