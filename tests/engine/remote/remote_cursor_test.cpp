// Remote databases and cursors against a scripted peer: the items each
// request carries, the cursor information and records taken from the
// replies, the saved reply of a multi-record read, the server's callbacks
// and replies that do not hold what they announce.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/remote/client_socket.h"
#include "engine/sql/expression_engine_services.h"
#include "engine/sql/remote_statement.h"
#include "engine/storage/blob_header.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/index_definition.h"
#include "engine/storage/index_header.h"
#include "engine/storage/remote_session.h"
#include "tests/engine/remote/remote_table_image.h"
#include "tests/engine/remote/scripted_peer.h"
#include "tests/engine/storage/storage_test_helpers.h"
#include "tests/support/temp_dir.h"

using namespace nuxtor;
using storage_test::ErrorOf;
using remote_test::Bytes;
using remote_test::LittleEndian;
using remote_test::PackCursorInfo;
using remote_test::TReceivedRequest;
using remote_test::TScriptedPeer;
using remote_test::Text;

namespace {

// Pairs a client session with a scripted peer that plays the server while the test body makes
// client calls. Start brings both sides to an open cursor on "Articulos", then hands the
// connection to the test's own script. Tests that check the requests in `seen` disconnect and join
// the peer first, because the script fills that vector while the client runs.
class RemoteCursorTest : public remote_test::TRemoteClientTest {
 protected:
  // Record `n`: every byte after the record header is n.
  Bytes Record(uint8_t n) const {
    // The 25 header bytes stay zero and the rest carry n, so reading byte 30 of a record, as the
    // tests do, tells which one arrived.
    Bytes record(image.RecordSize, 0);
    std::memset(record.data() + 25, n, record.size() - 25);
    return record;
  }

  // Peer side: connection, login, the database's open, the cursor's
  // creation and open (with `table_items` for the structure, when given);
  // then `rest`.
  void Start(const std::function<void(TScriptedPeer&, int)>& rest, bool exclusive = false,
             const std::vector<Bytes>* table_items = nullptr) {
    // The script keeps running after Start has returned, so it takes its own copies of the items
    // and of `rest`. Only the fixture itself is reached by pointer, for `opening` and the
    // bookmarks.
    const std::vector<Bytes> items = table_items != nullptr ? *table_items : image.Items;
    peer.Run([=, this](TScriptedPeer& p) {
      const int connection = p.Accept();
      p.ServeConnect(connection);
      p.ServeLogin(connection);
      // Replies go by position in this list, not by the code that actually came in. A client that
      // sent something else would still be answered, and the difference shows up only where a test
      // checks `opening`.
      for (uint16_t code : {60, 140, 150}) {
        auto request = p.Read(connection);
        // Nothing read means the client has gone; returning here ends the script without running
        // `rest`, so a later Join does not hang.
        if (!request) return;
        opening.push_back(*request);
        p.Reply(connection, 0, [&](TRemoteCodec& codec) {
          if (code == 60) {
            // The 3 becomes the database's remote ID, and the 9 packed below becomes the cursor's.
            // The expected requests in the tests are written with these two numbers.
            codec.PackI32(3);
            codec.PackBool(false);
          } else if (code == 140) {
            codec.PackI32(9);
          } else {
            for (const Bytes& item : items) codec.Pack(item.data(), item.size());
            // The cursor information follows the structure items directly: three records, BOF set
            // and EOF clear. The client reads items by position, so the order cannot change.
            PackCursorInfo(codec, 0, 0, 3, Bookmark(0), true, false);
            codec.PackU8(0);
          }
        });
      }
      rest(p, connection);
    });
    // These calls must follow the order of the script above, since each step waits for the reply
    // the peer has lined up next. The table name is set before OpenCursor because it travels in
    // request 150.
    remote().Connect();
    remote().Login();
    database = session->OpenDataDirectory("Ventas", "", false, false, false);
    cursor = new TDataCursor(database);
    cursor->SetTableName("Articulos");
    cursor->SetExclusive(exclusive);
    cursor->OpenCursor();
  }

  // Reads requests, answering each with `answer`, until the client goes.
  static void Answer(TScriptedPeer& p, int connection, std::vector<TReceivedRequest>& seen,
                     const std::function<void(const TReceivedRequest&, TRemoteCodec&)>& answer) {
    // The loop ends when the client disconnects, and that is what allows Join to return.
    while (auto request = p.Read(connection)) {
      // Stored before the reply goes out, so by the time a client call returns its request is
      // already in `seen`.
      seen.push_back(*request);
      p.Reply(connection, 0, [&](TRemoteCodec& codec) { answer(*request, codec); });
    }
  }

