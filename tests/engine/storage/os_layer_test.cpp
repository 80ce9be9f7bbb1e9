/*
 * Tests the layer between the engine and the operating system: file locks and sharing, names,
 * transfers, injected faults, text, numbers and events. Conflicts between processes are staged
 * with child scenarios that take a lock or open a file, report a line, and wait for a line before
 * going on. The parent must read each report before it tries its own call, or the outcome would
 * depend on timing. File calls signal failure by a negative handle, -1 or false, and the cause is
 * then read from OSLastNativeError or OSLastError.
 */
#include "engine/storage/os_layer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "engine/storage/error_codes.h"
#include "tests/engine/storage/storage_test_helpers.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_dir.h"

using namespace nuxtor;
using storage_test::ReadWhole;
using storage_test::WriteWhole;

namespace {

// Closes an OS handle at the end of a test.
struct HandleCloser {
  int32_t handle;
  ~HandleCloser() {
    // Negative handles are skipped, so a closer can be set up before the test has asserted that
    // the open succeeded.
    if (handle >= 0) OSFileClose(handle);
  }
};

// Record 1 of a large-file table sits right below the share byte.
constexpr int64_t kTopLockByte = INT64_MAX - 1;

}  // namespace

// Holds a lock of bytes [100, 110) of args[0] (opened for reading only
// when args[1] is "read-only") until told to release it.
KELVO_SCENARIO(os_hold_region_lock) {
  const bool read_only = args.size() > 1 && args[1] == "read-only";
  // The second argument asks for reading only and the third for exclusive use.
  const int32_t handle = OSFileOpen(args[0], read_only, false, false, false);
  // Returning before "locked" is reported means the parent's first ReadLine cannot see the word it
  // expects.
  if (handle < 0 || !OSFileLock(handle, 100, 10)) return 1;
  ::kelvo_test::ScenarioSay("locked");
  ::kelvo_test::ScenarioWait();
  // The unlock repeats the offset and length of the lock, since a region is released only as a
  // whole. Exit code 2 tells this failure from a failed start.
  if (!OSFileUnlock(handle, 100, 10)) return 2;
  ::kelvo_test::ScenarioSay("released");
  ::kelvo_test::ScenarioWait();
  OSFileClose(handle);
  return 0;
}

// Keeps args[0] open (exclusively when args[1] is "exclusive") until told.
KELVO_SCENARIO(os_hold_open) {
  // args[1] is read without checking the count, so callers must always pass a mode.
  const int32_t handle = OSFileOpen(args[0], false, args[1] == "exclusive", false, false);
  if (handle < 0) return 1;
  ::kelvo_test::ScenarioSay("open");
  ::kelvo_test::ScenarioWait();
  OSFileClose(handle);
  return 0;
}

