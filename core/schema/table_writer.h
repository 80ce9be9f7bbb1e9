// The installer's hands on the engine: one session over the company's
// databases, table creation, and a writer that appends records field by
// field. Values are given in the program's terms (UTF-8, Currency,
// TDateTime) and stored in the engine's record forms.
//
// Kept apart from the schema registry: the cursor's header and the dataset
// layer's field types cannot share a translation unit.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/date_time.h"
#include "core/money.h"

namespace nuxtor {
class TDataCursor;
class TDataDirectory;
class TDataSession;
struct TTableCreateParams;
}  // namespace nuxtor

// An engine session with the three databases of a company: the program
// folder, the data folder (documents and history live there in a new
// company) and the dictionaries' folder. Writes are flushed to disk.
class TInstallSession {
 public:
  TInstallSession(const std::string& local, const std::string& data, const std::string& config);
  // REQUIRES: every writer on the session is gone.
  ~TInstallSession();
  TInstallSession(const TInstallSession&) = delete;
  TInstallSession& operator=(const TInstallSession&) = delete;

  nuxtor::TDataDirectory* Local() const { return local_; }
  nuxtor::TDataDirectory* Data() const { return data_; }
  nuxtor::TDataDirectory* Config() const { return config_; }
  // The data folder's "Sucursales" folder, opened when first asked for
  // (the installer makes it).
  nuxtor::TDataDirectory* Sucursales() const;
  // The dictionaries' folder as given.
  const std::string& ConfigFolder() const { return config_folder_; }

 private:
  std::unique_ptr<nuxtor::TDataSession> session_;
  nuxtor::TDataDirectory* local_ = nullptr;
  nuxtor::TDataDirectory* data_ = nullptr;
  nuxtor::TDataDirectory* config_ = nullptr;
  mutable nuxtor::TDataDirectory* sucursales_ = nullptr;
  std::string data_folder_;
  std::string config_folder_;
};

// Creates the table `name` in `database` through the engine's own
// creation, refusing one that exists. Engine errors pass on.
void CreateEngineTable(nuxtor::TDataDirectory* database, const std::string& name, nuxtor::TTableCreateParams& params);

// Opens the table `name` of `database` read-only, selects each of
// `indexes` in turn and returns its record count. Engine errors pass on; an
// index the table lacks is the engine's invalid-index-name error.
int32_t CheckEngineTable(nuxtor::TDataDirectory* database, const std::string& name,
                         const std::vector<std::string>& indexes);

// The texts of the string field `field` over every record of the table
// `name` of `database`, as UTF-8, in physical order. Engine errors pass on.
std::vector<std::string> ReadTextField(nuxtor::TDataDirectory* database, const std::string& name,
                                       std::string_view field);

// One table open for appending. Field names are UTF-8; a name the table
// does not have raises the engine's error.
class TTableWriter {
 public:
  TTableWriter(nuxtor::TDataDirectory* database, const std::string& table);
  ~TTableWriter();
  TTableWriter(const TTableWriter&) = delete;
  TTableWriter& operator=(const TTableWriter&) = delete;

  // Starts a new record with the table's defaults.
  TTableWriter& New();
  TTableWriter& Text(std::string_view field, std::string_view utf8);
  // Small, whole, word and large integer fields alike.
  TTableWriter& Integer(std::string_view field, int64_t number);
  TTableWriter& Boolean(std::string_view field, bool flag);
  // Money and float fields keep the amount as a double.
  TTableWriter& Amount(std::string_view field, Currency amount);
  // A date field, or a date-time field at midnight.
  TTableWriter& Date(std::string_view field, TDateTime date);
  TTableWriter& Blob(std::string_view field, std::span<const uint8_t> bytes);
  // Appends the record (the engine fills the auto-increment fields).
  void Append();
  int Appended() const { return appended_; }

 private:
  TTableWriter& Put(std::string_view field, const uint8_t* value);

  std::unique_ptr<nuxtor::TDataCursor> cursor_;
  std::vector<uint8_t> record_;
  std::vector<int32_t> blobs_;  // BLOB fields opened for the pending record
  int appended_ = 0;
};
