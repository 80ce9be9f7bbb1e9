// TDataPassword: a table or connection password bound to its MD5 digest and
// to the cipher state keyed by that digest.
//
// Invariants: FDataSize > 0 exactly when this object owns FData and frees it;
// a state taken by Copy is borrowed (FDataSize 0) and is valid only while the
// source object lives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/storage/md5.h"

namespace nuxtor {

class TDataSession;

class TDataPassword {
 public:
  // Stores the owning session (may be null); no password, no cipher yet.
  explicit TDataPassword(TDataSession* owner);
  ~TDataPassword();

  TDataPassword(const TDataPassword&) = delete;
  TDataPassword& operator=(const TDataPassword&) = delete;

  // Sets the password, its digest (MD5String) and a new owned cipher state
  // keyed with the 16 digest bytes by the engine's CryptoInit hook; a state
  // held before is released.
  void Initialize(std::string_view password);

  // Decrypts a copy of `digest` with this password's cipher (the engine's
  // Decrypt: two blocks, one chain) and compares it with FDigest; false
  // before Initialize or Copy.
  bool CompareDigest(const TMD5Digest& digest);

  // The 16 bytes stored in an encrypted table's header for this password:
  // FDigest encrypted as one buffer. REQUIRES: Initialize or Copy.
  TMD5Digest GetEncryptedDigest();

  // True when `password` equals FPassword exactly (case-sensitive).
  bool ComparePassword(std::string_view password) const;

  // Takes the source's password, digest and cipher state; the state is
  // borrowed, not freed by this object. A state held before is released.
  void Copy(const TDataPassword& source);

  TDataSession* GetDataSession() const { return FDataSession; }
  const std::string& GetPassword() const { return FPassword; }
  const TMD5Digest& GetDigest() const { return FDigest; }
  // The cipher state (null before Initialize/Copy) for the engine's hooks.
  void* GetData() const { return FData; }
  uint32_t GetDataSize() const { return FDataSize; }

 private:
  void ReleaseData();

  TDataSession* FDataSession;  // owning session
  std::string FPassword;       // the password text
  TMD5Digest FDigest{};        // MD5 of FPassword
  void* FData = nullptr;       // cipher state, owned or borrowed
  uint32_t FDataSize = 0;      // size of the owned state; 0 when borrowed or none
};

}  // namespace nuxtor
