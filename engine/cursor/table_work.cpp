// The work table of a table's rebuild; see table_work.h.
#include "engine/cursor/table_work.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/index_tree.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/engine_file.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/path_helpers.h"
#include "engine/storage/table_replacement.h"
#include "engine/storage/text_forms.h"

namespace nuxtor {

namespace {

// Tables are named without regard to case: "Clientes" and "CLIENTES" are
// one table and share one work name.
uint32_t NameHash(std::string_view name) {
  uint32_t hash = 2166136261u;
  for (char c : name) {
    hash ^= static_cast<uint8_t>(std::tolower(static_cast<unsigned char>(c)));
    hash *= 16777619u;
  }
  return hash;
}

void Quietly(auto step) {
  try {
    step();
  } catch (...) {
    // Clean-up: the table is untouched whatever this leaves behind, and the
    // next run on the table deletes it.
  }
}

}  // namespace

TTableWork::TTableWork(TDataDirectory& directory, std::string_view table_name)
    : FDirectory(directory),
      FTableName(StripFilePathAndExtension(table_name, DataEngine()->DataExtension())) {
  char hash[9];
  std::snprintf(hash, sizeof(hash), "%08x", NameHash(FTableName));
  FWorkName = "~" + FTableName.substr(0, 40) + "~" + hash;
  Discard();
}

TTableWork::~TTableWork() {
  if (!FPlaced) Discard();
}

TDataCursor& TTableWork::Cursor(std::string_view error_table_name) {
  if (FCursor == nullptr) {
    FCursor = std::make_unique<TDataCursor>(&FDirectory);
    FCursor->SetTableName(FWorkName);
    FCursor->SetErrorTableName(error_table_name);
    FCursor->SetExclusive(true);
    // Nobody else opens the work table: it reaches the disk once, before
    // the replacement, not after every record.
    FCursor->SetUnseen(true);
  }
  return *FCursor;
}

std::string TTableWork::FileName(const std::string& extension) const {
  return FDirectory.GetDirectory() + FWorkName + extension;
}

void TTableWork::CopyFilesOf(TDataTable& table) {
  const TDataEngine& engine = *DataEngine();
  const bool in_memory = FDirectory.GetInMemory();
  table.DataFile().CopyToFile(FileName(engine.DataExtension()), in_memory, 0);
  table.IndexFile().CopyToFile(FileName(engine.IndexExtension()), in_memory, 0);
  if (table.BlobFile().IsOpen()) table.BlobFile().CopyToFile(FileName(engine.BlobExtension()), in_memory, 0);
}

void TTableWork::ReplaceTable(bool suppress_backups, TKeptNames kept) {
  if (FCursor != nullptr) {
    // A write that failed took unflushed records with it: the table stays.
    if (FCursor->GetLostUnflushedWrites()) NUXTORError(NUXTOR_WRITEERR);
    FCursor->CloseCursor(false);
    FCursor.reset();
  }
  const TDataEngine& engine = *DataEngine();
  TReplacementFiles files{FileName(engine.DataExtension()), FileName(engine.IndexExtension()), ""};
  TEngineFile blob;
  blob.SetFileName(FileName(engine.BlobExtension()));
  blob.SetInMemory(FDirectory.GetInMemory());
  if (blob.Exists()) files.Blob = blob.FileName();
  // The replacement deletes the new files when it fails: there is nothing
  // left to discard either way.
  FPlaced = true;
  ReplaceTableFiles({FDirectory.GetDirectory(), FTableName, FDirectory.GetInMemory(),
                     FDirectory.GetProperDataDirectoryName()},
                    files, suppress_backups, kept);
}

void TTableWork::Discard() {
  if (FCursor != nullptr) {
    Quietly([&] { FCursor->CloseCursor(true); });
    FCursor.reset();
  }
  const TDataEngine& engine = *DataEngine();
  for (const std::string* extension : {&engine.DataExtension(), &engine.IndexExtension(), &engine.BlobExtension()}) {
    Quietly([&] {
      TEngineFile file;
      file.SetFileName(FileName(*extension));
      file.SetInMemory(FDirectory.GetInMemory());
      if (file.Exists()) file.DeleteFile();
    });
  }
}

std::string TableWorkNowText() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  const double local_seconds = static_cast<double>(now) + static_cast<double>(parts.tm_gmtoff);
  return AnsiDateTimeToStr(25569.0 + local_seconds / 86400.0, true);
}

}  // namespace nuxtor