  TDataDirectory* database = nullptr;
  TDataCursor* cursor = nullptr;  // owned by the database
  // Holds the three requests Start causes. The last is stored before its reply is sent, so the
  // vector is complete once OpenCursor has returned and can be read without joining the peer.
  std::vector<TReceivedRequest> opening;
};

TEST_F(RemoteCursorTest, OpeningSendsNameFlagsAndHandlesAndTakesTheStructure) {
  Start([](TScriptedPeer&, int) {});
  // Asserted rather than expected, because the checks below index the vector and would run past
  // its end if a request had not come.
  ASSERT_EQ(opening.size(), 3u);
  EXPECT_EQ(opening[0].Code, 60);
  EXPECT_EQ(opening[0].Items, (std::vector<Bytes>{Text("Ventas"), {0}}));
  EXPECT_EQ(opening[1].Code, 140);
  EXPECT_EQ(opening[1].Items, (std::vector<Bytes>{LittleEndian(int32_t{3})}));  // the database's handle
  EXPECT_EQ(opening[2].Code, 150);
  EXPECT_EQ(opening[2].Items, (std::vector<Bytes>{LittleEndian(int32_t{9}), Text("Articulos"), {0}, {0}}));
  EXPECT_EQ(database->GetRemoteID(), 3);
  EXPECT_EQ(cursor->GetRemoteID(), 9);
  // Field count, names and record size are worked out by the client from the structure items,
  // while record count, BOF and EOF come from the cursor information packed after them.
  EXPECT_EQ(cursor->GetFieldCount(), 3);
  EXPECT_EQ(cursor->GetFieldDefinitionByPos(2).FieldName, "Nombre");
  EXPECT_EQ(static_cast<size_t>(cursor->GetRecordSize()), image.RecordSize);
  EXPECT_EQ(cursor->GetRecordCount(), 3);
  EXPECT_TRUE(cursor->GetBOF());
  EXPECT_FALSE(cursor->GetEOF());
}

// One request 250 brings records 1 to 3. Record 2 is then served from the saved reply although a
// flush went out in between, while SetToBegin discards what is left, so the next read goes to the
// server again. That gives the codes 250, 310, 190, 250.
TEST_F(RemoteCursorTest, AFlushKeepsTheSavedReplyAndAPositioningRequestDropsIt) {
  std::vector<TReceivedRequest> seen;
  Start([&](TScriptedPeer& p, int connection) {
    Answer(p, connection, seen, [&](const TReceivedRequest& request, TRemoteCodec& codec) {
      if (request.Code == 250) {
        // The fifth item is the number of records wanted as a 32-bit little-endian value. Its
        // lowest byte is enough here, since the test asks for 3.
        const int32_t wanted = request.Items[4][0];
        // Each record travels as a full group of status, cursor information and record bytes. The
        // client takes one group per call, so its position moves along with the record it hands
        // out.
        for (int32_t n = 1; n <= wanted; ++n) {
          codec.PackU16(0);
          PackCursorInfo(codec, n, n, 3, Bookmark(static_cast<uint8_t>(n)), false, false);
          const Bytes record = Record(static_cast<uint8_t>(n));
          codec.Pack(record.data(), record.size());
        }
      } else if (request.Code == 190) {
        // Puts the cursor before the first record again. The flush, 310, matches neither branch
        // and gets a reply with no items.
        PackCursorInfo(codec, 0, 0, 3, Bookmark(0), true, false);
      }
    });
  });
  cursor->SetRecordsToRead(3);
  std::vector<uint8_t> record(image.RecordSize);
  EXPECT_EQ(cursor->GetNextRecord(record.data()), 0);
  EXPECT_EQ(record[30], 1);
  cursor->FlushBuffers(false, false, false, false, false);
  EXPECT_EQ(cursor->GetNextRecord(record.data()), 0);  // from the saved reply
  EXPECT_EQ(record[30], 2);
  // Number and bookmark are those of the second group, not of the third, which has also arrived
  // but has not been handed out yet.
  EXPECT_EQ(cursor->GetRecordNumber(), 2);
  std::vector<uint8_t> bookmark(image.BookmarkSize);
  cursor->GetBookmark(bookmark.data());
  EXPECT_EQ(bookmark, Bookmark(2));
  cursor->SetToBegin();
  EXPECT_TRUE(cursor->GetBOF());
  EXPECT_EQ(cursor->GetNextRecord(record.data()), 0);  // asked for again
  EXPECT_EQ(record[30], 1);
  // Disconnecting ends the script's read loop and Join waits for the script to finish; after that
  // nothing writes to `seen` any more.
  remote().Disconnect();
  peer.Join();
  std::vector<uint16_t> codes;
  for (const auto& request : seen) codes.push_back(request.Code);
  EXPECT_EQ(codes, (std::vector<uint16_t>{250, 310, 190, 250}));
  // The cursor's ID, the position it stood on, the records wanted.
  EXPECT_EQ(seen[0].Items, (std::vector<Bytes>{LittleEndian(int32_t{9}), Bookmark(0), {1}, {0}, LittleEndian(int32_t{3})}));
  // A flush carries its five flags; the position after a positioning request.
  EXPECT_EQ(seen[1].Items.size(), 6u);
  EXPECT_EQ(seen[2].Items, (std::vector<Bytes>{LittleEndian(int32_t{9})}));
  // The client stood on record 2 before SetToBegin. The reply to 190 replaced that position, so
  // this read starts from bookmark 0 instead of 2.
  EXPECT_EQ(seen[3].Items[1], Bookmark(0));
}

// Five client calls give five requests in call order: 210, 350, 360, 370 and 1290. The bookmark in
// each reply becomes the position the client holds, which is why 350 carries bookmark 1, left by
// the reply to 210, and 370 carries bookmark 2, left by the search before it.
TEST_F(RemoteCursorTest, SearchesRangesAndBlocksCarryTheirItems) {
  std::vector<TReceivedRequest> seen;
  Start([&](TScriptedPeer& p, int connection) {
    Answer(p, connection, seen, [&](const TReceivedRequest& request, TRemoteCodec& codec) {
      switch (request.Code) {
        case 350:
        case 360:
          // The found flag is false for 350 and true for 360, so Find and Locate have to return
          // different results and neither can pass with a fixed value.
          codec.PackBool(request.Code == 360);
          PackCursorInfo(codec, 2, 2, 3, Bookmark(2), false, false);
          {
            const Bytes record = Record(2);
            codec.Pack(record.data(), record.size());
          }
          break;
        case 1290:
          codec.PackU16(0);
          PackCursorInfo(codec, 2, 2, 3, Bookmark(2), false, false);
          // Two records are announced where three were asked for. All records come first and all
          // bookmarks after them, not in pairs.
          codec.PackI32(2);
          for (uint8_t n : {1, 2}) {
            const Bytes record = Record(n);
            codec.Pack(record.data(), record.size());
          }
          for (uint8_t n : {1, 2}) {
            const Bytes bookmark = Bookmark(n);
            codec.Pack(bookmark.data(), bookmark.size());
          }
          break;
        default:
          // Requests 210 and 370 end up here; both leave the cursor on record 1.
          PackCursorInfo(codec, 1, 1, 3, Bookmark(1), false, false);
      }
    });
  });
  const size_t key_size = cursor->GetKeySize();
  EXPECT_TRUE(cursor->SetToRecordNumber(2));
  std::vector<uint8_t> found(image.RecordSize);
  const Bytes key(key_size, 7);
  // A search that finds nothing still fills the buffer with the record the server sent, so byte 30
  // reads 2 although the result is false.
  EXPECT_FALSE(cursor->Find(true, key.data(), 1, true, 3, found.data()));
  EXPECT_EQ(found[30], 2);
  const uint16_t fields[] = {2};
  std::vector<uint8_t> values = Record(9);
  // The caller wants no record back and passes null, yet the reply holds one all the same.
  EXPECT_TRUE(cursor->Locate(1, fields, values.data(), true, 4, nullptr));
  cursor->SetRange(true, key.data(), 1, nullptr, 0);
  EXPECT_TRUE(cursor->GetRangeInEffect());
  // Filled with 0xFF so that the zeros checked in the third slot must have been written by the
  // client.
  std::vector<uint8_t> records(image.RecordSize * 3, 0xFF);
  std::vector<uint8_t> bookmarks(image.BookmarkSize * 3, 0xFF);
  int32_t count = 3;
  // The count works both ways: 3 goes in as the number of slots and 2 comes back as the number
  // filled.
  EXPECT_EQ(cursor->ReadFirstRecordBlock(count, records.data(), bookmarks.data()), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(records[image.RecordSize + 30], 2);
  EXPECT_EQ(records[2 * image.RecordSize + 30], 0);  // the slot not filled is zero
  EXPECT_EQ(bookmarks[image.BookmarkSize], 2);
  remote().Disconnect();
  peer.Join();
  ASSERT_EQ(seen.size(), 5u);
  const Bytes id = LittleEndian(int32_t{9});
  EXPECT_EQ(seen[0].Code, 210);
  EXPECT_EQ(seen[0].Items, (std::vector<Bytes>{id, LittleEndian(int32_t{2})}));
  EXPECT_EQ(seen[1].Code, 350);
  EXPECT_EQ(seen[1].Items, (std::vector<Bytes>{id, Bookmark(1), {0}, {0}, key, LittleEndian(int32_t{1}), {1},
                                               LittleEndian(uint16_t{3}), {1}}));
  EXPECT_EQ(seen[2].Code, 360);
  ASSERT_EQ(seen[2].Items.size(), 10u);
  EXPECT_EQ(seen[2].Items[4], LittleEndian(uint16_t{1}));
  // The single field number 2 travels in a 256-byte item whose other bytes are zero, while the
  // count of fields has an item of its own just before it.
  Bytes numbers(256, 0);
  numbers[0] = 2;
  EXPECT_EQ(seen[2].Items[5], numbers);
  EXPECT_EQ(seen[2].Items[6], Record(9));
  EXPECT_EQ(seen[2].Items[7], Bytes{1});
  EXPECT_EQ(seen[2].Items[8], LittleEndian(uint16_t{4}));
  EXPECT_EQ(seen[3].Code, 370);
  // The end key is null with a count of 0, but it still goes out as key_size zero bytes, so the
  // request keeps its eight items.
  EXPECT_EQ(seen[3].Items, (std::vector<Bytes>{id, Bookmark(2), {0}, {0}, key, LittleEndian(int32_t{1}),
                                               Bytes(key_size, 0), LittleEndian(int32_t{0})}));
  EXPECT_EQ(seen[4].Code, 1290);
  EXPECT_EQ(seen[4].Items, (std::vector<Bytes>{id, LittleEndian(int32_t{3})}));
}

// A saved reply is checked group by group as it is used, not on arrival. The first group is whole,
// so the first read succeeds; the damage is noticed only when the second read reaches it.
TEST_F(RemoteCursorTest, ASavedReplyEndingInsideAnItemIs15002) {
  Start([&](TScriptedPeer& p, int connection) {
    p.Read(connection);
    p.Reply(connection, 0, [&](TRemoteCodec& codec) {
      codec.PackU16(0);
      PackCursorInfo(codec, 1, 1, 3, Bookmark(1), false, false);
      const Bytes record = Record(1);
      codec.Pack(record.data(), record.size());
      codec.PackU16(0);  // a second group that stops after its status
      codec.PackI32(2);
    });
  });
  cursor->SetRecordsToRead(2);
  std::vector<uint8_t> record(image.RecordSize);
  EXPECT_EQ(cursor->GetNextRecord(record.data()), 0);
  // The script has answered its one request and is over, so this error can come only from the
  // saved reply.
  EXPECT_EQ(ErrorOf([&] { cursor->GetNextRecord(record.data()); }), NUXTOR_UNCOMPRESS);
}

// Three calls meet three kinds of bad reply: a count of names the reply cannot hold, more records
// than the caller has room for, and an unknown callback. The first two errors leave the connection
// working, as the call after each of them is still answered; the third ends it.
TEST_F(RemoteCursorTest, RepliesThatDoNotHoldWhatTheyAnnounceAreRefused) {
  Start([&](TScriptedPeer& p, int connection) {
    while (auto request = p.Read(connection)) {
      if (request->Code == 50) {
        // A count of names far beyond the reply: refused before any is kept.
        p.Reply(connection, 0, [](TRemoteCodec& codec) { codec.PackI32(100000000); });
      } else if (request->Code == 1270) {
        // More records than were asked for.
        p.Reply(connection, 0, [&](TRemoteCodec& codec) {
          codec.PackU16(0);
          PackCursorInfo(codec, 1, 1, 3, Bookmark(1), false, false);
          // Five records are announced while both buffers have room for two. Trusting the number
          // would write beyond them, so it must be compared with the count asked for before
          // anything is copied.
          codec.PackI32(5);
        });
      } else {
        // A callback no cursor serves: the server may wait for an answer.
        p.Reply(connection, NUXTOR_REMOTECALLBACK, [](TRemoteCodec& codec) { codec.PackU16(9); });
      }
    }
  });
  std::vector<std::string> names;
  EXPECT_EQ(ErrorOf([&] { database->ListTableNames(names, false); }), NUXTOR_UNCOMPRESS);
  // On failure the caller's list stays empty, with no partial result in it.
  EXPECT_TRUE(names.empty());
  std::vector<uint8_t> records(image.RecordSize * 2);
  std::vector<uint8_t> bookmarks(image.BookmarkSize * 2);
  int32_t count = 2;
  EXPECT_EQ(ErrorOf([&] { cursor->ReadNextRecordBlock(count, records.data(), bookmarks.data()); }),
            NUXTOR_UNCOMPRESS);
  EXPECT_EQ(ErrorOf([&] { cursor->SetToEnd(); }), NUXTOR_REMOTECALLBACKERR);
  // The test never disconnects; the client did so itself, since after a callback left unanswered
  // the two sides no longer agree on who speaks next.
  EXPECT_FALSE(session->GetConnected());
}

// Filter callback: keeps records whose value is even.
bool KeepEven(void* client_data, int32_t, const uint8_t*, int32_t value) {
  // The client data is the test's counter. It ends at 1 although the server asks twice, which
  // shows that the first question never got as far as this function.
  ++*static_cast<int*>(client_data);
  return value % 2 == 0;
}

// Both SetToBegin calls make the server ask about a record with the value 6. The first question
// comes before any callback filter exists and is answered 0; the second reaches KeepEven, which
// accepts 6 because it is even, and is answered 1.
TEST_F(RemoteCursorTest, TheServersFilterCallbackIsAnsweredByTheFirstCallbackFilter) {
  std::vector<Bytes> answers;
  std::vector<TReceivedRequest> seen;
  Start([&](TScriptedPeer& p, int connection) {
    // A positioning request whose reply waits for one filter decision.
    const auto position_with_callback = [&] {
      auto request = p.Read(connection);
      if (!request) return;
      seen.push_back(*request);
      p.Reply(connection, NUXTOR_REMOTECALLBACK, [&](TRemoteCodec& codec) {
        codec.PackU16(1);
        const Bytes record = Record(5);
        codec.Pack(record.data(), record.size());
        codec.PackI32(6);
      });
      auto answer = p.Read(connection);
      if (!answer) return;
      seen.push_back(*answer);
      // An answer without items is kept as an empty entry, so it fails the comparison at the end
      // instead of being indexed out of bounds.
      answers.push_back(answer->Items.empty() ? Bytes{} : answer->Items[0]);
      p.Reply(connection, 0, [&](TRemoteCodec& codec) { PackCursorInfo(codec, 0, 0, 3, Bookmark(0), true, false); });
    };
    // The script has to match the order of the test body: position, add the filter, position
    // again. Any other order would give a request the wrong reply.
    position_with_callback();
    if (auto add = p.Read(connection)) {
      seen.push_back(*add);
      p.Reply(connection, 0, [](TRemoteCodec& codec) { codec.PackI32(44); });
    }
    position_with_callback();
  });
  cursor->SetToBegin();  // no callback filter yet: false
  int calls = 0;
  cursor->AddCallbackFilter(&calls, KeepEven);
  cursor->SetToBegin();
  remote().Disconnect();
  peer.Join();
  EXPECT_EQ(answers, (std::vector<Bytes>{{0}, {1}}));
  EXPECT_EQ(calls, 1);
  std::vector<uint16_t> codes;
  for (const auto& request : seen) codes.push_back(request.Code);
  EXPECT_EQ(codes, (std::vector<uint16_t>{190, 780, 730, 190, 780}));
  // Request 780 carries the answer alone, without a cursor ID.
  EXPECT_EQ(seen[1].Items.size(), 1u);
  EXPECT_EQ(seen[2].Items, (std::vector<Bytes>{LittleEndian(int32_t{9}), {0}, {0}}));
}

// Request 720 carries the filter's wish for costs in its last flag.
TEST_F(RemoteCursorTest, AnExpressionFilterSendsItsWishForCosts) {
  // The client checks a filter against its fields: the expression engine
  // goes in while the engine is inactive.
  session.reset();
  DataEngine()->Reset();
  // Both installs stand between Reset and Initialize, and the old session has to be gone before
  // the reset.
  InstallRemoteClient(*DataEngine());
  InstallExpressionServices(*DataEngine());
  DataEngine()->Initialize("");
  // Start works through the fixture's session, which was dropped above, so a new one must exist
  // before it runs.
  NewSession();
  std::vector<TReceivedRequest> seen;
  Start([&](TScriptedPeer& p, int connection) {
    while (auto request = p.Read(connection)) {
      seen.push_back(*request);
      p.Reply(connection, 0, [](TRemoteCodec& codec) {
        codec.PackI32(44);
        codec.PackU8(2);
      });
    }
  });
  cursor->AddFilter("Codigo > 1", false, false, false);
  cursor->AddFilter("Codigo > 2", false, false, true);
  remote().Disconnect();
  peer.Join();
  ASSERT_EQ(seen.size(), 2u);
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].Code, 720);
    ASSERT_EQ(seen[i].Items.size(), 6u);
    // The two AddFilter calls differ in their expression and in their last argument, false and
    // then true, so the expected flag equals the index: 0 for the first request and 1 for the
    // second.
    EXPECT_EQ(seen[i].Items.back(), (Bytes{static_cast<uint8_t>(i)})) << i;
  }
}

