// The band events of a print job's layout: which list each sub-detail band
// walks (by its Tag and the document kind), whether a band prints, and the
// filling of its components through the value binder.
//
//   Tag 4   document lines (table records for table-driven layouts, rows
//           of labels for kinds 21 and 22; the
//           checked invoices of a dispatch guide's check list, which ends
//           with an entry naming none, as every line list; account
//           lines for kinds 18-20; "GASTOS" and "PAGOS" bands print nothing;
//           the withheld documents of a VAT withholding voucher, kind 35)
//   Tag 5   the serials of the line being printed; for a dispatch guide
//           (kind 27) the guide lines of the invoice being printed
//   Tag 6   the parts of a composite line
//   Tag 7   the customer's authorised persons
//   Tag 10  the sizes merged into the line being printed
// Title, page-header, page-footer and summary bands are filled; the others
// print as designed. The VAT books (kinds 25, 26) walk their rows and
// withholdings (vat_book_bands.h).
//
// Walking state is reset at the start of every pass, page counters at the
// start of every page. `PosItem` (the job's) advances in the lines' need
// data, so handlers work on entry PosItem − 1.
#pragma once

#include <QString>
#include <map>
#include <memory>
#include <vector>

#include "printing/print_job.h"

class TBandEvents {
 public:
  TBandEvents(TPrintJob& job, ReportRunner& runner);

  // Binds the handlers of every band (AssignBandasEventos).
  void AssignBandasEventos();

  // Fills a band's components in their order.
  void TitleBandaBeforePrint(LayoutBand& band);

  // Merges the later lines of the same product and prices into line
  // `index` (0-based) and sets the job's ListaDeTallas.
  void AcumulaTallas(std::size_t index);

  // Whether the layout has a size band, an authorised-persons band.
  bool ExisteBandaTallas() const { return existe_banda_tallas_; }
  bool ExisteBandaAuto() const { return existe_banda_auto_; }

 private:
  // The line at PosItem − 1, or null.
  RegItemsProducto* CurrentLine() const;
  void StartPass();
  void Fill(LayoutBand& band, bool& print);

  void ProductosSubDetalle(bool& more);
  void TitleProductosBeforePrint(LayoutBand& band, bool& print);
  void BandaProductosAfterPrint(LayoutBand& band, bool printed);

  void BandaProductosGuiaDespacho(LayoutBand& band, bool& print);
  void SearchCaptionSeriales(int band);
  void BandaSerialesBeforePrint(LayoutBand& band, bool& print);
  void GetPartesDelCompuesto(const RegItemsProducto& line);
  void BandaPartesBeforePrint(LayoutBand& band, bool& print);
  void SetArchivoAutorizados();
  void BandaAutorizadosBeforePrint(LayoutBand& band, bool& print);
  void BandaAutorizadosAfterPrint();

  TPrintJob& job_;
  ReportRunner& runner_;
  bool lines_from_table_ = false;  // a table-driven layout (FromFileUpdate)
  bool existe_banda_tallas_ = false;
  bool existe_banda_auto_ = false;

  // Walking state of one pass.
  int n_seriales_ = 0;
  int n_partes_ = 0;
  std::size_t actual_serial_ = 0;
  int n_record_autorizado_ = 0;
  int numero_items_actual_ = 0;
  int numero_auto_actual_ = 0;
  // A line or person band that printed is being placed: a page it starts
  // counts it.
  bool line_in_progress_ = false;
  bool person_in_progress_ = false;
  std::size_t actual_cuenta_ = 0;
  // The serial label (group 2, the kind's serial variable) of the serial
  // band, and the serials of each line key, in list order, built once per
  // pass.
  const LayoutComponent* serial_label_ = nullptr;
  std::map<int32_t, std::vector<std::size_t>> serials_by_line_;
  bool serials_indexed_ = false;
  // Part nodes chosen for the current composite line, and printed.
  std::vector<bool> parte_selected_;
  std::vector<bool> parte_printed_;
};

// Installs the band events as the print jobs' band binder.
void InstallBandEvents();
