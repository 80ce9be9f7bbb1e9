/*
 * Checks that the process-wide engine instance and the engine object behind it stay in step.
 * Settings go in through the instance and are read back from both sides, while hooks are called on
 * the engine and observed in the instance's events. Most settings can change only while the engine
 * is inactive, so the order of SetActive and the setters matters throughout. The instance outlives
 * each test, which is why the fixture puts it back to its defaults after every one.
 */
#include "engine/dataset/engine_instance.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "engine/dataset/engine_component.h"
#include "engine/storage/engine_error.h"

namespace nuxtor {
namespace {

// Every test leaves the process-wide instance inactive with its defaults.
class EngineInstanceTest : public ::testing::Test {
 protected:
  // Stopping comes first, because the engine type cannot be changed while the engine is active.
  // Clearing the events also matters for safety of lifetime: some handlers capture locals of the
  // test that has just ended.
  void TearDown() override {
    instance->SetActive(false);
    instance->OnStartup = nullptr;
    instance->OnShutdown = nullptr;
    instance->OnServerLogin = nullptr;
    instance->OnServerLogRecord = nullptr;
    instance->SetOnTextIndexFilter(nullptr);
    instance->SetOnTextIndexTokenFilter(nullptr);
    instance->SetEngineType(TEngineType::etClient);
    instance->Initialize();
  }
  TNUXTOREngineInstance* instance = EngineInstance();
};

TEST_F(EngineInstanceTest, TheAccessorsShareOneEngine) {
  EXPECT_EQ(EngineInstance(), instance);
  EXPECT_EQ(instance->FHandle, DataEngine());
  EXPECT_EQ(TNUXTOREngineInstance::EngineVersion(), "4.32 Build 1");
  EXPECT_EQ(instance->ServerSettings().ServerName, "DBSRVR");
  EXPECT_EQ(instance->ServerSettings().MainPort, 12005);
  EXPECT_EQ(instance->ServerSettings().AdminPort, 12006);
  EXPECT_EQ(instance->ServerSettings().ConfigFileName, "dbsrvr.scf");
  EXPECT_TRUE(instance->FilterRecordCounts());
}

TEST_F(EngineInstanceTest, SettingsAreNormalisedAndCopiedIntoTheEngine) {
  TDataEngine* engine = instance->FHandle;
  // The missing dot is added but the case is kept: "DAT" becomes ".DAT". An extension that already
  // has its dot, like ".bk3" below, is taken as it is.
  instance->SetTableDataExtension("DAT");
  EXPECT_EQ(instance->TableDataExtension(), ".DAT");
  EXPECT_EQ(engine->DataExtension(), ".DAT");
  instance->SetTableBlobBackupExtension(".bk3");
  EXPECT_EQ(engine->BlobBackupExtension(), ".bk3");

  // One row per setting: the call, the value as the instance shows it, the value the engine uses,
  // and what both must be. Too small a size is raised (1000 to 32768, 3 to 16), while 50000 is
  // accepted unchanged. The rows run in order and depend on it: the threshold of 150 is refused,
  // so the 40 set by the row before must still be there.
  struct Clamp {
    const char* what;
    std::function<void()> set;
    std::function<int64_t()> instance_value, engine_value;
    int64_t expected;
  } clamps[] = {
      {"index buffer size", [&] { instance->SetMaxTableIndexBufferSize(1000); },
       [&] { return instance->MaxTableIndexBufferSize(); }, [&] { return engine->MaxIndexBufferSize(); }, 32768},
      {"data buffer count", [&] { instance->SetMaxTableDataBufferCount(3); },
       [&] { return instance->MaxTableDataBufferCount(); }, [&] { return engine->MaxDataBufferCount(); }, 16},
      {"blob buffer size", [&] { instance->SetMaxTableBlobBufferSize(50000); },
       [&] { return instance->MaxTableBlobBufferSize(); }, [&] { return engine->MaxBlobBufferSize(); }, 50000},
      {"threshold", [&] { instance->SetTableFilterIndexThreshhold(40); },
       [&] { return instance->TableFilterIndexThreshhold(); }, [&] { return engine->FilterIndexThreshhold(); }, 40},
      {"threshold above 100", [&] { instance->SetTableFilterIndexThreshhold(150); },
       [&] { return instance->TableFilterIndexThreshhold(); }, [&] { return engine->FilterIndexThreshhold(); }, 40},
      {"read lock count 0", [&] { instance->SetTableMaxReadLockCount(0); },
       [&] { return instance->TableMaxReadLockCount(); }, [&] { return engine->MaxReadLockCount(); }, 100},
      {"write retries", [&] { instance->SetTableWriteLockRetryCount(9); },
       [&] { return instance->TableWriteLockRetryCount(); }, [&] { return engine->WriteLockRetries(); }, 9},
  };
  for (const Clamp& c : clamps) {
    SCOPED_TRACE(c.what);
    c.set();
    EXPECT_EQ(c.instance_value(), c.expected);
    EXPECT_EQ(c.engine_value(), c.expected);
  }

  instance->SetEngineSignature("ABCDEFGHIJ");
  EXPECT_EQ(engine->Signature(), "ABCDEFGHIJ");

  // The defaults reach the engine object too: what is shown is what is used.
  instance->Initialize();
  EXPECT_EQ(engine->DataExtension(), ".dat");
  EXPECT_EQ(engine->MaxIndexBufferSize(), 65536);
  EXPECT_EQ(engine->FilterIndexThreshhold(), 1);
  EXPECT_EQ(engine->Signature(), kDefaultEngineSignature);
}

// The log string records both events in order, so a repeated or missing one changes it.
TEST_F(EngineInstanceTest, StartAndStop) {
  std::string log;
  instance->OnStartup = [&](TNUXTOREngineInstance&) { log += "up,"; };
  instance->OnShutdown = [&](TNUXTOREngineInstance&) { log += "down,"; };
  instance->SetLargeFileSupport(true);
  instance->SetLockFileName("empresa.lck");
  instance->SetActive(true);
  EXPECT_TRUE(instance->GetActive());
  EXPECT_TRUE(DataEngine()->Initialized());
  EXPECT_EQ(DataEngine()->LockFileName(), "empresa.lck");
  // With large file support on, the lock byte is the highest signed 64-bit value, 2^63 - 1.
  EXPECT_EQ(DataEngine()->FileLockByte(), 9223372036854775807LL);
  instance->SetActive(true);  // already active: nothing
  // Had the second activation above fired OnStartup again, the log would read "up,up,down,".
  instance->SetActive(false);
  EXPECT_FALSE(DataEngine()->Initialized());
  EXPECT_EQ(log, "up,down,");
  instance->SetLargeFileSupport(false);
}

TEST_F(EngineInstanceTest, InactiveOnlySettingsWhileActive) {
  instance->SetActive(true);
  // Setting the value already in force is not a change, so it passes even while active. The
  // extension is normalised before it is compared, which is why "dat" counts as equal to ".dat".
  EXPECT_NO_THROW(instance->SetLockFileName("nuxtor.lck"));
  EXPECT_NO_THROW(instance->SetTableDataExtension("dat"));  // ".dat" already
  EXPECT_NO_THROW(instance->SetFilterRecordCounts(false));  // any time

  // Every value here differs from the current one; an equal value would be let through and the
  // entry would prove nothing.
  const std::function<void()> changes[] = {
      [&] { instance->SetLockFileName("otro.lck"); },
      [&] { instance->SetLargeFileSupport(true); },
      [&] { instance->SetTableIndexExtension(".ix"); },
      [&] { instance->SetMaxTableDataBufferSize(100000); },
      [&] { instance->SetTableTransLockWaitTime(50); },
      [&] { instance->SetEngineType(TEngineType::etServer); },
      [&] { instance->SetServerMainPort(9000); },
  };
  for (const auto& change : changes) {
    try {
      change();
      // Reached only when the change did not throw. The failure is not fatal, so the remaining
      // changes are still tried.
      ADD_FAILURE() << "changed while active";
    } catch (const EDatabaseError& error) {
      EXPECT_STREQ(error.what(), "Cannot perform this operation when the engine is active");
    }
  }
  // A refused change must leave no trace, neither in the instance nor in the engine's own copy.
  EXPECT_EQ(instance->LockFileName(), "nuxtor.lck");
  EXPECT_FALSE(instance->LargeFileSupport());
  EXPECT_EQ(instance->TableIndexExtension(), ".idx");
  EXPECT_EQ(DataEngine()->IndexExtension(), ".idx");
  EXPECT_EQ(instance->ServerSettings().MainPort, 12005);
  // CheckActive is the opposite guard: it passes while the engine runs and throws, with its own
  // message, once it has stopped.
  EXPECT_NO_THROW(instance->CheckActive());

  instance->SetActive(false);
  try {
    instance->CheckActive();
    ADD_FAILURE();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Cannot perform this operation when the engine is not active");
  }
}

TEST_F(EngineInstanceTest, ServerWithoutServerSubsystemDoesNotStart) {
  // Choosing the server type succeeds on its own; the failure comes only at the start.
  instance->SetEngineType(TEngineType::etServer);
  try {
    instance->SetActive(true);
    ADD_FAILURE() << "started a server without a server object";
  } catch (const ENUXTOREngineError& error) {
    // The refusal is raised by the engine as its own error type with a code, unlike the
    // EDatabaseError of the inactive-only settings.
    EXPECT_EQ(error.ErrorCode, 11308);
  }
  EXPECT_FALSE(instance->GetActive());
  // Allowed because the failed start left the instance inactive. The engine's IsServer then
  // follows the type back to client.
  instance->SetEngineType(TEngineType::etClient);
  EXPECT_FALSE(DataEngine()->IsServer());
}

// The engine's texts are Windows-1252; the events see UTF-8.
TEST_F(EngineInstanceTest, TextIndexFiltersAreInstalledWhileAssigned) {
  TDataEngine* engine = instance->FHandle;
  const std::string table = "Compa\xF1\xED" "a";  // Compañía
  // The handler edits the text in place and in UTF-8, and the result is converted back for the
  // engine: "a\xF1o" arrives as "año", becomes "[año]" and returns as "[a\xF1o]".
  instance->SetOnTextIndexFilter([](TNUXTOREngineInstance&, const std::string& table_name,
                                    const std::string& field_name, std::string& text) {
    EXPECT_EQ(table_name, "Compa\xC3\xB1\xC3\xAD" "a");
    EXPECT_EQ(field_name, "Nombre");
    text = "[" + text + "]";
  });
  EXPECT_EQ(engine->TextIndexFilter(table, "Nombre", "a\xF1o"), "[a\xF1o]");
  instance->SetOnTextIndexTokenFilter(
      [](TNUXTOREngineInstance&, const std::string&, const std::string&, const std::string& word, bool& include) {
        include = word != "\xC3\xB1u";  // ñu
      });
  EXPECT_FALSE(engine->TextIndexTokenFilter(table, "Nombre", "\xF1u"));
  EXPECT_TRUE(engine->TextIndexTokenFilter(table, "Nombre", "casa"));

  // A raising handler changes nothing, and no exception reaches the engine.
  instance->SetOnTextIndexFilter([](TNUXTOREngineInstance&, const std::string&, const std::string&,
                                    std::string& text) {
    // The text is altered before the throw on purpose: getting "texto" back shows that the
    // engine's text is replaced only when the handler returns normally.
    text = "half-done";
    throw std::runtime_error("filter failed");
  });
  instance->SetOnTextIndexTokenFilter(
      [](TNUXTOREngineInstance&, const std::string&, const std::string&, const std::string&, bool& include) {
        // Likewise set before the throw, yet the token is still included: a failing filter keeps
        // the word in the index.
        include = false;
        throw std::runtime_error("filter failed");
      });
  EXPECT_EQ(engine->TextIndexFilter(table, "Nombre", "texto"), "texto");
  EXPECT_TRUE(engine->TextIndexTokenFilter(table, "Nombre", "texto"));

  instance->SetOnTextIndexFilter(nullptr);
  instance->SetOnTextIndexTokenFilter(nullptr);
  // With no handler assigned the accessor returns an empty function, which tests as false, and the
  // engine's text then passes through unchanged.
  EXPECT_FALSE(instance->OnTextIndexFilter());
  EXPECT_EQ(engine->TextIndexFilter(table, "Nombre", "texto"), "texto");
}

TEST_F(EngineInstanceTest, EngineHooksReachTheInstanceEvents) {
  TDataEngine* engine = instance->FHandle;
  instance->SetEngineType(TEngineType::etServer);  // server events come only in server mode
  std::string logged_in;
  instance->OnServerLogin = [&](TNUXTOREngineInstance& sender, const std::string& user, void*) {
    EXPECT_EQ(&sender, instance);
    logged_in = user;
  };
  // The hook is called on the engine directly, so no server or client connection is needed to
  // reach the event.
  engine->ServerLogin("Jos\xE9", nullptr);
  EXPECT_EQ(logged_in, "Jos\xC3\xA9");  // José
  // This event runs the other way: the handler fills the record in UTF-8, and the engine must get
  // it back in Windows-1252. Copying the number into ClientThread shows that the requested record
  // number, 7, reached the handler.
  instance->OnServerLogRecord = [](TNUXTOREngineInstance&, int32_t number, TDataLogRecord& record) {
    record.ClientUser = "Mar\xC3\xAD" "a";  // María
    record.ClientThread = number;
  };
  TDataLogRecord record;
  engine->GetServerLogRecord(7, record);
  EXPECT_EQ(record.ClientUser, "Mar\xED" "a");
  EXPECT_EQ(record.ClientThread, 7);
}

}  // namespace
}  // namespace nuxtor
