// Server: data requests against nxserver run as its own process, through
// the landed client (databases, cursors, searches, reads and writes) and
// through hand-packed requests where the client would never send them
// (foreign handles, bad counts, rights a client would not try).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/cursor_filter.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/expression_services.h"
#include "engine/storage/os_layer.h"
#include "tests/engine/remote/server_client.h"
#include "tests/engine/remote/server_data_fixture.h"
#include "tests/engine/storage/storage_test_helpers.h"
#include "tests/support/built_tool.h"

namespace {

using namespace nuxtor;
using namespace server_data_test;
using server_test::CodeOf;

// Runs the same table through remote cursors, hand-packed requests and a command-line tool, and
// compares results with what the local folder holds. Remote cursors cover the ordinary client
// path. Items and CodeOfRequest go below it: they pack a numbered request on a session's own
// connection and return the raw reply items or the error code, which lets a test send foreign
// handles or wrong sizes. Handles come from earlier replies, so database, cursor and table must be
// opened in that order. Later tests run the tool against server and folder and damage the table's
// header.
TEST_F(ServerDataTest, RemoteFindReadAndWriteGiveWhatALocalCursorGives) {
  StartServer();
  auto session = Client();
  // The folder is left empty for a remote session: the server knows where its database lies and
  // goes by the name.
  TDataDirectory* database = session->OpenDataDirectory("Datos", "", false, false, false);
  TDataCursor& cursor = OpenArticles(database);
  EXPECT_EQ(cursor.GetRecordCount(), kArticles);

  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  // Only Codigo is set, because the search uses one key field. The full record comes back in the
  // separate buffer.
  cursor.InitRecord(record.data());
  PutInteger(cursor, "Codigo", record.data(), 7);
  std::vector<uint8_t> found(record.size());
  ASSERT_TRUE(cursor.Find(false, record.data(), 1, false, 0, found.data()));
  EXPECT_EQ(GetInteger(cursor, "Codigo", found.data()), 7);
  EXPECT_EQ(GetText(cursor, "Nombre", found.data()), "Articulo 7");
  // The fixture appended codes 1 to 10 in order to a new table, so code 7 is also record number 7.
  EXPECT_EQ(cursor.GetRecordNumber(), 7);
  // A clone of the current record carries its values.
  std::vector<uint8_t> clone(record.size());
  ASSERT_EQ(cursor.CloneCurrentRecord(clone.data()), 0);
  EXPECT_EQ(GetText(cursor, "Nombre", clone.data()), "Articulo 7");

  // Read, lock, change and write back; then append one.
  ASSERT_EQ(cursor.GetCurrentRecord(found.data(), true), 0);
  // The change goes into the image just read under lock, so the other fields are written back with
  // their present values.
  PutInteger(cursor, "Contador", found.data(), 42);
  cursor.ModifyRecord(found.data());
  AddArticles(cursor, 100, 1);

  // Reading on from the beginning sees every record in key order.
  cursor.SetToBegin();
  std::vector<int32_t> codes;
  while (cursor.GetNextRecord(record.data()) == 0) codes.push_back(GetInteger(cursor, "Codigo", record.data()));
  // Ten articles and the appended one make 11. Code 100 comes last in key order, with nothing
  // between 10 and 100.
  ASSERT_EQ(codes.size(), static_cast<size_t>(kArticles + 1));
  EXPECT_EQ(codes.front(), 1);
  EXPECT_EQ(codes.back(), 100);
  // The session is logged out and destroyed before the server stops, and the server stops before
  // the local open, so the check below reads what was really stored in the folder.
  session->Remote().Logout();
  session.reset();
  EXPECT_EQ(server->Stop(), 0);

  // A local open after the server stopped finds the change and the append.
  TDataSession local(DataEngine());
  // This time the folder is given, so the engine opens the files directly. The buffers sized for
  // the remote cursor fit, since it is the same table.
  TDataCursor& check = OpenArticles(local.OpenDataDirectory("Datos", data_dir, false, false, false));
  EXPECT_EQ(check.GetRecordCount(), kArticles + 1);
  check.InitRecord(record.data());
  PutInteger(check, "Codigo", record.data(), 7);
  ASSERT_TRUE(check.Find(false, record.data(), 1, false, 0, found.data()));
  EXPECT_EQ(GetInteger(check, "Contador", found.data()), 42);
}

// The items of the reply to a hand-packed request on `session`'s
// connection; what an error reply raises passes on.
std::vector<std::vector<uint8_t>> Items(TDataSession& session, uint16_t code,
                                        const std::function<void(TRemoteCodec&)>& pack) {
  std::vector<std::vector<uint8_t>> items;
  // The codec belongs to the session, so the request travels on its connection and under its
  // login, and its handles are those of that session.
  TRemoteCodec& codec = session.Remote().Codec();
  session.Remote().Exchange(
      code, [&] { pack(codec); },
      [&] {
        // Each reply item is unpacked into a vector of its own until no bytes remain. The number
        // of items is thus part of the result, and an empty reply gives an empty list.
        while (codec.RemainingReplySize() > 0) {
          items.emplace_back();
          codec.UnpackBytes(items.back());
        }
      });
  return items;
}

// Gives 0 when the server accepts the request, else the code of the error it raised. The items of
// an accepted reply are thrown away.
uint16_t CodeOfRequest(TDataSession& session, uint16_t code, const std::function<void(TRemoteCodec&)>& pack) {
  return CodeOf([&] { Items(session, code, pack); });
}

// Copies at most four bytes, so a longer item yields its first four and a shorter one leaves the
// rest zero. An empty item gives 0.
int32_t I32(const std::vector<uint8_t>& item) {
  int32_t value = 0;
  std::memcpy(&value, item.data(), std::min(item.size(), sizeof value));
  return value;
}

// The position group of a cursor as the client keeps it.
void PackPosition(TRemoteCodec& codec, const TDataCursor& cursor) {
  // The bookmark is taken from the client's cursor, not from the server, so each request says
  // where the client believes it stands. Two flags follow it, both false here.
  std::vector<uint8_t> bookmark(static_cast<size_t>(cursor.GetBookmarkSize()));
  cursor.GetBookmark(bookmark.data());
  codec.Pack(bookmark.data(), bookmark.size());
  codec.PackBool(false);
  codec.PackBool(false);
}

// Used to step through replies: a status, these ten items and a record make a group of 12.
constexpr size_t kCursorInfoItems = 10;

TEST_F(ServerDataTest, AReadOfSeveralRecordsStopsAtTheEndAndLeavesTheCursorToBeRepositioned) {
  StartServer();
  auto session = Client();
  TDataCursor& cursor = OpenArticles(session->OpenDataDirectory("Datos", "", false, false, false));
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  cursor.InitRecord(record.data());
  PutInteger(cursor, "Codigo", record.data(), 8);
  ASSERT_TRUE(cursor.Find(false, record.data(), 1, false, 0, nullptr));
  // Kept aside now, so that the second request can name this position whatever happened in
  // between.
  std::vector<uint8_t> on_eight(static_cast<size_t>(cursor.GetBookmarkSize()));
  cursor.GetBookmark(on_eight.data());

  // Five wanted, two left: 9, 10, then the end; each group is status,
  // cursor information and record.
  const auto groups = Items(*session, 250, [&](TRemoteCodec& codec) {
    codec.PackI32(cursor.GetRemoteID());
    PackPosition(codec, cursor);
    codec.PackI32(5);
  });
  const size_t group_size = 1 + kCursorInfoItems + 1;
  // Three groups of 12 give 36 items. Statuses stand at 0, 12 and 24, and the records of the first
  // two groups at 11 and 23. The third group only reports the end, so the two further records
  // asked for get no group.
  ASSERT_EQ(groups.size(), 3 * group_size);
  EXPECT_EQ(I32(groups[0]), 0);
  EXPECT_EQ(GetInteger(cursor, "Codigo", groups[group_size - 1].data()), 9);
  EXPECT_EQ(I32(groups[group_size]), 0);
  EXPECT_EQ(GetInteger(cursor, "Codigo", groups[2 * group_size - 1].data()), 10);
  EXPECT_NE(I32(groups[2 * group_size]), 0);

  // The server stands past the end now, but the next request's position
  // (still on 8) is applied again: the next record is 9.
  const auto next = Items(*session, 250, [&](TRemoteCodec& codec) {
    codec.PackI32(cursor.GetRemoteID());
    codec.Pack(on_eight.data(), on_eight.size());
    codec.PackBool(false);
    codec.PackBool(false);
    // One record is wanted, so the reply must be exactly one group.
    codec.PackI32(1);
  });
  ASSERT_EQ(next.size(), group_size);
  EXPECT_EQ(I32(next[0]), 0);
  EXPECT_EQ(GetInteger(cursor, "Codigo", next.back().data()), 9);

  // Records wanted beyond any reply are cut to what exists.
  cursor.SetToBegin();
  const auto all = Items(*session, 1290, [&](TRemoteCodec& codec) {
    codec.PackI32(cursor.GetRemoteID());
    // The count is the largest 32-bit integer, 2147483647. A server that set aside room for so
    // many records would fail here.
    codec.PackI32(std::numeric_limits<int32_t>::max());
  });
  ASSERT_GT(all.size(), 1 + kCursorInfoItems);
  // Item 0 is the status and items 1 to 10 the cursor information, so item 11 holds the number of
  // records delivered, here 10.
  EXPECT_EQ(I32(all[1 + kCursorInfoItems]), kArticles);
}

TEST_F(ServerDataTest, TableInformationComesWithTheSessionsFirstOpenOfTheTableOnly) {
  StartServer();
  auto session = Client();
  const auto database = Items(*session, 60, [](TRemoteCodec& codec) {
    codec.PackString("Datos");
    codec.PackBool(false);
  });
  // Two items come back, and the first is the database handle that the requests below pack.
  ASSERT_EQ(database.size(), 2u);
  std::vector<size_t> sizes;
  // Each turn makes a new cursor with request 140 and opens the same table on it with 150. Both
  // cursors belong to one session, so the second open can leave out what the first one brought.
  for (int open = 0; open < 2; ++open) {
    const auto cursor = Items(*session, 140, [&](TRemoteCodec& codec) { codec.PackI32(I32(database[0])); });
    const auto opened = Items(*session, 150, [&](TRemoteCodec& codec) {
      codec.PackI32(I32(cursor[0]));
      codec.PackString("Articulos");
      codec.PackBool(false);
      codec.PackBool(false);
    });
    sizes.push_back(opened.size());
  }
  // Flags, data header, password, 3 fields, index header, primary and
  // full-text definitions, BLOB header; then cursor information and index.
  EXPECT_EQ(sizes[0], 2 + 1 + 1 + 3 + 1 + 2 + 1 + kCursorInfoItems + 1);
  EXPECT_EQ(sizes[1], kCursorInfoItems + 1);
}

// Each request fails before its work, with the code the case names.
TEST_F(ServerDataTest, HandlesRightsAndSizesAreCheckedBeforeTheWork) {
  StartServer();
  // This is the administrator's user on the main listener, so no missing right gets in the way of
  // the cases about handles and sizes.
  auto admin = Client();
  TDataCursor& own = OpenArticles(admin->OpenDataDirectory("Datos", "", false, false, false));
  auto reader = Client("lector", "lector-clave");
  TDataCursor& read_only = OpenArticles(reader->OpenDataDirectory("Datos", "", false, false, false));
  const size_t record_size = static_cast<size_t>(own.GetRecordSize());
  // Record and bookmark are all zeros, but of the right length. They serve as filler for cases
  // that must fail before the content matters.
  const std::vector<uint8_t> record(record_size, 0);
  const std::vector<uint8_t> bookmark(static_cast<size_t>(own.GetBookmarkSize()), 0);

  // Request 140 alone makes a cursor without opening a table on it, which gives a valid handle
  // that cannot yet serve table requests.
  const int32_t bare_cursor =
      I32(Items(*admin, 140, [&](TRemoteCodec& c) { c.PackI32(own.GetDataDirectory()->GetRemoteID()); })[0]);

  // One request and the code it must raise. The pack function runs when the case is sent, so
  // positions and handles are read at that moment.
  struct Case {
    const char* what;
    TDataSession* session;
    uint16_t code;
    std::function<void(TRemoteCodec&)> pack;
    uint16_t expected;
  };
  const Case cases[] = {
      {"770 is served by nobody", admin.get(), 770, [&](TRemoteCodec& c) { c.PackI32(own.GetRemoteID()); },
       NUXTOR_REMOTEINVREQUEST},
      {"790 on an unknown database", admin.get(), 790, [&](TRemoteCodec& c) { c.PackI32(1); },
       NUXTOR_REMOTEINVREQUEST},
      {"another session's cursor", reader.get(), 190, [&](TRemoteCodec& c) { c.PackI32(own.GetRemoteID()); },
       NUXTOR_REMOTEINVREQUEST},
      {"an unknown database", admin.get(), 50, [&](TRemoteCodec& c) { c.PackI32(12345); }, NUXTOR_REMOTEINVREQUEST},
      {"a database nobody configured", admin.get(), 60,
       [&](TRemoteCodec& c) {
         c.PackString("Nada");
         c.PackBool(false);
       },
       NUXTOR_REMOTENODB},
      {"1340 without the insert right", reader.get(), 1340,
       [&](TRemoteCodec& c) {
         // The sizes are right and the handle is the reader's own, so only the missing insert
         // right can refuse the request.
         c.PackI32(read_only.GetRemoteID());
         c.Pack(record.data(), record.size());
         c.Pack(bookmark.data(), bookmark.size());
       },
       NUXTOR_REMOTENOTAUTH},
      {"270 without the insert right", reader.get(), 270,
       [&](TRemoteCodec& c) {
         c.PackI32(read_only.GetRemoteID());
         PackPosition(c, read_only);
         c.Pack(record.data(), record.size());
       },
       NUXTOR_REMOTENOTAUTH},
      {"360 naming 200 fields", admin.get(), 360,
       [&](TRemoteCodec& c) {
         c.PackI32(own.GetRemoteID());
         PackPosition(c, own);
         // The table has 3 fields. The count of 200 is refused by itself, as no field data follows
         // it.
         c.PackU16(200);
       },
       NUXTOR_UNCOMPRESS},
      {"230 with a short record image", admin.get(), 230,
       [&](TRemoteCodec& c) {
         c.PackI32(own.GetRemoteID());
         PackPosition(c, own);
         // One byte less than a record. The length must match exactly, or the server would work on
         // an image that is not filled to its end.
         c.Pack(record.data(), record_size - 1);
         c.PackBool(false);
       },
       NUXTOR_UNCOMPRESS},
      {"350 with a long key", admin.get(), 350,
       [&](TRemoteCodec& c) {
         c.PackI32(own.GetRemoteID());
         PackPosition(c, own);
         // One byte more than the key size of the index in use.
         c.Pack(record.data(), own.GetKeySize() + 1u);
       },
       NUXTOR_UNCOMPRESS},
      {"1330 counting more records than it holds", admin.get(), 1330,
       [&](TRemoteCodec& c) {
         c.PackI32(own.GetRemoteID());
         // 1 << 30 is 1073741824 records, and none are sent. The count has to be held against what
         // the request contains before room is made for it.
         c.PackI32(1 << 30);
       },
       NUXTOR_UNCOMPRESS},
      {"a file outside the database's folder", reader.get(), 570,
       [&](TRemoteCodec& c) {
         c.PackI32(read_only.GetRemoteID());
         PackPosition(c, read_only);
         // The two dots lead from the database's folder up to its parent.
         c.PackString("../fuera.txt");
       },
       NUXTOR_REMOTENOTAUTH},
      {"720 with a damaged tree", admin.get(), 720,
       [&](TRemoteCodec& c) {
         // The length stated is 3 and three bytes are sent, so the refusal comes from the content
         // of the tree and not from its size.
         const uint8_t damaged[] = {9, 9, 9};
         c.PackI32(own.GetRemoteID());
         c.PackI32(3);
         c.Pack(damaged, sizeof damaged);
         for (int flag = 0; flag < 3; ++flag) c.PackBool(false);
       },
       NUXTOR_UNCOMPRESS},
      {"720 naming a field the table lacks", admin.get(), 720,
       [&](TRemoteCodec& c) {
         TExpressionServices& services = DataEngine()->ExpressionServices();
         // Parsing succeeds here although the table has no such field, because it does not look at
         // the table. The name fails only when the server sets it against the table's fields.
         TExpToken* tree = services.ParseExpression("Falta > 1", 1, 1, true, TExpressionErrorContext{});
         const std::vector<uint8_t> packed = services.PackExpressionTokens(tree);
         // The packed bytes are a copy, so the tree can be freed before they are sent.
         services.FreeExpressionTokens(tree);
         c.PackI32(own.GetRemoteID());
         c.PackI32(static_cast<int32_t>(packed.size()));
         c.Pack(packed.data(), packed.size());
         for (int flag = 0; flag < 3; ++flag) c.PackBool(false);
       },
       NUXTOR_INVALIDFILTER},
      {"750 naming no filter of the session", admin.get(), 750,
       [&](TRemoteCodec& c) {
         c.PackI32(own.GetRemoteID());
         PackPosition(c, own);
         c.PackI32(424242);
       },
       NUXTOR_REMOTEINVREQUEST},
      {"a cursor without a table", admin.get(), 190, [&](TRemoteCodec& c) { c.PackI32(bare_cursor); },
       NUXTOR_REMOTEINVREQUEST},
      {"a position with a short bookmark", admin.get(), 330,
       [&](TRemoteCodec& c) {
         c.PackI32(own.GetRemoteID());
         // One byte short. The two flags of a position are left out, because the request already
         // fails at the bookmark.
         c.Pack(bookmark.data(), bookmark.size() - 1);
       },
       NUXTOR_UNCOMPRESS},
  };
  // The cases share two sessions and follow one another, so each error reply must also leave its
  // connection in step for the next request.
  for (const Case& c : cases) EXPECT_EQ(CodeOfRequest(*c.session, c.code, c.pack), c.expected) << c.what;

  // The reader's client was told the table is read-only for it, and
  // nothing was added.
  std::vector<uint8_t> article(record_size);
  read_only.InitRecord(article.data());
  PutInteger(read_only, "Codigo", article.data(), 500);
  // The code differs from the one the hand-packed inserts got from the server, because here the
  // append goes through the cursor, which already knows the table as read-only.
  EXPECT_EQ(CodeOf([&] { read_only.AppendRecord(article.data()); }), NUXTOR_OSEACCES);
  own.SetToBegin();
  // The count is still 10, so none of the refused inserts left a record behind.
  EXPECT_EQ(own.GetRecordCount(), kArticles);
  // Both sessions still work.
  EXPECT_EQ(CodeOf([&] { read_only.SetToEnd(); }), 0);
  EXPECT_EQ(CodeOf([&] { own.SetToEnd(); }), 0);
}

// Closing the client's last handle on a database takes its statements and
// cursors there with it. A prepared statement's own tables kept the folder
// open after the close, and freeing the statement then freed the folder and
// its cursors under handles the client still held.
TEST_F(ServerDataTest, ClosingADatabaseTakesItsStatementsAndCursorsWithIt) {
  StartServer();
  auto session = Client();
  // Returns the first reply item, the handle. It is used twice: for the first open and for the one
  // after the close.
  const auto open_database = [&] {
    return I32(Items(*session, 60, [](TRemoteCodec& c) {
      c.PackString("Datos");
      c.PackBool(false);
    })[0]);
  };
  const int32_t database = open_database();
  const int32_t cursor = I32(Items(*session, 140, [&](TRemoteCodec& c) { c.PackI32(database); })[0]);
  Items(*session, 150, [&](TRemoteCodec& c) {
    c.PackI32(cursor);
    c.PackString("Articulos");
    c.PackBool(false);
    c.PackBool(false);
  });
  // The statement is made on the same database handle as the cursor, so both hang on the one that
  // is closed below.
  const int32_t statement = I32(Items(*session, 790, [&](TRemoteCodec& c) { c.PackI32(database); })[0]);
  const std::string sql = "SELECT Codigo FROM Articulos";
  Items(*session, 800, [&](TRemoteCodec& c) {
    c.PackI32(statement);
    // The length of the SQL text is packed ahead of the text itself.
    c.PackI32(static_cast<int32_t>(sql.size()));
    c.PackString(sql);
    c.PackBool(false);
    c.PackI32(-1);
    c.PackI32(0);
    c.PackI32(0);
  });

  // Neither cursor nor statement has been freed by the client at this point, so the close alone
  // has to take them away.
  EXPECT_EQ(CodeOfRequest(*session, 70, [&](TRemoteCodec& c) { c.PackI32(database); }), 0);
  // The old handles must now be unknown. An invalid-request reply means the server no longer finds
  // them, where a 0 would mean that they still lead somewhere.
  EXPECT_EQ(CodeOfRequest(*session, 820, [&](TRemoteCodec& c) { c.PackI32(statement); }), NUXTOR_REMOTEINVREQUEST);
  EXPECT_EQ(CodeOfRequest(*session, 190, [&](TRemoteCodec& c) { c.PackI32(cursor); }), NUXTOR_REMOTEINVREQUEST);
  // The server goes on: the database opens again and lists its table.
  const int32_t again = open_database();
  // Two items are what the list holds for a database with this one table.
  EXPECT_EQ(Items(*session, 50, [&](TRemoteCodec& c) { c.PackI32(again); }).size(), 2u);
  EXPECT_EQ(CodeOfRequest(*session, 70, [&](TRemoteCodec& c) { c.PackI32(again); }), 0);
}

TEST_F(ServerDataTest, FiltersOfARemoteCursorSelectTheRecordsOnTheServer) {
  StartServer();
  auto session = Client();
  TDataCursor& cursor = OpenArticles(session->OpenDataDirectory("Datos", "", false, false, false));
  // Reads the whole table from the beginning each time, so the result depends on the filters
  // active at the call and not on where the cursor stood.
  const auto codes = [&] {
    std::vector<int32_t> seen;
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) seen.push_back(GetInteger(cursor, "Codigo", record.data()));
    return seen;
  };
  auto* above = cursor.AddFilter("Codigo > 7 AND Nombre <> 'Articulo 9'");
  // Codigo is the key of the primary index while Nombre has no index in this table, so only one
  // half of the condition can be answered from an index.
  EXPECT_EQ(cursor.GetFilterOptimizeLevel(above), olPartial);
  cursor.ActivateFilter(above);
  // Codes 8, 9 and 10 pass the first half and the second removes 9, which leaves two.
  EXPECT_EQ(cursor.GetRecordCount(), 2);
  EXPECT_EQ(codes(), (std::vector<int32_t>{8, 10}));
  cursor.DeactivateFilter(above);
  EXPECT_EQ(cursor.GetRecordCount(), kArticles);
  auto* low = cursor.AddFilter("Codigo <= 8");
  // A null filter stands for all filters of the cursor. The earlier one gives 8 and 10, the new
  // one 1 to 8, and both together leave 8.
  cursor.ActivateFilter(nullptr);
  EXPECT_EQ(codes(), (std::vector<int32_t>{8}));
  cursor.DropFilter(above);
  // Dropping one filter leaves the other active, so codes 1 to 8 remain.
  EXPECT_EQ(cursor.GetRecordCount(), 8);

