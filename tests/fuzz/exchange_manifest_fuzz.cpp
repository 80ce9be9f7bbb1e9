// A package's manifest is read only once its MAC is found right, but the
// reader must still take any bytes: a sound manifest or nothing, never a
// crash; what it reads is written back to the same manifest.
// Input: the bytes of "Paquete.json".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "exchange/package_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<TPackageManifest> manifest = ParseManifest(text);
  if (!manifest) return 0;
  const std::optional<TPackageManifest> again = ParseManifest(ManifestText(*manifest));
  if (!again || again->Id != manifest->Id || again->Secuencia != manifest->Secuencia ||
      again->Sucursal != manifest->Sucursal || again->Archivos.size() != manifest->Archivos.size() ||
      again->Documentos != manifest->Documentos) {
    std::abort();
  }
  return 0;
}
