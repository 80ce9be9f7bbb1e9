// An import cost sheet comes back from a BLOB of a document header or item
// row, which another program or a damaged file may have written: any bytes
// must read to a sheet whose texts fit their room, whose image is 544 bytes
// with zero padding, and whose image, read again, writes the same bytes.
// Input: the stored bytes, any length (short ones read as padded).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/import_sheet_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const RegPlanillaImportacion sheet = PlanillaFromImage(std::span<const uint8_t>(data, size));
  if (sheet._NumeroPlanilla.size() > 3 * 30 || sheet._NumeroExpendiente.size() > 3 * 29) std::abort();
  const std::array<uint8_t, kRegPlanillaImportacionSize> image = PlanillaImage(sheet);
  for (std::size_t padding : {61u, 62u, 63u, 182u, 183u, 541u, 542u, 543u})
    if (image[padding] != 0) std::abort();
  if (PlanillaImage(PlanillaFromImage(image)) != image) std::abort();
  return 0;
}
