/*
 * Pages through a ranged table by bookmark and single steps. StepFrom leaves the cursor on the
 * target row, ShowFromHere adopts that row as the page start, and ReadPage then reads forward from
 * it.
 */
#include "core/browser/document_pager.h"

#include <cstdlib>

#include "engine/dataset/nuxtor_table.h"

void TDocumentPager::GotoFirstShown() {
  if (FirstShown.empty()) {
    Table->First();
  } else {
    Table->GotoBookmark(FirstShown);
  }
}

int TDocumentPager::StepFrom(int distance) {
  GotoFirstShown();
  const int step = distance < 0 ? -1 : 1;
  const int wanted = std::abs(distance);
  int moved = 0;
  while (moved < wanted) {
    if (Table->MoveBy(step) == 0) break;
    ++moved;
    if (OnStep && OnStep(moved)) break;
  }
  return moved;
}

void TDocumentPager::ShowFromHere() {
  if (Table->Eof()) {
    MoveLast();
    return;
  }
  FirstShown = Table->Bookmark();
}

void TDocumentPager::MoveLast() {
  Table->Last();
  if (Table->Eof() && Table->Bof()) {
    FirstShown.clear();
    return;
  }
  // With PageRows at 10 this steps back nine rows, so the last row itself fills the tenth place.
  Table->MoveBy(-(PageRows - 1));
  FirstShown = Table->Bookmark();
}

int TDocumentPager::ReadPage(const std::function<void(int row)>& row) {
  GotoFirstShown();
  if (!Table->Eof()) FirstShown = Table->Bookmark();
  int read = 0;
  for (; read < PageRows && !Table->Eof(); ++read, Table->Next()) row(read);
  return read;
}