TEST(OSLayerLocks, ConflictWithAnotherProcessAndAdjacentRegions) {
  kelvo_test::TempDir dir;
  const std::string path = dir.File("t.dat");
  WriteWhole(path, "x");
  kelvo_test::ScenarioProcess child("os_hold_region_lock", {path});
  ASSERT_EQ(child.ReadLine(), "locked");

  const int32_t handle = OSFileOpen(path, false, false, false, false);
  HandleCloser closer{handle};
  ASSERT_GE(handle, 0);
  // The child holds bytes 100 to 109. Offset 95 with length 6 reaches byte 100 and is refused,
  // while 90 with length 10 stops at 99 and is granted. Regions that merely touch do not conflict.
  struct Case {
    int64_t offset, length;
    bool granted;
  } cases[] = {{100, 10, false}, {95, 6, false}, {109, 5, false}, {90, 40, false},
               {90, 10, true},   {110, 1, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(OSFileLock(handle, c.offset, c.length), c.granted) << c.offset << "+" << c.length;
    if (c.granted) {
      // Granted regions are released at once, so each case is judged against the child's lock
      // alone.
      EXPECT_TRUE(OSFileUnlock(handle, c.offset, c.length));
    }
  }
  // The loop ended with calls that succeeded, so a refusal is provoked again right before the
  // error is read.
  EXPECT_FALSE(OSFileLock(handle, 100, 1));
  EXPECT_EQ(OSLastNativeError(), NUXTOR_OSEACCES);

  child.SendLine("release");
  // Waiting for this line ensures that the child has unlocked before the parent tries the same
  // region.
  ASSERT_EQ(child.ReadLine(), "released");
  EXPECT_TRUE(OSFileLock(handle, 100, 10));
  child.SendLine("done");
  EXPECT_EQ(child.Wait(), 0);
}

TEST(OSLayerLocks, ReadOnlyHandlesLockExclusivelyAcrossProcesses) {
  kelvo_test::TempDir dir;
  const std::string path = dir.File("t.dat");
  WriteWhole(path, "keep");
  kelvo_test::ScenarioProcess child("os_hold_region_lock", {path, "read-only"});
  ASSERT_EQ(child.ReadLine(), "locked");
  const int32_t handle = OSFileOpen(path, true, false, false, false);
  HandleCloser closer{handle};
  ASSERT_GE(handle, 0);
  // Byte 105 lies inside the child's region. The refusal shows that a lock taken through a
  // read-only handle is exclusive and not shared.
  EXPECT_FALSE(OSFileLock(handle, 105, 1));
  EXPECT_EQ(OSLastNativeError(), NUXTOR_OSEACCES);
  EXPECT_TRUE(OSFileLock(handle, 110, 1));

  // Reading only still means reading only.
  EXPECT_EQ(OSFileWriteAt(handle, 0, "x", 1), -1);
  EXPECT_FALSE(OSSetFileSize(handle, 0));
  EXPECT_EQ(ReadWhole(path), "keep");
  child.SendLine("release");
  ASSERT_EQ(child.ReadLine(), "released");
  child.SendLine("done");
  EXPECT_EQ(child.Wait(), 0);
}

TEST(OSLayerLocks, UsersOfOneFileInOneProcessExcludeEachOther) {
  kelvo_test::TempDir dir;
  const std::string path = dir.File("t.dat");
  WriteWhole(path, "x");
  // POSIX record locks belong to a process and would not keep two handles of the same process
  // apart, so the exclusion tested here needs more than those.
  const int32_t first = OSFileOpen(path, false, false, false, false);
  const int32_t second = OSFileOpen(path, false, false, false, false);
  HandleCloser close_first{first}, close_second{second};
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);

  // The offset plus the length is exactly INT64_MAX, the largest end that still fits the type.
  ASSERT_TRUE(OSFileLock(first, kTopLockByte, 1));
  // The same handle is refused too: a lock is not re-entrant.
  EXPECT_FALSE(OSFileLock(first, kTopLockByte, 1));
  EXPECT_FALSE(OSFileLock(second, kTopLockByte, 1));
  // The byte just below is free, so the refusals above concern the one byte and not the file.
  EXPECT_TRUE(OSFileLock(second, kTopLockByte - 1, 1));

  // Only the exact region is released, and only by its holder.
  EXPECT_FALSE(OSFileUnlock(second, kTopLockByte, 1));
  EXPECT_FALSE(OSFileUnlock(first, kTopLockByte, 2));
  EXPECT_TRUE(OSFileUnlock(first, kTopLockByte, 1));
  EXPECT_TRUE(OSFileLock(second, kTopLockByte, 1));

  // A zero length would lock to the end of the lock space.
  EXPECT_FALSE(OSFileLock(first, 10, 0));
  EXPECT_FALSE(OSFileLock(first, -1, 5));
}

TEST(OSLayerLocks, ClosingAHandleReleasesItsLocks) {
  kelvo_test::TempDir dir;
  const std::string path = dir.File("t.dat");
  WriteWhole(path, "x");
  const int32_t first = OSFileOpen(path, false, false, false, false);
  ASSERT_TRUE(OSFileLock(first, 5, 5));
  // There is no unlock before the close; the second handle gets the region only if closing gave it
  // up.
  ASSERT_TRUE(OSFileClose(first));
  const int32_t second = OSFileOpen(path, false, false, false, false);
  HandleCloser closer{second};
  EXPECT_TRUE(OSFileLock(second, 5, 5));
}