  // Another session's filter is not this one's to switch.
  auto other = Client();
  TDataCursor& theirs = OpenArticles(other->OpenDataDirectory("Datos", "", false, false, false));
  EXPECT_EQ(CodeOfRequest(*other, 760,
                          [&](TRemoteCodec& c) {
                            c.PackI32(theirs.GetRemoteID());
                            PackPosition(c, theirs);
                            // The handle is a real one, but it was given out to the first session.
                            // The cursor and position packed before it are the second session's
                            // own, so the filter is the only foreign part.
                            c.PackI32(low->RemoteHandle);
                          }),
            NUXTOR_REMOTEINVREQUEST);
  // The refused request must not have switched the filter in its owner's session, so the count is
  // still 8.
  EXPECT_EQ(cursor.GetRecordCount(), 8);
  cursor.DropFilter(nullptr);
  EXPECT_EQ(cursor.GetRecordCount(), kArticles);

  // A callback filter: the server asks this client about every record it
  // considers, with the record image and number.
  struct TAsked {
    TDataCursor* Cursor;
    int32_t Calls = 0;
  } asked{&cursor};
  // The filter keeps the address of the state and hands it back on each call, so the state must
  // live as long as the filter. The lambda captures nothing and reaches the cursor through that
  // pointer.
  auto* even = cursor.AddCallbackFilter(&asked, [](void* data, int32_t size, const uint8_t* record, int32_t) {
    auto& state = *static_cast<TAsked*>(data);
    ++state.Calls;
    // The server must send a whole record image, because the callback reads its field through the
    // cursor.
    EXPECT_EQ(size, state.Cursor->GetRecordSize());
    return GetInteger(*state.Cursor, "Codigo", record) % 2 == 0;
  });
  // A handle other than zero shows that the server has registered the filter, so the selection is
  // made there with questions to this client.
  EXPECT_NE(even->RemoteHandle, 0);
  cursor.ActivateFilter(even);
  EXPECT_EQ(codes(), (std::vector<int32_t>{2, 4, 6, 8, 10}));
  // A lower bound only: each of the ten records has to be considered at least once, and the server
  // may ask about one again.
  EXPECT_GE(asked.Calls, kArticles);
  // With an expression filter beside it, both must pass.
  cursor.ActivateFilter(cursor.AddFilter("Codigo > 5"));
  // The even codes are 2, 4, 6, 8 and 10. Those above 5 are 6, 8 and 10.
  EXPECT_EQ(codes(), (std::vector<int32_t>{6, 8, 10}));
  cursor.DropFilter(nullptr);
  EXPECT_EQ(codes().size(), static_cast<size_t>(kArticles));
}

