// What the totals windows (sales and supplier documents) read and write
// outside their amounts, with no widget: the user's field layout in the
// users table, the lines of a stored memo, the default comment file and the
// text of a stored discount or freight.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/money.h"
#include "documents/framework/totals_masks.h"

namespace nuxtor {
class TNUXTORTable;
}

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
// On a failure the row stays as it was.
TLayoutWrite WriteTotalsLayout(nuxtor::TNUXTORTable& users, const std::string& user, int index,
                               const TMaskPair& shown, const TMaskPair& read_only);
// The same for a window with one mask of each: offsets 12 and 16 only; the
// second masks (20 to 27) stay as they were read.
TLayoutWrite WriteTotalsLayout(nuxtor::TNUXTORTable& users, const std::string& user, int index, int32_t shown,
                               int32_t read_only);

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
// Origin not 0: the amount ("%20.<d>N", trimmed); else the percentage
// followed by "%".
std::string StoredAmountText(int32_t origin, Currency amount, Currency percent);
