// Shift files written record by record in the point-of-sale program's
// layout, and the cash count's context of the tests: dollars as the first
// foreign currency, no second one.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/record_bytes.h"
#include "engine/storage/byte_order.h"
#include "reports/cash_count.h"
#include "reports/shift_file.h"

namespace shift_test {

inline Currency C(const char* text) { return Currency::Parse(text); }

// Writes records of the point-of-sale program's layout.
class TShiftBuilder {
 public:
  // Room for every record a test writes, so spans into earlier records stay
  // valid.
  TShiftBuilder() { bytes.reserve(TShiftFile::kRecordSize * 16); }
  std::vector<uint8_t> bytes;

  std::span<uint8_t> Record(uint8_t kind) {
    bytes.resize(bytes.size() + TShiftFile::kRecordSize, 0);
    auto r = std::span<uint8_t>(bytes).last(TShiftFile::kRecordSize);
    nuxtor::WriteU8(r, 1, kind);
    return r;
  }
  static void Amount(std::span<uint8_t> r, std::size_t offset, const char* value) {
    WriteDoubleAmount(r, offset, C(value));
  }
  static void Payment(std::span<uint8_t> r, bool change, int entry, const std::string& code, const char* monto,
                      const char* bolivares = "0", const char* tercero = "0", uint8_t origen = 1) {
    const std::size_t at = (change ? 7936 : 4336) + (entry - 1) * 72;
    nuxtor::WriteU8(r, at, origen);
    WriteShortText(r, at + 1, 5, code);
    Amount(r, at + 8, monto);
    Amount(r, at + 16, bolivares);
    Amount(r, at + 24, tercero);
  }
  // The cut of the drawer example: opening 100.00 Bs and 10.00 USD,
  // entries 50.00 Bs, cash 500.00, a USD form of 20.00 at `usd_entry`,
  // change 5.00 Bs and 1.00 USD.
  std::span<uint8_t> ExampleCut(int usd_entry = 2, const std::string& name = "Turno 1") {
    auto r = Record(0);
    WriteShortText(r, 12, 255, name);
    WriteShortText(r, 268, 255, "CAJA01");
    WriteShortText(r, 780, 255, "María Pérez");
    nuxtor::WriteDouble(r, 1040, 46000);
    nuxtor::WriteDouble(r, 1056, 0.375);
    Amount(r, 1072, "100");
    Amount(r, 1080, "10");
    Amount(r, 1096, "50");
    Amount(r, 1192, "500");
    Amount(r, 1272, "500");
    Payment(r, false, usd_entry, "USD", "20", "730");
    Payment(r, true, 1, "0", "1", "5", "0", 0);
    return r;
  }
  void Movement(const char* national, const std::string& text) {
    auto r = Record(1);
    Amount(r, 1072, national);
    WriteShortText(r, 1360, 100, text);
  }
};

inline TCashCountContext Context() {
  TCashCountContext c;
  c.ParamMoneda[0] = {"2", "Dólares", "$"};
  c.ParamMoneda[1] = {"0", "", ""};
  c.FormaPago = [](const std::string& code) -> std::optional<TFormaPagoInfo> {
    if (code == "USD") return TFormaPagoInfo{"Dólares en efectivo", 3, "2"};
    if (code.rfind("F", 0) == 0) return TFormaPagoInfo{"Forma " + code, 1, "1"};
    return std::nullopt;
  };
  return c;
}

}  // namespace shift_test
