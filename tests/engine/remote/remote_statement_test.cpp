// SQL statements on a remote database against a scripted peer: the items
// each request carries (parameters with their BLOB copies named by index),
// the result set opened from the prepare reply and moved by the execute
// reply, the server's interim replies reaching the statement's callbacks,
// the error reply's position, and the items older servers neither send nor
// read.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/remote_session.h"
#include "tests/engine/remote/remote_table_image.h"
#include "tests/engine/remote/caller_parameters.h"
#include "tests/engine/remote/scripted_peer.h"

using namespace nuxtor;
using remote_test::Bytes;
using remote_test::TCallerParameters;
using remote_test::LittleEndian;
using remote_test::PackCursorInfo;
using remote_test::TReceivedRequest;
using remote_test::TScriptedPeer;
using remote_test::Text;

namespace {

// What the statement's callbacks were told, in order.
struct TCalls {
  std::vector<std::string> Lines;
  // Set by a test to make OnAbortProgress ask for a stop. The stop travels to the server in the
  // answer to its question, not in a request of its own.
  bool StopAt60 = false;
};

// The line is recorded before `abort` is changed, so " stop" would mean the flag arrived already
// set. A run stopped here at 60 still logs plain "abort-progress 60"; the stop shows in the answer
// the peer receives.
void OnAbortProgress(void* data, uint16_t percent, bool& abort) {
  auto& calls = *static_cast<TCalls*>(data);
  calls.Lines.push_back("abort-progress " + std::to_string(percent) + (abort ? " stop" : ""));
  if (calls.StopAt60 && percent >= 60) abort = true;
}
void OnProgress(void* data, uint16_t percent) {
  static_cast<TCalls*>(data)->Lines.push_back("progress " + std::to_string(percent));
}
void OnStep(void* data, const std::string& text, uint16_t percent) {
  static_cast<TCalls*>(data)->Lines.push_back("step " + text + " " + std::to_string(percent));
}
void OnLog(void* data, const std::string& text) { static_cast<TCalls*>(data)->Lines.push_back("log " + text); }
// Both flags arrive by reference and are sent back as two items, go_on first. Setting them to true
// gives the {1}, {1} that the ALTER test looks for.
void OnDataLost(void* data, TDataLossCause cause, const std::string& context, bool& go_on, bool& stop_asking) {
  static_cast<TCalls*>(data)->Lines.push_back("lost " + std::to_string(cause) + " " + context);
  go_on = true;
  stop_asking = true;
}

// Runs a client and a scripted server side by side. A request is stored in `seen` before it is
// answered, so a client call that has had its reply has its entry there. Requests up to the
// database's open are left out, which makes seen[0] the creation of the first statement.
class RemoteStatementTest : public remote_test::TRemoteClientTest {
 protected:
  // Peer side: a server of `version` serves the connection, the login and
  // the database's open (handle 3); then every request goes to `serve`,
  // which answers it (its interim replies first), and is kept in `seen`.
  void Start(int64_t version, std::function<void(TScriptedPeer&, int, const TReceivedRequest&)> serve) {
    // The script goes on running after Start returns, so `version` and `serve` are captured by
    // copy; references to the parameters would dangle.
    peer.Run([=, this](TScriptedPeer& p) {
      const int connection = p.Accept();
      p.ServeConnect(connection, version);
      p.ServeLogin(connection);
      // This is the request that opens the database. It is answered here and not kept, so the
      // indexes the tests use into `seen` do not count it.
      if (!p.Read(connection)) return;
      p.Reply(connection, 0, [](TRemoteCodec& codec) {
        // The handle the client must give when it creates a statement: seen[0] of the SELECT test
        // is expected to hold exactly this 3.
        codec.PackI32(3);
        codec.PackBool(false);
      });
      // The loop ends when Read finds no further request, as after a disconnect. Joining the peer
      // relies on that.
      while (auto request = p.Read(connection)) {
        // Kept before `serve` runs, because `serve` may itself read and keep the client's answer
        // to an interim reply. That puts an execute (810) ahead of its answer (780) in `seen`.
        seen.push_back(*request);
        serve(p, connection, *request);
      }
    });
    remote().Connect();
    remote().Login();
    database = session->OpenDataDirectory("Ventas", "", false, false, false);
  }
  // Ends the peer and session of the previous case and starts afresh.
  void TearDownPeer() {
    // With no database open no peer was started, so the first case of a loop passes straight
    // through.
    if (database == nullptr) return;
    // Disconnect comes before Join: the script sits in a read until the connection ends, and
    // joining first would wait on it.
    remote().Disconnect();
    peer.Join();
    NewSession();
    // The pointer came from the session just replaced, so it must not be used again. `kinds` is
    // emptied too, since the version test derives both its handles and its replies from it.
    database = nullptr;
    seen.clear();
    kinds.clear();
  }
  // Call this once the statements have been freed if the free request (820) is to be seen: a
  // statement freed after the disconnect sends nothing. After the join `seen` no longer changes.
  void Finish() {
    remote().Disconnect();
    peer.Join();
  }
  std::vector<uint16_t> Codes() const {
    std::vector<uint16_t> codes;
    for (const auto& request : seen) codes.push_back(request.Code);
    return codes;
  }

