// The MAC check of a package's manifest: any bytes as "Paquete.mac" beside
// any manifest must be refused unless they are the MAC of that manifest
// under the key, and the right MAC is never refused.
// Input: a length byte n, then n bytes of "Paquete.mac", then the manifest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/crypto/sealing.h"
#include "exchange/package_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t mac_size = data[0] < size - 1 ? data[0] : size - 1;
  const std::string_view mac(reinterpret_cast<const char*>(data + 1), mac_size);
  const std::string_view manifest(reinterpret_cast<const char*>(data + 1 + mac_size), size - 1 - mac_size);
  sealing::TKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 7 + 1);
  const std::string right =
      sealing::ToHex(sealing::Mac(key, {reinterpret_cast<const uint8_t*>(manifest.data()), manifest.size()}));
  const bool matches = ManifestMacMatches(key, manifest, mac);
  std::string given(mac);
  if (!given.empty() && given.back() == '\n') given.pop_back();
  for (char& c : given) c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
  if (matches != (given == right)) std::abort();
  if (!ManifestMacMatches(key, manifest, right) || !ManifestMacMatches(key, manifest, right + "\n")) std::abort();
  return 0;
}
