// The keys of the exchange tests: a fixed branch key (and another one), the
// secret and expectation that go with it, and the initialization packages'
// passphrase. Sealing runs at its lowest cost in these tests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/crypto/sealing.h"
#include "exchange/package_file.h"

namespace kelvo_test {

inline sealing::TKey BranchKey(uint8_t seed = 1) {
  sealing::TKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(seed + i * 7);
  return key;
}
inline std::string BranchKeyHex(uint8_t seed = 1) { return sealing::ToHex(BranchKey(seed)); }
inline TPackageSecret BranchSecret(uint8_t seed = 1) { return {BranchKey(seed), {}}; }
inline std::function<std::optional<sealing::TKey>(int)> BranchKeys(uint8_t seed = 1) {
  return [seed](int) { return std::optional<sealing::TKey>(BranchKey(seed)); };
}
inline constexpr const char* kPassphrase = "frase-de-paso-larga";

}  // namespace kelvo_test