TEST(OSLayerSharing, ExclusiveOpenAgainstAnotherProcess) {
  kelvo_test::TempDir dir;
  const std::string path = dir.File("t.dat");
  WriteWhole(path, "keep");
  // An exclusive open fails against either kind of holder, while a shared open fails only against
  // an exclusive one.
  for (const std::string mode : {"shared", "exclusive"}) {
    kelvo_test::ScenarioProcess child("os_hold_open", {path, mode});
    ASSERT_EQ(child.ReadLine(), "open");
    EXPECT_LT(OSFileOpen(path, false, true, false, false), 0) << mode;
    EXPECT_EQ(OSLastNativeError(), NUXTOR_OSEACCES);
    // Asking for reading only does not soften an exclusive open.
    EXPECT_LT(OSFileOpen(path, true, true, false, false), 0) << mode;
    // Creating empties an existing file, so it is refused while another process has the file open.
    EXPECT_LT(OSFileCreate(path, false, false), 0) << mode;
    EXPECT_EQ(OSLastNativeError(), NUXTOR_OSEACCES);
    const int32_t shared = OSFileOpen(path, false, false, false, false);
    EXPECT_EQ(shared >= 0, mode == "shared");
    if (shared >= 0) OSFileClose(shared);
    child.SendLine("done");
    EXPECT_EQ(child.Wait(), 0);
  }
  EXPECT_EQ(ReadWhole(path), "keep");  // the refused creates truncated nothing
}

TEST(OSLayerSharing, ExclusiveOpenWithinOneProcess) {
  kelvo_test::TempDir dir;
  const std::string path = dir.File("t.dat");
  WriteWhole(path, "keep");
  const int32_t shared = OSFileOpen(path, true, false, false, false);
  ASSERT_GE(shared, 0);
  EXPECT_LT(OSFileOpen(path, false, true, false, false), 0);
  EXPECT_EQ(OSLastNativeError(), NUXTOR_OSEACCES);
  EXPECT_LT(OSFileCreate(path, false, false), 0);
  // Unix itself lets an open file be deleted or renamed. The layer refuses both while this process
  // holds a handle, even one for reading only.
  EXPECT_FALSE(OSFileDelete(path));
  EXPECT_FALSE(OSFileRename(path, dir.File("moved.dat")));
  EXPECT_EQ(OSLastNativeError(), NUXTOR_OSEACCES);
  EXPECT_EQ(ReadWhole(path), "keep");
  OSFileClose(shared);

  // With the shared handle closed, the same exclusive open now succeeds, and in turn it keeps out
  // even a reader.
  const int32_t exclusive = OSFileOpen(path, false, true, false, false);
  ASSERT_GE(exclusive, 0);
  EXPECT_LT(OSFileOpen(path, true, false, false, false), 0);
  OSFileClose(exclusive);
  const int32_t created = OSFileCreate(path, false, false);
  ASSERT_GE(created, 0);
  // The file held four bytes, so a size of 0 shows that creating over it truncates.
  EXPECT_EQ(OSFileSize(created), 0);
  OSFileClose(created);
}

TEST(OSLayerFiles, CaseInsensitiveLookupAndBackslashes) {
  kelvo_test::TempDir dir;
  WriteWhole(dir.File("Clientes.DAT"), "abc");
  const std::string spelled = dir.path() + "\\CLIENTES.dat";
  // The result has the spelling found on disk and forward slashes.
  EXPECT_EQ(OSResolveFileName(spelled), dir.File("Clientes.DAT"));
  EXPECT_TRUE(OSFileExists(spelled));
  // The attribute value is 0 for an ordinary file, 1 for a read-only one and -1 for a missing one.
  EXPECT_EQ(OSFileAttr(spelled), 0);
  const int32_t handle = OSFileOpen(spelled, true, false, false, false);
  ASSERT_GE(handle, 0);
  char bytes[3];
  EXPECT_EQ(OSFileReadAt(handle, 0, bytes, 3), 3);
  OSFileClose(handle);

  // Creating under another spelling reuses the file instead of adding one.
  const int32_t created = OSFileCreate(dir.File("clientes.dat"), false, false);
  ASSERT_GE(created, 0);
  OSFileClose(created);
  std::vector<std::string> names;
  // The last argument decides whether names keep their extension; with false, "x.dat" is listed as
  // "x".
  OSListFiles(names, dir.path() + "\\*.*", true);
  EXPECT_EQ(names, std::vector<std::string>{"Clientes.DAT"});
}

