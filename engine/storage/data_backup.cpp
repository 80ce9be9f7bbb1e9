// Backup and restore of a database's tables through one backup file.
//
// Backup file layout (little-endian; a string is a length byte and at most
// 255 characters):
//   offset 0   16  signature digest of the engine
//   offset 16   8  engine version, fixed point with four decimals (43200)
//   offset 24   8  date and time of the backup (double, days since 1899-12-30)
//   offset 32   -  description (string), N (signed 32-bit), N table names
// then N table sections:
//   data file name (string), BLOB field count (32-bit), data size (64-bit),
//   the data file as a copy stream; index file name, index size, stream;
//   and, only when the BLOB field count is above 0, BLOB file name, size,
//   stream. A copy stream is the file's bytes as they are (level 0) or the
//   compressed chunks of the file registry; its own length is not stored.
//
// A backup is written under a temporary name and replaces an older file of
// the same name only once complete. A restore writes every listed table to
// new files first and only then puts each table's files in place through
// the safe replacement, so a damaged backup changes nothing and a table
// always ends wholly old or wholly restored. With the engine's restored-table
// check installed, every table read is verified before any is put in place.
#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/storage/byte_order.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/engine_file.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/file_registry.h"
#include "engine/storage/md5.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/path_helpers.h"
#include "engine/storage/table_replacement.h"
#include "engine/storage/text_forms.h"

namespace nuxtor {

namespace {

constexpr int64_t kBackupVersion = 43200;  // 4.32

// Fixed part of the head, after the digest: version and date-time.
constexpr size_t kVersionOffset = 0;
constexpr size_t kDateTimeOffset = 8;
constexpr size_t kVersionDateSize = 16;

// Local date and time as days since 1899-12-30.
double NowDateTime() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  const double local_seconds = static_cast<double>(now) + static_cast<double>(parts.tm_gmtoff);
  return 25569.0 + local_seconds / 86400.0;
}

std::string NowText() { return AnsiDateTimeToStr(NowDateTime(), true); }

// The file name without its directory.
std::string BareFileName(const std::string& name) {
  const size_t pos = name.find_last_of("/\\");
  return pos == std::string::npos ? name : name.substr(pos + 1);
}

const TMD5Digest& CompressedStreamMarker() {
  static const TMD5Digest marker = MD5String("NUXTOR_COMP");
  return marker;
}

// Passes a copy's progress to the database under the table file's real name
// (the copy itself may read or write a temporary file).
struct TProgressRelay {
  TDataDirectory* Database;
  std::string FileName;
};

void RelayProgress(void* client_data, const std::string& /*file_name*/, uint16_t percent) {
  auto* relay = static_cast<TProgressRelay*>(client_data);
  relay->Database->DoSteppedProgress(relay->FileName, percent);
}

// The database transaction lock, or the commit-wide write lock, for a scope.
class TDirectoryLockScope {
 public:
  TDirectoryLockScope(TDataDirectoryLocks* locks, bool commit_wide) : FLocks(locks), FCommitWide(commit_wide) {
    if (FLocks == nullptr) return;
    if (FCommitWide) {
      FLocks->TransWriteLockDataDirectory();
    } else {
      FLocks->TransLockDataDirectory();
      // The lock marks every table as held by a transaction, which makes a
      // table opened meanwhile release a transaction byte it never took.
      // A backup is no transaction: its tables lock as usual.
      for (int32_t i = 0; i < FLocks->DataTableCount(); ++i) FLocks->DataTable(i)->ClearState(lsTransLocked);
    }
  }
  ~TDirectoryLockScope() {
    if (FLocks == nullptr) return;
    try {
      if (FCommitWide)
        FLocks->TransWriteUnlockDataDirectory();
      else
        FLocks->TransUnlockDataDirectory();
    } catch (...) {
      // A failed unlock must not hide the operation's own outcome.
    }
  }
  TDirectoryLockScope(const TDirectoryLockScope&) = delete;
  TDirectoryLockScope& operator=(const TDirectoryLockScope&) = delete;

