// The point-of-sale program's main configuration "SPTOMAIN.CFG" in a
// reconversion: its first station record gets the five limit amounts
// converted, the largest change allowed set to 99.99 and the new
// denomination table; every other byte of the file stays as it was (the
// file belongs to the point-of-sale program).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class TReconversionAmounts;

inline constexpr const char* kPosConfigName = "SPTOMAIN.CFG";
// The unconverted file kept while its unit runs, so that a unit redone
// after a kill starts again from the same bytes.
inline constexpr const char* kPosConfigOriginal = "SPTOMAIN.RCV";

// The denominations written into entries 1 to 15 (names cut to 15).
struct TDenominacion {
  const char* Nombre;
  double Valor;
};
const std::vector<TDenominacion>& DenominacionesReconversion();

// "El archivo <path> del punto de venta está dañado." — the file is not a
// whole number of station records.
std::string PosConfigDamagedText(const std::string& path);

// The file `bytes` with its first record converted. `path` names the file
// in the error (EReconversionError) raised for a file that is not one or
// more whole records.
std::vector<uint8_t> ConvertirConfiguracionDelPunto(std::span<const uint8_t> bytes,
                                                    const TReconversionAmounts& amounts, const std::string& path);

// ActualizarConfiguracionDelPunto: converts "SPTOMAIN.CFG" of the stored
// folder `vuzazu` (the point of sale's data folder) when it exists. The
// original is kept aside first and the converted file written durably, so
// a kill at any moment leaves the original, or the converted file with the
// original beside it (a redo converts from the original again). Raises
// EReconversionError naming the file when it is damaged or cannot be
// written; nothing is changed then.
void ActualizarConfiguracionDelPunto(const std::string& vuzazu, const TReconversionAmounts& amounts);
// Removes the kept original once the folder's marker is written.
void OlvidarConfiguracionOriginal(const std::string& vuzazu);
