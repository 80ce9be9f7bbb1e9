/*
 * Chooses the workbook backend by file extension and turns raw cells into text keys and amounts.
 * Read starts from an empty sheet, hands it to ReadXlsx or ReadXls, and on failure empties it
 * again and sets the user's message, so a half-read sheet does not reach its caller. Lookups of
 * absent cells share one empty cell. CellKeyText and CellAmount both send numbers through
 * PlainDecimal, so exponent notation does not leak into keys or amounts.
 */
#include "documents/worksheets/workbook_reader.h"

#include <QFileInfo>

namespace {

const WorkbookCell kEmptyCell;

// A number's text with its exponent worked into the digits, no trailing
// fraction zeros and no lone point ("1.2345678901E10" -> "12345678901",
// "100.10" -> "100.1"). Empty when the text is no number; an exponent that
// would spell out more than a few dozen digits is refused too.
QString PlainDecimal(const QString& text) {
  QString t = text.trimmed();
  bool negative = false;
  if (t.startsWith(u'-') || t.startsWith(u'+')) {
    negative = t.startsWith(u'-');
    t.remove(0, 1);
  }
  int exponent = 0;
  const qsizetype e = t.indexOf(u'E', 0, Qt::CaseInsensitive);
  if (e >= 0) {
    bool ok = false;
    exponent = t.mid(e + 1).toInt(&ok);
    // The bound also keeps the zero-padding loops below short; "1E41" gives an empty result.
    if (!ok || exponent > 40 || exponent < -40) return {};
    t.truncate(e);
  }
  QString digits;
  int point = -1;
  for (const QChar c : t) {
    if (c == u'.' && point < 0) {
      point = int(digits.size());
    } else if (c.isDigit() && c.unicode() < 128) {
      digits += c;
    } else {
      return {};
    }
  }
  if (digits.isEmpty()) return {};
  if (point < 0) point = int(digits.size());
  // The exponent only moves the point. "1.2345E2" has the digits "12345" with the point at 1,
  // moved to 3, which gives "123.45". "5E-3" puts the point at -2, so two zeros are prepended and
  // the result is "0.005".
  point += exponent;
  while (point > digits.size()) digits += u'0';
  while (point < 0) {
    digits.prepend(u'0');
    ++point;
  }
  QString whole = digits.left(point);
  QString fraction = digits.mid(point);
  while (whole.size() > 1 && whole.front() == u'0') whole.remove(0, 1);
  if (whole.isEmpty()) whole = QStringLiteral("0");
  while (!fraction.isEmpty() && fraction.back() == u'0') fraction.chop(1);
  QString out = fraction.isEmpty() ? whole : whole + u'.' + fraction;
  // A zero loses its sign: "-0.00" comes out as "0".
  if (negative && out != u"0") out.prepend(u'-');
  return out;
}

}  // namespace

const WorkbookCell& WorkbookSheet::Cell(int row, int column) const {
  const auto it = cells_.find({row, column});
  return it == cells_.end() ? kEmptyCell : it->second;
}

const WorkbookCell& WorkbookSheet::Cell(const QString& name) const {
  int column = 0;
  qsizetype i = 0;
  // Letters count in base 26 without a zero, so "AA" is 1 * 26 + 1 = 27. The column bound stops a
  // long run of letters before the int can overflow.
  while (i < name.size() && name[i] >= u'A' && name[i] <= u'Z' && column <= 16384) {
    column = column * 26 + (name[i].unicode() - 'A' + 1);
    ++i;
  }
  bool ok = false;
  const int row = name.mid(i).toInt(&ok);
  if (column == 0 || !ok || row < 1) return kEmptyCell;
  return Cell(row, column);
}

void WorkbookSheet::Set(int row, int column, WorkbookCell cell) {
  // Storing an empty cell removes the entry, so Count() counts filled cells only.
  if (cell.kind == WorkbookCell::Kind::Empty) {
    cells_.erase({row, column});
    return;
  }
  cells_[{row, column}] = std::move(cell);
}

QString CellKeyText(const WorkbookCell& cell) {
  switch (cell.kind) {
    case WorkbookCell::Kind::Empty:
      return {};
    case WorkbookCell::Kind::Number: {
      const QString plain = PlainDecimal(cell.value);
      // A number PlainDecimal refuses keeps its stored text rather than becoming an empty key.
      return plain.isEmpty() ? cell.value : plain;
    }
    default:
      return cell.value;
  }
}

bool CellAmount(const WorkbookCell& cell, Currency& out) {
  if (cell.kind == WorkbookCell::Kind::Number) {
    const QByteArray plain = PlainDecimal(cell.value).toLatin1();
    return !plain.isEmpty() && Currency::TryParse(plain.toStdString(), out);
  }
  if (cell.kind == WorkbookCell::Kind::Text) {
    // A price typed as text in the clerk's own notation, comma or point.
    const std::string text = cell.value.trimmed().toStdString();
    // The comma reading is tried first, so it wins for a text that both readings accept.
    return Currency::TryParse(text, out, ',') || Currency::TryParse(text, out, '.');
  }
  return false;
}

QString TWorkbookReader::BadWorkbookMessage(const QString& path) {
  return QStringLiteral("El archivo ") + QFileInfo(path).fileName() +
         QStringLiteral(" no es un libro .xls o .xlsx válido.");
}

QString TWorkbookReader::UnreadableWorkbookMessage(const QString& path) {
  return QStringLiteral("El archivo ") + QFileInfo(path).fileName() + QStringLiteral(" no pudo ser leído.");
}

bool TWorkbookReader::Read(const QString& path, WorkbookSheet& sheet, QString& error) {
  sheet = WorkbookSheet();
  const QString suffix = QFileInfo(path).suffix().toLower();
  bool ok = false;
  bool unreadable = false;
  if (suffix == u"xlsx") {
    ok = ReadXlsx(path, sheet);
  } else if (suffix == u"xls") {
    const XlsRead read = ReadXls(path, sheet);
    ok = read == XlsRead::Read;
    unreadable = read == XlsRead::Failed;
  }
  // An extension other than xlsx or xls arrives here with both flags false and gets the
  // bad-workbook message.
  if (!ok) {
    sheet = WorkbookSheet();
    error = unreadable ? UnreadableWorkbookMessage(path) : BadWorkbookMessage(path);
  }
  return ok;
}