TEST(OSLayerFiles, MissingFilesDirectoriesAndReadOnly) {
  kelvo_test::TempDir dir;
  EXPECT_EQ(OSFileAttr(dir.File("none.dat")), -1);
  EXPECT_EQ(OSLastNativeError(), NUXTOR_OSENOENT);
  EXPECT_LT(OSFileOpen(dir.File("none.dat"), false, false, false, false), 0);
  EXPECT_EQ(OSLastNativeError(), NUXTOR_OSENOENT);
  // A directory does not count as a file: it does not exist, has no age and cannot be opened.
  EXPECT_FALSE(OSFileExists(dir.path()));
  EXPECT_EQ(OSFileAge(dir.path()), -1);
  EXPECT_LT(OSFileOpen(dir.path(), true, false, false, false), 0);

  const std::string path = dir.File("ro.dat");
  WriteWhole(path, "x");
  EXPECT_GT(OSFileAge(path), 0);
  chmod(path.c_str(), 0444);
  EXPECT_EQ(OSFileAttr(path), 1);
  // Unix checks the directory's permissions for a delete, not the file's, so the layer has to
  // refuse a read-only file itself.
  EXPECT_FALSE(OSFileDelete(path));
  EXPECT_EQ(OSLastNativeError(), NUXTOR_OSEACCES);
  chmod(path.c_str(), 0644);
  EXPECT_TRUE(OSFileDelete(path));
  EXPECT_FALSE(OSFileExists(path));
}

TEST(OSLayerFiles, RenameNeverReplaces) {
  kelvo_test::TempDir dir;
  WriteWhole(dir.File("a.dat"), "a");
  WriteWhole(dir.File("B.dat"), "b");
  EXPECT_FALSE(OSFileRename(dir.File("a.dat"), dir.File("B.dat")));
  // The target is compared without regard to case, so "b.DAT" collides with the existing "B.dat".
  EXPECT_FALSE(OSFileRename(dir.File("a.dat"), dir.File("b.DAT")));
  EXPECT_EQ(OSLastNativeError(), NUXTOR_OSEACCES);
  EXPECT_EQ(ReadWhole(dir.File("B.dat")), "b");
  // The source is also found under another case, and the new name is written as given.
  EXPECT_TRUE(OSFileRename(dir.File("A.DAT"), dir.File("c.dat")));
  EXPECT_EQ(ReadWhole(dir.File("c.dat")), "a");
  EXPECT_FALSE(OSFileExists(dir.File("a.dat")));
}

TEST(OSLayerFiles, NamesAreWindows1252InsideAndUtf8OnDisk) {
  kelvo_test::TempDir dir;
  // "Compañía" and "Artículos" as the engine spells them, and on disk.
  const std::string database = dir.File("Compa\xF1\xED" "a");
  // One Windows-1252 byte becomes two in UTF-8: 0xF1 turns into C3 B1 and 0xED into C3 AD. The
  // literals are split before the "a" because a hex escape swallows any hex digits that follow it.
  const std::string on_disk = dir.File("Compa\xC3\xB1\xC3\xAD" "a");
  // The directory is made with plain mkdir, so its UTF-8 name does not depend on the layer being
  // tested.
  ASSERT_EQ(mkdir(on_disk.c_str(), 0777), 0);

  const int32_t created = OSFileCreate(database + "\\Art\xED" "culos.dat", false, false);
  ASSERT_GE(created, 0);
  ASSERT_EQ(OSFileWriteAt(created, 0, "abc", 3), 3);
  OSFileClose(created);
  EXPECT_EQ(ReadWhole(on_disk + "/Art\xC3\xAD" "culos.dat"), "abc");

  // Found under another case of the accented letter ("ARTÍCULOS.DAT").
  const std::string upper = database + "/ART\xCD" "CULOS.DAT";
  EXPECT_TRUE(OSFileExists(upper));
  EXPECT_EQ(OSResolveFileName(upper), database + "/Art\xED" "culos.dat");
  EXPECT_GT(OSFileAge(upper), 0);
  const int32_t opened = OSFileOpen(upper, true, false, false, false);
  ASSERT_GE(opened, 0);
  OSFileClose(opened);

  // A name the code page cannot spell is never listed: the engine could not
  // open it.
  WriteWhole(on_disk + "/\xE4\xB8\xAD.dat", "x");
  std::vector<std::string> names;
  OSListFiles(names, database + "/*.dat", false);
  EXPECT_EQ(names, std::vector<std::string>{"Art\xED" "culos"});

  EXPECT_TRUE(OSFileRename(upper, database + "/A\xF1o.dat"));
  EXPECT_EQ(ReadWhole(on_disk + "/A\xC3\xB1o.dat"), "abc");
  // 0xD1 is the capital of the 0xF1 in the file's name, so the delete must fold accented letters
  // too.
  EXPECT_TRUE(OSFileDelete(database + "/A\xD1O.DAT"));
  EXPECT_FALSE(OSFileExists(database + "/a\xF1o.dat"));

  // Two spellings of the database directory are one directory.
  const std::string canonical = OSCanonicalPath(database);
  EXPECT_TRUE(canonical.ends_with("/Compa\xF1\xED" "a")) << canonical;
  // Backslashes, a "." step, a ".." step and a trailing separator all have to vanish from the
  // canonical form.
  EXPECT_EQ(OSCanonicalPath(dir.path() + "\\.\\Compa\xF1\xED" "a\\..\\Compa\xF1\xED" "a\\"), canonical);

  // No file can carry a NUL in its name.
  EXPECT_LT(OSFileOpen(std::string("a\0b", 3), true, false, false, false), 0);
  EXPECT_EQ(OSLastNativeError(), NUXTOR_OSENOENT);
}

