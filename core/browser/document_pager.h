// TDocumentPager: the document browser's paging over a ranged (and perhaps
// filtered) table, without a display. It keeps the bookmark of the first
// row shown and moves from it step by step, so it never asks the table for
// a record number or for the size of a filtered set.
//
// Invariants:
//   1. FirstShown is the bookmark of the first row of the page, or empty
//      for the range's first row.
//   2. Every move ends with the cursor on the row the next page starts at;
//      ReadPage reads from FirstShown and leaves FirstShown unchanged.
#pragma once

#include <functional>

#include "engine/dataset/dataset_states.h"

namespace nuxtor {
class TNUXTORTable;
}  // namespace nuxtor

class TDocumentPager {
 public:
  TDocumentPager() = default;
  TDocumentPager(const TDocumentPager&) = delete;
  TDocumentPager& operator=(const TDocumentPager&) = delete;

  nuxtor::TNUXTORTable* Table = nullptr;  // the browsed table (required)
  int PageRows = 10;                      // rows of a page
  nuxtor::TBookmark FirstShown;
  // Called after each step of a move with the rows moved so far; answers
  // true to stop there (the user cancelled).
  std::function<bool(int moved)> OnStep;

  // The next page starts at the range's first row.
  void Reset() { FirstShown.clear(); }
  // Puts the cursor on the first row shown.
  void GotoFirstShown();
  // Moves `distance` rows from the first row shown (negative: back); stops
  // at either end of the range or when OnStep says so. Answers the rows moved.
  int StepFrom(int distance);
  // The cursor's row becomes the first shown; past the end, the last page.
  void ShowFromHere();
  // The last PageRows rows of the range become the page.
  void MoveLast();
  // Calls `row` for each row of the page, the cursor on it, from the first
  // shown; answers the rows read.
  int ReadPage(const std::function<void(int row)>& row);
};
