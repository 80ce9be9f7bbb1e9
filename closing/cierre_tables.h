// How the closing's row steps open their tables: the current ones in the
// data folder through the system's opening (exclusive while the closing
// holds single-user mode), the "HIST_" copies in the new period folder.
#pragma once

#include <string>

class TSistemaFiles;
namespace nuxtor {
class TNUXTORTable;
}

void OpenCierreData(TSistemaFiles& sistema, nuxtor::TNUXTORTable& table, const std::string& name);
void OpenCierreHistory(nuxtor::TNUXTORTable& table, const std::string& history_folder, const std::string& name);
