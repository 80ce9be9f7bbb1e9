/*
 * Converts the company's financing defaults between RegConfigGiros and a fixed byte layout, and
 * reads and writes the file that holds it. Encoder and decoder share the offsets below, so a
 * changed offset no longer fits files already stored. A read checks the byte count before
 * decoding; a write encodes first, so a failure there leaves the old file in place. The decoder
 * reports bad bytes as std::invalid_argument, which ReadConfigGiros turns into
 * EFinancingFileError. Falling back to InitValoresDefecto is left to the caller.
 */
#include "documents/payments/financing_defaults.h"

#include <cmath>
#include <fstream>

#include "core/atomic_file.h"
#include "core/path_mapper.h"
#include "core/record_bytes.h"
#include "core/settings.h"
#include "engine/storage/byte_order.h"

namespace {

// The doubles stand at multiples of 8, so a single byte in front of one leaves a gap: Tipo fills
// byte 0 and bytes 1 to 7 stay unused.
constexpr std::size_t kTipo = 0;
constexpr std::size_t kMtoInicial = 8;
constexpr std::size_t kTasaInteres = 16;
constexpr std::size_t kModifTasa = 24;
constexpr std::size_t kTasaManejo = 32;
constexpr std::size_t kModifManejo = 40;
constexpr std::size_t kExtraGiros = 48;
constexpr std::size_t kModifExtra = 56;
constexpr std::size_t kNoCuotasExtras = 64;
constexpr std::size_t kNoCuotas = 72;
constexpr std::size_t kModifCuotas = 80;
constexpr std::size_t kActivarFijo = 81;
constexpr std::size_t kPrintGiros = 82;
// The length byte and 255 characters run from 83 to 338; bytes 339 to 343 pad up to the double at
// 344.
constexpr std::size_t kStringGiros = 83;
constexpr std::size_t kDiasGiros = 344;
constexpr std::size_t kNameExtras = 352;
constexpr std::size_t kIsLoaded = 608;
constexpr std::size_t kActivarIVA = 609;
constexpr std::size_t kShortTextCapacity = 255;
constexpr const char* kRecordName = "SFinanciamiento";

// A whole number the record keeps as a double (counts and days).
int32_t ReadWholeDouble(std::span<const uint8_t> bytes, std::size_t offset) {
  const double value = nuxtor::ReadDouble(bytes, offset);
  // Tested before the cast, because converting NaN or a value beyond int32_t is undefined in C++;
  // 1e9 lies inside that type's range.
  if (!std::isfinite(value) || std::fabs(value) > 1e9) {
    throw std::invalid_argument(std::string(kRecordName) + " dañado: número fuera de rango en el byte " +
                                std::to_string(offset));
  }
  // A fraction is dropped, not refused: 12.9 is read as 12.
  return static_cast<int32_t>(std::trunc(value));
}

}  // namespace

// The array starts zeroed, which is what fills the gaps and the 502 bytes after ActivarIVA (610 to
// 1111).
std::array<uint8_t, kRegConfigGirosSize> EncodeConfigGiros(const RegConfigGiros& record) {
  std::array<uint8_t, kRegConfigGirosSize> bytes{};
  const std::span<uint8_t> out(bytes);
  nuxtor::WriteU8(out, kTipo, record.Tipo);
  WriteDoubleAmount(out, kMtoInicial, record.MtoInicial);
  WriteDoubleAmount(out, kTasaInteres, record.TasaInteres);
  WriteBoolean(out, kModifTasa, record.ModifTasa);
  WriteDoubleAmount(out, kTasaManejo, record.TasaManejo);
  WriteBoolean(out, kModifManejo, record.ModifManejo);
  WriteDoubleAmount(out, kExtraGiros, record.ExtraGiros);
  WriteBoolean(out, kModifExtra, record.ModifExtra);
  nuxtor::WriteDouble(out, kNoCuotasExtras, record.NoCuotasExtras);
  nuxtor::WriteDouble(out, kNoCuotas, record.NoCuotas);
  WriteBoolean(out, kModifCuotas, record.ModifCuotas);
  WriteBoolean(out, kActivarFijo, record.ActivarFijo);
  WriteBoolean(out, kPrintGiros, record.PrintGiros);
  WriteShortText(out, kStringGiros, kShortTextCapacity, record.StringGiros);
  nuxtor::WriteDouble(out, kDiasGiros, record.DiasGiros);
  WriteShortText(out, kNameExtras, kShortTextCapacity, record.NameExtras);
  nuxtor::WriteU8(out, kIsLoaded, 0);  // a reader's mark, never stored
  WriteBoolean(out, kActivarIVA, record.ActivarIVA);
  return bytes;
}

