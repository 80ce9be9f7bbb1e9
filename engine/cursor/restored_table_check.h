// The check a restore runs on each table it read before that table takes
// the place of the one in the database: the table's verification, run on
// the work table the restore wrote.
#pragma once

namespace nuxtor {

class TDataEngine;

// Installs the check on `engine` (TDataEngine::SetRestoredTableCheck).
void InstallRestoredTableCheck(TDataEngine& engine);

}  // namespace nuxtor
