// The one rule for the company's folders kept in settings (REPORTPATH,
// TMPPATH and the like): an absolute text (a drive letter such as "C:", a
// share such as "\\SERVER\R\", or a leading "\") is kept as written for the
// path mapper; a relative one is taken from DATABASEPATH.
#pragma once

#include <string>
#include <string_view>

// The stored path of the folder `setting` names (resolve it through the
// path mapper to reach the disk).
std::string CompanyFolder(std::string_view setting);
