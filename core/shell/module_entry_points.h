// The call protocol of a module library: two C entry points looked up by
// name. A library built into the program and a shared object in the program
// folder answer the same protocol.
//
//   GetDllData(&block)        the library stores in `block` the address of
//                             its parameter block (25,650 bytes, layout in
//                             core/modules/module_block.h), which the caller
//                             then fills
//   RunReport(window, option) runs the option; the library shows its own
//                             windows modally and returns when they close
//
// A report library ("QZDLL01.DLL" … "QZDLL25.DLL") exports the same
// GetDllData and a four-argument RunReport:
//   RunReport(owner, code, output, flag) → result
//                             runs report `code` to `output` (0 preview,
//                             1 printer, 2-6 and 8 a file, 7 saved pages);
//                             `flag` is 0 or 1; the result is 0 done, 1 no
//                             rows, 2 cancelled, 3 failed
#pragma once

#include <cstdint>

extern "C" {
typedef void (*TGetDllDataProc)(void** block);
typedef void (*TRunReportProc)(void* application_window, uint8_t option);
typedef int16_t (*TRunReportLibraryProc)(void* owner, int32_t code, uint8_t output, uint8_t flag);
}

inline constexpr const char* kGetDllDataName = "GetDllData";
inline constexpr const char* kRunReportName = "RunReport";
