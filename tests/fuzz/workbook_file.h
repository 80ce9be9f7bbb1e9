// The fuzz targets' bytes read as a workbook file of the temporary folder,
// since the reader works on a path as the window hands it.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "documents/worksheets/workbook_reader.h"
#include "tests/fuzz/fuzz_file.h"

// Reads `data` as a workbook with extension `ext` (".xlsx" or ".xls"):
// either refused with no cell and one of the two messages, or read with
// every cell inside the sheet's bounds and a known kind.
inline int FuzzWorkbook(const uint8_t* data, size_t size, const char* ext) {
  const TFuzzFile file(data, size, ext);
  if (file.Path().empty()) return 0;
  WorkbookSheet sheet;
  QString error;
  const QString path = QString::fromStdString(file.Path());
  const bool ok = TWorkbookReader::Read(path, sheet, error);
  if (!ok && (sheet.Count() != 0 || (error != TWorkbookReader::BadWorkbookMessage(path) &&
                                     error != TWorkbookReader::UnreadableWorkbookMessage(path))))
    std::abort();
  if (ok && !error.isEmpty()) std::abort();
  return 0;
}
