// A shift file is the point-of-sale program's: any bytes must end either in
// a refusal with its message and no record, or in records that the cash
// count lists, shows and consolidates without failing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>

#include "reports/cash_count.h"
#include "reports/cash_count_ticket.h"
#include "reports/shift_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TShiftContents contents = TShiftFile::Read(std::span<const uint8_t>(data, size), "FUZZ.CFG");
  if (contents.Refused) {
    if (!contents.Records.empty() || contents.Warning.empty()) std::abort();
    return 0;
  }
  if (size % TShiftFile::kRecordSize != 0 && contents.Warning.empty()) std::abort();
  for (const TShiftRecord& record : contents.Records) {
    if (record.Data.TipoRecord > 1) std::abort();
  }
  TCashCountContext context;
  context.ParamMoneda[0] = {"2", "Dólares", "$"};
  TCashCount count(context);
  try {
    count.Load(std::move(contents));
    for (std::size_t i = 0; i < count.Cortes().size(); ++i) count.ShowCut(i);
    count.Consolidate();
    TCashCountTicket::Lines(count, 73);
  } catch (const std::overflow_error&) {
    // Sums beyond the amount range are refused with the amount's message.
  }
  return 0;
}
