// The safe replacement of a table's files by new ones, the one way alter,
// optimize, copy, restore, upgrade and repair put a rebuilt table in place
// of the old one: at every moment, a crash included, the table is either
// wholly old or wholly new (see the states in table_replacement.cpp).
#pragma once

#include <string>

namespace nuxtor {

// The table whose files are replaced, named as its database names it.
struct TReplacementTarget {
  std::string Directory;     // the database's directory, with its trailing separator
  std::string TableName;     // with or without the data extension
  bool InMemory = false;     // the database lives in memory
  std::string DatabaseName;  // for messages
};

// The completed new files, closed and written. Blob is empty when the new
// table has no BLOB file. They may live anywhere: files elsewhere are moved
// beside the table first (copied when on another file system).
struct TReplacementFiles {
  std::string Data;
  std::string Index;
  std::string Blob;
};

// The extensions the old files are kept under: the backup ones, or the
// upgrade ones when an upgrade to the current format replaced them.
enum class TKeptNames { Backup, Upgrade };

// Replaces the table's files by `files`. The old files are kept under the
// `kept` extensions (an older file of those names is replaced), or deleted
// at the end when `suppress_backups`. On failure the table stays
// as it was and the new files are deleted; the error is passed on (11013
// when anyone holds a file of the table open). REQUIRES: this process has
// the table closed.
void ReplaceTableFiles(const TReplacementTarget& target, const TReplacementFiles& files, bool suppress_backups,
                       TKeptNames kept = TKeptNames::Backup);

// Finishes the replacement that a killed process left behind its marker;
// every open of the table calls it before reading anything. Nothing when
// there is no marker or the database lives in memory. Raises 11013 while
// another process is replacing the table.
void CompleteTableReplacement(const TReplacementTarget& target);

// Test seam: the hook, when set, is called as the replacement reaches each
// step, with the file just moved (or the marker). A test fails the next
// operation from it through the OS layer's fault injection, or ends the
// process there.
enum class TReplacementStep {
  NewFilesBeside,  // the new files stand beside the table as .new
  MarkerWritten,   // the marker is durable
  OldFileAside,    // one old file was moved aside
  NewFileInPlace,  // one new file took the table's name
  RollingBack,     // a failure after the marker: the old files go back
  MarkerRemoved,   // the table is the new one
};
using TReplacementStepHook = void (*)(TReplacementStep step, const std::string& file_name);
void SetReplacementStepHook(TReplacementStepHook hook);

}  // namespace nuxtor
