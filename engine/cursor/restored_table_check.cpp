// The restored-table check; see restored_table_check.h.
#include "engine/cursor/restored_table_check.h"

#include <string>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"

namespace nuxtor {

namespace {

bool CheckRestoredTable(TDataDirectory& directory, const std::string& work_name, const std::string& table_name) {
  TDataCursor cursor(&directory);
  cursor.SetTableName(work_name);
  cursor.SetErrorTableName(table_name);
  cursor.SetExclusive(true);
  cursor.SetReadOnly(true);
  try {
    return cursor.RepairTable(true, false, false, false, false, false);
  } catch (const ENUXTOREngineError& error) {
    // Damage found as the table opens fails the check; any other refusal
    // (an older format, a password this session was not given) is not the
    // backup's fault and comes up again when the table is used.
    return error.ErrorCode < NUXTOR_HEADERCORRUPT || error.ErrorCode > NUXTOR_INDEXCORRUPT;
  }
}

}  // namespace

void InstallRestoredTableCheck(TDataEngine& engine) { engine.SetRestoredTableCheck(CheckRestoredTable); }

}  // namespace nuxtor
