/*
 * Checks how the engine turns an error code and its context into an exception. RaiseError stores
 * the context as the engine's last error and throws an ENUXTOREngineError with the same details,
 * while NUXTORError raises with a code alone. Pending operating system and socket numbers are
 * taken up by the next error raised. The tests share the engine returned by DataEngine(), so what
 * one raise stores stays there until another replaces it.
 */
#include "engine/storage/engine_error.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cerrno>
#include <new>
#include <thread>

#include "engine/storage/data_engine.h"
#include "engine/storage/os_layer.h"

namespace nuxtor {
namespace {

// Returns a copy of the exception, so callers can inspect it after the handler has ended. If
// nothing is thrown, the test is marked as failed but goes on with an empty error of code 0;
// exceptions of other types pass through.
template <typename Action>
ENUXTOREngineError Catch(Action action) {
  try {
    action();
  } catch (const ENUXTOREngineError& error) {
    return error;
  }
  ADD_FAILURE() << "no engine error raised";
  return ENUXTOREngineError(0, TErrorContext());
}

TEST(EngineError, RaiseStoresContextAndCarriesIt) {
  TDataEngine* engine = DataEngine();
  const ENUXTOREngineError error =
      Catch([&] { engine->RaiseError(10031, "", "", "", "customer", "", "", "", "", "", 0, 0); });
  EXPECT_EQ(error.ErrorCode, 10031);
  EXPECT_STREQ(error.what(), "NUXTOR Engine Error # 10031 The table 'customer' is already in use");
  EXPECT_EQ(error.ErrorTableName, "customer");

  const TErrorContext last = engine->LastErrorContext();
  EXPECT_EQ(last.ErrorNumber, 10031);
  EXPECT_EQ(last.TableName, "customer");
  // Joining the remaining names lets one comparison prove that all of them are empty.
  EXPECT_EQ(last.RemoteName + last.UserName + last.DatabaseName + last.FieldName + last.IndexName + last.Message +
                last.ProcedureName + last.EventName,
            "");
  EXPECT_EQ(last.Line, 0);
  EXPECT_EQ(last.Column, 0);
}

TEST(EngineError, EveryContextFieldReachesTheException) {
  const ENUXTOREngineError error = Catch([] {
    // Each name gets its own letter, and line and column differ, so two swapped arguments cannot
    // go unnoticed.
    DataEngine()->RaiseError(10051, "r", "u", "d", "t", "f", "i", "m", "p", "e", 7, 9);
  });
  EXPECT_EQ(error.ErrorRemoteName, "r");
  EXPECT_EQ(error.ErrorUserName, "u");
  EXPECT_EQ(error.ErrorDatabaseName, "d");
  EXPECT_EQ(error.ErrorTableName, "t");
  EXPECT_EQ(error.ErrorFieldName, "f");
  EXPECT_EQ(error.ErrorIndexName, "i");
  EXPECT_EQ(error.ErrorMessage, "m");
  EXPECT_EQ(error.ErrorProcedureName, "p");
  EXPECT_EQ(error.ErrorEventName, "e");
  EXPECT_EQ(error.ErrorLine, 7);
  EXPECT_EQ(error.ErrorColumn, 9);
  EXPECT_STREQ(error.what(), "NUXTOR Engine Error # 10051 Filter error for the table 't' - m at line 7, column 9");
}

TEST(EngineError, SecondErrorKeepsNothingOfTheFirst) {
  TDataEngine* engine = DataEngine();
  // Fills several names and the position first, so that anything left over would show in the
  // second error, which is raised with a code only.
  Catch([&] { engine->RaiseError(9729, "srv", "", "db", "t1", "f1", "idx", "msg", "", "", 4, 5); });
  const ENUXTOREngineError error = Catch([&] { NUXTORError(15001); });
  EXPECT_EQ(error.ErrorTableName, "");
  EXPECT_EQ(error.ErrorIndexName, "");
  EXPECT_EQ(error.ErrorLine, 0);
  EXPECT_STREQ(error.what(), "NUXTOR Engine Error # 15001 Error compressing data");
  EXPECT_EQ(engine->LastErrorContext().DatabaseName, "");
}

TEST(EngineError, PendingOSErrorGoesIntoTheNextErrorOnly) {
  TDataEngine* engine = DataEngine();
  OSSetLastError(EACCES);
  ASSERT_EQ(engine->OSError(), 11013);
  // The translated number stays pending here until an error is raised; the socket number is set
  // directly and waits in the same way.
  EXPECT_EQ(engine->OSErrorNumber(), 11013);
  engine->SetSocketErrorNumber(104);

  const ENUXTOREngineError error =
      Catch([&] { engine->RaiseError(11013, "", "", "", "ledger.dat", "", "", "", "", "", 0, 0); });
  EXPECT_EQ(error.OSErrorCode, 11013);
  EXPECT_EQ(error.SocketErrorCode, 104);
  // Raising moves the pending number to LastOSErrorNumber and clears both pending numbers, so the
  // unrelated error below reports 0 for each.
  EXPECT_EQ(engine->LastOSErrorNumber(), 11013);
  EXPECT_EQ(engine->OSErrorNumber(), 0);
  EXPECT_EQ(engine->SocketErrorNumber(), 0);

  const ENUXTOREngineError next = Catch([] { NUXTORError(8709); });
  EXPECT_EQ(next.OSErrorCode, 0);
  EXPECT_EQ(next.SocketErrorCode, 0);
}

TEST(EngineError, UnmappedOSErrorPrintsTheEngineCode) {
  TDataEngine* engine = DataEngine();
  // EIO has no engine code of its own and falls back to 11047. The message must show that number,
  // not the raw errno value.
  OSSetLastError(EIO);
  ASSERT_EQ(engine->OSError(), 11047);
  const ENUXTOREngineError error =
      Catch([&] { engine->RaiseError(11047, "", "", "", "ledger.dat", "", "", "", "", "", 0, 0); });
  EXPECT_STREQ(error.what(),
               "NUXTOR Engine Error # 11047 An unknown operating system error 11047 occurred with the table or "
               "backup file 'ledger.dat'");
}

TEST(EngineError, GetErrorStringUsesTheLastContext) {
  TDataEngine* engine = DataEngine();
  Catch([&] { engine->RaiseError(9729, "", "", "", "orders", "", "bydate", "", "", "", 0, 0); });
  // The code passed in selects the text, but the names come from the last error raised: 10031 is
  // printed with 'orders' although 9729 was the error that stored it.
  EXPECT_EQ(engine->GetErrorString(10031), "The table 'orders' is already in use");
  EXPECT_EQ(engine->GetErrorString(9729), "Duplicate key found in the index 'bydate' of the table 'orders'");
  EXPECT_EQ(engine->GetErrorString(11284), "An unknown error occurred");
}

TEST(EngineError, ConvertExceptionToCode) {
  const ENUXTOREngineError engine_error = Catch([] { NUXTORError(8708); });
  EXPECT_EQ(TDataEngine::ConvertExceptionToCode(engine_error), 8708);
  // Anything that is not an engine error becomes 11047, including a thrown int, which does not
  // derive from std::exception and so needs a handler of its own.
  EXPECT_EQ(TDataEngine::ConvertExceptionToCode(std::bad_alloc()), 11047);
  EXPECT_EQ(TDataEngine::ConvertExceptionToCode(std::runtime_error("x")), 11047);
  EXPECT_EQ(TDataEngine::ConvertExceptionToCode(std::make_exception_ptr(engine_error)), 8708);
  EXPECT_EQ(TDataEngine::ConvertExceptionToCode(std::make_exception_ptr(42)), 11047);
}

TEST(EngineError, IsADatabaseError) {
  try {
    NUXTORError(10258);
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "NUXTOR Engine Error # 10258 Cannot lock record in the table ''");
    return;
  }
  // Reached only if NUXTORError returns without throwing.
  FAIL();
}

// Two threads raising at once: each exception must describe its own error
// only, never names of the other.
TEST(EngineError, ConcurrentRaisesDoNotMixContexts) {
  constexpr int kRounds = 2000;
  // The barrier holds each thread until both are ready, so that their raises overlap.
  std::barrier start(2);
  auto raise_many = [&](const std::string& tag, uint16_t code, int& mixed) {
    start.arrive_and_wait();
    for (int round = 0; round < kRounds; ++round) {
      try {
        // The round number serves as line and column, which also exposes a context left over from
        // an earlier round of the same thread.
        DataEngine()->RaiseError(code, tag, tag, tag, tag, tag, tag, tag, tag, tag, round, round);
      } catch (const ENUXTOREngineError& error) {
        const bool own = error.ErrorCode == code && error.ErrorRemoteName == tag && error.ErrorUserName == tag &&
                         error.ErrorDatabaseName == tag && error.ErrorTableName == tag &&
                         error.ErrorFieldName == tag && error.ErrorIndexName == tag && error.ErrorMessage == tag &&
                         error.ErrorProcedureName == tag && error.ErrorEventName == tag && error.ErrorLine == round &&
                         error.ErrorColumn == round &&
                         std::string(error.what()).find("'" + tag + "'") != std::string::npos;
        if (!own) ++mixed;
      }
    }
  };
  int mixed_a = 0, mixed_b = 0;
  // std::thread copies its arguments, so the counters go in through std::ref. Each thread writes
  // only its own counter, and both are read after the joins, so they need no lock.
  std::thread a(raise_many, std::string("alpha"), uint16_t(9729), std::ref(mixed_a));
  std::thread b(raise_many, std::string("beta"), uint16_t(10023), std::ref(mixed_b));
  a.join();
  b.join();
  EXPECT_EQ(mixed_a, 0);
  EXPECT_EQ(mixed_b, 0);
}

}  // namespace
}  // namespace nuxtor
