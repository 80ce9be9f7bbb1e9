/*
 * Encrypts a file under a passphrase and opens it again with libsodium, next to small helpers for
 * random keys, MACs and hexadecimal text. A sealed file is a readable prefix (magic, version,
 * derivation cost, salt, stream header) followed by encrypted chunks, each after its 4-byte
 * length. SealFile and OpenSealedFile derive the key from the passphrase and the prefix, and the
 * first chunk authenticates that prefix. The last chunk carries the final tag, which tells a
 * complete file from a cut one. Failures are reported as exceptions.
 */
#include "core/crypto/sealing.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace sealing {

namespace {

constexpr char kMagic[8] = {'K', 'E', 'L', 'V', 'O', 'S', 'E', 'L'};
constexpr uint8_t kVersion = 1;
constexpr std::size_t kChunk = 1 << 16;
// Layout: magic at 0, version at 8, operations at 9 (4 bytes), memory at 13 (8 bytes), salt at 21,
// then the stream header. The literal offsets used below depend on this order.
constexpr std::size_t kPrefixBytes =
    sizeof kMagic + 1 + 4 + 8 + kSaltBytes + crypto_secretstream_xchacha20poly1305_HEADERBYTES;
// Each encrypted chunk is 17 bytes longer than its plain text, so a full one takes 65,536 + 17 =
// 65,553 bytes.
constexpr std::size_t kMaxCipherChunk = kChunk + crypto_secretstream_xchacha20poly1305_ABYTES;

// Empty means the desktop cost. It sets the cost of new files and also the limit OpenSealedFile
// accepts.
std::optional<TPassphraseCost> g_cost;

void Init() {
  // The static runs sodium_init once, even with several threads. A failure is remembered too, so
  // later calls throw without trying again.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw ESealError("No es posible iniciar la biblioteca de cifrado.");
}

// Closes the descriptor on each way out of a function, exceptions included; -1 means there is
// nothing to close.
struct TFile {
  int fd = -1;
  ~TFile() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads up to `size` bytes (fewer only at the end of the file).
std::size_t ReadUpTo(int fd, uint8_t* data, std::size_t size) {
  // read may return less than asked before the end of the file, hence the loop. Callers rely on a
  // short count meaning the end.
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, data + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw ESealError(std::string("No es posible leer el archivo: ") + std::strerror(errno));
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void WriteAll(int fd, const uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    // A result of 0 counts as a failure, since retrying it could loop without progress.
    if (written <= 0) throw ESealError(std::string("No es posible escribir el archivo: ") + std::strerror(errno));
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

// Lowest byte first; bits beyond `bytes` are dropped. The length 65,553 (0x10011) is written as 11
// 00 01 00.
void PutLe(uint8_t* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLe(const uint8_t* in, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

}  // namespace

TKey RandomKey() {
  Init();
  TKey key;
  randombytes_buf(key.data(), key.size());
  return key;
}

TMac Mac(const TKey& key, std::span<const uint8_t> bytes) {
  Init();
  TMac mac;
  crypto_auth(mac.data(), bytes.data(), bytes.size(), key.data());
  return mac;
}

bool MacMatches(const TKey& key, std::span<const uint8_t> bytes, std::span<const uint8_t> mac) {
  Init();
  // crypto_auth_verify reads a fixed number of bytes from the pointer, so a shorter span must be
  // refused before the call.
  if (mac.size() != crypto_auth_BYTES) return false;
  return crypto_auth_verify(mac.data(), bytes.data(), bytes.size(), key.data()) == 0;
}

std::string ToHex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// Accepts both letter cases, though ToHex writes lower case. A wrong length or a single character
// that is no digit gives nullopt, not a partial key; "3f" becomes 3 × 16 + 15 = 63.
std::optional<TKey> KeyFromHex(const std::string& text) {
  if (text.size() != kKeyBytes * 2) return std::nullopt;
  TKey key;
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < kKeyBytes; ++i) {
    const int high = digit(text[2 * i]), low = digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    key[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return key;
}

TPassphraseCost DesktopCost() { return {crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE}; }

TPassphraseCost SealCost() { return g_cost.value_or(DesktopCost()); }

void SetSealCostForTests(TPassphraseCost cost) { g_cost = cost; }

// The same passphrase, salt and cost give the same key, which is why salt and cost travel in the
// prefix. The range check comes first, so that a failure of crypto_pwhash can be reported as lack
// of memory.
TKey DeriveKey(const std::string& passphrase, std::span<const uint8_t, kSaltBytes> salt, TPassphraseCost cost) {
  Init();
  if (cost.Operations < crypto_pwhash_OPSLIMIT_MIN || cost.Operations > crypto_pwhash_OPSLIMIT_MAX ||
      cost.Memory < crypto_pwhash_MEMLIMIT_MIN || cost.Memory > crypto_pwhash_MEMLIMIT_MAX) {
    throw ESealError("El costo de la clave del archivo no es válido.");
  }
  TKey key;
  if (crypto_pwhash(key.data(), key.size(), passphrase.data(), passphrase.size(), salt.data(), cost.Operations,
                    cost.Memory, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw ESealError("No hay memoria suficiente para derivar la clave del archivo.");
  }
  return key;
}

void SealFile(const std::string& plain, const std::string& sealed, const std::string& passphrase) {
  Init();
  TFile in, out;
  in.fd = ::open(plain.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in.fd < 0) throw ESealError("No es posible leer el archivo " + plain + ".");
  // O_EXCL refuses a target that already exists, so no file is overwritten; mode 0600 leaves
  // access to the owner alone.
  out.fd = ::open(sealed.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (out.fd < 0) throw ESealError("No es posible crear el archivo " + sealed + ".");
  const TPassphraseCost cost = SealCost();
  std::array<uint8_t, kPrefixBytes> prefix{};
  std::memcpy(prefix.data(), kMagic, sizeof kMagic);
  prefix[8] = kVersion;
  PutLe(prefix.data() + 9, cost.Operations, 4);
  PutLe(prefix.data() + 13, cost.Memory, 8);
  uint8_t* salt = prefix.data() + 21;
  randombytes_buf(salt, kSaltBytes);
  TKey key = DeriveKey(passphrase, std::span<const uint8_t, kSaltBytes>(salt, kSaltBytes), cost);
  crypto_secretstream_xchacha20poly1305_state state;
  // Writes the stream header into the prefix just behind the salt, so the prefix is complete only
  // after this call and cannot be written earlier.
  crypto_secretstream_xchacha20poly1305_init_push(&state, salt + kSaltBytes, key.data());
  // The stream state now holds what it needs; the key is wiped so that it does not linger on the
  // stack.
  sodium_memzero(key.data(), key.size());
  WriteAll(out.fd, prefix.data(), prefix.size());
  std::vector<uint8_t> buffer(kChunk), cipher(kMaxCipherChunk);
  std::size_t got = ReadUpTo(in.fd, buffer.data(), kChunk);
  bool first = true;
  for (;;) {
    // One byte ahead tells whether this chunk is the last.
    std::vector<uint8_t> next(kChunk);
    // Reads a whole chunk ahead, because the final tag must go on the last chunk itself. A file of
    // exactly 65,536 bytes finds nothing more and gives one final chunk; 70,000 bytes give 65,536
    // and then 4,464. An empty file still gets one final chunk with no content.
    const std::size_t next_got = got == kChunk ? ReadUpTo(in.fd, next.data(), kChunk) : 0;
    const bool last = next_got == 0;
    unsigned long long cipher_size = 0;
    // The prefix is passed as additional data with the first chunk only. The stream chains its
    // chunks, so that one binding covers the rest.
    crypto_secretstream_xchacha20poly1305_push(
        &state, cipher.data(), &cipher_size, buffer.data(), got, first ? prefix.data() : nullptr,
        first ? prefix.size() : 0,
        last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
    uint8_t length[4];
    PutLe(length, cipher_size, 4);
    WriteAll(out.fd, length, sizeof length);
    WriteAll(out.fd, cipher.data(), static_cast<std::size_t>(cipher_size));
    if (last) break;
    buffer.swap(next);
    got = next_got;
    first = false;
  }
  // Success is reported only once the system has accepted the data for storage; errors of close
  // are not looked at.
  if (::fsync(out.fd) != 0) throw ESealError(std::string("No es posible guardar el archivo: ") + std::strerror(errno));
}

void OpenSealedFile(const std::string& sealed, const std::string& plain, const std::string& passphrase) {
  Init();
  TFile in, out;
  in.fd = ::open(sealed.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in.fd < 0) throw ESealError("No es posible leer el archivo " + sealed + ".");
  const auto damaged = [] { return ESealError("está dañado o incompleto."); };
  std::array<uint8_t, kPrefixBytes> prefix{};
  if (ReadUpTo(in.fd, prefix.data(), prefix.size()) != prefix.size() ||
      std::memcmp(prefix.data(), kMagic, sizeof kMagic) != 0 || prefix[8] != kVersion) {
    throw damaged();
  }
  const TPassphraseCost cost{GetLe(prefix.data() + 9, 4), static_cast<std::size_t>(GetLe(prefix.data() + 13, 8))};
  // Nothing costs more than what this program seals with: a forged cost
  // cannot make the derivation take minutes or the memory of the machine.
  const TPassphraseCost allowed = SealCost();
  // With 3 operations allowed, 12 pass and 13 do not; memory gets no such margin. Lowering the
  // sealing cost therefore also shuts out files sealed earlier with more memory.
  if (cost.Operations > 4 * allowed.Operations || cost.Memory > allowed.Memory) throw damaged();
  const uint8_t* salt = prefix.data() + 21;
  TKey key = DeriveKey(passphrase, std::span<const uint8_t, kSaltBytes>(salt, kSaltBytes), cost);
  crypto_secretstream_xchacha20poly1305_state state;
  const int init = crypto_secretstream_xchacha20poly1305_init_pull(&state, salt + kSaltBytes, key.data());
  sodium_memzero(key.data(), key.size());
  if (init != 0) throw damaged();
  // Opened outside the try block on purpose of order: if the target already exists this throws
  // here, and the cleanup below does not delete a file this call did not create.
  out.fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (out.fd < 0) throw ESealError("No es posible crear el archivo " + plain + ".");
  try {
    std::vector<uint8_t> cipher(kMaxCipherChunk), buffer(kChunk);
    bool first = true;
    for (;;) {
      uint8_t length[4];
      const std::size_t got = ReadUpTo(in.fd, length, sizeof length);
      // Also catches a file cut between two chunks: the loop ends only on the final tag, so
      // running out of data before it counts as damage.
      if (got != sizeof length) throw damaged();
      const uint64_t size = GetLe(length, 4);
      // The length is not yet verified. Below 17 bytes no chunk can exist, and above the maximum
      // it would overrun the cipher buffer.
      if (size < crypto_secretstream_xchacha20poly1305_ABYTES || size > kMaxCipherChunk) throw damaged();
      if (ReadUpTo(in.fd, cipher.data(), size) != size) throw damaged();
      unsigned long long plain_size = 0;
      unsigned char tag = 0;
      if (crypto_secretstream_xchacha20poly1305_pull(&state, buffer.data(), &plain_size, &tag, cipher.data(), size,
                                                     first ? prefix.data() : nullptr, first ? prefix.size() : 0) != 0) {
        // A wrong key shows up at the first chunk. A changed prefix or first chunk fails the same
        // way and gets this message too; after one good chunk the passphrase is known to be right.
        if (first) throw EWrongPassphrase("La contraseña no es correcta.");
        throw damaged();
      }
      first = false;
      WriteAll(out.fd, buffer.data(), static_cast<std::size_t>(plain_size));
      if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) break;
    }
    uint8_t extra = 0;
    // Nothing may follow the final chunk, so even one extra byte rejects the file.
    if (ReadUpTo(in.fd, &extra, 1) != 0) throw damaged();
    if (::fsync(out.fd) != 0) throw ESealError(std::string("No es posible guardar el archivo: ") + std::strerror(errno));
  } catch (...) {
    ::close(out.fd);
    // Keeps the destructor of TFile from closing the same descriptor number again. The plain text
    // written so far is then removed, so a failed opening leaves no partial output.
    out.fd = -1;
    ::unlink(plain.c_str());
    throw;
  }
}

// Looks at the 8 magic bytes only; version and content are not checked. A path that cannot be
// opened, a symbolic link or a shorter file gives false, while a read error after opening throws.
bool IsSealedFile(const std::string& path) {
  TFile in;
  in.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in.fd < 0) return false;
  char magic[sizeof kMagic];
  return ReadUpTo(in.fd, reinterpret_cast<uint8_t*>(magic), sizeof magic) == sizeof magic &&
         std::memcmp(magic, kMagic, sizeof kMagic) == 0;
}

}  // namespace sealing
