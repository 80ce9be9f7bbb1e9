// What a server sends about a real table for the client tests (the
// structure with the first open of a table, the cursor information that
// ends most replies), and the base of the tests that talk to a scripted
// peer through a remote session.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/data_session.h"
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

// The engine with the remote client installed, the table image, and a
// remote session aimed at the scripted peer (not connected yet).
class TRemoteClientTest : public testing::Test {
 protected:
  TRemoteClientTest();
  // Nothing more to the server: what is left goes without requests.
  ~TRemoteClientTest() override;

  // A fresh session aimed at the peer, in place of the last one.
  void NewSession();
  nuxtor::TRemoteSession& remote() { return session->Remote(); }
  Bytes Bookmark(uint8_t value) const { return Bytes(image.BookmarkSize, value); }

  TScriptedPeer peer;
  TTableImage image;
  std::unique_ptr<nuxtor::TDataSession> session;
};

}  // namespace remote_test
