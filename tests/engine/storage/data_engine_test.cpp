/*
 * Pins down the storage engine's observable contract with literal expected values: settings and
 * their defaults, lock positions, start and reset, custom functions, host callbacks and server
 * mode. Most tests build their own TDataEngine, set it up, call Initialize where the running state
 * matters, and then read results back through the public accessors. Setters have to run before
 * Initialize, because a running engine refuses them until Reset. Callbacks receive a client
 * pointer to a counter or record on the test's stack, which is how a test sees what the engine
 * did. The server tests put an in-memory server and configuration behind the engine and check
 * which error code each failed call turns into. The reset and exit tests also touch the
 * process-wide engine and file registry, so their effects reach beyond one test.
 */
#include "engine/storage/data_engine.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>

#include "engine/storage/engine_error.h"
#include "engine/storage/file_registry.h"
#include "engine/storage/md5.h"
#include "tests/engine/storage/session_fixture.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_dir.h"

namespace nuxtor {
namespace {

// Turns an engine error into its code so that a call can be compared in one line. A return of 0
// means nothing was raised, so it must not be used as an expected error code. Exceptions of other
// types pass through and fail the test.
template <typename Action>
uint16_t RaisedCode(Action action) {
  try {
    action();
  } catch (const ENUXTOREngineError& error) {
    return error.ErrorCode;
  }
  return 0;
}

// Reads an engine that was never initialized, so every value comes from construction alone. The
// numbers are spelled out here so that a changed default shows up as a failure.
TEST(DataEngineSettings, Defaults) {
  TDataEngine engine;
  EXPECT_FALSE(engine.Initialized());
  EXPECT_FALSE(engine.IsServer());
  EXPECT_FALSE(engine.LargeFileSupport());
  EXPECT_EQ(engine.LockFileName(), "nuxtor.lck");
  EXPECT_EQ(engine.Signature(), "NUXTOR2026");
  EXPECT_EQ(engine.Signature().size(), 10u);
  const std::string extensions[] = {
      engine.DataExtension(),        engine.IndexExtension(),        engine.BlobExtension(),
      engine.DataBackupExtension(),  engine.IndexBackupExtension(),  engine.BlobBackupExtension(),
      engine.DataUpgradeExtension(), engine.IndexUpgradeExtension(), engine.BlobUpgradeExtension(),
      engine.DataTempExtension(),    engine.IndexTempExtension(),    engine.BlobTempExtension()};
  // Matched by position with the array above: data, index and blob for each of the normal, backup,
  // upgrade and temporary groups. The temporary group at 9 to 11 repeats the normal extensions at
  // 0 to 2. The index is printed on a mismatch, so 4 means the index backup extension.
  const std::string expected[] = {".dat", ".idx", ".blb", ".dbk", ".ibk", ".bbk",
                                  ".dup", ".iup", ".bup", ".dat", ".idx", ".blb"};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(extensions[i], expected[i]) << i;
  EXPECT_FALSE(engine.TempTablesInDataDirectory());
  EXPECT_EQ(engine.MaxDataBufferSize(), 32768);
  EXPECT_EQ(engine.MaxDataBufferCount(), 8192);
  EXPECT_EQ(engine.MaxIndexBufferSize(), 65536);
  EXPECT_EQ(engine.MaxIndexBufferCount(), 8192);
  EXPECT_EQ(engine.MaxBlobBufferSize(), 32768);
  EXPECT_EQ(engine.MaxBlobBufferCount(), 8192);
  EXPECT_EQ(engine.FilterIndexThreshhold(), 1);
  EXPECT_EQ(engine.ReadLockWaitTime(), 3);
  EXPECT_EQ(engine.ReadLockRetries(), 32768);
  EXPECT_EQ(engine.WriteLockWaitTime(), 3);
  EXPECT_EQ(engine.WriteLockRetries(), 32768);
  EXPECT_EQ(engine.TransLockWaitTime(), 3);
  EXPECT_EQ(engine.TransLockRetries(), 32768);
  EXPECT_EQ(engine.MaxReadLockCount(), 100);
  EXPECT_EQ(engine.FunctionCount(), 0);
}

// The instance digest is recomputed from whatever signature is set, while the static default keeps
// belonging to the built-in text even after an instance has changed its own.
TEST(DataEngineSettings, SignatureDigestFollowsTheText) {
  TDataEngine engine;
  EXPECT_EQ(engine.SignatureDigest(), MD5String("NUXTOR2026"));
  EXPECT_EQ(TDataEngine::DefaultSignatureDigest(), MD5String("NUXTOR2026"));
  engine.SetSignature("OTHERSIGN1");
  EXPECT_EQ(engine.SignatureDigest(), MD5String("OTHERSIGN1"));
  EXPECT_EQ(TDataEngine::DefaultSignatureDigest(), MD5String("NUXTOR2026"));
}

// Values written out from the lock layout, not derived from the engine's own.
TEST(DataEngineSettings, LimitsAndLockPositionsForBothFileModes) {
  // The rows below fill this by position, so reordering fields shifts the expected values
  // silently. With small files the positions step down from 4294967295: minus 65535 gives the
  // transaction lock at 4294901760, minus another 4096 gives the read and write locks at
  // 4294897664. The semaphore lock is the record lock minus the record range, 4294967295 -
  // 200000000 = 4094967295. The large row follows the same steps from the highest signed 64-bit
  // value.
  struct Expected {
    bool large;
    int64_t file_size;
    int32_t records;
    int64_t file_lock, record_lock, trans_lock, read_lock, write_lock, trans_write_lock, semaphore_lock;
    int64_t record_range;
  } cases[] = {
      {false, 4000000000LL, 200000000, 4294967295LL, 4294967295LL, 4294901760LL, 4294897664LL, 4294897664LL,
       4294897664LL, 4094967295LL, 200000000},
      {true, 128000000000LL, 1000000000, 9223372036854775807LL, 9223372036854775807LL, 9223372036854710272LL,
       9223372036854706176LL, 9223372036854706176LL, 9223372036854706176LL, 9223372035854775807LL, 1000000000},
  };
  for (const Expected& c : cases) {
    TDataEngine engine;
    // Has to come before Initialize, since an active engine rejects the change.
    engine.SetLargeFileSupport(c.large);
    engine.Initialize("nuxtor.lck");
    SCOPED_TRACE(c.large ? "large files" : "small files");
    EXPECT_EQ(engine.MaximumFileSize(), c.file_size);
    EXPECT_EQ(engine.MaximumNumRecords(), c.records);
    EXPECT_EQ(engine.FileLockByte(), c.file_lock);
    EXPECT_EQ(engine.RecordLockByte(), c.record_lock);
    EXPECT_EQ(engine.TransLockByte(), c.trans_lock);
    EXPECT_EQ(engine.ReadLockByte(), c.read_lock);
    EXPECT_EQ(engine.WriteLockByte(), c.write_lock);
    EXPECT_EQ(engine.TransWriteLockByte(), c.trans_write_lock);
    EXPECT_EQ(engine.SemaphoreLockByte(), c.semaphore_lock);
    // The ranges from here on are the same in both modes, except the record range, which equals
    // the maximum number of records. The transaction write range is 65535 * 4096 = 268431360.
    EXPECT_EQ(engine.FileLockRange(), 65535);
    EXPECT_EQ(engine.TransLockRange(), 4096);
    EXPECT_EQ(engine.ReadLockRange(), 65535);
    EXPECT_EQ(engine.WriteLockRange(), 65535);
    EXPECT_EQ(engine.TransWriteLockRange(), 268431360);
    EXPECT_EQ(engine.RecordLockRange(), c.record_range);
    EXPECT_EQ(engine.SemaphoreLockRange(), 1024);
  }
}

// Reads the positions without ever starting the engine: they are valid from construction and move
// as soon as the large file flag changes.
TEST(DataEngineSettings, LockPositionsAreSetBeforeInitialize) {
  TDataEngine engine;
  EXPECT_EQ(engine.FileLockByte(), 4294967295LL);
  engine.SetLargeFileSupport(true);
  EXPECT_EQ(engine.SemaphoreLockByte(), 9223372035854775807LL);
}

TEST(DataEngineSettings, WrittenOnlyWhileInactive) {
  TDataEngine engine;
  // Values that differ from the defaults, so the checks at the end can tell a refused write from a
  // setting that fell back to its default.
  engine.SetDataExtension(".tbl");
  engine.SetMaxReadLockCount(7);
  engine.Initialize("other.lck");
  EXPECT_EQ(engine.LockFileName(), "other.lck");

  // A sample across the kinds of setting: flags, text, extensions, buffer sizes, retries and the
  // lock file name. A new setter that must be locked while the engine runs can be added as another
  // entry.
  const std::function<void()> setters[] = {
      [&] { engine.SetLargeFileSupport(true); },       [&] { engine.SetIsServer(true); },
      [&] { engine.SetSignature("ABCDEFGHIJ"); },      [&] { engine.SetDataExtension(".x"); },
      [&] { engine.SetBlobTempExtension(".x"); },      [&] { engine.SetMaxIndexBufferSize(1); },
      [&] { engine.SetTransLockRetries(1); },          [&] { engine.SetMaxReadLockCount(1); },
      [&] { engine.SetLockFileName("x.lck"); },        [&] { engine.SetTempTablesInDataDirectory(true); },
  };
  for (const auto& set : setters) {
    // Catches the database error type only; any other exception leaves the test as a failure. The
    // text is compared too, because callers get no numeric code with this one.
    try {
      set();
      ADD_FAILURE() << "setting written while active";
    } catch (const EDatabaseError& error) {
      EXPECT_STREQ(error.what(), "Cannot perform this operation when the engine is active");
    }
  }
  // Raising is not enough: a setter that stored its value before checking the state would pass the
  // loop and fail here.
  EXPECT_FALSE(engine.LargeFileSupport());
  EXPECT_EQ(engine.Signature(), "NUXTOR2026");
  EXPECT_EQ(engine.DataExtension(), ".tbl");
  EXPECT_EQ(engine.MaxReadLockCount(), 7);
  EXPECT_EQ(engine.LockFileName(), "other.lck");

  // Reset makes the settings writable again, and the next start uses the new flag: the file lock
  // moves to the 64-bit position.
  engine.Reset();
  EXPECT_FALSE(engine.Initialized());
  engine.SetLargeFileSupport(true);
  engine.Initialize("other.lck");
  EXPECT_EQ(engine.FileLockByte(), 9223372036854775807LL);
}

// Versions are indexes 0 to 6 into this list. The first number past the end is invalid and yields
// an empty string instead of an exception.
TEST(DataEngineSettings, VersionNames) {
  const char* names[] = {"1.00", "1.02", "1.04", "1.08", "2.00", "3.00", "4.00"};
  for (uint8_t version = 0; version < 7; ++version) {
    EXPECT_TRUE(TDataEngine::ValidVersion(version));
    EXPECT_EQ(TDataEngine::VersionToStr(version), names[version]);
  }
  EXPECT_FALSE(TDataEngine::ValidVersion(7));
  EXPECT_EQ(TDataEngine::VersionToStr(7), "");
}

// Records the order in which the engine fills and empties the lists.
class RecordingList : public TEngineList {
 public:
  // Keeps a reference to the log, so the string has to outlive the list and the engine that owns
  // it.
  RecordingList(std::string name, std::string& log) : FName(std::move(name)), FLog(log) {}
  void Populate() override { FLog += "+" + FName; }
  void Clear() override { FLog += "-" + FName; }