// Restores the working directory and TMPDIR a test changes.
class WorkingDirectoryKeeper {
 public:
  WorkingDirectoryKeeper() {
    char buffer[4096];
    // If the working directory cannot be read, the root is kept as the place to return to.
    directory_ = getcwd(buffer, sizeof buffer) != nullptr ? buffer : "/";
    const char* temp = getenv("TMPDIR");
    // This flag tells an unset TMPDIR from an empty one, so the destructor can unset it again.
    had_temp_ = temp != nullptr;
    // The text is copied because a later setenv may invalidate the pointer that getenv returned.
    if (had_temp_) temp_ = temp;
  }
  ~WorkingDirectoryKeeper() {
    EXPECT_EQ(chdir(directory_.c_str()), 0);
    if (had_temp_) {
      setenv("TMPDIR", temp_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  std::string directory_, temp_;
  bool had_temp_ = false;
};

TEST(OSLayerFiles, DirectoriesAreNeverCutOrMisspelled) {
  kelvo_test::TempDir dir;
  // Declared after the temporary directory, the keeper is destroyed first, so the process has left
  // that directory before its own destructor runs.
  WorkingDirectoryKeeper keeper;
  const std::string spanish = dir.File("Compa\xC3\xB1\xC3\xAD" "a");
  ASSERT_EQ(mkdir(spanish.c_str(), 0777), 0);
  ASSERT_EQ(chdir(spanish.c_str()), 0);
  EXPECT_EQ(OSGetCurrentDirectory(), dir.File("Compa\xF1\xED" "a"));
  setenv("TMPDIR", spanish.c_str(), 1);
  // The temporary directory ends with a slash, unlike the current directory.
  EXPECT_EQ(OSGetTempDirectory(), dir.File("Compa\xF1\xED" "a/"));

  // Deeper than the engine's 260 characters: no directory rather than the
  // wrong one.
  std::string deep = dir.path();
  // Each level adds 41 characters, and the loop ends only above 300, so the limit is passed
  // however short the starting path is.
  while (deep.size() <= 300) {
    deep += "/" + std::string(40, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0777), 0);
  }
  ASSERT_EQ(chdir(deep.c_str()), 0);
  // The error is cleared first, so a nonzero value afterwards must come from the failed call.
  OSSetLastError(0);
  EXPECT_EQ(OSGetCurrentDirectory(), "");
  EXPECT_NE(OSLastError(), 0);
  setenv("TMPDIR", deep.c_str(), 1);
  // A TMPDIR that is too long is passed over in favour of "/tmp/" and not cut to fit.
  EXPECT_EQ(OSGetTempDirectory(), "/tmp/");

  // A directory the code page cannot spell is not handed out misspelled.
  const std::string chinese = dir.File("\xE4\xB8\xAD");
  ASSERT_EQ(mkdir(chinese.c_str(), 0777), 0);
  ASSERT_EQ(chdir(chinese.c_str()), 0);
  EXPECT_EQ(OSGetCurrentDirectory(), "");
  EXPECT_EQ(OSLastNativeError(), NUXTOR_OSENOENT);
}

TEST(OSLayerFiles, PositionalTransfersAndSize) {
  kelvo_test::TempDir dir;
  const int32_t handle = OSFileCreate(dir.File("t.dat"), false, false);
  HandleCloser closer{handle};
  ASSERT_GE(handle, 0);
  ASSERT_EQ(OSFileWriteAt(handle, 5, "abc", 3), 3);
  // Three bytes written at offset 5 make a file of 8, and the gap before them reads as zeros.
  EXPECT_EQ(OSFileSize(handle), 8);
  char bytes[16] = {};
  // Only four bytes lie between offset 4 and the end, so a request for 16 returns 4: one zero from
  // the gap, then "abc".
  EXPECT_EQ(OSFileReadAt(handle, 4, bytes, 16), 4);
  EXPECT_EQ(std::memcmp(bytes, "\0abc", 4), 0);
  EXPECT_TRUE(OSSetFileSize(handle, 6));
  EXPECT_EQ(OSFileReadAt(handle, 0, bytes, 16), 6);
  // Reading past the end gives 0 bytes, which is distinct from the -1 of an error.
  EXPECT_EQ(OSFileReadAt(handle, 100, bytes, 16), 0);
  EXPECT_TRUE(OSFileFlush(handle));
}

TEST(OSLayerFaults, NextCallOfEachKindFailsOnce) {
  kelvo_test::TempDir dir;
  const int32_t handle = OSFileCreate(dir.File("t.dat"), false, false);
  HandleCloser closer{handle};
  char byte = 'x';

  // OSFailNext arms a single failure for one kind of call. Without an error number a write fails
  // with EIO, and the same call then succeeds.
  OSFailNext(TOSFault::Write);
  EXPECT_EQ(OSFileWriteAt(handle, 0, &byte, 1), -1);
  EXPECT_EQ(OSLastError(), EIO);
  EXPECT_EQ(OSFileWriteAt(handle, 0, &byte, 1), 1);

  OSFailNext(TOSFault::Read);
  EXPECT_EQ(OSFileReadAt(handle, 0, &byte, 1), -1);
  EXPECT_EQ(OSFileReadAt(handle, 0, &byte, 1), 1);

  OSFailNext(TOSFault::Lock);
  EXPECT_FALSE(OSFileLock(handle, 1, 1));
  // An injected lock failure is reported like a lock held by someone else.
  EXPECT_EQ(OSLastNativeError(), NUXTOR_OSEACCES);
  EXPECT_TRUE(OSFileLock(handle, 1, 1));

  WriteWhole(dir.File("a.dat"), "a");
  OSFailNext(TOSFault::Rename, ENOSPC);
  EXPECT_FALSE(OSFileRename(dir.File("a.dat"), dir.File("b.dat")));
  // ENOSPC has no native code of its own here and arrives as the unknown error. The failed rename
  // left the source in place, so the second try succeeds.
  EXPECT_EQ(OSLastNativeError(), NUXTOR_OSUNKNOWN);
  EXPECT_TRUE(OSFileRename(dir.File("a.dat"), dir.File("b.dat")));
}

TEST(OSLayerText, CompareStringsInByteOrder) {
  // A length of 0 compares the whole strings, while 2 compares only the first two characters,
  // which makes "ab" equal to "abc". With case kept, "abc" is greater because 0x61 exceeds 0x41.
  struct Case {
    const char* s1;
    const char* s2;
    int32_t length;
    bool case_insensitive;
    int32_t expected;
  } cases[] = {
      {"abc", "abd", 0, false, -1}, {"ab", "abc", 0, false, -1}, {"abc", "ab", 0, false, 1},
      {"ab", "abc", 2, false, 0},   {"abc", "ABC", 0, false, 1}, {"abc", "ABC", 0, true, 0},
      {"\xE1rbol", "\xC1RBOL", 0, true, 0},  // Windows-1252 accented letters fold too
      {"a", "a", 0, false, 0},      {"", "a", 0, false, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OSCompareStrings(0, c.s1, c.s2, c.length, c.case_insensitive), c.expected) << c.s1 << " " << c.s2;
  }
  EXPECT_EQ(OSCompareFileNames("Tabla.DAT", "tabla.dat"), 0);
  EXPECT_EQ(OSCompareFileNames("a.dat", "b.dat"), -1);
  std::string text = "Ni\xF1o \xFF";
  OSUpperString(0, text);
  // Capitals are usually 0x20 lower, as with 0xF1 and 0xD1, but 0xFF maps to 0x9F in Windows-1252,
  // so a fixed offset would give the wrong letter.
  EXPECT_EQ(text, "NI\xD1O \x9F");
  OSLowerString(0, text);
  EXPECT_EQ(text, "ni\xF1o \xFF");
}

TEST(OSLayerNumbers, IdentifiersClocksAndBuffers) {
  // The sublanguage sits above the low ten bits: 1 * 1024 + 7 = 1031. The locale identifier puts
  // the sort order above sixteen bits: 1 * 65536 + 1031 = 66567.
  EXPECT_EQ(OSLanguageID(7, 1), 1031);
  EXPECT_EQ(OSLocaleID(1031, 1), 66567u);
  EXPECT_EQ(OSPrimaryLanguageID(1031), 7);
  EXPECT_EQ(OSSubLanguageID(1031), 1);
  // The clock wrapped between the readings: 6 ticks up to 2^32 and 5 after it make 11.
  EXPECT_EQ(OSCalcElapsedTime(4294967290u, 5), 11u);
  // Offsets are rounded up to a whole block, so 1000 becomes 2 * 512, and an exact multiple stays
  // as it is.
  EXPECT_EQ(BlockOffset(1000, 512), 1024);
  EXPECT_EQ(BlockOffset(1024, 512), 1024);

  const std::string guid = OSCreateGUIDString();
  // The 38 characters are 32 hex digits, four hyphens and two braces.
  ASSERT_EQ(guid.size(), 38u);
  for (size_t i = 0; i < guid.size(); ++i) {
    const char c = guid[i];
    if (i == 0) {
      EXPECT_EQ(c, '{');
    } else if (i == 37) {
      EXPECT_EQ(c, '}');
    } else if (i == 9 || i == 14 || i == 19 || i == 24) {
      EXPECT_EQ(c, '-');
    } else {
      EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << guid;
    }
  }
  EXPECT_NE(guid, OSCreateGUIDString());
  // Without the system's random source a GUID still comes, and differs.
  OSFailNext(TOSFault::Random);
  const std::string fallback = OSCreateGUIDString();
  EXPECT_EQ(fallback.size(), 38u);
  EXPECT_NE(fallback, guid);
  EXPECT_GT(OSUTCDateTime(), 46000.0);  // after 2025
  EXPECT_LE(OSGetComputerName().size(), 15u);
  EXPECT_EQ(OSGetTempDirectory().back(), '/');

  std::vector<uint8_t> buffer;
  ResizeBuffer(10, buffer, false);
  buffer[9] = 7;
  // With false as the last argument a smaller size is ignored, and growing keeps the old bytes and
  // zeroes the new ones. True allows shrinking, and a size of 0 empties the buffer even with
  // false.
  ResizeBuffer(4, buffer, false);
  EXPECT_EQ(buffer.size(), 10u);
  ResizeBuffer(20, buffer, false);
  EXPECT_EQ(buffer[9], 7);
  EXPECT_EQ(buffer[19], 0);
  ResizeBuffer(4, buffer, true);
  EXPECT_EQ(buffer.size(), 4u);
  ResizeBuffer(0, buffer, false);
  EXPECT_TRUE(buffer.empty());
}

TEST(OSLayerEvents, AutoResetEvent) {
  std::unique_ptr<TEvent> event = OSAllocEvent();
  // A new event is not signalled, and a timeout of 0 polls without blocking.
  EXPECT_EQ(OSWaitForEvent(event.get(), 0), OSWaitTimedOut);
  EXPECT_TRUE(OSSetEvent(event.get()));
  EXPECT_EQ(OSWaitForEvent(event.get(), OSInfinite), OSWaitSignalled);
  EXPECT_EQ(OSWaitForEvent(event.get(), 0), OSWaitTimedOut);  // reset by the wait
  // The signal stays set until a wait takes it, so the result is the same whether the thread runs
  // before or after the wait begins.
  std::thread setter([&] { OSSetEvent(event.get()); });
  EXPECT_EQ(OSWaitForEvent(event.get(), OSInfinite), OSWaitSignalled);
  setter.join();
  OSDeAllocEvent(event);
  // The pointer is passed by reference and cleared, so the caller is not left with a stale one.
  EXPECT_EQ(event, nullptr);
  EXPECT_EQ(OSWaitForEvent(nullptr, 0), OSWaitFailed);
}
