/*
 * Walks a data folder for replacement markers, completes the table swap each one names, then has
 * the commit journals there finished.
 */
#include "core/startup/interrupted_swaps.h"

#include <filesystem>
#include <system_error>

#include "engine/storage/commit_journal.h"
#include "engine/storage/table_replacement.h"

namespace fs = std::filesystem;

void RecoverInterruptedSwaps(const std::string& directory) {
  std::error_code error;
  if (directory.empty() || !fs::is_directory(directory, error)) return;
  const std::string folder = directory.back() == '/' ? directory : directory + "/";
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (!entry.is_regular_file(error) || entry.path().extension() != ".replace") continue;
    // The marker's stem names the table: "Susuarios.replace" completes the swap of "Susuarios".
    nuxtor::CompleteTableReplacement({folder, entry.path().stem().string(), false, folder});
  }
  nuxtor::TCommitJournal::FinishAll(folder);
}
