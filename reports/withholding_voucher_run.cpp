/*
 * Chooses the vouchers to print and pairs each with its layouts. The run reads the parties, then
 * their rows within the block's dates, puts the rows in party order and hands each kept row to the
 * print callback once per fitting layout.
 */
#include "reports/withholding_voucher_run.h"

#include <algorithm>
#include <limits>

#include "core/text_codec.h"
#include "reports/runner/report_dates.h"

// Without by_kind every entry fits. With it, a given name is matched regardless of case and an
// empty one selects the DefaultRetencion entries; a name that matches nothing gives an empty
// result, with no fall back to the defaults. The pointers refer into the list, so they last only
// as long as its entries.
std::vector<const RegLoadFormatos*> VoucherLayouts(const TListaFormatos& list, bool by_kind,
                                                   const std::string& kind_layout) {
  std::vector<const RegLoadFormatos*> used;
  for (const auto& entry : list) {
    const RegConfigPrint& c = entry->DataFile;
    const bool fits = !by_kind || (!kind_layout.empty() ? AnsiUpperCase(c.NameReport.str()) == AnsiUpperCase(kind_layout)
                                                        : c.DefaultRetencion);
    if (fits) used.push_back(entry.get());
  }
  return used;
}

// The block and both lists are kept by reference or pointer and must outlive this object; only the
// kind names are owned.
TWithholdingVoucherRun::TWithholdingVoucherRun(const TReportBlock& block, const TListaFormatos& layouts,
                                               const TListaFormatos* special,
                                               std::map<std::string, std::string> kind_layouts)
    : block_(block), layouts_(layouts), special_(special), kind_layouts_(std::move(kind_layouts)) {}

bool TWithholdingVoucherRun::Run(const TPrint& print, TReportProgress& progress) {
  TLedgerSource source(block_);
  const std::vector<TLedgerParty> parties = source.Parties(progress);
  if (progress.Cancelled()) return false;
  // The filter's dates, each end only when given.
  TReportDates dates{std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), {}, {}};
  const std::string format = block_.Text(dll_block::Dll_ActualFormatoFecha);
  const bool month_first = block_.Flag(dll_block::Dll_FechaInglesActivada);
  if (const std::string from = block_.Text(dll_block::Dll_TitleCliente); !from.empty())
    dates.Desde = ParseReportDate(from, format, month_first).value_or(dates.Hasta);
  if (const std::string to = block_.Text(dll_block::Dll_FilterCliente); !to.empty())
    dates.Hasta = ParseReportDate(to, format, month_first).value_or(dates.Desde);
  std::vector<TLedgerRow> rows = source.Rows(parties, true, TLedgerDate::Emission, dates, false, progress);
  if (progress.Cancelled()) return false;
  std::map<std::string, std::size_t> order;
  for (std::size_t i = 0; i < parties.size(); ++i) order[parties[i].Code] = i;
  // Being stable, the sort keeps each party's rows in the order they were read: with parties B, A
  // the rows A1, B1, A2 become B1, A1, A2.
  std::stable_sort(rows.begin(), rows.end(), [&order](const TLedgerRow& x, const TLedgerRow& y) {
    return order[x.Party] < order[y.Party];
  });
  for (const TLedgerRow& row : rows) {
    if (!source.WithholdingKept(row)) continue;
    const bool ordinary = row.Ordinary;
    // The special list serves only a supplier row that isn't ordinary, and only when one was
    // given.
    const TListaFormatos& list = ordinary || source.Clientes() || special_ == nullptr ? layouts_ : *special_;
    std::string name;
    if (ordinary) {
      const auto found = kind_layouts_.find(row.Withholding);
      // A kind without an entry leaves the name empty, which selects the default layouts.
      if (found != kind_layouts_.end()) name = found->second;
    }
    // An ordinary row with no withholding kind isn't matched by kind, so it prints with every
    // layout in the list.
    for (const RegLoadFormatos* layout : VoucherLayouts(list, ordinary && !row.Withholding.empty(), name)) {
      if (!print(row, *layout)) return false;
    }
  }
  // Also reached when no row or layout qualified: true means not stopped, not that something was
  // printed.
  return true;
}
