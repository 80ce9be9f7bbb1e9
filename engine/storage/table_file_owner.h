// TTableFileOwner: what the three files of a local table (data, index,
// BLOB) need of the shared open table that owns them. The open table
// implements it; tests and tools supply small stand-ins.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/md5.h"

namespace nuxtor {

class TDataCursor;

// Which of a table's files is asking.
enum class TTableFileKind { Data, Index, Blob };

class TTableFileOwner {
 public:
  virtual ~TTableFileOwner() = default;

  // The table and database names used in error messages.
  virtual std::string GetProperTableName() const = 0;
  virtual std::string GetProperDataDirectoryName() const = 0;

  // True when the table's blocks are enciphered (decided by the data header).
  virtual bool IsEncrypted() const = 0;
  // Enciphers or deciphers `size` bytes in place with the table's password.
  virtual void Encrypt(uint8_t* buffer, int32_t size) = 0;
  virtual void Decrypt(uint8_t* buffer, int32_t size) = 0;
  // Finds the password whose digest is stored in the data header and makes
  // it the table's; raises 10498 when none matches.
  virtual void VerifyDigest(const TMD5Digest& digest) = 0;

  // A header or block of the table has been written since it was opened.
  virtual bool GetWrittenTo() const = 0;
  virtual void SetWrittenTo() = 0;
  // The table takes part in a transaction (changes stay in the cache).
  virtual bool InTransaction() const = 0;
  // The table's files are deleted when it closes and no other cursor or
  // process ever reads them (a statement's result).
  virtual bool IsTemporary() const { return false; }
  // The session asks for the operating system's buffers to be written to
  // disk after every write.
  virtual bool ForceBufferFlush() const = 0;
  // The session takes the table read lock before every read itself.
  virtual bool StrictChangeDetection() const = 0;
  // A file whose cache is full of changed blocks may write them itself to
  // make room (spill them), outside the table's flush: only when nothing
  // keeps the three files whole (no journal) and no transaction may still
  // drop the changes. Otherwise the cache grows until the table flushes.
  virtual bool MaySpillChanges() const = 0;

  // Takes the cursor's lazy table read lock before a read from disk (cursor
  // may be null). False when that found the table changed; the caller then
  // starts its operation again.
  virtual bool LazyReadLock(TDataCursor* cursor) = 0;
  // How many blocks the cursor will want next in `direction` (1 forward,
  // 2 backward), for read-ahead; at least 1.
  virtual int32_t ReadAheadCount(TDataCursor* cursor, TTableFileKind kind, int32_t direction) = 0;
};

}  // namespace nuxtor