 private:
  std::string FName;
  std::string& FLog;
};

TEST(DataEngineLifecycle, InitializeAndResetWalkTheListsInOrder) {
  // Declared before the engine because locals are destroyed in reverse order: the engine and its
  // lists go first, while the string they write to still exists.
  std::string log;
  TDataEngine engine;
  engine.SetEngineList(TEngineListKind::Locales, std::make_unique<RecordingList>("locales", log));
  engine.SetEngineList(TEngineListKind::Sessions, std::make_unique<RecordingList>("sessions", log));
  engine.SetEngineList(TEngineListKind::PhysicalFiles, std::make_unique<RecordingList>("files", log));
  engine.SetEngineList(TEngineListKind::MemoryFiles, std::make_unique<RecordingList>("memory", log));
  engine.Initialize("nuxtor.lck");
  // Only the locales are filled at start; the other three lists are left alone until they are
  // cleared.
  EXPECT_EQ(log, "+locales");
  engine.Reset();
  // The log was not emptied in between, so this is the whole history. Sessions are cleared before
  // the files they may use, and the locales go last.
  EXPECT_EQ(log, "+locales-sessions-files-memory-locales");
  log.clear();
  engine.Initialize("nuxtor.lck");  // a second start rebuilds the locales
  EXPECT_EQ(log, "+locales");
}

// Works on the process-wide registry, not on a private one, so the file it creates is visible to
// every engine in the process.
TEST(DataEngineLifecycle, ProcessEngineResetLosesTheInMemoryFiles) {
  TBaseFile* file = nullptr;
  const int32_t handle = FileRegistry()->CreateFile("mem/reset.dat", true, file, false, false);
  ASSERT_GT(handle, 0);
  // Closing the handle does not remove an in-memory file; the next check proves it still exists,
  // so its later disappearance can only come from the reset.
  FileRegistry()->CloseFile(file, true, handle);
  ASSERT_TRUE(FileRegistry()->FileExists("mem/reset.dat", true, false));

  TDataEngine private_engine;  // other engines leave the process's files alone
  private_engine.Reset();
  EXPECT_TRUE(FileRegistry()->FileExists("mem/reset.dat", true, false));

  // The engine returned by DataEngine() is the one whose reset drops the in-memory files. Any test
  // that keeps such files across this call would lose them.
  DataEngine()->Reset();
  EXPECT_FALSE(FileRegistry()->FileExists("mem/reset.dat", true, false));
}

// Ends the process with a table still open in a session of the process
// engine, so the engine closes it while the statics are destroyed.
KELVO_SCENARIO(engine_exit_with_open_table) {
  // The session is started through the engine instead of being a local object, so returning from
  // the scenario does not destroy it. Neither the table nor the session is closed here on purpose:
  // that is the situation under test.
  TDataSession* session = DataEngine()->StartDataSession();
  TDataDirectory* database = session->OpenDataDirectory("Empresa", args.at(0), false, false, false);
  TDataTable* table = database->CreateDataTable("Abierta", sessions_test::TwoFieldTable(), false, false, false);
  // Record 1 with code 7 is what the test below looks for after the process has ended.
  sessions_test::AppendRecord(*table, 1, 7);
  return 0;
}

TEST(DataEngineLifecycle, TablesStillOpenAtExitAreClosedCleanly) {
  kelvo_test::TempDir dir;
  // Asserted, not just expected: a failed scenario may leave no table behind, and opening it would
  // then only hide the first cause. A crash while the statics are destroyed would show up here as
  // a result other than 0.
  ASSERT_EQ(kelvo_test::RunScenario("engine_exit_with_open_table", {dir.path()}), 0);
  TDataSession session(DataEngine());
  TDataDirectory* database = session.OpenDataDirectory("Empresa", dir.path(), false, false, false);
  TDataTable* table = sessions_test::OpenShared(*database, "Abierta");
  // Finding 7 shows that the append reached the disk even though the scenario never closed the
  // table.
  EXPECT_EQ(sessions_test::ReadCode(*table, 1), 7);
  database->CloseDataTable(table, false, false, false, false);
}

// Stands in for a host that offers two functions. The client pointer must point to an int, which
// counts the calls, and the whole definition list is replaced instead of appended to.
void TwoFunctions(void* client, uint16_t limit, std::vector<TFunctionDefinition>& definitions) {
  ++*static_cast<int*>(client);
  EXPECT_EQ(limit, 1023);
  TFunctionDefinition first;
  first.FunctionName = "Prorrata";
  first.ParamCount = 2;
  TFunctionDefinition second;
  second.FunctionName = "IVA";
  definitions = {first, second};
}

// Positions start at 1, so with two functions 0 and 3 both give null. Lookup by name ignores case
// but needs the whole name: "iva" finds IVA and "ivan" finds nothing. Comparing pointers shows
// that both lookups lead to the same stored entry.
TEST(DataEngineFunctions, FetchedAtStartAndLookedUp) {
  int calls = 0;
  TDataEngine engine;
  engine.SetGetCustomFunctionsCallback(&calls, TwoFunctions);
  engine.Initialize("nuxtor.lck");
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(engine.FunctionCount(), 2);
  EXPECT_EQ(engine.GetFunctionDefinitionByPos(0), nullptr);
  EXPECT_EQ(engine.GetFunctionDefinitionByPos(1)->FunctionName, "Prorrata");
  EXPECT_EQ(engine.GetFunctionDefinitionByPos(2)->FunctionName, "IVA");
  EXPECT_EQ(engine.GetFunctionDefinitionByPos(3), nullptr);
  EXPECT_EQ(engine.GetFunctionDefinitionByName("PRORRATA"), engine.GetFunctionDefinitionByPos(1));
  EXPECT_EQ(engine.GetFunctionDefinitionByName("iva"), engine.GetFunctionDefinitionByPos(2));
  EXPECT_EQ(engine.GetFunctionDefinitionByName("ivan"), nullptr);
  // Reset drops the definitions, and the next start asks the host again instead of reusing the old
  // list, which brings the counter to 2.
  engine.Reset();
  EXPECT_EQ(engine.FunctionCount(), 0);
  engine.Initialize("nuxtor.lck");
  EXPECT_EQ(calls, 2);
}

// The missing result is an empty optional, not an exception, even though this engine was never
// initialized.
TEST(DataEngineFunctions, NoCallbackMeansNullResult) {
  TDataEngine engine;
  EXPECT_FALSE(engine.CustomFunction("F", 0, nullptr, 1023, nullptr, 1, 0).has_value());
}

// The built-in cipher works on blocks of 8 bytes. A buffer of 20 bytes therefore holds two
// encrypted blocks and a tail of 4 bytes that stays as it was.
TEST(DataEngineHooks, EncryptWholeBlocksOnlyAndResetTheChain) {
  TDataEngine engine;
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  void* state = nullptr;
  uint32_t state_size = 0;
  // Hands back a newly allocated state and its size through the last two arguments. The caller
  // owns the state and releases it with std::free, as the end of this test does.
  engine.CryptoInit(key, sizeof key, state, state_size);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state_size, 4184u);

