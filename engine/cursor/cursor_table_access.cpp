// TDataCursor: the pages, records and blocks of the table, reached through
// the shared open table and its caches. The cursor adds only what is its
// own: which index it works on, its position in the tree, and the record
// size that includes its calculated fields.
#include <algorithm>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_header.h"
#include "engine/storage/data_table.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_header.h"
#include "engine/storage/index_page.h"

namespace nuxtor {


// ---- Index pages -------------------------------------------------------------

bool TDataCursor::GetPage(int32_t PageNum, TPage*& PageToGet) {
  // FIndexPos picks the tree, so the same page number is asked for under whichever index the
  // cursor works on at that moment. A false result leaves the caller without a page; GetRootPage
  // reports that as a found change.
  return FDataTable->GetPage(this, FIndexPos, PageToGet, PageNum);
}

// Always asks under the full-text position, whatever FIndexPos is, so text pages can be read while
// the cursor stands on another index.
bool TDataCursor::GetDataPage(int32_t PageNum, TPage*& PageToGet) {
  return FDataTable->GetPage(this, kFullTextIndexPos, PageToGet, PageNum);
}

void TDataCursor::PutPage(TPage* Page) { FDataTable->PutPage(Page); }

std::unique_ptr<TPage> TDataCursor::CreatePage() const { return FDataTable->CreatePage(FIndexPos); }

int32_t TDataCursor::GetRootPageNumber() const { return FDataTable->IndexFile().GetRootPageNumber(FIndexPos); }

void TDataCursor::SetRootPageNumber(int32_t Value) { FDataTable->IndexFile().SetRootPageNumber(FIndexPos, Value); }

int32_t TDataCursor::GetDataRootPageNumber() const {
  return FDataTable->IndexFile().GetDataRootPageNumber(kFullTextIndexPos);
}

void TDataCursor::SetDataRootPageNumber(int32_t Value) {
  FDataTable->IndexFile().SetDataRootPageNumber(kFullTextIndexPos, Value);
}

// Three outcomes: false when the index has no root (number 0); true with FoundChanges set and a
// null page when the page could not be got; true with a page the caller must hand back through
// PutPage. Test FoundChanges before using RootPage.
bool TDataCursor::GetRootPage(TPage*& RootPage, bool& FoundChanges) {
  RootPage = nullptr;
  FoundChanges = false;
  const int32_t root = GetRootPageNumber();
  if (root == 0) return false;
  if (!GetPage(root, RootPage)) {
    FoundChanges = true;
    RootPage = nullptr;
    return true;
  }
  const uint8_t type = RootPage->GetPageType();
  // An empty index is told by root number 0, so a root page without keys counts as damage, as does
  // a page of a non-root type. The page is put back first because RaiseError leaves the method.
  if ((type != kRootBranchPage && type != kRootLeafPage) || RootPage->GetNumberOfKeys() == 0) {
    PutPage(RootPage);
    RootPage = nullptr;
    RaiseError(NUXTOR_INDEXCORRUPT);
  }
  return true;
}

// Has no FoundChanges to report, so a failed page read is retried here. The root number is fetched
// again on each pass, which follows a root that has moved in between.
bool TDataCursor::GetDataRootPage(TPage*& RootPage) {
  RootPage = nullptr;
  for (;;) {
    const int32_t root = GetDataRootPageNumber();
    if (root == 0) return false;
    if (GetDataPage(root, RootPage)) break;
  }
  if (RootPage->GetPageType() != kDataPage) {
    PutPage(RootPage);
    RootPage = nullptr;
    RaiseError(NUXTOR_INDEXCORRUPT);
  }
  return true;
}

int32_t TDataCursor::GetNextFreePageNumber() const { return FDataTable->IndexFile().GetNextFreePageNumber(); }

void TDataCursor::SetNextFreePageNumber(int32_t Value) { FDataTable->IndexFile().SetNextFreePageNumber(Value); }

bool TDataCursor::GetNextFreePage(TPage*& Page) {
  return FDataTable->IndexFile().TakeFreePage(this, FIndexPos, Page);
}

bool TDataCursor::GetNextFreeDataPage(TPage*& Page) {
  return FDataTable->IndexFile().TakeFreePage(this, kFullTextIndexPos, Page);
}

void TDataCursor::SetNextFreePage(TPage* Page) { FDataTable->IndexFile().FreePage(Page); }

// ---- Records -------------------------------------------------------------------

std::unique_ptr<TRecord> TDataCursor::CreateRecord() const {
  std::unique_ptr<TRecord> record = FDataTable->CreateRecord();
  // Grows the record to hold the calculated fields but never shrinks it: a stored size of 100 with
  // FRecordSize 120 gives 120, and with FRecordSize 90 stays 100.
  record->SetSize(std::max(FRecordSize, record->Size()));
  return record;
}

bool TDataCursor::GetRecord(int32_t RecordNum, bool ReadAhead, bool AssignNumber, TRecord*& Record,
                            int32_t Direction) {
  // The table's own GetRecord, without its call: every record read of a
  // walk comes this way.
  TBuffer* buffer = nullptr;
  // Stays null when the read fails, so a holder such as THeldRecord has nothing to put back.
  Record = nullptr;
  if (!FDataTable->DataFile().GetBuffer(this, 0, RecordNum, ReadAhead, Direction, buffer)) return false;
  Record = static_cast<TRecord*>(buffer);
  // A deleted slot is not stamped with its number, as GetNextFreeRecord still needs the free-chain
  // link it carries; a cache copy keeps the source record's number.
  if (AssignNumber && !FCacheCopy && Record->Data()[kRecordStatusOffset] != kRecordDeleted) {
    Record->SetOriginalNumber(RecordNum);
  }
  // Room for the calculated fields behind the stored record.
  if (Record->Size() < FRecordSize) Record->SetSize(FRecordSize);
  return true;
}

void TDataCursor::PutRecord(TRecord* Record) { FDataTable->PutRecord(Record); }

// ---- BLOB blocks ---------------------------------------------------------------

int32_t TDataCursor::GetNextFreeBlockNumber() const { return FDataTable->BlobFile().GetNextFreeBlockNumber(); }

void TDataCursor::SetNextFreeBlockNumber(int32_t Value) { FDataTable->BlobFile().SetNextFreeBlockNumber(Value); }

bool TDataCursor::GetNextFreeBlock(TBlock*& Block) { return FDataTable->BlobFile().GetNextFreeBlock(this, Block); }

bool TDataCursor::GetBlock(int32_t BlockNum, int32_t ReadAheadBlocks, TBlock*& BlockToGet) {
  // Set before the call: the table's GetBlock has no parameter for the count, only the cursor
  // itself.
  FReadAheadBlocks = ReadAheadBlocks;
  return FDataTable->GetBlock(this, BlockToGet, BlockNum);
}

void TDataCursor::PutBlock(TBlock* Block) { FDataTable->PutBlock(Block); }

// ---- Data-header counters ------------------------------------------------------

int32_t TDataCursor::GetLastRecordID() const { return FDataTable->DataFile().GetLastRecordID(); }
void TDataCursor::SetLastRecordID(int32_t Value) { FDataTable->DataFile().SetLastRecordID(Value); }
int32_t TDataCursor::GetNextRecordID() { return FDataTable->DataFile().GetNextRecordID(); }

// An open cursor answers from its shared table; a closed one has to fetch the value from the
// server or open the table briefly.
int32_t TDataCursor::GetLastAutoIncID() {
  if (FIsOpen) return FDataTable->DataFile().GetLastAutoIncID();
  return ReadClosedLastAutoIncID();
}

int32_t TDataCursor::ReadClosedLastAutoIncID() {
  if (GetIsRemote()) {
    TDataHeader header;
    std::string password;
    // Only the header is wanted; the password that comes with it is dropped on return.
    RemoteGetDataHeader(header, password);
    return header.LastAutoIncID;
  }
  // Opened shared and as a system open, just for this one read. FDataTable is left alone, so the
  // cursor stays closed.
  TDataTable* table =
      FDataDirectory->OpenDataTable(FTableName, FErrorTableName, false, FTemporary, false, false, true, true);
  int32_t value = 0;
  try {
    value = table->DataFile().GetLastAutoIncID();
  } catch (...) {
    // The table is closed on the failing path too, before the error goes on to the caller.
    FDataDirectory->CloseDataTable(table, false, false, false, true);
    throw;
  }
  FDataDirectory->CloseDataTable(table, false, false, false, true);
  return value;
}

// Unlike GetLastAutoIncID, there is no path for a closed cursor: FDataTable must be set.
void TDataCursor::SetLastAutoIncID(int32_t Value) { FDataTable->DataFile().SetLastAutoIncID(Value); }
int32_t TDataCursor::GetLastBlobSignature() const { return FDataTable->DataFile().GetLastBlobSignature(); }
void TDataCursor::SetLastBlobSignature(int32_t Value) { FDataTable->DataFile().SetLastBlobSignature(Value); }
int32_t TDataCursor::GetNextBlobSignature() { return FDataTable->DataFile().GetNextBlobSignature(); }
// May name a slot past the used ones, meaning the free chain is empty. With 10 slots used, 11
// makes GetNextFreeRecord extend the file, while 4 makes it reuse deleted slot 4.
int32_t TDataCursor::GetNextFreeRecordNumber() const { return FDataTable->DataFile().GetNextFreeRecordNumber(); }
void TDataCursor::SetNextFreeRecordNumber(int32_t Value) { FDataTable->DataFile().SetNextFreeRecordNumber(Value); }

}  // namespace nuxtor