// The size test comes first because the reads go up to byte 609. A longer span is accepted and its
// tail ignored.
RegConfigGiros DecodeConfigGiros(std::span<const uint8_t> bytes) {
  if (bytes.size() < kRegConfigGirosSize) {
    throw std::invalid_argument(std::string(kRecordName) + " incompleto");
  }
  RegConfigGiros record;
  record.Tipo = nuxtor::ReadU8(bytes, kTipo);
  record.MtoInicial = ReadDoubleAmount(bytes, kMtoInicial, kRecordName);
  record.TasaInteres = ReadDoubleAmount(bytes, kTasaInteres, kRecordName);
  record.ModifTasa = ReadBoolean(bytes, kModifTasa);
  record.TasaManejo = ReadDoubleAmount(bytes, kTasaManejo, kRecordName);
  record.ModifManejo = ReadBoolean(bytes, kModifManejo);
  record.ExtraGiros = ReadDoubleAmount(bytes, kExtraGiros, kRecordName);
  record.ModifExtra = ReadBoolean(bytes, kModifExtra);
  record.NoCuotasExtras = ReadWholeDouble(bytes, kNoCuotasExtras);
  record.NoCuotas = ReadWholeDouble(bytes, kNoCuotas);
  record.ModifCuotas = ReadBoolean(bytes, kModifCuotas);
  record.ActivarFijo = ReadBoolean(bytes, kActivarFijo);
  record.PrintGiros = ReadBoolean(bytes, kPrintGiros);
  record.StringGiros = ReadShortText(bytes, kStringGiros, kShortTextCapacity);
  record.DiasGiros = ReadWholeDouble(bytes, kDiasGiros);
  record.NameExtras = ReadShortText(bytes, kNameExtras, kShortTextCapacity);
  record.IsLoaded = ReadBoolean(bytes, kIsLoaded);
  record.ActivarIVA = ReadBoolean(bytes, kActivarIVA);
  return record;
}

// Fields not named here keep the struct's own defaults, so Tipo 0 gives simple interest. The Modif
// flags matter because the rates start at zero: InitInteresSimple in financing_plan.cpp hides a
// row that has neither a value nor leave to change it.
RegConfigGiros InitValoresDefecto() {
  RegConfigGiros record;
  record.ModifTasa = true;
  record.ModifManejo = true;
  record.ModifExtra = true;
  record.ModifCuotas = true;
  record.NoCuotas = 12;
  record.DiasGiros = 30;
  record.NameExtras = kGastosDeCobranza;
  return record;
}

std::string ConfigGirosFile() {
  const TKelvoSettings& s = Settings();
  return s.DATABASEPATH + s.DATAPATH + "SFinanciamiento" + s.EXTCONFIG;
}

bool ConfigGirosExists() { return FileExists(ConfigGirosFile()); }

RegConfigGiros ReadConfigGiros() {
  const std::string stored = ConfigGirosFile();
  std::ifstream in(ResolvePath(stored), std::ios::binary);
  if (!in) throw EFinancingFileError("No se puede abrir el archivo " + stored);
  std::array<uint8_t, kRegConfigGirosSize> bytes{};
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A read that meets the end of the file fails but still reports its count, so the size is judged
  // by gcount. Bytes beyond the record are not looked at.
  const auto got = static_cast<std::size_t>(in.gcount());
  if (got < kRegConfigGirosSize) {
    throw EFinancingFileError("El archivo " + stored + " está incompleto: " + std::to_string(got) + " de " +
                              std::to_string(kRegConfigGirosSize) + " bytes");
  }
  try {
    return DecodeConfigGiros(bytes);
  } catch (const std::invalid_argument& error) {
    throw EFinancingFileError("El archivo " + stored + " está dañado: " + error.what());
  }
}

void WriteConfigGiros(const RegConfigGiros& record) {
  const std::string stored = ConfigGirosFile();
  const auto bytes = EncodeConfigGiros(record);
  const std::string error = WriteFileReplacing(ResolvePath(stored), bytes);
  if (!error.empty()) throw EFinancingFileError("No se puede escribir el archivo " + stored + ": " + error);
}
