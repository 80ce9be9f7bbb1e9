#include "masters/auto_code_reader.h"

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
  const nuxtor::TField* fill_field = sistema_.FindField(request.FillField);
  const bool fill = fill_field != nullptr && fill_field->AsBoolean();

  std::optional<std::string> last;
  {
    std::optional<TSemaphoreHold> hold;
    if (request.Lock) {
      while (!sistema_.LockSemaphore(kSemaphore))
        if (!TryAgain()) return std::nullopt;
      hold.emplace(sistema_);
    }
    TTableStateGuard guard(table_);
    table_.SetIndexName("");
    table_.Refresh();
    if (!request.Prefix.empty()) {
      const std::size_t digits = length > static_cast<int>(request.Prefix.size())
                                     ? static_cast<std::size_t>(length) - request.Prefix.size()
                                     : 0;
      table_.SetRange({nuxtor::Variant(request.Prefix + std::string(digits, '0'))},
                      {nuxtor::Variant(request.Prefix + std::string(digits, '9'))});
    }
    table_.Last();
    if (!(table_.Bof() && table_.Eof())) last = table_.FieldByName(request.KeyField)->AsString();
  }
  std::string code = NextAutoCode(last, request.Prefix, length, fill, Random());
  if (request.Lock) {
    TTableStateGuard guard(table_);
    table_.SetIndexName("");
    if (table_.FindKey({nuxtor::Variant(code)}))
      code = AutoCodeFromNumber(Random(), request.Prefix, length, fill);
  }
  return code;
}
