// The backup and restore runs on scripted disks and directories: the
// identification record byte by byte, the disk rules (75 files, split
// files, ENOSPC, Eod), disk checks on restore, refused directory pairs, and
// refused backup sets that leave the target as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/backup/backup_copier.h"
#include "core/backup/backup_texts.h"
#include "core/backup/backup_volumes.h"
#include "core/backup/directory_check.h"
#include "core/backup/restore_copier.h"
#include "core/backup/restore_swap.h"
#include "core/backup/volume_identity.h"
#include "core/environment.h"
#include "core/path_mapper.h"
#include "tests/core/backup_fixture.h"

namespace fs = std::filesystem;

namespace backup_test {
namespace {

// Together 100 x 1000 + 3,145,728 = 3,245,728 bytes. By size alone three disks of 1,474,560 would
// do; the limit of 75 files per disk makes it four.
constexpr int kSmallFiles = 100;
constexpr std::size_t kSmallSize = 1000;
constexpr std::size_t kBigSize = 3 * 1024 * 1024;

// The number is padded to three digits so that name order is number order: F099 follows F098, and
// ZBIG.BIN sorts after them all.
std::string Name(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "F%03d.TXT", i);
  return text;
}

class BackupRunTest : public BackupTest {
 protected:
  void SetUp() override {
    BackupTest::SetUp();
    source = dir.File("Empre001/Data");
    fs::create_directories(source);
    PathMapper().MapPrefix("C:", dir.path());
  }

  // 100 small files and one of 3 MB.
  void FillSource() {
    // The index is the seed, so the files differ in content and a mix-up between two of them
    // shows.
    for (int i = 0; i < kSmallFiles; ++i) WritePattern(source + "/" + Name(i), kSmallSize, i);
    WritePattern(source + "/ZBIG.BIN", kBigSize, 999);
  }

  // Lists the source as it is at the time of the call, so the files have to be written first. No
  // name is marked as chosen; AllF is what makes the run take them.
  TBackupRun DiskBackup() {
    TBackupRun run;
    run.Origen = "C:\\Empre001\\Data\\";
    run.Destino = "A:\\";
    run.FechaCopia = "12/12/2026";
    run.AllF = true;
    for (const std::string& name : ListSource()) run.SourceData.push_back({name, false});
    return run;
  }

  std::vector<std::string> ListSource() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(source)) names.push_back(entry.path().filename().string());
    // A directory iterator promises no order, and the tests count on F075.TXT being the 76th file
    // and ZBIG.BIN the last.
    std::sort(names.begin(), names.end());
    return names;
  }

  // A restore from the disks into `target` (created).
  TRestoreRun DiskRestore(const std::string& target) {
    fs::create_directories(target);
    TRestoreRun restore;
    restore.Origen = "A:\\";
    restore.Destino = target;
    return restore;
  }

  // Reads the record straight from the disk's folder, so it works whichever disk is inserted.
  TIdentificacion Iden(int disk) { return ReadIdentificacionFile(disks->Disk(disk) + "/IdenW.Dis"); }

  std::string source;
};

