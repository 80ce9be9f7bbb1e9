// Durable writes of the reconversion's own whole files (the journal's
// header, the marker): under a temporary name, flushed and renamed. Paths
// are stored forms. Failures raise
// EReconversionError naming the file.
#pragma once

#include <functional>
#include <string>

void WriteFileDurably(const std::string& stored_path, const std::string& bytes);
// The file's bytes; false when it cannot be read.
bool ReadWholeFile(const std::string& stored_path, std::string& bytes);

// Test seam: called before each durable write and each journal line with
// the path; a hook that throws makes the write fail as a full disk would.
using TReconversionWriteHook = std::function<void(const std::string& stored_path)>;
void SetReconversionWriteHook(TReconversionWriteHook hook);
// Calls the hook (the journal's lines are written by TLineJournal).
void NotifyJournalWrite(const std::string& stored_path);