  // The prepare reply of a SELECT with a copied result of two rows.
  void PackCopiedSelect(TRemoteCodec& codec, int32_t parameters) const {
    // The client reads these items by position, so their order is the format. This first byte is
    // what GetStatementType returns, 1 for a SELECT.
    codec.PackU8(1);
    codec.PackBool(false);  // live
    codec.PackBool(false);  // in place
    codec.PackBool(false);  // every column
    codec.PackI32(parameters);
    codec.PackI32(12);      // the result's cursor
    codec.PackString("Resultado");
    for (bool flag : {true, true, true, false}) codec.PackBool(flag);
    for (const Bytes& item : image.Items) codec.Pack(item.data(), item.size());
    // The third number is the row count the cursor reports, 2 here. The execute reply in the
    // SELECT test packs the same record with 2, 2 in place of 0, 0, and the cursor then stands on
    // record 2.
    PackCursorInfo(codec, 0, 0, 2, Bookmark(0), true, false);
    codec.PackU8(0);
  }

  // Belongs to the session, so it lasts no longer than the session does.
  TDataDirectory* database = nullptr;
  // Holds the client's answers to interim replies as well as its requests, in order of arrival.
  std::vector<TReceivedRequest> seen;
  // The last entry is the statement prepared most recently; the scripts use it to choose what an
  // execute replies.
  std::vector<uint8_t> kinds;  // of the statements prepared
};

// Follows one statement from creation to freeing. The execute gets three interim replies before
// its final one, and the middle one is a question that the client must answer before the server
// goes on.
TEST_F(RemoteStatementTest, ASelectRunsOnTheServerWithItsParametersResultAndCallbacks) {
  Start(43200, [&](TScriptedPeer& p, int connection, const TReceivedRequest& request) {
    // The leading number of an interim reply selects the callback: 2 is progress, 3 is progress
    // that may be aborted, 5 is the log. The final reply follows below through the same path as
    // for other requests.
    if (request.Code == 810) {
      p.Reply(connection, NUXTOR_REMOTECALLBACK, [](TRemoteCodec& codec) {
        codec.PackU16(2);
        codec.PackU16(30);
      });
      p.Reply(connection, NUXTOR_REMOTECALLBACK, [](TRemoteCodec& codec) {
        codec.PackU16(3);
        codec.PackU16(60);
        codec.PackBool(false);
      });
      // The client's answer arrives as a request of its own, 780. It has to be read here; left to
      // the outer loop, it would be served as a new request and get a reply the client is not
      // expecting.
      if (auto answer = p.Read(connection)) seen.push_back(*answer);
      p.Reply(connection, NUXTOR_REMOTECALLBACK, [](TRemoteCodec& codec) {
        codec.PackU16(5);
        codec.PackString("leidas 2 filas");
      });
    }
    p.Reply(connection, 0, [&](TRemoteCodec& codec) {
      switch (request.Code) {
        case 790: codec.PackI32(21); break;
        case 800: PackCopiedSelect(codec, 3); break;
        case 810:
          // The execute reply in order: time taken, rows affected, the plan's length and text,
          // then the result cursor's new state. The 9 is the length of the plan: 4 letters, CR and
          // LF, 3 letters.
          codec.PackDouble(0.5);
          codec.PackI32(2);
          codec.PackI32(9);
          codec.PackString("plan\r\nfin");
          PackCursorInfo(codec, 2, 2, 2, Bookmark(2), false, false);
          break;
        default: break;
      }
    });
  });
  // Held by pointer so that it can be freed at a chosen moment, while the connection still stands.
  auto statement = std::make_unique<TQueryStatement>(database);
  EXPECT_EQ(statement->GetRemoteID(), 21);
  // Must come before the prepare, whose request carries the 50 as its fifth item.
  statement->SetMaxNumOfRows(50);
  statement->PrepareStatement("SELECT * FROM Articulos WHERE Codigo > ?", 2, 4);
  EXPECT_EQ(statement->GetStatementType(), 1);
  EXPECT_EQ(statement->GetParametersCount(), 3);
  TDataCursor* result = statement->GetResultTable();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetRemoteID(), 12);
  EXPECT_EQ(result->GetTableName(), "Resultado");
  EXPECT_EQ(result->GetDataDirectory()->GetName(), "Remote_Query");
  EXPECT_EQ(result->GetRecordCount(), 2);