// When the structure cannot be read, the open fails on the client although the server already has
// a cursor under ID 9. The client must then undo both sides: no table stays registered locally,
// and request 160 goes out so that the server's cursor does not linger.
TEST_F(RemoteCursorTest, TableInformationShortOfItsFieldsIs15002AndClosesTheServersCursor) {
  std::vector<Bytes> short_items(image.Items.begin(), image.Items.begin() + 5);  // one field of three
  std::vector<TReceivedRequest> seen;
  // The opening is scripted by hand because Start would call OpenCursor itself, outside ErrorOf,
  // and the expected error would escape the test.
  peer.Run([&](TScriptedPeer& p) {
    const int connection = p.Accept();
    p.ServeConnect(connection);
    p.ServeLogin(connection);
    p.Read(connection);
    p.Reply(connection, 0, [](TRemoteCodec& codec) {
      codec.PackI32(3);
      codec.PackBool(false);
    });
    p.Read(connection);
    p.Reply(connection, 0, [](TRemoteCodec& codec) { codec.PackI32(9); });
    p.Read(connection);
    p.Reply(connection, 0, [&](TRemoteCodec& codec) {
      for (const Bytes& item : short_items) codec.Pack(item.data(), item.size());
    });
    // Only what the client sends after the failed open is recorded, so the single entry expected
    // below is the closing request.
    Answer(p, connection, seen, [](const TReceivedRequest&, TRemoteCodec&) {});
  });
  remote().Connect();
  remote().Login();
  database = session->OpenDataDirectory("Ventas", "", false, false, false);
  cursor = new TDataCursor(database);
  cursor->SetTableName("Articulos");
  EXPECT_EQ(ErrorOf([&] { cursor->OpenCursor(); }), NUXTOR_UNCOMPRESS);
  EXPECT_FALSE(cursor->GetIsOpen());
  // The table being opened must not stay behind in the database's list after the error.
  EXPECT_EQ(database->DataTableCount(), 0);
  remote().Disconnect();
  peer.Join();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Code, 160);
}

