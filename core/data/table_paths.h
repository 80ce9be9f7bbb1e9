// The file-system side of the tables the data modules open: stored folders
// and file names (written with "\" and in any letter case) turned into the
// directory and table name the engine is given.
#pragma once

#include <string>
#include <string_view>

// `folder` with a trailing "\" (an empty folder stays empty).
std::string WithPathDelimiter(std::string_view folder);
// The stored folder as a native directory without trailing "/", each
// existing component found without regard to case; an empty folder is the
// path mapper's base directory (or "." without one).
std::string NativeDirectory(std::string_view stored_folder);
// Where the table file `stored_file` (folder + name + extension) lives on
// disk: its native directory and its name there without the extension.
struct TTableLocation {
  std::string Directory;
  std::string TableName;
};
TTableLocation LocateTableFile(std::string_view stored_file);
// Two native directories name the same folder (letter case and a trailing
// separator aside).
bool SameDirectory(std::string_view a, std::string_view b);
// `stored_file` with its extension replaced by `extension`.
std::string ReplaceExtension(std::string_view stored_file, std::string_view extension);
