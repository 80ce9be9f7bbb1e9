// "SPTOMAIN.CFG" belongs to the point-of-sale program and lies in folders
// anyone can write: any bytes must either be refused as damaged or come
// back the same size with only the reconversion's fields changed, the
// change limit at 99.99, and the same result when converted from the same
// bytes again.
// Input: the file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "closing/reconversion_amounts.h"
#include "closing/reconversion_pos_config.h"
#include "fiscal/station_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const TReconversionAmounts amounts(1000);
  std::vector<uint8_t> out;
  try {
    out = ConvertirConfiguracionDelPunto(bytes, amounts, "SPTOMAIN.CFG");
  } catch (const EReconversionError&) {
    // A file that is not whole records, or an amount too large to hold.
    return 0;
  }
  if (size < static_cast<size_t>(kTamanoRegistroEstacion) || size % kTamanoRegistroEstacion != 0) std::abort();
  if (out.size() != size) std::abort();
  const RegNodoEstacion r = DecodificarRegistroEstacion(std::span<const uint8_t>(out).first(kTamanoRegistroEstacion));
  if (r.MaximoVueltoAllow != 99.99) std::abort();
  if (r.Desglose_Monedas[12] != "DOCE CENTIMOS Y" || r.Desglose_Factor[12] != 0.125) std::abort();
  for (size_t i = kTamanoRegistroEstacion; i < size; ++i) {
    if (out[i] != data[i]) std::abort();
  }
  if (ConvertirConfiguracionDelPunto(bytes, amounts, "SPTOMAIN.CFG") != out) std::abort();
  return 0;
}
