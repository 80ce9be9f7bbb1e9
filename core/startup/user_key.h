// How a user's key is kept in the users table (Susuarios.Clave): an
// Argon2id hash with its own salt, in libsodium's text form ("$argon2id$..."),
// of the key's capitals in Windows-1252 (at most 255 bytes), so the key is
// still compared without regard to case. Nothing in the data folder lets
// the key be computed back.
//
// Companies made before keep the old reversible transform (TransformedKey);
// the schema upgrade converts them (ConvertUserKeys), and until it has, a
// stored value in the old form is still checked against it.
#pragma once

#include <string>
#include <string_view>

// The hash of `typed_key` to store in Clave (as UTF-8 text, plain ASCII).
// Raises std::runtime_error when the hash cannot be made (out of memory).
std::string HashUserKey(const std::string& typed_key);

// Whether `stored` (the Clave field as read) is the hash form.
bool IsHashedUserKey(std::string_view stored);

// Whether `typed_key` is the key kept as `stored`, in either form.
bool UserKeyMatches(const std::string& stored, const std::string& typed_key);

// The old reversible transform's key back from a stored value of that
// form (its capitals), for the one conversion to the hash.
std::string KeyFromTransformed(const std::string& stored);
