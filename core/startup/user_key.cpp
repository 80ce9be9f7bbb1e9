#include "core/startup/user_key.h"

#include <sodium.h>

#include <stdexcept>

#include "core/kelvo_library.h"
#include "core/startup/password_controller.h"
#include "core/text_codec.h"

namespace {

constexpr std::string_view kHashPrefix = "$argon2id$";

// The bytes hashed: the key's capitals in Windows-1252, cut as the key
// field of the login window cuts them.
std::string KeyBytes(const std::string& typed_key) {
  std::string bytes = Utf8ToWin1252(AnsiUpperCase(typed_key));
  if (bytes.size() > 255) bytes.resize(255);
  return bytes;
}

void InitSodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("No se pudo iniciar la biblioteca criptográfica.");
}

}  // namespace

std::string HashUserKey(const std::string& typed_key) {
  InitSodium();
  const std::string bytes = KeyBytes(typed_key);
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, bytes.data(), bytes.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("No hay memoria suficiente para guardar la clave del usuario.");
  }
  return out;
}

bool IsHashedUserKey(std::string_view stored) { return stored.substr(0, kHashPrefix.size()) == kHashPrefix; }

bool UserKeyMatches(const std::string& stored, const std::string& typed_key) {
  if (IsHashedUserKey(stored)) {
    InitSodium();
    const std::string bytes = KeyBytes(typed_key);
    return crypto_pwhash_str_verify(stored.c_str(), bytes.data(), bytes.size()) == 0;
  }
  // A key longer than the old field can never have been stored whole;
  // comparing a cut one would accept a stored prefix of it.
  const std::string transformed = TransformedKey(typed_key);
  return !stored.empty() && transformed.size() <= kOldClaveCapacity && Win1252ToUtf8(transformed) == stored;
}

std::string KeyFromTransformed(const std::string& stored) {
  return Win1252ToUtf8(CriptClave(-1, Utf8ToWin1252(stored), ClaveCriptografica));
}
