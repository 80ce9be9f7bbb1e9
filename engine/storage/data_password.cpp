/*
 * Keeps a password with its MD5 digest and a cipher state keyed by that digest, and uses the state
 * to encrypt the digest for a table header or to test a stored one.
 */
#include "engine/storage/data_password.h"

#include "engine/storage/data_engine.h"
#include "engine/storage/dealloc_mem.h"

namespace nuxtor {

TDataPassword::TDataPassword(TDataSession* owner) : FDataSession(owner) {}

TDataPassword::~TDataPassword() { ReleaseData(); }

void TDataPassword::ReleaseData() {
  // The size, not the pointer, decides: a borrowed state has size 0 and is left to its owner.
  if (FDataSize > 0) DeAllocMem(FData);
  FData = nullptr;
  FDataSize = 0;
}

void TDataPassword::Initialize(std::string_view password) {
  ReleaseData();
  FPassword = std::string(password);
  FDigest = MD5String(password);
  DataEngine()->CryptoInit(FDigest.data(), uint32_t(FDigest.size()), FData, FDataSize);
}

bool TDataPassword::CompareDigest(const TMD5Digest& digest) {
  if (FData == nullptr) return false;  // no password set: nothing can match
  TMD5Digest plain = digest;
  // The cipher works in place, hence the copy of the caller's digest.
  DataEngine()->Decrypt(FData, plain.data(), uint32_t(plain.size()));
  return MD5DigestCompare(plain, FDigest);
}

TMD5Digest TDataPassword::GetEncryptedDigest() {
  TMD5Digest stored = FDigest;
  DataEngine()->Encrypt(FData, stored.data(), uint32_t(stored.size()));
  return stored;
}

bool TDataPassword::ComparePassword(std::string_view password) const { return password == FPassword; }

void TDataPassword::Copy(const TDataPassword& source) {
  // Copying from itself would release the very state it is about to take.
  if (&source == this) return;
  ReleaseData();
  FPassword = source.FPassword;
  FDigest = source.FDigest;
  FData = source.FData;
}

}  // namespace nuxtor
