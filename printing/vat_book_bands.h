// The bands of a VAT book layout (kinds 25 and 26): the row band (a
// sub-detail band with Tag 4) prints once per book row, twice for a row
// with both taxes when the layout prints one row per tax; the withholding
// band (Tag 5) prints under a row that has an amount withheld, with the
// band factor 0 so that its columns add nothing to the totals. With the
// format's NEtiquetasLinea above 1, a page holds at most that many rows.
#pragma once

class TBandEvents;
class TPrintJob;
class ReportRunner;

// Binds the book's sub-detail bands of the runner's layout (replacing what
// the generic binding set) and resets the book at the start of every pass.
// Nothing for a job without LibroIVA.
void BindVatBookBands(TBandEvents& events, TPrintJob& job, ReportRunner& runner);
