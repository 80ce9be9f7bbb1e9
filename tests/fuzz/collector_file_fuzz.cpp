// A data collector's file comes from outside: any bytes, under any layout,
// must either be refused with the file's message (and give no entry) or
// read to at most 32,000 entries whose serials each point at an entry.
// Input: two bytes choosing the layout, then the file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "documents/worksheets/collector_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  TCollectorSettings s;
  s.LongSeparador = data[0] & 1;
  // A string moved in: g++ 12 takes a literal copied over the default for a
  // read of unset bytes (-Wmaybe-uninitialized) in optimised builds.
  s.Separador = std::string((data[0] & 2) ? "#9" : ";");
  s.SeparadorDecimal = (data[0] >> 2) % 3;
  s.Decimales = (data[0] >> 4) % 4;
  s.CampoCodigo = (data[1] & 3) == 0 ? 0 : data[1] % 31;
  s.CampoCantidad = (data[1] >> 2) % 22;
  s.CampoLote = (data[1] >> 3) % 4;
  s.CampoTalla = (data[1] >> 5) % 3;
  s.CampoSerial = (data[1] >> 6) % 3;
  s.CampoCosto = (data[0] >> 6) % 3;
  TCollectorImport import(s, nullptr);
  import.CostoInclude = true;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  try {
    import.ReadBytes(bytes, "DATOS.TXT");
  } catch (const ECollectorFileError&) {
    if (!import.Entries().empty()) std::abort();
    return 0;
  }
  if (import.Entries().size() > static_cast<std::size_t>(TCollectorImport::kMaxItems)) std::abort();
  for (const TNodoAjusteSerial& serial : import.Seriales()) {
    if (serial.NLinea < 0 || static_cast<std::size_t>(serial.NLinea) >= import.Entries().size()) std::abort();
  }
  for (const TNodoImportacion& entry : import.Entries()) {
    if (entry.Codigo.empty() || entry.Ctd < Currency()) std::abort();
  }
  return 0;
}
