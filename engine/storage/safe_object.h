// TSafeObject: base of every engine object handed to callers as an opaque
// handle (databases, cursors, statements, BLOB buffers, server sessions).
//
// A handle is accepted only while its object lives: every live object is
// kept in a process-wide set, and IsObject tests membership before it
// reads the marker, so a stale or foreign pointer is refused without ever
// being followed.
#pragma once

#include <cstdint>

namespace nuxtor {

class TSafeObject {
 public:
  // Registers the object and writes its marker.
  TSafeObject();
  // Clears the marker and unregisters the object.
  virtual ~TSafeObject();
  TSafeObject(const TSafeObject&) = delete;
  TSafeObject& operator=(const TSafeObject&) = delete;

  // True when `handle` is a live TSafeObject (as the pointer to its
  // TSafeObject part) with an intact marker; false for nullptr, freed and
  // foreign pointers.
  static bool IsObject(const void* handle);

 private:
  // Marker: length byte 10, then "NUXTOR_SIG"; length 0 once destroyed.
  uint8_t FSignature[11];
};

}  // namespace nuxtor
