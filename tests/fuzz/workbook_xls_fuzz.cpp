// An .xls workbook comes from outside: any bytes must either be refused
// with a message and no cell, or read without a fault. The workbook goes
// through the helper process as in the program, with a shorter time limit
// than the program's so that a hanging helper is ended before the fuzzer
// takes the input for a hang of its own.
#include <chrono>

#include "tests/fuzz/workbook_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TWorkbookReader::XlsLimits().Time = std::chrono::seconds(5);
  return FuzzWorkbook(data, size, ".xls");
}
