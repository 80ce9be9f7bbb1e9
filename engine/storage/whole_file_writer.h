// A file that appears under its name only once it is written whole.
//
// The bytes go to a file without a name in the target's folder (O_TMPFILE)
// and are linked in place at the end, replacing whatever the target held.
// A failure, or a process killed while writing, therefore leaves the old
// target as it was and nothing beside it. Where the file system cannot make
// a nameless file, a temporary name beside the target stands in; it is
// removed unless placed, but a killed process leaves that one behind.
#pragma once

#include <string>
#include <string_view>

namespace nuxtor {

class TWholeFileWriter {
 public:
  // Opens the file to write; IsOpen() says whether it could (errno then
  // holds the reason).
  explicit TWholeFileWriter(std::string target);
  // Discards what was written unless it was placed.
  ~TWholeFileWriter();
  TWholeFileWriter(const TWholeFileWriter&) = delete;
  TWholeFileWriter& operator=(const TWholeFileWriter&) = delete;

  bool IsOpen() const { return FFd >= 0; }
  // Appends `bytes`; false (errno set) when the system refused them.
  // REQUIRES: IsOpen() and Place() not called.
  bool Write(std::string_view bytes);
  // Puts the file in place of the target with the usual permissions (those
  // of a new file under the process's umask); false (errno set) on failure,
  // the target then unchanged. REQUIRES: IsOpen() and Place() not called.
  bool Place();

 private:
  bool PlaceNameless();
  bool PlaceNamed();

  std::string FTarget;
  std::string FTemporary;  // the stand-in name; empty for a nameless file
  int FFd = -1;
  bool FPlaced = false;
};

}  // namespace nuxtor
