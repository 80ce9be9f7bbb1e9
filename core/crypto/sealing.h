// Keys and seals (libsodium): a random secret key, a MAC under it, a key
// derived from a passphrase (Argon2id) and a file encrypted whole under that
// key (XChaCha20-Poly1305 secret stream). Display-free; a failure raises
// ESealError with the text the user reads.
//
// A sealed file: "KELVOSEL", a version byte, the Argon2id cost (operations
// as 4 bytes, memory as 8, little-endian), its 16-byte salt, the stream's
// 24-byte header, then chunks of at most 64 KiB, each as its 4-byte length
// and its ciphertext; the first chunk authenticates every byte before it
// and the last carries the final tag, so a file cut short, lengthened or
// edited anywhere does not open.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace sealing {

class ESealError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The passphrase did not open the file (or its first chunk was damaged:
// the two cannot be told apart).
class EWrongPassphrase : public ESealError {
 public:
  using ESealError::ESealError;
};

inline constexpr std::size_t kKeyBytes = 32;
using TKey = std::array<uint8_t, kKeyBytes>;
using TMac = std::array<uint8_t, 32>;

// A key drawn from the system's random source.
TKey RandomKey();

// The MAC (HMAC-SHA-512-256) of `bytes` under `key`, and its check in
// constant time; a `mac` of another size never matches.
TMac Mac(const TKey& key, std::span<const uint8_t> bytes);
bool MacMatches(const TKey& key, std::span<const uint8_t> bytes, std::span<const uint8_t> mac);

// Lower-case hex, and back (nothing for a text that is not exactly that).
std::string ToHex(std::span<const uint8_t> bytes);
std::optional<TKey> KeyFromHex(const std::string& text);

// The cost of deriving a key from a passphrase.
struct TPassphraseCost {
  uint64_t Operations = 0;
  std::size_t Memory = 0;  // bytes
};
// About a second on a desktop (libsodium's moderate limits).
TPassphraseCost DesktopCost();
// The cost new seals use: DesktopCost unless a test lowered it.
TPassphraseCost SealCost();
void SetSealCostForTests(TPassphraseCost cost);

inline constexpr std::size_t kSaltBytes = 16;
// The key of `passphrase` with `salt` (Argon2id). Raises ESealError for a
// cost outside libsodium's limits or when memory runs out.
TKey DeriveKey(const std::string& passphrase, std::span<const uint8_t, kSaltBytes> salt, TPassphraseCost cost);

// Seals the file `plain` into `sealed` (created, never overwritten) under a
// key derived from `passphrase` with a fresh salt at SealCost().
void SealFile(const std::string& plain, const std::string& sealed, const std::string& passphrase);
// Opens `sealed` into `plain` (created). Raises EWrongPassphrase when the
// passphrase does not open it and ESealError for damage; `plain` is removed
// on any failure. A cost above SealCost (four times its operations, its
// memory) is refused as damage before any derivation.
void OpenSealedFile(const std::string& sealed, const std::string& plain, const std::string& passphrase);
// Whether the file starts as a sealed file does.
bool IsSealedFile(const std::string& path);

}  // namespace sealing
