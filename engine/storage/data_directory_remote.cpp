// TDataDirectory: the requests a remote database sends for itself (table
// names, existence, transactions, backup and restore). Each names the
// database by the handle the server gave it when it was opened. Backup and
// restore run on the server; its progress and log lines come back as
// interim replies and reach the database's hooks while the request waits.
#include <exception>

#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/remote_session.h"

namespace nuxtor {

namespace {

constexpr uint16_t kRequestGetTableNames = 50;
constexpr uint16_t kRequestTableExists = 450;
constexpr uint16_t kRequestBackup = 131;
constexpr uint16_t kRequestBackupInfo = 132;
constexpr uint16_t kRequestRestore = 133;
// Interim replies a database serves.
constexpr uint16_t kCallbackSteppedProgress = 4;
constexpr uint16_t kCallbackLog = 5;

void PackNames(TRemoteCodec& codec, const std::vector<std::string>& names) {
  codec.PackI32(static_cast<int32_t>(names.size()));
  for (const std::string& name : names) codec.PackString(name);
}

// A count, then that many names. The count is checked against what the
// reply can hold before anything is reserved for it.
void UnpackNames(TRemoteCodec& codec, std::vector<std::string>& names) {
  const int32_t count = codec.UnpackI32();
  if (count < 0 || count > codec.RemainingReplySize() / 4) NUXTORError(NUXTOR_UNCOMPRESS);
  names.clear();
  for (int32_t i = 0; i < count; ++i) names.push_back(codec.UnpackText());
}

}  // namespace

void TDataDirectory::RemoteExchange(uint16_t code, const std::function<void(TRemoteCodec&)>& pack,
                                    const std::function<void(TRemoteCodec&)>& unpack) {
  TRemoteSession& remote = FDataSession->Remote();
  TRemoteCodec& codec = remote.Codec();
  remote.Exchange(
      code,
      [&] {
        codec.PackI32(FRemoteID);
        if (pack) pack(codec);
      },
      [&] {
        if (unpack) unpack(codec);
      },
      [this](uint16_t type, TRemoteCodec& reply) {
        if (type == kCallbackSteppedProgress) {
          const std::string text = reply.UnpackText();
          DoSteppedProgress(text, reply.UnpackU16());
          return true;
        }
        if (type == kCallbackLog) {
          DoLog(reply.UnpackText());
          return true;
        }
        return false;
      });
}

void TDataDirectory::RemoteListTableNames(std::vector<std::string>& table_names) {
  RemoteExchange(kRequestGetTableNames, {}, [&](TRemoteCodec& codec) { UnpackNames(codec, table_names); });
}

bool TDataDirectory::RemoteTableExists(std::string_view table_name) {
  bool exists = false;
  RemoteExchange(
      kRequestTableExists, [&](TRemoteCodec& codec) { codec.PackString(table_name); },
      [&](TRemoteCodec& codec) { exists = codec.UnpackBool(); });
  return exists;
}

bool TDataDirectory::RemoteBackup(const std::string& backup_name, const std::string& backup_description,
                                  uint8_t compression, const std::vector<std::string>& backup_tables,
                                  bool send_progress, bool send_log) {
  bool result = false;
  RemoteExchange(
      kRequestBackup,
      [&](TRemoteCodec& codec) {
        codec.PackString(backup_name);
        codec.PackString(backup_description);
        codec.PackU8(compression);
        PackNames(codec, backup_tables);
        codec.PackBool(send_progress);
        codec.PackBool(send_log);
      },
      [&](TRemoteCodec& codec) { result = codec.UnpackBool(); });
  return result;
}

bool TDataDirectory::RemoteBackupInfo(const std::string& backup_name, std::string& backup_description,
                                      double& backup_date_time, std::vector<std::string>& backup_tables) {
  bool result = false;
  RemoteExchange(
      kRequestBackupInfo, [&](TRemoteCodec& codec) { codec.PackString(backup_name); },
      [&](TRemoteCodec& codec) {
        result = codec.UnpackBool();
        backup_description = codec.UnpackText();
        backup_date_time = codec.UnpackDouble();
        UnpackNames(codec, backup_tables);
      });
  return result;
}

bool TDataDirectory::RemoteRestore(const std::string& backup_name, const std::vector<std::string>& backup_tables,
                                   bool send_progress, bool send_log) {
  bool result = false;
  RemoteExchange(
      kRequestRestore,
      [&](TRemoteCodec& codec) {
        codec.PackString(backup_name);
        PackNames(codec, backup_tables);
        codec.PackBool(send_progress);
        codec.PackBool(send_log);
      },
      [&](TRemoteCodec& codec) { result = codec.UnpackBool(); });
  return result;
}

}  // namespace nuxtor
