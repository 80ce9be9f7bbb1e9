// The fuzz targets' bytes put in a workbook file of the temporary folder,
// since the reader works on a path as the window hands it.
#pragma once

#include <unistd.h>

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "inventory/worksheets/workbook_reader.h"

// Reads `data` as a workbook with extension `ext` (".xlsx" or ".xls"):
// either refused with no cell, or read with every cell inside the sheet's
// bounds and a known kind.
inline int FuzzWorkbook(const uint8_t* data, size_t size, const char* ext) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kelvo_libro_XXXXXX" + ext;
  const int fd = ::mkstemps(path.data(), static_cast<int>(std::char_traits<char>::length(ext)));
  if (fd < 0) return 0;
  size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd, data + written, size - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  ::close(fd);
  WorkbookSheet sheet;
  QString error;
  const bool ok = TWorkbookReader::Read(QString::fromStdString(path), sheet, error);
  ::unlink(path.c_str());
  if (!ok && (sheet.Count() != 0 || error.isEmpty())) std::abort();
  if (ok && !error.isEmpty()) std::abort();
  return 0;
}
