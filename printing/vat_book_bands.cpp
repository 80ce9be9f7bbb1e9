/*
 * Hooks a VAT book into the report runner through callbacks on the layout's sub-detail bands. The
 * Tag 4 callbacks choose a row through job.PosItem, print it and feed its amounts to the book's
 * totals. Binding that row's values may raise book.NSeriales, which makes the Tag 5 band ask for a
 * line beneath it. The page counter and the placing flag are shared by the band and page
 * callbacks. Job and book are captured by address, so both must outlive the run.
 */
#include "printing/vat_book_bands.h"

#include <memory>

#include "printing/band_events.h"
#include "printing/export.h"
#include "printing/print_job.h"
#include "printing/value_binder.h"
#include "printing/vat_book.h"

namespace {

const QString kWithholdingName = QStringLiteral("DetalledeRetenciones_5");

QString ExisteBandaRetencion(const LayoutDocument& document) {
  for (const LayoutBand& band : document.Bands) {
    if (band.Name == kWithholdingName) return kWithholdingName;
    for (const LayoutComponent& component : band.Components)
      if (component.Name == kWithholdingName) return kWithholdingName;
  }
  return {};
}

// PosItem moves on here, before the band prints, so later code must take the row from NodoLibro.
// With one row per tax, a row at position 3 with taxes 15 and 8 is first chosen with SignoNodo 0
// and PosItem stays 3; the next call finds FirstNodo false, keeps SignoNodo 1 and moves to 4.
void RowNeedData(TPrintJob& job, TVatBook& book, bool& more) {
  more = job.PosItem >= 0 && job.PosItem < static_cast<int>(book.ListaLibros.size());
  if (!more) return;
  book.SelectRow(static_cast<std::size_t>(job.PosItem));
  TNodoLibro& row = *book.NodoLibro();
  row.SignoNodo = 1;
  if (book.AlwaysMonedaNacional() && row.FirstNodo) {
    // One row per tax: the first showing stands for tax 1 (or the only
    // tax), a second one for tax 2 when the row has both.
    row.FirstNodo = false;
    row.SignoNodo = 0;
    if (row.NodoImpuesto1 == Currency() || row.NodoImpuesto2 == Currency()) ++job.PosItem;
  } else {
    ++job.PosItem;
  }
}

void RowAfterPrint(TPrintJob& job, TVatBook& book, LayoutBand& band, bool printed) {
  if (!printed) return;
  ExportLineaDeDatos(job, band);
  ++job.FormatEnc.TotalItems;
  for (const LayoutComponent& component : band.Components) {
    if (component.Class != ComponentClass::Label) continue;
    const TComponentReading reading = ReadComponent(component);
    if (reading.Role != TComponentRole::Value || reading.Group != 1) continue;
    // Variable 15 is a rate, so it stays out of the sums.
    switch (reading.Index) {
      case 12:
      case 13:
      case 14:
      case 16:
      case 17: book.InsertarTotalesLibro(reading.Index, component); break;
      default: break;
    }
  }
}

}  // namespace

void BindVatBookBands(TBandEvents& events, TPrintJob& job, ReportRunner& runner) {
  TVatBook* book = job.LibroIVA;
  if (!book) return;
  LayoutDocument& document = runner.Document();
  book->ExisteBandaRetencion = ExisteBandaRetencion(document);
  // Rows placed on the current page, for the format's rows per page; a row
  // being placed when a page starts counts on that page.
  auto on_page = std::make_shared<int>(0);
  auto placing = std::make_shared<bool>(false);
  const int per_page = job.NodoLocal ? job.NodoLocal->DataFile.NEtiquetasLinea : 0;
  for (std::size_t b = 0; b < document.Bands.size(); ++b) {
    const LayoutBand& band = document.Bands[b];
    if (band.Type != BandType::SubDetail) continue;
    const int n = static_cast<int>(b);
    if (band.Tag == 4) {
      runner.SetNeedData(n, [&job, book](bool& more) { RowNeedData(job, *book, more); });
      runner.SetBandBeforePrint(n, [&events, &runner, book, on_page, placing, per_page](LayoutBand& band, bool& print) {
        // The page breaks while placing is still false, so the start-page callback counts no row
        // and the increment below makes this row the first. A limit of 0 or 1 turns the check off.
        if (per_page > 1 && *on_page == per_page) {
          *on_page = 0;
          runner.NewPage();
        }
        // Cleared before the row's values are bound, or a withholding line still pending from the
        // row before would print under this one.
        book->NSeriales = 0;
        print = book->NodoLibro() != nullptr;
        if (!print) return;
        events.TitleBandaBeforePrint(band);
        ++*on_page;
        *placing = true;
      });
      runner.SetBandAfterPrint(n, [&job, book, placing](LayoutBand& band, bool printed) {
        *placing = false;
        RowAfterPrint(job, *book, band, printed);
      });
    } else if (band.Tag == 5) {
      runner.SetNeedData(n, [book](bool& more) { more = book->NSeriales > 0; });
      runner.SetBandBeforePrint(n, [&events, book](LayoutBand& band, bool& print) {
        print = true;
        // Must be 0 before the values are bound, since they read it to tell this band from the row
        // band.
        book->FactorBanda = 0;
        events.TitleBandaBeforePrint(band);
      });
      runner.SetBandAfterPrint(n, [&job, book](LayoutBand& band, bool printed) {
        if (printed) ExportLineaDeDatos(job, band);
        if (printed) --book->NSeriales;
        book->FactorBanda = 1;
      });
    }
  }
  const auto previous = runner.BeforePrint;
  runner.BeforePrint = [&job, book, previous, on_page, placing](ReportRunner& r) {
    if (previous) previous(r);
    book->InitNodosIVA();
    job.PosItem = 0;
    *on_page = 0;
    *placing = false;
  };
  const auto previous_page = runner.OnStartPage;
  runner.OnStartPage = [previous_page, on_page, placing](ReportRunner& r) {
    if (previous_page) previous_page(r);
    *on_page = *placing ? 1 : 0;
  };
}