// Once an append has been sent, a lost connection leaves the client unable to tell whether the
// server stored the record. Sending it again could store it twice, so the client reconnects but
// reports the loss to the caller instead of repeating the request.
TEST_F(RemoteCursorTest, AnAppendLostAfterSendingIsNotSentAgain) {
  std::vector<TReceivedRequest> seen;
  Start([&](TScriptedPeer& p, int connection) {
    if (auto append = p.Read(connection)) seen.push_back(*append);
    // The request has been read in full but gets no reply, which is exactly the doubtful case.
    p.Close(connection);
    const int again = p.Accept();
    if (auto reconnect = p.Read(again)) seen.push_back(*reconnect);
    p.Reply(again, 0);
    if (auto more = p.Read(again)) seen.push_back(*more);  // none: ends when the client goes
  });
  std::vector<uint8_t> record = Record(7);
  EXPECT_EQ(ErrorOf([&] { cursor->AppendRecord(record.data()); }), NUXTOR_REMOTECOMMLOST);
  // The append has failed, yet the session is connected: the client had already reconnected by the
  // time the error reached the caller.
  EXPECT_TRUE(session->GetConnected());
  remote().Disconnect();
  peer.Join();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Code, 270);
  // ID, position, record, refresh-filter flag, no BLOB copies.
  EXPECT_EQ(seen[0].Items, (std::vector<Bytes>{LittleEndian(int32_t{9}), Bookmark(0), {1}, {0}, Record(7), {1},
                                               LittleEndian(int32_t{0})}));
  // The request on the second connection is the reconnect. A repeated append would have been a
  // third entry and would have failed the size check.
  EXPECT_EQ(seen[1].Code, 10);
}

