// A received package is any bytes someone put in "RECIBOS\": checking and
// unpacking it must refuse it with a message or unpack exactly what its
// manifest lists, never crash, and leave the staging folder empty on a
// refusal. The same bytes are tried as an initialization package (with a
// fixed passphrase, sealed at the lowest cost) and as a branch's document
// package (under a fixed key).
// Input: the package file's bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/crypto/sealing.h"
#include "exchange/exchange_error.h"
#include "exchange/package_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  static const fs::path root = fs::temp_directory_path() / ("kelvo-exchange-fuzz-" + std::to_string(::getpid()));
  fs::create_directories(root);
  sealing::SetSealCostForTests({1, 8192});
  const std::string staging = (root / "staging").string() + "/";
  for (const char* name : {"INITSUC7.ZIP", "SUCENV110202403050007.ZIP"}) {
    const std::string path = (root / name).string();
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    TPackageExpectation expected;
    expected.Passphrase = "clave-secreta-larga";
    expected.Clave = [](int) {
      sealing::TKey key{};
      for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 7 + 1);
      return std::optional<sealing::TKey>(key);
    };
    try {
      const TPackageManifest manifest = UnpackPackage(path, expected, staging);
      for (const TPackageEntry& entry : manifest.Archivos) {
        if (fs::file_size(staging + entry.Nombre) != entry.Bytes) std::abort();
      }
    } catch (const EExchangeError&) {
      for (const auto& left : fs::directory_iterator(staging)) {
        if (left.path().filename() != "nuxtor.lck") std::abort();
      }
    }
    fs::remove(path);
  }
  return 0;
}
