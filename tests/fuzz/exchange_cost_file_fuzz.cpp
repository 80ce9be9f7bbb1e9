// The cost file "ExpCostos.Dat" arrives in packages from the head office:
// any bytes must read as whole records, each written again to the same
// image, or be refused with the message of a file that is not valid.
// Input: the file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "exchange/cost_file.h"
#include "exchange/exchange_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  try {
    const std::vector<RegCostos> records = ReadCostFile(bytes, "INITSUC7.ZIP");
    if (size % kRegCostosSize != 0 || records.size() != size / kRegCostosSize) std::abort();
    for (const RegCostos& record : records) {
      const std::array<uint8_t, kRegCostosSize> image = CostosImage(record);
      if (CostosImage(CostosFromImage(image)) != image) std::abort();
    }
  } catch (const EExchangeError& error) {
    if (size % kRegCostosSize == 0 || std::string(error.what()) != CostFileInvalid("INITSUC7.ZIP")) std::abort();
  }
  return 0;
}