  TCalls calls;
  calls.StopAt60 = true;
  statement->SetProgressCallback(&calls, OnProgress);
  statement->SetAbortProgressCallback(&calls, OnAbortProgress);
  statement->SetLogCallback(&calls, OnLog);
  TCallerParameters parameters;
  // The slot is one has-value byte followed by the data, here the four bytes of the integer 7. It
  // takes 5 bytes, so the next parameter starts at offset 5.
  parameters.Add(2, 0, 4, {1, 7, 0, 0, 0});
  const std::string memo = "hola";
  parameters.AddBlob(22, &memo);
  // A null BLOB still takes its place in the request: nine zero bytes for the slot, then an empty
  // item where the copy would be.
  parameters.AddBlob(0, nullptr);
  TDataCursor* result_set = nullptr;
  std::string plan;
  EXPECT_FALSE(statement->ExecuteStatement(result_set, 3, parameters.Table(), parameters.Buffer.data(), true, plan,
                                           true, false, true));
  // The execute hands back the cursor that the prepare opened, moved to its new position, and not
  // a second one.
  EXPECT_EQ(result_set, result);
  EXPECT_EQ(plan, "plan\r\nfin");
  EXPECT_EQ(statement->GetRowsAffected(), 2);
  EXPECT_EQ(statement->GetExecutionTime(), 0.5);
  EXPECT_EQ(result->GetRecordNumber(), 2);
  EXPECT_EQ(calls.Lines, (std::vector<std::string>{"progress 30", "abort-progress 60", "log leidas 2 filas"}));
  statement->SaveResultToTable("Archivo", "Copia", true);
  statement.reset();
  EXPECT_EQ(session->DataDirectoryCount(), 1);  // "Remote_Query" closed with the result
  Finish();

