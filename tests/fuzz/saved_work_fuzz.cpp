// The saved work of quotation processing is a file a crash, another
// program or a full disk may have cut or damaged: any bytes must read to
// whole records only, texts within their room, no amount that is not a
// number, and records that, once written, read back the same.
// Input: the file's bytes, any length.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "documents/purchases/saved_work_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto nodes = ReadSavedWork(std::span<const uint8_t>(data, size));
  if (nodes.size() != size / kSavedWorkRecordSize) std::abort();
  for (const RRNodoSolicitudes& node : nodes) {
    if (node.Numero.size() > 3 * 255 || node.Documento.size() > 3 * 255) std::abort();
    if (!std::isfinite(node.FechaOp)) std::abort();
    // Written once, a record reads back to itself.
    const RRNodoSolicitudes once = SavedWorkRecordFromImage(SavedWorkRecordImage(node));
    if (!(SavedWorkRecordFromImage(SavedWorkRecordImage(once)) == once)) std::abort();
  }
  return 0;
}
