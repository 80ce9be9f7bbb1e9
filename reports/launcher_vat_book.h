// PrintLauncherVatBook: what the sales and the purchase launchers do alike
// when the clerk chose a stored format for the VAT book. The dates come
// from the launcher's boxes (an empty box is the period's end), a date that
// is not one is said and nothing runs; the book's rows are selected with a
// progress the clerk may stop (then nothing more, no message); the rows'
// records, the entries and the party master are opened as cursors of the
// book's own; the print goes through VatBookJob, whose failure is shown.
// An export writes the typed name in the chosen format to the reports'
// folder; the launcher says where, as after its other exports.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "core/money.h"
#include "printing/vat_book.h"
#include "printing/vat_book_job.h"
#include "reports/runner/vat_book_selection.h"

struct RegLoadFormatos;
class TKelvoDataModules;
class TPrintJob;

struct TLauncherVatBook {
  RegLoadFormatos* Format = nullptr;  // the chosen stored format; not owned
  std::string DesdeText, HastaText;   // the "Fecha Desde" and "Fecha Hasta" boxes
  // The selection's filters and flags; the dates and the side are set here.
  TVatBookSelectionOptions Options;
  QString Serie = QStringLiteral("@");  // sales: the vouchers' series ("@" all)
  bool LoadRetenciones = false;         // IncludeRetOutRange
  TVatBookSettings Settings;            // the book's settings (AbreNC, MODO_IVA, …)
  int Output = 0;                       // 0 preview, 1 printer, 2-8 a file of that output
  std::string FileName;                 // a file's name as typed in the export panel
  std::string Title;                    // the progress' caption
  std::function<void(TPrintJob&)> Prepare;
};

// The book's total (the engine's TotIVAVentas, 0 when nothing printed),
// whether it printed and the file written.
TVatBookResult PrintLauncherVatBook(TKelvoDataModules& modules, TLauncherVatBook book);
