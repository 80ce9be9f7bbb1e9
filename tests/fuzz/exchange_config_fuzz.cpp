// A configuration file "qzMatConfig.CFG" travels in packages and lies on
// disks anyone can write: any bytes must read either as one record whose
// image, written again, reads back the same, or as the zero record with
// the message of a file that is not valid.
// Input: the file's bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/branch_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("kelvo-config-fuzz-" + std::to_string(::getpid()) + ".CFG")).string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::string error;
  const TRegCasaMatriz r = LeerRegCasaMatriz(path, error);
  if (size != kRegCasaMatrizSize) {
    if (error.empty() || !r.DepositoMatriz.empty() || r.AllowModSistemas) std::abort();
    return 0;
  }
  if (!error.empty()) std::abort();
  const std::vector<uint8_t> image = EncodeRegCasaMatriz(r);
  if (image.size() != kRegCasaMatrizSize) std::abort();
  if (EncodeRegCasaMatriz(DecodeRegCasaMatriz(image)) != image) std::abort();
  return 0;
}
