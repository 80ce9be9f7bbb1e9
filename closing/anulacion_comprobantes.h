// The accounting vouchers that guard an annulment: every "*.CON" file of
// the data folder holds 2,400-byte voucher records, of which only the first
// is read, and of it only the voucher type (byte 1) and the date up to
// which it has been posted to accounting (a double at byte 2,392). A sales
// document dated on or before the date of a sales voucher (type 2), or a
// purchase on or before that of a purchase voucher (type 1), has reached
// the books and may no longer be annulled.
//
// A file that cannot be read whole, is shorter than one record or whose
// date is not a number refuses the annulment: a damaged voucher must not
// let a posted document through.
//
// No Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/date_time.h"

// TNodoContabilizado: one voucher file's first record.
struct TNodoContabilizado {
  uint8_t TipoNodo = 0;     // TipoC
  TDateTime LastUpdate = 0;  // UltFechaProceso
};

inline constexpr std::size_t kRegComprobanteSize = 2400;

// "No se puede leer el comprobante contable " + file name.
class EComprobanteIlegible : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The first record of a voucher file's bytes; none when the record is short
// or its date is not a finite number. A voucher of another type, or not yet
// posted (date not above 0), is kept: the caller ignores it.
std::optional<TNodoContabilizado> LeerComprobante(std::span<const uint8_t> bytes);

// Every "*.CON" file (any case) of `folder`, in name order; a damaged one
// raises EComprobanteIlegible naming it. Folders that do not exist hold none.
std::vector<TNodoContabilizado> LeerComprobantes(const std::string& folder);

// VerifyConsolidacion over read vouchers: false when the document of side
// `lado` (0 sale, 2 purchase; returns are never refused) dated `emision`
// is covered by a voucher of its type.
bool FueraDeComprobantes(const std::vector<TNodoContabilizado>& vouchers, int lado, TDateTime emision);
