// The index keys a cursor keeps while its appends defer them
// (TDataCursor::BeginDeferredKeys, cursor_deferred_keys.cpp): from
// BeginDeferredKeys on, AppendRecord keeps each new record's index keys
// instead of inserting them; EndDeferredKeys builds every index from them
// at once (BuildFromKeys), without a descent per key. Only for a table of
// the cursor alone that no other process sees and whose indexes are empty,
// appended unpositioned (or in physical order), with no unique key to
// check: false (nothing changes) otherwise. Until EndDeferredKeys the
// indexes miss those keys, so nothing may read the table; modifying or
// deleting a record builds them first. Once the kept keys pass `MaxBytes`
// they are built and later appends insert their own. A failed build is a
// failed write: the table's unflushed changes are dropped
// (GetLostUnflushedWrites).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace nuxtor {

class TCursorDeferredKeysState {
 protected:
  // Per index position, KeySize bytes of key and the record number (host
  // order) of each record appended: the first Used bytes of Bytes, which
  // grows by doubling and is kept from run to run.
  struct TKeptKeys {
    std::vector<uint8_t> Bytes;
    size_t Used = 0;
    // Room for `size` more bytes at the end; where they go.
    uint8_t* Extend(size_t size) {
      if (Used + size > Bytes.size()) Bytes.resize(std::max({Bytes.size() * 2, Used + size, size_t{4096}}));
      uint8_t* at = Bytes.data() + Used;
      Used += size;
      return at;
    }
  };
  bool FDeferKeys = false;
  size_t FDeferredKeyBytes = 0;
  size_t FDeferLimit = 0;
  std::vector<TKeptKeys> FDeferredKeys;
};

}  // namespace nuxtor
