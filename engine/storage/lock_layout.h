// Byte positions of every lock the engine takes, counted down from the top
// of the lock space (the engine's lock settings, which follow large-file
// support). In the database's lock file: lock-file access, database
// transactions, and the read, write and transaction locks of each table
// (table IDs 1 .. 4,096). In each data file: records, the whole table and
// semaphores.
//
// A read lock is one random byte inside the region that the matching write
// lock covers, so readers exclude writers and writers readers, while two
// readers collide only when they draw the same byte.
#pragma once

#include <cstdint>

namespace nuxtor {

inline constexpr int32_t kMaxLockFileTables = 4096;

struct TLockLayout {
  int64_t FileLockByte = 0;  // the top, T
  int64_t FileLockRange = 0;
  int64_t TransLockByte = 0;
  int64_t TransLockRange = 0;
  int64_t ReadLockByte = 0;
  int64_t ReadLockRange = 0;
  int64_t WriteLockByte = 0;
  int64_t WriteLockRange = 0;
  int64_t TransWriteLockByte = 0;
  int64_t TransWriteLockRange = 0;
  int64_t RecordLockByte = 0;
  int64_t RecordLockRange = 0;
  int64_t SemaphoreLockByte = 0;
  int64_t SemaphoreLockRange = 0;
};

// The engine's current positions.
TLockLayout EngineLockLayout();

// --- Lock file. A random-byte lock at slot s (1 .. 65,534) takes the byte
// region start + s - 1.

// Region of the lock-file read (one byte) and write (whole) locks.
constexpr int64_t LockFileRegionStart(const TLockLayout& l) { return l.FileLockByte - l.FileLockRange; }
constexpr int64_t LockFileRegionLength(const TLockLayout& l) { return l.FileLockRange; }
// Region of the database transaction lock.
constexpr int64_t DatabaseTransRegionStart(const TLockLayout& l) { return l.TransLockByte - l.TransLockRange; }
constexpr int64_t DatabaseTransRegionLength(const TLockLayout& l) { return l.TransLockRange; }
// The one transaction byte of table `table_id` (inside the database region).
constexpr int64_t TableTransLockByte(const TLockLayout& l, int32_t table_id) { return l.TransLockByte - table_id; }
// Region of table `table_id`'s read (one byte) and write (whole) locks.
constexpr int64_t TableReadRegionStart(const TLockLayout& l, int32_t table_id) {
  return l.ReadLockByte - l.ReadLockRange * table_id;
}
constexpr int64_t TableWriteRegionStart(const TLockLayout& l, int32_t table_id) {
  return l.WriteLockByte - l.WriteLockRange * table_id;
}
constexpr int64_t TableWriteRegionLength(const TLockLayout& l) { return l.WriteLockRange; }
// Region of the commit-wide lock: the write regions of every table.
constexpr int64_t CommitRegionStart(const TLockLayout& l) { return l.TransWriteLockByte - l.TransWriteLockRange; }
constexpr int64_t CommitRegionLength(const TLockLayout& l) { return l.TransWriteLockRange; }

// --- Data file.

// The byte of record `record` (1 .. RecordLockRange).
constexpr int64_t RecordLockPosition(const TLockLayout& l, int64_t record) { return l.RecordLockByte - record; }
// The region of every record byte: the whole-table lock.
constexpr int64_t TableLockRegionStart(const TLockLayout& l) { return l.RecordLockByte - l.RecordLockRange; }
constexpr int64_t TableLockRegionLength(const TLockLayout& l) { return l.RecordLockRange; }
// The byte of semaphore `semaphore` (1 .. SemaphoreLockRange).
constexpr int64_t SemaphoreLockPosition(const TLockLayout& l, int64_t semaphore) {
  return l.SemaphoreLockByte - semaphore;
}

}  // namespace nuxtor
