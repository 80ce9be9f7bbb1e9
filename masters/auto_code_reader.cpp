#include "masters/auto_code_reader.h"

#include <cctype>
#include <random>

#include "core/data/table_state_guard.h"
#include "core/prompt_service.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "masters/auto_code.h"

const char* const kCodigoOcupadoText =
    "Otro usuario está asignando un código en este momento. Desea intentarlo de nuevo ?";

namespace {

constexpr int kSemaphore = 1;

// Releases the semaphore on every way out.
class TSemaphoreHold {
 public:
  explicit TSemaphoreHold(nuxtor::TNUXTORTable& table) : table_(&table) {}
  ~TSemaphoreHold() {
    try {
      if (table_ != nullptr) table_->UnlockSemaphore(kSemaphore);
    } catch (...) {
    }
  }
  TSemaphoreHold(const TSemaphoreHold&) = delete;
  TSemaphoreHold& operator=(const TSemaphoreHold&) = delete;

 private:
  nuxtor::TNUXTORTable* table_;
};

// Puts back the index name (and drops the range) of a table that had no
// range or filter of its own.
class TIndexBack {
 public:
  explicit TIndexBack(nuxtor::TNUXTORTable& table) : table_(table), index_(table.IndexName()) {}
  ~TIndexBack() {
    try {
      if (table_.Ranged()) table_.CancelRange();
      if (table_.IndexName() != index_) table_.SetIndexName(index_);
    } catch (...) {
    }
  }
  TIndexBack(const TIndexBack&) = delete;
  TIndexBack& operator=(const TIndexBack&) = delete;

 private:
  nuxtor::TNUXTORTable& table_;
  std::string index_;
};

}  // namespace

TAutoCodeReader::TAutoCodeReader(nuxtor::TNUXTORTable& table, nuxtor::TNUXTORTable& sistema)
    : table_(table), sistema_(sistema) {
  Random = [] {
    static std::mt19937_64 engine{std::random_device{}()};
    return std::uniform_int_distribution<std::int64_t>(0, kAutoCodeRandomMax)(engine);
  };
  TryAgain = [] { return MessageDlg(kCodigoOcupadoText, mtConfirmation, mbYes | mbNo) == mrYes; };
}

std::optional<std::string> TAutoCodeReader::GetAutoCode(const TAutoCodeRequest& request) {
  int length = request.Length;
  if (length <= 0) {
    const nuxtor::TField* key = table_.FindField(request.KeyField);
    length = key != nullptr ? key->Size() : 0;
  }
  if (!fill_ || fill_->first != request.FillField) {
    const nuxtor::TField* fill_field = sistema_.FindField(request.FillField);
    fill_.emplace(request.FillField, fill_field != nullptr && fill_field->AsBoolean());
  }
  const bool fill = fill_->second;
  const std::size_t digits =
      length > static_cast<int>(request.Prefix.size()) ? static_cast<std::size_t>(length) - request.Prefix.size() : 0;
  const std::string low = request.Prefix + std::string(digits, '0');
  const std::string high = request.Prefix + std::string(digits, '9');

  // A table without range or filter only needs its index back; the full
  // guard reapplies its filter settings, which costs a read of its own.
  std::optional<TTableStateGuard> guard;
  std::optional<TIndexBack> index_back;
  if (table_.Ranged() || table_.Filtered()) {
    guard.emplace(table_);
  } else {
    index_back.emplace(table_);
  }
  std::optional<std::string> last;
  {
    std::optional<TSemaphoreHold> hold;
    if (request.Lock) {
      while (!sistema_.LockSemaphore(kSemaphore))
        if (!TryAgain()) return std::nullopt;
      hold.emplace(sistema_);
    }
    table_.SetIndexName("");
    table_.Refresh();
    if (!request.Prefix.empty()) table_.SetRange({nuxtor::Variant(low)}, {nuxtor::Variant(high)});
    table_.Last();
    if (!(table_.Bof() && table_.Eof())) last = table_.FieldByName(request.KeyField)->AsString();
    if (!request.Prefix.empty()) table_.CancelRange();
  }
  std::string code = NextAutoCode(last, request.Prefix, length, fill, Random());
  if (!request.Lock) return code;
  // Above the highest code of the range read, and inside that range, the
  // candidate cannot be taken yet (in either letter case): no look-up.
  const auto upper = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  };
  const bool above = !last || (code > *last && upper(code) > upper(*last));
  const bool inside = request.Prefix.empty() || (code >= low && code <= high && upper(code) >= upper(low) &&
                                                 upper(code) <= upper(high));
  if (above && inside) return code;
  if (table_.FindKey({nuxtor::Variant(code)})) code = AutoCodeFromNumber(Random(), request.Prefix, length, fill);
  return code;
}