  uint8_t plain[20];
  // Gives 0, 7, 14 up to 133: all bytes differ and fit in 8 bits, so a misplaced or repeated block
  // cannot go unnoticed.
  for (int i = 0; i < 20; ++i) plain[i] = uint8_t(i * 7);
  uint8_t buffer[20];
  std::memcpy(buffer, plain, sizeof buffer);
  engine.Encrypt(state, buffer, sizeof buffer);
  EXPECT_NE(std::memcmp(buffer, plain, 8), 0);
  EXPECT_NE(std::memcmp(buffer + 8, plain + 8, 8), 0);
  EXPECT_EQ(std::memcmp(buffer + 16, plain + 16, 4), 0);

  // The chain starts afresh for every buffer: the same input encrypts the same.
  uint8_t again[20];
  std::memcpy(again, plain, sizeof again);
  engine.Encrypt(state, again, sizeof again);
  EXPECT_EQ(std::memcmp(again, buffer, sizeof again), 0);

  // Shorter than one block, so there is nothing to encrypt and the bytes come back unchanged.
  uint8_t short_buffer[5] = {1, 2, 3, 4, 5};
  engine.Encrypt(state, short_buffer, sizeof short_buffer);
  EXPECT_EQ(std::memcmp(short_buffer, "\1\2\3\4\5", 5), 0);

