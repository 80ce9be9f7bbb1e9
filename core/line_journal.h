// A journal of a long run that must be finished or undone after a crash: a
// text file of lines, each one appended and flushed to the disk before the
// run goes on, so that what the file says is what had happened.
//
// Guarantees:
//  - Append returns only once the line and its line end are on the disk
//    (the file's folder entry too, for the first line).
//  - ReadJournalLines gives the whole lines only: a last line without its
//    line end was being written when the run stopped and counts as not
//    written.
#pragma once

#include <string>
#include <vector>

class TLineJournal {
 public:
  // Opens (creating it when missing) the journal at the file-system path
  // `path` for appending. Raises std::runtime_error when it cannot.
  explicit TLineJournal(std::string path);
  ~TLineJournal();
  TLineJournal(const TLineJournal&) = delete;
  TLineJournal& operator=(const TLineJournal&) = delete;

  // Appends `line` (no line end inside) and flushes it. Raises
  // std::runtime_error on a failed write.
  void Append(const std::string& line);
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

// The whole lines of the journal at `path`; empty when there is none.
std::vector<std::string> ReadJournalLines(const std::string& path);

// Flushes the file or folder at `path` to the disk; false when it cannot.
bool SyncPath(const std::string& path);
