// The add-ons' BLOB fields are another program's data: any bytes of any of
// the four kinds must either be refused (another size than the kind's) or
// be converted in place without growing, shrinking or reading outside.
// Input: one byte choosing the kind (1 to 4), then the field's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "closing/reconversion_addon_blobs.h"
#include "closing/reconversion_amounts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int kind = data[0] % 4 + 1;
  std::vector<uint8_t> bytes(data + 1, data + size);
  const TReconversionAmounts amounts(1000);
  const TNewFactorOf factors = [](const std::string& moneda, double own) { return moneda == "2" ? 0.0365 : own; };
  try {
    ConvertirBlobComplemento(kind, bytes, amounts, factors, "fuzz");
  } catch (const EReconversionError&) {
    // Refused: another size, or an amount that cannot be held.
    return 0;
  }
  if (bytes.size() != AddonBlobSize(kind) || size - 1 != bytes.size()) std::abort();
  return 0;
}
