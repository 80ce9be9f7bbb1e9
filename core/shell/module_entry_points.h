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
#pragma once

#include <cstdint>

extern "C" {
typedef void (*TGetDllDataProc)(void** block);
typedef void (*TRunReportProc)(void* application_window, uint8_t option);
}

inline constexpr const char* kGetDllDataName = "GetDllData";
inline constexpr const char* kRunReportName = "RunReport";
