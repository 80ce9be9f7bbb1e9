/*
 * Copies the lock bytes and ranges of the global data engine into a plain record, from which the
 * header's functions compute lock positions without asking the engine again.
 */
#include "engine/storage/lock_layout.h"

#include "engine/storage/data_engine.h"

namespace nuxtor {

TLockLayout EngineLockLayout() {
  const TDataEngine& e = *DataEngine();
  // The record is a snapshot; later changes to the engine's settings do not reach it.
  TLockLayout l;
  l.FileLockByte = e.FileLockByte();
  l.FileLockRange = e.FileLockRange();
  l.TransLockByte = e.TransLockByte();
  l.TransLockRange = e.TransLockRange();
  l.ReadLockByte = e.ReadLockByte();
  l.ReadLockRange = e.ReadLockRange();
  l.WriteLockByte = e.WriteLockByte();
  l.WriteLockRange = e.WriteLockRange();
  l.TransWriteLockByte = e.TransWriteLockByte();
  l.TransWriteLockRange = e.TransWriteLockRange();
  l.RecordLockByte = e.RecordLockByte();
  l.RecordLockRange = e.RecordLockRange();
  l.SemaphoreLockByte = e.SemaphoreLockByte();
  l.SemaphoreLockRange = e.SemaphoreLockRange();
  return l;
}

}  // namespace nuxtor