TEST_F(ServerDataTest, TheInMemoryDatabaseGivesEveryRightAndRequest41DeletesByName) {
  StartServer();
  auto reader = Client("lector", "lector-clave");
  // The reader holds only the read right on the configured database, yet creates and fills a table
  // here.
  TDataDirectory* memory = reader->OpenDataDirectory("memory", "", false, false, false);
  auto* cursor = new TDataCursor(memory);
  cursor->SetTableName("Notas");
  cursor->SetExclusive(true);
  TTableCreateParams params = Articles();
  cursor->CreateTable(params, false, true);
  // Exclusive use is needed for creating the table. It is given up before the open, so that the
  // table is opened shared.
  cursor->SetExclusive(false);
  cursor->OpenCursor();
  AddArticles(*cursor, 1, 3);
  EXPECT_EQ(cursor->GetRecordCount(), 3);

  // The cursor is closed before the deletions are tried, so an open table is no reason for one
  // that does not happen.
  cursor->CloseCursor();

  // Request 41 deletes only under a name the process text begins with,
  // and nothing for an empty name.
  auto other = Client();
  for (const std::string name : {"", "zz-otro"}) {
    // The reply is 0 even when nothing is deleted, so the code says little. The check on the next
    // line shows whether the table is still there.
    EXPECT_EQ(CodeOfRequest(*other, 41, [&](TRemoteCodec& c) { c.PackString(name); }), 0);
    EXPECT_TRUE(memory->DataTableExists("Notas", false, false)) << name;
  }
  // Clients identify themselves by computer name and process ID joined together, so the computer
  // name alone is a beginning of that text. The request comes from another session than the one
  // that made the table.
  EXPECT_EQ(CodeOfRequest(*other, 41, [&](TRemoteCodec& c) { c.PackString(OSGetComputerName()); }), 0);
  EXPECT_FALSE(memory->DataTableExists("Notas", false, false));
}

