// What the sales totals window reads outside its amounts, with no widget:
// the payments of a stored return rebuilt within its net, and the two lines
// of the customer display. The layout write, memos, default comment and
// stored amount texts are shared with the supplier documents'
// (documents/framework/totals_storage.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/document_records.h"
#include "core/money.h"
#include "documents/framework/totals_storage.h"
#include "documents/sales/totals_layout.h"

namespace nuxtor {
class TNUXTORTable;
}
class TTotalVentasCalculator;

// ---- The payments of a stored return.
// What the payment window answers about a stored line.
struct TReturnPaymentNames {
  // IndexComboPago and NamePago of a stored kind.
  std::function<int32_t(uint8_t origin, int32_t kind, std::string& name)> RealIndex;
  // The bank or card description of a line with a bank code.
  std::function<std::string(uint8_t origin, int32_t index, const std::string& code, int32_t kind)> Descripcion;
  // Whether the kind of a line counts in the document's total (a VAT
  // withholding line of origin 0 and kind 4 does).
  std::function<Currency(const RegFormadePago& entry)> MontoPorcent;
  // PG_MONEDATIPO of a user payment form; none when it is not in SFormasPago.
  std::function<std::optional<uint8_t>(int32_t kind)> MonedaTipo;
};
struct TReturnPayments {
  std::vector<TRegMontoCancelado> Lines;  // in stored order
  Currency Total;                          // in the payment currency
};
// Every stored entry with an amount above 0, each lowered so that the sum
// never passes `net` × `factor`.
TReturnPayments RebuildReturnPayments(const AFormadePago& stored, Currency net, Currency factor,
                                      const TReturnPaymentNames& names);

// ---- Customer display.
// The two lines for display index `index`: 0 discount 1, 1 discount 2, 2
// freight, 3 tax 1, 4 tax 2, 5 the amount paid, 255 the total.
std::pair<std::string, std::string> VisorLines(uint8_t index, const TTotalVentasCalculator& calc,
                                               const std::string& caption_tax1, const std::string& caption_tax2);