  // Three buffers have gone through the same state by now; decryption still gives the plain text
  // because it too begins with a fresh chain.
  engine.Decrypt(state, buffer, sizeof buffer);
  EXPECT_EQ(std::memcmp(buffer, plain, sizeof plain), 0);
  std::free(state);
}

// Counts what the host hooks are asked to do; the tests pass its address as the client pointer,
// since the lambdas capture nothing.
struct CipherLog {
  int blocks = 0;
  int resets = 0;
};

// Shows the calling pattern for host hooks: one call per whole block, then one reset per buffer.
// The state pointer is null throughout, because these hooks never look at it.
TEST(DataEngineHooks, HostCipherReplacesTheDefault) {
  TDataEngine engine;
  CipherLog log;
  engine.SetEncryptBlockCallback(&log, [](void* client, void*, void* block) {
    ++static_cast<CipherLog*>(client)->blocks;
    static_cast<uint8_t*>(block)[0] ^= 0xFF;
  });
  engine.SetCryptoResetCallback(&log, [](void* client, void*) { ++static_cast<CipherLog*>(client)->resets; });
  // 17 bytes are two blocks and one spare byte. The hook flips the first byte of each block, so 0
  // and 8 become 0xFF and byte 16 stays 0.
  uint8_t buffer[17] = {};
  engine.Encrypt(nullptr, buffer, sizeof buffer);
  EXPECT_EQ(log.blocks, 2);
  EXPECT_EQ(log.resets, 1);
  EXPECT_EQ(buffer[0], 0xFF);
  EXPECT_EQ(buffer[8], 0xFF);
  EXPECT_EQ(buffer[16], 0);
  // Three bytes hold no whole block, so the block count stays at 2, yet the reset still runs and
  // goes from 1 to 2.
  engine.Encrypt(nullptr, buffer, 3);
  EXPECT_EQ(log.blocks, 2);
  EXPECT_EQ(log.resets, 2);
}

TEST(DataEngineHooks, ChainIsResetWhenAHostBlockHookThrows) {
  TDataEngine engine;
  CipherLog log;
  // Fails on the second of the three blocks in the 24-byte buffer. The count stopping at 2 shows
  // that the third block is not attempted, and the single reset shows that the chain is cleaned up
  // on the error path as well.
  engine.SetDecryptBlockCallback(&log, [](void* client, void*, void*) {
    if (++static_cast<CipherLog*>(client)->blocks == 2) throw std::runtime_error("cipher device gone");
  });
  engine.SetCryptoResetCallback(&log, [](void* client, void*) { ++static_cast<CipherLog*>(client)->resets; });
  uint8_t buffer[24] = {};
  EXPECT_THROW(engine.Decrypt(nullptr, buffer, sizeof buffer), std::runtime_error);
  EXPECT_EQ(log.blocks, 2);
  EXPECT_EQ(log.resets, 1);

  // A reset hook that fails as well must not end the program while the
  // block hook's error is on its way out.
  engine.SetCryptoResetCallback(&log, [](void*, void*) { throw std::logic_error("reset failed"); });
  // Set to 1 so that the next block call counts to 2 and throws at once.
  log.blocks = 1;
  // The caller must see the block hook's runtime_error, not the reset hook's logic_error: the
  // first failure is the one worth reporting.
  EXPECT_THROW(engine.Decrypt(nullptr, buffer, sizeof buffer), std::runtime_error);
}

TEST(DataEngineHooks, CompressRoundTripAndDamage) {
  TDataEngine engine;
  std::string text;
  // Only 17 different entries repeat through 2000 rounds, which guarantees that the packed form is
  // smaller.
  for (int i = 0; i < 2000; ++i) text += "factura " + std::to_string(i % 17) + ";";
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const std::vector<uint8_t> packed = engine.Compress(bytes, text.size(), 6);
  EXPECT_LT(packed.size(), text.size());
  // A plain zlib stream that any inflater reads.
  std::vector<uint8_t> check(text.size());
  // Goes in as the capacity of the output buffer and comes back as the number of bytes written,
  // hence the comparison with the text size afterwards.
  uLongf check_size = check.size();
  ASSERT_EQ(uncompress(check.data(), &check_size, packed.data(), packed.size()), Z_OK);
  EXPECT_EQ(check_size, text.size());

  const std::vector<uint8_t> unpacked = engine.Decompress(packed.data(), packed.size());
  EXPECT_EQ(std::string(unpacked.begin(), unpacked.end()), text);
  // Empty input survives the round trip. Compress runs twice here, once for the pointer and once
  // for the size; this works because both calls give the same bytes and both temporaries live
  // until the end of the statement.
  EXPECT_TRUE(engine.Decompress(engine.Compress(nullptr, 0, 1).data(), engine.Compress(nullptr, 0, 1).size()).empty());

  // Four kinds of damage, all reported as 15002. A zlib stream ends in a 4-byte checksum, so
  // cutting 5 bytes also takes some of the data. An extra byte after a complete stream counts as
  // damage too, and the garbage already fails at the header.
  std::vector<uint8_t> truncated(packed.begin(), packed.end() - 5);
  std::vector<uint8_t> trailing = packed;
  trailing.push_back(0);
  std::vector<uint8_t> flipped = packed;
  flipped[packed.size() / 2] ^= 0x55;
  std::vector<uint8_t> garbage = {1, 2, 3, 4, 5, 6};
  for (const std::vector<uint8_t>* damaged : {&truncated, &trailing, &flipped, &garbage})
    EXPECT_EQ(RaisedCode([&] { engine.Decompress(damaged->data(), damaged->size()); }), 15002);
  // zlib levels end at 9, so 10 is refused, with the compression code 15001 instead of the
  // decompression one.
  EXPECT_EQ(RaisedCode([&] { engine.Compress(bytes, text.size(), 10); }), 15001);
}

// Whatever a host callback throws, bad_alloc included, reaches the caller as an engine error whose
// code tells only the direction: 15001 for packing, 15002 for unpacking.
TEST(DataEngineHooks, ThrowingCompressionCallbacksBecomeEngineErrors) {
  TDataEngine engine;
  engine.SetCompressCallback(nullptr, [](void*, const uint8_t*, size_t, int32_t, std::vector<uint8_t>&) {
    throw std::runtime_error("host failed");
  });
  engine.SetDecompressCallback(nullptr, [](void*, const uint8_t*, size_t, std::vector<uint8_t>&) {
    throw std::bad_alloc();
  });
  const uint8_t data[4] = {1, 2, 3, 4};
  EXPECT_EQ(RaisedCode([&] { engine.Compress(data, 4, 1); }), 15001);
  EXPECT_EQ(RaisedCode([&] { engine.Decompress(data, 4); }), 15002);
}

// Without callbacks the text is returned unchanged and every token is kept. With callbacks the
// filter edits the text in place and the token filter decides through its bool reference.
TEST(DataEngineHooks, TextIndexFiltersFallBackToTheInput) {
  TDataEngine engine;
  EXPECT_EQ(engine.TextIndexFilter("t", "f", "<b>hola</b>"), "<b>hola</b>");
  EXPECT_TRUE(engine.TextIndexTokenFilter("t", "f", "de"));

  engine.SetTextIndexFilterCallback(nullptr, [](void*, std::string_view, std::string_view, std::string& text) {
    text = "hola";
  });
  engine.SetTextIndexTokenFilterCallback(
      nullptr, [](void*, std::string_view, std::string_view, std::string_view token, bool& include) {
        include = token != "de";
      });
  EXPECT_EQ(engine.TextIndexFilter("t", "f", "<b>hola</b>"), "hola");
  EXPECT_FALSE(engine.TextIndexTokenFilter("t", "f", "de"));
  EXPECT_TRUE(engine.TextIndexTokenFilter("t", "f", "casa"));

  // Changes the text first and throws afterwards, so the check below proves that a half-finished
  // edit is thrown away and the original input is used.
  engine.SetTextIndexFilterCallback(nullptr, [](void*, std::string_view, std::string_view, std::string& text) {
    text = "half";
    throw std::runtime_error("x");
  });
  engine.SetTextIndexTokenFilterCallback(
      nullptr, [](void*, std::string_view, std::string_view, std::string_view, bool& include) {
        // Same idea for tokens: the refusal written before the exception must not count, and the
        // token stays included.
        include = false;
        throw std::runtime_error("x");
      });
  EXPECT_EQ(engine.TextIndexFilter("t", "f", "<b>hola</b>"), "<b>hola</b>");
  EXPECT_TRUE(engine.TextIndexTokenFilter("t", "f", "de"));
}

// The smallest session the hooks need: just the inside-engine flag, left public so that a test can
// preset and inspect it directly.
class FakeSession : public TEngineCallbackSession {
 public:
  bool GetInsideEngine() const override { return FInside; }
  void SetInsideEngine(bool inside) override { FInside = inside; }
  bool FInside = false;
};

// Travels as the client pointer of AnswerError. The test fills in answer_to_give and throw_it
// beforehand; the fields from inside_during_call to error_text are written by the callback.
struct ErrorCall {
  uint8_t answer_to_give = 0;
  bool throw_it = false;
  bool inside_during_call = false;
  uint8_t error_type = 255;
  int32_t record_number = 0;
  std::string error_text;
  FakeSession* session = nullptr;
};

// Records everything before it may throw, so the fields are filled in even on the failing path.
// The answer is written last and stays untouched when it throws. The session must not be null.
void AnswerError(void* client, uint8_t error_type, TEngineCallbackSession* session, TDataDirectory*, TDataCursor*,
                 int32_t record_number, uint8_t*, const std::exception& error, uint8_t& answer) {
  auto* call = static_cast<ErrorCall*>(client);
  call->inside_during_call = session->GetInsideEngine();
  call->error_type = error_type;
  call->record_number = record_number;
  call->error_text = error.what();
  if (call->throw_it) throw std::runtime_error("callback failed");
  answer = call->answer_to_give;
}

TEST(DataEngineHooks, ErrorCallbackAnswers) {
  TDataEngine engine;
  FakeSession session;
  const std::runtime_error failure("key violation");
  // A marker value that proves the engine does not write an answer of its own when no callback is
  // set.
  uint8_t answer = 9;
  engine.Error(kErrorTypeAppend, &session, nullptr, nullptr, -1, nullptr, failure, answer);
  EXPECT_EQ(answer, 9) << "no callback leaves the answer alone";

  for (uint8_t given : {kErrorAnswerRaise, kErrorAnswerAbort, kErrorAnswerRetry}) {
    // Lives for one round only, so the callback is registered again each time with the new
    // address; the engine would otherwise keep pointing at the previous round's object.
    ErrorCall call;
    call.answer_to_give = given;
    engine.SetErrorCallback(&call, AnswerError);
    answer = 0;
    engine.Error(kErrorTypeModify, &session, nullptr, nullptr, 42, nullptr, failure, answer);
    EXPECT_EQ(answer, given);
    EXPECT_EQ(call.error_type, kErrorTypeModify);
    EXPECT_EQ(call.record_number, 42);
    EXPECT_EQ(call.error_text, "key violation");
    // The flag is set only for the duration of the callback: true when seen from inside it, back
    // to false once Error returns.
    EXPECT_TRUE(call.inside_during_call);
    EXPECT_FALSE(session.FInside);
  }

  // A session already inside the engine stays inside; a throwing callback
  // passes its exception on after the flag is put back.
  ErrorCall throwing;
  throwing.throw_it = true;
  engine.SetErrorCallback(&throwing, AnswerError);
  EXPECT_THROW(engine.Error(kErrorTypeDelete, &session, nullptr, nullptr, 3, nullptr, failure, answer),
               std::runtime_error);
  EXPECT_FALSE(session.FInside);
  // Repeats the throwing call with the flag already set. The engine has to restore the earlier
  // value; simply clearing the flag would pass the check above and fail this one.
  session.FInside = true;
  EXPECT_THROW(engine.Error(kErrorTypeDelete, &session, nullptr, nullptr, 3, nullptr, failure, answer),
               std::runtime_error);
  EXPECT_TRUE(session.FInside);
}

// Same flag rule as for the error callback: the session counts as inside the engine while the
// trigger runs and gets its former state back afterwards.
TEST(DataEngineHooks, TriggerMarksTheSessionInsideTheEngine) {
  TDataEngine engine;
  FakeSession session;
  engine.Trigger(kTriggerBeforeInsert, &session, nullptr, nullptr, -1, nullptr, nullptr);  // no callback: nothing
  // Starts with values other than those passed below, so a trigger that never arrives cannot look
  // like a correct one.
  struct Seen {
    uint8_t type = 255;
    int32_t record = 0;
    bool inside = false;
  } seen;
  engine.SetTriggerCallback(&seen, [](void* client, uint8_t type, TEngineCallbackSession* s, TDataDirectory*,
                                      TDataCursor*, int32_t record, uint8_t*, const uint8_t*) {
    auto* out = static_cast<Seen*>(client);
    out->type = type;
    out->record = record;
    out->inside = s->GetInsideEngine();
  });
  engine.Trigger(kTriggerAfterUpdate, &session, nullptr, nullptr, 12, nullptr, nullptr);
  EXPECT_EQ(seen.type, kTriggerAfterUpdate);
  EXPECT_EQ(seen.record, 12);
  EXPECT_TRUE(seen.inside);
  EXPECT_FALSE(session.FInside);
}

// ---- Server mode ------------------------------------------------------------

class FakeConfiguration : public TConfiguration {
 public:
  // Users and databases are held in real maps, so adding, finding and deleting them behaves as a
  // store would. Being ordered, the maps also make listed names come out sorted.
  std::map<std::string, TServerUser> users;
  std::map<std::string, std::string> databases;
  bool directory_fails = false;
  TServerConfig config;