// Reading a backup's contents (132) belongs to a restore: it takes the
// restore right, not the backup right.
TEST_F(ServerDataTest, ReadingABackupsContentsTakesTheRestoreRight) {
  StartServer();
  {
    auto admin = AdminSession();
    AddUser(*admin, "copiador", "copiador-clave");
    // Shifts bind more tightly than the bar, so this is a mask of two bits: read and backup.
    admin->Remote().AddRemoteDatabaseUser("Datos", "copiador", 1u << drRead | 1u << drBackup);
    AddUser(*admin, "restaurador", "restaurador-clave");
    admin->Remote().AddRemoteDatabaseUser("Datos", "restaurador", 1u << drRead | 1u << drRestore);
    admin->Remote().Logout();
  }
  for (const auto& [user, refused] : {std::pair<std::string, bool>{"copiador", true}, {"restaurador", false}}) {
    SCOPED_TRACE(user);
    auto client = Client(user, user + "-clave");
    TDataDirectory* database = client->OpenDataDirectory("Datos", "", false, false, false);
    // The test makes no backup of this name, so even the user who may restore can get some error.
    const uint16_t code = CodeOfRequest(*client, 132, [&](TRemoteCodec& c) {
      c.PackI32(database->GetRemoteID());
      c.PackString("copia.nbk");
    });
    // Only the not-authorized code is compared. The user with the backup right must get it, and
    // the one with the restore right must get anything else.
    EXPECT_EQ(code == NUXTOR_REMOTENOTAUTH, refused) << code;
  }
}