// Follows a BLOB from server to client and back. The reply to 640 writes the server's handle into
// the record and brings the contents as a local copy; reading and changing it then work on that
// copy, without requests; the append sends the changed copy along with the record.
TEST_F(RemoteCursorTest, AnAppendSendsTheChangedBlobCopyUnderTheServersHandle) {
  const size_t offset = image.BlobOffset;
  std::vector<TReceivedRequest> seen;
  Start([&](TScriptedPeer& p, int connection) {
    Answer(p, connection, seen, [&](const TReceivedRequest& request, TRemoteCodec& codec) {
      if (request.Code == 640) {
        // The client's own record is sent back with the handle -5 written one byte after the start
        // of the BLOB field. The client later finds its copy through this handle.
        Bytes record = request.Items[2];
        const Bytes handle = LittleEndian(int32_t{-5});
        std::copy(handle.begin(), handle.end(), record.begin() + static_cast<ptrdiff_t>(offset) + 1);
        codec.Pack(record.data(), record.size());
        codec.PackI32(2);
        codec.PackString("ab");
      } else if (request.Code == 270) {
        // The append leaves the cursor on record 4 of 4. The client also writes that number into
        // the caller's record, which GetRecordNo reads below.
        PackCursorInfo(codec, 4, 4, 4, Bookmark(4), false, false);
      }
    });
  });
  std::vector<uint8_t> record(image.RecordSize, 0);
  int32_t size = 0;
  cursor->OpenBlob(3, record.data(), TDataCursor::kBlobWrite, false, false, size);
  EXPECT_EQ(size, 2);
  char read[2] = {};
  int32_t count = 0;
  // Served from the copy that came with the open; a request for it would have appeared between 640
  // and 270.
  cursor->GetBlob(3, record.data(), 0, reinterpret_cast<uint8_t*>(read), 2, count);
  EXPECT_EQ(std::string(read, 2), "ab");
  // Writing four bytes from position 0 replaces "ab" and makes the copy longer, so the append must
  // send the new size, 4, and not the 2 it was opened with.
  cursor->PutBlob(3, record.data(), 0, reinterpret_cast<const uint8_t*>("hola"), 4);
  cursor->AppendRecord(record.data());
  EXPECT_EQ(TDataCursor::GetRecordNo(record.data()), 4);
  remote().Disconnect();
  peer.Join();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Code, 640);
  ASSERT_EQ(seen[0].Items.size(), 6u);
  EXPECT_EQ(seen[0].Items[1], LittleEndian(uint16_t{3}));                       // field number
  EXPECT_EQ(seen[0].Items[3], Bytes{TDataCursor::kBlobWrite});                  // mode
  EXPECT_EQ(seen[1].Code, 270);
  const std::vector<Bytes>& append = seen[1].Items;
  // Seven items are there even without BLOBs, the last being the number of copies. Each copy adds
  // handle, flag, size and contents, so one copy gives 7 + 4 = 11.
  ASSERT_EQ(append.size(), 11u);
  EXPECT_EQ(append[6], LittleEndian(int32_t{1}));  // one BLOB copy
  // The record holds the handle as -5, but the request carries it with the sign removed.
  EXPECT_EQ(append[7], LittleEndian(int32_t{5}));  // the server's handle
  EXPECT_EQ(append[8], Bytes{0});                  // allocated by the caller
  EXPECT_EQ(append[9], LittleEndian(int32_t{4}));
  EXPECT_EQ(append[10], Text("hola"));
}