  // Create, prepare, execute, answer to the abort question, save, free.
  EXPECT_EQ(Codes(), (std::vector<uint16_t>{790, 800, 810, 780, 830, 820}));
  const Bytes id = LittleEndian(int32_t{21});
  EXPECT_EQ(seen[0].Items, (std::vector<Bytes>{LittleEndian(int32_t{3})}));
  // The 40 is the length of the SQL text that follows it. The last two items are the numbers
  // passed to PrepareStatement.
  EXPECT_EQ(seen[1].Items, (std::vector<Bytes>{id, LittleEndian(int32_t{40}),
                                               Text("SELECT * FROM Articulos WHERE Codigo > ?"), {0},
                                               LittleEndian(int32_t{50}), LittleEndian(int32_t{2}),
                                               LittleEndian(int32_t{4})}));
  // Handle, count, three definitions, then the slots laid end to end: a
  // BLOB's is 9 bytes (has-value, length, index of its copy) followed by
  // the copy; then plan, progress, data loss, log.
  const std::vector<Bytes>& execute = seen[2].Items;
  // Handle and count make 2, the definitions 3, slots and BLOB copies 5 (one plain slot, two BLOB
  // slots each with its copy), and the flags 4: 14 in all.
  ASSERT_EQ(execute.size(), 14u);
  EXPECT_EQ(execute[0], id);
  EXPECT_EQ(execute[1], LittleEndian(uint16_t{3}));
  const int32_t sizes[] = {4, 8, 8};
  // Each offset adds the has-value byte and the size of the slot before it: 0 + 1 + 4 = 5, then 5
  // + 1 + 8 = 14. A BLOB's size is 8 because its slot holds a length and an index, not the data.
  const int32_t offsets[] = {0, 5, 14};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(execute[2 + i].size(), 768u);
    const TFieldDefinition sent = UnpackFieldDefinition(execute[2 + i].data(), TFieldPacking::Complete);
    EXPECT_EQ(sent.DataSize, sizes[i]);
    EXPECT_EQ(sent.Offset, offsets[i]);
  }
  EXPECT_EQ(execute[5], (Bytes{1, 7, 0, 0, 0}));
  // Has a value, length 4 for "hola", copy index 0.
  EXPECT_EQ(execute[6], (Bytes{1, 4, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(execute[7], Text("hola"));
  EXPECT_EQ(execute[8], Bytes(9, 0));
  EXPECT_EQ(execute[9], Bytes{});
  EXPECT_EQ(std::vector<Bytes>(execute.begin() + 10, execute.end()), (std::vector<Bytes>{{1}, {1}, {0}, {1}}));
  EXPECT_EQ(seen[3].Items, (std::vector<Bytes>{{1}}));  // the callback stopped the run
  EXPECT_EQ(seen[4].Items, (std::vector<Bytes>{id, Text("Archivo"), Text("Copia"), {1}}));
  EXPECT_EQ(seen[5].Items, (std::vector<Bytes>{id}));
}

TEST_F(RemoteStatementTest, TheServersSyntaxErrorKeepsItsLineAndColumn) {
  Start(43200, [&](TScriptedPeer& p, int connection, const TReceivedRequest& request) {
    if (request.Code != 800) {
      p.Reply(connection, 0, [&](TRemoteCodec& codec) { codec.PackI32(21); });
      return;
    }
    p.Reply(connection, NUXTOR_SQLPARSE, [](TRemoteCodec& codec) {
      // Eight strings come before the line and column, and the sixth becomes ErrorMessage. The
      // empty ones must be sent too, or the later items would be read from the wrong places.
      for (const char* text : {"ab", "Ventas", "", "", "", "Expected FROM but found FORM instead in SELECT SQL statement",
                               "", ""})
        codec.PackString(text);
      codec.PackI32(3);
      codec.PackI32(14);
    });
  });
  TQueryStatement statement(database);
  try {
    statement.PrepareStatement("SELECT *\n FORM Articulos", 2, 1);
    // Without this a prepare that raised nothing would skip the handler and pass. It records the
    // failure and lets the test continue.
    ADD_FAILURE() << "no error raised";
  } catch (const ENUXTOREngineError& error) {
    EXPECT_EQ(error.ErrorCode, NUXTOR_SQLPARSE);
    EXPECT_EQ(error.ErrorLine, 3);
    EXPECT_EQ(error.ErrorColumn, 14);
    EXPECT_EQ(error.ErrorMessage, "Expected FROM but found FORM instead in SELECT SQL statement");
  }
  // A failed prepare leaves the statement with no type, so it counts as unprepared.
  EXPECT_EQ(statement.GetStatementType(), 0);
  TDataCursor* result_set = nullptr;
  std::string plan;
  try {
    // The script would answer an execute with success, so the error expected here has to be raised
    // on the client's side, before the server has any say.
    statement.ExecuteStatement(result_set, 0, nullptr, nullptr, false, plan);
    ADD_FAILURE() << "an unprepared statement ran";
  } catch (const ENUXTOREngineError& error) {
    EXPECT_EQ(error.ErrorCode, NUXTOR_SQLEXEC);
  }
}

// What a server of each version sends and reads: offsets from 4.09, the
// execute flags (and the plan) from 4.11, the parameter count above 4.03,
// the table name from 4.01, the transaction's tables from 4.06. The
// database here follows the server's transaction.
TEST_F(RemoteStatementTest, OlderServersNeitherSendNorReadTheirLaterItems) {
  struct TCase {
    // Major version times 10000 plus minor times 100: 41100 is 4.11.
    int64_t version;
    // An execute without parameters has 2 items, handle and count, and 6 with the four flags. A
    // prepare has 5, and 7 with the two offsets.
    size_t prepare_items, execute_items;
    int32_t parameters;
    const char* table;
    size_t transaction_tables;
  };
  // Versions on both sides of the limits: from 41000 to 40800 the prepare drops from 7 items to 5,
  // at 40500 the transaction's tables go, at 40300 the parameter count, at 40000 the table name.
  const TCase cases[] = {
      {43200, 7, 6, 1, "Articulos", 2}, {41100, 7, 6, 1, "Articulos", 2}, {41000, 7, 2, 1, "Articulos", 2},
      {40800, 5, 2, 1, "Articulos", 2}, {40500, 5, 2, 1, "Articulos", 0}, {40300, 5, 2, 0, "Articulos", 0},
      {40000, 5, 2, 0, "", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.version);
    TearDownPeer();
    Start(c.version, [&](TScriptedPeer& p, int connection, const TReceivedRequest& request) {
      if (request.Code == 800) {
        // Item 2 of a prepare is the SQL text, after the handle and the length.
        const Bytes& text = request.Items.at(2);
        kinds.push_back(text == Text("START TRANSACTION") ? 18 : text == Text("COMMIT") ? 20 : 2);
      }
      const uint8_t kind = kinds.empty() ? 0 : kinds.back();
      p.Reply(connection, 0, [&](TRemoteCodec& codec) {
        if (request.Code == 790) {
          // `kinds` grows with each prepare, so the three statements of a case get the handles 30,
          // 31 and 32.
          codec.PackI32(30 + static_cast<int32_t>(kinds.size()));
        } else if (request.Code == 800) {
          codec.PackU8(kind);
          for (int flag = 0; flag < 3; ++flag) codec.PackBool(true);
          // Strictly above: a 4.03 server does not send the count yet, whereas the other limits
          // here include their own version.
          if (c.version > 40300) codec.PackI32(1);
          if (c.version >= 40100) codec.PackString(kind == 2 ? "Articulos" : "");
        } else if (request.Code == 810) {
          codec.PackDouble(0.25);
          codec.PackI32(kind == 18 ? 0 : 1);
          // With no parameters the flags start right after handle and count, so item 2 is the plan
          // flag. The plan is packed just when it was asked for; an unrequested one would be read
          // as whatever the client expects next.
          if (request.Items.size() == 6 && request.Items[2] == Bytes{1}) {
            codec.PackI32(2);
            codec.PackString("pl");
          }
          if (kind == 18 && c.version >= 40600) {
            codec.PackI32(2);
            codec.PackString("Articulos");
            codec.PackString("Clientes");
          }
        }
      });
    });
    TDataCursor* result_set = nullptr;
    std::string plan;
    {
      TQueryStatement insert(database);
      insert.PrepareStatement("INSERT INTO Articulos (Codigo) VALUES (?)", 1, 1);
      EXPECT_EQ(insert.GetStatementType(), 2);
      // Where the server sends no count the statement reports 0, although the text has one
      // parameter.
      EXPECT_EQ(insert.GetParametersCount(), c.parameters);
      EXPECT_EQ(insert.GetTableName(), c.table);
      EXPECT_TRUE(insert.ExecuteStatement(result_set, 0, nullptr, nullptr, true, plan, true, true, true));
      EXPECT_EQ(result_set, nullptr);
      EXPECT_EQ(plan, c.execute_items == 6 ? "pl" : "");
      EXPECT_EQ(insert.GetRowsAffected(), 1);
    }
    TQueryStatement start(database);
    start.PrepareStatement("START TRANSACTION", 1, 1);
    start.ExecuteStatement(result_set, 0, nullptr, nullptr, false, plan);
    // The client's own database object follows the statement types in the server's replies: 18
    // puts it in a transaction and 20 takes it out.
    EXPECT_TRUE(database->GetInTransaction());
    EXPECT_EQ(database->GetTransactionDataTables().size(), c.transaction_tables);
    TQueryStatement commit(database);
    commit.PrepareStatement("COMMIT", 1, 1);
    commit.ExecuteStatement(result_set, 0, nullptr, nullptr, false, plan);
    EXPECT_FALSE(database->GetInTransaction());
    // Guards the two indexes below, which are the prepare and execute of the INSERT, the first
    // statement of the case.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[1].Items.size(), c.prepare_items);
    EXPECT_EQ(seen[2].Items.size(), c.execute_items);
  }
}

// A live result opens on the server's database: one this session holds
// keeps its handle (older servers send none); the fields the statement
// selects replace the table's, and closing the result leaves the database
// open for its other users.
TEST_F(RemoteStatementTest, ALiveResultOpensOnTheServersDatabaseWithTheSelectedFields) {
  // One version on each side of 42400, from which the script adds the database's handle to the
  // reply.
  for (const int64_t version : {43200, 42300}) {
    SCOPED_TRACE(version);
    TearDownPeer();
    Start(version, [&](TScriptedPeer& p, int connection, const TReceivedRequest& request) {
      p.Reply(connection, 0, [&](TRemoteCodec& codec) {
        if (request.Code == 790) {
          codec.PackI32(21);
        } else if (request.Code == 800) {
          codec.PackU8(1);
          codec.PackBool(true);   // live
          codec.PackBool(true);   // in place
          codec.PackBool(false);  // chosen columns
          codec.PackI32(0);
          codec.PackString("Ventas");
          // Differs on purpose from the 3 under which the session already holds "Ventas"; the
          // check below that GetRemoteID is still 3 would fail if this value replaced it.
          if (version >= 42400) codec.PackI32(8);
          codec.PackI32(12);
          codec.PackString("Articulos");
          for (bool flag : {false, false, false, true}) codec.PackBool(flag);
          for (const Bytes& item : image.Items) codec.Pack(item.data(), item.size());
          PackCursorInfo(codec, 0, 0, 3, Bookmark(0), true, false);
          codec.PackU8(0);
          // The count, then one definition per selected field in the order of the SELECT. The
          // whole table's image has gone out before it, so the two fields expected below show that
          // this list wins.
          codec.PackU16(2);  // Nombre, then Codigo
          codec.Pack(image.Items[5].data(), image.Items[5].size());
          codec.Pack(image.Items[4].data(), image.Items[4].size());
        }
      });
    });
    {
      TQueryStatement statement(database);
      statement.SetWantLiveResult(true);
      statement.PrepareStatement("SELECT Nombre, Codigo FROM Articulos", 1, 1);
      EXPECT_TRUE(statement.GetIsLiveResult());
      TDataCursor* result = statement.GetResultTable();
      ASSERT_NE(result, nullptr);
      // Unlike a copied result, which gets a "Remote_Query" directory of its own, a live one
      // shares the directory already open.
      EXPECT_EQ(result->GetDataDirectory(), database);
      EXPECT_EQ(database->GetRemoteID(), 3);
      ASSERT_EQ(result->GetFieldCount(), 2);
      EXPECT_EQ(result->GetFieldDefinitionByPos(1).FieldName, "Nombre");
      EXPECT_EQ(result->GetRecordCount(), 3);
    }
    EXPECT_EQ(session->DataDirectoryCount(), 1);
    // Back to the one use taken in Start: the result's own hold on the database was released with
    // the statement.
    EXPECT_EQ(database->GetUseCount(), 1);
    EXPECT_EQ(Codes(), (std::vector<uint16_t>{790, 800, 820}));  // the server frees its cursor itself
  }
}

// A statement whose session lost its server sends nothing when freed: the
// server dropped it with the session.
TEST_F(RemoteStatementTest, FreeingAfterTheConnectionWentSendsNothing) {
  Start(43200, [&](TScriptedPeer& p, int connection, const TReceivedRequest&) {
    p.Reply(connection, 0, [](TRemoteCodec& codec) { codec.PackI32(21); });
  });
  // Held by pointer so that it can outlive the connection and be freed after it.
  auto statement = std::make_unique<TQueryStatement>(database);
  remote().Disconnect();
  peer.Join();
  statement.reset();
  EXPECT_EQ(Codes(), (std::vector<uint16_t>{790}));
}

bool KeepAll(void*, int32_t, const uint8_t*, int32_t) { return true; }

// Running the statement again starts the server's result afresh: the
// filters the caller put on the result are gone here too, without a
// request for each.
TEST_F(RemoteStatementTest, RunningAgainDropsTheResultsFiltersHere) {
  Start(43200, [&](TScriptedPeer& p, int connection, const TReceivedRequest& request) {
    p.Reply(connection, 0, [&](TRemoteCodec& codec) {
      switch (request.Code) {
        case 790: codec.PackI32(21); break;
        case 730: codec.PackI32(5); break;
        case 800: PackCopiedSelect(codec, 0); break;
        case 810:
          codec.PackDouble(0.1);
          codec.PackI32(2);
          PackCursorInfo(codec, 0, 0, 2, Bookmark(0), true, false);
          break;
        default: break;
      }
    });
  });
  {
    TQueryStatement statement(database);
    statement.PrepareStatement("SELECT * FROM Articulos", 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    ASSERT_NE(result, nullptr);
    TDataCursor::TFilter* filter = result->AddCallbackFilter(nullptr, KeepAll);
    statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    try {
      // The script answers unknown requests with success, and the list of codes below has nothing
      // between the second 810 and the final 820. The filter is therefore found missing on the
      // client's side.
      result->DropFilter(filter);
      ADD_FAILURE() << "the filter outlived the new run";
    } catch (const ENUXTOREngineError& error) {
      EXPECT_EQ(error.ErrorCode, NUXTOR_NOSUCHFILTER);
    }
  }
  Finish();
  EXPECT_EQ(Codes(), (std::vector<uint16_t>{790, 800, 810, 730, 810, 820}));
}

// The server's questions about lost rows and its step reports reach the
// statement's callbacks; the answers go back in the order asked.
TEST_F(RemoteStatementTest, AnAlterAsksAboutLostRowsAndAVerifyReportsItsSteps) {
  Start(43200, [&](TScriptedPeer& p, int connection, const TReceivedRequest& request) {
    // The first letter tells the two statements apart: A for ALTER gives 6, V for VERIFY gives 11.
    if (request.Code == 800) kinds.push_back(request.Items.at(2).front() == 'A' ? 6 : 11);
    if (request.Code == 810 && kinds.back() == 6) {
      p.Reply(connection, NUXTOR_REMOTECALLBACK, [](TRemoteCodec& codec) {
        codec.PackU16(6);
        // The cause, the context, then the starting values of go_on and stop_asking. Both start
        // false, so the {1}, {1} sent back can only come from the callback.
        codec.PackU8(1);
        codec.PackString("clave duplicada");
        codec.PackBool(false);
        codec.PackBool(false);
      });
      if (auto answer = p.Read(connection)) seen.push_back(*answer);
    } else if (request.Code == 810) {
      // A step report expects no answer, so nothing is read after it; waiting for one here would
      // hang both sides.
      p.Reply(connection, NUXTOR_REMOTECALLBACK, [](TRemoteCodec& codec) {
        codec.PackU16(4);
        codec.PackString("Verificando");
        codec.PackU16(50);
      });
    }
    p.Reply(connection, 0, [&](TRemoteCodec& codec) {
      if (request.Code == 790) codec.PackI32(21);
      if (request.Code == 800) {
        codec.PackU8(kinds.back());
        for (int flag = 0; flag < 3; ++flag) codec.PackBool(false);
        codec.PackI32(0);
        codec.PackString("Articulos");
      }
      if (request.Code == 810) {
        codec.PackDouble(1);
        codec.PackI32(0);
      }
    });
  });
  TCalls calls;
  TDataCursor* result_set = nullptr;
  std::string plan;
  // The statement lives for one turn of the loop, so the first is freed (820) before the second is
  // created (790).
  for (const char* text : {"ALTER TABLE Articulos DROP Notas", "VERIFY TABLE Articulos"}) {
    TQueryStatement statement(database);
    statement.SetDataLostCallback(&calls, OnDataLost);
    statement.SetSteppedProgressCallback(&calls, OnStep);
    statement.PrepareStatement(text, 1, 1);
    EXPECT_TRUE(statement.ExecuteStatement(result_set, 0, nullptr, nullptr, false, plan, true, true, false));
  }
  Finish();
  EXPECT_EQ(calls.Lines, (std::vector<std::string>{"lost 1 clave duplicada", "step Verificando 50"}));
  EXPECT_EQ(Codes(), (std::vector<uint16_t>{790, 800, 810, 780, 820, 790, 800, 810, 820}));
  EXPECT_EQ(seen[3].Items, (std::vector<Bytes>{{1}, {1}}));  // go on, and stop asking
}

// An execution whose connection broke after it went out whole may have run
// on the server: the session comes back, but the statement is not sent
// again, and the caller hears the connection was lost.
TEST_F(RemoteStatementTest, AnExecutionLostAfterSendingIsNotSentAgain) {
  Start(43200, [&](TScriptedPeer& p, int connection, const TReceivedRequest& request) {
    if (request.Code != 810) {
      p.Reply(connection, 0, [&](TRemoteCodec& codec) {
        if (request.Code == 790) codec.PackI32(21);
        if (request.Code != 800) return;
        codec.PackU8(3);
        for (int flag = 0; flag < 3; ++flag) codec.PackBool(false);
        codec.PackI32(0);
        codec.PackString("Articulos");
      });
      return;
    }
    // The execute has been read whole by now and gets no reply, which leaves the client unable to
    // tell whether it ran.
    p.Close(connection);
    // The client connects again by itself. This inner loop serves the new connection until the
    // test disconnects, keeping what arrives so that a repeated 810 would show up.
    const int again = p.Accept();
    while (auto more = p.Read(again)) {
      seen.push_back(*more);
      p.Reply(again, 0);
    }
  });
  {
    TQueryStatement statement(database);
    statement.PrepareStatement("UPDATE Articulos SET Codigo = Codigo + 1", 1, 1);
    TDataCursor* result_set = nullptr;
    std::string plan;
    try {
      statement.ExecuteStatement(result_set, 0, nullptr, nullptr, false, plan);
      ADD_FAILURE() << "the lost execution was not reported";
    } catch (const ENUXTOREngineError& error) {
      EXPECT_EQ(error.ErrorCode, NUXTOR_REMOTECOMMLOST);
    }
  }
  Finish();
  // A single 810, then request 10 on the new connection, and the statement is still freed with
  // 820.
  EXPECT_EQ(Codes(), (std::vector<uint16_t>{790, 800, 810, 10, 820}));
}

}  // namespace