// nxtool's table commands on a server database give what they give on
// the local directory; the password comes from the environment.
TEST_F(ServerDataTest, NxtoolTableCommandsWorkOnAServerDatabaseAsOnADirectory) {
  StartServer();
  // The tool runs as a child process and inherits the variable. It is removed again at the end of
  // the test, since the environment is shared by the whole test process.
  setenv("NUXTOR_PASSWORD", kAdminPassword, 1);
  const std::string remote = "--server 127.0.0.1:" + std::to_string(server->MainPort()) + " --user Admin --database Datos";
  const std::string local = kelvo_test::ShellQuote(data_dir);
  int code = -1;
  for (const std::string command : {"describe {} Articulos", "scan {} Articulos --check-order",
                                    "scan {} Articulos --index '' --check-order", "find {} Articulos Primary 7",
                                    "find {} Articulos Primary 77",
                                    "sql {} 'SELECT Codigo, Nombre FROM Articulos WHERE Codigo > 7 ORDER BY Codigo'",
                                    "sql {} 'UPDATE Articulos SET Contador = 1 WHERE Codigo = 2'",
                                    "sql {} 'SELECT Codigo FROM Nada'",
                                    "count {} Articulos 'Codigo > 3 AND Contador = 0'",
                                    "count {} Articulos 'Nombre = \"Articulo 2\"'", "read-record {} Articulos 1",
                                    "read-record {} Articulos 10"}) {
    // The braces mark where the target goes. The same command line is then built twice, once with
    // the folder and once with the server options.
    const size_t at = command.find("{}");
    const auto with = [&](const std::string& target) {
      return command.substr(0, at) + target + command.substr(at + 2);
    };
    int local_code = -1;
    // The folder is tried first and its output and exit code become the expected result, errors
    // included. The UPDATE thus runs twice, which does no harm as it sets a constant. The count
    // after it sees Contador 0 for codes 4 to 10 both times, which is 7.
    const std::string expected = kelvo_test::RunNxtool(with(local), local_code);
    EXPECT_EQ(kelvo_test::RunNxtool(with(remote), code), expected) << command;
    EXPECT_EQ(code, local_code) << command;
  }
  EXPECT_EQ(kelvo_test::RunNxtool("fill " + remote + " Articulos 5 --seed 4", code),
            "appended 5 records, " + std::to_string(kArticles + 5) + " in the table\n");
  // Read from the folder, although the five records were added through the server: 10 + 5 = 15.
  EXPECT_EQ(kelvo_test::RunNxtool("scan " + local + " Articulos", code), std::to_string(kArticles + 5) + "\n");
  // Records written through the server are the ones the directory holds.
  const int32_t added = kArticles + 6;
  EXPECT_EQ(kelvo_test::RunNxtool("write-record " + remote + " Articulos new " + std::to_string(added) + " Nuevo 4", code),
            "record " + std::to_string(added) + " id " + std::to_string(added) + "\n");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(kelvo_test::RunNxtool("write-record " + remote + " Articulos 2 2 Cambiado 9", code), "record 2 id 2\n");
  EXPECT_EQ(code, 0);
  for (const int32_t number : {2, added}) {
    // The folder's answer is the measure, and the server must show the same for the overwritten
    // record 2 and for the new record 16.
    const std::string shown = kelvo_test::RunNxtool("read-record " + local + " Articulos " + std::to_string(number), code);
    EXPECT_EQ(kelvo_test::RunNxtool("read-record " + remote + " Articulos " + std::to_string(number), code), shown);
    EXPECT_EQ(code, 0);
  }
  EXPECT_NE(kelvo_test::RunNxtool("read-record " + local + " Articulos 2", code).find(" Nombre=Cambiado Contador=9"),
            std::string::npos);
  // Number 17 does not exist. The command is valid but fails at its work, which gives exit code 1,
  // while the refused command lines below give 2.
  kelvo_test::RunNxtool("read-record " + remote + " Articulos " + std::to_string(added + 1), code);
  EXPECT_EQ(code, 1);
  // An incomplete set of server options is refused, and so are they for a
  // command that works on a directory only; the help says which take them.
  kelvo_test::RunNxtool("scan --server 127.0.0.1:1 Articulos", code);
  EXPECT_EQ(code, 2);
  // The server options are complete here, so the refusal is about the command, which takes a
  // directory only.
  kelvo_test::RunNxtool("verify " + remote + " Articulos", code);
  EXPECT_EQ(code, 2);
  const std::string help = kelvo_test::RunNxtool("help", code);
  EXPECT_NE(help.find("--server <address>:<port> --user <name> --database <name>"), std::string::npos) << help;
  EXPECT_NE(help.find(" read-record save-stream scan sql text-params transaction write-record"), std::string::npos)
      << help;
  unsetenv("NUXTOR_PASSWORD");
}

