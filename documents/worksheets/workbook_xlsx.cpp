// The .xlsx backend: the zip read with libzip, its XML parts with
// QXmlStreamReader. Every part is unpacked against the size limit, whatever
// size the archive claims for it.
#include <zip.h>

#include <QByteArray>
#include <QFile>
#include <QXmlStreamReader>

#include <memory>
#include <vector>

#include "documents/worksheets/workbook_reader.h"

namespace {

// The archive is opened for reading only, so zip_discard frees it without trying to write anything
// back.
struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

enum class PartResult { Ok, Missing, Bad };

// The part's bytes, read in steps; a part that would pass the limit, or
// whose data is damaged, is bad.
PartResult ReadPart(zip_t* zip, const char* name, QByteArray& out) {
  out.clear();
  const zip_int64_t index = zip_name_locate(zip, name, 0);
  // Missing is kept apart from Bad because ReadXlsx tolerates an absent shared strings part but
  // not a damaged one.
  if (index < 0) return PartResult::Missing;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip, zip_uint64_t(index), 0, &st) != 0) return PartResult::Bad;
  // The claimed size only allows an early refusal; the running total in the loop below is what
  // enforces the limit.
  if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(kWorkbookPartLimit)) return PartResult::Bad;
  zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(index), 0);
  if (!file) return PartResult::Bad;
  char buffer[65536];
  PartResult result = PartResult::Ok;
  for (;;) {
    const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
    if (n < 0) {
      result = PartResult::Bad;
      break;
    }
    if (n == 0) break;
    if (out.size() + n > kWorkbookPartLimit) {
      result = PartResult::Bad;
      break;
    }
    out.append(buffer, qsizetype(n));
  }
  zip_fclose(file);
  if (result != PartResult::Ok) out.clear();
  return result;
}

// The text of an element up to its end, the text runs of rich text joined
// and phonetic runs left out.
QString ElementText(QXmlStreamReader& xml) {
  QString text;
  // The caller has just read the element's start tag, so the depth begins at 1 and reaches 0 on
  // the matching end tag. Two text runs holding "ab" and "cd" give "abcd".
  int depth = 1;
  bool phonetic = false;
  while (depth > 0 && !xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      ++depth;
      if (xml.name() == u"rPh") phonetic = true;
    } else if (xml.isEndElement()) {
      --depth;
      if (xml.name() == u"rPh") phonetic = false;
    } else if (xml.isCharacters() && !phonetic) {
      text += xml.text();
    }
  }
  return text;
}

bool ReadSharedStrings(const QByteArray& data, std::vector<QString>& strings) {
  QXmlStreamReader xml(data);
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == u"si") {
      // One entry is pushed for each string element, even an empty one, because cells refer to
      // strings by their position in this list.
      strings.push_back(ElementText(xml));
      // The count of strings follows the part's size, never a count attribute.
    }
  }
  return !xml.hasError();
}

// The active sheet's relation id and name, from workbook.xml.
bool ReadWorkbook(const QByteArray& data, QString& relation, QString& name) {
  QXmlStreamReader xml(data);
  int active = 0;
  int index = 0;
  struct Sheet {
    QString name, relation;
  };
  std::vector<Sheet> sheets;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == u"workbookView") {
      bool ok = false;
      const int tab = xml.attributes().value(QLatin1String("activeTab")).toInt(&ok);
      // Only the first workbookView is heeded. Its tab number counts from 0 over the sheet
      // elements in document order.
      if (ok && tab >= 0 && index == 0) active = tab;
      ++index;
    } else if (xml.name() == u"sheet") {
      Sheet s;
      s.name = xml.attributes().value(QLatin1String("name")).toString();
      for (const auto& a : xml.attributes()) {
        // The relation id is told from other attributes by having a namespace, whatever prefix the
        // file binds to it; the literal name r:id is accepted as well.
        if (a.name() == u"id" && !a.namespaceUri().isEmpty()) s.relation = a.value().toString();
        if (a.qualifiedName() == u"r:id") s.relation = a.value().toString();
      }
      sheets.push_back(s);
    }
  }
  if (xml.hasError() || sheets.empty()) return false;
  // A tab number past the last sheet falls back to the first one.
  if (active >= int(sheets.size())) active = 0;
  relation = sheets[size_t(active)].relation;
  name = sheets[size_t(active)].name;
  return !relation.isEmpty();
}

// The zip name of the part the relation points at, from the workbook's
// relations ("worksheets/sheet1.xml" or "/xl/worksheets/sheet1.xml").
bool ReadRelation(const QByteArray& data, const QString& relation, QString& part) {
  QXmlStreamReader xml(data);
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == u"Relationship" &&
        xml.attributes().value(QLatin1String("Id")) == relation) {
      const QString target = xml.attributes().value(QLatin1String("Target")).toString();
      // A target with a leading slash counts from the archive root, any other from xl/, so both
      // forms shown above come to "xl/worksheets/sheet1.xml".
      part = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
    }
  }
  // Parts are looked up by their literal zip name, so a target with ".." is refused instead of
  // resolved.
  return !xml.hasError() && !part.isEmpty() && !part.contains(u"..");
}

// "C7" -> row 7, column 3.
bool ParseReference(QStringView ref, int& row, int& column) {
  column = 0;
  qsizetype i = 0;
  while (i < ref.size() && ref[i] >= u'A' && ref[i] <= u'Z') {
    column = column * 26 + (ref[i].unicode() - 'A' + 1);
    // 16384 columns and 1048576 rows are the .xlsx grid. Testing inside the loop also ends a long
    // run of letters before the int can overflow.
    if (column > 16384) return false;
    ++i;
  }
  bool ok = false;
  row = ref.mid(i).toInt(&ok);
  return column > 0 && ok && row >= 1 && row <= 1048576;
}