// Builds the 280 bytes by hand: a length byte and text up to offset 255, then the numbers at 256,
// 264, 268 and 272 with the lowest byte first, and Eod at 260. The whole array is compared, so the
// unused bytes between the fields have to be zero too.
TEST_F(BackupRunTest, IdentificationRecordIsWrittenFieldByField) {
  TIdentificacion iden;
  iden.Fecha = "12/12/2026 ñ";
  iden.Nd = 3;
  iden.Eod = true;
  iden.T_Files = 101;
  iden.S_Files = 0x01020304;
  iden.RandomN = 2147483646;
  const auto bytes = EncodeIdentificacion(iden);
  std::array<uint8_t, 280> expected{};
  const std::string fecha = "12/12/2026 \xF1";  // Windows-1252
  // The length counts Windows-1252 bytes: ten for the date, one for the space and one for the ñ,
  // which makes 12. In UTF-8 it would be 13.
  expected[0] = static_cast<uint8_t>(fecha.size());
  std::copy(fecha.begin(), fecha.end(), expected.begin() + 1);
  expected[256] = 3;
  expected[260] = 1;
  expected[264] = 101;
  // 0x01020304 is stored as 04 03 02 01, and 2147483646, which is 0x7FFFFFFE, as FE FF FF 7F.
  expected[268] = 0x04, expected[269] = 0x03, expected[270] = 0x02, expected[271] = 0x01;
  expected[272] = 0xFE, expected[273] = 0xFF, expected[274] = 0xFF, expected[275] = 0x7F;
  EXPECT_EQ(bytes, expected);
  const TIdentificacion back = DecodeIdentificacion(bytes);
  EXPECT_EQ(back.Fecha, iden.Fecha);
  EXPECT_EQ(back.S_Files, iden.S_Files);
  EXPECT_EQ(back.RandomN, iden.RandomN);
  // Totals beyond 32 bits saturate.
  EXPECT_EQ(StoredSize(5'000'000'000ull), kSizeSaturated);
  EXPECT_EQ(StoredSize(12345), 12345);
}

TEST_F(BackupRunTest, DiskBackupSpreadsOverDisksAndRestoresByteForByte) {
  FillSource();
  // A fixed number lets the test check below that all the disks of a run carry the same RandomN.
  Environment().Random = [](int32_t) { return 4242; };
  TBackupRun run = DiskBackup();
  int disk_asked_at_file = 0;
  int files_started = 0;
  // A text that is not empty announces a file, so this counter tells how far the run was when disk
  // 2 was asked for.
  run.Progress.MensajeDos = [&](const std::string& text) {
    if (!text.empty()) ++files_started;
  };
  Script([&](const std::string& text, TMsgDlgButtons buttons) {
    if (const int disk = RequestedDisk(text); disk != 0) {
      if (disk == 2) disk_asked_at_file = files_started;
      disks->Insert(disk);
    }
    return (buttons & mbYes) != 0 ? mrYes : mrOk;
  });
  ASSERT_TRUE(run.Run());
  // The request comes after the 76th file has been announced, not before it, which is why that
  // file also leaves an empty entry on disk 1.
  EXPECT_EQ(disk_asked_at_file, 76);
  EXPECT_EQ(run.TotalFiles, kSmallFiles + 1);
  EXPECT_EQ(run.TotalSize, kSmallFiles * kSmallSize + kBigSize);
  // Disk 1 takes 75 files and disk 2 the other 25, which leaves about 1,449,560 bytes there for
  // the big file. Disk 3 takes about 1,474,560 and disk 4 the remaining 221,608 or so, before
  // counting the identification records.
  ASSERT_EQ(run.NDisk, 4);
  // The 76th file is left empty on disk 1 and written whole on disk 2.
  EXPECT_EQ(fs::file_size(disks->Disk(1) + "/" + Name(75)), 0u);
  EXPECT_EQ(ReadAll(disks->Disk(2) + "/" + Name(75)), ReadAll(source + "/" + Name(75)));
  EXPECT_FALSE(fs::exists(disks->Disk(1) + "/" + Name(76)));
  // The big file is split over disks 2, 3 and 4.
  std::string joined;
  // The pieces have to be joined in disk order, since each holds the bytes that follow those of
  // the disk before.
  for (int disk = 2; disk <= 4; ++disk) joined += ReadAll(disks->Disk(disk) + "/ZBIG.BIN");
  EXPECT_EQ(joined, ReadAll(source + "/ZBIG.BIN"));
  for (int disk = 1; disk <= 4; ++disk) {
    const TIdentificacion iden = Iden(disk);
    EXPECT_EQ(iden.Nd, disk);
    // Eod is set on the last disk alone, while the totals below are those of the whole run on
    // every disk, the first included.
    EXPECT_EQ(iden.Eod, disk == 4);
    EXPECT_EQ(iden.T_Files, kSmallFiles + 1);
    EXPECT_EQ(iden.S_Files, static_cast<int32_t>(kSmallFiles * kSmallSize + kBigSize));
    EXPECT_EQ(iden.RandomN, 4242);
    EXPECT_EQ(iden.Fecha, "12/12/2026");
    EXPECT_FALSE(fs::exists(disks->Disk(disk) + "/" + kBackupWorkFolder));
  }

  const std::string target = dir.File("restored");
  TRestoreRun restore = DiskRestore(target);
  Script(nullptr);
  ASSERT_TRUE(restore.Run());
  EXPECT_TRUE(restore.OkRecupera);
  // Equal trees also mean that no identification record reached the target and that the empty
  // F075.TXT of disk 1 did not win over the full one of disk 2.
  EXPECT_TRUE(Tree(target) == Tree(source));
  EXPECT_EQ(CountShown(kRecuperacionTerminada), 1);
}

// Free space is reported 20,000 bytes too high, so the run plans more than fits and finds out from
// a short or refused write. What did not fit has to continue on the next disk without a byte lost
// or doubled.
TEST_F(BackupRunTest, FullMediumMovesTheRestToTheNextDisk) {
  FillSource();
  // The disks report 20,000 bytes more than they hold: writes end in ENOSPC.
  disks->overstated = 20000;
  TBackupRun run = DiskBackup();
  ASSERT_TRUE(run.Run());
  const std::string target = dir.File("restored");
  TRestoreRun restore = DiskRestore(target);
  ASSERT_TRUE(restore.Run());
  EXPECT_TRUE(Tree(target) == Tree(source));
}

TEST_F(BackupRunTest, RestoreRefusesDiskTwoOfAnotherRunAndAcceptsAnyDiskOne) {
  FillSource();
  // Run 1 on disks 1-4, run 2 on disks 11-14.
  Environment().Random = [](int32_t) { return 1; };
  TBackupRun first = DiskBackup();
  ASSERT_TRUE(first.Run());
  // Both runs have the same date, files and totals, so this number is what tells their disks
  // apart.
  Environment().Random = [](int32_t) { return 2; };
  TBackupRun second = DiskBackup();
  Script([&](const std::string& text, TMsgDlgButtons buttons) {
    // A request for disk 1 inserts folder 11, and so on, which keeps the disks of run 1 as they
    // were.
    if (const int disk = RequestedDisk(text); disk != 0) disks->Insert(disk + 10);
    return (buttons & mbYes) != 0 ? mrYes : mrOk;
  });
  ASSERT_TRUE(second.Run());

  // Disk 1 of run 2, then disk 2 of run 1 (refused), then run 2's own.
  std::vector<int> inserts = {11, 2, 12, 13, 14};
  std::size_t next = 0;
  int refused = 0;
  Script([&](const std::string& text, TMsgDlgButtons buttons) {
    // After a wrong disk the request is repeated with OK alone. It is counted and inserts nothing;
    // the request with Cancel that follows takes the next entry of `inserts`. One request too many
    // makes at() throw.
    if (RequestedDisk(text) != 0 && (buttons & mbCancel) == 0) ++refused;  // the OK-only repeat
    if (RequestedDisk(text) != 0 && (buttons & mbCancel) != 0) disks->Insert(inserts.at(next++));
    return mrOk;
  });
  const std::string target = dir.File("restored");
  TRestoreRun restore = DiskRestore(target);
  ASSERT_TRUE(restore.Run());
  EXPECT_EQ(refused, 1);
  EXPECT_TRUE(Tree(target) == Tree(source));
}

// Borrar asks for the target to be erased, which would destroy the first part of this very backup
// if disk 1 came back in place of disk 2. The run has to notice its own disk and ask for another.
TEST_F(BackupRunTest, ReinsertedDiskOfThisRunIsNotErased) {
  FillSource();
  TBackupRun run = DiskBackup();
  run.Borrar = true;
  bool asked_substitute = false;
  Script([&](const std::string& text, TMsgDlgButtons buttons) {
    if (RequestedDisk(text) != 0) disks->Insert(1);  // disk 1 again for disk 2
    if (text == "El disco No. 1 pertenece al respaldo en proceso. Sustituya el disco.") {
      asked_substitute = true;
      // Answering No gives the run up: Run returns false and does not throw.
      return mrNo;
    }
    return (buttons & mbYes) != 0 ? mrYes : mrOk;
  });
  EXPECT_FALSE(run.Run());
  EXPECT_TRUE(asked_substitute);
  // Disk 1 still holds its 75 files, the empty 76th and its record.
  EXPECT_EQ(fs::file_size(disks->Disk(1) + "/" + Name(74)), kSmallSize);
  EXPECT_TRUE(fs::exists(disks->Disk(1) + "/IdenW.Dis"));
  EXPECT_EQ(Iden(1).Nd, 1);
  EXPECT_FALSE(Iden(1).Eod);
}

TEST_F(BackupRunTest, RefusedDirectoryPairsEraseNothing) {
  WritePattern(source + "/SCLIENTES.DAT", 500, 1);
  fs::create_directories(dir.File("Otro"));
  WritePattern(dir.File("Otro/A.TXT"), 10, 2);
  fs::create_symlink(source, dir.File("Enlace"));
  fs::create_directories(source + "/Sub");
  struct Case {
    const char* label;
    std::string origen, destino, source_path, data_directory;
  };
  // The first four pairs name one directory in two ways: by letter case, by slashes, relative to
  // source_path and through a symbolic link. Two more have one directory inside the other. In the
  // last the two are unrelated, and the target is refused for being the data directory.
  const std::vector<Case> cases = {
      {"case", "C:\\Empre001\\Data\\", "C:\\EMPRE001\\DATA\\", "", ""},
      {"slashes", "C:\\Empre001\\Data\\", "C:/Empre001/Data", "", ""},
      {"relative", "Empre001\\Data", "C:\\Empre001\\Data\\", "C:\\", ""},
      {"link", "C:\\Empre001\\Data\\", "C:\\Enlace\\", "", ""},
      {"nested target", "C:\\Empre001\\Data\\", "C:\\Empre001\\Data\\Sub\\", "", ""},
      {"nested source", "C:\\Empre001\\Data\\", "C:\\Empre001\\", "", ""},
      {"data directory", "C:\\Otro\\", "C:\\Empre001\\Data\\", "", "C:\\Empre001\\Data\\"},
  };
  // Covers the whole temporary folder, so a change on either side of a pair shows. The iterator
  // does not follow the link Enlace, so nothing is listed twice.
  const auto before = Tree(dir.path());
  for (const Case& c : cases) {
    TBackupRun run;
    run.Origen = c.origen;
    run.Destino = c.destino;
    run.SourcePath = c.source_path;
    run.DataDirectory = c.data_directory;
    run.AllF = true;
    run.Borrar = true;
    // SCLIENTES.DAT lies in Data and A.TXT in Otro.
    run.SourceData = {{"SCLIENTES.DAT", false}, {"A.TXT", false}};
    try {
      run.Run();
      ADD_FAILURE() << c.label << ": accepted";
    } catch (const EBackupError& error) {
      EXPECT_STREQ(error.what(), kOperacionNoDisponible) << c.label;
    }
    // The same pair is tried the other way round. The data directory case is left out, as that
    // refusal hangs on a setting only the backup is given here.
    TRestoreRun restore;
    restore.Origen = c.destino;
    restore.Destino = c.origen;
    restore.SourcePath = c.source_path;
    if (c.data_directory.empty()) {
      EXPECT_THROW(restore.Run(), EBackupError) << c.label;
    }
    EXPECT_TRUE(Tree(dir.path()) == before) << c.label;
  }
  // The refusal comes before any question, so the user is not asked to confirm an erasure that
  // will not take place.
  EXPECT_TRUE(shown.empty());
}

// With AllF the record is passed over and not counted either: one file and 100 bytes, not 380.
// Without AllF only the names marked true are copied, so the second run takes IdenW.Dis and leaves
// A.DAT out.
TEST_F(BackupRunTest, DirectoryBackupSkipsIdentificationUnlessSelected) {
  WritePattern(source + "/A.DAT", 100, 1);
  WritePattern(source + "/IdenW.Dis", 280, 2);
  const std::string target = dir.File("copia");
  fs::create_directories(target);
  TBackupRun run;
  run.Origen = source;
  run.Destino = target;
  run.AllF = true;
  run.SourceData = {{"A.DAT", false}, {"IdenW.Dis", false}};
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(run.TotalFiles, 1);
  EXPECT_EQ(run.TotalSize, 100u);
  EXPECT_EQ(Tree(target), (std::map<std::string, std::string>{{"A.DAT", ReadAll(source + "/A.DAT")}}));

  TBackupRun chosen;
  chosen.Origen = source;
  chosen.Destino = target;
  chosen.SourceData = {{"A.DAT", false}, {"IdenW.Dis", true}};
  ASSERT_TRUE(chosen.Run());
  EXPECT_EQ(chosen.TotalFiles, 1);
  EXPECT_TRUE(fs::exists(target + "/IdenW.Dis"));
}

TEST_F(BackupRunTest, StaleExtraFileOnADiskIsRefusedAndTargetUnchanged) {
  FillSource();
  TBackupRun run = DiskBackup();
  ASSERT_TRUE(run.Run());
  // The disks now hold a file that the totals in their records do not count.
  WritePattern(disks->Disk(3) + "/VIEJO.TXT", 10, 5);
  const std::string target = dir.File("restored");
  TRestoreRun restore = DiskRestore(target);
  // Written after DiskRestore, which creates the folder. It has the name of a file in the backup
  // but 7 bytes where that one has 1000, so overwriting it would show.
  WritePattern(target + "/F000.TXT", 7, 77);
  const auto before = Tree(target);
  try {
    restore.Run();
    ADD_FAILURE() << "accepted";
  } catch (const EBackupError& error) {
    EXPECT_STREQ(error.what(), kNoRecuperados);
  }
  EXPECT_FALSE(restore.OkRecupera);
  EXPECT_TRUE(Tree(target) == before);
}

TEST_F(BackupRunTest, DamagedStagedTableIsRefusedAndTargetUnchanged) {
  const std::string backup = dir.File("copia");
  const std::string target = dir.File("datos");
  fs::create_directories(backup);
  fs::create_directories(target);
  CreateTable(backup, "SCLIENTES", 5, "nuevo");
  CreateTable(target, "SCLIENTES", 3, "viejo");
  {
    // Opened for reading as well as writing because `out` alone would empty the file; this way the
    // first 64 bytes are overwritten and the rest stays.
    std::fstream file(backup + "/SCLIENTES.dat", std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.is_open());
    file.seekp(0);
    file << std::string(64, '\x5A');
  }
  const auto before = Tree(target);
  TRestoreRun restore;
  restore.Origen = backup;
  restore.Destino = target;
  EXPECT_THROW(restore.Run(), EBackupError);
  EXPECT_TRUE(Tree(target) == before);
  // Besides having the same bytes, the old table still opens with its three records.
  EXPECT_EQ(TableRows(target, "SCLIENTES").size(), 3u);
}

TEST_F(BackupRunTest, OnlyUpperCaseAOrBIsADisk) {
  EXPECT_EQ(DiskDrive("A:\\"), 'A');
  EXPECT_EQ(DiskDrive("B:"), 'B');
  // 0 means the text is no disk. The letter has to open the text, so the A: after a server name
  // does not count.
  for (const char* text : {"a:\\", "b:\\", "C:\\", "\\\\SERVER\\A:", "Datos", ""}) EXPECT_EQ(DiskDrive(text), 0) << text;
}

TEST_F(BackupRunTest, FixedTargetWithoutRoomWritesNothing) {
  FillSource();
  const std::string target = dir.File("copia");
  fs::create_directories(target);
  TBackupRun run = DiskBackup();
  run.Destino = target;
  try {
    run.Run();
    ADD_FAILURE() << "accepted";
  } catch (const EBackupError& error) {
    // The figure is the free space FakeDisks reports with no disk inserted. The 3,245,728 bytes of
    // the source exceed it, and a fixed directory cannot be continued on a next disk, so the run
    // refuses before it writes.
    EXPECT_EQ(std::string(error.what()), "Insuficiente espacio en disco [1474560]");
  }
  EXPECT_TRUE(fs::is_empty(target));
}

TEST_F(BackupRunTest, DirectoryRestoreHonoursTheMask) {
  const std::string backup = dir.File("copia");
  const std::string target = dir.File("datos");
  fs::create_directories(backup);
  fs::create_directories(target);
  WritePattern(backup + "/UNO.TXT", 10, 1);
  WritePattern(backup + "/DOS.TXT", 10, 2);
  WritePattern(backup + "/IdenW.Dis", 280, 3);
  TRestoreRun restore;
  restore.Origen = backup;
  restore.Destino = target;
  // The mask matches without regard to case, and the restored file keeps the name it has in the
  // backup.
  restore.AllFile = "uno.txt";
  ASSERT_TRUE(restore.Run());
  EXPECT_EQ(Tree(target), (std::map<std::string, std::string>{{"UNO.TXT", ReadAll(backup + "/UNO.TXT")}}));
}

TEST_F(BackupRunTest, RecoveryUndoesAnInterruptedSwap) {
  const std::string target = dir.File("datos");
  fs::create_directories(target + "/" + kStagingFolder);
  fs::create_directories(target + "/" + kKeepFolder);
  // "A" was moved to the keep folder and its new copy moved in; "B" not yet.
  WritePattern(target + "/" + kKeepFolder + "/A.DAT", 10, 1);
  // Old contents are 10 bytes long and new ones 20, so the sizes at the end tell which copy of
  // each file survived.
  WritePattern(target + "/A.DAT", 20, 2);
  WritePattern(target + "/B.DAT", 10, 3);
  WritePattern(target + "/" + kStagingFolder + "/B.DAT", 20, 4);
  // The journal lists both files under `keep` and `new` although only A was moved. It tells what
  // was planned; how far the swap got has to be seen from the folders.
  std::ofstream(target + "/" + kJournalFile) << "keep\tA.DAT\nkeep\tB.DAT\nnew\tA.DAT\nnew\tB.DAT\nend\n";
  RecoverRestore(target);
  const auto tree = Tree(target);
  // Two files in all: the journal has gone as well as the staged copy of B.
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree.at("A.DAT").size(), 10u);
  EXPECT_EQ(tree.at("B.DAT").size(), 10u);
  EXPECT_FALSE(fs::exists(target + "/" + kStagingFolder));
  EXPECT_FALSE(fs::exists(target + "/" + kKeepFolder));
  // Running it again changes nothing.
  RecoverRestore(target);
  EXPECT_TRUE(Tree(target) == tree);
}

}  // namespace
}  // namespace backup_test