// A client that ends in the normal way, also on an engine error, logs out
// and the server drops its session at once; a killed client's session waits
// for its reconnection.
TEST_F(ServerDataTest, AClientThatEndsLogsOutAndAKilledClientsSessionWaits) {
  StartServer();
  setenv("NUXTOR_PASSWORD", kAdminPassword, 1);
  const std::string remote = "--server 127.0.0.1:" + std::to_string(server->MainPort()) + " --user Admin --database Datos";
  int code = -1;
  EXPECT_EQ(kelvo_test::RunNxtool("scan " + remote + " Articulos", code), std::to_string(kArticles) + "\n");
  EXPECT_EQ(code, 0);
  // The table does not exist, so the tool ends with an engine error and must still log out.
  kelvo_test::RunNxtool("sql " + remote + " 'SELECT Codigo FROM Nada'", code);
  EXPECT_EQ(code, 1);
  unsetenv("NUXTOR_PASSWORD");
  {
    // The inner scope destroys the session without an explicit Logout call, so its destructor has
    // to do it.
    auto session = Client();
    session->OpenDataDirectory("Datos", "", false, false, false);
  }
  // Three clients have come and gone: two runs of the tool and the scoped session. The wait comes
  // before the counts below, so the server has noticed all of them.
  ASSERT_TRUE(server->WaitForLogCount("Connection closed", 3));
  EXPECT_EQ(server->CountLog("\tLogout\t"), 1 + 3) << "the start's administrator and the three clients";
  auto admin = AdminSession();
  EXPECT_EQ(admin->Remote().GetRemoteSessionCount(), 0);

  // The child makes a session of its own after the fork, so it does not use the connections it
  // inherited.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto session = MakeSession(server->MainPort(), kAdmin, kAdminPassword);
    session->Remote().Connect();
    session->Remote().Login();
    // SIGKILL cannot be caught, so no destructor runs in the child. Its session sends no logout,
    // and its copies of the parent's server and administrator objects are not torn down.
    raise(SIGKILL);
    _exit(0);
  }
  int status = 0;
  // The child must have ended before the log is read, because its connection closes only with the
  // process.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_TRUE(server->WaitForLogCount("Connection closed", 4));
  // The same count was 0 before the fork, so the one session is the killed client's.
  EXPECT_EQ(admin->Remote().GetRemoteSessionCount(), 1) << "kept for a reconnection";
  admin->Remote().Logout();
}

