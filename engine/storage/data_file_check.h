// The header check of a table's data file: the definitions must describe a
// valid record layout and the counters must match the file's actual size.
// The strict form below raises at the first inconsistency; the open table
// runs it (with the index and BLOB files' CheckHeader) when a table is
// opened for ordinary use, and an open for verify or repair skips it. The
// thorough form, TDataFile::RepairHeader, is defined beside it in
// data_file_check.cpp: it reports every finding through a log and fixes
// what it can.
#pragma once

namespace nuxtor {

class TDataFile;

// Raises 15878 for a locale that is not installed and 8961 at the first
// other inconsistency, a stored field size that is not its type's width
// included; changes nothing but the recomputed decimals of the
// definitions. REQUIRES: the file is open.
void CheckDataFileHeader(TDataFile& file);

}  // namespace nuxtor
