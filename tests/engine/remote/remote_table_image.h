// What a server sends about a real table for the client tests: the
// structure with the first open of a table, and the cursor information
// that ends most replies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/storage/remote_request.h"
#include "tests/engine/remote/scripted_peer.h"

namespace remote_test {

// The structure of a real table (Codigo integer, Nombre string of 20, Notas
// BLOB) as a server sends it with the first open, and the sizes that follow
// from it.
struct TTableImage {
  std::vector<Bytes> Items;
  size_t BookmarkSize = 0;
  size_t RecordSize = 0;
  size_t BlobOffset = 0;  // of Notas in the record
};

// Creates the table in a temporary directory (the engine initialized).
TTableImage MakeTableImage();

// Cursor information written item by item as a server does.
void PackCursorInfo(nuxtor::TRemoteCodec& codec, int32_t sequence, int32_t physical, int32_t count,
                    const Bytes& bookmark, bool bof, bool eof);

}  // namespace remote_test
