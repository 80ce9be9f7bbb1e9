// The text files beside the stored layouts: a format's copy-count file
// (".CFG") and the formula lists of the layout root ("VIMP_<family>F.PFG").
// Paths are stored paths (with "\"), resolved through the path mapper.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The first line of a copy-count file, trimmed, as an integer; 0 for a
// missing file or a line that is not a whole number.
int ReadCopyCountFile(std::string_view stored_path);

// The lines of a formula list, converted from Windows-1252 to UTF-8 (lines
// end in CR LF or LF); a missing file gives an empty list.
std::vector<std::string> ReadFormulaList(std::string_view stored_path);
// As ReadFormulaList for a file-system path.
std::vector<std::string> ReadFormulaListFile(const std::string& disk_path);
