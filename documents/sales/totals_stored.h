// What the sales totals window reads and writes outside its amounts, with
// no widget: the user's field layout in the users table, the comment and
// address memos of a stored document, the default comment file, the texts
// of a stored discount or freight, the payments of a stored return rebuilt
// within its net, and the two lines of the customer display.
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
#include "documents/sales/totals_layout.h"

namespace nuxtor {
class TNUXTORTable;
}
class TTotalVentasCalculator;

// ---- The user's layout.
struct TLayoutWrite {
  bool Found = false;    // the user's row was there
  bool Written = false;  // the masks are stored
  std::string Error;     // the engine's message when writing failed ("" when it was already shown)
};
// Stores `shown` and `read_only` into entry `index` of the FlagTransaccion
// of user `user` (index "CODIGO" of `users`): the row is locked, the whole
// 19,778 bytes read (a short value reads as zeros past its end), offsets 12
// to 27 of the entry set and the 19,778 bytes written back. Nothing else
// changes; a user that is not found writes nothing. The table is opened
// when closed (and closed again), else refreshed; its index is put back.
TLayoutWrite WriteTotalsLayout(nuxtor::TNUXTORTable& users, const std::string& user, int index,
                               const TMaskPair& shown, const TMaskPair& read_only);

// ---- Memos and the default comment.
// The lines of a stored memo value (Windows-1252): at most 32,767 bytes,
// split at CR and LF, the lines whose trimmed text is not empty while
// fewer than 21 were taken, then a last line without a line break when its
// trimmed text is not empty. Lines keep their own spaces.
std::vector<std::string> MemoLines(std::span<const uint8_t> blob);
// The default comment of document kind `kind` (at most 10 lines); none
// when neither "Detalle" + kind + ".qz" nor "Detalle.qz" exists.
std::optional<std::vector<std::string>> DefaultComment(int kind);

// ---- A stored discount, freight or amount.
// Origin not 0: the amount; else the percentage followed by "%".
std::string StoredAmountText(int32_t origin, Currency amount, Currency percent);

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
