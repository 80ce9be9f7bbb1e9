// A module library for the shell tests, loaded by the program as a shared
// object. It keeps its parameter block in static storage (fresh on every
// load) and appends what happens to the file named by KELVO_TEST_MODULE_LOG:
//   load / unload                  when the object is mapped and unmapped
//   run <option> <field>=<text>... the fields it received, when RunReport runs
// After a run it writes KELVO_TEST_MODULE_REPLY (when set) into Dll_Field1
// and "marca" into Dll_Field3, which the program never writes.
// Built without RunReport when KELVO_TEST_MODULE_WITHOUT_RUNREPORT is set.
// It must really leave memory when unloaded: no symbol may be "unique" (as
// std::to_string's digit table is), or the loader keeps the object for good.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/modules/module_block.h"

namespace {

uint8_t block[dll_block::kSize];

void Log(const std::string& line) {
  const char* path = std::getenv("KELVO_TEST_MODULE_LOG");
  if (path == nullptr) return;
  if (FILE* file = std::fopen(path, "a")) {
    std::fputs((line + "\n").c_str(), file);
    std::fclose(file);
  }
}

#ifndef KELVO_TEST_MODULE_WITHOUT_RUNREPORT
std::string Field(std::size_t offset) {
  return std::string(reinterpret_cast<const char*>(block + offset + 1), block[offset]);
}

void SetField(std::size_t offset, const char* text) {
  const std::size_t length = std::strlen(text);
  block[offset] = static_cast<uint8_t>(length);
  std::memcpy(block + offset + 1, text, length);
}
#endif

__attribute__((constructor)) void Loaded() { Log("load"); }
__attribute__((destructor)) void Unloaded() { Log("unload"); }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void GetDllData(void** address) { *address = block; }

#ifndef KELVO_TEST_MODULE_WITHOUT_RUNREPORT
__attribute__((visibility("default"))) void RunReport(void* /*window*/, uint8_t option) {
  using namespace dll_block;
  char number[8];
  std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(option));
  Log(std::string("run ") + number + " DATAPATH=" + Field(Dll_DATAPATH) + " USER=" + Field(Dll_ActiveUser) +
      " USERNAME=" + Field(Dll_ActiveUserName) + " FIELD1=" + Field(Dll_Field1) + " FIELD3=" + Field(Dll_Field3));
  if (const char* reply = std::getenv("KELVO_TEST_MODULE_REPLY")) SetField(Dll_Field1, reply);
  SetField(Dll_Field3, "marca");
}
#endif
}