 private:
  TDataDirectoryLocks* FLocks;
  bool FCommitWide;
};

void WriteI32To(TEngineFile& file, int32_t value) {
  std::array<uint8_t, 4> buffer{};
  WriteI32(buffer, 0, value);
  file.Write(buffer.data(), 4);
}

void WriteI64To(TEngineFile& file, int64_t value) {
  std::array<uint8_t, 8> buffer{};
  WriteI64(buffer, 0, value);
  file.Write(buffer.data(), 8);
}

int32_t ReadI32From(TEngineFile& file) {
  std::array<uint8_t, 4> buffer{};
  file.Read(buffer.data(), 4);
  return ReadI32(buffer, 0);
}

int64_t ReadI64From(TEngineFile& file) {
  std::array<uint8_t, 8> buffer{};
  file.Read(buffer.data(), 8);
  return ReadI64(buffer, 0);
}

// Strings of the file hold at most 255 characters.
std::string CutString(const std::string& text) { return text.size() > 255 ? text.substr(0, 255) : text; }

[[noreturn]] void RaiseNotValid(const std::string& backup_name) {
  DataEngine()->RaiseError(NUXTOR_BADSIGNATURE, "", "", "", backup_name, "", "", "", "", "", 0, 0);
}

// Reads the head after checking the signature; 12036 when not accepted.
void ReadBackupHead(TEngineFile& file, const std::string& backup_name, std::string& description, double& date_time,
                    std::vector<std::string>& tables) {
  TMD5Digest digest{};
  if (file.Read(digest.data(), 16, true) != 16) RaiseNotValid(backup_name);
  const TDataEngine& engine = *DataEngine();
  if (!MD5DigestCompare(digest, engine.SignatureDigest()) &&
      !MD5DigestCompare(digest, TDataEngine::DefaultSignatureDigest()))
    RaiseNotValid(backup_name);
  std::array<uint8_t, kVersionDateSize> fixed{};
  file.Read(fixed.data(), kVersionDateSize);
  (void)ReadI64(fixed, kVersionOffset);
  date_time = ReadDouble(fixed, kDateTimeOffset);
  file.ReadString(description);
  const int32_t count = ReadI32From(file);
  for (int32_t i = 0; i < count; ++i) {
    std::string name;
    file.ReadString(name);
    tables.push_back(std::move(name));
  }
}

}  // namespace

bool TDataDirectory::Backup(const std::string& backup_name, const std::string& backup_description,
                            uint8_t compression, const std::vector<std::string>& backup_tables, bool send_progress,
                            bool send_log) {
  bool result = false;
  std::string temp_name;
  bool temp_created = false;
  try {
    CheckTransaction();
    // The server logs and reports its own steps through the callbacks.
    if (GetIsRemote())
      return RemoteBackup(backup_name, backup_description, compression, backup_tables, send_progress, send_log);
    DoLog("Backup of database " + FName + " started at " + NowText());
    TDirectoryLockScope transaction_lock(FLocks.get(), false);
    const TDataEngine& engine = *DataEngine();
    const int32_t level = compression > 9 ? 9 : compression;

    // Written beside its final name, so the last step is a rename on the
    // same file system.
    std::string backup_directory = std::filesystem::path(backup_name).parent_path().string();
    if (backup_directory.empty()) backup_directory = ".";
    temp_name = FileRegistry()->GetTempFileName(backup_directory, ".tmp", false, false);
    TEngineFile backup;
    backup.SetFileName(temp_name);
    backup.SetExclusive(true);
    try {
      backup.CreateFile();
      temp_created = true;
      DoLog("Backup file " + backup_name + " created");

      backup.Write(engine.SignatureDigest().data(), 16);
      std::array<uint8_t, kVersionDateSize> fixed{};
      WriteI64(fixed, kVersionOffset, kBackupVersion);
      WriteDouble(fixed, kDateTimeOffset, NowDateTime());
      backup.Write(fixed.data(), kVersionDateSize);
      backup.WriteString(CutString(backup_description));
      WriteI32To(backup, static_cast<int32_t>(backup_tables.size()));
      for (const std::string& table_name : backup_tables)
        backup.WriteString(CutString(StripFilePathAndExtension(table_name, engine.DataExtension())));

      const uint16_t step = GetProgressPercent();
      for (const std::string& table_name : backup_tables) {
        DoLog("Starting backup of table " + table_name);
        TDataTable* table = OpenDataTable(table_name, table_name, false, false, false, false, false, true);
        try {
          const auto copy_part = [&](TEngineFile& file, int64_t size, const char* part) {
            DoLog("Backing up table " + table_name + part + std::to_string(size) + " bytes");
            TProgressRelay relay{this, file.FileName()};
            if (size > 0) file.CopyTo(backup, level, &relay, RelayProgress, step);
          };
          const int32_t blob_fields = table->GetBlobFieldCount();
          backup.WriteString(BareFileName(table->DataFile().FileName()));
          WriteI32To(backup, blob_fields);
          const int64_t data_size = table->GetDataFileSize();
          WriteI64To(backup, data_size);
          copy_part(table->DataFile(), data_size, " (data) ");

          backup.WriteString(BareFileName(table->IndexFile().FileName()));
          const int64_t index_size = table->GetIndexFileSize();
          WriteI64To(backup, index_size);
          copy_part(table->IndexFile(), index_size, " (index) ");

          if (blob_fields > 0) {
            backup.WriteString(BareFileName(table->BlobFile().FileName()));
            const int64_t blob_size = table->GetBlobFileSize();
            WriteI64To(backup, blob_size);
            copy_part(table->BlobFile(), blob_size, " (BLOBs) ");
          }
        } catch (...) {
          CloseDataTable(table, false, false, false, false);
          throw;
        }
        CloseDataTable(table, false, false, false, false);
        DoLog("Backup of table " + table_name + " completed");
      }
      backup.Flush();
      backup.CloseFile();
    } catch (...) {
      backup.CloseFile();
      throw;
    }
    std::error_code error;
    std::filesystem::rename(temp_name, backup_name, error);
    if (error) DataEngine()->RaiseError(NUXTOR_WRITEERR, "", "", "", backup_name, "", "", "", "", "", 0, 0);
    temp_created = false;
    DoLog("Backup of database " + FName + " completed at " + NowText());
    result = true;
  } catch (const std::exception& error) {
    if (temp_created) FileRegistry()->DeleteFile(temp_name, false);
    DoLog("Error during backup of database " + FName + " - " + ErrorTextInCodePage(error));
  } catch (...) {
    if (temp_created) FileRegistry()->DeleteFile(temp_name, false);
    DoLog("Error during backup of database " + FName + " - unknown failure");
  }
  return result;
}

