/*
 * Runs one VAT book from request to result. It changes the global period texts and the format's
 * flags under a guard, builds the book, adds the withholding vouchers to its rows and prints
 * through a TPrintJob that points at the book. The guard is declared first and so destroyed last,
 * after the job and the book.
 */
#include "printing/vat_book_job.h"

#include <stdexcept>
#include <utility>

#include "core/pascal_format.h"
#include "core/print_formats.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "printing/print_job.h"

namespace {

// Puts the period texts and the format's flags back when the job ends.
class TRestore {
 public:
  explicit TRestore(RegLoadFormatos& format)
      : format_(format),
        init_(Settings().FechaInitPeriodo),
        fin_(Settings().FechaFinPeriodo),
        always_(format.DataFile.AlwaysMonedaNacional),
        disk_(format.DataFile.SalidaADisco) {}
  ~TRestore() {
    Settings().FechaInitPeriodo = init_;
    Settings().FechaFinPeriodo = fin_;
    format_.DataFile.AlwaysMonedaNacional = always_;
    format_.DataFile.SalidaADisco = disk_;
  }
  // A copy would put the values back a second time, at the end of its own life.
  TRestore(const TRestore&) = delete;
  TRestore& operator=(const TRestore&) = delete;

 private:
  RegLoadFormatos& format_;
  std::string init_, fin_;
  bool always_, disk_;
};

}  // namespace

TVatBookResult VatBookJob(TVatBookRequest request) {
  if (!request.Format) throw std::invalid_argument("VatBookJob: sin formato");
  RegLoadFormatos& format = *request.Format;
  TRestore restore(format);
  Settings().FechaInitPeriodo = DateToStr(request.Desde);
  Settings().FechaFinPeriodo = DateToStr(request.Hasta);
  const bool reduced = request.Settings.ModoIva == "1" || request.Settings.ModoIva == "2";
  // The option can only be switched off here; a format that has it off keeps it off in every mode.
  if (!reduced) format.DataFile.AlwaysMonedaNacional = false;
  if (request.ToFile) format.DataFile.SalidaADisco = true;
  request.Settings.AlwaysMonedaNacional = format.DataFile.AlwaysMonedaNacional;
  if (request.Kind == 25) {
    // Purchase voucher rows print their number after the first date's
    // year and month.
    int year = 0, month = 0, day = 0;
    // A first date in March 2024 gives the prefix "202403", which VoucherValue puts before the
    // voucher number.
    DecodeDate(request.Desde, year, month, day);
    request.Settings.PrefijoFechaRet =
        QStringLiteral("%1%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
  }

  TVatBook book(request.Kind, std::move(request.Settings), request.Source);
  book.ListaLibros = std::move(request.Rows);
  if (request.Retenciones) {
    book.OkLoadRetencionesIVA = book.LoadRetencionesOtroPeriodo(*request.Retenciones, book.Letter(), request.Serie,
                                                                request.LoadRetenciones, request.Desde, request.Hasta);
  }
  // Matching must come first: it marks the vouchers that belong to a row, and the insertion turns
  // those left unmarked into rows. Reversed, every voucher would get a row of its own.
  if (book.OkLoadRetencionesIVA) {
    book.GetRealValorRetencion();
    book.InsertRetencionAsItem();
  }
  TVatBookResult result;
  // Tested after the insertion, because a period with vouchers but no documents still makes a
  // book.
  if (book.ListaLibros.empty()) {
    UsersMessage(9);
    return result;
  }
  TPrintJob job(PrintJobOptions{&format, true, 0}, request.Data);
  job.SourceOpePrint = request.Kind;
  // The job holds only a pointer, so the book must be declared before it and outlive it.
  job.LibroIVA = &book;
  job.BeforePreview = request.Preview;
  if (request.ToFile) {
    // One export under the typed name in the chosen format, not mailed.
    job.BeforePreview = true;
    job.FileEtiquetasName = request.FileName;
    job.NSalidaDisco = request.FileOutput;
  }
  if (request.Prepare) request.Prepare(job);
  job.Run();
  if (!job.OkImpresion) {
    MessageDlg("Se ha presentado un error durante la impresión del documento\n" + job.ErrorPrintMsg.toStdString(),
               mtError, mbOK);
  }
  result.Printed = job.OkImpresion;
  if (job.OkImpresion) result.File = job.ExportedFile;
  // Filled while printing, by variable 27 of a sales layout or 26 of a purchase layout, so it
  // depends on the layout holding that variable.
  result.TotIVAVentas = book.TotIVAVentas;
  return result;
}
