// One sheet of a spreadsheet workbook (.xlsx or .xls) read into a sparse map
// of typed cells, without a display. A workbook is bad input until checked:
// any fault in the file gives one message and no cells at all.
#pragma once

#include <QString>

#include <map>
#include <utility>

#include "core/helper_process.h"
#include "core/money.h"

struct WorkbookCell {
  enum class Kind { Empty, Number, Text, Boolean };
  Kind kind = Kind::Empty;
  // Number: its decimal text as stored ("100.1", "1.2345678901E10"); Text:
  // the string; Boolean: "1" or "0".
  QString value;
};

// The cells of the sheet read, by (row, column), both counted from 1 as a
// cell name reads ("C7" is row 7, column 3). A cell absent from the map is
// empty, a state of its own.
class WorkbookSheet {
 public:
  const WorkbookCell& Cell(int row, int column) const;
  // The cell named "C7" (letters A-Z, then a row number).
  const WorkbookCell& Cell(const QString& name) const;
  void Set(int row, int column, WorkbookCell cell);
  size_t Count() const { return cells_.size(); }

  QString name;

 private:
  std::map<std::pair<int, int>, WorkbookCell> cells_;
};

// The text of a key cell: an integral number becomes its digits (no ".0", no
// exponent: 12345678901 stays "12345678901"); text keeps its leading zeros;
// empty gives "".
QString CellKeyText(const WorkbookCell& cell);
// The amount of a price cell, exact to the four decimals; false when the
// cell is empty or holds no number.
bool CellAmount(const WorkbookCell& cell, Currency& out);

// The largest part of a workbook that is unpacked; a bigger one is refused.
inline constexpr qint64 kWorkbookPartLimit = qint64(256) * 1024 * 1024;

class TWorkbookReader {
 public:
  // Reads the sheet the workbook marks active (.xlsx) or the first one
  // (.xls), chosen by the file's extension. False with `error` set to the
  // user's message when the file is not a sound workbook; `sheet` is then
  // left empty.
  static bool Read(const QString& path, WorkbookSheet& sheet, QString& error);
  static bool ReadXlsx(const QString& path, WorkbookSheet& sheet);
  // An .xls is read by the helper program kelvoxls, in a process of its own
  // (workbook_xls.cpp): Failed when it crashed, ran past XlsLimits() or
  // could not be started.
  enum class XlsRead { Read, NotAWorkbook, Failed };
  static XlsRead ReadXls(const QString& path, WorkbookSheet& sheet);
  static THelperLimits& XlsLimits();
  static QString BadWorkbookMessage(const QString& path);
  // "El archivo <name> no pudo ser leído."
  static QString UnreadableWorkbookMessage(const QString& path);
};

