// Replacing a small file whole: the new contents go to a temporary file in
// the same folder, are flushed to the disk and renamed over the old file, so
// that a crash at any moment leaves either the old contents or the new ones,
// never a short file.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Writes `bytes` as the file at `path` (a file-system path). Returns an empty
// text on success, else the system's description of the failure; the old
// file is then unchanged and no temporary file is left.
std::string WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes);
