// The .xls backend on FreeXL. FreeXL cannot tell which sheet was active when
// the workbook was saved, so the first sheet is read.
#include <freexl.h>

#include <QFile>

#include <cstdio>

#include "inventory/worksheets/workbook_reader.h"

namespace {

struct XlsHandle {
  const void* handle = nullptr;
  ~XlsHandle() {
    if (handle) freexl_close(handle);
  }
};

// A double as the shortest text that reads back as the same value.
QString NumberText(double value) {
  char buffer[64];
  for (int precision = 15; precision <= 17; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  return QString::fromLatin1(buffer);
}

}  // namespace

bool TWorkbookReader::ReadXls(const QString& path, WorkbookSheet& sheet) {
  QFile file(path);
  if (!file.exists() || file.size() > kWorkbookPartLimit) return false;
  XlsHandle xls;
  if (freexl_open(QFile::encodeName(path).constData(), &xls.handle) != FREEXL_OK) return false;
  unsigned int sheets = 0;
  if (freexl_get_info(xls.handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0) return false;
  if (freexl_select_active_worksheet(xls.handle, 0) != FREEXL_OK) return false;
  const char* name = nullptr;
  if (freexl_get_worksheet_name(xls.handle, 0, &name) != FREEXL_OK) return false;
  unsigned int rows = 0;
  unsigned short columns = 0;
  if (freexl_worksheet_dimensions(xls.handle, &rows, &columns) != FREEXL_OK) return false;
  // The format's own bounds; dimensions past them are a damaged file.
  if (rows > 65536 || columns > 256) return false;
  for (unsigned int r = 0; r < rows; ++r) {
    for (unsigned short c = 0; c < columns; ++c) {
      FreeXL_CellValue value;
      if (freexl_get_cell_value(xls.handle, r, c, &value) != FREEXL_OK) return false;
      WorkbookCell cell;
      switch (value.type) {
        case FREEXL_CELL_INT:
          cell.kind = WorkbookCell::Kind::Number;
          cell.value = QString::number(value.value.int_value);
          break;
        case FREEXL_CELL_DOUBLE:
          cell.kind = WorkbookCell::Kind::Number;
          cell.value = NumberText(value.value.double_value);
          break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
          if (!value.value.text_value) return false;
          cell.kind = WorkbookCell::Kind::Text;
          cell.value = QString::fromUtf8(value.value.text_value);
          break;
        default:
          continue;
      }
      sheet.Set(int(r) + 1, int(c) + 1, std::move(cell));
    }
  }
  sheet.name = name ? QString::fromUtf8(name) : QString();
  return true;
}

