// Amounts over the document being printed that the value routines share:
// page-footer subtotals, the header's cost totals, charge totals of the
// authorised persons' rows, the running formula totals of a pass, and the
// marker of lines sold by detail units.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "printing/print_job.h"

// Adds a printed formula label's number (its caption read back with the
// shared normalisation, mode 2) to the pass total named after the label;
// 0, or a caption that is not a number, adds nothing.
void InsertarMontoFormula(TPrintJob& job, const LayoutComponent& label);
// Clears the charges of the authorised persons' rows and their total.
void ResetCargos(TPrintJob& job);

// Copies the prices of the batch `lots` stands on into all six price levels
// of `costos` (a product kept by batches sells every level at its batch's
// price).
void CopyBatchPrices(nuxtor::TNUXTORTable& lots, RegCostos& costos);

class TDocumentAmounts {
 public:
  // A field of the settings table (SSistema) as text; nullopt when the
  // table has no such field.
  using SettingsReader = std::function<std::optional<std::string>(const std::string& field)>;

  // `settings` reads the company's settings table when unset.
  explicit TDocumentAmounts(TPrintJob& job, SettingsReader settings = {});

  // A field of the settings table as text (nullopt: none).
  std::optional<std::string> Setting(const std::string& field) const { return settings_(field); }
  // The balance of a customer's (owner 1) or supplier's (owner 0) entries:
  // selection 1 documents less credit notes, 0 advances, 2 type-11 entries;
  // field 0 the document balances, 1 the foreign-currency ones. The ledger's
  // index and range are restored on every path. Raises on a read failure.
  double GetSaldoCuenta(const std::string& code, int owner, int selection, int field);
  // Page-footer subtotal of `variable` for a component of `document`: a
  // component on any other band answers `incoming`.
  // Each line's cost times quantity is the fixed-point product the line
  // itself shows, so the footer adds up to the cent of the lines above it.
  Currency GetSubTotal(int variable, const LayoutDocument& document, const LayoutComponent& component,
                       Currency incoming);
  // The charge total named by `text` from its sixth character on.
  double GetSubTotalAutorizado(const QString& text) const;
  // The 1-based position of the first line of product `code` (ignoring
  // case) bought by the authorised person now current in the persons
  // table; −1 when there is none.
  int FindLotePos(const QString& code) const;
  // Loads the job's CostosProducto with the product's cost record (from
  // the statistics table, key "B" and the code); false, with the record
  // cleared, when the product has none.
  bool GetBlobCosto(const std::string& code);
  // A price of line `line_index` (0-based) at level `level` (1-6): what 0
  // without taxes, 1 with taxes, 2 and 3 the same in dollars when
  // `dollars`. The line's prices are loaded once per line (CostosHasLoad).
  double ReadRegistroBlob(bool from_line, int what, int level, int line_index, bool dollars);
  // "NAME_DETALLE" of the settings when the flag is set and the field
  // exists and is not empty, else "*"; empty without the flag.
  QString GetNameDetalladas(bool flag);
  // Fills the job's ListaPartesLoadGuia with the lines of the guide
  // document at check-list entry `line_index` (0-based) and answers their
  // number; each line added numbers the document's NoItems. A stored guide
  // (NoDocumentoGuiaDespacho) reads its marked products; a guide being
  // dispatched reads the invoice's item lines with the quantities of
  // ListaPartesGuia (the line's own quantity when the list has none), and
  // leaves out lines of quantity 0. Indexes and ranges are restored on
  // every path; a read failure passes on.
  int LoadDetalleGuia(int line_index);
  // The header's TotalCosto and TotalCostoReal from the lines (every line
  // object, merged ones too), each product rounded to four decimals.
  void MakeEncabezadoTotal();
  // "_" + base + "__" + a random number + "_2_1", not yet used in `document`.
  static QString GetNameLabel(const QString& base, const LayoutDocument& document,
                              const std::function<int32_t()>& random);

 private:
  TPrintJob& job_;
  SettingsReader settings_;
};
