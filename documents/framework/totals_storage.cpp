/*
 * Stores a user's field masks inside the FlagTransaccion blob of the users table, and turns memo
 * bytes, the default comment and stored amounts into text. Both WriteTotalsLayout overloads go
 * through WriteLayout, which patches one entry of the blob and then restores the table's index and
 * open state. Engine errors come back in TLayoutWrite rather than being thrown, so callers must
 * look at Found, Written and Error.
 */
#include "documents/framework/totals_storage.h"

#include <algorithm>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/startup/user_options.h"
#include "core/text_codec.h"
#include "documents/framework/grid_metrics.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/engine_error.h"

namespace {

// Control characters count as blank too, and so does an empty text. The unsigned cast keeps bytes
// above 127 from comparing as negative and passing for blanks.
bool Blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

// Lowest byte first, whatever the machine: 0x01020304 is stored as 04 03 02 01. The caller must
// have made room for four bytes from `at`.
void PutInt32(std::vector<uint8_t>& bytes, std::size_t at, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Offsets of the layout masks inside one user entry.
constexpr std::size_t kTotalizar1 = 12, kReadOnly1 = 16, kTotalizar2 = 20, kReadOnly2 = 24;

TLayoutWrite WriteLayout(nuxtor::TNUXTORTable& users, const std::string& user, int index, const TMaskPair& shown,
                         const TMaskPair& read_only, bool second) {
  TLayoutWrite out;
  if (index < 0 || index >= kUserOperationSlots) return out;
  const bool was_active = users.Active();
  std::string previous_index;
  bool index_taken = false;
  try {
    if (was_active) users.Refresh(); else users.Open();
    previous_index = users.IndexName();
    // Set once the old index name is known; if Open or Refresh fails, the clean-up leaves the
    // index alone.
    index_taken = true;
    users.SetIndexName("CODIGO");
    out.Found = users.FindKey({nuxtor::Variant(user)});
    if (out.Found) {
      // Edit comes before the read, so the bytes patched and written back are those of the row
      // being edited.
      users.Edit();
      std::vector<uint8_t> blob = users.FieldByName("FlagTransaccion")->AsBytes();
      blob.resize(kFlagTransaccionSize, 0);
      const std::size_t entry = static_cast<std::size_t>(index) * kRegUsersConfigEspecialSize;
      PutInt32(blob, entry + kTotalizar1, shown.First);
      PutInt32(blob, entry + kReadOnly1, read_only.First);
      if (second) {
        PutInt32(blob, entry + kTotalizar2, shown.Second);
        PutInt32(blob, entry + kReadOnly2, read_only.Second);
      }
      users.FieldByName("FlagTransaccion")->SetAsBytes(blob);
      users.Post();
      out.Written = true;
    }
  } catch (const nuxtor::EAbort&) {
    out.Error.clear();  // the table's own handler has told the user
  } catch (const std::exception& error) {
    out.Error = error.what();
    // An empty Error means the user has already been told, so an exception without text needs a
    // message of its own.
    if (out.Error.empty()) out.Error = "No se pudo grabar la configuración.";
  }
  // Nothing half-written stays in the record buffer.
  try {
    // The pending edit is dropped before the index changes or the table closes, so neither step
    // meets a half-edited record.
    if (users.Active() && (users.State() == nuxtor::dsEdit || users.State() == nuxtor::dsInsert)) users.Cancel();
    if (index_taken && users.Active()) users.SetIndexName(previous_index);
    if (!was_active) users.Close();
  } catch (const std::exception& error) {
    // A clean-up failure is reported only after a successful write; an earlier error is kept as it
    // is.
    if (out.Written && out.Error.empty()) out.Error = error.what();
  }
  return out;
}

}  // namespace

TLayoutWrite WriteTotalsLayout(nuxtor::TNUXTORTable& users, const std::string& user, int index,
                               const TMaskPair& shown, const TMaskPair& read_only) {
  return WriteLayout(users, user, index, shown, read_only, true);
}

TLayoutWrite WriteTotalsLayout(nuxtor::TNUXTORTable& users, const std::string& user, int index, int32_t shown,
                               int32_t read_only) {
  return WriteLayout(users, user, index, TMaskPair{shown, 0}, TMaskPair{read_only, 0}, false);
}

std::vector<std::string> MemoLines(std::span<const uint8_t> blob) {
  constexpr std::size_t kMaxBytes = 32767;
  constexpr std::size_t kMaxLines = 21;
  // Cutting before the conversion cannot split a character, since Windows-1252 uses one byte for
  // each.
  const std::size_t size = std::min(blob.size(), kMaxBytes);
  const std::string text = Win1252ToUtf8(std::string_view(reinterpret_cast<const char*>(blob.data()), size));
  std::vector<std::string> lines;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      current += c;
      continue;
    }
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    // The limit covers lines ended by a break; an unterminated last line can bring the result to
    // 22.
    if (!Blank(current) && lines.size() < kMaxLines) lines.push_back(current);
    current.clear();
  }
  // The last line, without a line break, is kept whatever was taken before.
  if (!Blank(current)) lines.push_back(current);
  return lines;
}

std::optional<std::vector<std::string>> DefaultComment(int kind) {
  // Tells a missing file (none) from a file without lines (an empty list).
  if (TGridMetrics::ChooseFile("Detalle", kind).empty()) return std::nullopt;
  std::vector<std::string> lines = TGridMetrics::LoadDetalle(kind);
  if (lines.size() > 10) lines.resize(10);
  return lines;
}

std::string StoredAmountText(int32_t origin, Currency amount, Currency percent) {
  if (origin != 0)
    return TrimI(Format("%20." + std::to_string(Settings().DecimalAllowMto) + "N", {amount}), false, '\0');
  return percent.ToPlainString() + "%";
}