// The reply to a clone is laid out like a record read, with the size and contents of the new BLOB
// after the record. The client has to file those contents under the handle found in the record, so
// that later BLOB calls on the copy find them.
TEST_F(RemoteCursorTest, AClonedRecordTakesItsNewBlobValues) {
  std::vector<TReceivedRequest> seen;
  Start([&](TScriptedPeer& p, int connection) {
    Answer(p, connection, seen, [&](const TReceivedRequest&, TRemoteCodec& codec) {
      codec.PackU16(0);
      PackCursorInfo(codec, 1, 1, 3, Bookmark(1), false, false);
      Bytes record = Record(1);
      const Bytes handle = LittleEndian(int32_t{-8});
      record[image.BlobOffset] = 1;
      std::copy(handle.begin(), handle.end(), record.begin() + static_cast<ptrdiff_t>(image.BlobOffset) + 1);
      codec.Pack(record.data(), record.size());
      codec.PackI32(3);
      codec.PackString("uno");
    });
  });
  std::vector<uint8_t> copy(image.RecordSize);
  EXPECT_EQ(cursor->CloneCurrentRecord(copy.data()), 0);
  int32_t size = 0;
  // Answered from the contents that came with the clone: the request count of 1 below shows that
  // asking for the size sent nothing.
  cursor->GetBlobSize(3, copy.data(), size);
  EXPECT_EQ(size, 3);
  remote().Disconnect();
  peer.Join();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Code, 240);
  EXPECT_EQ(seen[0].Items, (std::vector<Bytes>{LittleEndian(int32_t{9}), Bookmark(0), {1}, {0}}));
}

// Abort-progress callback of a statement: stops at 50 percent.
void StopAtHalf(void* data, uint16_t percent, bool& abort) {
  // Recorded before the decision, so the percentage that caused the stop is in the list too. The
  // limit is inclusive: 49 would go on and 50 stops.
  static_cast<std::vector<uint16_t>*>(data)->push_back(percent);
  abort = percent >= 50;
}

// Walks a statement through its life: 790 creates it, 800 prepares it, 810 executes it and 820
// frees it. The handle 21 from the first reply is the first item of the other three. Request 780
// falls inside the execution, as the answer to the server's abort question.
TEST_F(RemoteCursorTest, StatementRequestsOpenTheResultSetAndReadTheExecution) {
  std::vector<TReceivedRequest> seen;
  Start([&](TScriptedPeer& p, int connection) {
    while (auto request = p.Read(connection)) {
      seen.push_back(*request);
      if (request->Code == 810) {
        // The question goes out before the final reply, and the script waits for the answer before
        // sending that reply. It carries 50 percent and an abort flag of false; StopAtHalf turns
        // the flag to true, which comes back as the single item 1.
        p.Reply(connection, NUXTOR_REMOTECALLBACK, [](TRemoteCodec& codec) {
          codec.PackU16(3);
          codec.PackU16(50);
          codec.PackBool(false);
        });
        if (auto answer = p.Read(connection)) seen.push_back(*answer);
      }
      p.Reply(connection, 0, [&](TRemoteCodec& codec) {
        if (request->Code == 790) {
          codec.PackI32(21);
        } else if (request->Code == 800) {
          codec.PackU8(1);         // SELECT
          codec.PackBool(false);   // a copied result
          codec.PackBool(false);
          codec.PackBool(true);    // every column
          codec.PackI32(0);
          codec.PackI32(12);       // the result's cursor
          codec.PackString("Resultado");
          for (bool flag : {true, true, true, false}) codec.PackBool(flag);
          // From here on the layout is that of a cursor's open: structure, cursor information and
          // a closing byte. Preparing a query thus also opens its result, and no request 140 or
          // 150 is needed.
          for (const Bytes& item : image.Items) codec.Pack(item.data(), item.size());
          PackCursorInfo(codec, 0, 0, 2, Bookmark(0), true, false);
          codec.PackU8(0);
        } else if (request->Code == 810) {
          // The client reads these by position: the 2 comes back as RowsAffected and the text as
          // Plan, and the cursor information at the end is applied to the result cursor passed to
          // the call.
          codec.PackDouble(0.25);
          codec.PackI32(2);
          codec.PackI32(4);
          codec.PackString("plan");
          PackCursorInfo(codec, 1, 1, 2, Bookmark(1), false, false);
        }
      });
    }
  });
  const int32_t handle = CreateRemoteStatement(*database);
  EXPECT_EQ(handle, 21);
  const TRemotePreparedStatement prepared =
      PrepareRemoteStatement(*database, handle, "SELECT * FROM Articulos", false, 100, 3, 5);
  ASSERT_NE(prepared.ResultCursor, nullptr);
  EXPECT_EQ(prepared.ResultCursor->GetRemoteID(), 12);
  EXPECT_EQ(prepared.ResultCursor->GetTableName(), "Resultado");
  EXPECT_EQ(prepared.ResultCursor->GetRecordCount(), 2);
  std::vector<uint16_t> percents;
  TRemoteStatementCallbacks callbacks;
  callbacks.ClientData = &percents;
  callbacks.AbortProgress = StopAtHalf;
  callbacks.WantProgress = true;
  const TRemoteExecution execution =
      ExecuteRemoteStatement(*database, handle, 1, TParameterBlock(), true, callbacks, prepared.ResultCursor);
  EXPECT_EQ(execution.RowsAffected, 2);
  EXPECT_EQ(execution.Plan, "plan");
  // Preparing left the result before its first record; the execution's reply moved the same cursor
  // object to record 1.
  EXPECT_EQ(prepared.ResultCursor->GetRecordNumber(), 1);
  EXPECT_EQ(percents, (std::vector<uint16_t>{50}));
  FreeRemoteStatement(*database, handle);
  remote().Disconnect();
  peer.Join();
  std::vector<uint16_t> codes;
  for (const auto& request : seen) codes.push_back(request.Code);
  EXPECT_EQ(codes, (std::vector<uint16_t>{790, 800, 810, 780, 820}));
  const Bytes id = LittleEndian(int32_t{21});
  EXPECT_EQ(seen[0].Items, (std::vector<Bytes>{LittleEndian(int32_t{3})}));
  // The length of the SQL text, 23 characters, goes ahead of the text itself. The flag and the
  // numbers 100, 3 and 5 follow in the order in which they were passed.
  EXPECT_EQ(seen[1].Items, (std::vector<Bytes>{id, LittleEndian(int32_t{23}), Text("SELECT * FROM Articulos"), {0},
                                               LittleEndian(int32_t{100}), LittleEndian(int32_t{3}),
                                               LittleEndian(int32_t{5})}));
  // Handle, an empty parameter block (its count), plan, progress, data loss, log.
  EXPECT_EQ(seen[2].Items, (std::vector<Bytes>{id, LittleEndian(uint16_t{0}), {1}, {1}, {0}, {0}}));
  EXPECT_EQ(seen[3].Items, (std::vector<Bytes>{{1}}));  // stop
  EXPECT_EQ(seen[4].Items, (std::vector<Bytes>{id}));
}

