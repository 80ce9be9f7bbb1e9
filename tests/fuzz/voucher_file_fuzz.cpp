// An accounting voucher file comes from the accounting product, or from a
// damaged disk: any bytes must either be refused (short, or a date that is
// not a number) or read to a voucher whose date is a finite number and
// whose fields are those bytes at their offsets.
// Input: the file's bytes, any length.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "closing/anulacion_comprobantes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto node = LeerComprobante(std::span<const uint8_t>(data, size));
  if (size < kRegComprobanteSize) {
    if (node) std::abort();
    return 0;
  }
  if (!node) return 0;
  if (!std::isfinite(node->LastUpdate) || node->TipoNodo != data[1]) std::abort();
  // The date decides alone: a voucher is never both covering and not.
  const bool outside = FueraDeComprobantes({*node}, 0, node->LastUpdate);
  if (node->TipoNodo == 2 && node->LastUpdate > 0 && outside) std::abort();
  return 0;
}
