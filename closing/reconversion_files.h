// Durable writes of the reconversion's own small files (journal, marker):
// a whole file goes under a temporary name, is flushed and renamed; a line
// is appended and flushed. Paths are stored forms. Failures raise
// EReconversionError naming the file.
#pragma once

#include <functional>
#include <string>

void WriteFileDurably(const std::string& stored_path, const std::string& bytes);
void AppendLineDurably(const std::string& stored_path, const std::string& line);
// The file's bytes; false when it cannot be read.
bool ReadWholeFile(const std::string& stored_path, std::string& bytes);

// Test seam: called before each durable write with the path; a hook that
// throws makes the write fail as a full disk would.
using TReconversionWriteHook = std::function<void(const std::string& stored_path)>;
void SetReconversionWriteHook(TReconversionWriteHook hook);