// A stored field size that is not its type's width: the server refuses to
// open the table (8961 naming it) to its clients and the tool alike, for
// reads and writes, and writes nothing.
TEST_F(ServerDataTest, AFieldSizeOtherThanItsTypesWidthIsRefusedThroughTheServer) {
  StartServer();
  setenv("NUXTOR_PASSWORD", kAdminPassword, 1);
  const std::string remote = "--server 127.0.0.1:" + std::to_string(server->MainPort()) + " --user Admin --database Datos";
  const std::string data_file = data_dir + "/Articulos.dat";
  const std::string intact = storage_test::ReadWhole(data_file);
  // Offset of the two-byte data size within a field's entry in the table file.
  constexpr size_t kDataSizeAt = 169;
  struct Case {
    int position;
    uint16_t size;
  };
  // One case for each field: an integer stored as 100 bytes, the text field with its declared
  // length of 20, and an integer of size 0. A zero size must be refused as well as one that is too
  // large.
  for (const Case c : {Case{1, 100}, Case{2, 20}, Case{3, 0}}) {
    SCOPED_TRACE("field " + std::to_string(c.position) + " of size " + std::to_string(c.size));
    std::string damaged = intact;
    // The field entries begin at byte 512 and take 768 bytes each. The size of field 1 thus lies
    // at 681, of field 2 at 1449 and of field 3 at 2217.
    const size_t at = 512 + static_cast<size_t>(c.position - 1) * 768 + kDataSizeAt;
    // Written low byte first: 100 becomes 100 and 0. Each case starts from the intact bytes, so
    // only one field is wrong at a time.
    damaged.at(at) = static_cast<char>(c.size & 0xFF);
    damaged.at(at + 1) = static_cast<char>(c.size >> 8);
    storage_test::WriteWhole(data_file, damaged);
    {
      auto session = Client();
      TDataDirectory* database = session->OpenDataDirectory("Datos", "", false, false, false);
      TDataCursor cursor(database);
      cursor.SetTableName("Articulos");
      // Opening the database succeeds, and the error comes only when the cursor opens the damaged
      // table.
      EXPECT_EQ(CodeOf([&] { cursor.OpenCursor(); }), NUXTOR_HEADERCORRUPT);
    }
    for (const std::string command : {"read-record {} Articulos 1", "write-record {} Articulos new 99 Nuevo 1",
                                      "write-record {} Articulos 1 1 Cambiado 1", "scan {} Articulos"}) {
      int code = -1;
      const size_t brace = command.find("{}");
      const std::string output =
          kelvo_test::RunNxtool(command.substr(0, brace) + remote + command.substr(brace + 2), code);
      EXPECT_EQ(code, 1) << command << "\n" << output;
      // The output must carry both the error number and the table's name, so that a user can tell
      // which table is refused.
      EXPECT_NE(output.find("# 8961"), std::string::npos) << command << "\n" << output;
      EXPECT_NE(output.find("Articulos"), std::string::npos) << command << "\n" << output;
    }
    // Compared byte for byte after two write commands and two reads, so a refused open must not
    // touch the file, not even its header.
    EXPECT_EQ(storage_test::ReadWhole(data_file), damaged);
  }
  unsetenv("NUXTOR_PASSWORD");
}

}  // namespace