bool TDataDirectory::BackupInfo(const std::string& backup_name, std::string& backup_description,
                                double& backup_date_time, std::vector<std::string>& backup_tables) {
  backup_tables.clear();
  try {
    CheckTransaction();
    if (GetIsRemote()) return RemoteBackupInfo(backup_name, backup_description, backup_date_time, backup_tables);
    TEngineFile backup;
    backup.SetFileName(backup_name);
    backup.SetExclusive(true);
    backup.SetReadOnly(true);
    backup.OpenFile();
    ReadBackupHead(backup, backup_name, backup_description, backup_date_time, backup_tables);
    backup.CloseFile();
    return true;
  } catch (...) {
    return false;
  }
}

bool TDataDirectory::Restore(const std::string& backup_name, const std::vector<std::string>& backup_tables,
                             bool send_progress, bool send_log) {
  // One table read from the backup into new files, waiting to be put in
  // place.
  struct TPendingTable {
    std::string LogName;    // as the caller listed it
    std::string TableName;  // as stored in the backup
    std::string WorkName;   // of the work table the files are read into
    TReplacementFiles Files;
  };
  std::vector<TPendingTable> pending;
  size_t placed = 0;
  bool placing = false;
  const bool in_memory = GetInMemory();
  const auto discard_pending = [&] {
    for (size_t i = placed; i < pending.size(); ++i)
      for (const std::string* name : {&pending[i].Files.Data, &pending[i].Files.Index, &pending[i].Files.Blob})
        if (!name->empty()) FileRegistry()->DeleteFile(*name, in_memory);
  };
  bool result = false;
  try {
    CheckTransaction();
    if (GetIsRemote()) return RemoteRestore(backup_name, backup_tables, send_progress, send_log);
    DoLog("Restore of database " + FName + " started at " + NowText());
    TDirectoryLockScope transaction_lock(FLocks.get(), false);
    TEngineFile backup;
    backup.SetFileName(backup_name);
    backup.SetExclusive(true);
    backup.SetReadOnly(true);
    backup.OpenFile();
    DoLog("Backup file " + backup_name + " read");
    TDirectoryLockScope write_lock(FLocks.get(), true);

    std::string description;
    double date_time = 0;
    std::vector<std::string> head_tables;
    ReadBackupHead(backup, backup_name, description, date_time, head_tables);

    const TDataEngine& engine = *DataEngine();
    const int64_t backup_size = backup.GetSize();
    const uint16_t step = GetProgressPercent();

    // A stored file name must be the table's bare name plus the part's
    // extension: anything else could create files outside the database.
    const auto check_name = [&](const std::string& name, const std::string& root, const std::string& extension) {
      if (name.size() != root.size() + extension.size() || name.find_first_of("/\\:") != std::string::npos ||
          OSCompareFileNames(name, root + extension) != 0)
        RaiseNotValid(backup_name);
    };
    // A size must not be negative, and a plain stream must fit in the rest
    // of the backup.
    const auto check_size = [&](int64_t size) {
      if (size < 0) RaiseNotValid(backup_name);
      const int64_t position = backup.GetPos();
      const int64_t remaining = backup_size - position;
      TMD5Digest marker{};
      const bool compressed = size > 0 && remaining >= CopyHeaderSize &&
                              backup.Read(marker.data(), 16, true) == 16 &&
                              MD5DigestCompare(marker, CompressedStreamMarker());
      backup.Seek(position, 0);
      if (!compressed && size > remaining) RaiseNotValid(backup_name);
    };
    const auto skip_part = [&](int64_t size) {
      if (size <= 0) return;
      const int32_t code = FileRegistry()->SkipFromHandle(backup.BaseFile(), backup.Handle(), size);
      if (code < 0) RaiseNotValid(backup_name);
    };
    // Each table is read into a work table beside it, whose files the check
    // opens as a table; a restore killed midway leaves them for the next
    // restore of that table to write over.
    const auto work_name_of = [](const std::string& root) { return "~" + root.substr(0, 40) + "~restore"; };
    const auto delete_work_files = [&](const std::string& work_name) {
      for (const std::string* extension : {&engine.DataExtension(), &engine.IndexExtension(), &engine.BlobExtension()})
        if (FileRegistry()->FileExists(FDirectory + work_name + *extension, in_memory, false))
          FileRegistry()->DeleteFile(FDirectory + work_name + *extension, in_memory);
    };
    // Copies one stream into the work table's file of that extension.
    const auto restore_part = [&](const std::string& log_name, const std::string& stored_name,
                                  const std::string& work_name, const std::string& extension, int64_t size,
                                  const char* part, std::string& temp_name) {
      DoLog("Restoring table " + log_name + part + std::to_string(size) + " bytes");
      temp_name = FDirectory + work_name + extension;
      TEngineFile target;
      target.SetInMemory(in_memory);
      target.SetFileName(temp_name);
      target.SetExclusive(true);
      target.CreateFile();
      TProgressRelay relay{this, FDirectory + stored_name};
      if (size > 0) target.CopyFrom(backup, size, &relay, RelayProgress, step);
      // A stream that ends early would leave a short file behind.
      if (target.GetSize() != size) RaiseNotValid(backup_name);
      target.Flush();
      target.CloseFile();
    };

    for (size_t section = 0; section < head_tables.size(); ++section) {
      std::string data_name;
      backup.ReadString(data_name);
      const int32_t blob_fields = ReadI32From(backup);
      const int64_t data_size = ReadI64From(backup);
      const std::string root = StripFilePathAndExtension(data_name, engine.DataExtension());
      check_name(data_name, root, engine.DataExtension());
      if (root.empty()) RaiseNotValid(backup_name);
      check_size(data_size);

      const std::string* listed = nullptr;
      for (const std::string& entry : backup_tables) {
        if (OSCompareFileNames(StripFilePathAndExtension(entry, engine.DataExtension()), root) == 0) {
          listed = &entry;
          break;
        }
      }
      if (listed == nullptr) {
        skip_part(data_size);
        std::string index_name;
        backup.ReadString(index_name);
        const int64_t index_size = ReadI64From(backup);
        check_name(index_name, root, engine.IndexExtension());
        check_size(index_size);
        skip_part(index_size);
        if (blob_fields > 0) {
          std::string blob_name;
          backup.ReadString(blob_name);
          const int64_t blob_size = ReadI64From(backup);
          check_name(blob_name, root, engine.BlobExtension());
          check_size(blob_size);
          skip_part(blob_size);
        }
        continue;
      }

      DoLog("Starting restore of table " + *listed);
      // A table this session has open cannot have its files replaced; one
      // only kept open is closed.
      int32_t index_pos = 0;
      if (TDataTable* open_table = FindDataTable(root, index_pos); open_table != nullptr) CloseIdleTable(open_table);

      // A table backed up twice is read twice into one work table: the
      // later copy is the one restored.
      TPendingTable* found = nullptr;
      for (TPendingTable& entry : pending)
        if (OSCompareFileNames(entry.TableName, root) == 0) found = &entry;
      if (found == nullptr) {
        // Names cut short can meet: the later table's work name gets a number.
        std::string work_name = work_name_of(root);
        for (int32_t number = 2;; ++number) {
          bool taken = false;
          for (const TPendingTable& entry : pending)
            if (OSCompareFileNames(entry.WorkName, work_name) == 0) taken = true;
          if (!taken) break;
          work_name = work_name_of(root) + std::to_string(number);
        }
        pending.push_back({*listed, root, work_name, {}});
        found = &pending.back();
      }
      TPendingTable& table = *found;
      table.Files = {};
      delete_work_files(table.WorkName);
      restore_part(table.LogName, data_name, table.WorkName, engine.DataExtension(), data_size, " (data) ",
                   table.Files.Data);

      std::string index_name;
      backup.ReadString(index_name);
      const int64_t index_size = ReadI64From(backup);
      check_name(index_name, root, engine.IndexExtension());
      check_size(index_size);
      restore_part(table.LogName, index_name, table.WorkName, engine.IndexExtension(), index_size, " (indexes) ",
                   table.Files.Index);

      if (blob_fields > 0) {
        std::string blob_name;
        backup.ReadString(blob_name);
        const int64_t blob_size = ReadI64From(backup);
        check_name(blob_name, root, engine.BlobExtension());
        check_size(blob_size);
        restore_part(table.LogName, blob_name, table.WorkName, engine.BlobExtension(), blob_size, " (BLOBs) ",
                     table.Files.Blob);
      }
    }

    // Every listed table is read whole. A backup altered inside a stream
    // reads to its end like a sound one: a table whose records or indexes
    // do not agree must not replace the one there now. Where there is none
    // it goes in unchecked, so that a backup whose table was damaged
    // already can still be restored into an empty database and repaired.
    if (const TRestoredTableCheck& check = engine.RestoredTableCheck()) {
      for (const TPendingTable& table : pending) {
        if (!FileRegistry()->FileExists(FDirectory + table.TableName + engine.DataExtension(), in_memory, false))
          continue;
        DoLog("Checking restored table " + table.LogName);
        if (!check(*this, table.WorkName, table.TableName)) RaiseNotValid(backup_name);
      }
    }
    // A table held open elsewhere refuses its files to the replacement:
    // met half-way through the placing, it would leave the tables before
    // it restored and the rest as they were. Each table's files are tried
    // exclusively first, so that a held one fails the restore with nothing
    // replaced.
    for (const TPendingTable& table : pending) {
      for (const std::string* extension : {&engine.DataExtension(), &engine.IndexExtension(), &engine.BlobExtension()}) {
        TEngineFile current;
        current.SetInMemory(in_memory);
        current.SetFileName(FDirectory + table.TableName + *extension);
        if (!current.Exists()) continue;
        current.SetExclusive(true);
        current.SetReadOnly(true);
        current.OpenFile();
        current.CloseFile();
      }
    }
    // Now each takes its new files.
    placing = true;
    for (; placed < pending.size(); ++placed) {
      const TPendingTable& table = pending[placed];
      ReplaceTableFiles({FDirectory, table.TableName, in_memory, GetProperDataDirectoryName()}, table.Files, true);
      DoLog("Restore of table " + table.LogName + " completed");
    }
    backup.CloseFile();
    DoLog("Restore of database " + FName + " completed at " + NowText());
    result = true;
  } catch (const std::exception& error) {
    // The table that failed to go in place had its new files deleted by
    // the replacement.
    if (placing && placed < pending.size()) ++placed;
    discard_pending();
    DoLog("Error during restore of database " + FName + " - " + ErrorTextInCodePage(error));
  } catch (...) {
    if (placing && placed < pending.size()) ++placed;
    discard_pending();
    DoLog("Error during restore of database " + FName + " - unknown failure");
  }
  return result;
}

}  // namespace nuxtor
