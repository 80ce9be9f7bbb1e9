// How the database server keeps its users' passwords in its configuration:
// an Argon2id hash with its own salt (libsodium's text form, "$argon2id$..."),
// never the password, so nobody who reads the configuration file (or its
// backup) learns one. Passwords compare with regard to case, as before.
#pragma once

#include <string>
#include <string_view>

namespace nuxtor {

// The stored form of `password`. Raises std::runtime_error when the hash
// cannot be made (out of memory).
std::string HashServerPassword(std::string_view password);
// Whether `stored` is a hash (else a password of a file written before).
bool IsHashedServerPassword(std::string_view stored);
// Whether `password` is the one kept as `stored` (a hash).
bool ServerPasswordMatches(const std::string& stored, std::string_view password);

}  // namespace nuxtor
