/*
 * Exercises the process-wide registry that gives each file name one shared object, and the file
 * copies built on it. Many tests run the same steps on a disk file and an in-memory file, because
 * both must follow the same rules on sharing and exclusive use. Calls on an engine file report
 * failure by an error that ErrorOf turns into its code, while the registry's own calls return 0 or
 * the negated code. The copy tests also read and forge the stored bytes: a 17-byte header, then
 * chunks that each follow a 4-byte length. In-memory files outlive their handles and the test that
 * made them, so tests delete the ones they create.
 */
#include "engine/storage/file_registry.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/engine_error.h"
#include "engine/storage/engine_file.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/md5.h"
#include "tests/support/scenario.h"
#include "tests/engine/storage/storage_test_helpers.h"
#include "tests/support/temp_dir.h"

using namespace nuxtor;
using storage_test::ErrorOf;
using storage_test::ReadWhole;
using storage_test::WriteWhole;

namespace {



// An engine file on `name`, created or opened as asked.
struct OpenedFile {
  TEngineFile file;
  // Sets name, storage and sharing before the file is opened. A created file is held exclusively
  // whatever `exclusive` says; the flag matters when opening an existing one.
  OpenedFile(const std::string& name, bool in_memory, bool create, bool exclusive = false) {
    file.SetFileName(name);
    file.SetInMemory(in_memory);
    file.SetExclusive(exclusive);
    if (create) {
      file.CreateFile();
    } else {
      file.OpenFile();
    }
  }
};

// The handle is released on return, so the exclusive hold of the creation is gone before the
// caller opens the file.
void WriteFile(const std::string& name, bool in_memory, const std::string& bytes) {
  OpenedFile target(name, in_memory, true);
  target.file.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// Moves the file position: it reads from the beginning and leaves the position at the end.
std::string ContentsOf(TEngineFile& file) {
  std::string bytes(static_cast<size_t>(file.GetSize()), '\0');
  file.Seek(0, SeekFromBeginning);
  file.Read(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

// Random bytes with long compressible runs in between.
std::string SampleBytes(size_t size, unsigned seed) {
  // A fixed seed gives the same bytes in every run. Blocks of 100,000 bytes alternate between
  // random and the repeated letters A to G, so 70,000 bytes are purely random and 150,000 end in a
  // compressible run.
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = (i / 100000) % 2 == 0 ? static_cast<char>(random()) : static_cast<char>('A' + i % 7);
  }
  return bytes;
}

// Low byte first. The cast to unsigned makes negative values well defined: -5 becomes FB FF FF FF.
std::string LittleEndian32(int32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
  return bytes;
}

// 16 bytes of digest and one byte for the level, here 6. The first chunk length therefore starts
// at offset 17.
std::string CompressedHeader() {
  const TMD5Digest marker = MD5String("NUXTOR_COMP");
  return std::string(reinterpret_cast<const char*>(marker.data()), 16) + '\x06';
}

std::string Deflated(const std::string& bytes) {
  // compressBound gives room for the worst case. `size` goes in as the capacity and comes back as
  // the number of bytes used, to which the string is then cut.
  std::string out(compressBound(bytes.size()), '\0');
  uLongf size = out.size();
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(),
            6);
  out.resize(size);
  return out;
}

// Collects the reported percentages. The callback is a plain function, so the log itself travels
// through the `client` pointer.
struct ProgressLog {
  std::vector<uint16_t> percents;
  static void Record(void* client, const std::string&, uint16_t percent) {
    static_cast<ProgressLog*>(client)->percents.push_back(percent);
  }
};

}  // namespace

// Opens args[0] as an engine file (exclusively when args[1] is "exclusive").
KELVO_SCENARIO(registry_hold_open) {
  TEngineFile file;
  file.SetFileName(args[0]);
  file.SetExclusive(args[1] == "exclusive");
  // Opened before "open" is reported, so once the parent has read that line the hold is in place.
  // It lasts until the parent sends a line and the scenario returns.
  file.OpenFile();
  ::kelvo_test::ScenarioSay("open");
  ::kelvo_test::ScenarioWait();
  return 0;
}

TEST(FileRegistry, OneObjectPerNameWithUseCounts) {
  kelvo_test::TempDir dir;
  for (const bool in_memory : {false, true}) {
    const std::string name = in_memory ? "mem/shared.dat" : dir.File("shared.dat");
    WriteFile(name, in_memory, "abc");
    // Held by pointer so that the first handle can be dropped while the second stays open.
    auto first = std::make_unique<OpenedFile>(name, in_memory, false);
    OpenedFile second(name, in_memory, false);
    // Two opens of a name share one base file, yet each has its own handle.
    ASSERT_EQ(first->file.BaseFile(), second.file.BaseFile());
    EXPECT_EQ(second.file.BaseFile()->UseCount(), 2);
    EXPECT_NE(first->file.Handle(), second.file.Handle());
    first.reset();
    EXPECT_EQ(second.file.BaseFile()->UseCount(), 1);
    EXPECT_EQ(ContentsOf(second.file), "abc");
    second.file.CloseFile();
    int32_t index = 0;
    // The lookup runs with both lists locked: the physical list is taken first and released last.
    FileRegistry()->LockPhysicalFileList();
    FileRegistry()->LockMemoryFileList();
    // A disk file leaves the registry with its last handle; an in-memory
    // file stays with its contents.
    EXPECT_EQ(FileRegistry()->FindFile(name, in_memory, index), in_memory);
    FileRegistry()->UnlockMemoryFileList();
    FileRegistry()->UnlockPhysicalFileList();
    // Reopening shows that the contents survived without a handle. The file must be closed before
    // it can be deleted.
    if (in_memory) {
      OpenedFile again(name, true, false);
      EXPECT_EQ(ContentsOf(again.file), "abc");
      again.file.CloseFile();
      again.file.DeleteFile();
      EXPECT_FALSE(again.file.Exists());
    }
  }
}

TEST(FileRegistry, ExclusiveUseWithinTheProcess) {
  kelvo_test::TempDir dir;
  for (const bool in_memory : {false, true}) {
    const std::string name = in_memory ? "mem/excl.dat" : dir.File("excl.dat");
    {
      OpenedFile creator(name, in_memory, true);  // created files are exclusive
      EXPECT_EQ(ErrorOf([&] { OpenedFile other(name, in_memory, false); }), NUXTOR_OSEACCES);
    }
    {
      // One shared handle is enough to refuse an exclusive open, a creation over the file, a
      // deletion and a renaming, with the same access error for each.
      OpenedFile shared(name, in_memory, false);
      EXPECT_EQ(ErrorOf([&] { OpenedFile other(name, in_memory, false, true); }), NUXTOR_OSEACCES);
      EXPECT_EQ(ErrorOf([&] { OpenedFile other(name, in_memory, true); }), NUXTOR_OSEACCES);
      EXPECT_EQ(FileRegistry()->DeleteFile(name, in_memory), -NUXTOR_OSEACCES);
      EXPECT_EQ(FileRegistry()->RenameFile(name, in_memory, name + "2"), -NUXTOR_OSEACCES);
    }
    {
      OpenedFile exclusive(name, in_memory, false, true);
      EXPECT_EQ(ErrorOf([&] { OpenedFile other(name, in_memory, false); }), NUXTOR_OSEACCES);
    }
    // The handles above went out of scope, so nothing holds the file and the deletion succeeds.
    EXPECT_EQ(FileRegistry()->DeleteFile(name, in_memory), 0);
  }
  EXPECT_EQ(FileRegistry()->DeleteFile("mem/never.dat", true), -NUXTOR_OSENOENT);
  EXPECT_EQ(ErrorOf([] { OpenedFile missing("mem/never.dat", true, false); }), NUXTOR_OSENOENT);
}

TEST(FileRegistry, ExclusiveUseAgainstAnotherProcess) {
  kelvo_test::TempDir dir;
  const std::string name = dir.File("excl.dat");
  WriteFile(name, false, "keep");
  for (const std::string mode : {"shared", "exclusive"}) {
    kelvo_test::ScenarioProcess child("registry_hold_open", {name, mode});
    ASSERT_EQ(child.ReadLine(), "open");
    EXPECT_EQ(ErrorOf([&] { OpenedFile other(name, false, false, true); }), NUXTOR_OSEACCES) << mode;
    EXPECT_EQ(ErrorOf([&] { OpenedFile other(name, false, true); }), NUXTOR_OSEACCES) << mode;
    // A shared open is expected to fail only while the child holds the file exclusively.
    if (mode == "exclusive") {
      EXPECT_EQ(ErrorOf([&] { OpenedFile other(name, false, false); }), NUXTOR_OSEACCES);
    }
    child.SendLine("done");
    EXPECT_EQ(child.Wait(), 0);
  }
  // The refused creations must not have emptied the file.
  EXPECT_EQ(ReadWhole(name), "keep");
}

TEST(FileRegistry, TemporaryFilesAndNames) {
  kelvo_test::TempDir dir;
  // The name ends in a one-digit counter and ".tmp". Cutting those five characters leaves the
  // prefix.
  const std::string probe = FileRegistry()->GetTempFileName(dir.path(), ".tmp", false, false);
  // The same thread gets the same prefix; counters 0 and 1 are taken.
  const std::string prefix = probe.substr(0, probe.size() - 5);
  WriteWhole(prefix + "0.tmp", "");
  WriteWhole(prefix + "1.tmp", "");
  // With 0 and 1 present as files, the next free counter is 2.
  EXPECT_EQ(FileRegistry()->GetTempFileName(dir.path(), ".tmp", false, false), prefix + "2.tmp");

  for (const bool in_memory : {false, true}) {
    TEngineFile file;
    file.SetInMemory(in_memory);
    // Closing a temporary file removes it, in memory too, where an ordinary file would stay.
    file.SetTemporary(true);
    file.SetFileName(in_memory ? "mem/temp.dat" : dir.File("temp.dat"));
    file.CreateFile();
    file.Write("x", 1);
    EXPECT_TRUE(file.Exists());
    file.CloseFile();
    EXPECT_FALSE(file.Exists()) << in_memory;
  }
}

TEST(FileRegistry, RenamedMemoryFilesStaySorted) {
  // Each file contains its own original name, so its contents tell which file it is after a
  // renaming.
  for (const char* name : {"mem/b.dat", "mem/d.dat", "mem/f.dat"}) WriteFile(name, true, name);
  // Names are found without regard to case: "mem/B.DAT" is the file "mem/b.dat".
  EXPECT_EQ(FileRegistry()->RenameFile("mem/B.DAT", true, "mem/z.dat"), 0);
  // A renaming onto an existing name is refused, and both files stay.
  EXPECT_EQ(FileRegistry()->RenameFile("mem/d.dat", true, "mem/f.dat"), -NUXTOR_OSEACCES);
  std::vector<std::string> names;
  FileRegistry()->GetFileNames(true, "mem/*.dat", false, false, names);
  // The two flags were false, so folder and extension are left out. The renamed file has moved
  // from first to last place.
  EXPECT_EQ(names, (std::vector<std::string>{"d", "f", "z"}));
  // The second listing replaces the contents of `names`. Its pattern names no folder, so an
  // in-memory .dat file left behind by another test would show up here as well.
  FileRegistry()->GetFileNames(true, "*.DAT", true, true, names);
  EXPECT_EQ(names, (std::vector<std::string>{"mem/d.dat", "mem/f.dat", "mem/z.dat"}));
  OpenedFile renamed("mem/z.dat", true, false);
  EXPECT_EQ(ContentsOf(renamed.file), "mem/b.dat");
  renamed.file.CloseFile();
  for (const char* name : {"mem/d.dat", "mem/f.dat", "mem/z.dat"}) EXPECT_EQ(FileRegistry()->DeleteFile(name, true), 0);
}

TEST(FileCopy, TenMegabytesCompressedAndBackAreIdentical) {
  kelvo_test::TempDir dir;
  // 160 full chunks of 65,536 bytes and a last one of 123, so the copy also has to handle a short
  // chunk.
  const std::string original = SampleBytes(10 * 1024 * 1024 + 123, 1);
  OpenedFile source(dir.File("big.dat"), false, true);
  source.file.Write(original.data(), static_cast<int64_t>(original.size()));
  ProgressLog progress;
  source.file.CopyToFile(dir.File("big.cmp"), 6, &progress, ProgressLog::Record, 10);
  EXPECT_EQ(progress.percents.front(), 0);
  EXPECT_EQ(progress.percents.back(), 100);
  // Progress is reported in steps of 10 percent and not per chunk: 0, 10, ... 100 makes 11 calls,
  // and two more are allowed, although there are 161 chunks.
  EXPECT_LE(progress.percents.size(), 13u);
  const std::string stored = ReadWhole(dir.File("big.cmp"));
  EXPECT_EQ(stored.substr(0, 17), CompressedHeader().substr(0, 16) + '\x06');
  EXPECT_LT(stored.size(), original.size());

  OpenedFile restored(dir.File("restored.dat"), false, true);
  // Puts something in the target first: the copy must replace it, not append to it.
  restored.file.Write("old contents longer than nothing", 32);
  restored.file.CopyFromFile(dir.File("big.cmp"));
  EXPECT_TRUE(ContentsOf(restored.file) == original);

  // A plain copy is the bytes themselves and comes back the same way, here
  // into an in-memory file.
  source.file.CopyToFile(dir.File("big.plain"), 0);
  EXPECT_TRUE(ReadWhole(dir.File("big.plain")) == original);
  OpenedFile plain(dir.File("plain.dat"), true, true);
  // Calls the registry directly with the base file and its handle. Failures come back as a return
  // value here, and 0 is success.
  ASSERT_EQ(FileRegistry()->CopyFromFile(plain.file.BaseFile(), plain.file.Handle(), false, dir.File("big.plain"),
                                         nullptr, nullptr, 0),
            0);
  EXPECT_TRUE(ContentsOf(plain.file) == original);
  plain.file.CloseFile();
  plain.file.DeleteFile();
}

TEST(FileCopy, ChunkBoundariesAndEmptySources) {
  kelvo_test::TempDir dir;
  struct Case {
    size_t size;
    size_t chunks;
  } cases[] = {{0, 0}, {1, 1}, {65536, 1}, {65537, 2}};
  // 65,536 bytes just fill one chunk, one byte more needs a second, and an empty source has a
  // header but no chunk.
  for (const Case& c : cases) {
    const std::string bytes(c.size, 'k');
    OpenedFile source(dir.File("s.dat"), false, true);
    source.file.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    ProgressLog progress;
    source.file.CopyToFile(dir.File("s.cmp"), 1, &progress, ProgressLog::Record, 1);
    EXPECT_EQ(progress.percents.back(), 100) << c.size;
    const std::string stored = ReadWhole(dir.File("s.cmp"));
    size_t chunks = 0;
    // Walks the stored copy from the end of the header, jumping over each length and the bytes it
    // announces. The loop ends when no room is left for another length.
    for (size_t at = 17; at + 4 <= stored.size(); ++chunks) {
      uint32_t length = 0;
      std::memcpy(&length, stored.data() + at, 4);
      at += 4 + length;
    }
    EXPECT_EQ(chunks, c.chunks) << c.size;
    source.file.CopyToFile(dir.File("s.plain"), 0);
    for (const char* copy : {"s.cmp", "s.plain"}) {
      OpenedFile back(dir.File("b.dat"), false, true);
      ProgressLog restore_progress;
      back.file.CopyFromFile(dir.File(copy), &restore_progress, ProgressLog::Record, 1);
      EXPECT_EQ(ContentsOf(back.file), bytes);
      // Never more than 100, also for an empty source.
      EXPECT_EQ(restore_progress.percents.back(), 100) << copy << " " << c.size;
      EXPECT_LE(*std::max_element(restore_progress.percents.begin(), restore_progress.percents.end()), 100);
    }
    source.file.CloseFile();
    FileRegistry()->DeleteFile(dir.File("s.cmp"), false);
    FileRegistry()->DeleteFile(dir.File("s.plain"), false);
  }
}

TEST(FileCopy, DamagedChunksAreRefused) {
  kelvo_test::TempDir dir;
  const std::string good = Deflated("hello");
  // Only a few bytes when compressed, so its length field is acceptable; the damage shows when it
  // inflates to 70,000 bytes.
  const std::string too_big = Deflated(std::string(70000, 'x'));  // inflates past one chunk
  struct Case {
    const char* what;
    std::string stored;
  } cases[] = {
      {"zero length", LittleEndian32(0) + good},
      {"negative length", LittleEndian32(-5) + good},
      {"length above the buffer", LittleEndian32(131073) + std::string(131073, 'x')},
      {"length past the end", LittleEndian32(static_cast<int32_t>(good.size()) + 1) + good},
      {"partial length", std::string("\x05\x00", 2)},
      {"not a zlib stream", LittleEndian32(5) + "12345"},
      {"inflates past 65,536", LittleEndian32(static_cast<int32_t>(too_big.size())) + too_big},
  };
  for (const Case& c : cases) {
    // The header is sound in each case, so the refusal must come from the chunk behind it. 131,073
    // is one more than twice 65,536.
    WriteWhole(dir.File("bad.cmp"), CompressedHeader() + c.stored);
    OpenedFile target(dir.File("t.dat"), false, true);
    target.file.Write("keep", 4);
    EXPECT_EQ(ErrorOf([&] { target.file.CopyFromFile(dir.File("bad.cmp")); }), NUXTOR_UNCOMPRESS) << c.what;
    target.file.CloseFile();
    // The source was closed on the way out.
    EXPECT_EQ(FileRegistry()->DeleteFile(dir.File("bad.cmp"), false), 0) << c.what;
  }
}

TEST(FileCopy, PiecesInsideABackupFile) {
  kelvo_test::TempDir dir;
  const std::string first = SampleBytes(70000, 2);
  const std::string second = SampleBytes(150000, 3);
  OpenedFile backup(dir.File("backup.bkp"), false, true);
  backup.file.Write("HEAD", 4);
  // Level 0 stores the first piece as it is, 70,000 bytes behind "HEAD", so the compressed second
  // piece starts at 4 + 70,000.
  for (const auto& [bytes, level] : {std::pair{&first, 0}, std::pair{&second, 9}}) {
    OpenedFile piece(dir.File("piece.dat"), true, true);
    piece.file.Write(bytes->data(), static_cast<int64_t>(bytes->size()));
    piece.file.CopyTo(backup.file, level);
    piece.file.CloseFile();
    piece.file.DeleteFile();
  }
  backup.file.Write("TAIL", 4);

  backup.file.Seek(4, SeekFromBeginning);
  backup.file.SkipFrom(backup.file, 70000);
  EXPECT_EQ(backup.file.GetPos(), 4 + 70000);
  OpenedFile restored(dir.File("restored.dat"), false, true);
  // Longer than the 150,000 bytes to be restored, so the comparison below also shows that the old
  // tail was cut off.
  restored.file.Write(std::string(200000, 'o').data(), 200000);
  ProgressLog progress;
  // The size passed is the uncompressed one; it tells the copy when the piece is complete.
  restored.file.CopyFrom(backup.file, static_cast<int64_t>(second.size()), &progress, ProgressLog::Record, 25);
  EXPECT_TRUE(ContentsOf(restored.file) == second);
  EXPECT_EQ(progress.percents.back(), 100);
  char tail[4];
  backup.file.Read(tail, 4);
  // The copy must consume its own piece and no more, or "TAIL" would not be the next thing read.
  EXPECT_EQ(std::string(tail, 4), "TAIL");

  // A stored size smaller than what the chunk holds is damage.
  backup.file.Seek(4 + 70000, SeekFromBeginning);
  EXPECT_EQ(ErrorOf([&] { restored.file.CopyFrom(backup.file, 1000); }), NUXTOR_UNCOMPRESS);
  // A plain piece that ends before its size is damage too.
  backup.file.Seek(-2, SeekFromEnd);
  // Two bytes are left and ten are asked for.
  EXPECT_EQ(ErrorOf([&] { backup.file.SkipFrom(backup.file, 10); }), NUXTOR_READERR);
}

TEST(FileCopy, InjectedWriteFailureStopsTheCopy) {
  kelvo_test::TempDir dir;
  OpenedFile source(dir.File("s.dat"), false, true);
  // Written before the fault is armed, because the fault hits the next write, which must be the
  // one to the copy.
  source.file.Write("abc", 3);
  OSFailNext(TOSFault::Write);
  EXPECT_EQ(ErrorOf([&] { source.file.CopyToFile(dir.File("t.cmp"), 5); }), NUXTOR_WRITEERR);
  // The half-made target was closed: it can be deleted.
  EXPECT_EQ(FileRegistry()->DeleteFile(dir.File("t.cmp"), false), 0);
}
