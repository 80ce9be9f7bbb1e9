// The fiscal printer's header and footer files (SEncabezados.CFG,
// SPiePagina.CFG in the company's fiscal folder) are edited by hand as
// well: any bytes read as lines, each model's plan sends at most its lines,
// and the lines written back read back as many.
// Input: one byte choosing the file, then its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/settings.h"
#include "fiscal/station_record.h"
#include "fiscal/windows/header_lines.h"
#include "tests/fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char* name = data[0] % 2 == 0 ? FILEPIEPAGINA : FILETOTALIZAR;
  TKelvoSettings& s = Settings();
  s.EXTCONFIG = ".CFG";
  const TFuzzFile file(data + 1, size - 1, std::string(name) + s.EXTCONFIG);
  if (file.Path().empty()) return 0;
  s.DATABASEPATH = file.Folder();
  s.DATAPATH.clear();
  s.PATHFISCAL.clear();
  std::vector<std::string> lines;
  if (!LeerLineasFiscales(name, lines)) std::abort();
  for (int model = 0; model <= 12; ++model) {
    const TEnvioEncabezados plan = PlanEncabezados(model);
    for (int i = 1; i <= plan.Encabezados + plan.Pies; ++i) {
      const std::string sent = LineaAEnviar(lines, i, plan.LineaVacia);
      if (i > static_cast<int>(lines.size()) && sent != plan.LineaVacia) std::abort();
    }
  }
  try {
    GrabarLineasFiscales(name, lines);
  } catch (const std::runtime_error&) {
    return 0;  // a character the printer cannot print: nothing written
  }
  std::vector<std::string> again;
  if (!LeerLineasFiscales(name, again) || again.size() != lines.size()) std::abort();
  return 0;
}
