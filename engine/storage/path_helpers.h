// Path and file-name helpers on single-byte text.
//
// Names written by the engine use "\" as separator and the OS layer reads it
// as "/"; names given by this system's own paths use "/". Both count as a
// separator everywhere here, so a Linux path is never taken for a bare
// name. AddBS appends "/" to a path written with "/" only, else "\".
// "Trimmed" means without leading and trailing blanks and control characters.
#pragma once

#include <string>
#include <string_view>

namespace nuxtor {

// True for "\" and "/".
bool IsPathSeparator(char c);

// Trimmed text with a separator appended unless empty or already ending in one.
std::string AddBS(std::string_view path);
// Trimmed text without one trailing / leading separator.
std::string RemoveBS(std::string_view path);
std::string RemoveLeadingBS(std::string_view path);
// Without every trailing / leading / both kinds of separator.
std::string RemoveAllTrailingBS(std::string_view path);
std::string RemoveAllLeadingBS(std::string_view path);
std::string RemoveAllBS(std::string_view path);
// Every "/" replaced by "\".
std::string ConvertSlashes(std::string_view path);

// The name without its extension: the part before the last "." when that dot
// lies after the last separator. With a non-empty `ext` (".dat") only an
// extension equal to it (OSCompareFileNames) is removed.
std::string ExtractFileRoot(std::string_view file_name, std::string_view ext);
// On the trimmed name: an extension equal to `old_ext` becomes `new_ext`;
// otherwise `new_ext` is appended.
std::string EnsureFileExt(std::string_view file_name, std::string_view old_ext, std::string_view new_ext);
// ExtractFileRoot of the name without its directory part.
std::string StripFilePathAndExtension(std::string_view file_name, std::string_view ext);
// True when the text holds ":" or a separator.
bool ContainsDirectory(std::string_view text);
// True when the text without leading and trailing separators is "Memory"
// (any case): the directory of the in-memory database.
bool MemoryDirectory(std::string_view text);
// True when `file_name` names a file inside a folder it is taken against:
// relative (no leading separator, no drive), not empty, and no part of it
// "..", whichever separator divides the parts.
bool InsideDatabaseFolder(std::string_view file_name);

}  // namespace nuxtor
