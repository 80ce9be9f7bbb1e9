// The window a cursor's reads pass the cache through
// (TDataCursor::SetReadsPassCache, cursor_positioning.cpp): while set, a
// forward walk along an index that follows the file's order reads the
// records the cache lacks in windows of many blocks and copies them out
// without placing each in the cache, so that a statement reading a table
// once (an INSERT's SELECT) neither pushes every record through the cache
// nor pushes out what the cache holds.
#pragma once

#include <cstdint>
#include <vector>

namespace nuxtor {

class TCursorPassWindowState {
 protected:
  // The window's raw blocks, its first block and block count, the data
  // file's content generation it was read in, and how many reads go
  // through the cache before a window is weighed again.
  bool FReadsPassCache = false;
  std::vector<uint8_t> FPassWindow;
  int32_t FPassFirst = 0;
  int32_t FPassCount = 0;
  uint32_t FPassGeneration = 0;
  int32_t FPassDeclined = 0;
};

}  // namespace nuxtor
