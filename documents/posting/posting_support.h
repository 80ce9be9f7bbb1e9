// Helpers the posting steps share (not part of the run's interface).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/field_cache.h"
#include "core/date_time.h"
#include "core/money.h"
#include "core/statistics_record.h"
#include "engine/dataset/nuxtor_table.h"

class TKelvoDataModules;
struct RegCostos;
class TSistemaFiles;

namespace posting {

// Field writers of a row being inserted or edited; with `fields`, the
// fields are found through that cache (names are literals).
struct TRowWriter {
  nuxtor::TNUXTORTable& table;
  TFieldCache* fields = nullptr;
  void S(const char* name, std::string_view value) { Field(name).SetAsString(value); }
  void I(const char* name, int32_t value) { Field(name).SetAsInteger(value); }
  void C(const char* name, Currency value) { Field(name).SetAsCurrency(value); }
  void B(const char* name, bool value) { Field(name).SetAsBoolean(value); }
  void D(const char* name, TDateTime value) { Field(name).SetAsDateTime(value); }
  void F(const char* name, double value) { Field(name).SetAsFloat(value); }
  nuxtor::TField& Field(const char* name) {
    return fields != nullptr ? fields->Field(table, name) : *table.FieldByName(name);
  }
};

// Opens one table of the data folder (`file` without extension) through the
// data database for the length of a scope; closes it only when it opened it.
class TTableOpen {
 public:
  TTableOpen(TSistemaFiles& sistema, nuxtor::TNUXTORTable& table, const std::string& file);
  ~TTableOpen();
  TTableOpen(const TTableOpen&) = delete;
  TTableOpen& operator=(const TTableOpen&) = delete;

 private:
  nuxtor::TNUXTORTable& table_;
  bool opened_ = false;
};

// Puts a table's index back on every exit.
class TIndexRestore {
 public:
  explicit TIndexRestore(nuxtor::TNUXTORTable& table) : table_(table), index_(table.IndexName()) {}
  ~TIndexRestore() {
    try {
      if (table_.Active() && table_.IndexName() != index_) table_.SetIndexName(index_);
    } catch (...) {
    }
  }
  TIndexRestore(const TIndexRestore&) = delete;
  TIndexRestore& operator=(const TIndexRestore&) = delete;

 private:
  nuxtor::TNUXTORTable& table_;
  std::string index_;
};

// Cancels a table's range on every exit.
struct TCancelRange {
  nuxtor::TNUXTORTable& table;
  ~TCancelRange() {
    try {
      table.CancelRange();
    } catch (...) {
    }
  }
};

// Edits the current row of `table` (`edit`) or inserts one, runs `update`
// and posts; cancels on failure.
template <typename F>
void WriteRow(nuxtor::TNUXTORTable& table, bool edit, F update) {
  if (edit) {
    table.Edit();
  } else {
    table.Insert();
  }
  try {
    update();
    table.Post();
  } catch (...) {
    if (table.State() == nuxtor::dsEdit || table.State() == nuxtor::dsInsert) table.Cancel();
    throw;
  }
}

// The statistics value of `field` (short: zeros) with `add` applied to the
// current-period row of plane 0: add receives a function (slot, value).
template <typename F>
void AddToPeriodStatistics(nuxtor::TField& field, F add) {
  constexpr int kPeriodRow = 16;
  const std::vector<uint8_t> bytes = field.IsNull() ? std::vector<uint8_t>() : field.AsBytes();
  TStatisticsRecord record =
      TStatisticsRecord::FromBlob(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  add([&record](int slot, double value) {
    record.Set(0, kPeriodRow, slot, record.Get(0, kPeriodRow, slot) + value);
  });
  const std::string blob = record.ToBlob();
  field.SetAsBytes(std::vector<uint8_t>(blob.begin(), blob.end()));
}

// The six margins of a cost record over `cost`: the company's margin
// scheme for percentage margins, else price less cost (posting_costs.cpp).
void MargenesSobre(RegCostos& record, Currency cost);

// The income-tax withholding of a card payment of `amount` by the table of
// the current card row (FTJ_TABLADEIMPUESTO), cut to the amount decimals.
Currency RetencionISLR(const nuxtor::TNUXTORTable& cards, Currency amount);
// The working date "dd/mm/yyyy" as a date (0 when it is not one).
TDateTime FechaSistemaDate();
// The whole number a text holds, else `value`.
int32_t StrToIntDefault(const std::string& text, int32_t value);
// The settings' MODO_IVA (0 when it cannot be read); the settings table is
// open.
int32_t ModoIva(TKelvoDataModules& modules);
// The logged-in user's code; EPostingError when it is not a number.
int32_t ActiveUserCode();
// The text cut to `length` characters.
std::string Left(const std::string& text, std::size_t length);
// An amount cut to the company's amount decimals (halves rounded away from
// zero with 2 or 3 decimals), as the running totals and statistics keep it.
Currency Monto(Currency value);
inline Currency Abs(Currency value) { return value < Currency() ? -value : value; }
// An amount as a statistics plane holds it.
inline double D(Currency value) { return value.ToDouble(); }
// A document in this status moves stock and balances: processed or in transit.
bool StatusPostea(int32_t status);
// The current-period row of a statistics record's plane 0.
inline constexpr int kPeriodRow = 16;
// Slots of the supplier block of the statistics.
enum SupplierSlot : int {
  NumeroComptas = 0,
  ComprasContado,
  ComprasCredito,
  TotalCompras,
  ImpuestoCompras,
  DescuentosComp,
  FleteCompras,
  ProntoPago,
  NumDevCompra,
  MontoDevCompra,
  NumeroPagos,
  MtoEnPagos,
  NoNotasDebito,
  MtoNotasDebito,
  NoNotasCredito,
  MtoNotasCredito,
  MontoImpuestoPagado,
};

}  // namespace posting