  void GetUserList(TNameList& list) override {
    for (const auto& [name, user] : users) list.push_back(name);
  }
  bool GetUser(std::string_view user, TServerUser& out) override {
    auto found = users.find(std::string(user));
    if (found == users.end()) return false;
    out = found->second;
    return true;
  }
  bool AddUser(std::string_view user, const TServerUser& value) override {
    // emplace refuses an existing key and leaves the stored user alone; the false it reports is
    // what the engine turns into the duplicate user error 11292.
    return users.emplace(std::string(user), value).second;
  }
  bool ModifyUser(std::string_view user, const TServerUser& value) override {
    auto found = users.find(std::string(user));
    if (found == users.end()) return false;
    found->second = value;
    return true;
  }
  // From here on, methods without a map behind them report failure. The error cases rely on that:
  // a false answer from the configuration is what makes the engine raise.
  bool ModifyUserPassword(std::string_view, std::string_view) override { return false; }
  bool DeleteUser(std::string_view user) override { return users.erase(std::string(user)) == 1; }
  void GetAllDatabaseList(TNameList&) override {}
  bool GetDatabase(std::string_view database, std::string& description, std::string&) override {
    auto found = databases.find(std::string(database));
    if (found == databases.end()) return false;
    description = found->second;
    return true;
  }
  bool AddDatabase(std::string_view database, std::string_view description, std::string_view,
                   bool& directory_error) override {
    // Written on both paths, so the caller never reads a leftover value. It separates the two
    // reasons for a false result: directory trouble leads to 11293, a name already taken to 11295.
    directory_error = directory_fails;
    if (directory_fails) return false;
    return databases.emplace(std::string(database), std::string(description)).second;
  }
  bool ModifyDatabase(std::string_view, std::string_view, std::string_view, bool&) override { return false; }
  bool DeleteDatabase(std::string_view) override { return false; }
  bool GetDatabaseUserList(std::string_view, TNameList&) override { return false; }
  // Reports every database user as missing, which gives 11297 even for a database and a user that
  // both exist.
  bool GetDatabaseUser(std::string_view, std::string_view, uint32_t&) override { return false; }
  bool AddDatabaseUser(std::string_view, std::string_view, uint32_t) override { return false; }
  bool ModifyDatabaseUser(std::string_view, std::string_view, uint32_t) override { return false; }
  bool DeleteDatabaseUser(std::string_view, std::string_view) override { return false; }
  void GetAllProcedureList(TNameList&) override {}
  bool GetProcedure(std::string_view, std::string&) override { return false; }
  bool AddProcedure(std::string_view, std::string_view) override { return false; }
  bool ModifyProcedure(std::string_view, std::string_view) override { return false; }
  bool DeleteProcedure(std::string_view) override { return false; }
  bool GetProcedureUserList(std::string_view, TNameList&) override { return false; }
  bool GetProcedureUser(std::string_view, std::string_view, uint32_t&) override { return false; }
  bool AddProcedureUser(std::string_view, std::string_view, uint32_t) override { return false; }
  bool ModifyProcedureUser(std::string_view, std::string_view, uint32_t) override { return false; }
  bool DeleteProcedureUser(std::string_view, std::string_view) override { return false; }
  void GetEventList(TNameList&) override {}
  bool GetEvent(std::string_view, TServerEvent&) override { return false; }
  bool AddEvent(std::string_view, const TServerEvent&) override { return false; }
  bool ModifyEvent(std::string_view, const TServerEvent&) override { return false; }
  bool DeleteEvent(std::string_view) override { return false; }
  bool GetServer(TServerConfig& out) override {
    out = config;
    return true;
  }
  void ModifyServer(const TServerConfig& value) override { config = value; }
};

// Server double that only records what it is told and answers with fixed figures. The figures
// differ from one another, so a getter forwarded to the wrong method is noticed.
class FakeServer : public TDataServer {
 public:
  explicit FakeServer(const TServerSettings& settings) : name(settings.ServerName) {}
  std::string name;
  FakeConfiguration configuration;
  uint32_t dead_session_interval = 0;
  // Shared by the admin and the main server, so starting both gives 2.
  int started = 0;

