// TWithholdingVoucherRun: which vouchers print with which layouts, without
// the print engine. The parties and vouchers come from the block the
// launcher fills (the same filters as the withholding reports); an
// ordinary voucher prints with the layouts its kind names, else with those
// marked DefaultRetencion; a tax-1 voucher with every layout of its list
// (the special list on the supplier side). The print seam answers whether
// to go on (ContinuarImpresion); a stop ends the whole run.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/print_formats.h"
#include "reports/runner/ledger_source.h"

// The entries of `list` one voucher uses (OkFormato).
std::vector<const RegLoadFormatos*> VoucherLayouts(const TListaFormatos& list, bool by_kind,
                                                   const std::string& kind_layout);

class TWithholdingVoucherRun {
 public:
  using TPrint = std::function<bool(const TLedgerRow& voucher, const RegLoadFormatos& layout)>;

  // `kind_layouts`: the layout name of each withholding kind
  // (FRET_FORMATOIMPRESION, or FRET_FORMATOIMPRESIONCXP for suppliers).
  TWithholdingVoucherRun(const TReportBlock& block, const TListaFormatos& layouts, const TListaFormatos* special,
                         std::map<std::string, std::string> kind_layouts);

  // Prints every voucher that passes; false when the user stopped it.
  bool Run(const TPrint& print, TReportProgress& progress);

 private:
  const TReportBlock& block_;
  const TListaFormatos& layouts_;
  const TListaFormatos* special_;
  std::map<std::string, std::string> kind_layouts_;
};
