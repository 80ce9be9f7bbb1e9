// A collector's settings file comes from the Metrics folder, which the
// clerk or another program may have written: any bytes must either be
// refused with the file's message or read to settings that write back to a
// file which reads to the same settings.
// Input: the file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "documents/worksheets/collector_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TCollectorSettings settings;
  try {
    settings = ParseCollectorSettings(bytes, "ExportConfig0.CFG");
  } catch (const ECollectorFileError& error) {
    if (error.Line() < 1) std::abort();
    return 0;
  }
  const std::string text = CollectorSettingsText(settings);
  if (!(ParseCollectorSettings(text, "x") == settings)) std::abort();
  if (CollectorSettingsText(ParseCollectorSettings(text, "x")) != text) std::abort();
  return 0;
}