  std::string Name() const override { return name; }
  TConfiguration& Configuration() override { return configuration; }
  void SetDeadSessionTimerInterval(uint32_t milliseconds) override { dead_session_interval = milliseconds; }
  void StartAdminServer() override { ++started; }
  void StopAdminServer() override {}
  void StartMainServer() override { ++started; }
  void StopMainServer() override {}
  double GetUTCDateTime() override { return 46000.5; }
  int64_t GetUpTime() override { return 77; }
  int64_t GetMemoryUsage() override { return 1024; }
  int32_t GetServerSessionCount() override { return 3; }
  int32_t GetServerConnectedSessionCount() override { return 2; }
  bool GetServerSessionInfo(int32_t, TServerSessionInfo&) override { return true; }
  bool DisconnectServerSession(int32_t) override { return true; }
  bool RemoveServerSession(int32_t) override { return true; }
};

// Starts an engine in server mode around a FakeServer. The factory captures this, so an object of
// this type must stay where it was built. The engine owns the server; the raw pointer is for
// looking into it and is good only until the engine is reset.
struct ServerEngine {
  TDataEngine engine;
  FakeServer* server = nullptr;
  ServerEngine() {
    engine.SetIsServer(true);
    engine.SetServerFactory([this](const TServerSettings& settings) {
      auto made = std::make_unique<FakeServer>(settings);
      // Taken before ownership passes to the engine, as the unique_ptr is given away on return.
      server = made.get();
      return made;
    });
    TServerSettings settings;
    settings.ServerName = "CONTA01";
    engine.Initialize("nuxtor.lck", settings);
  }
};

// Server mode with no factory set must stop at Initialize, not at the first server call.
TEST(DataEngineServer, ServerModeWithoutAServerIsRefused) {
  TDataEngine engine;
  engine.SetIsServer(true);
  try {
    engine.Initialize("nuxtor.lck");
    ADD_FAILURE() << "started without a server";
  } catch (const ENUXTOREngineError& error) {
    EXPECT_EQ(error.ErrorCode, 11308);
    // The code's text shows only the remote name: it must say what is missing.
    EXPECT_STREQ(error.what(),
                 "NUXTOR Engine Error # 11308 An invalid or unknown request was made to the database server at "
                 "'local engine (database server not available)'");
    EXPECT_EQ(error.ErrorMessage, "database server not available");
  }
  // A refused start leaves the engine inactive, so its settings can still be corrected and the
  // start tried again.
  EXPECT_FALSE(engine.Initialized());
}

// On an engine that is not a server, these calls return empty results, 0 or null and raise
// nothing, even with arguments that a server would reject.
TEST(DataEngineServer, OutsideServerModeNothingHappens) {
  TDataEngine engine;
  engine.Initialize("nuxtor.lck");
  // The old entry shows that the list is emptied even though there is no server to fill it.
  TNameList list = {"stale"};
  engine.GetServerUserNames(list);
  EXPECT_TRUE(list.empty());
  engine.AddServerUser("", TServerUser());  // would be 11290 on a server
  engine.DeleteServerUser("nobody");
  EXPECT_EQ(engine.GetServerSessionCount(), 0);
  EXPECT_EQ(engine.GetServerUpTime(), 0);
  EXPECT_EQ(engine.GetServerLogCount(), 0);
  EXPECT_EQ(engine.ServerConnect(true, "10.0.0.1"), nullptr);
  engine.StartMainServer();
}

TEST(DataEngineServer, FailedConfigurationCallsRaiseWithTheServerName) {
  ServerEngine fixture;
  TDataEngine& engine = fixture.engine;
  ASSERT_NE(fixture.server, nullptr);
  // This user and the database added below are the existing entries that the duplicate and
  // database user cases depend on.
  engine.AddServerUser("ana", TServerUser{"clave", "Ana", false, 5});
  TNameList names;
  engine.GetServerUserNames(names);
  EXPECT_EQ(names, TNameList{"ana"});
  engine.AddServerDatabase("conta", "Contabilidad", "/srv/conta");
  uint32_t rights = 0;

  // Each row is a call that must fail, so no row changes the configuration and their order does
  // not matter. Reserved database names are refused in any case, as Memory and memory show, with
  // the same code as an empty name.
  struct Case {
    const char* what;
    std::function<void()> call;
    uint16_t code;
  } cases[] = {
      {"empty user", [&] { engine.AddServerUser("", TServerUser()); }, 11290},
      {"duplicate user", [&] { engine.AddServerUser("ana", TServerUser()); }, 11292},
      {"missing user", [&] { engine.DeleteServerUser("luis"); }, 11291},
      {"reserved Memory", [&] { engine.AddServerDatabase("Memory", "", "/srv/m"); }, 11293},
      {"reserved memory", [&] { engine.AddServerDatabase("memory", "", "/srv/m"); }, 11293},
      {"reserved remote_query", [&] { engine.AddServerDatabase("REMOTE_QUERY", "", "/srv/q"); }, 11293},
      {"empty database", [&] { engine.AddServerDatabase("", "", "/srv/x"); }, 11293},
      {"missing database user list", [&] { engine.AddServerDatabaseUser("nada", "ana", 1); }, 11294},
      {"failed database user", [&] { engine.GetServerDatabaseUser("conta", "ana", rights); }, 11297},
      {"missing procedure", [&] { engine.DeleteServerProcedure("cierre"); }, 11300},
      {"empty procedure", [&] { engine.AddServerProcedure("", "d"); }, 11299},
      {"missing event", [&] { engine.DeleteServerEvent("nightly"); }, 11306},
      {"empty event", [&] { engine.AddServerEvent("", TServerEvent()); }, 11305},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.call();
      ADD_FAILURE() << "nothing raised";
    } catch (const ENUXTOREngineError& error) {
      EXPECT_EQ(error.ErrorCode, c.code);
      // The name given in the fixture's settings has to appear in every error, so that a user
      // knows which server refused the request.
      EXPECT_EQ(error.ErrorRemoteName, "CONTA01");
    }
  }
  // A valid new name now fails only because of its directory and still gives 11293. The flag is
  // cleared again before the next call, which would otherwise stop at the directory and never
  // reach the duplicate check.
  fixture.server->configuration.directory_fails = true;
  EXPECT_EQ(RaisedCode([&] { engine.AddServerDatabase("ventas", "", "/nowhere"); }), 11293);
  fixture.server->configuration.directory_fails = false;
  EXPECT_EQ(RaisedCode([&] { engine.AddServerDatabase("conta", "", "/srv/conta"); }), 11295);

