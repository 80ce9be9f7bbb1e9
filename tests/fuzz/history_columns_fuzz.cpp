// A history column settings file ("Historico" + origin + ".qz") lives in the
// program's Metrics folder, where it can be edited by hand: any bytes must
// load, and every column the view then draws must have a valid id.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "inquiry/history/history_columns.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  THistoryColumns columns;
  columns.SetOrigin(0);
  columns.LoadFromText(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto shown = columns.Columns();
  if (shown.size() > THistoryColumns::kMaxEntries) std::abort();
  for (const THistoryColumn& column : shown)
    if (column.Id < 0 || column.Id >= THistoryColumns::kColumnCount) std::abort();
  if (columns.EditFont < 6 || columns.EditFont > 12) std::abort();
  return columns.SaveText().empty() ? 1 : 0;
}
