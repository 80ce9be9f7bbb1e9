// The advance a customer leaves from an invoice's change (or a supplier
// keeps from a purchase's): one kind-6 receivable (payable) transaction, posted by LedgerQueuePoster as the last step of
// the invoice's own posting, inside its transaction. A failure of the
// advance rolls the invoice back with it (the numbers drawn given back);
// nothing modal runs meanwhile: the invoice window shows the queue's window
// without a modal loop.
//
// No Qt.
#pragma once

#include <functional>
#include <memory>

#include "core/document_records.h"
#include "documents/sales/sales_header_builder.h"

class LedgerQueuePoster;
class PostingRun;
class TKelvoDataModules;

// Posts the queue it is given (shown in the queue's window by the invoice
// window); answers whether it posted, with the reason in `error`.
using TAdelantoQueueRunner = std::function<bool(std::unique_ptr<LedgerQueuePoster> queue, std::string& error)>;

// The ledger an advance is left in: the customer's receivables (an
// invoice's change) or the supplier's payables (a purchase's change).
struct TAdelantoLedger {
  const char* Prefijo;  // PrefijoCx
  const char* Tabla;
};
inline constexpr TAdelantoLedger kAdelantoCliente{"FCC", "Scuentasxcobrar"};
inline constexpr TAdelantoLedger kAdelantoProveedor{"FCP", "Scuentasxpagar"};

// Adds to `run` the step that posts the advance of `vuelto` for the
// document's customer or supplier (its Responsable) under the document's
// number, in `ledger`. The tables the advance writes are opened here,
// before the run starts its transaction, and closed with the run. Without
// `runner` the queue posts unseen.
// REQUIRES: EsAdelantoXCambio holds for `vuelto`.
void AgregarAdelantoXCambio(PostingRun& run, TKelvoDataModules& modules, const RegNodoVuelto& vuelto,
                            const TAdelantoContext& context, TAdelantoQueueRunner runner = {},
                            TAdelantoLedger ledger = kAdelantoCliente);
