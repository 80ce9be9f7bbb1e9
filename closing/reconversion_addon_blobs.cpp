/*
 * Converts the amounts inside fixed-layout record images held as raw bytes. The kind selects a
 * layout, the length is checked against it, and the records are then edited in order in the
 * caller's buffer, each through a span of its own. Money goes through TReconversionAmounts and
 * currency factors through the callback. An exception can leave the buffer partly converted, so a
 * caller must store it only after a normal return.
 */
#include "closing/reconversion_addon_blobs.h"

#include <span>
#include <stdexcept>

#include "closing/reconversion_amounts.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/currency.h"

namespace {

struct TLayout {
  std::size_t Records;
  std::size_t Size;
};

TLayout LayoutOf(int kind) {
  switch (kind) {
    case 1: return {21, 1552};
    case 2: return {10, 168};
    case 3: return {5, 64};
    case 4: return {50, 136};
    // Zero records mark an unknown kind; the conversion tests for that, as an empty image would
    // otherwise match the size 0.
    default: return {0, 0};
  }
}

Currency ReadAmount(std::span<const uint8_t> b, std::size_t offset) {
  return Currency::FromScaled(nuxtor::ReadI64(b, offset));
}

void ConvertAmountAt(std::span<uint8_t> b, std::size_t offset, const TReconversionAmounts& amounts,
                     const std::string& where) {
  nuxtor::WriteI64(b, offset, amounts.Amount(ReadAmount(b, offset), where).Scaled());
}

}  // namespace

std::size_t AddonBlobSize(int kind) {
  const TLayout layout = LayoutOf(kind);
  return layout.Records * layout.Size;
}

std::string AddonBlobDamagedText(const std::string& where) {
  return "El campo " + where + " no tiene el formato esperado; no se convirtió.";
}

bool ConvertirBlobComplemento(int kind, std::vector<uint8_t>& bytes, const TReconversionAmounts& amounts,
                              const TNewFactorOf& new_factor, const std::string& where) {
  const TLayout layout = LayoutOf(kind);
  // Kind 4, for example, needs exactly 50 * 136 = 6800 bytes; this check keeps the fixed offsets
  // below inside the buffer.
  if (layout.Records == 0 || bytes.size() != layout.Records * layout.Size)
    throw EReconversionError(AddonBlobDamagedText(where));
  bool write = kind == 1 || kind == 2;
  for (std::size_t i = 0; i < layout.Records; ++i) {
    const std::span<uint8_t> r(bytes.data() + i * layout.Size, layout.Size);
    switch (kind) {
      case 1:
        for (const std::size_t offset : {1496u, 1504u, 1512u, 1520u, 1528u}) ConvertAmountAt(r, offset, amounts, where);
        break;
      case 2:
        nuxtor::WriteDouble(r, 144, amounts.Amount(nuxtor::ReadDouble(r, 144), where));
        ConvertAmountAt(r, 152, amounts, where);
        break;
      case 3: {
        // A record whose amount at 40 is not above zero is left whole, its factor included.
        if (ReadAmount(r, 40) <= Currency()) break;
        write = true;
        const int32_t moneda = nuxtor::ReadI32(r, 0);
        // Currency 1 has its amounts divided; another currency keeps its amounts and gets a new
        // factor at 32.
        if (moneda == 1) {
          ConvertAmountAt(r, 40, amounts, where);
          ConvertAmountAt(r, 48, amounts, where);
        } else {
          const double own = ReadAmount(r, 32).ToDouble();
          Currency converted;
          try {
            converted = Currency::FromDouble(new_factor(std::to_string(moneda), own));
          } catch (const std::overflow_error&) {
            // A factor no amount can hold: the record is damaged.
            throw EReconversionError(AddonBlobDamagedText(where));
          }
          nuxtor::WriteI64(r, 32, converted.Scaled());
        }
        break;
      }
      case 4:
        // The amount at 88 decides for both: when it is not above zero, the one at 112 also stays
        // as it was.
        if (ReadAmount(r, 88) <= Currency()) break;
        write = true;
        ConvertAmountAt(r, 88, amounts, where);
        ConvertAmountAt(r, 112, amounts, where);
        break;
      default:
        break;
    }
  }
  return write;
}
