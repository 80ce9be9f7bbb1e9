// A report library for the launcher tests, loaded as a shared object. Its
// block lives in static storage (zeroed on every load). RunReport appends
// "run <code> <output> <flag>" to the file named by KELVO_TEST_REPORT_LOG
// and writes the block as it received it to that name + ".block"; it
// answers KELVO_TEST_REPORT_RESULT (0 when unset). Built without RunReport
// when KELVO_TEST_REPORT_WITHOUT_RUNREPORT is set.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/modules/module_block.h"

namespace {

uint8_t block[dll_block::kSize];

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void GetDllData(void** address) { *address = block; }

#ifndef KELVO_TEST_REPORT_WITHOUT_RUNREPORT
__attribute__((visibility("default"))) int16_t RunReport(void*, int32_t code, uint8_t output, uint8_t flag) {
  const char* log = std::getenv("KELVO_TEST_REPORT_LOG");
  if (log != nullptr) {
    if (FILE* file = std::fopen(log, "a")) {
      std::fprintf(file, "run %d %u %u\n", static_cast<int>(code), static_cast<unsigned>(output),
                   static_cast<unsigned>(flag));
      std::fclose(file);
    }
    const std::string dump = std::string(log) + ".block";
    if (FILE* file = std::fopen(dump.c_str(), "wb")) {
      std::fwrite(block, 1, sizeof block, file);
      std::fclose(file);
    }
  }
  const char* result = std::getenv("KELVO_TEST_REPORT_RESULT");
  return static_cast<int16_t>(result != nullptr ? std::atoi(result) : 0);
}
#endif
}
