// Where a built-in report reads its tables (rule 4): masters from the
// block's DATABASEPATH + DATAPATH, documents of the active period from
// DATABASEPATH + HISTORIADATAPATH with PREFIXHISTORICO. Tables open
// read-only on their files, apart from the program's data modules, so a
// report never moves a window's cursor.
#pragma once

#include <string>
#include <string_view>

#include "reports/runner/report_block.h"

namespace nuxtor {
class TNUXTORTable;
}

// A stored folder setting taken from `database_path` unless it is rooted
// (a drive, "\" or "/").
std::string ReportStoredFolder(std::string_view database_path, std::string_view setting);

// Opens `name` + EXTDATOS of the block's data folder (DATABASEPATH +
// DATAPATH) read-only. Throws std::runtime_error naming the file when it
// is missing.
void OpenReportMaster(nuxtor::TNUXTORTable& table, const TReportBlock& block, const std::string& name);
// The same, false when the table is not there (it then has nothing to
// list).
bool TryOpenReportMaster(nuxtor::TNUXTORTable& table, const TReportBlock& block, const std::string& name);

// Opens PREFIXHISTORICO + `name` + EXTDATOS of the block's history folder
// (DATABASEPATH + HISTORIADATAPATH) read-only: the documents of the active
// period. Throws std::runtime_error naming the file when it is missing.
void OpenReportHistory(nuxtor::TNUXTORTable& table, const TReportBlock& block, const std::string& name);
