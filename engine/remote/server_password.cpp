/*
 * Makes and checks Argon2id password hashes through libsodium, which both paths initialise first.
 */
#include "engine/remote/server_password.h"

#include <sodium.h>

#include <stdexcept>

namespace nuxtor {

namespace {

void InitSodium() {
  // Initialised once, even with several threads; a failure is remembered and throws on each later
  // call.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("cannot initialise libsodium");
}

}  // namespace

std::string HashServerPassword(std::string_view password) {
  InitSodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("out of memory hashing a server password");
  }
  return out;
}

bool IsHashedServerPassword(std::string_view stored) { return stored.starts_with("$argon2id$"); }

bool ServerPasswordMatches(const std::string& stored, std::string_view password) {
  // A stored value that is not a hash never matches here.
  if (!IsHashedServerPassword(stored)) return false;
  InitSodium();
  // Salt and cost are read from the stored text itself.
  return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

}  // namespace nuxtor
