// An .xlsx workbook comes from outside: any bytes must either be refused
// with the one message and no cell, or read without a fault.
#include "tests/fuzz/workbook_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzWorkbook(data, size, ".xlsx"); }
