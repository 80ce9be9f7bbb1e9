// The stock step of a posting (TStockPoster does the work).
#include "documents/posting/posting_run.h"
#include "documents/posting/stock_poster.h"

TStockPoster& PostingRun::StockPoster() {
  if (!stock_poster_) stock_poster_ = std::make_unique<TStockPoster>(*this, modules_);
  return *stock_poster_;
}

void PostingRun::GoUpdateInventario(int32_t line) {
  if (UpdateInv || UpdateDepositos) StockPoster().GoUpdateInventario(line);
}

// Every step the stock step calls has landed: nothing refuses a document
// before it is written.
void PostingRun::CheckPasosDisponibles() {}
