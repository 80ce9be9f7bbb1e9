// A company's print formats are files of its layout folders, copied between
// companies and edited by hand: a format's settings (.PFG, 820 bytes), its
// conditions (.CON), its copy count (.CFG) and the formula lists of the
// layout root (VIMP_<family>F.PFG). Whatever their bytes, the listing either
// refuses with the format file's message and leaves the list as it was, or
// lists only formats with copies; the text files read as lines.
// Input: two bytes, the length n of the settings file (little-endian), its n
// bytes, then the conditions up to a zero byte, then the text read as the
// copy count and the formula list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/print_formats.h"
#include "core/settings.h"
#include "printing/stored_formats.h"
#include "tests/fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t settings_size = std::min<size_t>(data[0] | (size_t(data[1]) << 8), size - 2);
  const uint8_t* rest = data + 2 + settings_size;
  const size_t rest_size = size - 2 - settings_size;
  const void* zero = std::memchr(rest, 0, rest_size);
  const size_t conditions_size = zero ? static_cast<const uint8_t*>(zero) - rest : rest_size;
  const uint8_t* text = rest + conditions_size + (zero ? 1 : 0);
  const size_t text_size = rest_size - conditions_size - (zero ? 1 : 0);

  TKelvoSettings& s = Settings();
  const TFuzzFile file(data + 2, settings_size, "FACTURA" + s.PRINTCFG);
  if (file.Path().empty() || !file.Add("FACTURA" + s.EXTCONTAB, rest, conditions_size) ||
      !file.Add("FACTURA.CFG", text, text_size) || !file.Add("VIMP_VF" + s.PRINTCFG, text, text_size))
    return 0;
  s.DATABASEPATH = file.Folder();
  s.REPORTCONFIGPATH.clear();
  TListaFormatos list;
  list.push_back(std::make_unique<RegLoadFormatos>());  // an entry of before
  const RegLoadFormatos* before = list.front().get();
  try {
    LoadTransaccionesForPrint(data[0] & 1, 0, 0, list, data[1] & 1);
  } catch (const EPrintFormatError& error) {
    if (list.size() != 1 || std::strstr(error.what(), "FACTURA") == nullptr) std::abort();
  }
  // The whole list is ordered by print order, the entry of before included.
  for (const auto& entry : list) {
    if (entry.get() != before && entry->DataFile.NCopias <= 0) std::abort();
  }
  ReadCopyCountFile(file.Folder() + "FACTURA.CFG");
  ReadFormulaList(file.Folder() + "VIMP_VF" + s.PRINTCFG);
  return 0;
}
