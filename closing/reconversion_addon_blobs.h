// The BLOB fields of the repair and import add-ons in a reconversion, as
// byte images at fixed offsets (little-endian; fixed-point amounts are
// 64-bit counts of ten-thousandths, floats 8-byte doubles):
//   01 repair lines: 21 records of 1,552 bytes; MtoServ 1496, MtoManoObra
//      1504, MtoPieza 1512, IVA 1520, CtoPieza 1528 converted.
//   02 payment lines: 10 lines of 168 bytes; MontoBsViejos 144 (float) and
//      MontoPago 152 converted.
//   03 amounts by currency: 5 records of 64 bytes; Moneda 0, Factor 32,
//      CostoMonto 40, ImpuestoMonto 48.
//   04 taxes: 50 records of 136 bytes; BaseImp 88, TotalImp 112.
// The field's bytes are data of another program: an image of another size
// is refused rather than read half.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TReconversionAmounts;

// The image size of BLOB kind 1 to 4; 0 for another kind.
std::size_t AddonBlobSize(int kind);

// The new factor of currency `moneda`, `own` when it has none.
using TNewFactorOf = std::function<double(const std::string& moneda, double own)>;

// Converts the image `bytes` of kind `kind` in place. Returns whether the
// field must be written back (kinds 1 and 2 always; 3 and 4 when a record
// had an amount above 0). Raises EReconversionError with `where` (table,
// record and field) when the image is not of the kind's size.
bool ConvertirBlobComplemento(int kind, std::vector<uint8_t>& bytes, const TReconversionAmounts& amounts,
                              const TNewFactorOf& new_factor, const std::string& where);

// "El campo <where> no tiene el formato esperado; no se convirtió."
std::string AddonBlobDamagedText(const std::string& where);
