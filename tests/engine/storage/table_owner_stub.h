// A stand-in for the open table that owns table files: every answer is a
// plain field a test can set, and it counts what the files asked of it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/storage/engine_error.h"
#include "engine/storage/table_file_owner.h"
#include "tests/engine/storage/storage_test_helpers.h"

namespace storage_test {

class TableOwnerStub : public nuxtor::TTableFileOwner {
 public:
  std::string GetProperTableName() const override { return table_name; }
  std::string GetProperDataDirectoryName() const override { return database_name; }
  bool IsEncrypted() const override { return encrypted; }
  // A reversible stand-in cipher over whole 8-byte blocks, like the real one.
  void Encrypt(uint8_t* buffer, int32_t size) override {
    for (int32_t i = 0; i < size / 8 * 8; ++i) buffer[i] ^= 0xA5;
  }
  void Decrypt(uint8_t* buffer, int32_t size) override { Encrypt(buffer, size); }
  void VerifyDigest(const nuxtor::TMD5Digest& digest) override {
    if (digest != password_digest) nuxtor::NUXTORError(10498);
  }
  bool GetWrittenTo() const override { return written_to; }
  void SetWrittenTo() override { written_to = true; }
  bool InTransaction() const override { return in_transaction; }
  bool ForceBufferFlush() const override { return force_flush; }
  bool StrictChangeDetection() const override { return strict_change_detection; }
  bool MaySpillChanges() const override { return may_spill; }
  bool IsTemporary() const override { return temporary; }
  bool LazyReadLock(nuxtor::TDataCursor*) override {
    ++lazy_read_locks;
    if (on_lazy_read_lock) on_lazy_read_lock();
    return lazy_read_lock_result;
  }
  int32_t ReadAheadCount(nuxtor::TDataCursor*, nuxtor::TTableFileKind, int32_t) override { return read_ahead; }

  std::string table_name = "customers";
  std::string database_name = "db";
  bool encrypted = false;
  nuxtor::TMD5Digest password_digest{};
  bool written_to = false;
  bool in_transaction = false;
  bool force_flush = false;
  bool strict_change_detection = true;
  bool may_spill = true;
  bool temporary = false;
  bool lazy_read_lock_result = true;
  int32_t lazy_read_locks = 0;
  std::function<void()> on_lazy_read_lock;  // e.g. change detection dropping the cache
  int32_t read_ahead = 1;
};


}  // namespace storage_test
