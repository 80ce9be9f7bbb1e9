// The advance a customer leaves from an invoice's change: one kind-6
// receivable transaction, posted by LedgerQueuePoster as the last step of
// the invoice's own posting, inside its transaction. A failure of the
// advance rolls the invoice back with it (the numbers drawn given back);
// nothing modal runs meanwhile.
//
// No Qt.
#pragma once

#include "core/document_records.h"
#include "documents/sales/sales_header_builder.h"

class PostingRun;
class TKelvoDataModules;

// Adds to `run` the step that posts the advance of `vuelto` for the
// invoice's customer under the invoice's number. The tables the advance
// writes are opened here, before the run starts its transaction, and
// closed with the run. REQUIRES: EsAdelantoXCambio holds for `vuelto`.
void AgregarAdelantoXCambio(PostingRun& run, TKelvoDataModules& modules, const RegNodoVuelto& vuelto,
                            const TAdelantoContext& context);
