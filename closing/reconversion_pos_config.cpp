/*
 * Rewrites the first station record of a point-of-sale configuration file for the new currency.
 * ActualizarConfiguracionDelPunto chooses the source bytes, ConvertirConfiguracionDelPunto decodes
 * the record, changes it, encodes it again and copies just the changed fields over the old bytes,
 * and the result is written back. The kept original tells a repeated run that the main file may
 * already be converted, so it must outlive the run of its unit.
 */
#include "closing/reconversion_pos_config.h"

#include <algorithm>

#include "closing/reconversion_amounts.h"
#include "closing/reconversion_files.h"
#include "core/data/table_paths.h"
#include "core/path_mapper.h"
#include "fiscal/station_record.h"

namespace {

// The fields a reconversion changes, as byte ranges of the record.
std::vector<std::pair<int, int>> ChangedRanges() {
  // These names are matched against the record's field table. A name without a match is passed
  // over silently, and that field's new value would then never reach the file.
  static const char* const kFields[] = {"MontoMaximoVales",   "MontoMaximoDeposito", "MinimoMontoCheque",
                                        "MinimoMontoTDebito", "MinimoMontoTCredito", "MaximoVueltoAllow",
                                        "Desglose_Monedas",   "Desglose_Factor"};
  std::vector<std::pair<int, int>> ranges;
  for (const TCampoEstacion& field : CamposRegistroEstacion()) {
    if (std::find(std::begin(kFields), std::end(kFields), field.Nombre) != std::end(kFields))
      ranges.emplace_back(field.Offset, field.Ancho);
  }
  return ranges;
}

}  // namespace

const std::vector<TDenominacion>& DenominacionesReconversion() {
  static const std::vector<TDenominacion> table = {
      {"QUINIENTOS BS.F", 500},       {"DOSCIENTOS BS.F", 200},      {"CIEN BS.F", 100},
      {"CINCUENTA BS.F", 50},         {"VEINTE BS.F", 20},           {"DIEZ BS.F", 10},
      {"CINCO BS.F", 5},              {"DOS BS.F", 2},               {"UN BS.F", 1},
      {"CINCUENTA CENTIMOS", 0.50},   {"VEINTICINCO CENTIMOS", 0.25}, {"DOCE CENTIMOS Y 1/2", 0.125},
      {"DIEZ CENTIMOS", 0.10},        {"CINCO CENTIMOS", 0.05},      {"UN CENTIMO", 0.01}};
  return table;
}

std::string PosConfigDamagedText(const std::string& path) {
  return "El archivo " + path + " del punto de venta está dañado.";
}

std::vector<uint8_t> ConvertirConfiguracionDelPunto(std::span<const uint8_t> bytes,
                                                    const TReconversionAmounts& amounts, const std::string& path) {
  const std::size_t size = kTamanoRegistroEstacion;
  // The first test also catches an empty file, whose remainder would be zero.
  if (bytes.size() < size || bytes.size() % size != 0) throw EReconversionError(PosConfigDamagedText(path));
  RegNodoEstacion r = DecodificarRegistroEstacion(bytes.first(size));
  for (double* amount : {&r.MontoMaximoVales, &r.MontoMaximoDeposito, &r.MinimoMontoCheque, &r.MinimoMontoTDebito,
                         &r.MinimoMontoTCredito})
    *amount = amounts.Amount(*amount, path);
  r.MaximoVueltoAllow = 99.99;
  // Entries count from 1. All 25 are emptied because the new table fills only 15, and old
  // denominations would otherwise stay in 16 to 25.
  for (int i = 1; i <= 25; ++i) {
    r.Desglose_Monedas[static_cast<std::size_t>(i)].clear();
    r.Desglose_Factor[static_cast<std::size_t>(i)] = 0;
  }
  int entry = 1;
  for (const TDenominacion& d : DenominacionesReconversion()) {
    // "DOCE CENTIMOS Y 1/2" is stored as "DOCE CENTIMOS Y".
    r.Desglose_Monedas[static_cast<std::size_t>(entry)] = std::string(d.Nombre).substr(0, 15);
    r.Desglose_Factor[static_cast<std::size_t>(entry)] = d.Valor;
    ++entry;
  }
  const std::vector<uint8_t> image = CodificarRegistroEstacion(r);
  std::vector<uint8_t> out(bytes.begin(), bytes.end());
  // Only the changed fields are copied from the new image: bytes the
  // codec does not carry (after a text's length, say) stay.
  for (const auto& [offset, width] : ChangedRanges())
    std::copy_n(image.begin() + offset, width, out.begin() + offset);
  return out;
}

void ActualizarConfiguracionDelPunto(const std::string& vuzazu, const TReconversionAmounts& amounts) {
  const std::string folder = WithPathDelimiter(vuzazu);
  const std::string path = folder + kPosConfigName;
  const std::string original = folder + kPosConfigOriginal;
  std::string bytes;
  // A kept original means that an earlier attempt got at least that far. Reading the main file
  // then could convert the amounts a second time.
  const bool kept = FileExists(original);
  if (!kept && !FileExists(path)) return;
  if (!ReadWholeFile(kept ? original : path, bytes))
    throw EReconversionError(PosConfigDamagedText(ResolvePath(kept ? original : path)));
  // Converted before anything is written: a damaged file changes nothing.
  const std::vector<uint8_t> converted = ConvertirConfiguracionDelPunto(
      {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, amounts, ResolvePath(path));
  if (!kept) WriteFileDurably(original, bytes);
  WriteFileDurably(path, std::string(converted.begin(), converted.end()));
}

// From here on the next call of ActualizarConfiguracionDelPunto takes the main file as
// unconverted, so calling this too early lets a redo convert it twice.
void OlvidarConfiguracionOriginal(const std::string& vuzazu) {
  const std::string original = WithPathDelimiter(vuzazu) + kPosConfigOriginal;
  if (FileExists(original)) std::remove(ResolvePath(original).c_str());
}
