// The open table that benchmarks of a single table file stand in for: a
// plain table held by this process alone, so that no lock or change check
// is taken; `read_ahead` is the record count a cursor's walk asks for.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/table_file_owner.h"

namespace kelvo_bench {

class TBenchTableOwner : public nuxtor::TTableFileOwner {
 public:
  std::string GetProperTableName() const override { return "bench"; }
  std::string GetProperDataDirectoryName() const override { return ""; }
  bool IsEncrypted() const override { return false; }
  void Encrypt(uint8_t*, int32_t) override {}
  void Decrypt(uint8_t*, int32_t) override {}
  void VerifyDigest(const nuxtor::TMD5Digest&) override {}
  bool GetWrittenTo() const override { return written_to; }
  void SetWrittenTo() override { written_to = true; }
  bool InTransaction() const override { return false; }
  bool ForceBufferFlush() const override { return false; }
  bool StrictChangeDetection() const override { return true; }
  bool MaySpillChanges() const override { return true; }
  bool LazyReadLock(nuxtor::TDataCursor*) override { return true; }
  int32_t ReadAheadCount(nuxtor::TDataCursor*, nuxtor::TTableFileKind, int32_t) override { return read_ahead; }

  bool written_to = false;
  int32_t read_ahead = 1;
};

}  // namespace kelvo_bench
