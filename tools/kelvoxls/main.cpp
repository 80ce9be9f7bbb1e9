// kelvoxls <file.xls>: reads the first sheet of an .xls workbook with FreeXL
// and writes its cells on standard output (documents/worksheets/
// xls_cell_stream.h). It runs as a process of its own: the program hands
// workbooks from outside to it, so that a fault inside the library ends
// this process only. FreeXL cannot tell which sheet was active when the
// workbook was saved, so the first sheet is read.
#include <freexl.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "documents/worksheets/xls_cell_stream.h"

#if defined(__SANITIZE_ADDRESS__)
#define KELVO_XLS_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVO_XLS_LEAK_CHECK 1
#endif
#endif
#ifdef KELVO_XLS_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

struct XlsHandle {
  const void* handle = nullptr;
  ~XlsHandle() {
    if (handle) freexl_close(handle);
  }
};

// A double as the shortest text that reads back as the same value.
std::string NumberText(double value) {
  char buffer[64];
  for (int precision = 15; precision <= 17; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  return buffer;
}

void Put(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

void PutText(std::string& out, const char* text) {
  const std::size_t length = std::strlen(text);
  Put(out, length, 4);
  out.append(text, length);
}

// Writes what was gathered; false when standard output is gone.
bool Flush(std::string& out) {
  const bool ok = out.empty() || std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
  out.clear();
  return ok;
}

// The cells of `path`; false when FreeXL refuses the file.
bool ReadSheet(const char* path, std::string& out) {
  XlsHandle xls;
  if (freexl_open(path, &xls.handle) != FREEXL_OK) return false;
  unsigned int sheets = 0;
  if (freexl_get_info(xls.handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0) return false;
  if (freexl_select_active_worksheet(xls.handle, 0) != FREEXL_OK) return false;
  const char* name = nullptr;
  if (freexl_get_worksheet_name(xls.handle, 0, &name) != FREEXL_OK) return false;
  unsigned int rows = 0;
  unsigned short columns = 0;
  if (freexl_worksheet_dimensions(xls.handle, &rows, &columns) != FREEXL_OK) return false;
  if (rows > xls_stream::kMaxRows || columns > xls_stream::kMaxColumns) return false;
  out.push_back(static_cast<char>(xls_stream::kName));
  PutText(out, name ? name : "");
  for (unsigned int r = 0; r < rows; ++r) {
    for (unsigned short c = 0; c < columns; ++c) {
      FreeXL_CellValue value;
      if (freexl_get_cell_value(xls.handle, r, c, &value) != FREEXL_OK) return false;
      std::string number;
      const char* text = nullptr;
      xls_stream::Tag tag = xls_stream::kText;
      switch (value.type) {
        case FREEXL_CELL_INT:
          number = std::to_string(value.value.int_value);
          tag = xls_stream::kNumber;
          break;
        case FREEXL_CELL_DOUBLE:
          number = NumberText(value.value.double_value);
          tag = xls_stream::kNumber;
          break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
          if (!value.value.text_value) return false;
          text = value.value.text_value;
          break;
        default:
          continue;
      }
      out.push_back(static_cast<char>(tag));
      Put(out, r, 4);
      Put(out, c, 2);
      PutText(out, tag == xls_stream::kNumber ? number.c_str() : text);
      if (out.size() >= (1u << 16) && !Flush(out)) return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: kelvoxls <archivo.xls>\n");
    return 2;
  }
#ifdef KELVO_XLS_LEAK_CHECK
  // FreeXL leaves blocks of damaged workbooks behind; the process ends at
  // once, and its exit must tell a refused file, not a leak.
  __lsan_disable();
#endif
  // The reader's own ceiling on processor time; the program also stops it
  // after its wall-clock limit and past an output limit.
  const rlimit cpu{60, 60};
  setrlimit(RLIMIT_CPU, &cpu);
  std::string out(xls_stream::kMagic, sizeof xls_stream::kMagic);
  if (!ReadSheet(argv[1], out)) {
    // Nothing but the end mark tells a whole sheet: what was written is
    // dropped by the reader.
    Flush(out);
    return xls_stream::kNotAWorkbook;
  }
  out.push_back(static_cast<char>(xls_stream::kEnd));
  if (!Flush(out) || std::fflush(stdout) != 0) return 1;
  return 0;
}