// Collects what the callbacks below report. They receive it as an untyped pointer and cast it
// back, so the pointer registered with them must really point to this type, and the object must
// outlive the calls that report to it.
struct TCallbackLog {
  std::vector<uint16_t> Percents;
  std::vector<std::string> Lines;
};

void RecordPercent(void* data, uint16_t percent) { static_cast<TCallbackLog*>(data)->Percents.push_back(percent); }
// Both answers are the opposite of what the server proposes, which is to go on and keep asking.
// The values in request 780 therefore show that the callback was heard and that the proposal was
// not just echoed.
void RecordDataLoss(void* data, uint8_t cause, const std::string& context, bool& go_on, bool& stop_asking) {
  static_cast<TCallbackLog*>(data)->Lines.push_back(std::to_string(cause) + ":" + context);
  go_on = false;
  stop_asking = true;
}

// The server's side of an index build: the request, a progress report at
// 40% when `progress`, one duplicate-key question (go on, keep asking) and
// its answer, then the cursor information on `bookmark`.
std::function<void(TScriptedPeer&, int)> ServeIndexBuild(std::vector<TReceivedRequest>& seen, bool progress,
                                                         Bytes bookmark) {
  // `seen` is captured by reference and must outlive the script. The flag and the bookmark are
  // copied, because they are parameters that are gone once this function returns.
  return [&seen, progress, bookmark](TScriptedPeer& p, int connection) {
    auto request = p.Read(connection);
    if (!request) return;
    seen.push_back(*request);
    if (progress) {
      // A progress report expects no answer: the script moves on to the next message at once,
      // whereas the question after it is followed by a read.
      p.Reply(connection, NUXTOR_REMOTECALLBACK, [](TRemoteCodec& codec) {
        codec.PackU16(2);
        codec.PackU16(40);
      });
    }
    p.Reply(connection, NUXTOR_REMOTECALLBACK, [](TRemoteCodec& codec) {
      // Callback 6 carries the cause, a text, and then the proposed values for going on and for
      // stopping the questions, in the same order as the two items of the answer.
      codec.PackU16(6);
      codec.PackU8(1);
      codec.PackString("clave duplicada");
      codec.PackBool(true);
      codec.PackBool(false);
    });
    if (auto response = p.Read(connection)) seen.push_back(*response);
    p.Reply(connection, 0, [&](TRemoteCodec& codec) { PackCursorInfo(codec, 1, 1, 3, bookmark, false, false); });
  };
}

TEST_F(RemoteCursorTest, AnIndexBuildReportsProgressAndAsksAboutLostData) {
  Bytes answer;
  std::vector<TReceivedRequest> seen;
  Start(ServeIndexBuild(seen, true, Bookmark(1)), true);
  TCallbackLog log;
  // Both callbacks are set before the build, because its request tells the server which messages
  // are wanted and cannot be changed afterwards.
  cursor->SetProgressCallback(&log, RecordPercent);
  cursor->SetDataLostCallback(&log, RecordDataLoss);
  TIndexDefinition index;
  index.IndexName = "PorNombre";
  index.KeyFields[0] = 2;
  cursor->AddSecondaryIndex(index);
  remote().Disconnect();
  peer.Join();
  EXPECT_EQ(log.Percents, (std::vector<uint16_t>{40}));
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"1:clave duplicada"}));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Code, 610);
  ASSERT_EQ(seen[0].Items.size(), 7u);
  EXPECT_EQ(seen[0].Items[4].size(), 768u);
  EXPECT_EQ(seen[0].Items[5], Bytes{1});  // progress wanted
  EXPECT_EQ(seen[0].Items[6], Bytes{1});  // data-loss questions wanted
  EXPECT_EQ(seen[1].Code, 780);
  EXPECT_EQ(seen[1].Items, (std::vector<Bytes>{{0}, {1}}));  // stop, and stop asking
  // The client's copy of the structure has the new index.
  EXPECT_EQ(cursor->GetIndexCount(), 1);
  EXPECT_EQ(cursor->GetIndexDefinition(1).IndexName, "PorNombre");
  EXPECT_EQ(cursor->GetRecordNumber(), 1);
}

