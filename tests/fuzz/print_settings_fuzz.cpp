// A format's print settings come from disk as an 820-byte ".PFG" record
// (copied between companies, or damaged) and from `layouttool pfg write` as
// JSON: any record must decode to settings that encode and decode to the
// same settings and survive the JSON form unchanged; any JSON must give
// settings or EFormatJsonError, and settings it gives must survive the
// record and the JSON form unchanged.
// Input: a mode byte (even: the record, odd: JSON), then the bytes; a short
// record is padded with zeros.
#include <QByteArray>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/print_formats.h"
#include "printing/format_json.h"

namespace {

void CheckRoundTrips(const RegConfigPrint& config) {
  const std::array<uint8_t, kRegConfigPrintSize> record = EncodeConfigPrint(config);
  if (!(DecodeConfigPrint(record) == config)) std::abort();
  try {
    if (!(ConfigPrintFromJson(ConfigPrintToJson(config)) == config)) std::abort();
  } catch (const EFormatJsonError&) {
    std::abort();  // what was written must read back
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  if ((data[0] & 1) == 0) {
    std::array<uint8_t, kRegConfigPrintSize> record{};
    for (std::size_t i = 0; i < bytes.size() && i < record.size(); ++i) record[i] = bytes[i];
    CheckRoundTrips(DecodeConfigPrint(record));
    return 0;
  }
  RegConfigPrint config;
  try {
    config = ConfigPrintFromJson(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
  } catch (const EFormatJsonError&) {
    return 0;
  }
  CheckRoundTrips(config);
  return 0;
}