  // Checks the finished sentence, with the user, database and server each in the right place. A
  // call that raised nothing would already have failed in the table above.
  try {
    engine.GetServerDatabaseUser("conta", "ana", rights);
  } catch (const ENUXTOREngineError& error) {
    EXPECT_STREQ(error.what(),
                 "NUXTOR Engine Error # 11297 The database user 'ana' does not exist for the database 'conta' on "
                 "the database server at 'CONTA01'");
  }
}

// A connect timeout of 10 is below the minimum and reads back as 60, while the directory passes
// through unchanged. The dead session interval is given in seconds and reaches the server's timer
// in milliseconds: 30 * 1000 = 30000.
TEST(DataEngineServer, ConfigForwardingRaisesShortTimeOuts) {
  ServerEngine fixture;
  TServerConfig config;
  config.ConnectTimeout = 10;
  config.DeadSessionInterval = 30;
  config.TempDirectory = "/tmp/srv";
  fixture.engine.ModifyServerConfig(config);
  TServerConfig stored;
  fixture.engine.GetServerConfig(stored);
  EXPECT_EQ(stored.ConnectTimeout, 60);
  EXPECT_EQ(stored.TempDirectory, "/tmp/srv");
  EXPECT_EQ(fixture.server->dead_session_interval, 30000u);

  fixture.engine.StartAdminServer();
  fixture.engine.StartMainServer();
  EXPECT_EQ(fixture.server->started, 2);
  EXPECT_EQ(fixture.engine.GetServerSessionCount(), 3);
  EXPECT_EQ(fixture.engine.GetServerUpTime(), 77);

  fixture.engine.Reset();
  // The engine has let go of its server, so the fixture's raw pointer must not be used after the
  // reset.
  EXPECT_EQ(fixture.engine.Server(), nullptr);
}

}  // namespace
}  // namespace nuxtor