// Fills the sheet from the row and cell elements in one forward pass. Both may leave out their
// reference, and then take the place after the previous one: a row following row 4 is row 5, and a
// cell following C7 is D7. A malformed position or string index fails the whole sheet, not just
// that cell.
bool ReadSheet(const QByteArray& data, const std::vector<QString>& strings, WorkbookSheet& sheet) {
  QXmlStreamReader xml(data);
  int next_row = 1;
  int row = 0;
  int next_column = 1;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == u"row") {
      const auto number = xml.attributes().value(QLatin1String("r"));
      bool ok = number.isEmpty();
      row = ok ? next_row : number.toInt(&ok);
      if (!ok) return false;
      if (row < 1 || row > 1048576) return false;
      next_row = row + 1;
      next_column = 1;
    } else if (xml.name() == u"c") {
      // A cell before the first row element has no row to belong to.
      if (row == 0) return false;
      int r = row;
      int column = next_column;
      const auto ref = xml.attributes().value(QLatin1String("r"));
      // A cell's own reference must name the row that encloses it.
      if (!ref.isEmpty() && (!ParseReference(ref, r, column) || r != row)) return false;
      // Advanced before the value is looked at, so a cell skipped below as empty still takes up
      // its column.
      next_column = column + 1;
      const QString type = xml.attributes().value(QLatin1String("t")).toString();
      WorkbookCell cell;
      QString v;
      QString inline_text;
      bool has_v = false;
      bool has_inline = false;
      // Reads on to the end of this cell element. The calls for v, is and f each consume their own
      // end tag, so only other nested elements raise the depth. A formula's text is skipped; the
      // result stored in v is what counts.
      int depth = 1;
      while (depth > 0 && !xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
          if (xml.name() == u"v") {
            v = xml.readElementText();
            has_v = true;
          } else if (xml.name() == u"is") {
            inline_text = ElementText(xml);
            has_inline = true;
          } else if (xml.name() == u"f") {
            xml.skipCurrentElement();
          } else {
            ++depth;
          }
        } else if (xml.isEndElement()) {
          --depth;
        }
      }
      if (type == u"s") {
        // A cell with formatting but no value is left out of the map, which makes it empty.
        if (!has_v) continue;
        bool ok = false;
        const qlonglong index = v.toLongLong(&ok);
        if (!ok || index < 0 || index >= qlonglong(strings.size())) return false;
        cell.kind = WorkbookCell::Kind::Text;
        cell.value = strings[size_t(index)];
      } else if (type == u"inlineStr") {
        if (!has_inline) continue;
        cell.kind = WorkbookCell::Kind::Text;
        cell.value = inline_text;
      } else if (type == u"str") {
        if (!has_v) continue;
        cell.kind = WorkbookCell::Kind::Text;
        cell.value = v;
      } else if (type == u"b") {
        if (!has_v) continue;
        cell.kind = WorkbookCell::Kind::Boolean;
        cell.value = v.trimmed() == u"1" ? QStringLiteral("1") : QStringLiteral("0");
      } else if (type == u"e") {
        // An error value (#N/A, #DIV/0!) is no number: kept as its text.
        if (!has_v) continue;
        cell.kind = WorkbookCell::Kind::Text;
        cell.value = v;
      } else {
        // Cells with no type land here. The text is not checked as a number at this point;
        // PlainDecimal decides that when the cell is used.
        if (!has_v || v.trimmed().isEmpty()) continue;
        cell.kind = WorkbookCell::Kind::Number;
        cell.value = v.trimmed();
      }
      sheet.Set(row, column, std::move(cell));
    }
  }
  // Truncated XML also ends the loop, and only the error state tells it from a complete sheet.
  return !xml.hasError();
}

}  // namespace

// Follows the chain from the workbook part to its relations and on to the sheet part. The shared
// strings must be loaded before the sheet, whose cells index into them. One buffer serves every
// part, so each is parsed before the next is read. On failure the sheet may be partly filled; Read
// clears it.
bool TWorkbookReader::ReadXlsx(const QString& path, WorkbookSheet& sheet) {
  int error = 0;
  // ZIP_CHECKCONS asks libzip for stricter consistency checks, so an archive that fails them is
  // refused at opening.
  ZipPtr zip(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!zip) return false;
  QByteArray data;
  if (ReadPart(zip.get(), "xl/workbook.xml", data) != PartResult::Ok) return false;
  QString relation, name;
  if (!ReadWorkbook(data, relation, name)) return false;
  if (ReadPart(zip.get(), "xl/_rels/workbook.xml.rels", data) != PartResult::Ok) return false;
  QString part;
  if (!ReadRelation(data, relation, part)) return false;
  std::vector<QString> strings;
  const PartResult shared = ReadPart(zip.get(), "xl/sharedStrings.xml", data);
  // A workbook may have no shared strings part. The list then stays empty, and a cell that refers
  // to it fails the index check in ReadSheet.
  if (shared == PartResult::Bad) return false;
  if (shared == PartResult::Ok && !ReadSharedStrings(data, strings)) return false;
  if (ReadPart(zip.get(), part.toUtf8().constData(), data) != PartResult::Ok) return false;
  if (!ReadSheet(data, strings, sheet)) return false;
  sheet.name = name;
  return true;
}