// Asking for silent removal without a callback: the server is told to ask,
// and the client answers every question with go on.
TEST_F(RemoteCursorTest, ASilentIndexBuildAnswersTheServerWithGoOn) {
  std::vector<TReceivedRequest> seen;
  Start(ServeIndexBuild(seen, false, Bookmark(1)), true);
  TIndexDefinition index;
  index.IndexName = "PorNombre";
  index.KeyUnique = true;
  index.KeyFields[0] = 2;
  cursor->AddSecondaryIndex(index, true);
  remote().Disconnect();
  peer.Join();
  ASSERT_EQ(seen.size(), 2u);
  ASSERT_EQ(seen[0].Items.size(), 7u);
  EXPECT_EQ(seen[0].Items[5], Bytes{0});  // no progress wanted
  EXPECT_EQ(seen[0].Items[6], Bytes{1});  // data-loss questions wanted
  // With no callback to change them, the answer repeats the values the server proposed: go on is 1
  // and stop asking is 0.
  EXPECT_EQ(seen[1].Code, 780);
  EXPECT_EQ(seen[1].Items, (std::vector<Bytes>{{1}, {0}}));  // go on, keep asking
}

// Joins text and percentage with a space, giving "Articulos (data) 50". Steps and plain log lines
// share one list, so the test also sees the order in which they arrived.
void RecordStep(void* data, const std::string& text, uint16_t percent) {
  static_cast<TCallbackLog*>(data)->Lines.push_back(text + " " + std::to_string(percent));
}
void RecordLine(void* data, const std::string& text) { static_cast<TCallbackLog*>(data)->Lines.push_back(text); }

// Calls the database and session operations one after another and compares everything the server
// received with one table. The transaction and password calls need no items in their replies, only
// the status; the others take names or a result from theirs.
TEST_F(RemoteCursorTest, DatabaseAndSessionRequestsCarryTheirItems) {
  std::vector<TReceivedRequest> seen;
  Start([&](TScriptedPeer& p, int connection) {
    while (auto request = p.Read(connection)) {
      seen.push_back(*request);
      if (request->Code == 131) {
        // Neither this progress step nor the log line after it is answered. If the client did
        // reply, an extra request would land in `seen` and upset the count.
        p.Reply(connection, NUXTOR_REMOTECALLBACK, [](TRemoteCodec& codec) {
          codec.PackU16(4);
          codec.PackString("Articulos (data)");
          codec.PackU16(50);
        });
        p.Reply(connection, NUXTOR_REMOTECALLBACK, [](TRemoteCodec& codec) {
          codec.PackU16(5);
          codec.PackString("Backup of table Articulos completed");
        });
      }
      p.Reply(connection, 0, [&](TRemoteCodec& codec) {
        if (request->Code == 50) {
          codec.PackI32(2);
          codec.PackString("Articulos");
          codec.PackString("Clientes");
        } else if (request->Code == 450 || request->Code == 131) {
          // This flag is the result the caller gets, from DataTableExists for 450 and from Backup
          // for 131.
          codec.PackBool(true);
        }
      });
    }
  });
  std::vector<std::string> names;
  database->ListTableNames(names, false);
  EXPECT_EQ(names, (std::vector<std::string>{"Articulos", "Clientes"}));
  EXPECT_TRUE(database->DataTableExists("Clientes", false, false));
  database->StartTransaction(false, {"Articulos"});
  EXPECT_TRUE(database->GetInTransaction());
  database->CommitTransaction(true, true, false);
  EXPECT_FALSE(database->GetInTransaction());
  TCallbackLog log;
  database->SetSteppedProgressCallback(&log, RecordStep);
  database->SetLogCallback(&log, RecordLine);
  EXPECT_TRUE(database->Backup("/srv/copias/ventas.bak", "Cierre", 6, {"Articulos"}, true, true));
  session->AddPassword("clave");
  session->DeleteAllPasswords();
  // The server's cursor goes with its database: no request of its own.
  session->CloseDataDirectory(database, false);
  remote().Disconnect();
  peer.Join();
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"Articulos (data) 50", "Backup of table Articulos completed"}));
  const Bytes handle = LittleEndian(int32_t{3});
  // The rows are in call order. A list of tables goes out as a count followed by the names, which
  // is why a 1 stands before "Articulos" in 110 and 131. Request 100 has no items, as it concerns
  // all passwords of the session.
  const std::vector<std::pair<uint16_t, std::vector<Bytes>>> expected = {
      {50, {handle}},
      {450, {handle, Text("Clientes")}},
      {110, {handle, LittleEndian(int32_t{1}), Text("Articulos")}},
      {120, {handle, {1}, {1}}},  // release locks, force flush
      {131, {handle, Text("/srv/copias/ventas.bak"), Text("Cierre"), {6}, LittleEndian(int32_t{1}), Text("Articulos"),
             {1}, {1}}},
      {80, {Text("clave")}},
      {100, {}},
      {70, {handle}},
  };
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(seen[i].Code, expected[i].first) << i;
    EXPECT_EQ(seen[i].Items, expected[i].second) << i;
  }
}

}  // namespace
